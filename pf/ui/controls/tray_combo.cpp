/*
 * Fills a combo box with the shown input trays and draws the loaded paper beside each name.
 * Initialize stores the device's tray list in "ValidTray" and reads it back into m_validTrays;
 * Update refills the rows and has ComputeColumns gather the texts in m_lines and measure the
 * widths, which the drawing and tool-tip code then use. Three numberings meet here: the option
 * index, the display row, which leaves hidden options out, and the tray number that ends the
 * per-tray feature names. TrayRowToTrayIndex and TrayNumber lead from a row to that number.
 */
#include "ui/controls/tray_combo.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "framework/base/locale_helpers.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/finishing_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/paper_summary.h"

namespace Zqpf {

namespace {

constexpr UINT kTextVCenter = 0x0004;
constexpr UINT kWordEllipsis = 0x00040000;
constexpr UINT kTypeBrackets = 35092;
constexpr UINT kIconSefFirst = 22720;
constexpr UINT kIconSefSecond = 22721;
// A tool tip of padded columns never grows past this many blanks a column.
constexpr int kMaxPadding = 512;

}  // namespace

// Adds to what the list already holds. With no data manager, or when the query throws
// invalid_argument, the list stays as it was. An entry counts only when its action equals the
// wanted one exactly.
void CollectConstrainedOptions(IDataMgr* data, const std::string& feature, LONG action,
                               std::vector<std::string>& options) {
    if (data == nullptr) return;
    CCstOptionsInfo info;
    try {
        data->CstCollectConstrainedFor(nullptr, 0, feature, &info);
    } catch (const std::invalid_argument&) {
        return;
    }
    for (const COptionEntry& entry : info.GetList())
        if (entry.action == action) options.push_back(entry.option);
}

CComboBox_InputBinAndPaperInfo::~CComboBox_InputBinAndPaperInfo() = default;

// A null data manager, a result other than S_OK and an invalid_argument all end as ok false with
// an empty string, so callers may skip ok where an empty value means the same to them.
std::string CComboBox_InputBinAndPaperInfo::Read(const std::string& feature, bool& ok) {
    std::string value;
    ok = false;
    if (m_data == nullptr) return value;
    try {
        ok = m_data->GetOptionString(feature, value) == S_OK;
    } catch (const std::invalid_argument&) {
        ok = false;
    }
    if (!ok) value.clear();
    return value;
}

// The tool tip passed in is ignored: the base class gets this control's own one, whose text is a
// whole padded line. The tray list must be built before it is read, since the two steps meet only
// in the "ValidTray" option.
bool CComboBox_InputBinAndPaperInfo::Initialize(CToolTip*) {
    const bool result = CComboBox::Initialize(&m_ownToolTip);
    BuildValidTrays();
    ReadValidTrays();
    return result;
}

// The window is made on the first call that has a control window to own it; the GetWindow test
// keeps later calls from making another. The INT_MAX width keeps the control from wrapping the
// padded columns onto a second line.
void CComboBox_InputBinAndPaperInfo::SetToolTip(CToolTip* toolTip) {
    if (toolTip != nullptr && m_window != nullptr && toolTip->GetWindow() == nullptr)
        toolTip->Create(m_window, INT_MAX);
    CComboBox::SetToolTip(toolTip);
}

int CComboBox_InputBinAndPaperInfo::Refresh(CMsgInfo& message) {
    CCtrlBase::Refresh(message);
    if (m_window != nullptr) {
        // InvalidateRect only marks the area; UpdateWindow has it painted at once instead of when
        // the message queue runs empty.
        InvalidateRect(m_window, nullptr, TRUE);
        UpdateWindow(m_window);
    }
    return 0;
}

// Keeps the macro's order and drops the hidden trays: Tray1, Tray2, Tray3 with Tray2 hidden is
// stored as "Tray1#Tray3#". When the macro throws invalid_argument an empty list is stored, which
// replaces an earlier one.
void CComboBox_InputBinAndPaperInfo::BuildValidTrays() {
    if (m_data == nullptr) return;
    std::vector<std::string> hidden;
    CollectConstrainedOptions(m_data, "InputBin", kCstActionHide, hidden);
    std::vector<std::string> sequence;
    try {
        m_data->CstEvaluateMacro("@CM_InputBin_ADCSequence", "InputBin", sequence);
    } catch (const std::invalid_argument&) {
        sequence.clear();
    }
    std::string joined;
    for (const std::string& tray : sequence) {
        if (std::find(hidden.begin(), hidden.end(), tray) != hidden.end()) continue;
        joined += tray + "#";
    }
    try {
        m_data->SetOptionString("ValidTray", joined);
    } catch (const std::invalid_argument&) {
        // A model without the feature keeps no list.
    }
}

// Empty pieces are skipped and an unclosed tail is dropped, so "Tray1##Tray2" yields Tray1 alone.
void CComboBox_InputBinAndPaperInfo::ReadValidTrays() {
    m_validTrays.clear();
    bool ok = false;
    const std::string value = Read("ValidTray", ok);
    size_t start = 0;
    while (start < value.size()) {
        const size_t mark = value.find('#', start);
        // Only pieces closed by a "#" count.
        if (mark == std::string::npos) break;
        if (mark > start) m_validTrays.push_back(value.substr(start, mark - start));
        start = mark + 1;
    }
}

// The tray list is numbered from 1, and trays from the bypass position onward move up by one to
// leave room for it. With shown options Auto, Tray1, Tray2, Bypass, Tray3 and the valid trays
// Tray1, Tray2, Tray3, bypass is 3: Tray2 at position 2 stays 2, while Tray3 at position 3 becomes
// 4.
int CComboBox_InputBinAndPaperInfo::TrayRowToTrayIndex(int row) {
    if (!m_dspInfo || row < 0) return -1;
    const DWORD count = m_dspInfo->GetOptionCount();
    // Stays at INT_MAX when no Bypass option is shown, so that no position is shifted.
    int bypass = INT_MAX;
    int counted = 0;
    for (DWORD i = 0; i < count; ++i) {
        const std::string& keyword = m_dspInfo->GetOptionKeyword(i);
        if (keyword == "Auto" || keyword == "Auto_Type_Color" ||
            m_dspInfo->GetOptionState(i) == kOptStateHidden)
            continue;
        if (keyword == "Bypass") {
            bypass = counted + 1;
            break;
        }
        ++counted;
    }
    const DWORD option = RowOption(row);
    if (option >= count) return -1;
    const std::string& keyword = m_dspInfo->GetOptionKeyword(option);
    const auto found = std::find(m_validTrays.begin(), m_validTrays.end(), keyword);
    if (found == m_validTrays.end()) return -1;
    const int position = static_cast<int>(found - m_validTrays.begin()) + 1;
    return position < bypass ? position : position + 1;
}

std::string CComboBox_InputBinAndPaperInfo::TrayNumber(int trayIndex) {
    // Takes the -1 of TrayRowToTrayIndex as it comes; cast to DWORD it would turn into a huge
    // index.
    if (trayIndex < 1) return {};
    const DWORD mapped = MapTrayIndexForComposition(m_data, static_cast<DWORD>(trayIndex));
    // Per-tray features are numbered with at most two digits.
    if (mapped < 1 || mapped > 99) return {};
    return std::to_string(mapped);
}

// Where this holds, callers show the text of "OHPPaperTypeDisplayName" instead of the option's own
// name. With no data manager Read gives an empty type, so the answer is false and the callers'
// m_data calls in that branch are not reached.
bool CComboBox_InputBinAndPaperInfo::IsPdlTransparency(const std::string& paperType) {
    return paperType == "OHP" && IsFeatureOptionEqual(m_data, "PDLKind", "GWL");
}

// Number "2" reads "PaperSize_Tray2" and "PaperDirection_Tray2". Without a size the text is empty,
// so a direction never stands alone.
std::u16string CComboBox_InputBinAndPaperInfo::GetTraySizeText(const std::string& number) {
    std::u16string size;
    std::u16string direction;
    GetPaperSizeDisplayText("PaperSize_Tray" + number, size, m_data, m_ambiguousNames);
    if (size.empty()) return {};
    GetFeedDirectionText("PaperDirection_Tray" + number, direction, m_data);
    return size + u" " + direction;
}

std::u16string CComboBox_InputBinAndPaperInfo::GetTrayTypeText(const std::string& number) {
    bool ok = false;
    std::u16string text;
    if (IsPdlTransparency(Read("PaperType_Tray" + number, ok))) {
        if (!m_data->GetFeatureDisplayNameStr("OHPPaperTypeDisplayName", text)) text.clear();
        return text;
    }
    GetPaperTypeDisplayText("PaperType_Tray" + number, text, m_data);
    return text;
}

std::u16string CComboBox_InputBinAndPaperInfo::GetTrayColourText(const std::string& number) {
    std::u16string text;
    if (!GetPaperColorDisplayText("PaperColor_Tray" + number, text, m_data)) text.clear();
    return text;
}

// A failed lookup and an empty name both count as no colour; DrawItemText then gives the type the
// colour's room.
bool CComboBox_InputBinAndPaperInfo::HasTrayColour(const std::string& number) {
    std::u16string text;
    return GetPaperColorDisplayText("PaperColor_Tray" + number, text, m_data) && !text.empty();
}

std::u16string CComboBox_InputBinAndPaperInfo::GetAutoTypeText() {
    bool ok = false;
    const std::string type = Read("PaperType", ok);
    if (type == "None") return {};
    std::u16string text;
    if (IsPdlTransparency(type)) {
        if (!m_data->GetFeatureDisplayNameStr("OHPPaperTypeDisplayName", text)) text.clear();
        return text;
    }
    if (!GetPaperTypeDisplayText("PaperType", text, m_data)) text.clear();
    return text;
}

std::u16string CComboBox_InputBinAndPaperInfo::GetAutoColourText() {
    bool ok = false;
    const std::string colour = Read("PaperColor", ok);
    std::u16string text;
    // Read gives ok false when there is no data manager, so testing ok first also guards the
    // m_data call.
    if (!ok || !m_data->GetOptionDisplayNameStr("PaperColor", colour, text)) text.clear();
    return text;
}

// Uses "BypassPaperType" except on the one control named below under "PS", where the type comes
// from "PaperType" if the bypass is the chosen bin and from "OHPPaperType" if not. An unreadable
// "PDLKind" leaves the text empty.
std::u16string CComboBox_InputBinAndPaperInfo::GetBypassTypeText() {
    bool ok = false;
    const std::string pdl = Read("PDLKind", ok);
    if (!ok) return {};
    std::string feature = "BypassPaperType";
    if (m_name == "CMB_D009_OHPPaperTray" && pdl == "PS") {
        const std::string bin = Read("InputBin", ok);
        if (!ok) return {};
        feature = bin == "Bypass" ? "PaperType" : "OHPPaperType";
    }
    const std::string option = Read(feature, ok);
    std::u16string text;
    if (IsPdlTransparency(option)) {
        if (!m_data->GetFeatureDisplayNameStr("OHPPaperTypeDisplayName", text)) text.clear();
    } else if (!ok || !m_data->GetOptionDisplayNameStr(feature, option, text)) {
        text.clear();
    }
    RemoveBracketedText(text, kTypeBrackets, m_data);
    return text;
}

// Each column becomes as wide as its widest text among the lines that get an entry, plus a gap.
// Must run again whenever the paper, the options or their states change, because drawing reads
// only what is stored here.
void CComboBox_InputBinAndPaperInfo::ComputeColumns() {
    m_nameWidth = m_typeWidth = m_sizeWidth = m_colourWidth = 0;
    if (!m_dspInfo) return;
    const DWORD count = m_dspInfo->GetOptionCount();
    int row = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (m_dspInfo->GetOptionState(i) == kOptStateHidden) continue;
        // Counted before the later continue, so that a tray without a number still takes its row
        // and the rows below keep theirs.
        const int thisRow = row++;
        const std::string keyword = m_dspInfo->GetOptionKeyword(i);
        const int name = MeasureText(TranslateText(m_dspInfo->GetOptionDisplayName(i)));
        CTrayInfo texts;
        if (keyword == "Auto") {
            if (m_autoPaper) {
                texts.type = GetAutoTypeText();
                texts.colour = GetAutoColourText();
            }
        } else if (keyword == "Bypass") {
            texts.type = GetBypassTypeText();
        } else if (keyword != "Interposer") {
            const std::string number = TrayNumber(TrayRowToTrayIndex(thisRow));
            if (number.empty()) {
                // No line information: an old one would show stale paper.
                m_lines.erase(keyword);
                continue;
            }
            texts.size = GetTraySizeText(number);
            texts.type = GetTrayTypeText(number);
            if (HasTrayColour(number)) texts.colour = GetTrayColourText(number);
        }
        // An existing entry is refilled in place, so a pointer from FindTrayInfo stays good until
        // its keyword is erased.
        auto& line = m_lines[keyword];
        if (!line) line = std::make_unique<CTrayInfo>();
        line->type = texts.type;
        line->size = texts.size;
        line->colour = texts.colour;
        m_nameWidth = std::max(m_nameWidth, name);
        m_sizeWidth = std::max(m_sizeWidth, MeasureText(line->size));
        m_typeWidth = std::max(m_typeWidth, MeasureText(line->type));
        m_colourWidth = std::max(m_colourWidth, MeasureText(line->colour));
    }
    // MapDialogRect turns the 8 horizontal dialog units, two average characters of the dialog
    // font, into pixels. If it fails the columns get no gap.
    RECT gap{0, 0, 8, 0};
    if (m_dialog == nullptr || !MapDialogRect(m_dialog, &gap)) gap.right = 0;
    m_nameWidth += gap.right;
    m_sizeWidth += gap.right;
    m_typeWidth += gap.right;
    m_colourWidth += gap.right;
    HDC dc = m_window != nullptr ? GetDC(m_window) : nullptr;
    const int scaled = dc != nullptr ? ScaleByScreenDpi(dc, 14, LOGPIXELSX) : 14;
    if (dc != nullptr) ReleaseDC(m_window, dc);
    // Must add up the same parts as the extension layout in ColumnEdges, which takes this sum as
    // the right edge of the line.
    m_totalWidth = GetSystemMetrics(SM_CXSMICON) + m_sizeWidth + m_nameWidth + m_typeWidth +
                   m_colourWidth + scaled + 4;
}

