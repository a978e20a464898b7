/*
 * Runs the dialog's controls on two sources: the data manager m_data, which holds stored options
 * and description strings, and the display information m_dspInfo, which holds the choices of the
 * bound feature. The item list builds further feature names from the keyword of a row, so drawing
 * and toggling work on features other than its own. The font box identifies its choices by display
 * name, because its options carry no keyword. The size box needs UpdateText to load its range
 * before OnKillFocus or Validate can judge typed text. The style boxes and the colour box mainly
 * add GDI work, with their GDI objects released here.
 */
#include "ui/featurecontrols/header_footer_controls.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_message.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/logfont.h"
#include "platform/paint.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/devcaps/font_substitute.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"

namespace Zqpf {

namespace {

// DrawTextW format bits. Vertical centring works only together with DT_SINGLELINE, which
// OnDrawItem passes as well.
constexpr UINT kTextVCenter = 0x0004;
constexpr UINT kEndEllipsis = 0x8000;
// Both numbers are description string ids. This one names the face stored when no font is set, the
// next one the face of the check box captions.
constexpr UINT kDefaultFaceName = 20540;
constexpr UINT kCaptionFaceName = 20555;

// Stays empty without a data manager; the result is handed to the message classes as their string
// context.
std::u16string StringContext(IDataMgr* data) {
    std::u16string context;
    if (data != nullptr) data->GetLayoutText("String", context);
    return context;
}

// A decimal number of at most nine digits.
bool ParseDigits(const std::u16string& text, LONG& value) {
    // Nine digits give at most 999999999, which fits a 32-bit LONG, so the sum below cannot
    // overflow. On failure value is not meaningful: "12a" leaves 12 in it, and an empty text
    // leaves it untouched.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// Reads only the first value of the attribute. A leading minus is handled here because ParseDigits
// takes digits alone: "-5" becomes the magnitude 5 and then -5. Callers must use value only when
// the result is true.
bool FirstDecimal(IDataMgr* data, const std::string& feature, const char* keyword, LONG& value) {
    std::vector<std::string> values;
    if (data == nullptr || data->GetFeatureDDAttribute(feature, keyword, values) != S_OK ||
        values.empty())
        return false;
    const std::string& text = values.front();
    const std::u16string wide(text.begin(), text.end());
    if (!wide.empty() && wide[0] == u'-') {
        LONG magnitude = 0;
        if (!ParseDigits(wide.substr(1), magnitude)) return false;
        value = -magnitude;
        return true;
    }
    return ParseDigits(wide, value);
}

std::u16string Decimal(LONG value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

// ---- CListBox_HFPrintedItems ----------------------------------------------------------

int CListBox_HFPrintedItems::Refresh(CMsgInfo& message) {
    const int result = CCtrlBase::Refresh(message);
    // The rows show the values of other features than the one the list is bound to, so the whole
    // window is redrawn at each refresh.
    if (m_window != nullptr) InvalidateRect(m_window, nullptr, TRUE);
    return result;
}

// The notification code is in the high word of wParam. A double click goes to ToggleItem, and
// everything else keeps the base handling.
int CListBox_HFPrintedItems::OnCommand(CMsgInfo& message) {
    if (message.GetMessage() == WM_COMMAND && HIWORD(message.GetWParam()) == LBN_DBLCLK)
        return ToggleItem(message);
    return CListBox::OnCommand(message);
}

// An unknown keyword and a string that cannot be loaded both give an empty text, which OnDrawItem
// then leaves undrawn.
std::u16string CListBox_HFPrintedItems::PositionText(const std::string& position) {
    static const std::pair<const char*, UINT> kTexts[] = {
        {"LeftTop", 20521},    {"Top", 20522},    {"RightTop", 20523},
        {"LeftBottom", 20524}, {"Bottom", 20525}, {"RightBottom", 20526}};
    for (const auto& [keyword, id] : kTexts) {
        if (position != keyword) continue;
        std::u16string text;
        if (m_data == nullptr || !m_data->LoadDescriptionString(id, text)) return {};
        return TranslateText(text);
    }
    return {};
}

// Paints one row in three columns: item name, print choice, position. Returns 1 when the row was
// drawn and 0 when it was left alone.
int CListBox_HFPrintedItems::OnDrawItem(LPARAM record) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(record);
    if (item == nullptr || !m_dspInfo) return 0;
    // A pure focus change does not repaint the row.
    if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0) return 0;
    // Windows sends item number -1 for an empty list, which has no row to draw.
    if (static_cast<int>(item->itemID) < 0) return 0;
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (option >= m_dspInfo->GetOptionCount()) return 0;
    const std::string keyword = m_dspInfo->GetOptionKeyword(option);
    std::u16string name;
    if (m_data == nullptr || !m_data->GetOptionDisplayNameStr(GetFeatureName(), keyword, name))
        name.clear();
    bool ok = false;
    // The row's keyword is the middle part of two feature names: a keyword X leads to HFXToPrint
    // and HFXPosition.
    const std::string toPrintFeature = "HF" + keyword + "ToPrint";
    const std::string toPrint = CurrentOptionOrEmpty(m_data, toPrintFeature, &ok);
    std::u16string printed;
    if (ok && !m_data->GetOptionDisplayNameStr(toPrintFeature, toPrint, printed)) printed.clear();
    // The position is looked up only for an item that is printed; with "Off" the third column
    // stays blank.
    std::u16string where;
    if (ok && toPrint != "Off")
        where = PositionText(CurrentOptionOrEmpty(m_data, "HF" + keyword + "Position", &ok));
    COLORREF text = 0;
    COLORREF background = 0;
    SetItemTextColour(item, text);
    FillItemBackground(item, background);
    // The background is already filled, so the text must not paint its own box over it.
    SetBkMode(item->hDC, TRANSPARENT);
    const LONG w = item->rcItem.right;
    // Draws into a copy of the row rectangle, so each column is cut at its own right edge and the
    // item's rectangle stays as it was. Empty texts and columns without width are skipped.
    const auto draw = [&](const std::u16string& value, LONG left, LONG right) {
        if (value.empty() || right <= left) return;
        RECT cell = item->rcItem;
        cell.left = left;
        cell.right = right;
        DrawTextW(item->hDC, value.c_str(), static_cast<int>(value.size()), &cell,
                  DT_SINGLELINE | kTextVCenter | kEndEllipsis);
    };
    // The columns take one half, one sixth and one third of the row. With w = 300 they run from 1
    // to 150, 151 to 200 and 201 to 300.
    draw(TranslateText(name), 1, w / 2);
    draw(TranslateText(printed), w / 2 + 1, 2 * w / 3);
    draw(where, 2 * w / 3 + 1, w);
    // The device context comes with the draw message and is used beyond this row, so the colours
    // held in text and background are set only after the last cell is drawn.
    SetTextColor(item->hDC, text);
    SetBkColor(item->hDC, background);
    return 1;
}

// Moves the selected item to its next usable choice through a temporary CDspInfo bound to the
// item's ToPrint feature. Without permission it returns 1, so the double click counts as handled
// though nothing changes.
int CListBox_HFPrintedItems::ToggleItem(CMsgInfo& message) {
    if (m_info != nullptr && !m_info->HasPermission()) return 1;
    if (!m_dspInfo || m_data == nullptr) return 0;
    // LB_GETCURSEL gives LB_ERR, which is -1, when no row is selected.
    const LRESULT row = SendDlgItemMessageW(m_dialog, m_controlId, LB_GETCURSEL, 0, 0);
    if (row < 0 || row > 0x7fffffff) return 0;
    const DWORD option = RowOption(static_cast<int>(row));
    if (option >= m_dspInfo->GetOptionCount()) return 0;
    const std::string feature = "HF" + m_dspInfo->GetOptionKeyword(option) + "ToPrint";
    std::unique_ptr<CDspInfo> info = CDspInfo::Create(m_data, feature);
    if (!info) return 0;
    // State, options and selection are read below, so both updates have to come first.
    info->Update(feature);
    info->UpdateValue();
    if (info->GetState() == kDspStateDisabled || info->GetOptionCount() == 0) return 0;
    const DWORD next = info->NextSelectableOption();
    // The same option again means that the item has no other usable choice.
    if (next == info->GetSelection()) return 0;
    CCstMessageCreator creator(m_data, StringContext(m_data), m_dialog);
    // OnUserSelect expects a position among the shown options, not an option index. If option 1 is
    // hidden, option 2 is at position 1.
    const bool changed = info->OnUserSelect(&creator, info->CountShownBefore(next));
    if (changed) {
        message.PostRefresh();
        if (m_window != nullptr) InvalidateRect(m_window, nullptr, TRUE);
    }
    return changed ? 1 : 0;
}

// ---- CDspInfo_HFFont ----------------------------------------------------------------

bool CDspInfo_HFFont::SetFeature(const std::string& feature) {
    // The base has to accept the feature first; if it refuses, this override leaves the font list
    // alone.
    if (!CDspInfo::SetFeature(feature)) return false;
    ClearOptions();
    ReloadOptions();
    return true;
}

// The options get an empty keyword and are known by their display name only, which is why
// UpdateValue and OnUserSelect compare and store names. Succeeds with whatever fonts are found
// once the substitution object exists.
bool CDspInfo_HFFont::LoadOptions(OptionList& options) {
    options.clear();
    if (m_data == nullptr) return false;
    std::unique_ptr<CFontSubstitute> fonts(
        CFontSubstitute::Create(m_data, m_data->GetPrinterHandle()));
    if (!fonts) return false;
    FontNameList device;
    FontNameList trueType;
    fonts->GetDeviceFontChoices(device);
    // The device list begins with the label of "no substitution".
    if (!device.empty()) device.erase(device.begin());
    // Without TrueType names the list still offers the device fonts.
    if (fonts->GetTrueTypeFonts(trueType) != S_OK) trueType.clear();
    for (const auto& name : trueType) options.push_back({std::string(), name, kOptStateNormal});
    for (const auto& name : device) options.push_back({std::string(), name, kOptStateNormal});
    return true;
}

// Reading can also write: when no name is stored and the default can be loaded, the default is
// stored at once. UpdateValue therefore may change the stored option.
std::u16string CDspInfo_HFFont::CurrentFontName() {
    std::u16string name;
    if (m_data == nullptr) return name;
    if (m_data->GetOptionW(m_feature, name) != S_OK) name.clear();
    if (name.empty() && m_data->LoadDescriptionString(kDefaultFaceName, name))
        m_data->SetOptionW(m_feature, name);
    return name;
}

// Selects the first option with the stored name, so a font in both lists is found among the
// TrueType fonts. A name that is not listed selects option 0 and leaves the stored name as it is.
// Returns true only when the selection moved.
bool CDspInfo_HFFont::UpdateValue() {
    const std::u16string current = CurrentFontName();
    const DWORD count = GetOptionCount();
    DWORD index = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (GetOptionDisplayName(i) == current) {
            index = i;
            break;
        }
    }
    if (index == GetSelection()) return false;
    SetSelection(index);
    return true;
}

// The position counts shown options and is turned into an option index first. The message creator
// is not used, since the name is stored directly. Picking the current font again returns false and
// stores nothing.
bool CDspInfo_HFFont::OnUserSelect(CCstMessageCreator*, DWORD position) {
    const DWORD index = ShownToOptionIndex(position);
    if (index >= GetOptionCount() || index == GetSelection()) return false;
    SetSelection(index);
    return m_data != nullptr && m_data->SetOptionW(m_feature, GetOptionDisplayName(index)) == S_OK;
}

// ---- CComboBox_HFFont ---------------------------------------------------------------

bool CComboBox_HFFont::Initialize(CToolTip* toolTip) {
    // Existing display information marks the control as initialised, so a repeated call changes
    // nothing.
    if (HasDspInfo()) return true;
    SetDspInfo(std::make_unique<CDspInfo_HFFont>(m_data));
    SetToolTip(toolTip);
    if (!IsFeatureAvailable()) {
        ApplyState();
        return false;
    }
    return true;
}

// Takes the stored name and not the selected list entry, so a font missing from the list still
// appears under its own name.
void CComboBox_HFFont::GetCurrentOptionText(std::u16string& text) {
    text.clear();
    if (m_data != nullptr && m_data->GetOptionW(LayoutFeature(), text) != S_OK) text.clear();
}

// ---- CEditComboBox_HFFontSize ---------------------------------------------------------

bool CEditComboBox_HFFontSize::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    // The size is kept as text, whatever range the description gives it.
    SetDspInfo(std::make_unique<CDspInfo_Text>(m_data));
    SetToolTip(toolTip);
    if (!IsFeatureAvailable()) {
        // A model without the feature gets no size box at all, and the caller learns this from the
        // false result.
        ShowState(kShowHidden, nullptr);
        return false;
    }
    return true;
}

