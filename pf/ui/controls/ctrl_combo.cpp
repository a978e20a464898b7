/*
 * Fills, draws and reads combo boxes whose rows are the options of a feature, leaving hidden
 * options out. Row numbers and option indexes therefore differ, and RowOption and CountShownBefore
 * translate between them. Update rebuilds the list, selects the current option, marks the greyed
 * rows and settles the dropped width, on which the tooltip text depends. A user's pick comes
 * through OnCommand to OnSelEndOk, which passes it to the feature's info and posts a refresh.
 * Owner-drawn rows go through OnDrawItem, whose steps the iconic variant adapts to add a picture
 * for each option.
 */
#include "ui/controls/ctrl_combo.h"

#include <stdexcept>
#include <vector>

#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/sysmetrics.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

// Both numbers are passed to LoadImageW with a null module in LoadStateIcon, so they select icons
// of the system and not of a resource library.
constexpr int kSystemIconInformation = 32516;
constexpr int kSystemIconWarning = 32515;
constexpr int kMinVisibleItems = 10;
// Vertically centred single-line text.
constexpr UINT kTextVCenter = 0x0004;

// A device context of a window, given back when the scope ends.
class CWindowDC {
  public:
    // GetDC(nullptr) would return the context of the whole screen, so a null window gives a null
    // context instead. Users of Get must be ready for null.
    explicit CWindowDC(HWND window) : m_window(window), m_dc(window ? GetDC(window) : nullptr) {}
    ~CWindowDC() {
        if (m_dc != nullptr) ReleaseDC(m_window, m_dc);
    }
    // A copy would release the same context a second time.
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    HDC Get() const { return m_dc; }

  private:
    HWND m_window;
    HDC m_dc;
};

int ScaleVertical(HDC dc, int value) { return ScaleByScreenDpi(dc, value, LOGPIXELSY); }
int ScaleHorizontal(HDC dc, int value) { return ScaleByScreenDpi(dc, value, LOGPIXELSX); }

}  // namespace

CComboBox::~CComboBox() {
    // The property holds a bare pointer into m_greyedRows, so it must be gone before that string
    // is destroyed with the object.
    if (m_window != nullptr && IsWindow(m_window)) RemovePropW(m_window, PF_GREYED_ROWS_PROPERTY);
    if (m_infoIcon != nullptr) DestroyIcon(m_infoIcon);
    if (m_warningIcon != nullptr) DestroyIcon(m_warningIcon);
}

// Existing info means the control is already set up, and the tooltip is then left as it is. The
// base class gets no tooltip, because SetToolTip registers it here once the base has succeeded.
bool CComboBox::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CCtrlBase::Initialize(nullptr)) return false;
    SetToolTip(toolTip);
    return true;
}

// The dropped list is a window of its own with its own handle, so a comparison with m_window alone
// would miss it.
bool CComboBox::IsControlWindow(HWND window) const {
    if (window == nullptr) return false;
    if (window == m_window) return true;
    if (m_window == nullptr) return false;
    COMBOBOXINFO info{};
    // GetComboBoxInfo fails unless the size is filled in first.
    info.cbSize = sizeof(info);
    return GetComboBoxInfo(m_window, &info) && info.hwndList == window;
}

// A switch counts as on only for the exact value "On". No data, a failed lookup or a name the data
// manager rejects by exception all read as off.
bool CComboBox::SwitchOn(const char* name) const {
    if (m_data == nullptr) return false;
    std::string value;
    try {
        if (m_data->GetOptionString(name, value) != S_OK) return false;
    } catch (const std::invalid_argument&) {
        return false;
    }
    return value == "On";
}

bool CComboBox::IsToolTipEnabled() {
    return SwitchOn("pfsst_UseComboBoxExtension") || SwitchOn("pfsst_UseToolTip");
}

bool CComboBox::IsOwnerDrawn() const {
    if (m_window == nullptr) return false;
    return (static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE)) & CBS_OWNERDRAWFIXED) != 0;
}

