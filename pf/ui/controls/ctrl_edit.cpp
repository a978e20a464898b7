/*
 * Carries typed text from an edit window into the display information (m_dspInfo), checks it, and
 * brings back an earlier entry when the check refuses. Refresh also replaces the window's
 * procedure, so messages pass through EditWindowProc to HandleHotKey before the edit control gets
 * them. Free-text boxes copy the text on EN_UPDATE and check it at EN_KILLFOCUS; the numeric box
 * leaves the stored value alone until the focus goes or Validate runs. ShouldValidate reads
 * m_leaving and m_closing to skip a focus loss that comes from leaving the page or from a message
 * shown by Validate. The summary box hands its focus on and opens a menu.
 */
#include "ui/controls/ctrl_edit.h"

#include <cwctype>
#include <stdexcept>
#include <vector>

#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/charcode_rules.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/value_limits.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "ui/controls/ctr_creator.h"
#include "ui/controls/ctrl_menu.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr size_t kMaxWindowText = 1024;
// The cast through the 32-bit LONG keeps the sign, so a 64-bit LRESULT is negative as well
// (0xFFFFFFFF80004005).
constexpr LRESULT kEFail = static_cast<LRESULT>(static_cast<LONG>(0x80004005));

std::u16string DecimalText(LONG value) { return Utf8ToWide(std::to_string(value)); }

}  // namespace

// Reading stops at the first character that is not a digit and ignores the rest: "  12mm" gives
// 12, and "abc" gives 0.
LONG ParseSignedDecimal(const std::u16string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
    long long number = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        number = number * 10 + (text[at] - u'0');
        if (number > 0x7FFFFFFFLL) {
            // The negative limit lies one further out than the positive one. "2147483649" ends as
            // 2147483647, while "-2147483649" is held at 2147483648 here and negated to
            // -2147483648 below. Leaving the loop at once keeps the 64-bit number from overflowing
            // on long input.
            number = 0x7FFFFFFFLL + (negative ? 1 : 0);
            break;
        }
    }
    return static_cast<LONG>(negative ? -number : number);
}

namespace {}  // namespace

// ---- CEditBox ------------------------------------------------------------------------

