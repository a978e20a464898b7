/*
 * Runs the dialogs that add covers, inserts and exceptions, from building their controls by layout
 * identifier to checking the typed page list and keeping front and back paper alike. The factory
 * at the end picks the control; its Initialize then attaches a display info, which for the page
 * box and the two option lists goes through a constraint handler that the control itself owns.
 * Typed pages go from the edit box to the held text, through the page check, and into the stored
 * option when focus leaves or the dialog validates. The controls share no state beyond the options
 * in the data manager, so a change to paper or cover options reaches the summaries and the OK
 * button when they are refreshed.
 */
#include "ui/featurecontrols/specialpages/sp_dialog_controls.h"

#include <cctype>
#include <climits>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/charcode_rules.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "ui/dialogs/sp_add_dialogs.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/specialpages/sp_list_view_display_info.h"
#include "ui/specialpages/sp_page_ranges.h"
#include "ui/specialpages/sp_paper_display_info.h"
#include "ui/tabs/main_tabs.h"
#include "ui/tabs/paper_summary.h"

namespace Zqpf {

namespace {

// The constraint value at which PaperText ignores the inserter, even if its option still reads
// "On".
constexpr LONG kLevelHidden = 9;

// Drops each single "&" and turns "&&" into one, so "A&&B &Size" becomes "A&B Size". A lone "&" at
// the end is dropped as well.
std::u16string WithoutAccessKeys(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

// A decimal number, saturated at the 32-bit limits.
LONG SaturatedDecimal(const std::u16string& digits) {
    // The sum is kept in 64 bits because it is compared after the multiplication. The value going
    // into a step is at most 0x7FFFFFFF, so ten times that plus nine still fits.
    long long value = 0;
    for (char16_t c : digits) {
        value = value * 10 + (c - u'0');
        if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
    }
    return static_cast<LONG>(value);
}

// Reads the first value of a device-description attribute as an optional sign and the digits after
// it; anything behind the digits is ignored, so "12x" gives 12. On failure value is left
// untouched, which lets the caller keep its earlier limit.
bool FirstDecimalAttribute(IDataMgr* data, const std::string& feature, const char* name,
                           LONG& value) {
    std::vector<std::string> values;
    if (data == nullptr || data->GetFeatureDDAttribute(feature, name, values) != S_OK ||
        values.empty())
        return false;
    const std::string& text = values.front();
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    std::u16string digits;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0)
        digits += static_cast<char16_t>(text[at++]);
    if (digits.empty()) return false;
    value = SaturatedDecimal(digits);
    // The negation cannot overflow, since the saturated number is never above 0x7FFFFFFF.
    if (negative) value = -value;
    return true;
}

}  // namespace

// Works in two passes: first every run of digits is held against the limits, then each comma part
// is parsed into ranges and checked for order and open ends. The first failure decides the code.
// With limits 1 and 99, "5,12-10" passes the first pass, as 5, 12 and 10 are all in range, and
// then fails on its second part with kSPPagesReversed.
int CheckSPPageList(const std::u16string& text, LONG lowest, LONG highest,
                    bool (*allowed)(void* context, const std::u16string& text), void* context) {
    if (text.empty()) return kSPPagesOk;
    // The character check comes before the number scan, so a text with both a refused character
    // and a page out of range reports the character.
    if (allowed != nullptr && !allowed(context, text)) return kSPPagesBadCharacter;
    bool anyDigit = false;
    for (size_t i = 0; i < text.size();) {
        // Separators are merely skipped here; "12-30" is seen as the two numbers 12 and 30, and
        // their relation is left to the second pass.
        if (text[i] < u'0' || text[i] > u'9') {
            ++i;
            continue;
        }
        anyDigit = true;
        size_t end = i;
        while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') ++end;
        // Saturation matters here: a very long digit run becomes 0x7FFFFFFF and so lands above a
        // smaller highest page, where a wrapped value could fall back into the range.
        const LONG page = SaturatedDecimal(text.substr(i, end - i));
        if (page < lowest || page > highest) return kSPPagesOutOfRange;
        i = end;
    }
    // Reached by texts such as "," or "-" whose characters all pass but which name no page.
    if (!anyDigit) return kSPPagesNoDigit;
    // Each comma part on its own: a part may leave one range open, never two.
    std::string narrow;
    // The range parser takes narrow text. Each unit outside ASCII becomes one "?", so it cannot
    // turn into a digit or a comma by being cut to a byte.
    for (char16_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    size_t start = 0;
    // The comparison includes the end, so the part after a trailing comma is parsed too, even
    // though it is empty. For "1,3" the start goes 0, 2, 4, and 4 ends the loop because the size
    // is 3.
    while (start <= narrow.size()) {
        size_t comma = narrow.find(',', start);
        if (comma == std::string::npos) comma = narrow.size();
        std::vector<SPPageRange> ranges;
        ParsePageRanges(narrow.substr(start, comma - start), ranges);
        // The count starts again for each comma part, so two open ends in different parts are
        // accepted while two within one part are refused.
        int open = 0;
        for (const SPPageRange& range : ranges) {
            const bool openStart = range.first == kSPOpenStart;
            const bool openEnd = range.last == kSPOpenEnd;
            // Open ends are marker values and not page numbers, so the order is compared only when
            // both ends are real pages. Equal ends, as in "7-7", are in order.
            if (!openStart && !openEnd && range.first > range.last) return kSPPagesReversed;
            open += (openStart ? 1 : 0) + (openEnd ? 1 : 0);
            if (open >= 2) return kSPPagesTwoOpenRanges;
        }
        start = comma + 1;
    }
    return kSPPagesOk;
}

// A missing list counts as no multi-edit, so callers fall back to the ordinary single-element
// behaviour.
bool IsSPMultiEdit() {
    CSP_ListViewDisplayInfo* list = GetSPListViewDisplayInfo(GetSPListViewInfoMap(), 0);
    return list != nullptr && list->IsMultiEdit();
}

void SwitchOffWhenOn(IDataMgr* data, const char* feature) {
    if (IsCurrentOption(data, feature, "On")) data->SetOptionString(feature, "Off");
}

// Copies straight into the options, one pair after the other. A source that cannot be read leaves
// its twin as it was, so the result can be a mix of old and new values.
void CopySPPaper(IDataMgr* data, const char* const* from, const char* const* to, size_t count) {
    if (data == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
        std::u16string value;
        if (data->GetOptionW(from[i], value) == S_OK) data->SetOptionW(to[i], value);
    }
}

// ---- Paper summary -------------------------------------------------------------------------

std::u16string CEditBox_SPPaperSummary::Line(const std::string& feature) {
    // Builds one "name: value" line of a summary. If the option cannot be read the name still
    // appears with nothing behind the colon; without a data manager the line is empty altogether.
    std::u16string name;
    std::u16string value;
    std::string option;
    if (m_data == nullptr) return {};
    m_data->GetFeatureDisplayNameStr(feature, name);
    if (m_data->GetOptionString(feature, option) == S_OK) {
        std::u16string shown;
        m_data->GetOptionDisplayNameStr(feature, option, shown);
        // A special-page custom size shows its own width and length.
        value =
            feature.rfind("SPPaperSize", 0) == 0 ? SPPaperOptionText(m_data, option, shown) : shown;
    }
    // The access-key marks are taken out of the name because an edit box would show "&" as it
    // stands. The line ends in CR and LF, which a multi-line edit box needs to break a line.
    return WithoutAccessKeys(TranslateText(name)) + u": " + value + u"\r\n";
}

// Describes the front or the back paper. An inserter that is on replaces the three paper lines by
// its own name, except while exceptions are being added; otherwise size, color and type follow in
// that order.
std::u16string CEditBox_SPPaperSummary::PaperText(bool second) {
    const std::string suffix = second ? "2nd" : "";
    const std::string inserter = "SPTray8Inserter" + suffix;
    if (m_data != nullptr && m_data->CstGetValueByName(inserter) != kLevelHidden &&
        IsCurrentOption(m_data, "IsOpenAddExceptionsDialog", "False") &&
        IsCurrentOption(m_data, inserter.c_str(), "On")) {
        std::u16string name;
        m_data->GetFeatureDisplayNameStr(inserter, name);
        return WithoutAccessKeys(TranslateText(name));
    }
    std::u16string text;
    static const char* const kAttributes[] = {"SPPaperSize", "SPPaperColor", "SPPaperType"};
    for (const char* attribute : kAttributes) {
        // The no-change flags carry no "2nd", so one flag governs the same attribute of both
        // papers. With SPPaperColorNoChange on, for example, the color line is missing from the
        // front and the back summary alike.
        const std::string flag = std::string(attribute) + "NoChange";
        if (IsCurrentOption(m_data, flag.c_str(), "On")) continue;
        text += Line(attribute + suffix);
    }
    // With a data manager each line has at least its colon, so an empty text here means that all
    // three attributes are marked no-change.
    if (text.empty() && m_data != nullptr) m_data->LoadDescriptionString(kSPStrNoChangeText, text);
    return text;
}

// The box's identifier decides the content: three names show the job's own paper, two the back
// paper, and any other name falls through to the front paper.
std::u16string CEditBox_SPPaperSummary::ComposeText() {
    const std::string& n = m_name;
    if (n == "EDT_D035_JobSettingReferenceSummary" || n == "EDT_D036_JobSettingReferenceSummary" ||
        n == "EDT_D037_JobSettingReferenceSummary") {
        // The output size only while the job is fitted to another paper; a
        // model without the fitting shows the paper size.
        std::string fitting;
        // A FitToNewPage that cannot be read counts as not fitted, the same as "Off".
        const bool fit = m_data != nullptr &&
                         m_data->GetOptionString("FitToNewPage", fitting) == S_OK &&
                         fitting != "Off";
        // The job's paper type is the one the job is printed on, as the
        // paper tab's summary reads it.
        return Line(fit ? "OutputPaperSize" : "PaperSize") + Line("PaperColor") +
               Line(SummaryPaperTypeFeature(m_data));
    }
    const bool second = n == "EDT_D035_BackCoverPaperSummary" || n == "EDT_D039_SPPaperSummary2nd";
    return PaperText(second);
}

// The text is composed afresh from the options at each refresh and nothing is cached, so a paper
// change made elsewhere shows up without being passed on to this box.
int CEditBox_SPPaperSummary::Refresh(CMsgInfo&) {
    const BYTE flags = GetChangeFlags();
    UpdateTitle();
    SetWindowTextW(m_window, ComposeText().c_str());
    ApplyState();
    return flags;
}

// Ties the box's menu to the state of its select-paper button, so the menu is not offered while
// the button is disabled. Boxes without a row, such as those of the paper dialog and the job
// references, get no menu.
std::string CEditBox_SPPaperSummary::GetMenuName() {
    struct Row {
        const char* box;
        const char* menu;
        const char* button;
    };
    static const Row kRows[] = {
        {"EDT_D035_CoverPaperSummary", "MN_CoverSelectPaper", "BTN_D035_CoverSelectPaper"},
        {"EDT_D035_BackCoverPaperSummary", "MN_BackCoverSelectPaper",
         "BTN_D035_BackCoverSelectPaper"},
        {"EDT_D036_InsertPaperSummary", "MN_InsertSelectPaper", "BTN_D036_InsertSelectPaper"},
        {"EDT_D037_ExceptionPaperSummary", "MN_ExceptionSelectPaper",
         "BTN_D037_ExceptionSelectPaper"},
    };
    for (const Row& row : kRows) {
        if (m_name != row.box) continue;
        std::u16string library;
        UINT id = 0;
        HWND button = nullptr;
        if (GetLayoutResourceId(m_data, row.button, "Resource", library, id))
            button = GetDlgItem(m_dialog, static_cast<int>(id));
        // A button that is not in the layout or the dialog does not block the menu; only one that
        // exists and is disabled does.
        if (button == nullptr || IsWindowEnabled(button)) return row.menu;
        return {};
    }
    return {};
}

// ---- Page lists ----------------------------------------------------------------------------

LONG CCstHandler_InsertOptions::GetFeatureState(const std::string& feature) {
    // The answer does not depend on the feature asked for: during multi-edit every feature behind
    // this handler gets the same state and the wrapped handler is not consulted.
    if (IsSPMultiEdit()) return 8;
    return CCstHandler_Override::GetFeatureState(feature);
}

// Takes the page limits along with the feature. An attribute that is absent or has no digits
// leaves its limit alone, and both begin at 0, so without a maximum CheckPages refuses every page
// above 0. The result tells only whether the base saw a change, not whether the limits moved.
bool CDspInfo_Pages::SetFeature(const std::string& feature) {
    const bool changed = CDspInfo_Text::SetFeature(feature);
    LONG value = 0;
    if (FirstDecimalAttribute(m_data, feature, "*MaxValue:", value)) m_highest = value;
    if (FirstDecimalAttribute(m_data, feature, "*MinValue:", value)) m_lowest = value;
    return changed;
}

CEditBox_Pages::CEditBox_Pages(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                               const std::string& name)
    : CEditBox(info, data, dialog, name) {}

// The display info was given a bare pointer to m_handler. Members of this class are destroyed
// before those of the base, so without this reset the display info would outlive the handler it
// points to.
CEditBox_Pages::~CEditBox_Pages() { m_dspInfo.reset(); }

// The handler has to exist before the display info that takes its pointer, and SetFeature has to
// follow, as it is what loads the page limits. A second call keeps the display info already there
// and only repeats the tooltip and availability steps.
bool CEditBox_Pages::Initialize(CToolTip* toolTip) {
    if (!HasDspInfo()) {
        m_handler = std::make_unique<CCstHandler_InsertOptions>(
            m_data != nullptr ? m_data->GetCstHandler() : nullptr);
        SetDspInfo(std::make_unique<CDspInfo_Pages>(m_data, m_handler.get()));
        if (m_dspInfo) m_dspInfo->SetFeature(LayoutFeature());
    }
    if (toolTip != nullptr && m_window != nullptr) toolTip->AddTool(m_window);
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, nullptr);
        return false;
    }
    return true;
}