// Loads the typing limit and the size range. A bound is replaced only if its attribute parses;
// otherwise it keeps its last value, which is 0 at the start. A maximum length of 0 means no limit
// of our own, both for CB_LIMITTEXT and in IsValidFontSize.
void CEditComboBox_HFFontSize::UpdateText(BYTE, bool) {
    UpdateTitle();
    if (m_dspInfo)
        SendDlgItemMessageW(m_dialog, m_controlId, CB_LIMITTEXT, m_dspInfo->GetMaxLength(), 0);
    const std::string feature = LayoutFeature();
    LONG value = 0;
    if (FirstDecimal(m_data, feature, "*MinValue:", value)) m_minimum = value;
    if (FirstDecimal(m_data, feature, "*MaxValue:", value)) m_maximum = value;
}

// Checks digits, then length, then range. With a range of 6 to 24, "8" passes while "5", "25" and
// "+8" fail. Signs are refused, so a negative minimum acts like 0.
bool CEditComboBox_HFFontSize::IsValidFontSize(const std::u16string& text) {
    LONG value = 0;
    if (!ParseDigits(text, value)) return false;
    if (m_dspInfo) {
        const DWORD minLength = m_dspInfo->GetMinLength();
        const DWORD maxLength = m_dspInfo->GetMaxLength();
        if (text.size() < minLength) return false;
        if (maxLength != 0 && text.size() > maxLength) return false;
    }
    return value >= m_minimum && value <= m_maximum;
}