CEditBox::CEditBox(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
    : CCtrlBase(info, data, dialog, name, kTitleSuffixColon) {}

CEditBox::~CEditBox() { RestoreWindowProc(); }

// The procedure goes back before the user data is cleared; in the other order a message in between
// would find no box in EditWindowProc and go to DefWindowProcW instead of the edit control. A
// window already destroyed is left alone. Clearing m_previous makes a second call do nothing and
// lets SubclassWindow install the procedure again.
void CEditBox::RestoreWindowProc() {
    if (m_previous != nullptr && IsWindow(m_window)) {
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    }
    m_previous = nullptr;
}

// From here until OnActivate clears the flag, ShouldValidate answers false for EN_KILLFOCUS, so
// leaving the page does not raise a message for a half-typed entry.
int CEditBox::OnDeactivate(CMsgInfo&) {
    m_leaving = true;
    return 1;
}

int CEditBox::OnActivate(CMsgInfo& message) {
    m_leaving = false;
    return Refresh(message);
}

int CEditBox::Refresh(CMsgInfo& message) {
    const int result = CCtrlBase::Refresh(message);
    // Runs on every refresh, but SubclassWindow acts only while m_window is set and m_previous is
    // still null.
    SubclassWindow();
    return result;
}

int CEditBox::OnCommand(CMsgInfo& message) {
    switch (HIWORD(message.GetWParam())) {
        case EN_KILLFOCUS:
            return OnKillFocus(message);
        case EN_UPDATE:
            return OnUpdate(message);
        default:
            return 0;
    }
}

void CEditBox::UpdateText(BYTE, bool) {
    UpdateTitle();
    // The limit holds for typing only, not for text set by a program, so IsInRange still has to
    // check the length. The edit control takes 0 as its largest limit, which agrees with IsInRange
    // reading 0 as no maximum.
    if (m_dspInfo) SendMessageW(m_window, EM_LIMITTEXT, m_dspInfo->GetMaxLength(), 0);
    m_checker.reset();
    if (m_data != nullptr)
        m_checker =
            std::make_unique<CCheckStringCode>(m_data->GetDeviceModelMgr(), GetFeatureName());
}

void CEditBox::UpdateValue() {
    if (m_dspInfo) SetWindowTextW(m_window, m_dspInfo->GetText().c_str());
    ApplyState();
}

int CEditBox::OnUpdate(CMsgInfo&) {
    if (!m_dspInfo) return 1;
    const std::u16string text = GetWindowText();
    // Text that UpdateValue has just written into the window comes back equal and is not stored a
    // second time.
    if (text != m_dspInfo->GetText()) m_dspInfo->SetText(text);
    return 1;
}

int CEditBox::OnKillFocus(CMsgInfo& message) {
    if (!m_dspInfo) return 1;
    // The text checked is the one OnUpdate stored, not a fresh read of the window.
    if (!IsInRange(m_dspInfo->GetText())) {
        DisarmSpin();
        SendMessageW(m_window, EM_UNDO, 0, 0);
        const auto length = static_cast<WPARAM>(m_dspInfo->GetText().size());
        SendMessageW(m_window, EM_SETSEL, length, static_cast<LPARAM>(length));
    } else if (m_dspInfo->CommitValue()) {
        message.PostRefresh();
    }
    // Empties the undo buffer on both paths: a later refusal must not undo an entry already
    // accepted, and a second EM_UNDO would bring the refused text back.
    SendMessageW(m_window, EM_EMPTYUNDOBUFFER, 0, 0);
    return 1;
}

bool CEditBox::IsInRange(const std::u16string& text) {
    if (!m_dspInfo) return true;
    // Length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    const size_t length = text.size();
    const DWORD maximum = m_dspInfo->GetMaxLength();
    if (length < m_dspInfo->GetMinLength()) return false;
    if (maximum != 0 && length > maximum) return false;
    return IsTextAllowed(text);
}

bool CEditBox::IsTextAllowed(const std::u16string& text) { return IsStorableText(text); }

std::u16string CEditBox::GetWindowText() {
    // One element more than the limit leaves room for the terminating null; longer text is cut at
    // 1024 characters.
    std::vector<char16_t> buffer(kMaxWindowText + 1, u'\0');
    const int length = GetWindowTextW(m_window, buffer.data(), static_cast<int>(buffer.size()));
    if (length <= 0) return {};
    return std::u16string(buffer.data(), static_cast<size_t>(length));
}

void CEditBox::SetTextAndSelect(const std::u16string& text) {
    SetWindowTextW(m_window, text.c_str());
    const auto length = static_cast<WPARAM>(text.size());
    SendMessageW(m_window, EM_SETSEL, length, static_cast<LPARAM>(length));
}

// Only the first name of the "*RelatedCtrlID:" list counts. A missing data manager, an
// invalid_argument from the lookup, an empty name or an unresolved resource all mean that no
// related control has the focus.
bool CEditBox::IsRelatedControlFocused() {
    if (m_data == nullptr) return false;
    std::vector<std::string> related;
    try {
        m_data->GetLayoutAttrID(related, "*RelatedCtrlID:", m_name);
    } catch (const std::invalid_argument&) {
        return false;
    }
    if (related.empty() || related.front().empty()) return false;
    std::u16string library;
    UINT id = 0;
    if (!GetLayoutResourceId(m_data, related.front(), "Resource", library, id)) return false;
    HWND item = GetDlgItem(m_dialog, static_cast<int>(id));
    return item != nullptr && GetFocus() == item;
}

// Tells whether a refused entry may be answered with a message now. Anything but EN_KILLFOCUS is
// checked without further conditions. For a focus loss the order matters: IsCancelPressed may post
// the postponed check, and a related control taking the focus asks for a refresh instead of a
// message.
bool CEditBox::ShouldValidate(CMsgInfo* message) {
    if (message == nullptr) return false;
    if (message->GetMessage() != WM_COMMAND || HIWORD(message->GetWParam()) != EN_KILLFOCUS)
        return true;
    if (m_closing || m_leaving) return false;
    if (IsCancelPressed()) return false;
    if (IsRelatedControlFocused()) {
        message->PostRefresh();
        return false;
    }
    return true;
}

bool CEditBox::IsCancelPressed() {
    HWND focus = GetFocus();
    if (focus != nullptr) {
        for (int id : {IDCANCEL, 3110, 3033}) {
            // A button with one of these identifiers counts only if it has the focus and the
            // option reads "True"; otherwise the search goes on to the sheet's own Cancel button.
            if (GetDlgItem(m_dialog, id) != focus) continue;
            std::string down;
            if (m_data != nullptr &&
                m_data->GetOptionString("IsDefultCancelBtnDown", down) == S_OK && down == "True") {
                PostMessageW(focus, kMsgPostponeCheck, 0, static_cast<LPARAM>(m_controlId));
                return true;
            }
        }
    }
    HWND parent = GetParent(m_dialog);
    HWND sheetCancel = parent != nullptr ? GetDlgItem(parent, IDCANCEL) : nullptr;
    // On the parent's Cancel button the focus alone is enough. The null test keeps a missing focus
    // and a missing button from comparing equal.
    return focus != nullptr && focus == sheetCancel;
}

LRESULT CEditBox::HandleHotKey(CMsgInfo& message) {
    CHotKeyEvent event(message, m_data, this, m_window, m_dialog);
    // A key the hot key event handled ends here with 0; everything else goes on to the replaced
    // procedure, without which the edit control would neither draw nor accept typing.
    if (event.OnKey() != 0) return 0;
    if (m_previous == nullptr) return kEFail;
    return CallWindowProcW(m_previous, m_window, message.GetMessage(), message.GetWParam(),
                           message.GetLParam());
}

void CEditBox::SubclassWindow() {
    if (m_previous != nullptr || m_window == nullptr) return;
    // The box must be in the user data before the procedure changes, because EditWindowProc finds
    // its object there. The early return above matters too: replacing the procedure twice would
    // store EditWindowProc in m_previous and make it call itself without end.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CEditBox::EditWindowProc)));
}

LRESULT CEditBox::EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* box = reinterpret_cast<CEditBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (box == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo info(message, wParam, lParam, box->m_dialog);
    return box->HandleHotKey(info);
}

std::u16string CEditBox::MessageContext() { return MessageContextOf(m_data); }

void CEditBox::DisarmSpin() {
    if (m_data != nullptr) m_data->SetOptionString("IsDeltaPosActive", "False");
}

// ---- CEditBoxSBCS / CEditBoxMBCS ------------------------------------------------------

CEditBoxSBCS::~CEditBoxSBCS() = default;

int CEditBoxSBCS::OnActivate(CMsgInfo& message) {
    m_leaving = false;
    const int result = Refresh(message);
    std::u16string current;
    // The feature's current option becomes the text a refused entry falls back to; if it cannot be
    // read, the earlier fallback stays.
    if (m_data != nullptr && m_data->GetOptionW(GetFeatureName(), current) == S_OK)
        m_lastAccepted = current;
    return result;
}

bool CEditBoxSBCS::IsTextAllowed(const std::u16string& text) {
    if (!IsStorableText(text)) return false;
    // Without a checker, which UpdateText creates only when there is a data manager, just the
    // storable-text rule applies.
    if (!m_checker) return true;
    return m_checker->CheckWideString(text, SingleByteOnly());
}

// Works on the window's text, and once it is accepted posts a refresh whatever CommitValue
// answers, unlike the base class.
int CEditBoxSBCS::OnKillFocus(CMsgInfo& message) {
    if (!ShouldValidate(&message)) return 1;
    const std::u16string text = GetWindowText();
    if (IsInRange(text)) {
        m_lastAccepted = text;
        if (m_dspInfo) {
            m_dspInfo->SetText(text);
            m_dspInfo->CommitValue();
        }
        message.PostRefresh();
        return 1;
    }
    DisarmSpin();
    // Must come before the text is put back, since ShowInputError reads the window again to name
    // the refused character.
    ShowInputError();
    SetWindowTextW(m_window, m_lastAccepted.c_str());
    SetFocus(m_window);
    return 1;
}

bool CEditBoxSBCS::Validate() {
    // A box in any state but normal is not checked and cannot hold up the dialog.
    if (m_dspInfo && m_dspInfo->GetState() != kDspStateNormal) return true;
    if (IsInRange(GetWindowText())) return true;
    // The message takes the focus from the box; the flag makes ShouldValidate ignore the
    // EN_KILLFOCUS this causes, so the same entry is not refused twice.
    m_closing = true;
    ShowInputError();
    SetFocus(m_window);
    SetTextAndSelect(m_lastAccepted);
    m_closing = false;
    return false;
}

namespace {
// The sentence that names the character of the box's text the feature's
// rules refuse and the rule that refuses it, as `kelhost set` and the
// favourites import word it (one rule, one message); empty when the text
// breaks no character rule (its length is what is wrong).  A password
// box's characters are named by their place only.
std::u16string CharacterReason(IDataMgr* data, HWND box, const std::string& feature,
                               const std::u16string& text) {
    IDeviceModelMgr* manager = data != nullptr ? data->GetDeviceModelMgr() : nullptr;
    CValueLimits limits;
    // An empty reason is also the answer when there is no device model manager or the feature's
    // limits cannot be read.
    if (manager == nullptr || !ReadValueLimits(manager, feature, limits)) return {};
    const bool secret = (GetWindowLongPtrW(box, GWL_STYLE) & ES_PASSWORD) != 0;
    return Utf8ToWide(CheckTextCharacters(manager, limits, feature, WideToUtf8(text), secret));
}
}  // namespace

void CEditBoxSBCS::ShowInputError() {
    CCstMessage_54 message(m_data, MessageContext(), m_dialog, GetFeatureName());
    message.ShowWithReason(CharacterReason(m_data, m_window, GetFeatureName(), GetWindowText()));
}

void CEditBoxMBCS::ShowInputError() {
    CCstMessage_24 message(m_data, MessageContext(), m_dialog, GetFeatureName());
    message.ShowWithReason(CharacterReason(m_data, m_window, GetFeatureName(), GetWindowText()));
}

bool CEditBoxMBCS::TruncateToByteLimit(std::u16string& text) {
    if (!m_dspInfo || m_data == nullptr) return false;
    // The maximum counts bytes of this code page here, while IsInRange counts UTF-16 units. With a
    // maximum of 5, three double-byte characters take 6 bytes, so the last one goes and 4 bytes
    // remain.
    const UINT codePage = GetFeatureSetCodePage(m_data->GetDeviceModelMgr());
    return TruncateToMbcsLength(text, codePage, m_dspInfo->GetMaxLength());
}

// ---- CEditBox_Value ------------------------------------------------------------------

void CEditBox_Value::GetRange(LONG& maximum, LONG& minimum) {
    maximum = ToDisplay(GetStoredMax());
    minimum = ToDisplay(GetStoredMin());
}

std::u16string CEditBox_Value::FormatValue(LONG shown) { return DecimalText(shown); }

LONG CEditBox_Value::GetStoredMin() { return m_dspInfo ? m_dspInfo->GetMinValue() : 0; }

LONG CEditBox_Value::GetStoredMax() { return m_dspInfo ? m_dspInfo->GetMaxValue() : 0; }

void CEditBox_Value::SetDisplayValue(LONG shown) { SetTextAndSelect(FormatValue(shown)); }

void CEditBox_Value::UpdateText(BYTE flags, bool valueChanged) {
    CEditBox::UpdateText(flags, valueChanged);
    LONG maximum = 0;
    LONG minimum = 0;
    GetRange(maximum, minimum);
    // Replaces the limit the base call has just set with the length of the longer range end, sign
    // included: a range of -100 to 50 allows 4 characters.
    const size_t limit = std::max(FormatValue(maximum).size(), FormatValue(minimum).size());
    SendMessageW(m_window, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
}

void CEditBox_Value::UpdateValue() {
    if (m_dspInfo) SetDisplayValue(ToDisplay(m_dspInfo->GetValue()));
    ApplyState();
}

void CEditBox_Value::Update(BYTE flags, bool valueChanged) {
    UpdateText(flags, valueChanged);
    UpdateValue();
}

// Returns true for a text to refuse. Blanks, a plus sign, a lone "-" and "-0" are refused too, so
// an accepted text is an optional minus and digits; it is rewritten without leading zeros, "007"
// becoming "7".
bool CEditBox_Value::FilterNumericText(std::u16string& text) {
    if (text.empty()) return true;
    size_t start = text[0] == u'-' ? 1 : 0;
    if (start == text.size()) return true;  // "-"
    if (text == u"-0") return true;
    // The number is built with saturation: a text longer than any number of
    // the range (set by a program, say) is out of range, not an overflow.
    long long number = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return true;
        // Once the number has 12 digits, further ones no longer change it, but the loop still
        // refuses a later character that is not a digit.
        if (number < 100000000000LL) number = number * 10 + (text[i] - u'0');
    }
    if (start == 1) number = -number;
    // The comparison is made in stored units, not shown ones. With a scale of 10 and a stored
    // range of 0 to 255, "25" gives 250 and passes, while "26" gives 260 and is refused.
    const long long stored = static_cast<long long>(m_scale) * number;
    if (stored > GetStoredMax() || stored < GetStoredMin()) return true;
    text = DecimalText(static_cast<LONG>(number));
    return false;
}

LONG CEditBox_Value::ParsedNumber(const std::u16string& text) { return ParseSignedDecimal(text); }

int CEditBox_Value::OnKillFocus(CMsgInfo& message) {
    std::u16string text = GetWindowText();
    // The number is tested before ShouldValidate, so an acceptable entry is stored even while the
    // page is being left or Cancel has the focus; only the refusal below can be skipped.
    if (!FilterNumericText(text)) {
        if (m_dspInfo) {
            m_dspInfo->SetValue(ToInternal(ParsedNumber(text)));
            // Shows the value read back from the display information, so the box agrees with what
            // was kept rather than with what was typed.
            SetDisplayValue(ToDisplay(m_dspInfo->GetValue()));
            m_dspInfo->CommitValue();
        }
        message.PostRefresh();
        return 1;
    }
    if (!ShouldValidate(&message)) return 1;
    DisarmSpin();
    ShowInputError();
    // Typing does not reach m_dspInfo in this class, because its OnUpdate stores nothing, so the
    // last accepted value is still there to show.
    if (m_dspInfo) SetDisplayValue(ToDisplay(m_dspInfo->GetValue()));
    SetFocus(m_window);
    return 1;
}

bool CEditBox_Value::Validate() {
    const LONG state = m_dspInfo ? m_dspInfo->GetState() : kDspStateNormal;
    // Disabled and hidden boxes are checked as well as normal ones, unlike in CEditBoxSBCS; other
    // states pass unchecked.
    if (state != kDspStateNormal && state != kDspStateDisabled && state != kDspStateHidden)
        return true;
    std::u16string text = GetWindowText();
    if (FilterNumericText(text)) {
        m_closing = true;
        ShowInputError();
        if (m_dspInfo) SetDisplayValue(ToDisplay(m_dspInfo->GetValue()));
        SetFocus(m_window);
        m_closing = false;
        return false;
    }
    if (m_dspInfo) {
        m_dspInfo->SetValue(ToInternal(ParsedNumber(text)));
        m_dspInfo->CommitValue();
    }
    return true;
}

// Drops an entry not yet stored by showing the stored value again, then marks the box as leaving.
int CEditBox_Value::OnDeactivate(CMsgInfo&) {
    if (m_dspInfo) SetDisplayValue(ToDisplay(m_dspInfo->GetValue()));
    m_leaving = true;
    return 1;
}

std::u16string CEditBox_Value::RangeMessageTitle() {
    if (!m_dspInfo) return {};
    std::u16string title = RemoveMnemonicMarks(TranslateText(m_dspInfo->GetDisplayName()));
    const size_t placeholder = title.find(u"%s");
    // The display name may be a pattern for the value: "Width: %s mm" is cut to "Width: " and then
    // trimmed to "Width:".
    if (placeholder != std::u16string::npos) title.erase(placeholder);
    while (!title.empty() && (title.back() == u' ' || title.back() == u'\t')) title.pop_back();
    return title;
}

void CEditBox_Value::ShowInputError() {
    LONG maximum = 0;
    LONG minimum = 0;
    GetRange(maximum, minimum);
    CCstMessage_01 message(m_data, MessageContext(), m_dialog);
    // The message takes the minimum first, whereas GetRange fills the maximum first.
    message.ShowEx(RangeMessageTitle(), FormatValue(minimum), FormatValue(maximum));
}

// ---- CEditBox_Summary ----------------------------------------------------------------

LRESULT CSubClass_Summary::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CONTEXTMENU || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) return 1;
    return CSubClassBase::WindowProc(window, message, wParam, lParam);
}

