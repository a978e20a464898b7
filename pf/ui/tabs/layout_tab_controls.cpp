/*
 * Adapts generic selection controls to layout settings that depend on one another. Option names
 * and stored values are worked out from the current two-up and booklet settings at the moment they
 * are asked for, so a change elsewhere needs no copy kept here. The controls install their
 * specialised display information on first initialisation, before the availability of the feature
 * is used. From then on the base classes drive it: the options are filled when the feature is set,
 * the selection follows the stored value, and a commit writes it back.
 */
#include "ui/tabs/layout_tab_controls.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "ui/controls/tool_tip.h"

namespace Zqpf {

namespace {

// The feature state in which the booklet-finishing button hands the focus on.
constexpr LONG kStateFocusAway = 8;

}  // namespace

// ---- The image order ----------------------------------------------------------------------

CDspInfo_ImageOrder::CDspInfo_ImageOrder(IDataMgr* data, std::u16string regular,
                                         std::u16string converse)
    : CDspInfo_Select(data), m_regular(std::move(regular)), m_converse(std::move(converse)) {}

// The two-up setting is read on each call, so the names follow it without rebuilding the list. The
// returned reference points into this object and must not outlive it.
const std::u16string& CDspInfo_ImageOrder::GetOptionDisplayName(DWORD index) {
    if (IsCurrentOption(m_data, "MultipleUp", "2Up")) {
        const std::string& keyword = GetOptionKeyword(index);
        if (keyword == "Regular_Horz") return m_regular;
        if (keyword == "Converse_Horz") return m_converse;
    }
    return CDspInfo_Select::GetOptionDisplayName(index);
}

// A null manager or a failed load leaves that text empty; the display information is created all
// the same.
std::unique_ptr<CDspInfo_ImageOrder> MakeImageOrderInfo(IDataMgr* data) {
    std::u16string regular;
    std::u16string converse;
    if (data == nullptr || !data->LoadDescriptionString(kTwoUpRegularText, regular))
        regular.clear();
    if (data == nullptr || !data->LoadDescriptionString(kTwoUpConverseText, converse))
        converse.clear();
    return std::make_unique<CDspInfo_ImageOrder>(data, std::move(regular), std::move(converse));
}

namespace {

// The shared first initialisation of both image-order lists.
template <typename Control>
bool InitializeImageOrder(Control& control, CToolTip* toolTip,
                          const std::function<void(CToolTip*)>& attachTip) {
    // A control that already has display information is left as it is, and its tip is not attached
    // a second time. On the first call the information must be set before availability is asked;
    // an unavailable feature has its state applied at once and answers false.
    if (control.HasDspInfo()) return true;
    control.SetDspInfo(MakeImageOrderInfo(control.GetDataMgr()));
    attachTip(toolTip);
    if (!control.IsFeatureAvailable()) {
        control.ApplyState();
        return false;
    }
    return true;
}

}  // namespace

bool CComboBox_ImageOrder::Initialize(CToolTip* toolTip) {
    return InitializeImageOrder(*this, toolTip, [this](CToolTip* tip) { SetToolTip(tip); });
}

bool CIconicComboBox_ImageOrder::Initialize(CToolTip* toolTip) {
    return InitializeImageOrder(*this, toolTip, [this](CToolTip* tip) { SetToolTip(tip); });
}

// ---- The page layout ----------------------------------------------------------------------

bool CDspInfo_PageLayout::SetFeature(const std::string& feature) {
    // The base class accepts the feature first, then its option list is dropped and rebuilt
    // without the booklet. If the names cannot be read the list stays empty, yet the feature
    // counts as set.
    if (!CDspInfo_Select::SetFeature(feature)) return false;
    ClearOptions();
    std::vector<std::string> options;
    if (m_data == nullptr || FAILED(m_data->GetOptionNameList(m_feature, options, 0))) return true;
    for (const std::string& option : options) {
        if (option == "Booklet") continue;
        std::u16string name;
        m_data->GetOptionDisplayNameStr(m_feature, option, name);
        AddOption(option, name, kOptStateNormal);
    }
    return true;
}

bool CDspInfo_PageLayout::UpdateValue() {
    if (m_data == nullptr) return false;
    std::string current;
    if (m_data->GetOptionString(m_feature, current) != S_OK) current.clear();
    // A stored value that is not in the list selects index 0. That is the case for "Booklet",
    // which SetFeature leaves out. The result tells whether the selection moved, not whether the
    // value was found.
    DWORD found = 0;
    for (DWORD i = 0; i < GetOptionCount(); ++i) {
        if (GetOptionKeyword(i) == current) {
            found = i;
            break;
        }
    }
    const bool changed = found != GetSelection();
    SetSelection(found);
    return changed;
}

bool CDspInfo_PageLayout::CommitValue() {
    if (m_data == nullptr) return false;
    std::string current;
    if (m_data->GetOptionString(m_feature, current) != S_OK) current.clear();
    // The booklet switch overrides the radio buttons. This path answers true even when "Booklet"
    // was already stored and nothing is written.
    if (IsCurrentOption(m_data, "BookletLayout", "On")) {
        if (current != "Booklet") m_data->SetOptionString(m_feature, "Booklet");
        return true;
    }
    // An empty keyword means there is no option to store, and an unchanged one is not written
    // again; both answer false.
    const std::string& selected = GetOptionKeyword(GetSelection());
    if (selected.empty() || selected == current) return false;
    return m_data->SetOptionString(m_feature, selected) == S_OK;
}

bool CRadioButtons_PageLayout::Initialize(CToolTip* toolTip) {
    // The information has to be in place before the base class initialises, and an existing one is
    // not replaced.
    if (!HasDspInfo()) {
        auto info = std::make_unique<CDspInfo_PageLayout>(m_data);
        SetDspInfo(std::move(info));
    }
    // The base collects the buttons, registers them with the tip and hides
    // them when the feature is not available.
    return CRadioButtons::Initialize(toolTip);
}

// ---- The booklet-finishing button -----------------------------------------------------------

int CButton_OpenBookletFinishing::OnCommand(CMsgInfo& message) {
    // The base class handles the command first; the state is updated afterwards because it may
    // have changed meanwhile. Testing the old state would leave the focus on a button that can no
    // longer be used.
    const int result = CButton::OnCommand(message);
    if (m_dspInfo) m_dspInfo->UpdateState();
    // The dialog's choices can leave the button with nowhere to go: the
    // focus moves back to the control before it.
    if (GetFeatureState() == kStateFocusAway && m_dialog != nullptr)
        if (HWND previous = GetNextDlgTabItem(m_dialog, m_window, TRUE)) SetFocus(previous);
    return result;
}

}  // namespace Zqpf