const CTrayInfo* CComboBox_InputBinAndPaperInfo::FindTrayInfo(const std::string& keyword) const {
    const auto it = m_lines.find(keyword);
    return it != m_lines.end() ? it->second.get() : nullptr;
}

void CComboBox_InputBinAndPaperInfo::Update(BYTE flags, bool valueChanged) {
    // Only flag bits 1 and 4 refill the rows; the paper texts, widths and selection are renewed on
    // every call. The rows leave out the same hidden options that ComputeColumns does, which keeps
    // the row numbers equal.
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
    // Goes before ComputeColumns, whose size texts are made with m_ambiguousNames.
    BuildTrayDisplayList(m_ambiguousNames, m_data);
    ComputeColumns();
    if (SwitchOn("pfsst_UseComboBoxExtension") && m_window != nullptr) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        if (GetComboBoxInfo(m_window, &info)) {
            // The list is never narrower than the closed box: with 200 pixels of room, a total of
            // 264 gives a wide list of 264, and a total of 180 gives 200.
            const int room = info.rcButton.right - info.rcItem.left;
            m_wideList = m_totalWidth > room;
            m_droppedWidth = m_wideList ? m_totalWidth : room;
        }
    }
    if (m_dspInfo) {
        const DWORD selection = m_dspInfo->GetSelection();
        const bool shown = selection < m_dspInfo->GetOptionCount() &&
                           m_dspInfo->GetOptionState(selection) != kOptStateHidden;
        // The list box counts rows, not options, so the hidden options before the selection must
        // not count. Row -1 makes CB_SETCURSEL clear the selection, as a hidden or out-of-range
        // option has no row.
        const WPARAM row = shown ? m_dspInfo->CountShownBefore(selection) : static_cast<WPARAM>(-1);
        SendDlgItemMessageW(m_dialog, m_controlId, CB_SETCURSEL, row, 0);
    }
    CCtrlBase::Update(flags, valueChanged);
    UpdateToolTipText();
}