CEditBox_Summary::~CEditBox_Summary() {
    // Undoes OnActivate in reverse: the summary's procedure was attached first and the edit
    // procedure laid over it by Refresh. Detaching first would let RestoreWindowProc put back a
    // procedure already given up. The base destructor calls RestoreWindowProc again, which then
    // finds nothing to do.
    RestoreWindowProc();
    m_summarySubclass.Detach();
}

int CEditBox_Summary::OnActivate(CMsgInfo& message) {
    m_summarySubclass.Attach(m_window);
    m_leaving = false;
    return Refresh(message);
}

int CEditBox_Summary::OnCommand(CMsgInfo& message) {
    // A summary only shows its settings: the focus passing through it (it
    // hands the focus on at once) stores nothing into them.
    if (HIWORD(message.GetWParam()) == EN_KILLFOCUS) return 1;
    if (HIWORD(message.GetWParam()) != EN_SETFOCUS) return CEditBox::OnCommand(message);
    HWND next = GetNextDlgTabItem(m_dialog, m_window, FALSE);
    // The focus leaves before the menu opens, so the next click gives the box the focus anew and
    // opens the menu again. If the box is the only tab stop, the search returns the box itself and
    // the focus is cleared instead.
    SetFocus(next != nullptr && next != m_window ? next : nullptr);
    if (ShowMenu(GetMenuName())) message.PostRefresh();
    return 1;
}

