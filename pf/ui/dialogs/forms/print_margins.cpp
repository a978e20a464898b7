/*
 * Keeps the print margins within the paper: it reads and resets the stored entries, checks what is
 * typed in the margin boxes and fills the entry list. Margins are held in tenths of a millimetre,
 * while paper sizes come in micrometres and are converted before a comparison. A box stands for an
 * edge of the page as seen, so in landscape it is mapped to the paper edge lying there before a
 * setting is read or bound. The boxes test margin sums through MarginsExceedPage and share one
 * warning. The paper-size rules keep two entries from taking the same paper and propose default
 * margins when an entry's paper changes.
 */
#include "ui/dialogs/forms/print_margins.h"

#include <cstdlib>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/paper_info.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "platform/sysmetrics.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr const char* kEdgeSuffixes[] = {"_Left", "_Right", "_Top", "_Bottom"};
// DT_VCENTER.
constexpr UINT kTextVCenter = 0x0004;

// Number 3 gives "MarginsEntry3"; 7 and above give "Margins", the set that belongs to no numbered
// entry.
std::string Prefix(int number) {
    return number > 6 ? std::string("Margins") : "MarginsEntry" + std::to_string(number);
}

bool ReadText(IDataMgr* data, const std::string& feature, std::string* value) {
    return data != nullptr && data->GetOptionString(feature, *value) == S_OK;
}

// A setting that cannot be read gives 0, which callers cannot tell from a stored 0.
LONG ReadInt(IDataMgr* data, const std::string& feature) {
    LONG value = 0;
    if (data == nullptr || data->GetOptionInt(feature, &value) != S_OK) return 0;
    return value;
}

}  // namespace

// The orientation in which the box's margin runs along the paper's width. In the other one it runs
// along the length, which is how MarginsExceedPage picks the side to compare.
const char* MarginReferenceOrientation(MarginEdge box) {
    return box == MarginEdge::Left || box == MarginEdge::Right ? "Portrait" : "Landscape";
}

// Names the box's own edge and the one facing it. The Top box at its reference, landscape, is
// "Left" facing "Right"; in portrait it is "Top" facing "Bottom". The own edges must agree with
// the partners in MapMarginFeatureName, or a box would check one margin and store another.
MarginEdgeControls GetMarginEdgeControls(MarginEdge box, bool atReference) {
    switch (box) {
        case MarginEdge::Left:
            return atReference ? MarginEdgeControls{"Left", "Right"}
                               : MarginEdgeControls{"Bottom", "Top"};
        case MarginEdge::Right:
            return atReference ? MarginEdgeControls{"Right", "Left"}
                               : MarginEdgeControls{"Top", "Bottom"};
        case MarginEdge::Top:
            return atReference ? MarginEdgeControls{"Left", "Right"}
                               : MarginEdgeControls{"Top", "Bottom"};
        case MarginEdge::Bottom:
        default:
            return atReference ? MarginEdgeControls{"Right", "Left"}
                               : MarginEdgeControls{"Bottom", "Top"};
    }
}

std::string MapMarginFeatureName(const std::string& name, bool portrait) {
    if (portrait) return name;
    static const std::pair<const char*, const char*> kPartners[] = {
        {"Bottom", "Right"}, {"Left", "Bottom"}, {"Right", "Top"}, {"Top", "Left"}};
    // "MarginsEntry2_Left" becomes "MarginsEntry2_Bottom". The loop returns at the first hit, so a
    // mapped name is not mapped a second time; text after the edge word is dropped.
    for (const auto& [edge, partner] : kPartners) {
        const size_t at = name.find(edge);
        if (at != std::string::npos) return name.substr(0, at) + partner;
    }
    return name;
}

// Rounds to the nearest tenth for values from 0 up: 12349 gives 123 and 12350 gives 124. The sum
// is widened first so that adding 50 cannot overflow.
LONG MicrometresToTenths(LONG micrometres) {
    return static_cast<LONG>((static_cast<long long>(micrometres) + 50) / 100);
}

