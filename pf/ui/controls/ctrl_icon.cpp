/*
 * Draws icons and picture buttons in dialog items, and ties a track bar and a time picker to
 * numeric features. The icon classes replace the item's window procedure: messages reach the
 * virtual WindowProc through the object's address in the window's user data, and what it does not
 * handle goes on to the former procedure. A refresh first updates the icon id and then invalidates
 * the area, and OnPaint later draws from the stored ids. Slider and picker copy the feature's
 * value into the control, and write it back when the user moves or edits it.
 */
#include "ui/controls/ctrl_icon.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/capture.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "platform/library.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/trackbar.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr LRESULT kEFail = static_cast<LRESULT>(static_cast<LONG>(0x80004005));

std::u16string StringContext(IDataMgr* data) {
    std::u16string context;
    if (data != nullptr) data->GetLayoutText("String", context);
    return context;
}

// A decimal number of a description value; false for anything else.
bool ReadDecimal(const std::string& text, LONG& value) {
    // Ten characters are enough for the largest LONG, 2147483647. The end pointer must reach the
    // terminator, so "12a" is refused as a whole and not read as 12.
    if (text.empty() || text.size() > 10) return false;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0') return false;
    value = static_cast<LONG>(number);
    return true;
}

}  // namespace

// ---- CIconCtrl ----------------------------------------------------------------------------

CIconCtrl::CIconCtrl(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
    : CCtrlBase(info, data, dialog, name, kTitleSuffixColon) {}

CIconCtrl::~CIconCtrl() { RestoreWindowProc(); }

// Clearing m_previous marks the control as not subclassed, so Subclass can install the procedure
// again. A window that is already destroyed is left alone.
void CIconCtrl::RestoreWindowProc() {
    if (m_previous != nullptr && IsWindow(m_window)) {
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    }
    m_previous = nullptr;
}

bool CIconCtrl::Initialize(CToolTip* toolTip) {
    SetToolTip(toolTip);
    return CCtrlBase::Initialize(toolTip);
}

int CIconCtrl::OnActivate(CMsgInfo& message) {
    // The procedure has to be in place before the refresh, so that the repaint it asks for reaches
    // OnPaint. On later activations Subclass returns at once.
    Subclass();
    return Refresh(message);
}

int CIconCtrl::Refresh(CMsgInfo&) {
    const BYTE flags = GetChangeFlags();
    const bool valueChanged = m_dspInfo && m_dspInfo->UpdateValue();
    // The new id must be stored before the redraw, since OnPaint reads m_iconId. The result is 1
    // when a redraw was requested successfully and 0 otherwise.
    UpdateIconID();
    UpdateToolTipText();
    Update(flags, valueChanged);
    if (NeedsRedraw(flags, valueChanged)) return Redraw() ? 1 : 0;
    return 0;
}

int CIconCtrl::OnToolTipText(CMsgInfo& message) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(message.GetLParam());
    // The tool tip gets a pointer and no copy, so the text has to live in a member: a local string
    // would be gone when the tip is shown. The pointer holds until UpdateToolTipText builds the
    // text anew.
    if (info != nullptr && message.GetMessage() == WM_NOTIFY)
        info->lpszText = const_cast<LPWSTR>(m_toolTipText.c_str());
    return 0;
}

void CIconCtrl::UpdateToolTipText() {
    if (m_toolTip == nullptr) return;
    m_toolTipText = RemoveMnemonicMarks(GetTitleText());
    // A selection outside the options leaves the title alone in the tip.
    if (m_dspInfo && m_dspInfo->GetSelection() < m_dspInfo->GetOptionCount())
        m_toolTipText += m_dspInfo->GetOptionDisplayName(m_dspInfo->GetSelection());
    if (m_window != nullptr) m_toolTip->UpdateToolText(m_window, m_toolTipText.c_str());
}