int CComboBox::OnActivate(CMsgInfo& message) {
    SetItemHeights();
    return Refresh(message);
}

int CComboBox::OnCommand(CMsgInfo& message) {
    if (message.GetMessage() != WM_COMMAND) return 0;
    switch (HIWORD(message.GetWParam())) {
        // The notification comes before the list is visible, so the width set now is the one it
        // opens with.
        case CBN_DROPDOWN:
            return ApplyDroppedWidth();
        // The user may have moved through the rows and then cancelled; the refresh brings the
        // display back in line with the stored option.
        case CBN_CLOSEUP:
            return Refresh(message);
        case CBN_SELENDOK:
            return OnSelEndOk(message);
        default:
            return 0;
    }
}

void CComboBox::Update(BYTE flags, bool valueChanged) {
    // Bits 1 and 4 ask for a new list. Without them the rows stay, and only the selection and the
    // marks below are renewed.
    if (m_dspInfo && (flags & (1 | 4)) != 0) {
        SendDlgItemMessageW(m_dialog, m_controlId, CB_RESETCONTENT, 0, 0);
        int widest = 0;
        const DWORD count = m_dspInfo->GetOptionCount();
        for (DWORD i = 0; i < count; ++i) {
            // Each skipped option shifts the later rows up by one. The same test must be used
            // wherever rows are counted, or rows and options drift apart.
            if (m_dspInfo->GetOptionState(i) == kOptStateHidden) continue;
            const std::u16string text = TranslateText(m_dspInfo->GetOptionDisplayName(i));
            SendDlgItemMessageW(m_dialog, m_controlId, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(text.c_str()));
            const int width = MeasureText(text);
            if (width > widest) widest = width;
        }
        SetDroppedWidth(widest);
    }
    if (m_dspInfo) {
        // A current option outside the list (none, or hidden) leaves the
        // field empty rather than showing a neighbour.
        const DWORD selection = m_dspInfo->GetSelection();
        const bool shown = selection < m_dspInfo->GetOptionCount() &&
                           m_dspInfo->GetOptionState(selection) != kOptStateHidden;
        // With options A, hidden B and C, a selection of 2 gives row 1. The value -1 clears the
        // selection.
        const WPARAM row = shown ? m_dspInfo->CountShownBefore(selection) : static_cast<WPARAM>(-1);
        SendDlgItemMessageW(m_dialog, m_controlId, CB_SETCURSEL, row, 0);
        MarkGreyedRows();
    }
    CCtrlBase::Update(flags, valueChanged);
    // Comes after SetDroppedWidth, since the choice of tip depends on m_wideList.
    UpdateToolTipText();
}

// Publishes one character for each shown row as a window property, '1' for a disabled option and
// '0' for others. Options that are allowed, hidden and disabled in turn give "01". The window
// holds only a pointer, so m_greyedRows must stay alive and unchanged while the property is set.
void CComboBox::MarkGreyedRows() {
    if (!m_dspInfo || m_window == nullptr) return;
    std::u16string marks;
    const DWORD count = m_dspInfo->GetOptionCount();
    for (DWORD i = 0; i < count; ++i) {
        const LONG state = m_dspInfo->GetOptionState(i);
        if (state == kOptStateHidden) continue;
        marks += state == kOptStateDisabled ? u'1' : u'0';
    }
    // Equal marks are not enough to skip the work: the property may not have been set yet, as on
    // the first call with an empty list.
    if (marks == m_greyedRows && GetPropW(m_window, PF_GREYED_ROWS_PROPERTY) != nullptr) return;
    m_greyedRows = std::move(marks);
    // Set again after each change, because the move may have given the string another buffer.
    SetPropW(m_window, PF_GREYED_ROWS_PROPERTY,
             reinterpret_cast<HANDLE>(const_cast<char16_t*>(m_greyedRows.c_str())));
}