// With the extension the columns follow the measured widths; without it they stand at fixed dialog
// units and the line ends at its rectangle.
void CComboBox_InputBinAndPaperInfo::ColumnEdges(const RECT& line, int edges[5]) {
    HDC dc = m_window != nullptr ? GetDC(m_window) : nullptr;
    const int scaled = dc != nullptr ? ScaleByScreenDpi(dc, 14, LOGPIXELSX) : 14;
    if (dc != nullptr) ReleaseDC(m_window, dc);
    const int icon = GetSystemMetrics(SM_CXSMICON);
    if (SwitchOn("pfsst_UseComboBoxExtension")) {
        // With an icon of 16, scaled 14 and widths of 60 for the name, 80 size, 50 type and 40
        // colour, a line at 0 has the edges 80, 94, 174, 224 and 264.
        edges[0] = line.left + icon + m_nameWidth + 4;
        edges[1] = line.left + icon + m_nameWidth + scaled + 4;
        edges[2] = edges[1] + m_sizeWidth;
        edges[3] = edges[2] + m_typeWidth;
        edges[4] = line.left + m_totalWidth;
        return;
    }
    RECT units{71, 0, 123, 0};
    RECT colour{164, 0, 164, 0};
    if (m_dialog == nullptr || !MapDialogRect(m_dialog, &units) ||
        !MapDialogRect(m_dialog, &colour)) {
        // The first call may have converted its rectangle before the second one failed, so both go
        // back to the plain numbers and the edges stay in one unit.
        units = RECT{71, 0, 123, 0};
        colour = RECT{164, 0, 164, 0};
    }
    edges[0] = line.left + units.left;
    edges[1] = line.left + units.left + scaled;
    edges[2] = line.left + units.right;
    edges[3] = line.left + colour.left;
    edges[4] = line.right;
}