bool CEditBox_Summary::ShowMenu(const std::string& menu) {
    if (menu.empty()) return false;
    CCtrCreator creator(m_info, m_data);
    std::unique_ptr<CMenuEntry> entry(creator.CreateMenu(m_dialog, kKindMenu, menu, 1));
    // Null when no entry was created or when it is not a CMenu. The unique_ptr destroys the menu
    // on return, so the pointer must not be kept.
    auto* built = dynamic_cast<CMenu*>(entry.get());
    if (built == nullptr) return false;
    built->ShowBelow(m_window);
    return true;
}

INT_PTR CEditBox_Summary::OnCtlColorStatic(CMsgInfo& message) {
    auto dc = reinterpret_cast<HDC>(message.GetWParam());
    // A read-only edit control asks for its colours as a static one and would otherwise look gray.
    // The text background is set along with the brush, which fills only the area around the text.
    // The system owns the brush, so it must not be deleted.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
}

// ---- Helpers -------------------------------------------------------------------------

bool IsStorableText(const std::u16string& text) {
    // A high surrogate must be followed directly by a low one, and both are stepped over together:
    // D83D DE00 passes, either half alone is refused. Tabs and line breaks are control characters
    // and are refused; an empty text passes.
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20 || c == 0x7F) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

bool IsBlankText(const std::u16string& text) {
    if (text.empty()) return false;
    for (char16_t c : text) {
        if (!std::iswspace(static_cast<wint_t>(c))) return false;
    }
    return true;
}