// Supplies the limits and the character test for CheckSPPageList. Without a display info both
// limits are 0.
int CEditBox_Pages::CheckPages(const std::u16string& text) {
    const LONG lowest = m_dspInfo ? m_dspInfo->GetMinValue() : 0;
    const LONG highest = m_dspInfo ? m_dspInfo->GetMaxValue() : 0;
    // The lambda captures nothing because it must convert to a plain function pointer; the box
    // reaches it through the context argument instead.
    auto allowed = [](void* self, const std::u16string& t) {
        auto* box = static_cast<CEditBox_Pages*>(self);
        if (!IsStorableText(t)) return false;
        // The checker is built at the first non-empty text and then kept for the life of the box.
        // Without a data manager there is none, and IsStorableText alone decides.
        if (!box->m_checker && box->m_data != nullptr)
            box->m_checker = std::make_unique<CCheckStringCode>(box->m_data->GetDeviceModelMgr(),
                                                                box->GetFeatureName());
        return !box->m_checker || box->m_checker->CheckWideString(t, true);
    };
    return CheckSPPageList(text, lowest, highest, allowed, this);
}

// Bad character, missing digit and out of range share one message; reversed ranges and two open
// ranges each have their own. The caption and text numbers go in pairs, so a new code needs both.
void CEditBox_Pages::ShowPageError(int code) {
    UINT caption = 0;
    UINT text = 0;
    switch (code) {
        case kSPPagesBadCharacter:
        case kSPPagesNoDigit:
        case kSPPagesOutOfRange:
            caption = 4051;
            text = 4052;
            break;
        case kSPPagesReversed:
            caption = 4053;
            text = 4054;
            break;
        case kSPPagesTwoOpenRanges:
            caption = 4055;
            text = 4056;
            break;
        default:
            return;
    }
    CCstMessage_90 message(m_data, MessageContextOf(m_data), m_dialog, GetFeatureName());
    message.ShowEx(caption, text);
}

