/*
 * Turns layout and finishing options into job attribute lines. Each Write first checks the job
 * type or page language where that matters, then reads its options from the device model and maps
 * the keyword to the word of the line. It returns true once its line is written, and false with
 * the output untouched. The booklet items share IsFinishedBooklet, so subset size and binding edge
 * stay silent for a print job whose booklet line says OFF.
 */
#include "framework/jobcontrol/header_items/jcl_layout_items.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "framework/jobcontrol/header_items/jcl_option_reads.h"
#include "framework/jobcontrol/job_info_block.h"

namespace Zqpf {

namespace {

// A model without the layout feature makes booklets; a booklet is finished
// unless its finishing is expressly off.
bool IsFinishedBooklet(IDeviceModelMgr* manager) {
    // Only a successful read can make this false. With a null manager both reads fail and the
    // answer is true, so callers still have to check their own reads.
    std::string layout, finishing;
    if (ReadJclOption(manager, "PageLayout", layout) && layout != "Booklet") return false;
    return !ReadJclOption(manager, "BookletFinishing", finishing) || finishing != "Off";
}

// One table row: the option keyword and the word sent for it.
struct ValueRow {
    const char* option;
    const char* value;
};

// The value of the first row whose option equals `option`, else null.
template <size_t N>
const char* Lookup(const ValueRow (&rows)[N], const std::string& option) {
    // The comparison is exact and case-sensitive, so a table must spell each keyword just as the
    // device model gives it.
    for (const ValueRow& row : rows)
        if (option == row.option) return row.value;
    return nullptr;
}

// Writes the value the option maps to; false without a match or a read.
template <size_t N>
bool WriteMapped(CJclItem& item, std::string& output, const char* code, const char* feature,
                 const ValueRow (&rows)[N]) {
    std::string option;
    if (!ReadJclOption(item.Manager(), feature, option)) return false;
    // A keyword missing from the table writes no line, so a new option value stays silent until it
    // gets a row.
    const char* value = Lookup(rows, option);
    if (value == nullptr) return false;
    item.WriteJobAttr(output, code, value);
    return true;
}

}  // namespace

bool CJclItem_BKLT::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    // A print job without a finished booklet still gets an explicit OFF line, unlike the two
    // booklet items below.
    if (!IsFinishedBooklet(Manager())) {
        WriteJobAttr(output, "BKLT", "OFF");
        return true;
    }
    static const ValueRow kDivide[] = {{"NoSubsets", "NONEDIVIDE"},
                                       {"AutoSubsets", "AUTODIVIDE"},
                                       {"CustomSubsets", "MANUALDIVIDE"}};
    return WriteMapped(*this, output, "BKLT", "Divide", kDivide);
}

bool CJclItem_BKDN::Write(std::string& output) {
    if (!IsPrintJobCondition() || !IsFinishedBooklet(Manager())) return false;
    std::string divide;
    if (!ReadJclOption(Manager(), "Divide", divide)) return false;
    if (divide == "AutoSubsets") {
        std::string keyword;
        if (!ReadJclOption(Manager(), "MaxBookletNumber", keyword)) return false;
        // The size is whatever follows the last underscore, so a keyword ending in "_20" writes
        // 20. Without an underscore there is no number to send and no line is written.
        const size_t underscore = keyword.rfind('_');
        if (underscore == std::string::npos) return false;
        WriteJobAttr(output, "BKDN", keyword.substr(underscore + 1));
        return true;
    }
    if (divide == "CustomSubsets") {
        LONG sheets = 0;
        // The manager is used directly here; this relies on the successful read of Divide above,
        // which proves it is not null.
        if (Manager()->GetOptionInt("SheetsPerSubsets", &sheets) != S_OK) return false;
        // The device field holds two digits; a cut number would name another
        // subset size, so a number outside it writes no line.
        if (sheets < 0 || sheets > 99) return false;
        // The number goes out without padding: 7 is written as "7". Both 0 and 99 still pass,
        // while 100 writes nothing.
        WriteJobAttr(output, "BKDN", std::to_string(sheets));
        return true;
    }
    // "NoSubsets" and unknown keywords end here, as they have no subset size.
    return false;
}

