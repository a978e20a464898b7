/*
 * Runs a combo box whose edit field holds a feature's free text while its list offers the
 * feature's shown options. Notifications enter through OnCommand, which hands focus loss and
 * typing to virtual handlers; Update goes the other way, from the feature to the list, its
 * selection and then the text. SubclassEdit replaces the edit's window procedure and leaves the
 * object's address in the edit's user data, where EditWindowProc finds it. The favourite kind adds
 * name checks and uses m_justSelected to tell a list choice from other ways of closing the list.
 */
#include "ui/controls/ctrl_edit_combo.h"

#include <vector>

#include "framework/base/locale_helpers.h"
#include "framework/devicemodel/charcode_rules.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/nls.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"
#include "ui/favorites/favorite_ini_file.h"

namespace Zqpf {

namespace {

// The cast through LONG makes the value negative first, so it is sign-extended where LRESULT is 64
// bits wide.
constexpr LRESULT kEFail = static_cast<LRESULT>(static_cast<LONG>(0x80004005));
// Dialog items whose focus never starts a check: Cancel and two buttons of
// the resource library's dialogs that leave the box without keeping it.
constexpr int kNoCheckItems[] = {2, 3110, 3033};

// Overwrites the result at every call and returns TRUE to keep the enumeration going, so the
// window visited last remains.
BOOL CollectLastChild(HWND window, LPARAM data) {
    *reinterpret_cast<HWND*>(data) = window;
    return TRUE;
}

}  // namespace

// ---- CEditComboBox ------------------------------------------------------------------

CEditComboBox::~CEditComboBox() {
    // The dialog may have destroyed the edit already, hence IsWindow. The procedure goes back
    // before the user data is cleared, so EditWindowProc gets no message without its object.
    if (m_previousEditProc != nullptr && m_editWindow != nullptr && IsWindow(m_editWindow)) {
        SetWindowLongPtrW(m_editWindow, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(m_previousEditProc));
        SetWindowLongPtrW(m_editWindow, GWLP_USERDATA, 0);
    }
}

int CEditComboBox::OnDeactivate(CMsgInfo&) {
    // Stays set until OnActivate clears the flags; meanwhile ShouldCheckOnKillFocus turns down a
    // focus loss that reaches its last line.
    m_checkFlags |= kEditComboPageLeft;
    return 0;
}

int CEditComboBox::OnActivate(CMsgInfo& message) {
    m_checkFlags = 0;
    return CComboBox::OnActivate(message);
}

int CEditComboBox::Refresh(CMsgInfo& message) {
    const int result = CCtrlBase::Refresh(message);
    // Runs at each refresh but does nothing once the edit is subclassed; if no edit was found, the
    // next refresh looks again.
    SubclassEdit();
    return result;
}

int CEditComboBox::OnCommand(CMsgInfo& message) {
    if (message.GetMessage() == WM_COMMAND) {
        switch (HIWORD(message.GetWParam())) {
            case CBN_KILLFOCUS:
                return OnKillFocus(message);
            case CBN_EDITUPDATE:
                return OnEditUpdate(message);
            default:
                break;
        }
    }
    return CComboBox::OnCommand(message);
}

void CEditComboBox::Update(BYTE flags, bool valueChanged) {
    // Bits 1 and 4 of the flags ask for a new list. Resetting the content also empties the edit,
    // which UpdateValue fills again below.
    if (m_dspInfo && (flags & (1 | 4)) != 0) {
        SendDlgItemMessageW(m_dialog, m_controlId, CB_RESETCONTENT, 0, 0);
        const DWORD count = m_dspInfo->GetOptionCount();
        for (DWORD i = 0; i < count; ++i) {
            if (m_dspInfo->GetOptionState(i) == kOptStateHidden) continue;
            const std::u16string text = TranslateText(m_dspInfo->GetOptionDisplayName(i));
            SendDlgItemMessageW(m_dialog, m_controlId, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    // A typed value (no option of the list) leaves the list's selection.
    if (m_dspInfo && (flags != 0 || valueChanged)) {
        // Hidden options have no row, so the option index must be turned into a row: with option 1
        // of 0 to 3 hidden, option 3 sits in row 2. CB_SETCURSEL also changes the edit's text, so
        // this has to come before UpdateValue.
        const DWORD selection = m_dspInfo->GetSelection();
        if (selection < m_dspInfo->GetOptionCount() &&
            m_dspInfo->GetOptionState(selection) != kOptStateHidden)
            SendDlgItemMessageW(m_dialog, m_controlId, CB_SETCURSEL,
                                m_dspInfo->CountShownBefore(selection), 0);
    }
    UpdateText(flags, valueChanged);
    UpdateValue();
    UpdateToolTipText();
}

void CEditComboBox::UpdateValue() {
    if (m_dspInfo) SetTextAndSelect(TranslateText(m_dspInfo->GetText()));
    ApplyState();
}

void CEditComboBox::SetTextAndSelect(const std::u16string& text) {
    SetDlgItemTextW(m_dialog, m_controlId, text.c_str());
    // CB_SETEDITSEL takes both ends as 16-bit words. Without the clamp a length of 65536 would
    // wrap to 0 and put the caret at the start.
    const auto end = static_cast<WORD>(text.size() > 0xFFFF ? 0xFFFF : text.size());
    SendDlgItemMessageW(m_dialog, m_controlId, CB_SETEDITSEL, 0, MAKELPARAM(end, end));
}

void CEditComboBox::CommitShownText(const std::u16string& text, CMsgInfo& message) {
    if (!m_dspInfo) return;
    m_dspInfo->SetText(text);
    SetTextAndSelect(text);
    if (m_dspInfo->CommitValue()) message.PostRefresh();
}

// Leaves `text` empty when the box is empty or the length query fails. The upper bound on the
// length keeps length + 1, the room for the terminator, within an int.
void CEditComboBox::GetEditText(std::u16string& text) {
    text.clear();
    const LRESULT length = SendDlgItemMessageW(m_dialog, m_controlId, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0 || length >= 0x7fffffff) return;
    std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, u'\0');
    const UINT copied =
        GetDlgItemTextW(m_dialog, m_controlId, buffer.data(), static_cast<int>(buffer.size()));
    text.assign(buffer.data(), copied < buffer.size() ? copied : buffer.size() - 1);
}

// Decides whether a subclass should check the text now. A message other than a focus loss gets
// true whatever the flags say, and so does a focus loss where no window of this thread has the
// focus. The flags count after the skipped buttons have been ruled out.
bool CEditComboBox::ShouldCheckOnKillFocus(CMsgInfo* message) {
    if (message == nullptr) return false;
    if (message->GetMessage() != WM_COMMAND || HIWORD(message->GetWParam()) != CBN_KILLFOCUS)
        return true;
    HWND focus = GetFocus();
    if (focus == nullptr) return true;
    // The buttons may sit on the page or on the sheet or dialog around it.
    HWND owner = GetParent(focus);
    if (owner == m_dialog || (m_dialog != nullptr && owner == GetParent(m_dialog))) {
        const int id = GetDlgCtrlID(focus);
        for (int skipped : kNoCheckItems)
            if (id == skipped) return false;
    }
    return (m_checkFlags & (kEditComboCheckOpen | kEditComboPageLeft)) == 0;
}

void CEditComboBox::SubclassEdit() {
    // Subclassing twice would store EditWindowProc as its own predecessor, and CallWindowProcW
    // would then recurse without end.
    if (m_previousEditProc != nullptr || m_window == nullptr) return;
    HWND last = nullptr;
    EnumChildWindows(m_window, &CollectLastChild, reinterpret_cast<LPARAM>(&last));
    // Without an edit the box works as a plain drop-down list.
    if (last == nullptr) return;
    m_editWindow = last;
    // The object's address must be in place before the procedure is switched, because
    // EditWindowProc reads it with the first message it gets.
    SetWindowLongPtrW(m_editWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previousEditProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        m_editWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CEditComboBox::EditWindowProc)));
}

LRESULT CEditComboBox::EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* box = reinterpret_cast<CEditComboBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (box == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    // The message is wrapped with the combo box's window, not the edit's; OnEditMessage uses
    // m_editWindow where it needs the edit itself.
    CMsgInfo info(message, wParam, lParam, box->m_window);
    return box->OnEditMessage(info);
}

LRESULT CEditComboBox::OnEditMessage(CMsgInfo& message) {
    CHotKeyEvent event(message, m_data, this, m_editWindow, m_dialog);
    // A non-zero result means the key was taken: it becomes the message's result and the edit does
    // not see the key.
    const int handled = event.OnKey();
    if (handled != 0) return handled;
    if (m_previousEditProc == nullptr) return kEFail;
    return CallWindowProcW(m_previousEditProc, m_editWindow, message.GetMessage(),
                           message.GetWParam(), message.GetLParam());
}

// ---- CEditComboBox_Favorite ---------------------------------------------------------

CEditComboBox_Favorite::CEditComboBox_Favorite(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                               const std::string& name)
    : CEditComboBox(info, data, dialog, name) {}

// Defined here because the header only forward-declares CCheckStringCode, and unique_ptr needs the
// complete type to delete it.
CEditComboBox_Favorite::~CEditComboBox_Favorite() = default;

// The flag spans two notifications: CBN_SELENDOK sets it and a following CBN_CLOSEUP reads it in
// OnCloseUp, then clears it. That is why it is reset after the close-up handler and not before.
// Typing or a cancelled list clears it too.
int CEditComboBox_Favorite::OnCommand(CMsgInfo& message) {
    if (message.GetMessage() == WM_COMMAND) {
        int result = 0;
        switch (HIWORD(message.GetWParam())) {
            case CBN_EDITUPDATE:
                result = OnEditUpdate(message);
                m_justSelected = false;
                return result;
            case CBN_CLOSEUP:
                result = OnCloseUp(message);
                m_justSelected = false;
                return result;
            case CBN_SELENDOK:
                result = OnSelEndOk(message);
                m_justSelected = true;
                return result;
            case CBN_SELENDCANCEL:
                m_justSelected = false;
                return 0;
            default:
                break;
        }
    }
    return CEditComboBox::OnCommand(message);
}

// After a choice the box is refreshed from the feature; when the list closed without one, the
// edit's text is handled as if it had just been typed.
int CEditComboBox_Favorite::OnCloseUp(CMsgInfo& message) {
    if (m_justSelected) return Refresh(message);
    return OnEditUpdate(message);
}

UINT CEditComboBox_Favorite::CodePage() {
    // 0 is CP_ACP, the system's ANSI code page, used when there is no data manager.
    return m_data != nullptr ? GetFeatureSetCodePage(m_data->GetDeviceModelMgr()) : 0;
}

bool CEditComboBox_Favorite::CheckCharacters(const std::u16string& text) {
    if (m_checker && !m_checker->CheckWideString(text, false)) return false;
    // With no output buffer the call just returns the bytes needed, and the explicit length leaves
    // the terminator out. Two kanji take 4 bytes in code page 932, so a limit of 3 refuses them
    // although they are two characters.
    const int bytes = text.empty() ? 0
                                   : WideCharToMultiByte(CodePage(), 0, text.c_str(),
                                                         static_cast<int>(text.size()), nullptr, 0,
                                                         nullptr, nullptr);
    // Text the code page cannot hold at all is refused.
    if (!text.empty() && bytes <= 0) return false;
    return static_cast<DWORD>(bytes) <= GetMaxLength();
}

// An empty name skips the blank and storage tests, so the minimum length decides about it. The
// sizes compared at the end are UTF-16 units; the byte limit is part of CheckCharacters.
bool CEditComboBox_Favorite::IsNameValid(const std::u16string& text, bool refuseBlank) {
    const bool characters = CheckCharacters(text);
    const DWORD minimum = GetMinLength();
    const DWORD maximum = GetMaxLength();
    if (refuseBlank && !text.empty() && IsBlankText(text)) return false;
    // What the favourites' store and import take as a name, and no more.
    if (!text.empty() && !IsStorableFavoriteName(text, true)) return false;
    return characters && text.size() >= minimum && text.size() <= maximum;
}

void CEditComboBox_Favorite::ApplyNameLimits(const std::string& feature) {
    UpdateTitle();
    // This limits typing by characters; the byte limit is still left to CheckCharacters. The old
    // checker is dropped first, so that without a data manager no rules of an earlier feature
    // remain.
    SendDlgItemMessageW(m_dialog, m_controlId, CB_LIMITTEXT, GetMaxLength(), 0);
    m_checker.reset();
    if (m_data != nullptr)
        m_checker = std::make_unique<CCheckStringCode>(m_data->GetDeviceModelMgr(), feature);
}

bool CEditComboBox_Favorite::TruncateToLimit(std::u16string& text) {
    return TruncateToMbcsLength(text, CodePage(), GetMaxLength());
}

}  // namespace Zqpf