// Turns a list row into an option index. With the middle one of three options hidden, row 1 gives
// index 2. A negative row or one past the end gives the option count, which callers test as "no
// option"; null info gives 0, so callers must check the info separately.
DWORD ShownRowOption(const CDspInfo* info, int row) {
    if (info == nullptr) return 0;
    const DWORD count = info->GetOptionCount();
    if (row < 0) return count;
    DWORD shown = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (info->GetOptionState(i) == kOptStateHidden) continue;
        if (shown == static_cast<DWORD>(row)) return i;
        ++shown;
    }
    return count;
}

DWORD CComboBox::RowOption(int row) const { return ShownRowOption(m_dspInfo.get(), row); }

int CComboBox::OnSelEndOk(CMsgInfo& message) {
    const LRESULT row = SendDlgItemMessageW(m_dialog, m_controlId, CB_GETCURSEL, 0, 0);
    if (m_dspInfo) {
        // CB_GETCURSEL returns a negative value when no row is selected. That and values too large
        // for an int become -1, which RowOption answers with the option count.
        const DWORD option = RowOption(row < 0 || row > 0x7fffffff ? -1 : static_cast<int>(row));
        const DWORD current = m_dspInfo->GetSelection();
        // No row picked, or a row past the options: nothing is chosen.
        if (option < m_dspInfo->GetOptionCount()) {
            // The message context is the layout's "String" text, or empty without a data manager.
            CCstMessageCreator creator(
                m_data,
                [this] {
                    std::u16string context;
                    if (m_data != nullptr) m_data->GetLayoutText("String", context);
                    return context;
                }(),
                m_dialog);
            const bool changed = m_dspInfo->OnUserSelect(&creator, static_cast<DWORD>(row));
            // Picking the current option again changes nothing but is still reported. A different
            // option that was not accepted is not.
            if (changed || option == current) OnOptionSelected(option);
        }
    }
    // Posted even when the pick was refused, so the field can return to the option that is really
    // set.
    message.PostRefresh();
    UpdateToolTipText();
    return 1;
}

// Returns 0 when nothing was drawn and 1 after drawing. A request that concerns only the focus is
// ignored.
int CComboBox::OnDrawItem(LPARAM record) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(record);
    if (item == nullptr) return 0;
    if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0) return 0;
    // An empty combo box sends an item id of -1, which is a huge number while unsigned, hence the
    // signed test.
    if (static_cast<int>(item->itemID) < 0) return 0;
    if (!m_dspInfo) return 0;
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (option >= m_dspInfo->GetOptionCount()) return 0;
    // The system does not know the state of single options, so the flag is added to the record
    // itself, where the colour helpers below look for it.
    if (m_dspInfo->GetOptionState(option) == kOptStateDisabled) item->itemState |= ODS_DISABLED;
    COLORREF text = 0;
    COLORREF background = 0;
    // The background has to be filled before the icons and the text, or it would cover them. Both
    // helpers hand back the former colour, and the two are restored at the end because the device
    // context belongs to the caller.
    SetItemTextColour(item, text);
    FillItemBackground(item, background);
    DrawIcons(item);
    DrawItemText(item);
    SetTextColor(item->hDC, text);
    SetBkColor(item->hDC, background);
    return 1;
}

