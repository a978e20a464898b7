/*
 * Runs a property page as a set of controls created from the layout data: messages reach
 * CDspBasic::OnMessage, which finds the control concerned and hands the message on. CMsgInfo
 * carries one message and works out which window it is about, and FindControl matches that window
 * or the control ID against the page's controls. AttachWindow has to come before CreateControls,
 * because the controls are created on the page's window and given its tooltip. Settings, titles
 * and resource IDs come from the data manager, which the controls share with the page; where it is
 * null, much of the work is skipped.
 */
#include "ui/entry/dsp_base.h"

#include <cstdlib>
#include <stdexcept>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/htmlhelp.h"
#include "ui/controls/ctr_creator.h"
#include "ui/controls/ctrl_base.h"
#include "ui/docevent/system_ui_info.h"

namespace Zqpf {

namespace {

// Notifications of the common controls that reach the controls of a page.
constexpr UINT kDtnDateTimeChange = static_cast<UINT>(-759);
// NMHDR holds the code as an unsigned value, so the negative codes are cast to serve as case
// labels.
constexpr UINT kUdnDeltaPos = static_cast<UINT>(-722);
constexpr UINT kLvnKeyDown = static_cast<UINT>(-155);
constexpr UINT kLvnItemChanged = static_cast<UINT>(-101);

}  // namespace

// ---- The message record ------------------------------------------------------------

HWND CMsgInfo::GetTargetWindow() const {
    // Gives the window a message is about, or null where only an ID identifies the control;
    // FindControl then goes by the ID.
    switch (m_message) {
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(m_lParam);
            // The sender of this notification is the tooltip, not the control. Its idFrom is the
            // tool's window handle only for tools registered by window (TTF_IDISHWND), which this
            // cast relies on.
            if (header != nullptr && header->code == TTN_GETDISPINFOW)
                return reinterpret_cast<HWND>(header->idFrom);
            return nullptr;
        }
        case WM_HELP: {
            const auto* help = reinterpret_cast<const HELPINFO*>(m_lParam);
            return help != nullptr ? static_cast<HWND>(help->hItemHandle) : nullptr;
        }
        case WM_CONTEXTMENU: {
            // The position comes in screen coordinates and may be negative on a second monitor,
            // hence the signed macros.
            POINT point{GET_X_LPARAM(m_lParam), GET_Y_LPARAM(m_lParam)};
            ScreenToClient(m_window, &point);
            HWND child = ChildWindowFromPointEx(m_window, point, CWP_SKIPINVISIBLE);
            const auto clicked = reinterpret_cast<HWND>(m_wParam);
            // A click on a disabled child is reported for the page itself, so the child under the
            // pointer is taken instead. A click reported for another window keeps that window.
            if (clicked == m_window && child != nullptr) return child;
            return clicked;
        }
        case WM_COMMAND:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<HWND>(m_lParam);
        default:
            return nullptr;
    }
}

// Posts at most one refresh for this message record, however many controls ask for one. As it is
// posted and not sent, it is handled only after the current message.
void CMsgInfo::PostRefresh() {
    if (m_refreshPosted || m_window == nullptr) return;
    PostMessageW(m_window, kMsgRefresh, 0, 0);
    m_refreshPosted = true;
}

// ---- Layout look-ups ------------------------------------------------------------------

// GetLayoutResourceId lives with the layout check (layout_check.cpp), which
// the host links without the rest of the plug-in.

// ---- CDspBase --------------------------------------------------------------------------

CDspBase::CDspBase(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission)
    : m_info(info), m_data(data), m_name(name), m_permission(permission) {}

CDspBase::~CDspBase() { DeleteOwnedObjects(); }

// Tips are on unless the option reads exactly "Off"; a missing manager or an unreadable option
// leaves them on.
bool CDspBase::IsToolTipEnabled() {
    std::string value;
    if (m_data == nullptr || m_data->GetOptionString("pfsst_UseToolTip", value) != S_OK)
        return true;
    return value != "Off";
}

void CDspBase::DeleteOwnedObjects() { m_owned.clear(); }