// Common path for leaving the box and for OK. The result says whether the page list was
// acceptable, which is what Validate hands on; a box without a display info has nothing to check
// and passes.
bool CEditBox_Pages::CheckAndCommit(CMsgInfo* message) {
    if (!m_dspInfo) return true;
    const int code = CheckPages(m_dspInfo->GetText());
    if (code == kSPPagesOk) {
        // A refresh is posted only when the commit reports success and there is a message to carry
        // it; Validate passes none.
        if (m_dspInfo->CommitValue() && message != nullptr) message->PostRefresh();
        return true;
    }
    // The refused text goes; the box shows the stored list again.
    std::u16string stored;
    // If the stored list cannot be read, the box goes back to empty.
    if (m_data != nullptr && m_data->GetOptionW(GetFeatureName(), stored) != S_OK) stored.clear();
    // Held text and window are put back before the message and the focus change, so if the message
    // takes the focus, a check raised by that finds the stored list and not the refused text
    // again.
    m_dspInfo->SetText(stored);
    SetWindowTextW(m_window, stored.c_str());
    ShowPageError(code);
    SetFocus(m_window);
    return false;
}

// Returns 1 in either case; a refused list has already been dealt with inside CheckAndCommit,
// which restores the text and takes the focus back.
int CEditBox_Pages::OnKillFocus(CMsgInfo& message) {
    if (!ShouldValidate(&message)) return 1;
    CheckAndCommit(&message);
    return 1;
}