void SetOwnerDrawTextColour(DRAWITEMSTRUCT* item, COLORREF& previous) {
    previous = GetTextColor(item->hDC);
    // Disabled is tested first, so a greyed row stays grey under the selection as well.
    if ((item->itemState & ODS_DISABLED) != 0) {
        SetTextColor(item->hDC, GetSysColor(COLOR_GRAYTEXT));
    } else if ((item->itemState & ODS_SELECTED) != 0) {
        SetTextColor(item->hDC, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
}

void FillOwnerDrawBackground(DRAWITEMSTRUCT* item, COLORREF& previous) {
    previous = GetBkColor(item->hDC);
    COLORREF colour = previous;
    // A selected row that is disabled gets the button face colour, as grey text goes with that and
    // not with the highlight. An unselected row is filled with the colour the context already has.
    if ((item->itemState & ODS_SELECTED) != 0)
        colour =
            GetSysColor((item->itemState & ODS_DISABLED) != 0 ? COLOR_BTNFACE : COLOR_HIGHLIGHT);
    SetBkColor(item->hDC, colour);
    if (HBRUSH brush = CreateSolidBrush(colour)) {
        FillRect(item->hDC, &item->rcItem, brush);
        DeleteObject(brush);
    }
}

void CComboBox::SetItemTextColour(DRAWITEMSTRUCT* item, COLORREF& previous) {
    SetOwnerDrawTextColour(item, previous);
}

void CComboBox::FillItemBackground(DRAWITEMSTRUCT* item, COLORREF& previous) {
    FillOwnerDrawBackground(item, previous);
}

void CComboBox::DrawIcons(DRAWITEMSTRUCT* item) { DrawStateIcon(item); }

void CComboBox::DrawStateIcon(DRAWITEMSTRUCT* item) {
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    // RowOption returns 0 without info, so the index test alone would not catch that case.
    if (!m_dspInfo || option >= m_dspInfo->GetOptionCount()) return;
    int width = GetSystemMetrics(SM_CXSMICON);
    int height = GetSystemMetrics(SM_CYSMICON);
    LimitIconSize(width, height);
    HICON icon = nullptr;
    switch (m_dspInfo->GetOptionState(option)) {
        // These two states share one icon. Icons are loaded on first use and kept, so the size
        // found then stays in use for the life of the control.
        case kOptStateWarning:
        case kOptStateMustChoose:
            if (m_infoIcon == nullptr)
                m_infoIcon = LoadStateIcon(kSystemIconInformation, width, height);
            icon = m_infoIcon;
            break;
        case kOptStateNotAllowed:
            if (m_warningIcon == nullptr)
                m_warningIcon = LoadStateIcon(kSystemIconWarning, width, height);
            icon = m_warningIcon;
            break;
        default:
            return;
    }
    if (icon == nullptr) return;
    RECT rect = item->rcItem;
    OffsetStateIcon(rect);
    DrawIconEx(item->hDC, rect.left + 1, rect.top, icon, width, height, 0, nullptr, DI_NORMAL);
}

void CComboBox::LimitIconSize(int& width, int& height) {
    CWindowDC dc(m_window);
    // The themed controls of current platforms leave one pixel less.
    const int h = GetTextHeight(dc.Get()) - 1;
    if (h > 0) {
        if (width > h) width = h;
        if (height > h) height = h;
    }
}

HICON CComboBox::LoadStateIcon(int systemIcon, int width, int height) {
    // Not shared: the control owns it and destroys it with itself.
    return static_cast<HICON>(
        LoadImageW(nullptr, MAKEINTRESOURCEW(systemIcon), IMAGE_ICON, width, height, 0));
}

void CComboBox::DrawItemText(DRAWITEMSTRUCT* item) {
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (!m_dspInfo || option >= m_dspInfo->GetOptionCount()) return;
    // Otherwise the text would paint its own background box over the fill.
    SetBkMode(item->hDC, TRANSPARENT);
    const std::u16string text = TranslateText(m_dspInfo->GetOptionDisplayName(option));
    RECT rect = item->rcItem;
    SetTextLeft(rect);
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | kTextVCenter);
}

void CComboBox::SetTextLeft(RECT& rect) {
    // Keeps room for the state icon. With a small icon 16 wide the text starts 20 to the right.
    // SetDroppedWidth allows for the same amount, so the two must change together.
    rect.left = rect.left + GetSystemMetrics(SM_CXSMICON) + 4;
}

void CComboBox::SetItemHeights() {
    if (m_window == nullptr) return;
    if (IsOwnerDrawn()) {
        CWindowDC dc(m_window);
        const int height = GetItemHeight(dc.Get());
        // Index -1 sets the height of the selection field, index 0 that of the list rows, which
        // are all equal under CBS_OWNERDRAWFIXED.
        SendMessageW(m_window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
        SendMessageW(m_window, CB_SETITEMHEIGHT, 0, height);
    }
    SendMessageW(m_window, CB_SETMINVISIBLE, kMinVisibleItems, 0);
}

// A result of 0 means the height could not be found, and LimitIconSize then applies no limit.
int CComboBox::GetTextHeight(HDC dc) {
    if (dc == nullptr) return 0;
    TEXTMETRICW metrics{};
    if (!GetTextMetricsW(dc, &metrics)) return 0;
    return MulDiv(metrics.tmHeight - 2, GetDeviceCaps(dc, LOGPIXELSY), 96);
}

void CComboBox::SetToolTip(CToolTip* toolTip) {
    if (toolTip != nullptr && m_window != nullptr) toolTip->AddTool(m_window);
    // A plain pointer that this class does not delete, so the tooltip must stay alive as long as
    // the control updates it. Null turns tips off.
    m_toolTip = toolTip;
}

// A list wider than its field shows the current option in full, as the field may cut it off; a
// list that fits shows the title. Each case has its own switch, and with that switch off the tip
// is set to empty.
void CComboBox::UpdateToolTipText() {
    if (m_toolTip == nullptr || m_window == nullptr) return;
    std::u16string tip;
    if (m_wideList && SwitchOn("pfsst_UseComboBoxExtension")) {
        GetCurrentOptionText(tip);
    } else if (!m_wideList && SwitchOn("pfsst_UseToolTip")) {
        tip = RemoveMnemonicMarks(TranslateText(GetTitleText()));
    }
    m_toolTip->UpdateToolText(m_window, tip.c_str());
}

void CComboBox::GetCurrentOptionText(std::u16string& text) {
    text.clear();
    const std::string feature = LayoutFeature();
    if (m_data == nullptr || feature.empty()) return;
    std::string option;
    try {
        if (m_data->GetOptionString(feature, option) != S_OK) return;
        m_data->GetOptionDisplayNameStr(feature, option, text);
    } catch (const std::invalid_argument&) {
        // Drops whatever the lookup may have written before it threw.
        text.clear();
    }
}

int CComboBox::ApplyDroppedWidth() {
    if (m_window != nullptr) SendMessageW(m_window, CB_SETDROPPEDWIDTH, m_droppedWidth, 0);
    return 1;
}

// Takes the widest text in pixels and decides whether the field can show it. The result is only
// stored; ApplyDroppedWidth uses it when the list opens. With the extension off, the earlier
// values stay.
void CComboBox::SetDroppedWidth(int widest) {
    if (!SwitchOn("pfsst_UseComboBoxExtension") || m_window == nullptr) return;
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (!GetComboBoxInfo(m_window, &info)) return;
    const int room = info.rcItem.right - info.rcItem.left;
    const int allowance = IsOwnerDrawn() ? GetSystemMetrics(SM_CXSMICON) + 4 : 0;
    // Take an owner-drawn field 120 wide with an allowance of 20. A text of 100 just fits and the
    // list keeps 120. A text of 110 does not, and with a scroll bar of 17 the list becomes 110 +
    // 17 + 20 + 4 = 151.
    if (room >= widest + allowance) {
        m_wideList = false;
        m_droppedWidth = room;
    } else {
        m_wideList = true;
        m_droppedWidth = widest + GetSystemMetrics(SM_CXVSCROLL) + allowance + 4;
    }
}

int CComboBox::MeasureText(const std::u16string& text) {
    if (m_window == nullptr || text.empty()) return 0;
    CWindowDC dc(m_window);
    if (dc.Get() == nullptr) return 0;
    // A fresh device context carries the system's default font, so the dialog's font is selected
    // for the measuring and taken out again before the context is released.
    auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(m_dialog, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font != nullptr ? SelectObject(dc.Get(), font) : nullptr;
    RECT rect{};
    // DT_CALCRECT draws nothing and only widens the rectangle to fit the text.
    DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | DT_CALCRECT);
    if (previous != nullptr) SelectObject(dc.Get(), previous);
    return rect.right - rect.left;
}

// ---- CIconicComboBox ----------------------------------------------------------------

CIconicComboBox::~CIconicComboBox() = default;

void CIconicComboBox::Update(BYTE flags, bool valueChanged) {
    CComboBox::Update(flags, valueChanged);
    // The pictures change with the list: the whole control is painted anew.
    if (m_window != nullptr) SendMessageW(m_window, WM_PAINT, 0, 0);
}

void CIconicComboBox::DrawIcons(DRAWITEMSTRUCT* item) {
    // The state icon is drawn first and from a copy, while DrawItemIcon gets the record itself and
    // moves its rectangle. The top it shifts therefore also applies to the text drawn afterwards.
    DRAWITEMSTRUCT copy = *item;
    DrawStateIcon(&copy);
    DrawItemIcon(item);
}

void CIconicComboBox::DrawItemIcon(DRAWITEMSTRUCT* item) {
    if (!m_dspInfo || m_data == nullptr || m_dspInfo->GetOptionCount() == 0) return;
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (option >= m_dspInfo->GetOptionCount()) return;
    std::vector<std::string> icon;
    try {
        if (m_data->GetOptionDDAttribute(GetFeatureName(), m_dspInfo->GetOptionKeyword(option),
                                         "*Icon:", icon) != S_OK ||
            icon.empty())
            return;
    } catch (const std::invalid_argument&) {
        return;
    }
    UINT number = 0;
    const std::string& digits = icon.front();
    // Five digits at most keep the sum far from overflow. "3045" builds up as 3, 30, 304, 3045.
    // "70000" passes the length test but fails the one below, since a resource number must fit in
    // 16 bits; 0 is refused too.
    if (digits.empty() || digits.size() > 5) return;
    for (char c : digits) {
        if (c < '0' || c > '9') return;
        number = number * 10 + static_cast<UINT>(c - '0');
    }
    if (number == 0 || number > 0xffff) return;
    std::u16string library;
    m_data->GetLayoutText("Layout", library);
    HMODULE module = m_data->FindResourceModule(library, number, RT_GROUP_ICON);
    if (module == nullptr) return;
    // Loaded without LR_SHARED, so this copy belongs to the function and is destroyed after
    // drawing. Leaving that out would lose an icon handle at every repaint.
    auto picture =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(number), IMAGE_ICON, 0, 0, 0));
    if (picture == nullptr) return;
    OffsetItemIcon(item->rcItem);
    DrawIcon(item->hDC, item->rcItem.left, item->rcItem.top, picture);
    DestroyIcon(picture);
}

void CIconicComboBox::OffsetStateIcon(RECT& rect) {
    CWindowDC dc(m_window);
    rect.top += ScaleVertical(dc.Get(), 6);
}

void CIconicComboBox::OffsetItemIcon(RECT& rect) {
    CWindowDC dc(m_window);
    rect.left += ScaleHorizontal(dc.Get(), 16);
    rect.top += ScaleVertical(dc.Get(), 1);
}

void CIconicComboBox::SetTextLeft(RECT& rect) {
    CWindowDC dc(m_window);
    // Set outright and not added to the old left edge, so the shift made by OffsetItemIcon does
    // not move the text, and rows with and without a picture line up.
    rect.left = ScaleHorizontal(dc.Get(), 20) + ScaleHorizontal(dc.Get(), 27);
}

// A fixed height, scaled to the screen, that does not depend on the font. SetItemHeights uses it
// for the field and the rows alike.
int CIconicComboBox::GetItemHeight(HDC dc) { return ScaleVertical(dc, 26); }

}  // namespace Zqpf