// The base class draws first and the columns go on top of it. An option without an entry in
// m_lines gets no columns.
void CComboBox_InputBinAndPaperInfo::DrawItemText(DRAWITEMSTRUCT* item) {
    CComboBox::DrawItemText(item);
    if (!m_dspInfo) return;
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (option >= m_dspInfo->GetOptionCount()) return;
    const std::string keyword = m_dspInfo->GetOptionKeyword(option);
    const CTrayInfo* line = FindTrayInfo(keyword);
    if (line == nullptr) return;
    int edges[5];
    ColumnEdges(item->rcItem, edges);
    // Keeps DrawTextW from filling a box behind the text, which would cover the line's background.
    SetBkMode(item->hDC, TRANSPARENT);
    const auto draw = [&](const std::u16string& text, int left, int right) {
        if (text.empty() || right <= left) return;
        RECT cell = item->rcItem;
        cell.left = left;
        cell.right = std::min<LONG>(right, item->rcItem.right);
        DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &cell,
                  DT_SINGLELINE | kTextVCenter | kWordEllipsis);
    };
    if (keyword == "Auto") {
        // Without m_autoPaper the Auto line shows no paper columns.
        if (!m_autoPaper) return;
        draw(line->type, edges[2], edges[3]);
        draw(line->colour, edges[3], edges[4]);
    } else if (keyword == "Bypass") {
        // The bypass line has no colour text, so its type may run to the right edge.
        draw(line->type, edges[2], item->rcItem.right);
    } else if (TrayRowToTrayIndex(static_cast<int>(item->itemID)) != -1) {
        draw(line->size, edges[1], edges[2]);
        // A numbered tray without a colour lets its type run to the end.
        draw(line->type, edges[2], line->colour.empty() ? item->rcItem.right : edges[3]);
        draw(line->colour, edges[3], edges[4]);
    }
}

