// The finishing, paper and tray helpers over an in-memory manager: the case
// tables of stapling, punching and folding, the sheet orientation, booklet
// signature sizes, tray numbers, the mailbox switch and the numbered-item
// paper values.

#include "framework/devicemodel/finishing_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
using csttest::FakeManager;

// Sets each (feature, option) pair; an empty option leaves the feature out
// (it then cannot be read).
void Apply(FakeManager& m, const std::vector<std::pair<std::string, std::string>>& options) {
    // The option becomes both the feature's whole list and its current value. Skipping empty ones
    // is what lets the case tables express an unreadable setting, which the helpers treat
    // differently from "Off" or "None".
    for (const auto& [feature, option] : options) {
        if (!option.empty()) m.AddFeature(feature, {option}, option);
    }
}

TEST(FinishingHelpers, SheetOrientation) {
    struct Case {
        const char* orientation;
        const char* nUp;
        const char* sheet;
    };
    // "2Up" and "6Up" turn the sheet, while "None", "4Up" and "16Up" keep it. In the last row the
    // orientation is unreadable as well: it counts as not portrait, and the turn then makes it
    // "Portrait".
    const Case cases[] = {
        {"Portrait", "None", "Portrait"},
        {"Portrait", "2Up", "Landscape"},
        {"Landscape", "2Up", "Portrait"},
        {"Landscape", "4Up", "Landscape"},
        {"Portrait", "16Up", "Portrait"},
        {"Landscape", "6Up", "Portrait"},
        {"", "", "Portrait"},  // unreadable N-up counts as turning
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.orientation) + "/" + c.nUp);
        // A new manager for each case, because Apply leaves empty options out: in a reused one the
        // previous case's value would still be readable.
        FakeManager m;
        Apply(m, {{"Orientation", c.orientation}, {"MultipleUp", c.nUp}});
        EXPECT_EQ(GetSheetOrientation(&m), c.sheet);
    }
}

TEST(FinishingHelpers, StapleCaseTable) {
    struct Case {
        const char* mixed;
        const char* staple;
        const char* folding;
        // The option holds one position for each sheet orientation: the part after "P_" counts on
        // a portrait sheet, the part after "L_" on a landscape one. "P_TL_L_TR" on a landscape
        // sheet uses TR and gives 4, while "P_TL_L_TL" gives 2 either way.
        const char* one;
        const char* two;
        // "MultipleUp" stays at "None" because another layout could turn the sheet and so pick the
        // other half of the position.
        const char* orientation;  // with "MultipleUp" "None"
        WORD code;
    };
    // The rows follow the order of the decisions. An unreadable staple menu ends with 0; then
    // "BiFoldAndStapleMultiple" gives 11 even when stapling is "Off" or sizes are mixed; then
    // mixed sizes ignore the position and give 9 for "Staple1", 0 for "Off" and 10 for other
    // modes. Only after that does the position count. An unknown or unreadable position still
    // gives a code, which depends on the sheet: 6 on portrait and 8 on landscape for one staple.
    const Case cases[] = {
        // Unreadable staple menu: nothing else counts.
        {"False", "", "BiFoldAndStapleMultiple", "", "", "Portrait", 0},
        {"False", "Off", "BiFoldAndStapleMultiple", "", "", "Portrait", 11},
        {"True", "Staple2", "BiFoldAndStapleMultiple", "", "", "Portrait", 11},
        // Mixed sizes (an unreadable value counts as not "False").
        {"", "Staple1", "Off", "", "", "Portrait", 9},
        {"", "Staple2", "Off", "", "", "Portrait", 10},
        {"True", "Off", "Off", "", "", "Portrait", 0},
        {"True", "Booklet", "", "", "", "Portrait", 10},
        // One staple by position and sheet.
        {"False", "Staple1", "Off", "P_TL_L_TL", "", "Portrait", 2},
        {"False", "Staple1", "Off", "P_TL_L_TL", "", "Landscape", 2},
        {"False", "Staple1", "Off", "P_TL_L_TR", "", "Landscape", 4},
        {"False", "Staple1", "Off", "P_BL_L_TL", "", "Portrait", 8},
        {"False", "Staple1", "Off", "P_TR_L_BR", "", "Landscape", 6},
        {"False", "Staple1", "Off", "Other", "", "Portrait", 6},
        {"False", "Staple1", "Off", "", "", "Landscape", 8},
        // Two staples.
        {"False", "Staple2", "Off", "", "P_L_L_T", "Portrait", 1},
        {"False", "Staple2", "Off", "", "P_L_L_T", "Landscape", 3},
        {"False", "Staple2", "Off", "", "P_T_L_R", "Landscape", 5},
        {"False", "Staple2", "Off", "", "P_B_L_L", "Landscape", 1},
        {"False", "Staple2", "Off", "", "Other", "Portrait", 5},
        // Any other staple mode, by the two-staple position.
        {"False", "Saddle", "Off", "", "P_L_L_T", "Landscape", 13},
        {"False", "Saddle", "Off", "", "P_T_L_R", "Portrait", 13},
        {"False", "Saddle", "Off", "", "P_B_L_L", "Portrait", 15},
        {"False", "Saddle", "Off", "", "", "Landscape", 15},
        {"False", "Off", "Off", "P_TL_L_TL", "P_L_L_T", "Portrait", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mixed) + "/" + c.staple + "/" + c.folding + "/" + c.one + "/" +
                     c.two + "/" + c.orientation);
        FakeManager m;
        Apply(m, {{"EnableMixSizePrint", c.mixed},
                  {"StapleInMenu", c.staple},
                  {"FoldingType", c.folding},
                  {"1Staple", c.one},
                  {"2Staple", c.two},
                  {"Orientation", c.orientation},
                  {"MultipleUp", "None"}});
        EXPECT_EQ(GetStapleModeCode(&m), c.code);
    }
}

