/*
 * Turns the stapling choice and the mixed-size settings into lines for the device. The STAPLE item
 * settles saddle stitching and "Off" itself, then passes the choice to one of three groups of
 * helpers: the second mixed-size pattern, other mixed-size jobs, or jobs of one size. The helpers
 * return nothing and may write nothing, so Write judges success by the growth of the output. MSDA
 * reads the same mixed-size features on its own and shares no state with STAPLE.
 */
#include "framework/jobcontrol/header_items/jcl_staple_items.h"

#include "framework/jobcontrol/header_items/jcl_option_reads.h"

namespace Zqpf {

void CJclItem_STAPLE::WriteStaple(std::string& output, const char* position) {
    WritePjlSet(output, "STAPLE", position, false);
}

bool CJclItem_STAPLE::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    // Tested first because saddle stitching follows from the folding, not from the staple menu:
    // with this folding type even "Off" in StapleInMenu, or a menu that cannot be read, gives
    // SADDLE.
    if (OptionEquals("FoldingType", "BiFoldAndStapleMultiple")) {
        WriteStaple(output, "SADDLE");
        return true;
    }
    std::string choice;
    if (!ReadJclOption(Manager(), "StapleInMenu", choice)) return false;
    if (choice == "Off") {
        WriteStaple(output, "NONE");
        return true;
    }
    // The output may already hold earlier lines, so a test for empty text would not do; only a
    // change in length shows that a helper found a position.
    const size_t before = output.size();
    if (OptionEquals("EnableMixSizePrint", "True")) {
        if (OptionEquals("pfsst_MixSizeSettingPattern", "Second") &&
            OptionEquals("FitToOrientation", "On"))
            WriteMixedPatternStaple(output, choice);
        else if (choice == "Staple1")
            WriteMixedStaple1(output);
        else if (choice == "Staple2")
            WriteMixedStaple2(output);
        else if (choice == "Staple4")
            WriteMixedStaple4(output);
    } else if (choice == "Staple1") {
        WriteStaple1(output);
    } else if (choice == "Staple2") {
        WriteStaple2(output);
    } else if (choice == "Staple4") {
        WriteStaple4(output);
    }
    return output.size() != before;
}

bool CJclItem_STAPLE::IsPortraitSheet() {
    std::string orientation;
    // An unreadable orientation counts as portrait.
    bool portrait =
        !ReadJclOption(Manager(), "Orientation", orientation) || orientation == "Portrait";
    std::string layout;
    // These layouts turn the sheet against the page: Portrait with 2Up gives false, Landscape with
    // 2Up gives true, and 4Up keeps the page orientation.
    if (ReadJclOption(Manager(), "MultipleUp", layout) &&
        (layout == "2Up" || layout == "6Up" || layout == "8Up" || layout == "32Up"))
        portrait = !portrait;
    return portrait;
}

bool CJclItem_STAPLE::IsLargeMixedSize() {
    std::string size;
    if (!ReadJclOption(Manager(), "MixPageSize_RM", size)) return false;
    return size == "A3" || size == "B4" || size == "Tabloid" || size == "8KAI" ||
           size == "8KAI_GCO";
}

void CJclItem_STAPLE::WriteMixedStaple1(std::string& output) {
    std::string orientation;
    // Unlike in IsPortraitSheet, an unreadable orientation is not taken as portrait here; no line
    // is written.
    if (!ReadJclOption(Manager(), "Orientation", orientation)) return;
    WriteStaple(output, orientation == "Portrait" ? "TOPLEFT" : "BOTTOMLEFT");
}

namespace {

// Two or four staples in a mixed-size job: a large size staples the left
// edge, else the orientation picks the top or bottom edge.
const char* MixedEdge(CJclItem_STAPLE& item, const char* large, const char* portrait,
                      const char* other) {
    // The size is asked first, so a job with a large sheet gets its position even when the
    // orientation cannot be read.
    if (item.IsLargeMixedSize()) return large;
    std::string orientation;
    if (!ReadJclOption(item.Manager(), "Orientation", orientation)) return nullptr;
    return orientation == "Portrait" ? portrait : other;
}

}  // namespace

void CJclItem_STAPLE::WriteMixedStaple2(std::string& output) {
    if (const char* p = MixedEdge(*this, "LEFTDUAL", "TOPDUAL", "BOTTOMDUAL"))
        WriteStaple(output, p);
}

