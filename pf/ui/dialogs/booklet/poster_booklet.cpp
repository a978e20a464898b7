/*
 * Makes setting changes that are followed by a poster check, and runs the dialog controls around
 * them. A change goes from the handler's CreateAction to the action's Execute, which writes it and
 * then calls back into the handler's CheckPoster. The page layout buttons own such a handler and
 * lend it to their display information, so the two must be released in the right order. The
 * sheets-per-subset box works apart from this: it lets the base commit a count, then asks and
 * either turns finishing off or restores the count.
 */
#include "ui/dialogs/booklet/poster_booklet.h"

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/dialog.h"
#include "ui/dialogs/booklet/booklet_options.h"
#include "ui/dialogs/booklet/poster_check.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

// The refresh request every control of a dialog answers.
constexpr UINT kRefreshRequest = 0x8001;

}  // namespace

// ---- The poster handler and its action ---------------------------------------------

std::unique_ptr<CConstraintAction> CCstHandler_Poster::CreateAction(const std::string& feature,
                                                                    const std::string& option,
                                                                    CWhyCstInfo* why) {
    // The check needs a record to fill, so a local one is used when the caller passes none. The
    // action is built from the record's level and does not keep the record itself.
    CWhyCstInfo local;
    CWhyCstInfo* record = why != nullptr ? why : &local;
    CheckAndReset(nullptr, 0, feature, option, record);
    return std::make_unique<CConstraintAction_Poster>(record->GetLevel(), this);
}

bool CCstHandler_Poster::CheckPoster(const std::string& feature, const std::string& option) {
    CCstPosterChecker checker(m_data, m_window);
    if (!checker.Init(feature, option)) return false;
    checker.Check(feature, option);
    return true;
}

bool CConstraintAction_Poster::Execute(const std::string& feature, const std::string& option,
                                       IDeviceModelMgr* manager, CWhyCstInfo* why,
                                       ICstHandler* handler, CCstMessageCreator* creator) {
    // With no record, or one without causes and solutions, there is nothing to tell the user, so a
    // level below the refusing ones is written straight to the manager. In the other cases the
    // standard action for the level decides and does the writing.
    const bool plain = why == nullptr || (why->GetCauses().empty() && why->GetSolutions().empty());
    bool made = false;
    if (plain && GetAction() < kFirstRefusingAction) {
        made = manager != nullptr && manager->SetOptionString(feature, option) == S_OK;
    } else {
        std::unique_ptr<CConstraintAction> action = CConstraintAction::Create(GetAction());
        made = action->Execute(feature, option, manager, why, handler, creator);
    }
    // A change that was refused or failed ends here, so the check does not warn about an option
    // that was not set.
    if (!made) return false;
    // The change stands whatever the check finds: it only warns.
    if (m_poster != nullptr) m_poster->CheckPoster(feature, option);
    return true;
}

// ---- The dialog's controls --------------------------------------------------------------

std::u16string CenterMarginInfoText(IDataMgr* data) {
    std::string maximum;
    if (data == nullptr || data->GetOptionString("MaxBookletNumber", maximum) != S_OK) return u"";
    std::u16string number, text;
    if (!data->GetOptionDisplayNameStr("MaxBookletNumber", maximum, number)) number.clear();
    if (!data->GetFeatureDisplayNameStr("CenterMarginInfo", text)) text.clear();
    // Replaces the first mark alone; a text without "%s" is returned as it is. An unreadable
    // display name leaves an empty number, not an error.
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, number);
    return text;
}

int CStaticText_CenterMarginInfo::Refresh(CMsgInfo&) {
    GetChangeFlags();
    SetDlgItemTextW(m_dialog, GetControlID(), CenterMarginInfoText(m_data).c_str());
    ApplyState();
    return 1;
}

CRadioButtons_PageLayoutGWL::~CRadioButtons_PageLayoutGWL() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CRadioButtons_PageLayoutGWL::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CRadioButtons::Initialize(toolTip)) return false;
    if (m_data == nullptr) return false;
    // The base's display information may refer to a handler held before.
    SetDspInfo(nullptr);
    // The new handler wraps the data manager's own, so the usual constraints still apply. The
    // display information made next holds a plain pointer to it, which is why m_handler must
    // outlive that information.
    m_handler = std::make_unique<CCstHandler_Poster>(m_data->GetCstHandler(), m_data, m_window);
    SetDspInfo(CDspInfo::Create(m_data, LayoutFeature(), m_handler.get()));
    return true;
}

const std::u16string& CSpinEditBox_SheetsPerSubsets::GetTitleText() {
    SetTitleSuffixID(0);
    return CSpinEditBox::GetTitleText();
}

bool CSpinEditBox_SheetsPerSubsets::ConfirmFinishingOff(const std::u16string& typed) {
    std::u16string context;
    m_data->GetLayoutText("String", context);
    const std::string value = WideToUtf8(typed);
    const FeatureOptionEntries causes = {{"SheetsPerSubsets", value, 3},
                                         {"PageLayout", "Booklet", 0},
                                         {"Divide", "CustomSubsets", 0},
                                         {"BookletFinishing", "FoldAndStaple", 0}};
    const FeatureOptionEntries solutions = {{"BookletFinishing", "Off", 0},
                                            {"FoldingType", "Off", 0}};
    CCstMessage_08 question(m_data, context, m_dialog);
    return question.ShowEx("SheetsPerSubsets", value, causes, solutions);
}

int CSpinEditBox_SheetsPerSubsets::OnKillFocus(CMsgInfo& message) {
    std::u16string before;
    // Read before the base handler, which may store the typed count; afterwards the earlier one
    // could no longer be fetched for a No.
    const bool kept = m_data != nullptr && m_data->GetOptionW("SheetsPerSubsets", before) == S_OK;
    const int result = CSpinEditBox::OnKillFocus(message);
    if (!IsSubsetLimitExceeded(m_data)) return result;
    std::u16string typed;
    if (m_data->GetOptionW("SheetsPerSubsets", typed) != S_OK) typed.clear();
    if (ConfirmFinishingOff(typed)) {
        m_data->SetOptionString("BookletFinishing", "Off");
        m_data->SetOptionString("FoldingType", "Off");
        // Posted, not sent, so the refresh is handled after this method returns, with both options
        // already written.
        PostMessageW(m_dialog, kRefreshRequest, 0, 0);
    } else {
        // Box and setting go back together, so the dialog does not show one count while the data
        // holds another. If the earlier count could not be read, the typed one stays.
        if (kept) {
            SetDlgItemTextW(m_dialog, GetControlID(), before.c_str());
            m_data->SetOptionW("SheetsPerSubsets", before);
        }
    }
    return result;
}

}  // namespace Zqpf