// Punching has no position of its own here: it follows the "2Staple" option, read by sheet
// orientation as in stapling. "P_T_L_R" gives 2 on a portrait sheet and 3 on a landscape one.
TEST(FinishingHelpers, PunchCaseTable) {
    struct Case {
        const char* mixed;
        const char* punch;
        const char* two;
        const char* orientation;
        WORD code;
    };
    // Mixed sizes give 5 for "2Holes" whatever the position. Unlike stapling, an unreadable
    // mixed-size value counts as not mixed: the row with "" and "P_L_L_T" gets the position's code
    // 1. An unknown or unreadable position falls back to 3 on a portrait sheet and 4 on a
    // landscape one.
    const Case cases[] = {
        {"True", "", "P_L_L_T", "Portrait", 0},
        {"True", "2Holes", "", "Portrait", 5},
        {"True", "None", "", "Portrait", 0},
        {"False", "None", "P_L_L_T", "Portrait", 0},
        {"", "2Holes", "P_L_L_T", "Portrait", 1},
        {"False", "2Holes", "P_L_L_T", "Landscape", 2},
        {"False", "2Holes", "P_T_L_R", "Portrait", 2},
        {"False", "2Holes", "P_T_L_R", "Landscape", 3},
        {"False", "2Holes", "P_B_L_L", "Portrait", 4},
        {"False", "2Holes", "P_B_L_L", "Landscape", 1},
        {"False", "2Holes", "", "Portrait", 3},
        {"False", "2Holes", "Other", "Landscape", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mixed) + "/" + c.punch + "/" + c.two + "/" + c.orientation);
        FakeManager m;
        Apply(m, {{"EnableMixSizePrint", c.mixed},
                  {"PunchHoleInMenu", c.punch},
                  {"2Staple", c.two},
                  {"Orientation", c.orientation},
                  {"MultipleUp", "None"}});
        EXPECT_EQ(GetPunchModeCode(&m), c.code);
    }
}

TEST(FinishingHelpers, FoldCaseTable) {
    struct Case {
        const char* folding;
        const char* halfSheet;
        const char* mixed;
        WORD code;
    };
    // The half-sheet setting is decided first. When it is "On" the folding type no longer counts:
    // "CTriFoldSingleInside" gives 1 instead of 3, and with mixed sizes "ZTriFoldSingleInside"
    // gives 6 instead of 2. Otherwise the folding type alone decides, inside and outside variants
    // share a code, and unknown or unreadable types give 0.
    const Case cases[] = {
        {"Off", "", "", 0},
        {"BiFoldSingleInside", "", "", 4},
        {"BiFoldSingleOutside", "Off", "True", 4},
        {"BiFoldMutiple", "", "", 5},
        {"BiFoldAndStapleMultiple", "", "", 5},
        {"CTriFoldSingleInside", "", "", 3},
        {"CTriFoldSingleOutside", "", "", 3},
        {"ZTriFoldSingleInside", "", "", 2},
        {"ZTriFoldSingleOutside", "", "", 2},
        {"Unknown", "", "", 0},
        {"", "", "", 0},
        {"Off", "On", "", 1},
        {"CTriFoldSingleInside", "On", "False", 1},
        {"ZTriFoldSingleInside", "On", "True", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folding) + "/" + c.halfSheet + "/" + c.mixed);
        FakeManager m;
        Apply(m, {{"FoldingType", c.folding},
                  {"ZFoldHalfSheet", c.halfSheet},
                  {"EnableMixSizePrint", c.mixed}});
        EXPECT_EQ(GetFoldModeCode(&m), c.code);
    }
}