void CJclItem_STAPLE::WriteMixedStaple4(std::string& output) {
    if (const char* p = MixedEdge(*this, "LEFTQUAD", "TOPQUAD", "BOTTOMQUAD"))
        WriteStaple(output, p);
}

void CJclItem_STAPLE::WriteStaple1(std::string& output) {
    std::string corner;
    if (!ReadJclOption(Manager(), "1Staple", corner)) return;
    // The one corner that depends on the layout too: Portrait with 4Up gives TOPLEFT, Portrait
    // with 2Up counts as a turned sheet and gives BOTTOMLEFT. The other corners map straight to
    // one position.
    if (corner == "P_TL_L_TL")
        WriteStaple(output, IsPortraitSheet() ? "TOPLEFT" : "BOTTOMLEFT");
    else if (corner == "P_TL_L_TR")
        WriteStaple(output, "TOPLEFT");
    else if (corner == "P_BL_L_TL")
        WriteStaple(output, "BOTTOMLEFT");
    else if (corner == "P_TR_L_BR")
        WriteStaple(output, "TOPRIGHT");
    else if (corner == "P_BR_L_BL")
        WriteStaple(output, "BOTTOMRIGHT");
}

namespace {

// The edge of "2Staple" with two (column 1) or four (column 2) staples; the
// four-staple positions share the two-staple feature.
const char* EdgeStaple(IDeviceModelMgr* manager, int column) {
    // `column` indexes `positions` from zero: 0 picks the dual name and 1 the quad name, so
    // "P_T_L_R" with 1 gives TOPQUAD.
    static const struct {
        const char* option;
        const char* positions[2];
    } kEdges[] = {{"P_L_L_T", {"LEFTDUAL", "LEFTQUAD"}},
                  {"P_T_L_R", {"TOPDUAL", "TOPQUAD"}},
                  {"P_B_L_L", {"BOTTOMDUAL", "BOTTOMQUAD"}},
                  {"P_R_L_B", {"RIGHTDUAL", "RIGHTQUAD"}}};
    std::string edge;
    if (!ReadJclOption(manager, "2Staple", edge)) return nullptr;
    for (const auto& row : kEdges)
        if (edge == row.option) return row.positions[column];
    return nullptr;
}

}  // namespace

void CJclItem_STAPLE::WriteStaple2(std::string& output) {
    if (const char* p = EdgeStaple(Manager(), 0)) WriteStaple(output, p);
}

void CJclItem_STAPLE::WriteStaple4(std::string& output) {
    if (const char* p = EdgeStaple(Manager(), 1)) WriteStaple(output, p);
}

void CJclItem_STAPLE::WriteMixedPatternStaple(std::string& output, const std::string& choice) {
    // Matters for Staple1 alone. On an A3 job Pattern1 gives TOPLEFT and any other pattern
    // BOTTOMLEFT; without a large sheet they give TOPRIGHT and TOPLEFT.
    const bool pattern1 = OptionEquals("BindPosition", "Pattern1");
    const bool large = IsLargeMixedSize();
    if (choice != "Staple1")
        WriteStaple(output, large ? "LEFTDUAL" : "TOPDUAL");
    else if (pattern1)
        WriteStaple(output, large ? "TOPLEFT" : "TOPRIGHT");
    else
        WriteStaple(output, large ? "BOTTOMLEFT" : "TOPLEFT");
}

bool CJclItem_MSDA::Write(std::string& output) {
    if (GetJobTypeCode() == kJobForm) return false;
    if (!OptionEquals("pfsst_MixSizeSettingPattern", "Second")) return false;
    std::string fit, mixed, bind;
    // All three features must be readable before any value is written, OFF included.
    if (!ReadJclOption(Manager(), "FitToOrientation", fit) ||
        !ReadJclOption(Manager(), "EnableMixSizePrint", mixed) ||
        !ReadJclOption(Manager(), "BindPosition", bind))
        return false;
    const char* value = nullptr;
    // OFF does not look at the binding: fit "Off" with Pattern2 still gives OFF. With both
    // switches on, a binding that is neither pattern leaves the value null and writes no line.
    if (fit != "On" || mixed != "True")
        value = "OFF";
    else if (bind == "Pattern1")
        value = "ROTSEFLAND";
    else if (bind == "Pattern2")
        value = "ROTLEFPORT";
    if (value == nullptr) return false;
    WriteJobAttr(output, "MSDA", value);
    return true;
}

}  // namespace Zqpf
