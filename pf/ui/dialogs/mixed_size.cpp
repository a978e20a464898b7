/*
 * Runs the mixed paper size dialog and composes its two explaining texts. An option of the data
 * manager is "True" while the dialog is open and goes back to "False" on OK or Cancel. One text
 * names the paper that pairs with the current one; the other is picked from two messages by the
 * paper's size group, the orientations and the image rotation. Both are worked out anew from the
 * stored options on each Refresh.
 */
#include "ui/dialogs/mixed_size.h"

#include <algorithm>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "ui/tabs/paper_summary.h"

namespace Zqpf {

namespace {

// A failed read gives an empty string, which equals none of the option names compared below, so an
// unreadable option counts as not having that value.
std::string Read(IDataMgr* data, const std::string& feature) {
    std::string value;
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

}  // namespace

bool IsPaperInMacro(IDataMgr* data, const std::string& macro, const std::string& paper) {
    if (data == nullptr) return false;
    std::vector<std::string> options;
    // A macro that cannot be evaluated counts as not holding the paper.
    if (!data->CstEvaluateMacro(macro, "PaperSize", options)) return false;
    return std::find(options.begin(), options.end(), paper) != options.end();
}

bool IsPaperSizeInMacro(IDataMgr* data, const std::string& macro) {
    if (data == nullptr) return false;
    std::string paper;
    if (data->GetOptionString("PaperSize", paper) != S_OK) return false;
    return IsPaperInMacro(data, macro, paper);
}

// ---- The dialog -------------------------------------------------------------------------

INT_PTR CDlgMixedSizeSettings::OnInitDialog(CMsgInfo& message) {
    // Raised before the base class sets up the dialog, so whatever runs during that step can
    // already see the flag.
    if (m_data != nullptr)
        m_data->ChangeOptionWithMessages("IsOpenMixSizeDialog", "True", m_data->GetCstHandler(),
                                         m_window);
    return CDspDlg::OnInitDialog(message);
}

INT_PTR CDlgMixedSizeSettings::OnOK(CMsgInfo& message) {
    // A control that refuses its text keeps the dialog open, flag and all.
    if (!Validate(message)) return 0;
    if (m_data != nullptr) m_data->SetOptionString("IsOpenMixSizeDialog", "False");
    EndDialog(m_window, IDOK);
    return IDOK;
}

INT_PTR CDlgMixedSizeSettings::OnCancel(CMsgInfo& message) {
    // Unlike OnOK, Validate is not called first, so refused text does not keep the flag raised.
    if (m_data != nullptr) m_data->SetOptionString("IsOpenMixSizeDialog", "False");
    return CDspDlg::OnCancel(message);
}

// ---- The partner paper ------------------------------------------------------------------

std::u16string CStaticText_MixPageSize::ComposeText() {
    std::u16string text;
    std::string partner;
    const std::string paper = Read(m_data, "PaperSize");
    // With no partner, or no display name for it, the text is empty, and Refresh then blanks the
    // control instead of leaving an earlier name.
    if (m_data != nullptr && GetMixSizePartnerPaper(paper, partner) &&
        !m_data->GetOptionDisplayNameStr("PaperSize", partner, text))
        text.clear();
    return text;
}

int CStaticText_MixPageSize::Refresh(CMsgInfo&) {
    GetChangeFlags();
    UpdateTitle();
    const std::u16string text = ComposeText();
    SetWindowTextW(GetWindow(), text.c_str());
    ApplyState();
    return 1;
}

// ---- The explanation --------------------------------------------------------------------

std::u16string CStaticText_MixPageInfo::InfoText(bool textB) {
    std::u16string text;
    if (m_data == nullptr ||
        !m_data->GetFeatureDisplayNameStr(textB ? "MixSizeInfo_B" : "MixSizeInfo_A", text))
        text.clear();
    return text;
}

bool CStaticText_MixPageInfo::IsSmallPaper(const std::string& paper) {
    return IsPaperInMacro(m_data, "@CM_PaperSize_Small", paper);
}

bool CStaticText_MixPageInfo::IsBigPaper(const std::string& paper) {
    return IsPaperInMacro(m_data, "@CM_PaperSize_Big", paper);
}

bool CStaticText_MixPageInfo::IsRotationByOrientation(const std::string& rotation) {
    return rotation == "Portrait" || rotation == "Landscape";
}

bool CStaticText_MixPageInfo::ShowInfoText(const std::u16string& text) {
    m_shown = text;
    SetWindowTextW(GetWindow(), text.c_str());
    ApplyState();
    return true;
}

// The smaller paper turns when the document is portrait and its mixed
// pages landscape; the larger one in the opposite case.  A rotation that
// follows the orientation shows the other text.
bool CStaticText_MixPageInfo::PaperRule(bool small, const std::string& rotation) {
    const std::string orientation = Read(m_data, "Orientation");
    const std::string mixed = Read(m_data, "MixPageOrientation");
    const bool x = small ? (orientation == "Portrait" && mixed == "Landscape")
                         : (orientation == "Landscape" && mixed == "Portrait");
    // For a small paper, a portrait document with landscape mixed pages makes x true: rotation
    // "Off" gives text B, rotation "Portrait" flips it to text A. An orientation that cannot be
    // read makes x false, so there a rotation of "Portrait" or "Landscape" gives text B.
    return IsRotationByOrientation(rotation) ? !x : x;
}

bool CStaticText_MixPageInfo::ShowSmallPaperInfo(const std::string& rotation) {
    // Applies the small paper rule whatever the current paper is, without the earlier tests of
    // ChooseTextB.
    return ShowInfoText(InfoText(PaperRule(true, rotation)));
}

bool CStaticText_MixPageInfo::ShowBigPaperInfo(const std::string& rotation) {
    return ShowInfoText(InfoText(PaperRule(false, rotation)));
}

bool CStaticText_MixPageInfo::ChooseTextB() {
    const std::string paper = Read(m_data, "PaperSize");
    const std::string rotation = Read(m_data, "ImageRotation");
    // The order of the tests matters: a disabled mixed size print gives text A before pattern,
    // paper or rotation count.
    if (Read(m_data, "EnableMixSizePrint") == "False") return false;
    // Under this pair of settings the rotation alone decides, and neither the paper nor the
    // orientations are looked at.
    if (Read(m_data, "pfsst_MixSizeSettingPattern") == "Second" &&
        Read(m_data, "FitToOrientation") == "On")
        return rotation != "Off";
    // A paper listed in both macros follows the small rule; one in neither gets text A.
    if (IsSmallPaper(paper)) return PaperRule(true, rotation);
    if (IsBigPaper(paper)) return PaperRule(false, rotation);
    return false;
}

int CStaticText_MixPageInfo::Refresh(CMsgInfo&) {
    GetChangeFlags();
    ShowInfoText(InfoText(ChooseTextB()));
    return 1;
}

}  // namespace Zqpf