// "FB" swaps the two pictures: SEF takes 22720 normally and 22721 with "FB", LEF the other way
// round. A setting that cannot be read counts as not "FB", and any other direction has no picture.
HICON CComboBox_InputBinAndPaperInfo::LoadFeedDirectionIcon(const std::string& direction) {
    bool ok = false;
    const bool frontToBack = Read("pfsst_FeedDirection", ok) == "FB";
    UINT id = 0;
    if (direction == "SEF") {
        id = frontToBack ? kIconSefSecond : kIconSefFirst;
    } else if (direction == "LEF") {
        id = frontToBack ? kIconSefFirst : kIconSefSecond;
    } else {
        return nullptr;
    }
    std::u16string library;
    if (m_data == nullptr || !m_data->GetLayoutText("Layout", library)) return nullptr;
    HMODULE module = m_data->FindResourceModule(library, id, RT_GROUP_ICON);
    if (module == nullptr) return nullptr;
    // LR_SHARED leaves the icon to the system, so callers must not destroy it, and loading it
    // again for each drawn line does not pile up handles.
    return static_cast<HICON>(LoadImageW(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEW(id),
                                         IMAGE_ICON, 0, 0, LR_SHARED));
}

void CComboBox_InputBinAndPaperInfo::DrawIcons(DRAWITEMSTRUCT* item) {
    DrawStateIcon(item);
    // Rows that are no numbered tray, such as Auto, give an empty number and keep just the state
    // icon.
    const std::string number = TrayNumber(TrayRowToTrayIndex(static_cast<int>(item->itemID)));
    if (number.empty()) return;
    bool ok = false;
    HICON picture = LoadFeedDirectionIcon(Read("PaperDirection_Tray" + number, ok));
    if (picture == nullptr) return;
    int edges[5];
    ColumnEdges(item->rcItem, edges);
    // The picture stands between the name and the size, in the scaled gap that ColumnEdges leaves
    // from edges[0] to edges[1].
    DrawIcon(item->hDC, edges[0], item->rcItem.top, picture);
}

