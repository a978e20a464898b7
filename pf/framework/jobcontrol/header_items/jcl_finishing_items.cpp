/*
 * Translates the options for finishing, paper feed and special sheets into PJL settings and job
 * attributes of the header. Each Write first tests the job type or the print-job condition, then
 * reads options by keyword through Read and maps them with a table or a chain of comparisons. An
 * option value that no table or branch lists leaves its line out. Each Write returns true even
 * when it adds nothing, so the result does not tell whether a line was written. The items keep no
 * state between calls.
 */
#include "framework/jobcontrol/header_items/jcl_finishing_items.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "framework/devicemodel/manager/constraint_macro_seam.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/header_items/jcl_option_reads.h"
#include "platform/types.h"

namespace Zqpf {

namespace {

using OptionValue = JclOptionValue;

bool Read(CJclItem& item, const char* feature, std::string& option) {
    return ReadJclOption(item.Manager(), feature, option);
}

// Takes the table by reference so that its length is deduced. The result is null for a value the
// table lacks, and callers test it before they write.
template <size_t N>
const char* Lookup(const OptionValue (&table)[N], const std::string& option) {
    return LookupJclOption(table, option);
}

// The wider gate, used by JOBOFFSET, TRMR and SQFD; the other items here ask IsPrintJobCondition
// instead.
bool NotFaxNorForm(const CJclItem& item) {
    const LONG code = item.GetJobTypeCode();
    return code != kJobFax && code != kJobForm;
}

// True when the macro evaluates and its list does not hold `keyword`: the
// device cannot offset that paper.
bool MacroRefuses(CJclItem& item, const char* macro, const std::string& keyword) {
    // The manager is used without a null check. Both callers run only after JOBOFFSET's Write has
    // tested it; a new caller must do the same.
    IDeviceModelMgr* manager = item.Manager();
    std::vector<std::string> allowed;
    // A macro that cannot be evaluated refuses nothing, so offsetting stays allowed. One that
    // evaluates to an empty list refuses every keyword.
    if (!EvaluateConstraintMacro(manager->GetDescription(), manager, macro, std::string(), allowed))
        return false;
    return std::find(allowed.begin(), allowed.end(), keyword) == allowed.end();
}

// A whole decimal number, sign allowed, within what a description's
// dimension holds (32 bits); anything else counts as unreadable.
bool ParseWhole(const std::string& text, long long& value) {
    if (text.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a stale value would make
    // a good number look unreadable.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // Three failures are caught here: overflow, no digits at all, and text after the number, as in
    // "210mm".
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    if (parsed < -0x7FFFFFFFLL - 1 || parsed > 0x7FFFFFFFLL) return false;
    value = parsed;
    return true;
}

// The first two numbers of a dimension, whether the values hold them as
// one text ("210 297") or one each.
bool ReadTwoNumbers(const std::vector<std::string>& values, long long& a, long long& b) {
    // Collected across all values, so {"210 297"} and {"210", "297"} both give a = 210 and b =
    // 297. An unreadable token before the second number fails the whole read; anything after the
    // second number is not looked at. On failure a and b keep their old values.
    std::vector<long long> numbers;
    for (const std::string& value : values) {
        size_t at = 0;
        while (numbers.size() < 2) {
            at = value.find_first_not_of(" \t,", at);
            if (at == std::string::npos) break;
            const size_t end = value.find_first_of(" \t,", at);
            long long number = 0;
            if (!ParseWhole(value.substr(at, end == std::string::npos ? end : end - at), number))
                return false;
            numbers.push_back(number);
            if (end == std::string::npos) break;
            // Continues at the separator, which the next find_first_not_of skips along with any
            // that follow it.
            at = end;
        }
        if (numbers.size() == 2) break;
    }
    if (numbers.size() < 2) return false;
    a = numbers[0];
    b = numbers[1];
    return true;
}

}  // namespace

// ---- DUPLEX, BINDING -------------------------------------------------------------

bool CJclItem_DUPLEX::Write(std::string& output) {
    if (!IsPrintJobCondition()) return true;
    const char* duplex = nullptr;
    std::string binding;
    std::string option;
    // The order of the branches is the precedence: saving to a mailbox forces one-sided output
    // even for a booklet, and a booklet forces short-edge duplex whatever "Duplex" says.
    if (GetJobTypeCode() == kJobSaveToMailBox) {
        duplex = "OFF";
        binding = "LONGEDGE";
    } else if (OptionEquals("PageLayout", "Booklet")) {
        duplex = "ON";
        binding = "SHORTEDGE";
    } else {
        if (!Read(*this, "Duplex", option)) return true;
        if (option == "None") {
            duplex = "OFF";
            binding = "LONGEDGE";
        } else if (option == "DuplexLongEdge" || option == "DuplexShortEdge") {
            duplex = "ON";
            binding = option == "DuplexLongEdge" ? "LONGEDGE" : "SHORTEDGE";
            // Mixed sizes change only the two-sided forms: "DuplexLongEdge" becomes LONGEDGEADJ,
            // while "None" stays plain LONGEDGE.
            if (OptionEquals("EnableMixSizePrint", "True")) binding += "ADJ";
        } else {
            // An unlisted value leaves before either write, so DUPLEX and BINDING appear together
            // or not at all.
            return true;
        }
    }
    WritePjlSet(output, "DUPLEX", duplex, false);
    WritePjlSet(output, "BINDING", binding, false);
    return true;
}

// ---- BKTP ------------------------------------------------------------------------

bool CJclItem_BKTP::Write(std::string& output) {
    if (!IsPrintJobCondition() || ExtraData() == nullptr) return true;
    std::string option;
    // "PageLayout" and "Divide" can only veto: when unreadable they do not stop the line.
    // "FoldingType" below must be readable and name one of the two multiple folds.
    if (Read(*this, "PageLayout", option) && option != "Booklet") return true;
    if (Read(*this, "Divide", option) && option != "AutoSubsets") return true;
    if (!Read(*this, "FoldingType", option) ||
        (option != "BiFoldMutiple" && option != "BiFoldAndStapleMultiple"))
        return true;
    WriteJobAttr(output, "BKTP", std::to_string(*ExtraData()));
    return true;
}

// ---- JOBOFFSET, OCSN -------------------------------------------------------------

bool CJclItem_JOBOFFSET::PaperTypeAllowsOffset() {
    std::string bin;
    std::string type;
    // "BypassPaperType" is consulted only for the bypass tray. If the bin or the type cannot be
    // read there is nothing to test, and the paper counts as one that can be offset.
    if (!Read(*this, "InputBin", bin)) return true;
    if (!Read(*this, bin == "Bypass" ? "BypassPaperType" : "PaperType", type)) return true;
    return !MacroRefuses(*this, "@CM_PaperType_CanOffset_OutputMethod", type);
}

bool CJclItem_JOBOFFSET::PaperSizeAllowsOffset() {
    std::string size;
    if (!Read(*this, "OutputPaperSize", size)) return true;
    // "SameAsPaperSize" is a reference, not a size, so the macro must be asked about the value of
    // "PaperSize" instead.
    if (size == "SameAsPaperSize" && !Read(*this, "PaperSize", size)) return true;
    return !MacroRefuses(*this, "@CM_PaperSize_CanOffset_OutputMethod", size);
}

bool CJclItem_JOBOFFSET::Write(std::string& output) {
    // The manager test must come before the paper checks, because MacroRefuses dereferences the
    // manager.
    if (!NotFaxNorForm(*this) || Manager() == nullptr) return true;
    bool offset = PaperTypeAllowsOffset() && PaperSizeAllowsOffset();
    std::string option;
    // These three conditions can only switch offsetting off; an option that cannot be read leaves
    // the paper checks' result as it was.
    if (Read(*this, "BookletFinishing", option) && option != "Off") offset = false;
    if (Read(*this, "FoldingType", option) && option != "Off") offset = false;
    if (OptionEquals("OutputBin", "SideTray")) offset = false;

    // A refusal is written before the PDL kind is looked at, so PostScript jobs get the explicit
    // OFF and 0 too.
    if (!offset) {
        WritePjlSet(output, "JOBOFFSET", "OFF", false);
        WriteJobAttr(output, "OCSN", "0");
        return true;
    }
    std::string stacking;
    Read(*this, "OffsetStacking", stacking);  // unreadable counts as empty
    std::string count;
    // Only the per-page and per-collate forms take a count from an option: "PageOffset" of 5 gives
    // PAGES with OCSN 5. SET and ON go out without OCSN.
    if (stacking == "OffsetPerPage") {
        Read(*this, "PageOffset", count);
        WritePjlSet(output, "JOBOFFSET", "PAGES", false);
        WriteJobAttr(output, "OCSN", count);
    } else if (stacking == "OffsetPerCollate") {
        Read(*this, "CollateOffset", count);
        WritePjlSet(output, "JOBOFFSET", "COPIES", false);
        WriteJobAttr(output, "OCSN", count);
    } else if (PdlKindOf() == kPdlPostScript) {
        // PostScript jobs carry only the two counted forms.
    } else if (stacking == "None") {
        WritePjlSet(output, "JOBOFFSET", "OFF", false);
        WriteJobAttr(output, "OCSN", "0");
    } else if (stacking == "OffsetPerSet") {
        WritePjlSet(output, "JOBOFFSET", "SET", false);
    } else if (stacking == "OffsetPerJob") {
        WritePjlSet(output, "JOBOFFSET", "ON", false);
    }
    return true;
}

// ---- TRMR ------------------------------------------------------------------------

LONG CJclItem_TRMR::ComputeTrim() {
    if (Manager() == nullptr) return 0;
    std::string sizeFeature;
    std::string size;
    // "StandardPaperSize" holds the name of another feature, and that feature's value is the size
    // whose "PaperDimension" is looked up under "PaperSize".
    if (!Read(*this, "StandardPaperSize", sizeFeature) || sizeFeature.empty() ||
        !Read(*this, sizeFeature.c_str(), size))
        return 0;
    std::vector<std::string> values;
    long long a = 0;
    long long b = 0;
    if (Manager()->GetOptionDDAttribute("PaperSize", size, "PaperDimension", values) != S_OK ||
        !ReadTwoNumbers(values, a, b))
        return 0;
    // The longer side is rounded to whole hundreds, halved and reduced by the trim width, with
    // both divisions cutting off fractions. For sides 21000 and 29700 and a trim width of 140:
    // 29750 / 100 = 297, 297 / 2 = 148, 148 - 140 = 8.
    LONG trimWidth = 0;
    if (Manager()->GetOptionInt("TrimWidth", &trimWidth) != S_OK) return 0;
    // Wide arithmetic, so that no dimension or trim width can wrap.
    const long long trim = (std::max(a, b) + 50) / 100 / 2 - trimWidth;
    if (trim <= 0) return 0;
    // A strongly negative trim width adds to the result and can take it past the 32-bit limit, so
    // it is capped before the cast.
    return static_cast<LONG>(std::min<long long>(trim, 0x7FFFFFFF));
}

bool CJclItem_TRMR::Write(std::string& output) {
    if (!NotFaxNorForm(*this)) return true;
    std::string option;
    if (!Read(*this, "BookletTrim", option)) return true;
    if (option == "Off") {
        WriteJobAttr(output, "TRMR", "0");
        return true;
    }
    // A result of 0 stands for unreadable input or nothing left to trim, and writes no line; the
    // value "0" is sent only for "Off".
    const LONG trim = ComputeTrim();
    if (trim > 0) WriteJobAttr(output, "TRMR", std::to_string(trim));
    return true;
}

// ---- SQFD ------------------------------------------------------------------------

bool CJclItem_SQFD::Write(std::string& output) {
    if (!NotFaxNorForm(*this)) return true;
    static const OptionValue kLevels[] = {{"Stronger", "LEVEL5"},
                                          {"Strong", "LEVEL4"},
                                          {"Normal", "LEVEL3"},
                                          {"Weak", "LEVEL2"},
                                          {"Weaker", "LEVEL1"}};
    std::string option;
    if (!Read(*this, "SquareFold", option)) return true;
    // "Off" settles the item without looking at "Strength"; any other readable value leaves the
    // level to "Strength", so "Strong" gives LEVEL4.
    if (option == "Off") {
        WriteJobAttr(output, "SQFD", "OFF");
        return true;
    }
    if (!Read(*this, "Strength", option)) return true;
    if (const char* level = Lookup(kLevels, option)) WriteJobAttr(output, "SQFD", level);
    return true;
}

// ---- PAPERDIRECTION ----------------------------------------------------------------

bool CJclItem_PAPERDIRECTION::Write(std::string& output) {
    if (!IsPrintJobCondition()) return true;
    std::string feed;
    // An unreadable feed direction is taken as "LR", while an unreadable orientation below drops
    // the line.
    if (!Read(*this, "pfsst_FeedDirection", feed)) feed = "LR";
    std::string orientation;
    if (!Read(*this, "BypassFeedOrientation", orientation)) return true;
    // The device's feed direction turns the meaning of the tray's
    // orientation: which edge of the sheet leads.
    const bool sideFeed = feed == "LR" || feed == "RL";
    // With feed "LR", "Portrait" gives LEF and "Landscape" SEF; any feed other than "LR" or "RL"
    // swaps the two. Another orientation leaves this null and nothing is written.
    const char* value = nullptr;
    if (orientation == "Portrait")
        value = sideFeed ? "LEF" : "SEF";
    else if (orientation == "Landscape")
        value = sideFeed ? "SEF" : "LEF";
    if (value != nullptr) WritePjlSet(output, "PAPERDIRECTION", value, false);
    return true;
}

// ---- SPSE ------------------------------------------------------------------------

bool CJclItem_SPSE::Write(std::string& output) {
    if (!IsPrintJobCondition()) return true;
    static const OptionValue kTrays[] = {{"Printer", "AUTO"},
                                         {"Display", "OFF"},
                                         {"BypassTray", "SMH"},
                                         {"Nearest", "NEAR2"},
                                         {"EqualLarger", "BIG1"}};
    std::string option;
    // A tab shift takes precedence over the tray choice: it forces SMH, the value "BypassTray"
    // also maps to, and "SubstituteTray" is not read.
    if (Read(*this, "TabMarginShift", option) && option != "NoShift") {
        WriteJobAttr(output, "SPSE", "SMH");
        return true;
    }
    if (!Read(*this, "SubstituteTray", option)) return true;
    if (const char* value = Lookup(kTrays, option)) WriteJobAttr(output, "SPSE", value);
    return true;
}

// ---- SLIPSHEET, SLIPSHEETFEEDER ----------------------------------------------------

void CJclItem_SLIPSHEET::WriteSheet(std::string& output, const char* value) {
    // Variants of a tray share one feeder name, so "Tray6A3HCF35" and "Tray6" both give TRAY6.
    static const OptionValue kFeeders[] = {
        {"Auto", "AUTO"},       {"Tray1", "TRAY1"},        {"Tray2", "TRAY2"},
        {"Tray3", "TRAY3"},     {"Tray3HC", "TRAY3"},      {"Tray4", "TRAY4"},
        {"Tray4HC", "TRAY4"},   {"Tray6", "TRAY6"},        {"Tray6A3", "TRAY6"},
        {"Tray6HCF2", "TRAY6"}, {"Tray6A3HCF35", "TRAY6"}, {"Tray6A3HCF31", "TRAY6"},
        {"Tray7", "TRAY7"},     {"Tray7A3", "TRAY7"},      {"Bypass", "SMH"}};
    // Written before the tray is read, so an unknown tray costs only the feeder line.
    WritePjlSet(output, "SLIPSHEET", value, false);
    std::string tray;
    if (!Read(*this, "OHPPaperTray", tray)) return;
    if (const char* feeder = Lookup(kFeeders, tray))
        WritePjlSet(output, "SLIPSHEETFEEDER", feeder, false);
}

bool CJclItem_SLIPSHEET::Write(std::string& output) {
    if (!IsPrintJobCondition() || Manager() == nullptr) return true;
    LONG copies = 0;
    // Any readable count other than 1 ends here with OFF, in every PDL kind. An unreadable count
    // does not block the sheets.
    if (Manager()->GetOptionInt("Copies", &copies) == S_OK && copies != 1) {
        // Sheets go between transparencies of a single copy only.
        WritePjlSet(output, "SLIPSHEET", "OFF", false);
        return true;
    }
    std::string option;
    // GWL splits the choice over two options, on or off and then blank or printed, while PCL XL
    // has both in "SeparatorOptions". Other PDL kinds write nothing from here on.
    if (PdlKindOf() == kPdlGwl) {
        if (!Read(*this, "OHPInsertEnabled", option)) return true;
        if (option == "Off") {
            WritePjlSet(output, "SLIPSHEET", "OFF", false);
        } else if (option == "On") {
            if (!Read(*this, "OHPInsertPrint", option)) return true;
            if (option == "Blank")
                WriteSheet(output, "BLANK");
            else if (option == "Printed")
                WriteSheet(output, "COPY");
        }
    } else if (PdlKindOf() == kPdlPclXl) {
        if (!Read(*this, "SeparatorOptions", option)) return true;
        if (option == "None")
            WritePjlSet(output, "SLIPSHEET", "OFF", false);
        else if (option == "Blank")
            WriteSheet(output, "BLANK");
        else if (option == "Printed")
            WriteSheet(output, "COPY");
    }
    return true;
}

// ---- SPRT ------------------------------------------------------------------------

bool CJclItem_SPRT::Write(std::string& output) {
    if (!IsPrintJobCondition()) return true;
    // As with the slip-sheet feeders, tray variants fold into one name: "Tray7A3" gives INTRAY7.
    // "NoSeparators" is sent as an explicit NONE, whereas an unlisted value sends nothing.
    static const OptionValue kSeparators[] = {
        {"NoSeparators", "NONE"},    {"Tray1", "INTRAY1"},     {"Tray2", "INTRAY2"},
        {"Tray3", "INTRAY3"},        {"Tray3HC", "INTRAY3"},   {"Tray4", "INTRAY4"},
        {"Tray4HC", "INTRAY4"},      {"Tray5", "INTRAY5"},     {"Tray6", "INTRAY6"},
        {"Tray6A3", "INTRAY6"},      {"Tray6HCF2", "INTRAY6"}, {"Tray6A3HCF35", "INTRAY6"},
        {"Tray6A3HCF31", "INTRAY6"}, {"Tray7", "INTRAY7"},     {"Tray7A3", "INTRAY7"},
        {"Tray8", "INTRAY8"}};
    std::string option;
    if (!Read(*this, "Separators", option)) return true;
    if (const char* value = Lookup(kSeparators, option)) WriteJobAttr(output, "SPRT", value);
    return true;
}

}  // namespace Zqpf