// Takes over the object, which then lives until DeleteOwnedObjects or the page's destruction; null
// is ignored.
void CDspBase::AddOwnedObject(std::unique_ptr<CDspOwnedObject> object) {
    if (object) m_owned.push_back(std::move(object));
}

// ---- CDspBasic -------------------------------------------------------------------------

CDspBasic::CDspBasic(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission)
    : CDspBase(info, data, name, permission) {
    std::u16string library;
    UINT id = 0;
    // A page without a template in the layout keeps its initial resource ID.
    if (GetLayoutResourceId(data, name, "Resource", library, id)) m_resourceId = id;
    if (data != nullptr) {
        std::vector<std::string> topic;
        // A name the layout does not know throws here. The page is then built without a help topic
        // instead of the exception leaving the constructor.
        try {
            data->GetLayoutAttrID(topic, "*HelpTopic:", name);
        } catch (const std::invalid_argument&) {
            topic.clear();
        }
        if (!topic.empty()) m_helpTopic = topic.front();
        if (GetLayoutResourceId(data, name, "Name", library, id))
            data->LoadResourceString(library, id, m_title);
    }
}

CDspBasic::~CDspBasic() {
    // Controls go first, so that none outlives an object the page owns. Left to the base
    // destructor, the owned objects would go only after this class's own members.
    m_controls.clear();
    DeleteOwnedObjects();
}

bool CDspBasic::GetTemplate(std::u16string& library, UINT& id) {
    return GetLayoutResourceId(m_data, m_name, "Resource", library, id);
}

HMODULE CDspBasic::FindTemplateModule() {
    std::u16string library;
    UINT id = 0;
    if (!GetTemplate(library, id) || m_data == nullptr) return nullptr;
    // The template may lie in a module other than this one, so the dialog has to be created from
    // the module returned here.
    return m_data->FindResourceModule(library, id, RT_DIALOG);
}

void CDspBasic::AttachWindow(HWND window) {
    m_window = window;
    // Stored as a CDspBasic pointer; code that reads DWLP_USER back has to cast to this same type.
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
    m_toolTip.Create(window, 256);
}

void CDspBasic::CreateControls() {
    if (m_data == nullptr) return;
    std::vector<std::string> children;
    try {
        // A page unknown to the layout throws and simply stays without controls.
        m_data->EnumLayout(m_name, children, false);
    } catch (const std::invalid_argument&) {
        return;
    }
    CCtrCreator creator(m_info, m_data);
    for (const std::string& child : children) {
        // The creator may return null for a child; such an entry is skipped and the rest still
        // created.
        std::unique_ptr<CCtrlBase> control(creator.Create(child, m_window, m_name, m_context));
        if (control) AddControl(std::move(control));
    }
}

void CDspBasic::AddControl(std::unique_ptr<CCtrlBase> control) {
    if (!control) return;
    const bool tips = control->IsToolTipEnabled();
    // A control whose Initialize fails is not kept: it is destroyed on return and gets no
    // messages. A null tooltip tells the control that tips are off.
    if (control->Initialize(tips ? &m_toolTip : nullptr)) m_controls.push_back(std::move(control));
}

// Sends each message to its handler and returns the handler's answer. For WM_COMMAND and
// WM_HSCROLL the control's answer is dropped and 0 returned.
INT_PTR CDspBasic::OnMessage(CMsgInfo& message) {
    switch (message.GetMessage()) {
        case WM_DESTROY:
            return OnDestroy(message);
        case WM_DRAWITEM:
            return OnDrawItem(message);
        case WM_HELP:
            return OnHelp(message);
        case WM_CONTEXTMENU:
            return OnContextMenu(message);
        case WM_COMMAND:
            OnCommand(message);
            return 0;
        case WM_HSCROLL:
            OnHScroll(message);
            return 0;
        case WM_CTLCOLORSTATIC:
            return OnCtlColorStatic(message);
        case WM_QUERYNEWPALETTE:
        case WM_PALETTECHANGED:
        case kMsgRefresh:
            return RefreshControls(message);
        case kMsgHotKeyTable:
            // This message is no WM_NOTIFY, so OnNotify finds code 0 and the answer is 0, whatever
            // RegisterHotKeys returned.
            RegisterHotKeys();
            return OnNotify(message);
        case WM_NOTIFY:
            return OnNotify(message);
        default:
            return 0;
    }
}

