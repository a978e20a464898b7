/*
 * Judges the special pages of a job against the device's constraints and publishes the outcome as
 * "True" or "False" options that share the data manager with the ordinary settings. Construction
 * loads the lists of allowed paper sizes and types into a cache; a pass then resets the flags,
 * tests the pages one by one and finishes with the checks that need the whole list. Named sizes
 * and types are judged by membership in a cached list, custom sizes by numbers parsed from the
 * device description. Without a data manager the flag writes do nothing.
 */
#include "ui/specialpages/sp_rule_evaluator.h"

#include <algorithm>
#include <cstring>

#include "framework/base/description/device_description.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/specialpages/sp_element.h"
#include "ui/specialpages/sp_list_view_display_info.h"

namespace Zqpf {

namespace {

// The flags are compared and written as exactly these strings, case included.
const char kTrue[] = "True";
const char kFalse[] = "False";

// The set that ResetRuleFlags returns to "False" before a pass. A flag raised by a rule but absent
// from this list would keep its "True" from one pass to the next, so a new flag has to be entered
// here as well.
const std::vector<const char*> kRuleFlags = {
    "SP_CNST_6624",
    "SP_CNST_6626_2HOLES",
    "SP_CNST_6626_3HOLES",
    "SP_CNST_6626_4HOLES",
    "SP_CNST_6626_COIL",
    "SP_CNST_6697_2HOLES",
    "SP_CNST_6697_3HOLES",
    "SP_CNST_6697_4HOLES",
    "SP_CNST_6697_COIL",
    "SP_CNST_6700_2HOLES",
    "SP_CNST_6700_3HOLES",
    "SP_CNST_6700_4HOLES",
    "SP_CNST_6700_COIL",
    "SP_CNST_6621",
    "SP_CNST_6623",
    "SP_CNST_6627",
    "SP_CNST_6628",
    "SP_CNST_6629",
    "SP_CNST_6630",
    "SP_CNST_6631",
    "SP_CNST_6632",
    "SP_CNST_6633",
    "SP_CNST_6634",
    "SP_CNST_6644",
    "SP_CNST_6646_2HOLES",
    "SP_CNST_6646_3HOLES",
    "SP_CNST_6646_4HOLES",
    "SP_CNST_6646_COIL",
    "SP_CNST_6648_2HOLES",
    "SP_CNST_6648_3HOLES",
    "SP_CNST_6648_4HOLES",
    "SP_CNST_6648_COIL",
    "SP_CNST_6651_2HOLES",
    "SP_CNST_6651_3HOLES",
    "SP_CNST_6651_4HOLES",
    "SP_CNST_6651_COIL",
    "SP_CNST_6868",
    "SP_CNST_6586",
    "SP_CNST_6589",
    "SP_CNST_6595",
    "SP_CNST_6551",
    "SP_CNST_6548",
    "SP_CNST_6618_COVER",
    "SP_CNST_6618_OPTION",
    "SP_CNST_6618_PAPERTYPE",
    "SP_CNST_6553",
    "SP_CNST_6558",
    "SP_CNST_6566",
    "SP_CNST_6569",
    "SP_CNST_6574",
    "SP_CNST_6577",
    "SP_CNST_6580",
    "SP_CNST_6598",
    "SP_CNST_6601",
    "SP_CNST_6604",
    "SP_CNST_6614",
    "SP_CNST_6615",
    "SP_CNST_6616",
    "SP_CNST_6657_Z_FOLD",
    "SP_CNST_6657_TWO_FOLD",
    "SP_CNST_6657_TWO_FOLD_MULTI",
    "SP_CNST_6657_THREE_FOLD",
    "SP_CNST_6659_Z_FOLD",
    "SP_CNST_6659_TWO_FOLD",
    "SP_CNST_6659_TWO_FOLD_MULTI",
    "SP_CNST_6659_THREE_FOLD",
    "SP_CNST_6693_Z_FOLD",
    "SP_CNST_6693_TWO_FOLD",
    "SP_CNST_6693_TWO_FOLD_MULTI",
    "SP_CNST_6693_THREE_FOLD",
    "SP_CNST_6695_Z_FOLD",
    "SP_CNST_6695_TWO_FOLD",
    "SP_CNST_6695_TWO_FOLD_MULTI",
    "SP_CNST_6695_THREE_FOLD",
    "SP_CNST_6664",
    "SP_CNST_6681",
    "SP_CNST_6704",
    "SP_CNST_6729_Z_FOLD",
    "SP_CNST_6729_THREE_FOLD",
    "SP_CNST_6729_TWO_FOLD",
    "SP_CNST_6729_TWO_FOLD_MULTI",
    "SP_CNST_6731_Z_FOLD",
    "SP_CNST_6731_THREE_FOLD",
    "SP_CNST_6731_TWO_FOLD",
    "SP_CNST_6731_TWO_FOLD_MULTI",
    "SP_CNST_6661",
    "SP_CNST_6662",
    "SP_CNST_6663",
    "SP_CNST_6665",
    "SP_CNST_6666",
    "SP_CNST_6667",
    "SP_CNST_6668",
    "SP_CNST_6669",
    "SP_CNST_6670",
    "SP_CNST_6683_2HOLES",
    "SP_CNST_6683_3HOLES",
    "SP_CNST_6683_4HOLES",
    "SP_CNST_6683_COIL",
    "SP_CNST_6685_2HOLES",
    "SP_CNST_6685_3HOLES",
    "SP_CNST_6685_4HOLES",
    "SP_CNST_6685_COIL",
    "SP_CNST_6688_2HOLES",
    "SP_CNST_6688_3HOLES",
    "SP_CNST_6688_4HOLES",
    "SP_CNST_6688_COIL",
    "SP_CNST_6701",
    "SP_CNST_6702",
    "SP_CNST_6703",
    "SP_CNST_6705",
    "SP_CNST_6706",
    "SP_CNST_6707",
    "SP_CNST_6708",
    "SP_CNST_6709",
    "SP_CNST_6710",
    "SP_CNST_6721",
    "SP_CNST_6972",
    "SP_CNST_7017",
    "SP_CNST_7019",
    "SP_CNST_6652_FACEUP",
    "SP_CNST_6652_TOP",
    "SP_CNST_6652_LARGESTACK",
    "SP_CNST_6652_HCSTACK",
    "SP_CNST_6652_FACEDOWN",
    "SP_CNST_6652_MAILBIN",
    "SP_CNST_6654_FACEUP",
    "SP_CNST_6654_TOP",
    "SP_CNST_6654_LARGESTACK",
    "SP_CNST_6654_HCSTACK",
    "SP_CNST_6654_FACEDOWN",
    "SP_CNST_6654_MAILBIN",
    "SP_CNST_6689_FACEUP",
    "SP_CNST_6689_TOP",
    "SP_CNST_6689_LARGESTACK",
    "SP_CNST_6689_HCSTACK",
    "SP_CNST_6689_FACEDOWN",
    "SP_CNST_6689_MAILBIN",
    "SP_CNST_6691_FACEUP",
    "SP_CNST_6691_TOP",
    "SP_CNST_6691_LARGESTACK",
    "SP_CNST_6691_HCSTACK",
    "SP_CNST_6691_FACEDOWN",
    "SP_CNST_6691_MAILBIN",
    "SP_CNST_6724_FACEUP",
    "SP_CNST_6724_TOP",
    "SP_CNST_6724_LARGESTACK",
    "SP_CNST_6724_HCSTACK",
    "SP_CNST_6724_FACEDOWN",
    "SP_CNST_6724_MAILBIN",
    "SP_CNST_6726_FACEUP",
    "SP_CNST_6726_TOP",
    "SP_CNST_6726_LARGESTACK",
    "SP_CNST_6726_HCSTACK",
    "SP_CNST_6726_FACEDOWN",
    "SP_CNST_6726_MAILBIN",
    "SP_CNST_6851",
    "SP_CNST_6852",
    "SP_CNST_7031",
    "SP_CNST_7645",
    "SP_CNST_7108_2HOLES",
    "SP_CNST_7108_3HOLES",
    "SP_CNST_7108_4HOLES",
    "SP_CNST_7108_COIL",
    "SP_CNST_7109_2HOLES",
    "SP_CNST_7109_3HOLES",
    "SP_CNST_7109_4HOLES",
    "SP_CNST_7109_COIL",
    "SP_CNST_7085",
    "SP_CNST_7087",
    "SP_CNST_7102",
    "SP_CNST_7103",
    "SP_CNST_7104",
    "SP_CNST_7105",
    "SP_CNST_7106",
    "SP_CNST_7107",
    "SP_CNST_7079",
    "SP_CNST_7090",
    "SP_CNST_7091",
    "SP_CNST_7092",
    "SP_CNST_7093",
    "SP_CNST_7094",
    "SP_CNST_7095",
    "SP_CNST_7070",
    "SP_CNST_7074",
    "SP_CNST_7096",
    "SP_CNST_7097",
    "SP_CNST_7098",
    "SP_CNST_7099",
    "SP_CNST_7100",
    "SP_CNST_7101",
    "SP_CNST_7081",
    "SP_CNST_7083",
    "SP_CNST_7076",
    "SP_CNST_7078",
    "SP_CNST_7068",
    "SP_CNST_7072",
    "SP_CNST_7110_2HOLES",
    "SP_CNST_7110_3HOLES",
    "SP_CNST_7110_4HOLES",
    "SP_CNST_7110_COIL",
    "SP_CNST_7111_2HOLES",
    "SP_CNST_7111_3HOLES",
    "SP_CNST_7111_4HOLES",
    "SP_CNST_7111_COIL",
    "SP_CNST_7112_2HOLES",
    "SP_CNST_7112_3HOLES",
    "SP_CNST_7112_4HOLES",
    "SP_CNST_7112_COIL",
    "SP_CNST_7113_2HOLES",
    "SP_CNST_7113_3HOLES",
    "SP_CNST_7113_4HOLES",
    "SP_CNST_7113_COIL",
    "SP_CNST_7181_NONE",
    "SP_CNST_7181_TOP",
    "SP_CNST_7181_LARGESTACK",
    "SP_CNST_7181_FACEUP",
    "SP_CNST_7181_FACEDOWN",
    "SP_CNST_7181_HCSTACK",
    "SP_CNST_7181_MAILBIN",
    "SP_CNST_7183_NONE",
    "SP_CNST_7183_TOP",
    "SP_CNST_7183_LARGESTACK",
    "SP_CNST_7183_FACEUP",
    "SP_CNST_7183_FACEDOWN",
    "SP_CNST_7183_HCSTACK",
    "SP_CNST_7183_MAILBIN",
    "SP_CNST_7185_NONE",
    "SP_CNST_7185_TOP",
    "SP_CNST_7185_LARGESTACK",
    "SP_CNST_7185_FACEUP",
    "SP_CNST_7185_FACEDOWN",
    "SP_CNST_7185_HCSTACK",
    "SP_CNST_7185_MAILBIN",
    "SP_CNST_7915",
    "SP_CNST_SC16251",
    "SP_CNST_7965_7966_7967_7968_INDEX1_2",
    "SP_CNST_7965_7966_7967_7968_OHPSHEET",
    "SP_CNST_7965_7966_7967_7968_EXCEPTTHICKTYPE",
    "SP_CNST_6624_6644_6681_THIN_PAPER",
    "SP_CNST_PaperType_CannotInvert",
    "SP_CNST_PaperType_PrePrinted",
    "SP_CNST_PaperType_Tab",
    "SP_CNST_PaperSize_CannotInvert",
    "SP_CNST_PaperType_Coated",
    "SP_CNST_8904",
    "SP_CNST_8905",
    "SP_CNST_8906",
};

// The macros whose option lists the constructor loads. A membership test on a macro that is not in
// the cache answers false both for "in" and for "not in", so a rule using an unlisted name would
// silently stop raising its flag. The beginning of the name also matters, because MacroFeature
// derives the feature from it.
const std::vector<const char*> kCachedMacros = {
    "@CM_PaperType_CanSelectWhen_Punch",
    "@CM_PaperType_CanSelectWhen_CoilPunch",
    "@CM_PaperSize_CanSelectWhen_LEF_PunchHole2",
    "@CM_PaperSize_CanSelectWhen_LEF_PunchHole3",
    "@CM_PaperSize_CanSelectWhen_LEF_PunchHole4",
    "@CM_PaperSize_CanSelectWhen_LEF_PunchHole_Coil",
    "@CM_PaperSize_CanSelectWhen_SEF_PunchHole2",
    "@CM_PaperSize_CanSelectWhen_SEF_PunchHole3",
    "@CM_PaperSize_CanSelectWhen_SEF_PunchHole4",
    "@CM_PaperSize_CanSelectWhen_SEF_PunchHole_Coil",
    "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2",
    "@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2",
    "@CM_PaperType_CanSelectWhen_Staple",
    "@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple1",
    "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple1",
    "@CM_PaperSize_CanSelectWhen_FoldingType_CTriFold",
    "@CM_PaperSize_CanSelectWhen_FoldingType_BiFold",
    "@CM_PaperType_CanSelectWhen_FoldingType_CTriFold",
    "@CM_PaperType_CanSelectWhen_FoldingType_BiFold",
    "@CM_PaperType_CanSelectWhen_FoldingType_FoldAndStaple",
    "@CM_PaperSize_CanOutput_OutputMethod_Top",
    "@CM_PaperSize_CanOutput_OutputMethod_LargeStack",
    "@CM_PaperSize_CanOutput_OutputMethod_HCStack",
    "@CM_PaperSize_CanOutput_OutputMethod_FaceUp",
    "@CM_PaperSize_CanOutput_OutputMethod_FaceDown",
    "@CM_PaperSize_CanOutput_OutputMethod_MailBin",
    "@CM_PaperSize_Small",
    "@CM_PaperSize_Big",
    "@CM_PaperType_CanSelectWhen_Duplex",
    "@CM_PaperType_CanOutput_OutputMethod_FaceUp",
    "@CM_PaperType_CanOutput_OutputMethod_Top",
    "@CM_PaperType_CanOutput_OutputMethod_LargeStack",
    "@CM_PaperType_CanOutput_OutputMethod_HCStack",
    "@CM_PaperType_CanOutput_OutputMethod_FaceDown",
    "@CM_PaperType_CanOutput_OutputMethod_MailBin",
    "@CM_PaperSize_CanSelectWhen_BookletFinishing",
    "@CM_PaperType_CanOutput_OutputMethod_None",
    "@CM_PaperSize_Can_LEF_Rear_Staple",
    "@CM_PaperSize_Can_SEF_Rear_Staple",
    "@CM_PaperSize_Can_LEF_Rear_Staple_And_Only_SEF",
    "@CM_PaperSize_Can_SEF_Rear_Staple_And_Only_LEF",
    "@CM_PaperType_CanSelectWhen_ZFoldHalfSheet",
    "@CM_SPPaperSize_CanSelectBy_SPPaperType_Tab",
    "@CM_SPPaperSize_CanSelectBy_SPPaperType_OHP",
    "@CM_SPPaperSize_CanSelectBy_SPPaperType_ExceptThickType",
    "@CM_PaperSize_Cannot_Invert",
    "@CM_PaperType_Cannot_Invert",
    "@CM_PaperType_Tab",
    "@CM_PaperType_PrePrinted",
    "@CM_PaperType_Coated",
};

// Kept out of the cached list because it yields a numeric range with size clauses rather than a
// list of options; ReadCustomSizeMacro takes it from the device description instead.
const char kCustomStapleMacro[] = "@CM_PaperSize_Custom_CanSelectWhen_Staple";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The feature a cached macro is evaluated for.
const char* MacroFeature(const std::string& macro) {
    // The second prefix covers macros that are named after a size but answer with paper types:
    // "@CM_SPPaperSize_CanSelectBy_SPPaperType_Tab" gives "PaperType", whereas
    // "@CM_PaperSize_Small" falls through to "PaperSize".
    if (StartsWith(macro, "@CM_PaperType_") ||
        StartsWith(macro, "@CM_SPPaperSize_CanSelectBy_SPPaperType_")) {
        return "PaperType";
    }
    return "PaperSize";
}

// Blanks, one sign, then digits up to the first other character; no digit
// gives 0 and a value beyond 32 bits saturates.
LONG ReadDecimal(const std::string& text, size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::int64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // The cap is 2^31, one above the largest positive result, so that "-2147483648" survives
        // the negation below; the final clamp brings a positive 2^31 down to 2147483647. Capping
        // at each digit also keeps the product within 64 bits.
        value = std::min<std::int64_t>(value * 10 + (text[pos] - '0'), std::int64_t{1} << 31);
        ++pos;
    }
    if (negative) value = -value;
    return static_cast<LONG>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

const std::vector<const char*>& CSPRuleEvaluator::RuleFlags() { return kRuleFlags; }
const std::vector<const char*>& CSPRuleEvaluator::CachedMacros() { return kCachedMacros; }

// Fills the cache before a rule can consult it. With a null manager the entries are still created,
// all of them empty.
CSPRuleEvaluator::CSPRuleEvaluator(IDataMgr* data) : m_data(data) {
    // Every cached macro gets an entry, an empty one when the description
    // lacks it: the rules then treat every value as excluded by it.
    for (const char* macro : kCachedMacros) {
        std::vector<std::string> options;
        if (m_data != nullptr) m_data->CstEvaluateMacro(macro, MacroFeature(macro), options);
        m_cache.Set(macro, options);
    }
}

// Has to run before the pages are tested: the list-based tests can raise a flag but do not lower
// it, so a "True" left from an earlier pass would otherwise stand.
void CSPRuleEvaluator::ResetRuleFlags() {
    if (m_data == nullptr) return;
    for (const char* flag : kRuleFlags) m_data->SetOptionString(flag, kFalse);
}

// True for the exact text "False". Without a manager the answer is false, so a false result does
// not prove that the flag is "True".
bool CSPRuleEvaluator::IsFlagFalse(const char* flag) {
    if (m_data == nullptr) return false;
    std::string value;
    m_data->GetOptionString(flag, value);
    return value == kFalse;
}

void CSPRuleEvaluator::SetFlag(const char* flag) {
    if (m_data != nullptr) m_data->SetOptionString(flag, kTrue);
}

// Raises the flag through the constraint engine's option check, where SetFlag writes the option
// directly. With no handler the flag keeps its present value; there is no fallback to a direct
// write.
void CSPRuleEvaluator::ChangeFlagQuietly(const char* flag) {
    if (m_data == nullptr) return;
    // Without a constraint handler the change cannot go through the engine.
    ICstHandler* handler = m_data->GetCstHandler();
    if (handler != nullptr) m_data->CheckOptionChange(flag, kTrue, handler);
}

// Copies the text the source holds at this moment, so the rule behind the source flag must have
// run first. Later changes to the source do not reach the mirror.
void CSPRuleEvaluator::CopyFlag(const char* source, const char* mirror) {
    if (m_data == nullptr) return;
    std::string value;
    m_data->GetOptionString(source, value);
    m_data->SetOptionString(mirror, value);
}

// ---- Shared element tests ----------------------------------------------------------

bool CSPRuleEvaluator::IsNotInMacroList(const std::string& macro, const std::string& value) const {
    const std::vector<std::string>* list = m_cache.Find(macro);
    // An unknown macro is no evidence against the value, so the answer is false. An empty list
    // differs: it is found, holds nothing, and makes every value count as missing.
    if (list == nullptr) return false;
    return std::find(list->begin(), list->end(), value) == list->end();
}

// Not the plain negation of IsNotInMacroList: for a macro without a cache entry both return false.
// Callers that combine two lists must therefore check that the entries exist.
bool CSPRuleEvaluator::IsInMacroList(const std::string& macro, const std::string& value) const {
    const std::vector<std::string>* list = m_cache.Find(macro);
    if (list == nullptr) return false;
    return std::find(list->begin(), list->end(), value) != list->end();
}

// Leaves the flag alone when the size is listed, so over a list of pages one unlisted size is
// enough to raise it and a later listed one does not clear it.
void CSPRuleEvaluator::SetFlagIfSizeNotInMacro(const CSPElement* page, const char* flag,
                                               const char* macro) {
    if (page == nullptr) return;
    if (IsNotInMacroList(macro, page->GetPaperSize())) SetFlag(flag);
}

// The counterpart for paper types; the macro passed should be one that was cached for the
// "PaperType" feature, otherwise types would be compared with sizes.
void CSPRuleEvaluator::SetFlagIfTypeNotInMacro(const CSPElement* page, const char* flag,
                                               const char* macro) {
    if (page == nullptr) return;
    if (IsNotInMacroList(macro, page->GetPaperType())) SetFlag(flag);
}

void CSPRuleEvaluator::SetFlagIfSizeNotInMacroGuarded(const CSPElement* page, const char* flag,
                                                      const char* macro) {
    if (page == nullptr) return;
    SetFlagIfSizeNotInMacro(page, flag, macro);
}

void CSPRuleEvaluator::SetFlagIfTypeNotInMacroGuarded(const CSPElement* page, const char* flag,
                                                      const char* macro) {
    if (page == nullptr) return;
    SetFlagIfTypeNotInMacro(page, flag, macro);
}

void CSPRuleEvaluator::SetFlagIfSizeInNeitherMacro(const CSPElement* page, const char* flag,
                                                   const char* lef, const char* sef) {
    // Both lists must exist. IsInMacroList answers false for a missing one, so without this check
    // an absent list would look like a refusal and raise the flag.
    if (page == nullptr || m_cache.Find(lef) == nullptr || m_cache.Find(sef) == nullptr) return;
    const std::string size = page->GetPaperSize();
    // One edge is enough: a size found in either list passes, and the flag is raised when both
    // refuse it.
    if (!IsInMacroList(lef, size) && !IsInMacroList(sef, size)) SetFlag(flag);
}

// Judges a custom size in two steps. A length or width outside the macro's minimum and maximum
// raises the flag at once; inside that range, the flag is raised when the length clause and the
// width clause both hold, so the clauses describe a forbidden region. The limits keep their
// initial values when the macro cannot be read.
void CSPRuleEvaluator::SetFlagByCustomSizeMacro(const CSPElement* page, const char* flag,
                                                const char* macro) {
    SPCustomSizeLimits limits;
    ReadCustomSizeMacro(macro, limits);
    if (page == nullptr) return;
    // The macro's numbers are thousandths of a millimetre, the page's tenths.
    const std::int64_t length = static_cast<std::int64_t>(page->GetCustomLength()) * 100;
    // Widened before the multiplication so that a large page value cannot overflow 32 bits. A
    // width of 2100 tenths (210 mm) becomes 210000.
    const std::int64_t width = static_cast<std::int64_t>(page->GetCustomWidth()) * 100;
    // The bounds themselves are allowed: with a maximum of 297000, a page of 2970 tenths passes
    // and one of 2971 does not.
    if (length < limits.minLength || length > limits.maxLength || width < limits.minWidth ||
        width > limits.maxWidth) {
        ChangeFlagQuietly(flag);
        return;
    }
    auto clauseHolds = [](const std::string& op, LONG limit, std::int64_t value) {
        // ReadClauseNumber gives 0 for a clause without a readable number, so a limit below 1
        // means there is no usable clause, and the pair cannot hold.
        if (limit < 1) return false;
        // Answered here because CompareLimit does not know "<=" and returns true for operators it
        // does not know.
        if (op == "<=") return value <= limit;
        return CompareLimit(op, limit, value);
    };
    if (clauseHolds(limits.lengthOperator, limits.lengthLimit, length) &&
        clauseHolds(limits.widthOperator, limits.widthLimit, width)) {
        ChangeFlagQuietly(flag);
    } else if (m_data != nullptr) {
        m_data->SetOptionString(flag, kFalse);
    }
}

// Splits on the size keyword: a named size is looked up in the given list, while "SpecifySize"
// says nothing about dimensions and has to be measured.
void CSPRuleEvaluator::SetFlagByStapleSize(const CSPElement* page, const char* flag,
                                           const char* macro) {
    if (page == nullptr) return;
    if (page->GetPaperSize() != "SpecifySize") {
        if (IsNotInMacroList(macro, page->GetPaperSize())) SetFlag(flag);
        return;
    }
    // A custom size is judged by the staple range, whatever list was given.
    SetFlagByCustomSizeMacro(page, flag, kCustomStapleMacro);
}

// As SetFlagByStapleSize, but a named size is accepted when either the `lef` or the `sef` list
// holds it. The custom range is the same for both edges, so neither list plays a part for
// "SpecifySize".
void CSPRuleEvaluator::SetFlagByStapleSizeEdges(const CSPElement* page, const char* flag,
                                                const char* lef, const char* sef) {
    if (page == nullptr) return;
    if (page->GetPaperSize() != "SpecifySize") {
        SetFlagIfSizeInNeitherMacro(page, flag, lef, sef);
        return;
    }
    SetFlagByCustomSizeMacro(page, flag, kCustomStapleMacro);
}

// ---- Custom-size macros ----------------------------------------------------------

void CSPRuleEvaluator::ReadCustomSizeMacro(const std::string& macro, SPCustomSizeLimits& limits) {
    // Two characters are the least that leave a name once the leading "@" is dropped for the
    // lookup. On this and each later early return `limits` stays as the caller passed it.
    if (m_data == nullptr || macro.size() < 2) return;
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    CDeviceDescription_PlugIn* description =
        manager != nullptr ? manager->GetDescription() : nullptr;
    if (description == nullptr) return;
    DxdEntryRef entry;
    if (description->FindEntry(nullptr, &entry, "*ConstraintMacro:", macro.c_str() + 1) != S_OK)
        return;
    DxdEntryRef value;
    // Index 0 takes the first "*Return:" entry below the macro; further ones are not read.
    if (description->FindNth(&entry, &value, "*Return:", 0) != S_OK) return;
    const char* text = nullptr;
    DWORD length = 0;
    if (description->GetValueWithLength(&value, &text, &length) != S_OK || text == nullptr ||
        length == 0)
        return;
    // The length counts the terminator; never read past it.
    ParseCustomSizeReturn(std::string(text, strnlen(text, length)), limits);
}

// Reads a text shaped like "...^...(minW,minL,maxW,maxL)^>=WIDTH(n)^<LENGTH(n)-...". The part
// between the first "^" and the last "-" counts: first the four bounds in parentheses, then the
// clauses, each introduced by its own "^". Fields are stored as they are read, so a text that
// breaks off leaves the earlier ones set and the others untouched.
void CSPRuleEvaluator::ParseCustomSizeReturn(const std::string& value, SPCustomSizeLimits& limits) {
    const size_t caret = value.find('^');
    if (caret == std::string::npos) return;
    const size_t dash = value.rfind('-');
    // A dash before the caret belongs to the leading part and does not end the body; without a
    // dash behind the caret the body runs to the end of the text.
    const size_t end = dash != std::string::npos && dash > caret ? dash : value.size();
    const std::string body = value.substr(caret + 1, end - caret - 1);

    size_t pos = body.find('(');
    if (pos == std::string::npos) return;
    ++pos;
    // The order is that of the text, width before length and minimum before maximum. Reordering
    // the pointers would assign the numbers to the wrong bounds.
    LONG* const range[] = {&limits.minWidth, &limits.minLength, &limits.maxWidth,
                           &limits.maxLength};
    for (int i = 0; i < 4; ++i) {
        *range[i] = ReadDecimal(body, pos);
        // ReadDecimal does not move `pos`, so the separator is searched from the start of the
        // number; whatever follows the digits is skipped with it. The fourth number ends at ")"
        // instead of a comma.
        const size_t next = body.find(i < 3 ? ',' : ')', pos);
        if (next == std::string::npos) return;
        pos = next + 1;
    }
    while (true) {
        const size_t clauseStart = body.find('^', pos);
        if (clauseStart == std::string::npos) return;
        const size_t close = body.find(')', clauseStart + 1);
        // A clause without its ")" ends the reading.
        if (close == std::string::npos) return;
        // The length passed to substr includes the ")", so the clause arrives as ">=WIDTH(210000)"
        // and ReadClauseNumber finds both of its parentheses.
        ParseSizeClause(body.substr(clauseStart + 1, close - clauseStart), limits);
        pos = close + 1;
    }
}

// Takes the operator from the first one or two characters and the dimension from the word inside:
// ">=WIDTH(210000)" sets widthOperator to ">=" and widthLimit to 210000. A clause that starts
// otherwise or names neither dimension changes nothing, and a second clause for the same dimension
// replaces the first.
void CSPRuleEvaluator::ParseSizeClause(const std::string& clause, SPCustomSizeLimits& limits) {
    if (clause.empty()) return;
    std::string op;
    if (clause[0] == '>') {
        op = ">";
    } else if (clause[0] == '<') {
        op = "<";
    } else {
        return;
    }
    if (clause.size() > 1 && clause[1] == '=') op += '=';
    if (clause.find("WIDTH") != std::string::npos) {
        limits.widthLimit = ReadClauseNumber(clause);
        limits.widthOperator = op;
    } else if (clause.find("LENGTH") != std::string::npos) {
        limits.lengthLimit = ReadClauseNumber(clause);
        limits.lengthOperator = op;
    }
}

LONG CSPRuleEvaluator::ReadClauseNumber(const std::string& clause) {
    const size_t open = clause.find('(');
    if (open == std::string::npos) return 0;
    const size_t close = clause.find(')', open + 1);
    // A missing ")" lets the number run to the end of the clause; ReadDecimal stops at the first
    // character that is not a digit anyway.
    const std::string number =
        clause.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    return ReadDecimal(number, 0);
}

// The value stands on the left of the operator: ">=" with limit 210000 holds for 210000 and above.
bool CSPRuleEvaluator::CompareLimit(const std::string& op, std::int64_t limit, std::int64_t value) {
    if (op == ">=") return value >= limit;
    if (op == "<") return value < limit;
    if (op == ">") return value > limit;
    return true;
}

// ---- The pass -------------------------------------------------------------------

bool SPPageMatches(const CSPElement* page, SPPageCondition where) {
    if (page == nullptr) return false;
    const SPElementKind kind = page->GetKind();
    const bool cover = kind == kSPFrontCover || kind == kSPBackCover;
    const bool tray8 = page->GetTray8Inserter() == "On";
    // Any other option text, an empty one included, makes a cover count as printed.
    const bool blank = page->GetCoverPrintingOption() == "Blank";
    switch (where) {
        case SPPageCondition::AnyPage:
            return true;
        case SPPageCondition::AnyCover:
            return cover;
        case SPPageCondition::CoverNotTray8:
            return cover && !tray8;
        case SPPageCondition::BlankCoverNotTray8:
            return cover && blank && !tray8;
        case SPPageCondition::BlankCover:
            return cover && blank;
        case SPPageCondition::PrintedCover:
            return cover && !blank;
        case SPPageCondition::Insert:
            return kind == kSPInsert;
        case SPPageCondition::InsertNotTray8:
            return kind == kSPInsert && !tray8;
        case SPPageCondition::Exception:
            return kind == kSPException;
    }
    return false;
}

void CSPRuleEvaluator::EvaluateAll() {
    // Borrowed pointers: the list keeps ownership, so its elements must not be removed while the
    // pass runs.
    std::vector<const CSPElement*> pages;
    CSP_ListViewDisplayInfo* list = GetSPListViewDisplayInfo(GetSPListViewInfoMap(), 0);
    if (list != nullptr) {
        for (const auto& element : list->GetElements()) pages.push_back(element.get());
    }
    // Called even when there is no list, because the empty pass still resets the flags left by the
    // previous one.
    EvaluatePages(pages);
}

// The order matters: reset first, then the tests of single pages, then the check across pages.
// Null entries are skipped in the loop but remain in the vector handed to EvalTray8UseOver.
void CSPRuleEvaluator::EvaluatePages(const std::vector<const CSPElement*>& pages) {
    ResetRuleFlags();
    bool any = false;
    for (const CSPElement* page : pages) {
        if (page == nullptr) continue;
        any = true;
        EvaluatePage(page);
    }
    EvalTray8UseOver(pages);
    // Raised when at least one real page exists, whatever the tests found. With an empty list, or
    // one of null entries alone, this line does not touch the flag.
    if (any) SetFlag("SP_CNST_7031");
}

}  // namespace Zqpf