void CEditComboBox_HFFontSize::ShowRangeMessage() {
    // The flag is set for as long as the message is up. Clearing it by mask keeps the other bits
    // of m_checkFlags.
    m_checkFlags |= kEditComboCheckOpen;
    CCstMessage_01 message(m_data, StringContext(m_data), m_dialog);
    message.ShowEx(RemoveMnemonicMarks(TranslateText(GetFeatureText())), Decimal(m_minimum),
                   Decimal(m_maximum));
    m_checkFlags &= static_cast<BYTE>(~kEditComboCheckOpen);
}

void CEditComboBox_HFFontSize::Restore() {
    if (m_dspInfo) SetTextAndSelect(m_dspInfo->GetText());
    if (m_window != nullptr) SetFocus(m_window);
}

// Commits a valid size or puts the stored one back. Returns 1 in either case; if
// ShouldCheckOnKillFocus declines, the invalid text is neither committed nor reported.
int CEditComboBox_HFFontSize::OnKillFocus(CMsgInfo& message) {
    std::u16string text;
    GetEditText(text);
    if (IsValidFontSize(text)) {
        LONG value = 0;
        ParseDigits(text, value);
        // Going through the number drops leading zeros, so "012" is committed as "12".
        CommitShownText(Decimal(value), message);
        return 1;
    }
    if (ShouldCheckOnKillFocus(&message)) {
        // The stored text goes back first: the message takes the focus, and
        // the box must not be checked again when the focus returns.
        if (m_dspInfo) SetTextAndSelect(m_dspInfo->GetText());
        ShowRangeMessage();
        Restore();
    }
    return 1;
}

