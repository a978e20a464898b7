/*
 * Carries out what push buttons, check boxes and static texts do in a dialog, with the data
 * manager as their shared source of settings. A button's Update writes its caption and value and
 * then hooks the window, so later messages reach WindowProc before the control's former procedure.
 * A click arrives at OnCommand, which reads the feature's action from the data at that moment and
 * hands it to a menu, a dialog or a command object. Check boxes turn their mark into an option
 * index and back. Static texts reload their text on Refresh and then apply their state.
 */
#include "ui/controls/ctrl_button.h"

#include <memory>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "platform/library.h"
#include "ui/controls/ctr_creator.h"
#include "ui/controls/ctrl_menu.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_creator.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/ui_command.h"
#include "ui/tabs/ui_command_default.h"

namespace Zqpf {

namespace {}  // namespace

// ---- CButton ------------------------------------------------------------------------------

CButton::CButton(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                 const std::string& display)
    : CCtrlBase(info, data, dialog, name, 0), m_display(display) {}

// Gives the window its former procedure back, since the window may outlive this object and would
// otherwise call into freed memory. The procedure goes back before the user data is cleared. A
// button that was never hooked has no m_previous and leaves the window alone.
CButton::~CButton() {
    if (m_previous != nullptr && IsWindow(m_window)) {
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    }
}

// Help is handled before the action lookup, so it needs no "*Action:" entry, and it returns 0
// without a refresh. A missing data manager or a failed lookup returns 1, also without a refresh.
// The remaining paths end in PostRefresh, because an action may have changed settings that other
// controls show.
int CButton::OnCommand(CMsgInfo& message) {
    const std::string feature = GetFeatureName();
    if (feature == "Help") {
        ShowHelp();
        SetFocus(m_window);
        return 0;
    }
    std::vector<std::string> action;
    if (m_data == nullptr || m_data->GetFeatureDDAttribute(feature, "*Action:", action) != S_OK)
        return 1;
    // The first entry is the kind of action, the second its target. For example, {"OpenMenu", "X"}
    // opens menu X, while {"OpenMenu"} alone leaves the target empty and only sets the focus.
    const std::string kind = action.empty() ? std::string() : action[0];
    const std::string target = action.size() >= 2 ? action[1] : std::string();
    if (kind == "OpenMenu") {
        if (!target.empty()) OpenMenu(target);
        SetFocus(m_window);
    } else if (kind == "OpenDialog") {
        if (!target.empty()) OpenDialogAction(target);
        SetFocus(m_window);
    } else if (kind == "Default") {
        SetFocus(m_window);
        RunDefault();
    } else if (kind == "DefaultAll") {
        RunDefaultAll();
        SetFocus(m_window);
    } else {
        SetFocus(m_window);
    }
    message.PostRefresh();
    return 1;
}

void CButton::Update(BYTE flags, bool valueChanged) {
    // Bit 1 of the flags marks a changed text. The value is refreshed and the hook tried on each
    // call, whatever the flags say.
    if ((flags & 1) != 0) UpdateText(flags, valueChanged);
    UpdateValue();
    Subclass();
}

const std::u16string& CButton::GetTitleText() {
    // The suffix is set back to 0 first, so a mark set by an earlier call does not stay once the
    // feature has no opening action. OpenVersions keeps a plain caption even when it has one.
    SetTitleSuffixID(0);
    if (HasOpenAction() && GetFeatureName() != "OpenVersions") SetTitleSuffixID(kTitleSuffixOpens);
    return CCtrlBase::GetTitleText();
}

const std::u16string& CButton::OpenerTitleText() {
    SetTitleSuffixID(kTitleSuffixOpens);
    return CCtrlBase::GetTitleText();
}

// OK, Cancel, Help and buttons that open something keep their state unchanged, so a user with
// limited access can still leave the dialog or look further. Other buttons get the limit of the
// base class.
LONG CButton::LimitStateByAccess(LONG state) {
    const std::string feature = GetFeatureName();
    if (feature == "OK" || feature == "Cancel" || feature == "Help" || HasOpenAction())
        return state;
    return CCtrlBase::LimitStateByAccess(state);
}

// The menu is built anew at every opening, so it shows the current option
// and the rules' states; one that cannot be built shows nothing.
void CButton::OpenMenu(const std::string& name) {
    CCtrCreator creator(m_info, m_data);
    // The pointer owns the entry until ShowBelow has returned. The cast yields null both for a
    // failed creation and for an entry that is not a CMenu, so one test covers the two cases.
    std::unique_ptr<CMenuEntry> entry(creator.CreateMenu(m_dialog, kKindMenu, name, 1));
    if (auto* menu = dynamic_cast<CMenu*>(entry.get())) menu->ShowBelow(m_window);
}

// Needs a non-null m_data, which OnCommand has already tested. An unknown name that raises
// invalid_argument, or a null dialog, ends the call with nothing shown. Without system info the
// dialog is created as if permission were given.
void CButton::OpenDialogAction(const std::string& name) {
    CDspCreator creator;
    std::unique_ptr<CDspDlg> dialog;
    try {
        dialog.reset(creator.CreateDialog(
            m_info, m_data, m_info != nullptr ? m_info->HasPermission() : true, name));
    } catch (const std::invalid_argument&) {
        return;
    }
    if (!dialog) return;
    // The parent is set before either command runs, because Execute is what brings the dialog up.
    dialog->SetParentWindow(m_dialog);
    std::vector<std::string> action;
    if (m_data->GetFeatureDDAttribute(GetFeatureName(), "*Action:", action) != S_OK) return;
    // An action of exactly three entries asks for a nested property sheet. If the created dialog
    // is not a CDspPropSheet, control falls through and it opens as an ordinary dialog.
    if (action.size() == 3) {
        auto* sheet = dynamic_cast<CDspPropSheet*>(dialog.get());
        if (sheet != nullptr) {
            CUICmd_OpenPropSheet command(sheet, m_data, GetFeatureName());
            command.Execute();
            return;
        }
    }
    CUICmd_OpenDlg command(dialog.get(), m_data);
    command.Execute();
}

// Resets the settings of m_display only, whereas RunDefaultAll passes no display. Without system
// info both use sheet kind 1.
int CButton::RunDefault() {
    CUICmd_Default command(m_data, m_info != nullptr ? m_info->GetSheetKind() : 1, m_display);
    return static_cast<int>(command.Execute());
}

int CButton::RunDefaultFuncID1646() {
    // The page-specific reset drops the features kept outside the driver.
    class Command : public CUICmd_Default {
      public:
        using CUICmd_Default::CUICmd_Default;
        // The base class fills the list first, since the drop works on names already collected.
        // Reversing the two calls would leave the external features in the reset.
        void CollectFeatures(std::vector<std::string>& features) override {
            CUICmd_Default::CollectFeatures(features);
            DropExternalFeatures(features);
        }
    };
    Command command(m_data, m_info != nullptr ? m_info->GetSheetKind() : 1, m_display);
    return static_cast<int>(command.Execute());
}

int CButton::RunDefaultAll() {
    CUICmd_DefaultAll command(m_data, m_info != nullptr ? m_info->GetSheetKind() : 1);
    return static_cast<int>(command.Execute());
}

void CButton::ShowHelp() {
    std::string down;
    if (m_data != nullptr && m_data->GetOptionString("IsHelpHotKeyDown", down) == S_OK &&
        down == "True") {
        // The hot key flag is used up here: this call only takes the focus, and the next one shows
        // help again unless the flag has been set once more.
        m_data->SetOptionString("IsHelpHotKeyDown", "False");
        SetFocus(m_window);
        return;
    }
    if (m_data == nullptr) return;
    std::vector<std::string> topic;
    try {
        m_data->GetLayoutAttrID(topic, "*HelpTopic:", m_display);
    } catch (const std::invalid_argument&) {
        return;
    }
    // Only the first topic is used. An empty list, or a display name the layout lookup rejects,
    // shows no help.
    if (!topic.empty()) ShowHelpTopic(topic.front());
}

// Update calls this repeatedly, so m_previous guards against hooking twice. A second hook would
// store ButtonWindowProc as its own predecessor, and CallWindowProcW would then recurse without
// end.
void CButton::Subclass() {
    if (m_previous != nullptr || m_window == nullptr) return;
    // The object pointer must be in place before the procedure is swapped, because
    // ButtonWindowProc finds its button through it.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CButton::ButtonWindowProc)));
}

LRESULT CButton::ButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* button = reinterpret_cast<CButton*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (button == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo info(message, wParam, lParam, button->m_dialog);
    return button->WindowProc(info);
}

// Tests the feature's name, not its action.
bool CButton::IsCancelKind() {
    const std::string feature = GetFeatureName();
    return feature == "Defaults" || feature == "Cancel" || feature == "DefaultAll";
}

LRESULT CButton::WindowProc(CMsgInfo& message) {
    const UINT msg = message.GetMessage();
    if (msg == kMsgPostponed) {
        // Remembers the control whose EN_KILLFOCUS was put off. The id is the low 32 bits of
        // lParam, and the message stops here without reaching the former procedure.
        m_postponedId = static_cast<int>(static_cast<DWORD>(message.GetLParam()));
        return 1;
    }
    if (msg == WM_LBUTTONDOWN && IsCancelKind() && m_data != nullptr) {
        // The option tells other code that a cancel or defaults button is being pressed. It goes
        // back to "False" on release, wherever the mouse is by then.
        m_data->SetOptionString("IsDefultCancelBtnDown", "True");
    } else if (msg == WM_LBUTTONUP && IsCancelKind()) {
        if (m_data != nullptr) m_data->SetOptionString("IsDefultCancelBtnDown", "False");
        const int x = GET_X_LPARAM(message.GetLParam());
        const int y = GET_Y_LPARAM(message.GetLParam());
        RECT client{};
        GetClientRect(m_window, &client);
        // Coordinates are signed, as a captured mouse can be left of or above the button. Right
        // and bottom are exclusive: on a button 75 wide, x = 74 is inside and x = 75 is outside.
        const bool outside = x < 0 || y < 0 || x >= client.right || y >= client.bottom;
        if (outside && m_postponedId != 0) {
            // Letting go outside means the button was not clicked, so the put-off EN_KILLFOCUS is
            // now delivered to the dialog. It is posted, not sent, so it is handled after this
            // message. Clearing the id keeps it from being delivered twice.
            PostMessageW(m_dialog, WM_COMMAND,
                         MAKEWPARAM(static_cast<WORD>(m_postponedId), EN_KILLFOCUS), 0);
            m_postponedId = 0;
        }
    }
    WNDPROC previous = m_previous;
    // Null while Subclass is still swapping procedures, as m_previous is assigned only after
    // SetWindowLongPtrW returns.
    if (previous == nullptr)
        return DefWindowProcW(m_window, msg, message.GetWParam(), message.GetLParam());
    return CallWindowProcW(previous, m_window, msg, message.GetWParam(), message.GetLParam());
}

// ---- CButtonSummary ---------------------------------------------------------------------

int CButtonSummary::OnActivate(CMsgInfo& message) {
    constexpr UINT kSummaryIcon = 3045;
    const LPCWSTR kIconType = MAKEINTRESOURCEW(14);
    std::u16string libraries;
    if (m_data != nullptr && m_data->GetLayoutText("Layout", libraries)) {
        HMODULE module = m_data->FindResourceModule(libraries, kSummaryIcon, kIconType);
        if (module != nullptr) {
            // LR_SHARED leaves the icon to the system, so it must not be destroyed here. If the
            // library or icon is not found, the button keeps its present look and Refresh still
            // runs.
            HANDLE icon = LoadImageW(reinterpret_cast<HINSTANCE>(module),
                                     MAKEINTRESOURCEW(kSummaryIcon), IMAGE_ICON, 0, 0, LR_SHARED);
            if (icon != nullptr && m_window != nullptr)
                SendMessageW(m_window, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
        }
    }
    return Refresh(message);
}

// ---- CCheckBox -----------------------------------------------------------------------------

DWORD CCheckBox::FindOptionIndex(bool checked) const {
    CDspInfo* info = GetDspInfo();
    if (info == nullptr) return 0;
    const DWORD count = info->GetOptionCount();
    for (DWORD i = 0; i < count; ++i) {
        const std::string& keyword = info->GetOptionKeyword(i);
        if (checked ? (keyword == "On" || keyword == "True")
                    : (keyword == "Off" || keyword == "False"))
            return i;
    }
    return 0;
}

void CCheckBox::UpdateValue() {
    CDspInfo* info = GetDspInfo();
    // With options "Off", "On" the checked index is 1, so a selection of 1 sets the mark and a
    // selection of 0 clears it.
    const bool checked = info != nullptr && info->GetSelection() == FindOptionIndex(true);
    CheckDlgButton(m_dialog, GetControlID(), checked ? BST_CHECKED : BST_UNCHECKED);
    ApplyState();
}

int CCheckBox::OnCommand(CMsgInfo& message) {
    CDspInfo* info = GetDspInfo();
    if (info != nullptr) {
        CCstMessageCreator creator(m_data, MessageContextOf(m_data), m_dialog);
        const DWORD index = FindOptionIndex(IsDlgButtonChecked(m_dialog, GetControlID()) == 1);
        // OnUserSelect takes a row among the shown options, not an option index. If option 0 is
        // hidden, index 2 becomes row 1.
        info->OnUserSelect(&creator, info->CountShownBefore(index));
    }
    message.PostRefresh();
    return 1;
}

// ---- Static texts ----------------------------------------------------------------------------

int CStaticText::Refresh(CMsgInfo&) {
    // The title is rewritten only on a change, but the state is applied each time.
    if (GetChangeFlags() != 0) UpdateTitle();
    ApplyState();
    return 1;
}

int CStaticText_Units::Refresh(CMsgInfo&) {
    GetChangeFlags();
    std::string units;
    std::u16string text;
    if (m_data != nullptr && m_data->GetOptionString("Units", units) == S_OK) {
        UINT id = 0;
        if (units == "Millimeter") id = 13093;
        if (units == "Inches") id = 13094;
        if (units == "Point") id = 35235;
        // An unknown unit or a failed load leaves the text empty, and the empty text is still
        // written, so no old unit name remains on screen.
        if (id != 0 && !m_data->LoadDescriptionString(id, text)) text.clear();
    }
    SetDlgItemTextW(m_dialog, GetControlID(), text.c_str());
    ApplyState();
    return 1;
}

// Besides reporting changes, this stores the new description, which GetTitleText then returns. A
// missing option or description counts as empty text and so erases the previous one. Setting bit 1
// is what makes CStaticText::Refresh write the title.
BYTE CStaticTextDescription::GetChangeFlags() {
    BYTE flags = CCtrlBase::GetChangeFlags();
    std::u16string description;
    std::string option;
    if (m_data != nullptr && m_data->GetOptionString(GetFeatureName(), option) == S_OK) {
        std::vector<std::string> values;
        if (m_data->GetOptionDDAttribute(GetFeatureName(), option, "*Description:", values) ==
                S_OK &&
            !values.empty())
            description = Utf8ToWide(values.front());
    }
    if (description != GetText()) {
        SetText(description);
        flags |= 1;
    }
    return flags;
}

int CStaticControl::Refresh(CMsgInfo&) {
    GetChangeFlags();
    // The feature's state is brought up to date before ApplyState puts it on the control.
    if (GetDspInfo() != nullptr) GetDspInfo()->UpdateState();
    ApplyState();
    return 1;
}

}  // namespace Zqpf