// A box that is hidden or disabled passes unchecked, so it cannot hold up the dialog over a text
// the user is unable to correct.
bool CEditBox_Pages::Validate() {
    if (GetDisplayState() != kShowNormal) return true;
    return CheckAndCommit(nullptr);
}

// Keeps the held text in step with the window while the user types. Page numbers are not checked
// here, since a half-typed list such as "12-" would be judged too early.
int CEditBox_Pages::OnUpdate(CMsgInfo&) {
    if (!m_dspInfo) return 1;
    const std::u16string text = GetWindowText();
    // OK follows the emptiness of the text at once, without waiting for a refresh to run the
    // button's own ApplyState.
    if (HWND ok = GetDlgItem(m_dialog, IDOK)) EnableWindow(ok, text.empty() ? FALSE : TRUE);
    const DWORD maximum = m_dspInfo->GetMaxLength();
    // A maximum of 0 means no upper limit. With a maximum of 5, a sixth character goes to the
    // other branch, where the edit is undone and the held text stays at five.
    if (text.size() >= m_dspInfo->GetMinLength() && (maximum == 0 || text.size() <= maximum)) {
        if (text != m_dspInfo->GetText()) m_dspInfo->SetText(text);
    } else {
        SendMessageW(m_window, EM_UNDO, 0, 0);
    }
    // Emptying the buffer makes the present text the new starting point. An edit control can undo
    // its own undo, so without this the next EM_UNDO could bring a rejected edit back.
    SendMessageW(m_window, EM_EMPTYUNDOBUFFER, 0, 0);
    return 1;
}