// Checks the shown text without committing it. A box that is not in its normal state passes, so
// the user is never held up by a field that cannot be edited. On false the stored text is already
// back and the box has the focus.
bool CEditComboBox_HFFontSize::Validate() {
    if (GetDisplayState() != kShowNormal) return true;
    std::u16string text;
    GetEditText(text);
    if (IsValidFontSize(text)) return true;
    // Same order as in OnKillFocus: the stored text must be back before the message takes the
    // focus.
    if (m_dspInfo) SetTextAndSelect(m_dspInfo->GetText());
    ShowRangeMessage();
    Restore();
    return false;
}

// ---- CCheckBox_HFFontBoldItalic -------------------------------------------------------

CCheckBox_HFFontBoldItalic::~CCheckBox_HFFontBoldItalic() {
    // WM_SETFONT does not hand the font over to the window, so the control has to delete it.
    if (m_font != nullptr) DeleteObject(m_font);
}

// Creates the caption font at the first activation and keeps it for later ones. If creation fails,
// the window keeps its font and the next activation tries again.
int CCheckBox_HFFontBoldItalic::OnActivate(CMsgInfo& message) {
    const std::string feature = LayoutFeature();
    if (m_font == nullptr) {
        HDC screen = GetDC(nullptr);
        if (screen != nullptr) {
            LOGFONTW font{};
            // Ten points in pixels; the minus sign asks for character height instead of cell
            // height. At 96 dpi this is 96 * 10 / 72 = 13, so -13.
            font.lfHeight = -(GetDeviceCaps(screen, LOGPIXELSY) * 10 / 72);
            // Both boxes get bold captions; only the one bound to HFFontItalic is slanted as well.
            font.lfWeight = 700;
            font.lfItalic = feature == "HFFontItalic" ? 1 : 0;
            std::u16string face;
            if (m_data != nullptr) m_data->LoadDescriptionString(kCaptionFaceName, face);
            // One element is kept back for the terminating zero, which the zeroed structure
            // already holds. Longer face names are cut.
            const size_t room = sizeof(font.lfFaceName) / sizeof(font.lfFaceName[0]) - 1;
            for (size_t i = 0; i < face.size() && i < room; ++i) font.lfFaceName[i] = face[i];
            m_font = CreateFontIndirectW(&font);
            ReleaseDC(nullptr, screen);
        }
    }
    if (m_font != nullptr && m_window != nullptr)
        SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    return Refresh(message);
}