bool CJclItem_BKSG::Write(std::string& output) {
    if (!IsPrintJobCondition() || !IsFinishedBooklet(Manager())) return false;
    static const ValueRow kEdges[] = {{"LeftTop", "LEFT"}, {"RightBottom", "RIGHT"}};
    return WriteMapped(*this, output, "BKSG", "BindEdge", kEdges);
}

bool CJclItem_FOLD::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    std::string half, orientation;
    // The half-sheet Z-fold takes precedence over FoldingType. If it is not "On", or its
    // orientation is unreadable or neither of the two below, control falls through to the table.
    if (ReadJclOption(Manager(), "ZFoldHalfSheet", half) &&
        ReadJclOption(Manager(), "ZFoldHalfSheetOrientation", orientation) && half == "On") {
        if (orientation == "LeftBind") {
            WriteJobAttr(output, "FOLD", "ZFOLDLEFT");
            return true;
        }
        if (orientation == "RightBind") {
            WriteJobAttr(output, "FOLD", "ZFOLDRIGHT");
            return true;
        }
    }
    static const ValueRow kFolds[] = {{"Off", "OFF"},
                                      {"BiFoldSingleInside", "BIFOLDINSIDE"},
                                      {"BiFoldSingleOutside", "BIFOLDOUTSIDE"},
                                      {"BiFoldMutiple", "BIFOLDMULTIOUTSIDE"},
                                      {"BiFoldAndStapleMultiple", "BIFOLDMULTIOUTSIDE"},
                                      {"CTriFoldSingleInside", "LETTERCFOLDINSIDE"},
                                      {"CTriFoldSingleOutside", "LETTERCFOLDOUTSIDE"},
                                      {"ZTriFoldSingleInside", "LETTERZFOLDINSIDE"},
                                      {"ZTriFoldSingleOutside", "LETTERZFOLDOUTSIDE"}};
    return WriteMapped(*this, output, "FOLD", "FoldingType", kFolds);
}

bool CJclItem_FACE::Write(std::string& output) {
    // Fax and form jobs are ruled out by their codes here; other job types go on to the option.
    const LONG type = GetJobTypeCode();
    if (type == kJobFax || type == kJobForm) return false;
    std::string choice;
    if (!ReadJclOption(Manager(), "OutputOption", choice)) return false;
    // "Auto" has no fixed word and must be caught before the table, where it would find no row and
    // write nothing.
    if (choice == "Auto") {
        WriteAutoFace(output);
        return true;
    }
    static const ValueRow kFaces[] = {{"FaceUp", "UP"},
                                      {"FaceDown", "DOWN"},
                                      {"FaceUpReverse", "UP_REVERSE"},
                                      {"FaceDownReverse", "DOWN_REVERSE"}};
    const char* value = Lookup(kFaces, choice);
    if (value == nullptr) return false;
    WriteJobAttr(output, "FACE", value);
    return true;
}

void CJclItem_FACE::WriteAutoFace(std::string& output) {
    std::string punch;
    // NeedsFaceUp is asked only when coil punching is chosen. An unreadable punch option counts as
    // no coil and gives OFF.
    const bool coil = ReadJclOption(Manager(), "PunchHoleInMenu", punch) &&
                      (punch == "CoilPunch" || punch == "CoilPunchTab");
    WriteJobAttr(output, "FACE", coil && NeedsFaceUp() ? "UP" : "OFF");
}

bool CJclItem_FACE::IsTabPaper(const std::string& paper) {
    return paper == "Tab1" || paper == "Tab2" || paper == "Tab3" || paper == "Tab4";
}