// Blanks stand in for columns, so the width is met only to the nearest blank: a width of 100, a
// text of 63 and a blank of 4 give (37 + 2) / 4 = 9 blanks. Text wider than its column is kept
// whole and gets none.
void CComboBox_InputBinAndPaperInfo::AppendPadded(std::u16string& out, const std::u16string& text,
                                                  int width) {
    out += text;
    const int space = MeasureText(u" ");
    // Also keeps the division below from dividing by zero.
    if (space <= 0) return;
    int count = (width - MeasureText(text) + space / 2) / space;
    count = std::clamp(count, 0, kMaxPadding);
    out.append(static_cast<size_t>(count), u' ');
}

void CComboBox_InputBinAndPaperInfo::GetCurrentOptionText(std::u16string& text) {
    text.clear();
    if (!m_dspInfo) return;
    const DWORD selection = m_dspInfo->GetSelection();
    if (selection >= m_dspInfo->GetOptionCount()) return;
    const CTrayInfo* line = FindTrayInfo(m_dspInfo->GetOptionKeyword(selection));
    // An option without an entry still gets its name, followed by blank columns.
    static const CTrayInfo kNoLine;
    if (line == nullptr) line = &kNoLine;
    // The column order matches the drawn line, and the widths already hold the gap, which keeps
    // neighbouring texts apart.
    AppendPadded(text, TranslateText(m_dspInfo->GetOptionDisplayName(selection)), m_nameWidth);
    AppendPadded(text, line->size, m_sizeWidth);
    AppendPadded(text, line->type, m_typeWidth);
    AppendPadded(text, line->colour, m_colourWidth);
}

}  // namespace Zqpf