TEST(FinishingHelpers, A3CapabilityAndCentreTray) {
    // A device counts as A3 capable unless it says otherwise, so a null manager and a missing
    // feature both give true.
    EXPECT_TRUE(IsA3Device(nullptr));
    FakeManager m;
    EXPECT_TRUE(IsA3Device(&m));
    m.AddFeature("pfsst_A3Device", {"True", "False"}, "false");
    EXPECT_TRUE(IsA3Device(&m)) << "only the exact text turns it off";
    m.SetCurrent("pfsst_A3Device", "False");
    EXPECT_FALSE(IsA3Device(&m));

    // The default is the opposite here: a missing capability gives false, and it takes "True" to
    // turn it on.
    EXPECT_FALSE(IsCenterTrayDefaultOutBin(&m));
    m.SetGlobal("*CapSupport_CFIN_DEFAULTOUTBIN_CENTER:", "False");
    EXPECT_FALSE(IsCenterTrayDefaultOutBin(&m));
    m.SetGlobal("*CapSupport_CFIN_DEFAULTOUTBIN_CENTER:", "True");
    EXPECT_TRUE(IsCenterTrayDefaultOutBin(&m));
}

TEST(FinishingHelpers, BookletSignatureSize) {
    TestMachine machine;  // the locale's country
    struct Case {
        const char* a3;   // "pfsst_A3Device"; empty: unreadable
        const char* fit;  // "BookletFitToNewPage"
        const char* paper;
        const char* output;
        const char* country;
        const char* signature;
    };
    // When fitting, an accepted pair makes the paper the signature size, otherwise the output size
    // is taken: "A4" on "A3" gives "A4" on an A3 device but "A3" on one without that capability.
    // An unreadable fit setting counts as fitting. When not fitting, the table of paper sizes
    // depends on the capability too: "B5" is kept on an A3 device, but without A3 it falls through
    // to the country's size, "A4". "Legal" is in neither table, so country "1" gives "Tabloid" or
    // "Letter".
    const Case cases[] = {
        // Fit to a new page: the pair decides.
        {"False", "On", "A4", "A3", "44", "A3"},
        {"", "On", "A4", "A3", "44", "A4"},
        {"", "On", "B5", "Letter", "44", "Letter"},
        {"", "", "A5", "A3", "44", "A5"},
        // Not fitting (or paper from the tray): a paper size of the table.
        {"", "Off", "B5", "A3", "44", "B5"},
        {"False", "On", "Statement", "PaperFromTray1", "44", "Statement"},
        // Otherwise by country and A3 capability.
        {"", "Off", "Legal", "A3", "1", "Tabloid"},
        {"False", "Off", "Legal", "A3", "1", "Letter"},
        {"", "Off", "Legal", "A3", "44", "A3"},
        {"False", "Off", "B5", "A3", "44", "A4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a3) + "/" + c.fit + "/" + c.paper + "/" + c.output + "/" +
                     c.country);
        // Set again for every case, since the country is a setting of the machine and not of the
        // manager that is rebuilt below.
        ASSERT_TRUE(PfSetMachineSetting(u"LocaleCountry", Utf8ToWide(c.country)));
        FakeManager m;
        Apply(m, {{"pfsst_A3Device", c.a3}, {"BookletFitToNewPage", c.fit}});
        std::string signature;
        EXPECT_TRUE(ChooseBookletSignatureSize(&m, c.paper, c.output, signature));
        EXPECT_EQ(signature, c.signature);
    }

    // Nothing is set in this manager, so it counts as A3 capable. Turning that off rejects the
    // "Tabloid" pair but leaves "Statement" with "Letter" valid.
    FakeManager m;
    EXPECT_TRUE(IsSignatureSizePair(&m, "Tabloid", "Letter"));
    EXPECT_FALSE(IsSignatureSizePair(&m, "Letter", "A4"));
    m.AddFeature("pfsst_A3Device", {"False"}, "False");
    EXPECT_FALSE(IsSignatureSizePair(&m, "Tabloid", "Letter"));
    EXPECT_TRUE(IsSignatureSizePair(&m, "Statement", "Letter"));
}