// Picks the handler by notification code. Another message, or a null header, keeps code 0, which
// matches no case.
INT_PTR CDspBasic::OnNotify(CMsgInfo& message) {
    UINT code = 0;
    if (message.GetMessage() == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(message.GetLParam());
        if (header != nullptr) code = header->code;
    }
    switch (code) {
        case kDtnDateTimeChange:
            return OnDateTimeChange(message);
        case kUdnDeltaPos:
            return OnDeltaPos(message);
        case TTN_GETDISPINFOW:
            return OnToolTipText(message);
        case kLvnKeyDown:
            return OnListKeyDown(message);
        case kLvnItemChanged:
            return OnItemChanged(message);
        case NM_DBLCLK:
            return OnDoubleClick(message);
        case NM_CLICK:
            return OnClick(message);
        default:
            return 0;
    }
}

INT_PTR CDspBasic::OnDrawItem(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control != nullptr ? control->OnDrawItem(message.GetLParam()) : 0;
}

// Each use defines one handler that finds the message's control and calls the control's method of
// the given name; without a control the answer is 0, meaning not handled.
#define KEL_FORWARD(Display, Control)                              \
    INT_PTR CDspBasic::Display(CMsgInfo& message) {                \
        CCtrlBase* control = FindControl(message);                 \
        return control != nullptr ? control->Control(message) : 0; \
    }
KEL_FORWARD(OnCommand, OnCommand)
KEL_FORWARD(OnHScroll, OnHScroll)
KEL_FORWARD(OnDateTimeChange, OnDateTimeChange)
KEL_FORWARD(OnClick, OnClick)
KEL_FORWARD(OnDoubleClick, OnDoubleClick)
KEL_FORWARD(OnItemChanged, OnItemChanged)
KEL_FORWARD(OnListKeyDown, OnListKeyDown)
KEL_FORWARD(OnToolTipText, OnToolTipText)
KEL_FORWARD(OnCtlColorStatic, OnCtlColorStatic)
#undef KEL_FORWARD

bool CDspBasic::IsDeltaPosActive() {
    // An option that cannot be read counts as inactive, as does each value but "True".
    std::string value;
    return m_data != nullptr && m_data->GetOptionString("IsDeltaPosActive", value) == S_OK &&
           value == "True";
}

INT_PTR CDspBasic::OnDeltaPos(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    if (control != nullptr && IsDeltaPosActive()) return control->OnDeltaPos(message);
    // The click after a refused entry only re-arms the arrows: the up-down
    // is told not to step either.
    if (m_data != nullptr && m_data->SetOptionString("IsDeltaPosActive", "True") == S_OK) {
        // An up-down reads the answer to this notification from the dialog's message result, where
        // non-zero stops the step. The 1 returned next tells the dialog that the result was set.
        SetWindowLongPtrW(m_window, DWLP_MSGRESULT, TRUE);
        return 1;
    }
    return 0;
}

INT_PTR CDspBasic::OnContextMenu(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    // A right click may land on a control's label, which FindControl does not match by itself; the
    // label then leads to its control.
    if (control == nullptr) control = FindControlByTitle(message);
    return control != nullptr ? control->OnContextMenu(message) : 0;
}

INT_PTR CDspBasic::OnHelp(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    if (control == nullptr) control = FindControlByTitle(message);
    return control != nullptr ? control->OnHelp(message) : 0;
}

INT_PTR CDspBasic::RefreshControls(CMsgInfo& message) {
    // The data manager refreshes first, so that the controls show the updated settings.
    if (m_data != nullptr) m_data->CstRefresh();
    INT_PTR result = 0;
    // Joined with a bitwise OR, so each control is refreshed even after one has answered non-zero.
    for (const auto& control : m_controls) result |= control->Refresh(message);
    return result;
}

