/*
 * Writes the PJL lines for paper colour, finishing, trays, toner saving, punching, output bins,
 * copies and banner sheets. Each Write filters by job type or language, reads options through the
 * shared helpers, and maps keywords with a table or direct tests. Write returns true on every
 * path, even when it adds nothing, so its result does not show whether a line was written. The
 * exception is WriteMixedSize, whose false sends the punch item on to its ordinary rule.
 */
#include "framework/jobcontrol/header_items/jcl_output_items.h"

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/header_items/jcl_option_reads.h"
#include "platform/types.h"

namespace Zqpf {

namespace {

using OptionValue = JclOptionValue;

bool Read(CJclItem& item, const char* feature, std::string& option) {
    // The shared read clears option first, so text from an earlier read cannot linger after a
    // failure.
    return ReadJclOption(item.Manager(), feature, option);
}

// An unreadable option counts as `fallback`.
std::string ReadOr(CJclItem& item, const char* feature, const char* fallback) {
    std::string option;
    // The fallback stands in only for a failed read; empty text that was read successfully is
    // returned as it is.
    return Read(item, feature, option) ? option : std::string(fallback);
}

template <size_t N>
const char* Lookup(const OptionValue (&table)[N], const std::string& option) {
    return LookupJclOption(table, option);
}

// Items that also go with fax jobs: only PostScript and form jobs go
// without.
bool NotPostScriptNorForm(const CJclItem& item) {
    // This tests language and job type directly instead of IsPrintJobCondition, which is what lets
    // fax jobs through.
    return item.PdlKindOf() != kPdlPostScript && item.GetJobTypeCode() != kJobForm;
}

}  // namespace

// ---- Paper colour comment ------------------------------------------------------------

bool CJclItem_PAPERCOLOR::Write(std::string& output) {
    if (!IsPrintJobCondition()) return true;
    // Most colours keep their name, but "Custom01" loses its zero and "Auto" becomes
    // "Unspecified". A colour without a row writes no block at all.
    static const OptionValue kColours[] = {
        {"White", "White"},         {"Blue", "Blue"},        {"Yellow", "Yellow"},
        {"Green", "Green"},         {"Pink", "Pink"},        {"Clear", "Clear"},
        {"Ivory", "Ivory"},         {"Gray", "Gray"},        {"Buff", "Buff"},
        {"Goldenrod", "Goldenrod"}, {"Red", "Red"},          {"Orange", "Orange"},
        {"Other", "Other"},         {"Custom01", "Custom1"}, {"Custom02", "Custom2"},
        {"Custom03", "Custom3"},    {"Custom04", "Custom4"}, {"Custom05", "Custom5"},
        {"Auto", "Unspecified"}};
    std::string option;
    if (!Read(*this, "PaperColor", option)) return true;
    const char* word = Lookup(kColours, option);
    if (word == nullptr) return true;
    // The word is looked up before this point, so the begin line is never left without its content
    // and end line.
    WriteLine(output, "@PJL COMMENT QLVbegin");
    // For "Custom03" the line ends in OID_ATT_DEFAULT_MEDIUM_COLOUR "Custom3"; with the quotes and
    // semicolon as part of the text.
    WriteLine(output, std::string("@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"") + word + "\";");
    WriteLine(output, "@PJL COMMENT QLVend");
    return true;
}

// ---- FINISH --------------------------------------------------------------------------

bool CJclItem_FINISH::Write(std::string& output) {
    if (!IsPrintJobCondition()) return true;
    std::string finisher;
    // An unreadable finisher writes no line, whereas a finisher read as "None" writes NONE.
    if (!Read(*this, "Finisher", finisher)) return true;
    bool on = false;
    if (finisher != "None") {
        // Each fallback equals that feature's off word, so a feature the model lacks cannot switch
        // finishing on. One active feature is enough for ON.
        on = ReadOr(*this, "StapleInMenu", "Off") != "Off" ||
             ReadOr(*this, "PunchHoleInMenu", "None") != "None" ||
             ReadOr(*this, "FoldingType", "Off") != "Off" ||
             ReadOr(*this, "ZFoldHalfSheet", "Off") != "Off";
    }
    WritePjlSet(output, "FINISH", on ? "ON" : "NONE", false);
    return true;
}

// ---- SBKP ----------------------------------------------------------------------------

bool CJclItem_SBKP::Write(std::string& output) {
    if (!NotPostScriptNorForm(*this)) return true;
    std::string option;
    if (!Read(*this, "SkipBlankPages", option)) return true;
    // Any readable value other than "On" counts as OFF.
    WriteJobAttr(output, "SBKP", option == "On" ? "ON" : "OFF");
    return true;
}

// ---- INPT ----------------------------------------------------------------------------

bool CJclItem_INPT::Write(std::string& output) {
    if (!IsPrintJobCondition() || !OptionEquals("pfsst_DeviceType", "Printer")) return true;
    // Several keywords describe the same tray with different fittings, so "Tray6", "Tray6A3" and
    // "Tray6HCF2" all send INTRAY6.
    static const OptionValue kTrays[] = {
        {"Tray1", "INTRAY1"},        {"Tray2", "INTRAY2"},        {"Tray3", "INTRAY3"},
        {"Tray3HC", "INTRAY3"},      {"Tray4", "INTRAY4"},        {"Tray4HC", "INTRAY4"},
        {"Tray6", "INTRAY6"},        {"Tray6A3", "INTRAY6"},      {"Tray6HCF2", "INTRAY6"},
        {"Tray6A3HCF35", "INTRAY6"}, {"Tray6A3HCF31", "INTRAY6"}, {"Tray7", "INTRAY7"},
        {"Tray7A3", "INTRAY7"}};
    if (OptionEquals("PaperType", "None")) return true;
    std::string bin;
    // Automatic selection names no tray, so the line is left out.
    if (!Read(*this, "InputBin", bin) || bin == "Auto") return true;
    // Bins without a row, such as "Bypass", also write nothing.
    if (const char* value = Lookup(kTrays, bin)) WriteJobAttr(output, "INPT", value);
    return true;
}

// ---- ECONOMODE -----------------------------------------------------------------------

bool CJclItem_ECONOMODE::Write(std::string& output) {
    if (!IsPrintJobCondition()) return true;
    static const OptionValue kModes[] = {{"On", "ON"},
                                         {"Off", "OFF"},
                                         {"Light", "MODE1"},
                                         {"Lighter", "MODE2"},
                                         {"Lightest", "MODE3"}};
    std::string option;
    if (!Read(*this, "TonerSave", option)) return true;
    // The graded settings become numbered modes, for example "Lighter" gives MODE2; an unknown
    // keyword writes no line.
    if (const char* value = Lookup(kModes, option)) WritePjlSet(output, "ECONOMODE", value, false);
    return true;
}

// ---- PUNCH ---------------------------------------------------------------------------

bool CJclItem_PUNCH::WriteMixedSize(std::string& output) {
    // These sizes are punched on the left whatever the orientation, so they are tested before it
    // is read.
    static const char* const kLeftPunched[] = {"A3", "B4", "Tabloid", "8KAI", "8KAI_GCO"};
    std::string punch;
    if (!Read(*this, "PunchHoleInMenu", punch)) return false;
    // No punching needs no paper size, so this is settled before the size is read.
    if (punch == "None") {
        WritePjlSet(output, "PUNCH", "NONE", false);
        return true;
    }
    std::string size;
    // Each false return in this method comes before a line is written. Keep it so, or the caller's
    // ordinary rule would add a second PUNCH line.
    if (!Read(*this, "MixPageSize_RM", size)) return false;
    for (const char* large : kLeftPunched) {
        if (size == large) {
            WritePjlSet(output, "PUNCH", "LEFT", false);
            return true;
        }
    }
    std::string pattern;
    std::string fit;
    // Both options must be readable and match; if either fails, the orientation below decides.
    if (Read(*this, "pfsst_MixSizeSettingPattern", pattern) &&
        Read(*this, "FitToOrientation", fit) && pattern == "Second" && fit == "On") {
        WritePjlSet(output, "PUNCH", "TOP", false);
        return true;
    }
    std::string orientation;
    if (!Read(*this, "Orientation", orientation)) return false;
    // Portrait gives TOP, and any other readable orientation gives BOTTOM.
    WritePjlSet(output, "PUNCH", orientation == "Portrait" ? "TOP" : "BOTTOM", false);
    return true;
}

bool CJclItem_PUNCH::Write(std::string& output) {
    if (!IsPrintJobCondition()) return true;
    // The mixed-size rule goes first, and its success ends the item. If it lacks an option it
    // needs, the ordinary rule below takes over.
    if (OptionEquals("EnableMixSizePrint", "True") && WriteMixedSize(output)) return true;
    static const OptionValue kEdges[] = {
        {"P_L_L_T", "LEFT"}, {"P_T_L_R", "TOP"}, {"P_B_L_L", "BOTTOM"}, {"P_R_L_B", "RIGHT"}};
    std::string punch;
    if (!Read(*this, "PunchHoleInMenu", punch)) return true;
    if (punch == "None") {
        WritePjlSet(output, "PUNCH", "NONE", false);
        return true;
    }
    std::string edge;
    // The punch edge follows the position held in the "2Staple" option: "P_T_L_R" gives TOP.
    // Without a readable or listed position no line is written.
    if (!Read(*this, "2Staple", edge)) return true;
    if (const char* value = Lookup(kEdges, edge)) WritePjlSet(output, "PUNCH", value, false);
    return true;
}

// ---- PNHN ----------------------------------------------------------------------------

bool CJclItem_PNHN::Write(std::string& output) {
    if (!IsPrintJobCondition()) return true;
    // Both coil choices send COIL. "None" has no row, so an unpunched job gets no hole count.
    static const OptionValue kHoles[] = {{"2Hole", "TWO"},
                                         {"3Hole", "THREE"},
                                         {"4Hole", "FOUR"},
                                         {"CoilPunch", "COIL"},
                                         {"CoilPunchTab", "COIL"}};
    std::string option;
    if (!Read(*this, "PunchHoleInMenu", option)) return true;
    if (const char* value = Lookup(kHoles, option)) WriteJobAttr(output, "PNHN", value);
    return true;
}

// ---- OUTBIN, PODR --------------------------------------------------------------------

bool CJclItem_OUTBIN::Write(std::string& output) {
    if (!IsPrintJobCondition()) return true;
    // Bins listed here keep their name in the line and always take the NORMAL page order.
    static const char* const kFaceDownBins[] = {
        "MAINTRAY", "MAINTRAY2", "MAINTRAY3", "FOLDERTRAY", "BOOKLETTRAY", "OUTBIN1",
        "OUTBIN2",  "OUTBIN3",   "OUTBIN4",   "OUTBIN5",    "OUTBIN6",     "OUTBIN7",
        "OUTBIN8",  "OUTBIN9",   "OUTBIN10",  "OUTBIN101",  "OUTBIN104"};
    std::string bin;
    if (!Read(*this, "PJLOutputBin", bin)) return true;
    // The side tray is the one bin whose page order follows the PageOrder option: "BackToFront"
    // gives INVERSE.
    if (bin == "SIDETRAY") {
        WritePjlSet(output, "OUTBIN", bin, false);
        WriteJobAttr(output, "PODR",
                     OptionEquals("PageOrder", "BackToFront") ? "INVERSE" : "NORMAL");
        return true;
    }
    for (const char* name : kFaceDownBins) {
        if (bin == name) {
            WritePjlSet(output, "OUTBIN", bin, false);
            WriteJobAttr(output, "PODR", "NORMAL");
            return true;
        }
    }
    // A bin outside the list writes neither line, so bin and page order always appear together.
    return true;
}

// ---- COPIES, QTY ---------------------------------------------------------------------

bool CJclItem_COPIES::Write(std::string& output) {
    if (!NotPostScriptNorForm(*this)) return true;
    std::string copies;
    std::string collate;
    if (!Read(*this, "Copies", copies) || !Read(*this, "PJLCollate", collate)) return true;
    // Uncollated copies are counted per page: 5 copies give COPIES 5 and QTY 1, and DeviceCollate
    // is not consulted.
    if (collate == "Off") {
        WritePjlSet(output, "COPIES", copies, false);
        WritePjlSet(output, "QTY", "1", false);
        return true;
    }
    std::string device;
    // This read comes before both lines, so a failure leaves neither rather than one without the
    // other.
    if (!Read(*this, "DeviceCollate", device)) return true;
    // The device collates: it prints the whole document once per set.
    WritePjlSet(output, "COPIES", "1", false);
    // With 5 copies a collating device gets QTY 5. Otherwise both lines say 1 and the requested
    // count does not appear in them.
    WritePjlSet(output, "QTY", device == "True" ? copies : std::string("1"), false);
    return true;
}

// ---- BANR ----------------------------------------------------------------------------

bool CJclItem_BANR::Write(std::string& output) {
    static const OptionValue kBanners[] = {
        {"Printer", "DEVICE"}, {"StartPage", "START"}, {"None", "OFF"}};
    const LONG code = GetJobTypeCode();
    // This test precedes the option read, so a held or stored job gets OFF even when BannerSheet
    // asks for a banner or cannot be read.
    if (code == kJobSecurePrint || code == kJobDelayedPrint || code == kJobSaveToMailBox) {
        // Held and stored jobs never take a banner sheet.
        WriteJobAttr(output, "BANR", "OFF");
        return true;
    }
    // Fax and form jobs get no banner line, not even OFF.
    if (code == kJobFax || code == kJobForm) return true;
    std::string option;
    if (!Read(*this, "BannerSheet", option)) return true;
    if (const char* value = Lookup(kBanners, option)) WriteJobAttr(output, "BANR", value);
    return true;
}

}  // namespace Zqpf