TEST(FinishingHelpers, BookletSignatureSizeCorrectedByCapabilities) {
    TestMachine machine;
    struct Case {
        const char* tabloid;  // "*CapSupport_PSSignatureSizeTabloid:"; empty: absent
        const char* letter;   // "*CapSupport_PSSignatureSizeLetter:"
        const char* paper;
        const char* signature;
    };
    // Each size is checked against one capability: "Letter" and "Tabloid" against the Tabloid one,
    // "Statement" against the Letter one. A "False" there replaces the size with "A4", so "Letter"
    // stays when only the Letter capability is "False". An absent capability counts as supported,
    // and "A4" itself is never replaced.
    const Case cases[] = {
        {"False", "", "Letter", "A4"},         {"False", "", "Tabloid", "A4"},
        {"True", "False", "Letter", "Letter"}, {"", "", "Letter", "Letter"},
        {"", "False", "Statement", "A4"},      {"False", "True", "Statement", "Statement"},
        {"False", "False", "A4", "A4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tabloid) + "/" + c.letter + "/" + c.paper);
        FakeManager m;
        // Looks at the first character, so an empty text leaves the capability absent instead of
        // setting it to an empty value.
        if (*c.tabloid) m.SetGlobal("*CapSupport_PSSignatureSizeTabloid:", c.tabloid);
        if (*c.letter) m.SetGlobal("*CapSupport_PSSignatureSizeLetter:", c.letter);
        m.AddFeature("BookletFitToNewPage", {"On"}, "On");
        std::string signature;
        // The paper size fits itself: it is the signature size before the
        // correction.
        EXPECT_TRUE(GetBookletSignaturePaperSize(&m, c.paper, c.paper, signature));
        EXPECT_EQ(signature, c.signature);
    }
}

TEST(FinishingHelpers, TrayNumberByComposition) {
    FakeManager m;
    CDataMgr data;
    // The data manager reads the composition through this manager, so changing the feature below
    // is enough for the next call to see it.
    data.SetDeviceModelMgr(&m);
    // Without a composition the position is the number.
    EXPECT_EQ(MapTrayIndexForComposition(&data, 0), 0u);
    EXPECT_EQ(MapTrayIndexForComposition(&data, 5), 5u);
    // A null data manager is accepted and treated like a missing composition.
    EXPECT_EQ(MapTrayIndexForComposition(nullptr, 3), 3u);

    struct Case {
        const char* composition;
        DWORD position;
        DWORD tray;
    };
    // With a composition, position 0 becomes tray 1, where without one it stays 0. Several
    // positions can share a tray, as 0 and 1 do for "4TrayHC", so the mapping cannot be turned
    // back. "4TrayHC" jumps from tray 2 at position 2 to tray 5 at position 3, while "2Tray" keeps
    // positions 2 to 4 and gives 6 for position 5.
    const Case cases[] = {
        {"4TrayHC", 0, 1}, {"4TrayHC", 1, 1}, {"4TrayHC", 2, 2}, {"4TrayHC", 3, 5},
        {"4TrayHC", 4, 6}, {"4TrayHC", 5, 6}, {"4TrayHC", 7, 8}, {"2Tray", 0, 1},
        {"2Tray", 2, 2},   {"2Tray", 3, 3},   {"2Tray", 4, 4},   {"2Tray", 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.composition) + " " + std::to_string(c.position));
        // The manager is shared by the cases, so this replaces the composition of the case before.
        m.AddFeature("TrayComposition", {c.composition}, c.composition);
        EXPECT_EQ(MapTrayIndexForComposition(&data, c.position), c.tray);
    }
}