std::u16string InsertLineBreaks(const std::u16string& text) {
    std::u16string result;
    size_t start = 0;
    // Each round copies the stretch before a line feed and goes on behind it, so "a\n\nb" becomes
    // "a\r\n\r\nb". The input should hold bare line feeds, since a carriage return already in
    // front of one is copied too.
    for (size_t at = text.find(u'\n'); at != std::u16string::npos; at = text.find(u'\n', start)) {
        result.append(text, start, at - start);
        result += u"\r\n";
        start = at + 1;
    }
    result.append(text, start, std::u16string::npos);
    return result;
}

void ShowInputErrorByDeviceType(CEditBox& box) {
    IDataMgr* data = box.GetDataMgr();
    std::u16string context;
    if (data != nullptr) data->GetLayoutText("String", context);
    std::string device;
    // Without a data manager, or when the device type cannot be read, message 24 is shown.
    if (data != nullptr && data->GetOptionString("pfsst_DeviceType", device) == S_OK &&
        device == "MF") {
        CCstMessage_05 message(data, context, box.GetDlgWindow(), box.GetFeatureName());
        message.ShowEx(RemoveMnemonicMarks(box.TranslateText(box.GetFeatureText())));
        return;
    }
    CCstMessage_24 message(data, context, box.GetDlgWindow(), box.GetFeatureName());
    message.Show();
}

}  // namespace Zqpf
