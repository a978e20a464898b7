/*
 * Turns calls about tools into messages to the platform's tool-tip control, and key messages into
 * focus moves, help calls and option marks. Send builds the record for the add, text and rectangle
 * calls from the owner and record size that Create stores, so Create must come first; without a
 * window these calls return 0. The key handlers tell the rest of the program what was pressed
 * through string options in the data manager.
 */
#include "ui/controls/tool_tip.h"

#include <string>

#include "framework/base/system/system_info.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/library.h"
#include "ui/controls/ctrl_base.h"
#include "ui/entry/dsp_base.h"

namespace Zqpf {

namespace {

// Its address lies in this module, which is how ThisModule finds the module handle.
void Anchor() {}

HINSTANCE ThisModule() {
    return reinterpret_cast<HINSTANCE>(PfModuleFromAddress(reinterpret_cast<const void*>(&Anchor)));
}

// Platform 5.0 has the shorter tool record.
bool IsPlatform50() { return !IsOSVersionAtLeast(5, 1) && IsOSVersionAtLeast(5, 0); }

}  // namespace

bool CToolTip::Create(HWND owner, int maxWidth) {
    m_owner = owner;
    m_toolInfoSize = IsPlatform50() ? TTTOOLINFOW_V2_SIZE : sizeof(TOOLINFOW);
    // The common-control classes must be registered before a window of TOOLTIPS_CLASSW can be
    // made.
    INITCOMMONCONTROLSEX init{};
    init.dwSize = sizeof init;
    init.dwICC = 0xFF;
    InitCommonControlsEx(&init);
    m_window =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, ThisModule(), nullptr);
    if (m_window == nullptr) return false;
    if (maxWidth != 0) SendMessageW(m_window, TTM_SETMAXTIPWIDTH, 0, maxWidth);
    return true;
}

// The control knows a tool by hwnd and uId together, so an update must pass the same id and the
// same TTF_IDISHWND choice as the add did.
LRESULT CToolTip::Send(UINT message, UINT flags, UINT_PTR id, const RECT* rect, bool withModule,
                       const char16_t* text) {
    if (m_window == nullptr) return 0;
    TOOLINFOW info{};
    info.cbSize = m_toolInfoSize;
    info.uFlags = flags;
    info.hwnd = m_owner;
    info.uId = id;
    if (rect != nullptr) info.rect = *rect;
    info.hinst = withModule ? ThisModule() : nullptr;
    info.lpszText = const_cast<LPWSTR>(text);
    return SendMessageW(m_window, message, 0, reinterpret_cast<LPARAM>(&info));
}

bool CToolTip::AddToolRect(UINT_PTR id, const RECT& rect, const char16_t* text) {
    return Send(TTM_ADDTOOLW, TTF_SUBCLASS, id, &rect, false, text) != 0;
}

// With TTF_IDISHWND the id is the tool's window handle and the whole window is the tool, so no
// rectangle is given.
bool CToolTip::AddToolWithText(HWND tool, const char16_t* text) {
    return Send(TTM_ADDTOOLW, TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(tool),
                nullptr, false, text) != 0;
}

bool CToolTip::AddTool(HWND tool) {
    return Send(TTM_ADDTOOLW, TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(tool),
                nullptr, true, LPSTR_TEXTCALLBACKW) != 0;
}

LRESULT CToolTip::UpdateToolText(HWND tool, const char16_t* text) {
    const LRESULT result = Send(TTM_UPDATETIPTEXTW, TTF_IDISHWND | TTF_SUBCLASS,
                                reinterpret_cast<UINT_PTR>(tool), nullptr, true, text);
    // Redraws a tip that is on screen now; the value returned is still that of the text message.
    Update();
    return result;
}

LRESULT CToolTip::UpdateRectText(UINT_PTR id, const char16_t* text) {
    return Send(TTM_UPDATETIPTEXTW, TTF_SUBCLASS, id, nullptr, false, text);
}

LRESULT CToolTip::NewToolRect(UINT_PTR id, const RECT& rect) {
    return Send(TTM_NEWTOOLRECTW, TTF_SUBCLASS, id, &rect, false, nullptr);
}

LRESULT CToolTip::Update() {
    return m_window != nullptr ? SendMessageW(m_window, TTM_UPDATE, 0, 0) : 0;
}

// ---- Keys --------------------------------------------------------------------------------

UINT AccessKeyCode(char c) {
    if (c >= '0' && c <= '9') return static_cast<UINT>(c);
    if (c >= 'A' && c <= 'Z') return static_cast<UINT>(c);
    // 'd' is 100, and 100 - 97 + 65 gives 68, the code of 'D'.
    if (c >= 'a' && c <= 'z') return static_cast<UINT>(c - 'a' + 'A');
    return 0;
}

int CHotKeyEvent::OnKey() {
    const UINT message = m_message.GetMessage();
    const auto key = static_cast<UINT>(m_message.GetWParam());
    if (message == WM_KEYDOWN) {
        if (key != VK_F1) return 0;
        if (m_data != nullptr) m_data->SetOptionString("IsHelpHotKeyDown", "True");
        if (m_control != nullptr && m_control->CheckInput()) m_control->OnHelp(m_message);
        return 1;
    }
    if (message == WM_SYSKEYDOWN) {
        // These ranges are the codes AccessKeyCode can return besides 0, so a table character that
        // gives 0 never matches a key.
        const bool digit = key >= 0x30 && key <= 0x39;
        const bool letter = key >= 0x41 && key <= 0x5A;
        if (!digit && !letter) return 0;
        if (key == 'D') {
            if (m_data != nullptr) m_data->SetOptionString("IsDefultCancelBtnDown", "True");
            return 1;
        }
        if (key == 'H') {
            // Content that passes the check sets no mark; the key counts as handled either way.
            if (m_control != nullptr && m_control->CheckInput()) return 1;
            if (m_data != nullptr) m_data->SetOptionString("IsHelpHotKeyDown", "True");
            return 1;
        }
        // SendMessageW returns only after the dialog has handled the message, so HotKeyTable is
        // read after the dialog's turn.
        SendMessageW(m_dialog, kMsgHotKeyTable, 0, 0);
        std::string table;
        if (m_data == nullptr || m_data->GetOptionString("HotKeyTable", table) != S_OK) return 1;
        for (char c : table) {
            if (AccessKeyCode(c) != key) continue;
            // Content that fails the check brings the focus back to the control; the first
            // matching character ends the search.
            if (m_control != nullptr && !m_control->CheckInput()) SetFocus(m_controlWindow);
            break;
        }
        return 1;
    }
    if (message == WM_SYSKEYUP) {
        if (key != 'D') return 0;
        if (m_data != nullptr) m_data->SetOptionString("IsDefultCancelBtnDown", "False");
        return 1;
    }
    return 0;
}

// When the content check fails, Alt+D only returns the focus to the control and sets no mark;
// otherwise the base class marks the key as usual.
int CHotKeyEvent_DeleteAction::OnKey() {
    if (m_message.GetMessage() == WM_SYSKEYDOWN && m_message.GetWParam() == 'D' &&
        m_control != nullptr && !m_control->CheckInput()) {
        SetFocus(m_controlWindow);
        return 1;
    }
    return CHotKeyEvent::OnKey();
}

}  // namespace Zqpf