// An insert placed before the job has no page list, so the list is cleared in the window, the held
// text and the stored option. All three must go: CheckAndCommit falls back to the stored option
// and would otherwise show the old pages again.
void CEditBox_Pages::ApplyState() {
    if (IsCurrentOption(m_data, "InsertOptions", "Before") &&
        IsCurrentOption(m_data, "IsOpenAddInsertsDialog", "True")) {
        if (m_window != nullptr) SetWindowTextW(m_window, u"");
        if (m_dspInfo) m_dspInfo->SetText(u"");
        std::string stored;
        if (m_data->GetOptionString(GetFeatureName(), stored) == S_OK && !stored.empty())
            m_data->SetOptionString(GetFeatureName(), "");
    }
    CEditBox::ApplyState();
}

// Released first for the same reason as in CEditBox_Pages: the display info points to the handler
// owned here.
CComboBox_InsertOptions::~CComboBox_InsertOptions() { m_dspInfo.reset(); }

bool CComboBox_InsertOptions::Initialize(CToolTip* toolTip) {
    // The display info is set before the base Initialize runs, so that the base finds the one that
    // goes through this handler.
    if (!HasDspInfo()) {
        m_handler = std::make_unique<CCstHandler_InsertOptions>(
            m_data != nullptr ? m_data->GetCstHandler() : nullptr);
        SetDspInfo(CDspInfo::Create(m_data, LayoutFeature(), m_handler.get()));
    }
    return CComboBox::Initialize(toolTip) && IsFeatureAvailable();
}

// ---- Cover options -------------------------------------------------------------------------

bool CCstHandler_CoverOptions::SwitchesToOnePaper(const std::string& feature,
                                                  const std::string& option) {
    // Compares the requested option with the one still in force, so it gives the right answer only
    // before the change is made. Going from "FrontOnly" to "Both" qualifies; choosing "Both" again
    // does not.
    if (feature != "CoverOptions" || option != "Both") return false;
    return IsCurrentOption(m_data, "CoverOptions", "FrontOnly") ||
           IsCurrentOption(m_data, "CoverOptions", "BothDifferent");
}

