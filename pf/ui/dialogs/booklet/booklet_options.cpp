/*
 * Keeps booklet, folding and shift controls in step with one another through the settings stored
 * in the data manager, which handlers read anew at each question. A handler asks the wrapped rules
 * first and then adjusts their answer: some dim or hide a control, others mark a change that
 * breaks the subset limit and propose a lower sheet count. The limit is also kept from the other
 * side, where a sheet count that is too high switches finishing and folding off. Tab templates
 * write a forced value and unit into the same settings, and the centre margin converts between
 * stored and shown numbers.
 */
#include "ui/dialogs/booklet/booklet_options.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "framework/constraint/cst_info.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"

namespace Zqpf {

namespace {

// Held as long long so that the std::min calls compare in 64 bits before the result is narrowed to
// LONG.
constexpr long long kLongMax = std::numeric_limits<LONG>::max();
// RaiseAction compares these by size, so a larger number is the stronger action.
constexpr LONG kActionSilentChange = 1;
constexpr LONG kActionSelectionChange = 3;
constexpr LONG kActionDimOut = 8;
constexpr LONG kActionHide = 9;

// What the group rule answers, unless the wrapped rules hide the control
// already: a group rule never shows what the description hides.
LONG Override(LONG wrapped, LONG rule) { return wrapped == kActionHide ? wrapped : rule; }

// Raises the explanation's action to `action` unless the wrapped rules
// asked for a stronger one; a refusal stays a refusal.
void RaiseAction(CWhyCstInfo* why, LONG action) {
    if (why == nullptr) return;
    if (why->GetLevel() < action) why->SetLevel(action);
}

// The folding types of each group title, in pairs.
constexpr const char* kBiFoldSingle[] = {"BiFoldSingleInside", "BiFoldSingleOutside", nullptr};
constexpr const char* kBiFoldMultiple[] = {"BiFoldMutiple", "BiFoldAndStapleMultiple", nullptr};
constexpr const char* kCTriFoldSingle[] = {"CTriFoldSingleInside", "CTriFoldSingleOutside",
                                           nullptr};
constexpr const char* kZTriFoldSingle[] = {"ZTriFoldSingleInside", "ZTriFoldSingleOutside",
                                           nullptr};

}  // namespace

// ---- The subset limit and its numbers -------------------------------------------------

LONG GetMaxBookletNumber(IDataMgr* data) {
    std::string option;
    // An unreadable maximum gives 0, and then one sheet per subset is already over the limit.
    if (data == nullptr || data->GetOptionString("MaxBookletNumber", option) != S_OK) return 0;
    const size_t underscore = option.rfind('_');
    const std::string number =
        underscore == std::string::npos ? option : option.substr(underscore + 1);
    long long value = 0;
    // Reading stops at the first character that is not a digit: "A_16x" leaves "16x" after the
    // underscore and gives 16, while "A_x" gives 0.
    for (char c : number) {
        if (c < '0' || c > '9') break;
        // Capping at each digit keeps value * 10 + 9 within 64 bits, so an overlong number ends at
        // the largest LONG instead of overflowing.
        value = std::min<long long>(value * 10 + (c - '0'), kLongMax);
    }
    return static_cast<LONG>(value);
}

// Tests the settings as stored, so it fits after a change has been written; LimitBrokenWith
// answers the same question before the write. A count equal to the maximum is within the limit.
bool IsSubsetLimitExceeded(IDataMgr* data) {
    return IsCurrentOption(data, "PageLayout", "Booklet") &&
           IsCurrentOption(data, "Divide", "CustomSubsets") &&
           IsCurrentOption(data, "BookletFinishing", "FoldAndStaple") &&
           OptionIntOrZero(data, "SheetsPerSubsets") > GetMaxBookletNumber(data);
}

LONG CenterMarginInchesToStored(LONG hundredthsInch) {
    // 1/100 inch = 254 micrometres; rounded half up to whole millimetres.
    const long long micrometres = std::llabs(static_cast<long long>(hundredthsInch)) * 254;
    // An entry of 0.50 inch arrives as 50: 12700 micrometres, plus 500 and divided by 1000 gives
    // 13 millimetres, stored as 130.
    const long long millimetres = (micrometres + 500) / 1000;
    // The cap matters for very large entries, whose result in tenths of a millimetre no longer
    // fits a LONG.
    return static_cast<LONG>(std::min<long long>(millimetres * 10, kLongMax));
}

LONG CenterMarginStoredToInches(LONG tenthsMillimetre, bool cut) {
    // Tenths of a millimetre to 1/100000 inch, then to the tenth of an inch
    // (rounded half up unless cut), shown in hundredths.
    long long inchUnits = std::llabs(static_cast<long long>(tenthsMillimetre)) * 100000 / 254;
    // Half of a tenth of an inch is added before the division cuts. A stored 70 becomes 27559
    // units: rounded, 32559 / 10000 gives 3 and shows 30; cut, it gives 2 and shows 20.
    if (!cut) inchUnits += 5000;
    return static_cast<LONG>(std::min<long long>(10 * (inchUnits / 10000), kLongMax));
}

// Zero is a real forced value, so "nothing forced" has to be negative and callers test for >= 0.
// Both templates force 12.7 millimetres, which is half an inch.
LONG TabTemplateShiftValue(const std::string& option) {
    if (option == "LetterTemplate" || option == "A4Template") return 127;
    if (option == "NoShift") return 0;
    return -1;
}

// "NoShift" forces the value 0 but no unit, so it falls through to the empty string here.
const char* TabTemplateUnit(const std::string& option) {
    if (option == "LetterTemplate") return "Inches";
    if (option == "A4Template") return "Millimeter";
    return "";
}

// The arrays are static and end with a null pointer; callers walk them to that end and must not
// free them.
const char* const* FoldingGroupOptions(const std::string& titleFeature) {
    if (titleFeature == "BiFoldSingleTitle") return kBiFoldSingle;
    if (titleFeature == "BiFoldMultipleTitle") return kBiFoldMultiple;
    if (titleFeature == "CTriFoldSingleTitle") return kCTriFoldSingle;
    if (titleFeature == "ZTriFoldSingleTitle") return kZTriFoldSingle;
    return nullptr;
}

// ---- Handlers ------------------------------------------------------------------------

bool CCstHandler_WithData::Read(const char* feature, std::string& option) const {
    // A missing data manager reads as a failure, so a caller that tests the result keeps the
    // wrapped state.
    return m_data != nullptr && m_data->GetOptionString(feature, option) == S_OK;
}

bool CCstHandler_WithData::Is(const char* feature, const char* option) const {
    return IsCurrentOption(m_data, feature, option);
}

LONG CCstHandler_PrintPositionUnits::GetFeatureState(const std::string& feature) {
    const LONG state = CCstHandler_Override::GetFeatureState(feature);
    // Hiding needs no Override, since a state that is hidden already would give the same answer.
    return Is("PrintPosition", "NotAdjust") ? kActionHide : state;
}

LONG CCstHandler_BookletCreationUnits::GetFeatureState(const std::string& feature) {
    const LONG state = CCstHandler_Override::GetFeatureState(feature);
    std::string layout;
    // Going through Read separates a layout that cannot be read, which changes nothing, from one
    // that is known not to be "Booklet".
    if (Read("PageLayout", layout) && layout != "Booklet") return Override(state, kActionDimOut);
    return state;
}

LONG CCstHandler_BookletCreationUnitsText::GetFeatureState(const std::string& feature) {
    const LONG state = CCstHandler_Override::GetFeatureState(feature);
    return Is("CenterMargin", "Off") ? Override(state, kActionDimOut) : state;
}

LONG CCstHandler_TabMarginShift::GetFeatureState(const std::string& feature) {
    const LONG state = CCstHandler_Override::GetFeatureState(feature);
    // The test runs the other way round from the centre margin label: dimming is the normal case
    // and one option lifts it.
    return Is("TabMarginShift", "Custom") ? state : Override(state, kActionDimOut);
}

bool CCstHandler_SubsetLimit::Check(void* reserved, DWORD reservedValue, const std::string& feature,
                                    const std::string& option, CWhyCstInfo* why,
                                    bool resetPending) {
    if (!CCstHandler_Override::Check(reserved, reservedValue, feature, option, why, resetPending))
        return false;
    // Marking comes after the wrapped check because it compares with the level that check left in
    // the explanation. The change itself is still accepted.
    if (ExceedsSubsetLimit(feature, option)) MarkChange(why);
    return true;
}

bool CCstHandler_SubsetLimit::CheckAndSolve(void* reserved, DWORD reservedValue,
                                            const std::string& feature, const std::string& option,
                                            CFinalSolutionsInfo* finalSolutions) {
    if (!CCstHandler_Override::CheckAndSolve(reserved, reservedValue, feature, option,
                                             finalSolutions))
        return false;
    // Nothing is stored here; the lower count joins the solutions of the same change. With a
    // maximum of 16 and 20 sheets stored, the solution sets "SheetsPerSubsets" to "16".
    if (finalSolutions != nullptr && ExceedsSubsetLimit(feature, option))
        finalSolutions->SetSolution("SheetsPerSubsets",
                                    std::to_string(GetMaxBookletNumber(m_data)));
    return true;
}

// The new option is not stored yet, so the feature named in `changed` is taken as already having
// its limiting option and its own test is skipped. For "Divide" the stored division is ignored,
// but the layout and the finishing must already match.
bool CCstHandler_SubsetLimit::LimitBrokenWith(const char* changed) const {
    const std::string name = changed;
    if (!Is("PageLayout", "Booklet")) return false;
    if (name != "Divide" && !Is("Divide", "CustomSubsets")) return false;
    // Folding with staples needs no booklet finishing of its own.
    if (name != "BookletFinishing" && name != "FoldingType" &&
        !Is("BookletFinishing", "FoldAndStaple"))
        return false;
    return OptionIntOrZero(m_data, "SheetsPerSubsets") > GetMaxBookletNumber(m_data);
}

void CCstHandler_SubsetLimit::MarkChange(CWhyCstInfo* why) {
    RaiseAction(why, kActionSilentChange);
}

bool CCstHandler_Divide::ExceedsSubsetLimit(const std::string& feature, const std::string& option) {
    // The handler can be asked about other features and options, so both are compared before the
    // stored settings are read.
    return feature == "Divide" && option == "CustomSubsets" && LimitBrokenWith("Divide");
}

void CCstHandler_Divide::MarkChange(CWhyCstInfo* why) {
    if (why == nullptr) return;
    if (!Is("PDLKind", "GWL")) {
        RaiseAction(why, kActionSilentChange);
        return;
    }
    // The page-description driver presents it as a choice with its causes.
    const bool refused = why->GetLevel() >= kFirstRefusingAction;
    // `refused` was taken before this raise and so reflects the wrapped rules alone. A refused
    // change keeps the causes it has; the four below are added just to a change that goes through.
    RaiseAction(why, kActionSelectionChange);
    if (refused) return;
    std::string sheets;
    Read("SheetsPerSubsets", sheets);
    why->AddCause("SheetsPerSubsets", sheets, 0);
    why->AddCause("PageLayout", "Booklet", 0);
    why->AddCause("Divide", "CustomSubsets", 0);
    why->AddCause("BookletFinishing", "FoldAndStaple", 0);
}

bool CCstHandler_BookletFinishing::ExceedsSubsetLimit(const std::string& feature,
                                                      const std::string& option) {
    // On another "PDLKind" this is false, so Check leaves the explanation as it is and
    // CheckAndSolve adds no sheet count.
    return Is("PDLKind", "PS") && feature == "BookletFinishing" && option == "FoldAndStaple" &&
           LimitBrokenWith("BookletFinishing");
}

bool CCstHandler_FoldingType::ExceedsSubsetLimit(const std::string& feature,
                                                 const std::string& option) {
    // Passing "FoldingType" also skips the finishing test, so the limit applies even while
    // "BookletFinishing" is stored as "Off".
    return Is("PDLKind", "PS") && feature == "FoldingType" && option == "BiFoldAndStapleMultiple" &&
           LimitBrokenWith("FoldingType");
}

LONG CCstHandler_FoldingType::GetFeatureState(const std::string& feature) {
    const LONG state = CCstHandler_Override::GetFeatureState(feature);
    const char* const* group = FoldingGroupOptions(feature);
    // Features other than the four group titles keep the wrapped state.
    if (group == nullptr || m_data == nullptr) return state;
    CCstOptionsInfo options;
    // The question goes to the data manager about "FoldingType" itself, because a title's state is
    // derived from the options of that feature.
    m_data->CstCollectConstrainedFor(nullptr, 0, "FoldingType", &options);
    for (const char* const* member = group; *member != nullptr; ++member) {
        const auto& list = options.GetList();
        const auto it = std::find_if(list.begin(), list.end(), [&](const COptionEntry& entry) {
            return entry.option == *member;
        });
        // One member that is not listed, or is listed with another action than dimming, is enough
        // to enable the title. If "BiFoldSingleInside" has action 8 and "BiFoldSingleOutside" is
        // missing, the state is 0. That replaces a wrapped dimming too; just a wrapped hide
        // survives Override.
        if (it == list.end() || it->action != kActionDimOut) return Override(state, 0);
    }
    return Override(state, kActionDimOut);
}

// ---- Print position -----------------------------------------------------------------

void CUICmd_Default_PrintPosition::CollectFeatures(std::vector<std::string>& features) {
    // The base has to fill the list first, as the picture is then taken out of it; if it is not
    // there, the erase does nothing.
    CUICmd_Default::CollectFeatures(features);
    features.erase(std::remove(features.begin(), features.end(), "PrintPositionBitmap"),
                   features.end());
}

int CButton_PrintPosition_Default::RunDefault() {
    // Without system information the command falls back to sheet kind 1.
    CUICmd_Default_PrintPosition command(m_data, m_info != nullptr ? m_info->GetSheetKind() : 1,
                                         GetDisplayName());
    return static_cast<int>(command.Execute());
}

// ---- Tab-margin shift ---------------------------------------------------------------

BYTE CRadioButtons_TabMarginShiftUnits::GetChangeFlags() {
    // The base call is made for its effects and its result dropped; the answer is 1 whatever
    // happens below.
    CCtrlWithHandler::GetChangeFlags();
    std::string tab;
    CDspInfo* info = GetDspInfo();
    if (m_data != nullptr && info != nullptr &&
        m_data->GetOptionString("TabMarginShift", tab) == S_OK) {
        const std::string unit = TabTemplateUnit(tab);
        // An empty unit skips the loop, so "Custom" and "NoShift" leave the chosen unit alone.
        for (DWORD i = 0; !unit.empty() && i < info->GetOptionCount(); ++i) {
            // The unit is found by keyword, not by a fixed position. If no option carries it,
            // nothing is selected or written.
            if (info->GetOptionKeyword(i) != unit) continue;
            info->SetSelection(i);
            info->CommitValue();
            break;
        }
    }
    return 1;
}

int CSpinEditBox_TabMarginShiftValue::Refresh(CMsgInfo& message) {
    std::string tab;
    if (m_data != nullptr && m_data->GetOptionString("TabMarginShift", tab) == S_OK) {
        const LONG forced = TabTemplateShiftValue(tab);
        // This precedes the base refresh so that the refresh works on the forced value. "NoShift"
        // writes 0; "Custom" gives -1 and writes nothing.
        if (forced >= 0) m_data->SetOptionInt("TabMarginShiftValue", forced);
    }
    return CCtrlWithHandler::Refresh(message);
}

int CComboBox_TabMarginShift::OnSelEndOk(CMsgInfo& message) {
    // CB_GETCURSEL answers -1 when no row is selected; the range test below drops that and keeps
    // the cast to int exact.
    const LRESULT row = SendDlgItemMessageW(m_dialog, m_controlId, CB_GETCURSEL, 0, 0);
    if (m_dspInfo && row >= 0 && row <= 0x7fffffff) {
        // Rows and options are numbered separately: OnUserSelect takes the row, while the keyword,
        // the bounds test and OnOptionSelected take the option.
        const DWORD option = RowOption(static_cast<int>(row));
        // Read before OnUserSelect, which may move the selection.
        const DWORD current = m_dspInfo->GetSelection();
        if (option < m_dspInfo->GetOptionCount()) {
            std::u16string context;
            if (m_data != nullptr) m_data->GetLayoutText("String", context);
            CCstMessageCreator creator(m_data, context, m_dialog);
            const bool changed = m_dspInfo->OnUserSelect(&creator, static_cast<DWORD>(row));
            // Choosing the current option again counts as well, so its template value is written
            // again even when OnUserSelect reports no change.
            if (changed || option == current) {
                OnOptionSelected(option);
                const LONG forced = TabTemplateShiftValue(m_dspInfo->GetOptionKeyword(option));
                if (forced >= 0 && m_data != nullptr)
                    m_data->SetOptionInt("TabMarginShiftValue", forced);
            }
        }
    }
    // Posted on each path, also when the choice was not taken.
    message.PostRefresh();
    return 1;
}

// ---- Booklet creation ----------------------------------------------------------------

int CEditBox_SheetsPerSubsets::OnKillFocus(CMsgInfo& message) {
    // The base handles the loss of focus first, so the limit is tested on the settings as they
    // stand afterwards.
    const int result = CEditBox_Value::OnKillFocus(message);
    if (IsSubsetLimitExceeded(m_data)) {
        // Here the sheet count wins and the finishing gives way, the reverse of the handlers
        // above. Folding is switched off with it, since a folding type can staple too.
        m_data->SetOptionString("BookletFinishing", "Off");
        m_data->SetOptionString("FoldingType", "Off");
    }
    return result;
}

LONG CSpinEditBox_CenterMarginWidth::ToInternal(LONG shown) {
    switch (GetDisplayUnits(*this)) {
        case 0:
            // In this unit the shown number is the stored one, in tenths of a millimetre, so
            // ToDisplay passes it through as well.
            return shown;
        case 1:
            return CenterMarginInchesToStored(shown);
        default:
            // Points keep the generic conversion rather than losing the width.
            return CSpinEditBox_Decimal::ToInternal(shown);
    }
}

LONG CSpinEditBox_CenterMarginWidth::ToDisplay(LONG stored) {
    switch (GetDisplayUnits(*this)) {
        case 0:
            return stored;
        case 1: {
            // At the range's ends the value is cut, so that the shown number
            // stays inside the range.
            const CDspInfo* info = GetDspInfo();
            // With a maximum of 70, rounding would show 30, which is 0.3 inch or 7.62 millimetres
            // and beyond the end; cutting shows 20. Without display information the range is
            // unknown and the value is rounded.
            const bool cut =
                info != nullptr && (stored >= info->GetMaxValue() || stored <= info->GetMinValue());
            return CenterMarginStoredToInches(stored, cut);
        }
        default:
            return CSpinEditBox_Decimal::ToDisplay(stored);
    }
}

}  // namespace Zqpf