bool MarginsExceedPage(IDataMgr* data, MarginEdge box, LONG typedTenths) {
    std::string selected;
    // The other-size row names no paper, so there is nothing to measure against, and the margins
    // pass.
    if (!ReadText(data, "MarginsEntryList", &selected) || selected == "MarginsEntry_OtherSize")
        return false;
    std::string paper;
    if (!ReadText(data, selected, &paper) || paper.empty() || paper == "NotDefined") return false;
    std::string orientation;
    ReadText(data, "Orientation", &orientation);
    // An orientation that cannot be read stays empty, matches neither name and is handled as away
    // from the reference.
    const bool atReference = orientation == MarginReferenceOrientation(box);
    const MarginEdgeControls controls = GetMarginEdgeControls(box, atReference);
    std::string opposite;
    try {
        if (!data->GetLayoutFeature(std::string("SPN_D071_MarginsEntry_") + controls.opposite,
                                    opposite))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // Only the typed side comes from the box; the opposite one is the stored setting, counted as 0
    // when unreadable.
    const long long sum = static_cast<long long>(typedTenths) + ReadInt(data, opposite);
    CPaperInfo info(data->GetDeviceModelMgr(), paper);
    const LONG extent = MicrometresToTenths(atReference ? info.width : info.length);
    // A paper without known dimensions cannot be checked.
    if (extent <= 0) return false;
    // Margins that exactly use up the paper count as too large. On a width of 210000 micrometres,
    // 2100 tenths, 1000 typed against a stored 1100 is refused and 999 passes.
    return sum >= extent;
}

void ShowMarginsTooLarge(IDataMgr* data, HWND owner) {
    std::u16string context;
    if (data != nullptr) data->GetLayoutText("String", context);
    CCstMessage_50 message(data, context, owner);
    message.Show();
}

// Takes a snapshot of entries 1 to 6 and of the plain margins as number 7. Settings changed later,
// even by ResetEntry, do not show in it.
CMargins::CMargins(IDataMgr* data) : m_data(data) {
    for (int number = 1; number <= 7; ++number) {
        Entry entry;
        const std::string prefix = Prefix(number);
        if (number <= 6) {
            if (!ReadText(data, prefix + "_PaperSize", &entry.paper)) entry.paper = "NotDefined";
        } else {
            entry.paper = "dummy";
        }
        entry.left = ReadInt(data, prefix + "_Left");
        entry.right = ReadInt(data, prefix + "_Right");
        entry.top = ReadInt(data, prefix + "_Top");
        entry.bottom = ReadInt(data, prefix + "_Bottom");
        m_entries[number] = entry;
    }
}

// The outputs come in the order left, top, right, bottom, unlike the suffix table, and must not be
// null. They stay untouched when the number is unknown.
bool CMargins::GetEntry(int number, LONG* left, LONG* top, LONG* right, LONG* bottom) const {
    const auto found = m_entries.find(number);
    if (found == m_entries.end()) return false;
    *left = found->second.left;
    *top = found->second.top;
    *right = found->second.right;
    *bottom = found->second.bottom;
    return true;
}

bool CMargins::FindEntry(int number, std::string* paper) const {
    const auto found = m_entries.find(number);
    if (found == m_entries.end()) return false;
    *paper = found->second.paper;
    return true;
}

bool CMargins::ResetEntry(int number) {
    if (m_data == nullptr || number < 1) return false;
    const std::string prefix = Prefix(number);
    // All four defaults first: an edge without one leaves the entry whole.
    std::vector<std::string> defaults;
    for (const char* suffix : kEdgeSuffixes) {
        std::vector<std::string> values;
        if (m_data->GetFeatureDDAttribute(prefix + suffix, "DefaultOption", values) != S_OK ||
            values.empty())
            return false;
        defaults.push_back(values.front());
    }
    bool all = true;
    // The call stands before `&& all` so that a failed edge does not stop the remaining ones from
    // being written. Defaults and suffixes pair up by index.
    for (size_t i = 0; i < defaults.size(); ++i)
        all = m_data->SetOptionString(prefix + kEdgeSuffixes[i], defaults[i]) == S_OK && all;
    return all;
}

// Returns how many entries were put back completely; one with a failed write is not counted.
int ResetMarginsBeyondPaper(IDataMgr* data) {
    if (data == nullptr) return 0;
    CMargins margins(data);
    int reset = 0;
    for (int number = 1; number <= 6; ++number) {
        std::string paper;
        if (!margins.FindEntry(number, &paper) || paper.empty() || paper == "NotDefined") continue;
        LONG left = 0, top = 0, right = 0, bottom = 0;
        margins.GetEntry(number, &left, &top, &right, &bottom);
        CPaperInfo info(data->GetDeviceModelMgr(), paper);
        // A size that cannot be read would count as 0 and always reset the
        // user's margins: such an entry is kept as it is.
        if (info.width <= 0 || info.length <= 0) continue;
        const long long width = MicrometresToTenths(info.width);
        const long long length = MicrometresToTenths(info.length);
        // An entry is kept only if both sums are strictly smaller than the paper, the same limit
        // as in MarginsExceedPage: left 1000 and right 1100 on a width of 2100 are reset.
        if (width > static_cast<long long>(left) + right &&
            length > static_cast<long long>(top) + bottom)
            continue;
        if (margins.ResetEntry(number)) ++reset;
    }
    return reset;
}

// ---- The margin boxes -----------------------------------------------------------------

namespace {

// Set while a warning raised by leaving a margin box is up: the focus
// moves to the message box, and the box must not check itself again.
bool g_marginWarningUp = false;

}  // namespace

bool CSpinEditBox_PrintMargins::Initialize(CToolTip* toolTip) {
    // A second call keeps the information already bound instead of replacing it.
    if (HasDspInfo()) return true;
    const bool available = CSpinEditBox_Decimal::Initialize(toolTip);
    // The generic information binds the layout's edge; the box's own binds
    // the paper edge that lies there.
    SetDspInfo(std::make_unique<CDspInfo_Margins>(m_data));
    return available;
}

// Gives the margin to show when the user sets none, in display units. It starts from the stored
// margin of the box's edge, and the selected paper's own margin replaces that when the paper and
// its size are known.
LONG CSpinEditBox_PrintMargins::GetMaxValue() {
    std::string orientation;
    ReadText(m_data, "Orientation", &orientation);
    const bool atReference = orientation == MarginReferenceOrientation(m_edge);
    LONG tenths = 0;
    std::string own;
    try {
        if (m_data != nullptr &&
            m_data->GetLayoutFeature(std::string("SPN_D071_MarginsEntry_") +
                                         GetMarginEdgeControls(m_edge, atReference).own,
                                     own))
            tenths = ReadInt(m_data, own);
    } catch (const std::exception&) {
        tenths = 0;
    }
    std::string selected, paper;
    if (ReadText(m_data, "MarginsEntryList", &selected) && selected != "MarginsEntry_OtherSize" &&
        ReadText(m_data, selected, &paper) && !paper.empty() && paper != "NotDefined") {
        CPaperInfo info(m_data->GetDeviceModelMgr(), paper);
        // A paper whose size cannot be read leaves the stored margin.
        if (info.width > 0 && info.length > 0) {
            LONG margin = 0;
            switch (m_edge) {
                case MarginEdge::Left:
                    margin = info.leftMargin;
                    break;
                case MarginEdge::Right:
                    margin = info.rightMargin;
                    break;
                case MarginEdge::Top:
                    margin = info.topMargin;
                    break;
                case MarginEdge::Bottom:
                    margin = info.bottomMargin;
                    break;
            }
            tenths = MicrometresToTenths(margin);
        }
    }
    if (GetDisplayUnits(*this) != 1) return tenths;
    // An inch is 254 tenths of a millimetre, so this gives hundredths of an inch: 42 tenths become
    // 165, then 170 / 10 = 17, or 0.17 inch. The sign is put back afterwards so that negative
    // values round alike.
    const long long magnitude = (std::llabs(static_cast<long long>(tenths)) * 1000 / 254 + 5) / 10;
    return static_cast<LONG>(tenths < 0 ? -magnitude : magnitude);
}

void CSpinEditBox_PrintMargins::SetDisplayValue(LONG shown) {
    if (MarginsSpecified()) {
        CSpinEditBox_Decimal::SetDisplayValue(shown);
        return;
    }
    // The printer's margins, shown as they are.
    std::string margins;
    // Margins set to "None" show as 0, whatever the paper's margins are.
    const bool none = ReadText(m_data, "Margins", &margins) && margins == "None";
    SetTextAndSelect(FormatValue(none ? 0 : GetMaxValue()));
}

// Only a readable "Off" counts as not specified; a missing setting leaves the boxes editable.
bool CSpinEditBox_PrintMargins::MarginsSpecified() {
    std::string specify;
    return !(ReadText(m_data, "SpecifyMargins", &specify) && specify == "Off");
}

void CSpinEditBox_PrintMargins::ApplyState() {
    // The base goes first, because the show and disable calls below must have the last word.
    CSpinEditBox_Decimal::ApplyState();
    if (MarginsSpecified()) return;
    // Shown but not editable while the printer's margins apply.
    for (HWND window : {m_window, m_titleWindow, GetDlgItem(m_dialog, GetBuddyID())}) {
        if (window == nullptr) continue;
        ShowWindow(window, SW_SHOW);
        EnableWindow(window, FALSE);
    }
}

bool CSpinEditBox_PrintMargins::TypedTenths(LONG& tenths) {
    std::u16string text = GetWindowText();
    // The filter has to run before `m_lastParsed` is read, so that the number belongs to the text
    // now in the box. On failure `tenths` is left alone.
    if (FilterNumericText(text)) return false;
    tenths = ToInternal(m_lastParsed);
    return true;
}

bool CSpinEditBox_PrintMargins::ExceedsPage() {
    LONG tenths = 0;
    return TypedTenths(tenths) && MarginsExceedPage(m_data, m_edge, tenths);
}

int CSpinEditBox_PrintMargins::OnKillFocus(CMsgInfo& message) {
    if (g_marginWarningUp) return 1;
    if (!MarginsSpecified()) return 0;
    LONG tenths = 0;
    // Text that gives no number skips the page check and goes on to the base handling below.
    if (TypedTenths(tenths) && MarginsExceedPage(m_data, m_edge, tenths) &&
        ShouldValidate(&message)) {
        // Takes back the last edit, then filters the restored text again so that the parsed value
        // follows it. Both happen before the message, and the focus returns to the box only after
        // the flag is cleared.
        SendMessageW(m_window, EM_UNDO, 0, 0);
        std::u16string again = GetWindowText();
        FilterNumericText(again);
        g_marginWarningUp = true;
        ShowMarginsTooLarge(m_data, m_dialog);
        g_marginWarningUp = false;
        SetFocus(m_window);
        return 1;
    }
    return CSpinEditBox_Decimal::OnKillFocus(message);
}

bool CSpinEditBox_PrintMargins::Validate() {
    const LONG state = GetFeatureState();
    // The page check covers states 0, 6 and 7 only. It comes before the range check of the base,
    // so a refused box shows one message, not two.
    if ((state == 0 || state == 6 || state == 7) && ExceedsPage()) {
        // Here the bound setting's value replaces the typed text, where OnKillFocus undoes the
        // edit instead.
        if (m_dspInfo)
            SetWindowTextW(m_window, FormatValue(ToDisplay(m_dspInfo->GetValue())).c_str());
        SetFocus(m_window);
        m_closing = true;
        ShowMarginsTooLarge(m_data, m_dialog);
        m_closing = false;
        return false;
    }
    // With the printer's margins in force the box holds no input of the user, so the base's check
    // is skipped.
    if (!MarginsSpecified()) return true;
    return CSpinEditBox_Decimal::Validate();
}

int CSpinEditBox_PrintMargins::OnDeltaPos(CMsgInfo& message) {
    // The base steps the value first, so the check below sees the new number. The warning does not
    // alter the result passed back.
    const int result = CSpinEditBox_Decimal::OnDeltaPos(message);
    LONG tenths = ToInternal(m_lastParsed);
    if (MarginsExceedPage(m_data, m_edge, tenths)) {
        m_closing = true;
        ShowMarginsTooLarge(m_data, m_dialog);
        m_closing = false;
    }
    return result;
}

// ---- The entry's display information, paper sizes and list ------------------------------

bool CDspInfo_Margins::SetFeature(const std::string& feature) {
    bool renamed = false;
    // The display name follows the edge of the layout, while the base is bound to the mapped paper
    // edge. In landscape "MarginsEntry2_Left" keeps the name of Left but reads and writes
    // "MarginsEntry2_Bottom".
    if (feature != m_layoutFeature) {
        m_layoutFeature = feature;
        m_layoutName.clear();
        if (m_data == nullptr || !m_data->GetFeatureDisplayNameStr(feature, m_layoutName))
            m_layoutName.clear();
        renamed = true;
    }
    std::string orientation;
    const bool portrait =
        ReadText(m_data, "Orientation", &orientation) && orientation == "Portrait";
    // Runs even when the layout feature is unchanged, since a new orientation alone can move the
    // binding to another edge.
    const bool rebound = CDspInfo_Value::SetFeature(MapMarginFeatureName(feature, portrait));
    return rebound || renamed;
}

bool CCstHandler_PrintMarginsPaperSize::CollectConstrainedOptions(void* reserved,
                                                                  DWORD reservedValue,
                                                                  const std::string& feature,
                                                                  CCstOptionsInfo* options) {
    if (!CCstHandler_Override::CollectConstrainedOptions(reserved, reservedValue, feature, options))
        return false;
    if (options == nullptr) return true;
    for (int number = 1; number <= 6; ++number) {
        const std::string other = Prefix(number) + "_PaperSize";
        std::string paper;
        // A paper held by another entry is added to the constrained options. The entry's own paper
        // is passed over so that it can stay selected, and "NotDefined" may occur in several
        // entries.
        if (other == feature || !ReadText(m_data, other, &paper) || paper == "NotDefined") continue;
        options->Add(paper, 9, "");
    }
    return true;
}

bool CCstHandler_PrintMarginsPaperSize::Check(void* reserved, DWORD reservedValue,
                                              const std::string& feature, const std::string& option,
                                              CWhyCstInfo* why, bool resetPending) {
    if (!CCstHandler_Override::Check(reserved, reservedValue, feature, option, why, resetPending))
        return false;
    std::string current;
    // Choosing the paper already set adds no cause. A different one is reported as a conflict,
    // matching the margin changes that CheckAndSolve proposes.
    if (why != nullptr && ReadText(m_data, feature, &current) && current != option) {
        // A resolving level of the rules stays; a refusal stays a refusal.
        if (why->GetLevel() < 1) why->SetLevel(1);
        why->AddCause(feature, option, 0);
    }
    return true;
}

bool CCstHandler_PrintMarginsPaperSize::CheckAndSolve(void* reserved, DWORD reservedValue,
                                                      const std::string& feature,
                                                      const std::string& option,
                                                      CFinalSolutionsInfo* finalSolutions) {
    if (!CCstHandler_Override::CheckAndSolve(reserved, reservedValue, feature, option,
                                             finalSolutions))
        return false;
    std::string current;
    if (finalSolutions == nullptr || m_data == nullptr || !ReadText(m_data, feature, &current) ||
        current == option)
        return true;
    // "MarginsEntryN": the entry whose paper changes.
    const std::string prefix = feature.substr(0, 13);
    for (const char* suffix : kEdgeSuffixes) {
        std::vector<std::string> defaults;
        // An edge without a default is left out and the others are still proposed, unlike
        // ResetEntry, which needs all four. Nothing is written to the settings here.
        if (m_data->GetFeatureDDAttribute(prefix + suffix, "*DefaultOption:", defaults) != S_OK ||
            defaults.empty())
            continue;
        finalSolutions->SetSolution(prefix + suffix, defaults.front());
    }
    return true;
}

// The keyword is itself the name of a setting whose value is the entry's paper. The other-size
// row, which has no paper, and an undefined entry get fixed texts; a failed lookup gives an empty
// row.
std::u16string MarginsEntryRowText(IDataMgr* data, const std::string& keyword) {
    std::u16string text;
    if (data == nullptr) return text;
    if (keyword == "MarginsEntry_OtherSize") {
        std::u16string context;
        data->GetLayoutText("String", context);
        if (!data->LoadResourceString(context, 35407, text)) text.clear();
        return text;
    }
    std::string paper;
    if (!ReadText(data, keyword, &paper)) return text;
    if (paper == "NotDefined") {
        if (!data->GetOptionDisplayNameStr("MarginsEntry_OtherSize", "NotDefined", text))
            text.clear();
        return text;
    }
    std::vector<std::string> base;
    if (data->GetOptionDDAttribute("PaperSize", paper, "DisplayNameBase", base) == S_OK &&
        !base.empty())
        text = Utf8ToWide(base.front());
    return text;
}

std::u16string CListBox_MarginsEntry::RowText(DWORD option) {
    if (!m_dspInfo || option >= m_dspInfo->GetOptionCount()) return std::u16string();
    return MarginsEntryRowText(m_data, m_dspInfo->GetOptionKeyword(option));
}

bool CListBox_MarginsEntry::RowsStale() {
    if (!m_dspInfo) return false;
    const LRESULT rows = SendDlgItemMessageW(m_dialog, m_controlId, LB_GETCOUNT, 0, 0);
    // A list box answers with a negative number on error, and the rows then count as stale.
    if (rows < 0) return true;
    for (LRESULT row = 0; row < rows; ++row) {
        const DWORD option = RowOption(static_cast<int>(row));
        if (option >= m_dspInfo->GetOptionCount()) return true;
        const LRESULT length =
            SendDlgItemMessageW(m_dialog, m_controlId, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
        if (length < 0 || length > 1024) return true;
        // One unit more than the length, as LB_GETTEXT also writes a terminator. It is cut off
        // again below, or the comparison with RowText would never match.
        std::u16string shown(static_cast<size_t>(length) + 1, u'\0');
        SendDlgItemMessageW(m_dialog, m_controlId, LB_GETTEXT, static_cast<WPARAM>(row),
                            reinterpret_cast<LPARAM>(shown.data()));
        shown.resize(static_cast<size_t>(length));
        if (shown != RowText(option)) return true;
    }
    return false;
}

BYTE CListBox_MarginsEntry::GetChangeFlags() {
    BYTE flags = CListBox::GetChangeFlags();
    // A paper chosen in the combo changes a row's text, not the list's
    // options: the rows are filled again then.
    if ((flags & (1 | 4)) == 0 && RowsStale()) flags |= 4;
    return flags;
}

void CListBox_MarginsEntry::DrawItemText(DRAWITEMSTRUCT* item) {
    // An empty list box can ask for item -1, for example to draw the focus, and that has no row
    // text.
    if (item == nullptr || static_cast<int>(item->itemID) < 0 || !m_dspInfo) return;
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (option >= m_dspInfo->GetOptionCount()) return;
    const std::u16string text = RowText(option);
    SetBkMode(item->hDC, TRANSPARENT);
    RECT rect = item->rcItem;
    // Leaves the width of a small icon and one pixel free at the left. The vertical centring below
    // works only together with the single-line flag.
    rect.left += GetSystemMetrics(SM_CXSMICON) + 1;
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | kTextVCenter);
}

}  // namespace Zqpf