// Raises a level of 0 to 1 for a switch to one paper, so that it is not taken for a free change
// and CheckAndSolve gets to add the back paper. A higher level found by the wrapped handler is
// kept.
bool CCstHandler_CoverOptions::CheckAndReset(void* reserved, DWORD reservedValue,
                                             const std::string& feature, const std::string& option,
                                             CWhyCstInfo* why) {
    const bool onePaper = SwitchesToOnePaper(feature, option);
    if (!CCstHandler_Override::CheckAndReset(reserved, reservedValue, feature, option, why))
        return false;
    if (onePaper && why != nullptr && why->GetLevel() < 1) why->SetLevel(1);
    return true;
}

bool CCstHandler_CoverOptions::CheckAndSolve(void* reserved, DWORD reservedValue,
                                             const std::string& feature, const std::string& option,
                                             CFinalSolutionsInfo* finalSolutions) {
    // Asked before the wrapped handler runs, because the answer rests on the old CoverOptions
    // value.
    const bool onePaper = SwitchesToOnePaper(feature, option);
    if (!CCstHandler_Override::CheckAndSolve(reserved, reservedValue, feature, option,
                                             finalSolutions))
        return false;
    if (!onePaper || finalSolutions == nullptr || m_data == nullptr) return true;
    static const char* const kSecond[] = {"SPPaperSize2nd", "SPPaperType2nd", "SPPaperColor2nd",
                                          "SPTray8Inserter2nd", "OpenSPAdvancedPaperSelection2nd"};
    for (const char* twin : kSecond) {
        std::string first(twin);
        // Cuts the three characters "2nd" off, so "SPPaperSize2nd" gives "SPPaperSize". Every name
        // in the table must therefore end in "2nd".
        first.resize(first.size() - 3);
        std::string value;
        // The front value joins the solution and is not written to the options here, so the back
        // paper changes together with the cover option. A front value that cannot be read adds
        // nothing.
        if (m_data->GetOptionString(first, value) == S_OK) finalSolutions->SetSolution(twin, value);
    }
    return true;
}

// The display info goes before the cover handler it points to.
CComboBox_CoverOptions::~CComboBox_CoverOptions() { m_dspInfo.reset(); }

bool CComboBox_CoverOptions::Initialize(CToolTip* toolTip) {
    if (!HasDspInfo()) {
        m_handler = std::make_unique<CCstHandler_CoverOptions>(
            m_data != nullptr ? m_data->GetCstHandler() : nullptr, m_data);
        SetDspInfo(CDspInfo::Create(m_data, LayoutFeature(), m_handler.get()));
    }
    return CComboBox::Initialize(toolTip) && IsFeatureAvailable();
}

// ---- OK and defaults -----------------------------------------------------------------------

void CButton_AddSPPages::ApplyState() {
    // Starts from the ordinary display state and can only turn it to disabled, so a button that is
    // already disabled is never enabled here.
    LONG state = GetDisplayState();
    const char* boxName =
        m_name == "BTN_D036_OK" ? "EDT_D036_InsertPages" : "EDT_D037_ExceptionPages";
    std::u16string library;
    UINT id = 0;
    std::u16string text;
    if (GetLayoutResourceId(m_data, boxName, "Resource", library, id)) {
        // Room for 512 characters and the terminator. Only emptiness matters, so a longer list
        // that is cut short changes nothing.
        char16_t buffer[513] = {};
        GetDlgItemTextW(m_dialog, static_cast<int>(id), buffer, 513);
        text = buffer;
    }
    // Exceptions always need pages, inserts only when placed "After"; an insert with "Before" can
    // be added with an empty box.
    const bool needsPages = (IsCurrentOption(m_data, "IsOpenAddInsertsDialog", "True") &&
                             IsCurrentOption(m_data, "InsertOptions", "After")) ||
                            IsCurrentOption(m_data, "IsOpenAddExceptionsDialog", "True");
    if (text.empty() && needsPages) state = kShowDisabled;
    ShowState(state, nullptr);
}