bool CJclItem_FACE::NeedsFaceUp() {
    const LONG kind = PdlKindOf();
    // With PCL XL or GWL and the bypass chosen, the paper type comes from the bypass's own option;
    // otherwise the general PaperType decides.
    if ((kind == kPdlPclXl || kind == kPdlGwl) && OptionEquals("InputBin", "Bypass")) {
        if (IsTabPaper(JclOptionOrEmpty(Manager(), "BypassPaperType"))) return true;
    } else {
        const std::string paper = JclOptionOrEmpty(Manager(), "PaperType");
        if (IsTabPaper(paper) || paper == "Coated1" || paper == "Coated1Backside" ||
            paper == "Coated1A" || paper == "Coated1B")
            return true;
    }
    // These two options are the last resort after either branch, so one of them can call for face
    // up even when the paper type did not.
    return OptionEquals("SP_CNST_PaperType_Tab", "True") ||
           OptionEquals("SP_CNST_PaperType_Coated", "True");
}

bool CJclItem_NLPP::Write(std::string& output) {
    if (PdlKindOf() != kPdlPostScript && OptionEquals("PageLayout", "Poster")) {
        // The word carries the number of pieces, so "1x4" and "2x2" both become P4. A poster mode
        // outside the table writes no line and does not fall back to the page count.
        static const ValueRow kPieces[] = {{"1x2", "P2"}, {"1x3", "P3"}, {"1x4", "P4"},
                                           {"2x2", "P4"}, {"3x3", "P9"}, {"4x4", "P16"}};
        return WriteMapped(*this, output, "NLPP", "PosterMode", kPieces);
    }
    // Without job info the count is 0, which is written like 1 as plain "1". Larger counts get a
    // prefix: 4 pages give "N4".
    const DWORD pages = JobInfo() != nullptr ? JobInfo()->GetInt(kJobItemPagesPerSheet) : 0;
    WriteJobAttr(output, "NLPP", pages <= 1 ? std::string("1") : "N" + std::to_string(pages));
    return true;
}

bool CJclItem_TABD::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    static const ValueRow kStock[] = {{"Others", "OFF"}, {"TabStock", "LEFT"}};
    return WriteMapped(*this, output, "TABD", "InterposerPaperType", kStock);
}

bool CJclItem_TABS::Write(std::string& output) {
    const LONG type = GetJobTypeCode();
    if (type == kJobFax || type == kJobForm) return false;
    std::string shift;
    if (!ReadJclOption(Manager(), "TabMarginShift", shift)) return false;
    // "NoShift" is settled without reading the shift value, so a model lacking that value still
    // gets its OFF line.
    if (shift == "NoShift") {
        WriteJobAttr(output, "TABS", "OFF");
        return true;
    }
    std::string text;
    if (!ReadJclOption(Manager(), "TabMarginShiftValue", text)) return false;
    // The leading number of the option text, as the C library reads it; a
    // number beyond the int range is held at its end instead of overflowing.
    const long number = std::strtol(text.c_str(), nullptr, 10);
    // Text such as "12mm" gives 12, and text without a leading number gives 0. Where long is wider
    // than int, 5000000000 is held at 2147483647.
    const long held = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : number;
    WriteJobAttr(output, "TABS", std::to_string(held));
    return true;
}

bool CJclItem_IEXT::Write(std::string& output) {
    if (PdlKindOf() == kPdlPostScript || GetJobTypeCode() == kJobForm) return false;
    std::string margins;
    // Margins decides alone whenever it can be read: an unknown keyword writes nothing.
    // TabMarginShift is consulted only when Margins cannot be read.
    if (ReadJclOption(Manager(), "Margins", margins)) {
        static const ValueRow kMargins[] = {{"Standard", "STANDARD"}, {"None", "EXTEND"}};
        const char* value = Lookup(kMargins, margins);
        if (value == nullptr) return false;
        WriteJobAttr(output, "IEXT", value);
        return true;
    }
    std::string shift;
    if (!ReadJclOption(Manager(), "TabMarginShift", shift)) return false;
    WriteJobAttr(output, "IEXT", shift == "NoShift" ? "STANDARD" : "EXTEND");
    return true;
}

bool CJclItem_TRCH::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    std::string bin;
    if (!ReadJclOption(Manager(), "InputBin", bin)) return false;
    // Only the "Auto" tray choice turns switching on; a tray picked by name sends OFF.
    WriteJobAttr(output, "TRCH", bin == "Auto" ? "ON" : "OFF");
    return true;
}

}  // namespace Zqpf