// ---- CComboBox_HFFontColor --------------------------------------------------------------

COLORREF CComboBox_HFFontColor::OptionColour(const std::string& keyword) {
    // The match is exact, including case, and the values are the shades used for the squares.
    static const std::pair<const char*, COLORREF> kColours[] = {
        {"Black", RGB(0, 0, 0)},      {"Red", RGB(255, 51, 0)},     {"Orange", RGB(255, 153, 51)},
        {"Yellow", RGB(255, 204, 0)}, {"Green", RGB(99, 137, 101)}, {"Blue", RGB(51, 102, 204)},
        {"Purple", RGB(141, 81, 147)}};
    for (const auto& [name, colour] : kColours)
        if (keyword == name) return colour;
    return RGB(0, 0, 0);
}

// Draws a square as high as the text at the left edge of the row, centred vertically. In a row of
// 20 pixels with text of 16 it starts 2 pixels below the top.
void CComboBox_HFFontColor::DrawIcons(DRAWITEMSTRUCT* item) {
    if (!m_dspInfo) return;
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (option >= m_dspInfo->GetOptionCount()) return;
    TEXTMETRICW metrics{};
    if (!GetTextMetricsW(item->hDC, &metrics)) return;
    const int side = metrics.tmHeight;
    const int top = item->rcItem.top + ((item->rcItem.bottom - item->rcItem.top) - side) / 2;
    HBRUSH brush = CreateSolidBrush(OptionColour(m_dspInfo->GetOptionKeyword(option)));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ oldBrush = brush != nullptr ? SelectObject(item->hDC, brush) : nullptr;
    HGDIOBJ oldPen = pen != nullptr ? SelectObject(item->hDC, pen) : nullptr;
    // The pen draws the black outline and the brush fills it, so light colours stay visible on a
    // light row.
    Rectangle(item->hDC, item->rcItem.left, top, item->rcItem.left + side, top + side);
    // A GDI object must not be deleted while it is selected, so the old pen and brush go back
    // first.
    if (oldPen != nullptr) SelectObject(item->hDC, oldPen);
    if (oldBrush != nullptr) SelectObject(item->hDC, oldBrush);
    if (pen != nullptr) DeleteObject(pen);
    if (brush != nullptr) DeleteObject(brush);
}

}  // namespace Zqpf