bool CComboBox_NoChange::Initialize(CToolTip* toolTip) {
    if (!HasDspInfo()) {
        // The choice between the list with and without the no-change entry is made once, when the
        // display info is first created; a later call does not exchange it.
        if (IsMultiEdit())
            SetDspInfo(std::make_unique<CDspInfo_NoChange>(m_data));
        else
            SetDspInfo(std::make_unique<CDspInfo_SPPaper>(m_data));
    }
    SetToolTip(toolTip);
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, nullptr);
        return false;
    }
    return true;
}

// Applies the side effects of picking a paper. The base handles the selection first, because the
// copies below read the stored options.
int CComboBox_NoChange::OnSelEndOk(CMsgInfo& message) {
    CComboBox::OnSelEndOk(message);
    const std::string feature = GetFeatureName();
    static const char* const kFirst[] = {"SPPaperSize", "SPPaperType", "SPPaperColor",
                                         "SPTray8Inserter", "OpenSPAdvancedPaperSelection"};
    static const char* const kSecond[] = {"SPPaperSize2nd", "SPPaperType2nd", "SPPaperColor2nd",
                                          "SPTray8Inserter2nd", "OpenSPAdvancedPaperSelection2nd"};
    const bool both = IsCurrentOption(m_data, "CoverOptions", "Both");
    if (feature == "SPPaperSize" || feature == "SPPaperColor" || feature == "SPPaperType") {
        // Picking a front paper attribute turns both inserters off, and this precedes the copy, so
        // the copy carries the "Off" along. With "Both", choosing SPPaperSize thus gives the back
        // cover the same size, type, color and inserter state.
        SwitchOffWhenOn(m_data, "SPTray8Inserter");
        SwitchOffWhenOn(m_data, "SPTray8Inserter2nd");
        if (both) CopySPPaper(m_data, kFirst, kSecond, 5);
    } else if (feature == "SPPaperSize2nd" || feature == "SPPaperColor2nd" ||
               feature == "SPPaperType2nd") {
        // The same copy in the other direction: with one paper for both covers, a change in the
        // back lists has to reach the front.
        if (both) CopySPPaper(m_data, kSecond, kFirst, 5);
    }
    message.PostRefresh();
    return 1;
}

// The default command runs first; what follows works on the values it has left behind. Without a
// dialog info the sheet kind falls back to 1.
int CButton_DefaultSPPaper::RunDefault() {
    CUICmd_Default_SP command(m_data, m_info != nullptr ? m_info->GetSheetKind() : 1,
                              GetDisplayName());
    command.Execute();
    // Multi-edit sets the flags that read "Off" back to "On" and returns before the copying below,
    // so no front or back paper is overwritten by its twin.
    if (IsMultiEdit()) {
        static const char* const kFlags[] = {"SPPaperSizeNoChange", "SPPaperColorNoChange",
                                             "SPPaperTypeNoChange"};
        for (const char* flag : kFlags)
            if (IsCurrentOption(m_data, flag, "Off")) m_data->SetOptionString(flag, "On");
        // The duplex flag belongs to the exceptions dialog, so the other defaults buttons leave it
        // alone.
        if (m_name == "BTN_D037_Defaults" &&
            IsCurrentOption(m_data, "ExceptionDuplexNoChange", "Off"))
            m_data->SetOptionString("ExceptionDuplexNoChange", "On");
        return 1;
    }
    static const char* const kFirst[] = {"SPPaperSize", "SPPaperType", "SPPaperColor",
                                         "OpenSPAdvancedPaperSelection"};
    static const char* const kSecond[] = {"SPPaperSize2nd", "SPPaperType2nd", "SPPaperColor2nd",
                                          "OpenSPAdvancedPaperSelection2nd"};
    // With one paper for both covers, the side that was just reset is copied over the other. The
    // button's name gives the direction, and other buttons copy nothing.
    if (!IsCurrentOption(m_data, "CoverOptions", "Both")) return 1;
    if (m_name == "BTN_D039_Defaults") CopySPPaper(m_data, kFirst, kSecond, 4);
    if (m_name == "BTN_D039_Defaults2nd") CopySPPaper(m_data, kSecond, kFirst, 4);
    return 1;
}

}  // namespace Zqpf

// ---- The builder ---------------------------------------------------------------------------