RECT CIconCtrl::GetRectInDialog() {
    RECT rect{};
    if (m_window == nullptr) return rect;
    GetWindowRect(m_window, &rect);
    // Mapping from a null window converts screen to client coordinates, with the rectangle taken
    // as two points. With the dialog's client area starting at (100, 200), a corner at (150, 260)
    // becomes (50, 60).
    MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Invalidates the area in the dialog, not just in the control, so the surface under the icon is
// erased and an earlier state does not show through. RDW_ALLCHILDREN includes the control itself.
// Nothing is painted here; that waits for the next WM_PAINT.
bool CIconCtrl::Redraw() {
    const RECT rect = GetRectInDialog();
    return RedrawWindow(m_dialog, &rect, nullptr,
                        RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME) != FALSE;
}

void CIconCtrl::Subclass() {
    // A second pass would save IconWindowProc as the former procedure and make CallPreviousProc
    // call itself endlessly.
    if (m_window == nullptr || m_previous != nullptr) return;
    // Stored before the switch, because IconWindowProc falls back to DefWindowProcW as long as it
    // finds no object here.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CIconCtrl::IconWindowProc)));
}

LRESULT CIconCtrl::IconWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<CIconCtrl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (control == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo info(message, wParam, lParam, control->m_dialog);
    return control->WindowProc(info);
}

LRESULT CIconCtrl::WindowProc(CMsgInfo& message) {
    if (message.GetMessage() == WM_PAINT) return OnPaint();
    return CallPreviousProc(message);
}

LRESULT CIconCtrl::CallPreviousProc(CMsgInfo& message) {
    if (m_previous == nullptr) return kEFail;
    return CallWindowProcW(m_previous, m_window, message.GetMessage(), message.GetWParam(),
                           message.GetLParam());
}

int CIconCtrl::OnPaint() {
    HMODULE module = nullptr;
    if (m_data != nullptr) {
        std::u16string layout;
        m_data->GetLayoutText("Layout", layout);
        // Resource ids have 16 bits, hence the range test. The background's module is looked up
        // when the icon has given none, and the one handle found serves both draws.
        if (m_iconId > 0 && m_iconId <= 0xFFFF)
            module = m_data->FindResourceModule(layout, static_cast<UINT>(m_iconId), RT_GROUP_ICON);
        if (module == nullptr && m_backgroundId > 0 && m_backgroundId <= 0xFFFF)
            module = m_data->FindResourceModule(layout, static_cast<UINT>(m_backgroundId),
                                                RT_GROUP_ICON);
    }
    PAINTSTRUCT paint{};
    // BeginPaint and EndPaint run even when there is nothing to draw: they validate the area, and
    // without them Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(m_window, &paint);
    if (dc != nullptr) {
        // The background is drawn first so that the icon lies over it.
        if (m_backgroundId != 0)
            DrawIcon(module, dc, m_backgroundId, GetBackgroundPosition(), GetBackgroundSize());
        if (m_iconId != 0) DrawIcon(module, dc, m_iconId, GetIconPosition(), GetIconSize());
    }
    EndPaint(m_window, &paint);
    return 1;
}

// Positions and sizes are given for 96 dpi. At 120 dpi a background of 40 becomes 40 * 120 / 96 =
// 50 pixels; MulDiv rounds to the nearest pixel.
CIconCtrl::Pair CIconCtrl::ScaleToDevice(HDC dc, Pair value) {
    return {MulDiv(value.first, GetDeviceCaps(dc, LOGPIXELSX), 96),
            MulDiv(value.second, GetDeviceCaps(dc, LOGPIXELSY), 96)};
}

void CIconCtrl::DrawIcon(HMODULE module, HDC dc, LONG id, Pair position, Pair size) {
    if (module == nullptr || id <= 0 || id > 0xFFFF) return;
    const Pair at = ScaleToDevice(dc, position);
    const Pair extent = ScaleToDevice(dc, size);
    // LR_SHARED leaves the icon to the system, so it must not be destroyed here. It is loaded at
    // the system's default icon size, and DrawIconEx stretches it to the scaled extent.
    auto icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    if (icon == nullptr) return;
    DrawIconEx(dc, at.first, at.second, icon, extent.first, extent.second, 0, nullptr, DI_NORMAL);
}

// ---- CClickIconCtrl ------------------------------------------------------------------------

CClickIconCtrl::CClickIconCtrl(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                               const std::string& name, int iconX, int iconY)
    : CIconCtrl(info, data, dialog, name), m_iconX(iconX), m_iconY(iconY) {}

int CClickIconCtrl::OnActivate(CMsgInfo& message) {
    const int result = CIconCtrl::OnActivate(message);
    DisableDoubleClicks();
    // Comes after the base's refresh yet still shows in the first paint, because that refresh
    // merely invalidates the area.
    SetBackgroundIconID(kIconBackgroundNormal);
    return result;
}

// Without CS_DBLCLKS a quick second press arrives as another WM_LBUTTONDOWN, so fast clicks step
// the option each time; WindowProc has no case for a double click. The style belongs to the window
// class, so the change reaches other windows of that class in the process as well.
void CClickIconCtrl::DisableDoubleClicks() {
    if (m_window == nullptr) return;
    const ULONG_PTR style = GetClassLongPtrW(m_window, GCL_STYLE);
    SetClassLongPtrW(m_window, GCL_STYLE, static_cast<LONG_PTR>(style & ~CS_DBLCLKS));
}

LRESULT CClickIconCtrl::WindowProc(CMsgInfo& message) {
    switch (message.GetMessage()) {
        case WM_SETCURSOR:
            OnSetCursor();
            // A non-zero result ends the cursor handling; passing the message on could set another
            // cursor over the hand.
            return 1;
        case WM_LBUTTONDOWN:
            OnLButtonDown();
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(message);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove();
            return CallPreviousProc(message);
        case WM_MOUSELEAVE:
            OnMouseLeave();
            return CallPreviousProc(message);
        case WM_PAINT:
            return OnPaint();
        default:
            return CallPreviousProc(message);
    }
}

void CClickIconCtrl::OnSetCursor() {
    if (m_window != nullptr && IsWindowEnabled(m_window) && IsWindowVisible(m_window))
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
}

void CClickIconCtrl::OnLButtonDown() {
    m_clickState = kPressed;
    UpdateBackground();
    Redraw();
}

void CClickIconCtrl::OnLButtonUp(CMsgInfo& message) {
    // A release counts when the press began on this icon and the pointer has not left since, as
    // OnMouseLeave puts the state back to normal.
    if (m_clickState != kPressed) return;
    // Ends the one-unit shift of PressOffset. UpdateBackground has no picture for this state, so
    // the background id stays as it was until the next move turns the state into hover.
    m_clickState = kReleased;
    OnClick(message);
    message.PostRefresh();
}

void CClickIconCtrl::OnMouseMove() {
    // Windows drops a leave request once it has sent WM_MOUSELEAVE, so the request is renewed with
    // each move.
    TrackMouseLeave();
    // A pressed button stays pressed while the pointer moves on it, and a hovering one is not
    // redrawn with every move.
    if (m_clickState == kNormal || m_clickState == kReleased) {
        m_clickState = kHover;
        UpdateBackground();
        Redraw();
    }
}

void CClickIconCtrl::OnMouseLeave() {
    // Also cancels a press: dragging off the icon and releasing elsewhere, or coming back to
    // release, does not click.
    m_clickState = kNormal;
    UpdateBackground();
    Redraw();
}

void CClickIconCtrl::TrackMouseLeave() {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_window;
    _TrackMouseEvent(&track);
}

void CClickIconCtrl::UpdateBackground() {
    switch (m_clickState) {
        case kNormal:
            SetBackgroundIconID(kIconBackgroundNormal);
            break;
        case kHover:
            SetBackgroundIconID(kIconBackgroundHover);
            break;
        case kPressed:
            SetBackgroundIconID(kIconBackgroundPressed);
            break;
        default:
            break;
    }
}

// Steps the feature to its next selectable option. OnUserSelect is given the option's place among
// the shown ones, not its index: with option 1 hidden, option 2 is passed as 1. The result is 1
// even when there is nothing to step.
int CClickIconCtrl::OnClick(CMsgInfo&) {
    if (!m_dspInfo || m_dspInfo->GetOptionCount() == 0) return 1;
    CCstMessageCreator creator(m_data, StringContext(m_data), m_dialog);
    const DWORD next = m_dspInfo->NextSelectableOption();
    m_dspInfo->OnUserSelect(&creator, m_dspInfo->CountShownBefore(next));
    return 1;
}

// The shift is added before scaling: an icon at (4, 4) goes to (5, 5) while pressed, which moves
// it by two pixels at 192 dpi.
CIconCtrl::Pair CClickIconCtrl::PressOffset(Pair position) {
    if (m_clickState == kPressed) return {position.first + 1, position.second + 1};
    return position;
}

// Returns 0 for no icon, which OnPaint skips. The attribute must have exactly two values, the
// second a decimal id; a missing or malformed one, or an invalid_argument from the lookup, gives 0
// as well.
LONG CClickIconCtrl::GetOptionIconID() {
    if (!m_dspInfo || m_data == nullptr) return 0;
    const DWORD selection = m_dspInfo->GetSelection();
    if (selection >= m_dspInfo->GetOptionCount()) return 0;
    std::vector<std::string> values;
    try {
        if (m_data->GetOptionDDAttribute(GetFeatureName(), m_dspInfo->GetOptionKeyword(selection),
                                         "*Icon:", values) != S_OK)
            return 0;
    } catch (const std::invalid_argument&) {
        return 0;
    }
    LONG id = 0;
    if (values.size() != 2 || !ReadDecimal(values[1], id)) return 0;
    return id;
}

// ---- CSliderCtrl -------------------------------------------------------------------------

CSliderCtrl::CSliderCtrl(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
    : CCtrlBase(info, data, dialog, name, kTitleSuffixColon) {}

// Sets up the track bar from the feature: range, then page size and tick spacing, both from the
// same frequency. The limits go through ValueToPosition, so a subclass with its own scale must
// override it together with PositionToValue.
void CSliderCtrl::UpdateText(BYTE, bool) {
    if (GetTitleID() != 0) SetDlgItemTextW(m_dialog, GetTitleID(), GetTitleText().c_str());
    if (m_window == nullptr || !m_dspInfo) return;
    SendMessageW(m_window, TBM_SETRANGEMAX, TRUE,
                 static_cast<LPARAM>(ValueToPosition(m_dspInfo->GetMaxValue())));
    SendMessageW(m_window, TBM_SETRANGEMIN, TRUE,
                 static_cast<LPARAM>(ValueToPosition(m_dspInfo->GetMinValue())));
    ReadFrequency();
    SendMessageW(m_window, TBM_SETPAGESIZE, 0, static_cast<LPARAM>(m_frequency));
    SendMessageW(m_window, TBM_SETTICFREQ, static_cast<WPARAM>(m_frequency), 0);
}

// When the attribute cannot be read, the frequency keeps its last value, which is 1 at the start.
void CSliderCtrl::ReadFrequency() {
    if (m_data == nullptr) return;
    std::vector<std::string> values;
    try {
        if (m_data->GetFeatureDDAttribute(GetFeatureName(), "*Frequency:", values) != S_OK) return;
    } catch (const std::invalid_argument&) {
        return;
    }
    LONG frequency = 0;
    // A frequency below one would stop the page steps; it is left out.
    if (!values.empty() && ReadDecimal(values.front(), frequency) && frequency > 0)
        m_frequency = frequency;
}

// Needs the range from UpdateText in place, because a track bar clamps a position to its current
// range.
void CSliderCtrl::UpdateValue() {
    if (m_window != nullptr && m_dspInfo)
        SendMessageW(m_window, TBM_SETPOS, TRUE,
                     static_cast<LPARAM>(ValueToPosition(m_dspInfo->GetValue())));
    ApplyState();
}

// Paging up moves a track bar towards its minimum, so TB_PAGEUP lowers the value. Line steps by
// arrow key return 0 here; the TB_ENDTRACK sent when the key is released picks up their position.
int CSliderCtrl::OnHScroll(CMsgInfo& message) {
    if (message.GetMessage() != WM_HSCROLL && message.GetMessage() != WM_VSCROLL) return 0;
    switch (LOWORD(message.GetWParam())) {
        case TB_PAGEUP:
            return StepDown(message);
        case TB_PAGEDOWN:
            return StepUp(message);
        case TB_THUMBPOSITION:
        case TB_THUMBTRACK:
        case TB_ENDTRACK:
            return OnPositionChanged(message);
        default:
            return 0;
    }
}

int CSliderCtrl::OnPositionChanged(CMsgInfo& message) {
    if (!m_dspInfo || m_window == nullptr) return 0;
    // The position is asked of the control because TB_ENDTRACK does not carry it in wParam.
    const LONG value = PositionToValue(static_cast<LONG>(SendMessageW(m_window, TBM_GETPOS, 0, 0)));
    CCstMessageCreator creator(m_data, StringContext(m_data), m_dialog);
    if (m_dspInfo->OnUserValue(&creator, value)) {
        message.PostRefresh();
        return 1;
    }
    return 0;
}

int CSliderCtrl::Step(CMsgInfo& message, LONG delta) {
    if (!m_dspInfo) return 0;
    // Starts from the feature's value, not the bar's position, and adds in 64 bits so the sum
    // cannot overflow before it is clamped. With a value of 95, a step of 10 and a maximum of 100,
    // 105 becomes 100.
    long long v = static_cast<long long>(m_dspInfo->GetValue()) + delta;
    if (delta > 0 && v > m_dspInfo->GetMaxValue()) v = m_dspInfo->GetMaxValue();
    if (delta < 0 && v < m_dspInfo->GetMinValue()) v = m_dspInfo->GetMinValue();
    const auto value = static_cast<LONG>(v);
    m_dspInfo->SetValue(value);
    if (m_window != nullptr && value != static_cast<LONG>(SendMessageW(m_window, TBM_GETPOS, 0, 0)))
        SendMessageW(m_window, TBM_SETPOS, TRUE, static_cast<LPARAM>(value));
    // A refresh is posted, and 1 returned, when the commit reports true; a step that is already at
    // its limit sets the same value again.
    if (m_dspInfo->CommitValue()) {
        message.PostRefresh();
        return 1;
    }
    return 0;
}

int CSliderCtrl::StepUp(CMsgInfo& message) { return Step(message, m_frequency); }
int CSliderCtrl::StepDown(CMsgInfo& message) { return Step(message, -m_frequency); }

// ---- CTimeCtrl ---------------------------------------------------------------------------

CTimeCtrl::CTimeCtrl(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
    : CCtrlBase(info, data, dialog, name, kTitleSuffixColon) {}

// The picker's child window counts as the control too. The null test matters because m_child is
// null until UpdateValue has found a child, and a null window would match it.
bool CTimeCtrl::IsControlWindow(HWND window) const {
    return window != nullptr && (window == m_window || window == m_child);
}

void CTimeCtrl::UpdateText(BYTE, bool) {
    UpdateTitle();
    // Quoted parts of the format are literal text and HH is the 24-hour form with a leading zero,
    // so five past nine shows as " 09 : 05".
    if (m_window != nullptr)
        SendMessageW(m_window, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"' 'HH' : 'mm"));
}

void CTimeCtrl::UpdateValue() {
    if (m_window != nullptr && m_dspInfo) {
        SYSTEMTIME time{};
        // The picker's present time is read first to keep its date fields, because
        // DTM_SETSYSTEMTIME takes a full date and time and a zeroed date is not valid.
        SendMessageW(m_window, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
        const LONG value = m_dspInfo->GetValue();
        // Undoes PackTimeOfDay: 3358 is 0x0D1E, so the minute is 0x1E = 30 and the hour 0x0D = 13.
        time.wMinute = static_cast<WORD>(value & 0xFF);
        time.wHour = static_cast<WORD>((value >> 8) & 0xFF);
        SendMessageW(m_window, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
        HWND last = nullptr;
        // Looked up again at each update, so IsControlWindow compares with the child the picker
        // has now; without a child m_child becomes null.
        EnumChildWindows(
            m_window,
            [](HWND child, LPARAM data) -> BOOL {
                *reinterpret_cast<HWND*>(data) = child;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&last));
        m_child = last;
    }
    ApplyState();
}

int CTimeCtrl::OnDateTimeChange(CMsgInfo&) {
    if (m_window == nullptr || !m_dspInfo) return 1;
    SYSTEMTIME time{};
    SendMessageW(m_window, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    // Only hour and minute are stored: 08:15 becomes 8 * 256 + 15 = 2063. No refresh is posted
    // after the commit, and the result is 1 in any case.
    m_dspInfo->SetValue(PackTimeOfDay(time.wHour, time.wMinute));
    m_dspInfo->CommitValue();
    return 1;
}

}  // namespace Zqpf