TEST(FinishingHelpers, SystemMailboxSwitchesMethodAndBin) {
    struct Case {
        const char* specify;
        const char* method;
        const char* bin;
        const char* mailbox;
        bool result;
        const char* methodAfter;
        const char* binAfter;
    };
    // A switch needs "System" and a mailbox named "MailBin" plus a number. The whole number
    // carries over to the output bin, so "MailBin10" gives "MainBin10". With method "None" it
    // happens from "TopTray" and "CenterTray" but not from "SideTray". Asking for the mailbox
    // already in use returns false, as nothing changes.
    const Case cases[] = {
        {"System", "MailBin1", "MainBin1", "MailBin3", true, "MailBin3", "MainBin3"},
        {"System", "None", "TopTray", "MailBin2", true, "MailBin2", "MainBin2"},
        {"System", "None", "CenterTray", "MailBin10", true, "MailBin10", "MainBin10"},
        {"System", "None", "SideTray", "MailBin2", false, "None", "SideTray"},
        {"System", "MailBin3", "MainBin3", "MailBin3", false, "MailBin3", "MainBin3"},
        {"System", "MailBin3", "MainBin3", "FaceUp", false, "MailBin3", "MainBin3"},
        {"User", "MailBin1", "MainBin1", "MailBin3", false, "MailBin1", "MainBin1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.specify) + "/" + c.method + "/" + c.bin + "/" + c.mailbox);
        FakeManager m;
        // Each feature lists only its starting option, yet the rows expect other bins to be
        // stored: the switch does not depend on the bin being listed here.
        Apply(m,
              {{"SpecifyMailboxBin", c.specify}, {"OutputMethod", c.method}, {"OutputBin", c.bin}});
        EXPECT_EQ(SelectSystemMailboxBin(&m, c.mailbox), c.result);
        std::string value;
        m.GetOptionString("OutputMethod", value);
        EXPECT_EQ(value, c.methodAfter);
        m.GetOptionString("OutputBin", value);
        EXPECT_EQ(value, c.binAfter);
    }
    // A bin that cannot be set fails after the method was set.
    FakeManager m;
    Apply(m, {{"SpecifyMailboxBin", "System"}, {"OutputMethod", "MailBin1"}});
    EXPECT_FALSE(SelectSystemMailboxBin(&m, "MailBin2"));
}

// A manager whose "PaperSize" lists: own sizes (1), shared forms (20) and
// per-user forms (8).
FakeManager PaperManager() {
    FakeManager m;
    // "B5" is missing from this list but present in the own sizes below, so finding it shows that
    // the lookup uses the separate lists.
    m.AddFeature("PaperSize", {"A4", "Letter", "Odd", "ZQC_1", "ZQC_2", "ZQL_1"}, "A4");
    m.SetOptionList("PaperSize", 1, {"A4", "Letter", "Odd", "B5"});
    m.SetOptionList("PaperSize", 20, {"ZQC_1", "ZQC_2"});
    m.SetOptionList("PaperSize", 8, {"ZQL_1"});
    // The sizes cover the different forms of this attribute: one number, several numbers, a
    // hexadecimal one, and none at all for "Odd".
    m.SetOptionAttribute("PaperSize", "A4", "*DdmMap:", {"9"});
    m.SetOptionAttribute("PaperSize", "Letter", "*DdmMap:", {"1", "2"});
    m.SetOptionAttribute("PaperSize", "B5", "*DdmMap:", {"0x10"});
    return m;
}

TEST(FinishingHelpers, PaperSizeAsNumberedItemValue) {
    FakeManager m = PaperManager();
    struct Case {
        const char* option;
        const char* value;
    };
    // Own sizes take the first number of their "*DdmMap:", written as decimal: "Letter" gives "1"
    // and "0x10" becomes "16". Forms get a base plus their position in their own list, 20000 for
    // shared and 10000 for per-user ones, so "ZQC_2" at position 1 gives "20001" and the order of
    // those lists is part of the value. A size without a number and an unknown name both give
    // "256".
    const Case cases[] = {
        {"NotDefined", "0"}, {"A4", "9"},        {"Letter", "1"},
        {"Odd", "256"},      {"B5", "16"},       {"ZQC_1", "20000"},
        {"ZQC_2", "20001"},  {"ZQL_1", "10000"}, {"Elsewhere", "256"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPaperSizeDdmValue(&m, c.option), c.value) << c.option;

    FakeManager none;
    // Without any list even "A4" gives "0", the value of "NotDefined", and not the "256" of an
    // unknown name.
    EXPECT_EQ(GetPaperSizeDdmValue(&none, "A4"), "0") << "no list";
}

TEST(FinishingHelpers, PaperSizeFromNumberedItemValue) {
    FakeManager m = PaperManager();
    struct Case {
        const char* value;
        const char* option;
    };
    // The way back accepts decimal text only: "16" finds "B5", but "0x10" does not, although the
    // attribute is written that way. A form number past the end of its list gives "NotDefined":
    // with two shared forms, "20001" is the last valid one and "20002" is not. Empty, negative and
    // unmatched values end the same way.
    const Case cases[] = {
        {"20000", "ZQC_1"},      {"20001", "ZQC_2"}, {"20002", "NotDefined"}, {"10000", "ZQL_1"},
        {"10001", "NotDefined"}, {"9", "A4"},        {"1", "Letter"},         {"16", "B5"},
        {"0", "NotDefined"},     {"", "NotDefined"}, {"0x10", "NotDefined"},  {"-1", "NotDefined"},
        {"77", "NotDefined"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindPaperSizeByDdmValue(&m, c.value), c.option) << c.value;
    }
}

}  // namespace