namespace Zqpf {

namespace {

// Labels the control's window with its class name and hands the control on. The null test is
// needed because the nothrow new yields null when memory runs out.
template <typename T>
CCtrlBase* NamedControl(T* control, const char16_t* cls) {
    if (control != nullptr) SetDisplayClassName(control->GetWindow(), cls);
    return control;
}

}  // namespace

// Puts the class name both into the new expression and, through "#", into a UTF-16 literal, so the
// label cannot differ from the class created.
#define KEL_SP_NEW(Class, ...) NamedControl(new (std::nothrow) Class(__VA_ARGS__), u"" #Class)

// Matches the identifier exactly and creates the one control that goes with it. A new control
// needs its identifier here, and a summary box with a menu needs a row in GetMenuName as well.
CCtrlBase* CreateSpecialPagesDialogControl(CSystemUIInfo* info, IDataMgr* data,
                                           const std::string& name, HWND dialog,
                                           const std::string& display) {
    const std::string& n = name;
    if (n == "CMB_D035_CoverOptions")
        return KEL_SP_NEW(CComboBox_CoverOptions, info, data, dialog, n);
    if (IsOneOf(n, {"EDT_D035_CoverPaperSummary", "EDT_D035_BackCoverPaperSummary",
                    "EDT_D035_JobSettingReferenceSummary", "EDT_D036_InsertPaperSummary",
                    "EDT_D036_JobSettingReferenceSummary", "EDT_D037_ExceptionPaperSummary",
                    "EDT_D037_JobSettingReferenceSummary", "EDT_D039_SPPaperSummary",
                    "EDT_D039_SPPaperSummary2nd"}))
        return KEL_SP_NEW(CEditBox_SPPaperSummary, info, data, dialog, n);
    if (n == "BTN_D035_CoverSelectPaper")
        return KEL_SP_NEW(CButton_SPSelectPaper, info, data, dialog, n, "DLG_D035_AddCovers",
                          "EDT_D035_CoverPaperSummary");
    if (n == "BTN_D035_BackCoverSelectPaper")
        return KEL_SP_NEW(CButton_SPSelectPaper, info, data, dialog, n, "DLG_D035_AddCovers",
                          "EDT_D035_BackCoverPaperSummary");
    // The insert button passes on the display name it was given, while the cover and exception
    // buttons name their dialog outright.
    if (n == "BTN_D036_InsertSelectPaper")
        return KEL_SP_NEW(CButton_SPSelectPaper, info, data, dialog, n, display,
                          "EDT_D036_InsertPaperSummary");
    if (n == "BTN_D037_ExceptionSelectPaper")
        return KEL_SP_NEW(CButton_SPSelectPaper, info, data, dialog, n, "DLG_D037_AddExceptions",
                          "EDT_D037_ExceptionPaperSummary");
    if (IsOneOf(n, {"BTN_D035_Defaults", "BTN_D036_Defaults", "BTN_D037_Defaults",
                    "BTN_D039_Defaults", "BTN_D039_Defaults2nd"}))
        return KEL_SP_NEW(CButton_DefaultSPPaper, info, data, dialog, n, display);
    if (n == "CMB_D036_InsertOptions")
        return KEL_SP_NEW(CComboBox_InsertOptions, info, data, dialog, n);
    if (n == "EDT_D036_InsertPages" || n == "EDT_D037_ExceptionPages")
        return KEL_SP_NEW(CEditBox_Pages, info, data, dialog, n);
    if (n == "BTN_D036_OK" || n == "BTN_D037_OK")
        return KEL_SP_NEW(CButton_AddSPPages, info, data, dialog, n, display);
    if (IsOneOf(n, {"CMB_D037_ExceptionDuplex", "CMB_D039_SPPaperSize", "CMB_D039_SPPaperColor",
                    "CMB_D039_SPPaperType", "CMB_D039_SPPaperSize2nd", "CMB_D039_SPPaperColor2nd",
                    "CMB_D039_SPPaperType2nd"}))
        return KEL_SP_NEW(CComboBox_NoChange, info, data, dialog, n);
    // Null stands for an identifier not handled here as well as for a failed allocation; the
    // caller cannot tell the two apart.
    return nullptr;
}

#undef KEL_SP_NEW

}  // namespace Zqpf