INT_PTR CDspBasic::RegisterHotKeys() {
    std::string table;
    // The access keys of all controls are joined into one string in the order of the controls, and
    // stored as an option for others to read.
    for (const auto& control : m_controls) table += control->GetAccessKeys();
    if (m_data != nullptr) m_data->SetOptionString("HotKeyTable", table);
    return 1;
}

INT_PTR CDspBasic::OnInitDialog(CMsgInfo&) { return 0; }

// Stops at the first control that refuses, so the controls behind it are not asked.
bool CDspBasic::ValidateControls() {
    for (const auto& control : m_controls)
        if (!control->Validate()) return false;
    return true;
}

bool CDspBasic::Validate(CMsgInfo&) { return ValidateControls(); }

bool CDspBasic::DeactivateControls(CMsgInfo& message) {
    for (const auto& control : m_controls) control->OnDeactivate(message);
    return true;
}

// Activates the controls, then puts the focus on the one named in m_focusControl. As with
// WM_INITDIALOG, 0 says that the focus has been set here and 1 leaves it to the dialog; a name
// without a resource ID also gives 1.
INT_PTR CDspBasic::InitControls(CMsgInfo& message) {
    for (const auto& control : m_controls) control->OnActivate(message);
    if (!m_focusControl.empty()) {
        std::u16string library;
        UINT id = 0;
        if (GetLayoutResourceId(m_data, m_focusControl, "Resource", library, id)) {
            SetFocus(GetDlgItem(m_window, static_cast<int>(id)));
            return 0;
        }
    }
    return 1;
}

INT_PTR CDspBasic::OnDestroy(CMsgInfo&) {
    std::u16string help;
    if (m_info != nullptr && m_info->GetHelpFile(help)) {
        // Asks whether the help file has a window open under this name. Only then are help windows
        // closed, so that none stays behind once the page is gone.
        if (HtmlHelpW(HelpCaller(), help.c_str(), HH_GET_WIN_HANDLE,
                      reinterpret_cast<DWORD_PTR>(u"main")) != nullptr) {
            HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
        }
    }
    return 0;
}

// Looks for the first control, in creation order, that owns the message's window or its ID.
// Scroll, help, context menu and colour messages carry no ID here, so for them the window alone
// decides.
CCtrlBase* CDspBasic::FindControl(CMsgInfo& message) {
    int id = 0;
    switch (message.GetMessage()) {
        case WM_DRAWITEM:
            id = static_cast<int>(message.GetWParam());
            break;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(message.GetLParam());
            id = header != nullptr ? static_cast<int>(header->idFrom) : 0;
            break;
        }
        case WM_COMMAND:
            // The low word is the control ID; the high word holds the notification code and has to
            // be cut off.
            id = LOWORD(message.GetWParam());
            break;
        default:
            break;
    }
    HWND target = message.GetTargetWindow();
    for (const auto& control : m_controls) {
        if (target != nullptr && control->IsControlWindow(target)) return control.get();
        // An ID of 0 stands for "none given" and must not match a control.
        if (id != 0 && control->IsControlID(id)) return control.get();
    }
    return nullptr;
}

// The second attempt for help and context menus: it matches the title window beside a control
// instead of the control itself.
CCtrlBase* CDspBasic::FindControlByTitle(CMsgInfo& message) {
    HWND target = message.GetTargetWindow();
    for (const auto& control : m_controls)
        if (control->IsTitleWindow(target)) return control.get();
    return nullptr;
}

void CDspBasic::ResetUnits() {
    if (m_data == nullptr) return;
    std::vector<std::string> values;
    // The first listed default counts; without one the current setting stays as it is.
    if (m_data->GetFeatureDDAttribute("Units", "DefaultOption", values) != S_OK || values.empty())
        return;
    std::string current;
    if (m_data->GetOptionString("Units", current) != S_OK) return;
    // Written only when it differs, so an unchanged setting causes no write to the data manager.
    if (current != values.front()) m_data->SetOptionString("Units", values.front());
}

}  // namespace Zqpf
