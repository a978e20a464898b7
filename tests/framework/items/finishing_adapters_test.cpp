// The finishing items that map onto several features or onto other items:
// staple and punch positions, the binding edge, mixed-size finishing, the
// hole kind and coil punching on tab-coated paper.

#include "framework/items/adapters/ddm_adapters_finishing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "adapter_fake_manager.h"

namespace {

using namespace Zqpf;
using itemfake::Add;
using itemfake::FakeManager;
using itemfake::StubItems;

// All seven finishing adapters on one manager, so that they reach each
// other through their item numbers as in a real list.
class FinishingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Add<CDdmAdpt_StapleEdge>(manager);
        Add<CDdmAdpt_PunchEdge>(manager);
        Add<CDdmAdpt_MarginEdge>(manager);
        Add<CDdmAdpt_MixStaple>(manager);
        Add<CDdmAdpt_MixPunch>(manager);
        Add<CDdmAdpt_PunchHoleSetting>(manager);
        Add<CDdmAdpt_UseTabCoatPaper>(manager);
        // Items 7, 267 and 295 belong to none of the seven adapters. The stub answers them from
        // its values map, and a number without an entry there reads as a failure. The binding edge
        // adapter reaches its inputs and its result this way.
        others = Add<StubItems>(manager, std::vector<WORD>{7, 267, 295});
    }
    // The item's value, or -1 when the read fails.
    LONG Read(WORD item, HRESULT expected = S_OK) {
        // Starting at -1 lets the tables check that a failing read leaves the caller's value
        // alone, since -1 is the value they expect there.
        LONG value = -1;
        EXPECT_EQ(manager.GetItemInt(nullptr, 0, item, &value), expected) << item;
        return value;
    }
    // Success is expected inside, so this helper suits items that have a list; a refused list is
    // checked on the adapter directly.
    std::vector<LONG> List(WORD item) {
        std::vector<LONG> values;
        EXPECT_TRUE(manager.GetItemValueList(item, values)) << item;
        return values;
    }
    FakeManager manager;
    StubItems* others = nullptr;
};

TEST_F(FinishingTest, StaplePositionRead) {
    struct Case {
        const char* mixed;  // "EnableMixSizePrint", null: unreadable
        const char* menu;   // "StapleInMenu", null: unreadable
        const char* one;
        const char* two;
        HRESULT result;
        LONG value;
    };
    // The menu selects which position is looked at: "1Staple" for Staple1, "2Staple" for Staple2
    // and Staple4. An unreadable position fails, but an unreadable menu reads as 0 with success.
    // An unknown position falls to the last choice, 516 for one staple and 3084 for four. The
    // four-staple values lie 2056 above those for two staples on the same edge, for example 257
    // and 2313.
    const Case cases[] = {
        {"False", "Off", "P_TL_L_TR", "P_T_L_R", S_OK, 0},
        {"False", nullptr, nullptr, nullptr, S_OK, 0},
        {"False", "Staple1", "P_TL_L_TL", nullptr, S_OK, 774},
        {"False", "Staple1", "P_TL_L_TR", nullptr, S_OK, 259},
        {"False", "Staple1", "P_BL_L_TL", nullptr, S_OK, 515},
        {"False", "Staple1", "P_TR_L_BR", nullptr, S_OK, 260},
        {"False", "Staple1", "P_BR_L_BL", nullptr, S_OK, 516},
        {"False", "Staple1", "Elsewhere", nullptr, S_OK, 516},
        {"False", "Staple1", nullptr, "P_T_L_R", E_FAIL, -1},
        {"False", "Staple2", nullptr, "P_L_L_T", S_OK, 771},
        {"False", "Staple2", nullptr, "P_T_L_R", S_OK, 257},
        {"False", "Staple2", nullptr, "P_B_L_L", S_OK, 514},
        {"False", "Staple2", nullptr, "P_R_L_B", S_OK, 1028},
        {"False", "Staple2", nullptr, nullptr, E_FAIL, -1},
        {"False", "Staple4", nullptr, "P_L_L_T", S_OK, 2827},
        {"False", "Staple4", nullptr, "P_T_L_R", S_OK, 2313},
        {"False", "Staple4", nullptr, "P_B_L_L", S_OK, 2570},
        {"False", "Staple4", nullptr, "Elsewhere", S_OK, 3084},
        {"False", "Saddle", nullptr, nullptr, S_OK, 0},
        {nullptr, "Staple2", nullptr, "P_T_L_R", S_OK, 257},
        // Mixed sizes: the menu alone decides, whatever the position holds.
        {"True", "Staple1", "P_TL_L_TR", nullptr, S_OK, 1542},
        {"True", "Staple2", nullptr, "P_T_L_R", S_OK, 1799},
        {"True", "Staple4", nullptr, "P_T_L_R", S_OK, 1799},
        {"True", "Off", nullptr, nullptr, S_OK, 0},
    };
    for (const Case& c : cases) {
        manager.options.clear();
        // A null in the table leaves the option out of the map, which makes its read fail. The map
        // is cleared for each case so that nothing carries over from the one before.
        if (c.mixed) manager.options["EnableMixSizePrint"] = c.mixed;
        if (c.menu) manager.options["StapleInMenu"] = c.menu;
        if (c.one) manager.options["1Staple"] = c.one;
        if (c.two) manager.options["2Staple"] = c.two;
        EXPECT_EQ(Read(326, c.result), c.value)
            << (c.mixed ? c.mixed : "-") << " " << (c.menu ? c.menu : "-");
    }
}

TEST_F(FinishingTest, StaplePositionWrite) {
    struct Case {
        LONG value;
        HRESULT result;
        const char* menu;
        const char* one;
        const char* two;
    };
    // The start values make untouched options visible: 259 moves the menu and "1Staple" and has to
    // leave "2Staple" at P_R_L_B. 0 changes the menu alone. 0x10101 has 257 in its lower 16 bits,
    // so it would pass as a valid position if the value were cut to a WORD before the comparison.
    const Case cases[] = {
        {0, S_OK, "Off", "P_BR_L_BL", "P_R_L_B"},
        {257, S_OK, "Staple2", "P_BR_L_BL", "P_T_L_R"},
        {514, S_OK, "Staple2", "P_BR_L_BL", "P_B_L_L"},
        {771, S_OK, "Staple2", "P_BR_L_BL", "P_L_L_T"},
        {1028, S_OK, "Staple2", "P_BR_L_BL", "P_R_L_B"},
        {259, S_OK, "Staple1", "P_TL_L_TR", "P_R_L_B"},
        {260, S_OK, "Staple1", "P_TR_L_BR", "P_R_L_B"},
        {515, S_OK, "Staple1", "P_BL_L_TL", "P_R_L_B"},
        {516, S_OK, "Staple1", "P_BR_L_BL", "P_R_L_B"},
        {774, S_OK, "Staple1", "P_TL_L_TL", "P_R_L_B"},
        // Mixed sizes go through item 342: the positions stay.
        {1542, S_OK, "Staple1", "P_BR_L_BL", "P_R_L_B"},
        {1799, S_OK, "Staple2", "P_BR_L_BL", "P_R_L_B"},
        {2313, S_OK, "Staple4", "P_BR_L_BL", "P_T_L_R"},
        {2570, S_OK, "Staple4", "P_BR_L_BL", "P_B_L_L"},
        {2827, S_OK, "Staple4", "P_BR_L_BL", "P_L_L_T"},
        {3084, S_OK, "Staple4", "P_BR_L_BL", "P_R_L_B"},
        {258, E_FAIL, "Saddle", "P_BR_L_BL", "P_R_L_B"},
        {-1, E_FAIL, "Saddle", "P_BR_L_BL", "P_R_L_B"},
        {0x10101, E_FAIL, "Saddle", "P_BR_L_BL", "P_R_L_B"},
    };
    for (const Case& c : cases) {
        // "Saddle" is a menu choice that no accepted value writes, so finding it afterwards proves
        // that a refused value did not reach the menu.
        manager.options = {
            {"StapleInMenu", "Saddle"}, {"1Staple", "P_BR_L_BL"}, {"2Staple", "P_R_L_B"}};
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, 326, c.value), c.result) << c.value;
        EXPECT_EQ(manager.Option("StapleInMenu"), c.menu) << c.value;
        EXPECT_EQ(manager.Option("1Staple"), c.one) << c.value;
        EXPECT_EQ(manager.Option("2Staple"), c.two) << c.value;
    }
}

TEST_F(FinishingTest, FourStaplesTurnMixedStaplingOffFirst) {
    manager.options = {{"EnableMixSizePrint", "False"}, {"StapleInMenu", "Staple1"}};
    ASSERT_EQ(manager.SetItemInt(nullptr, 0, 326, 2313), S_OK);
    // The menu goes to Off before Staple4, the same write that item 342 makes for 0. Comparing the
    // whole log fixes the order and also rules out extra writes.
    const std::vector<std::pair<std::string, std::string>> order = {
        {"StapleInMenu", "Off"}, {"StapleInMenu", "Staple4"}, {"2Staple", "P_T_L_R"}};
    EXPECT_EQ(manager.writes, order);
    EXPECT_EQ(Read(326), 2313);
    manager.options["EnableMixSizePrint"] = "True";
    // The menu still says Staple4 and the edge is still P_T_L_R; the mixed-size switch alone turns
    // 2313 into 1799.
    EXPECT_EQ(Read(326), 1799);

    // The menu write fails, the edge write succeeds: the failure is answered.
    manager.refused = {"StapleInMenu"};
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 326, 2570), E_FAIL);
    // A failure does not mean that nothing changed. The edge moved from P_T_L_R to P_B_L_L
    // although the menu write was refused, and the later success must not cover up the earlier
    // failure.
    EXPECT_EQ(manager.Option("2Staple"), "P_B_L_L");
}

TEST_F(FinishingTest, StapleValueListFollowsFourStapleOption) {
    // The order is compared as well, including 516 in front of 515. No option is set in this test,
    // and the two mixed-size values are listed all the same.
    const std::vector<LONG> base = {0, 774, 259, 260, 516, 515, 257, 514, 771, 1028};
    std::vector<LONG> without = base;
    without.insert(without.end(), {1542, 1799});
    std::vector<LONG> with = base;
    // The four-staple values go between the plain positions and the mixed-size pair, not at the
    // end.
    with.insert(with.end(), {2313, 2570, 2827, 3084, 1542, 1799});

    manager.lists["StapleInMenu"] = {"Off", "Staple1", "Staple2"};
    EXPECT_EQ(List(326), without);
    manager.lists["StapleInMenu"].push_back("Staple4");
    EXPECT_EQ(List(326), with);
    manager.lists.clear();  // an unreadable list: no four-staple values
    EXPECT_EQ(List(326), without);
}

TEST_F(FinishingTest, PunchPosition) {
    struct ReadCase {
        const char* punch;
        const char* mixed;
        const char* two;
        HRESULT result;
        LONG value;
    };
    // The checks run in order: None gives 0 even with mixed sizes on, then mixed sizes give 1542,
    // and after that "2Staple" decides, the same edge option that stapling uses. An edge outside
    // the four known ones fails here, unlike item 326, which falls back to a default position.
    for (const ReadCase& c : {ReadCase{"None", "True", "P_T_L_R", S_OK, 0},
                              ReadCase{"2Hole", "True", "P_T_L_R", S_OK, 1542},
                              ReadCase{"2Hole", "False", "P_L_L_T", S_OK, 771},
                              ReadCase{"4Hole", "False", "P_T_L_R", S_OK, 257},
                              ReadCase{"4Hole", "False", "P_B_L_L", S_OK, 514},
                              ReadCase{"3Hole", "False", "P_R_L_B", S_OK, 1028},
                              ReadCase{"3Hole", "False", "P_TL_L_TR", E_FAIL, -1},
                              ReadCase{"3Hole", "False", nullptr, E_FAIL, -1},
                              // An unreadable punch kind goes on to the edge.
                              ReadCase{nullptr, nullptr, "P_B_L_L", S_OK, 514}}) {
        manager.options.clear();
        if (c.punch) manager.options["PunchHoleInMenu"] = c.punch;
        if (c.mixed) manager.options["EnableMixSizePrint"] = c.mixed;
        if (c.two) manager.options["2Staple"] = c.two;
        EXPECT_EQ(Read(344, c.result), c.value) << (c.punch ? c.punch : "-");
    }

    // The edge alone: punching that is off stays off.
    manager.options = {{"PunchHoleInMenu", "None"}, {"2Staple", "P_R_L_B"}};
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 344, 257), S_OK);
    EXPECT_EQ(manager.Option("2Staple"), "P_T_L_R");
    EXPECT_EQ(manager.Option("PunchHoleInMenu"), "None");
    // The edge written above is stored, but the item reads 0 as long as the punch kind is None. A
    // write that succeeds is therefore not bound to read back as the same value.
    EXPECT_EQ(Read(344), 0);
    manager.options["PunchHoleInMenu"] = "2Hole";
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 344, 0), S_OK);
    EXPECT_EQ(manager.Option("PunchHoleInMenu"), "None");
    // The log is emptied here so that the check below speaks for the two refused writes alone. 259
    // is a staple position, but it is not among the punch positions.
    manager.writes.clear();
    // Mixed-size punching goes through item 343, which cannot be written: the
    // position is refused instead of answered as set.
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 344, 1542), E_FAIL);
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 344, 259), E_FAIL);
    EXPECT_TRUE(manager.writes.empty());
    EXPECT_EQ(List(344), (std::vector<LONG>{0, 257, 514, 771, 1028, 1542}));
}

TEST_F(FinishingTest, BindingEdgeRead) {
    // Indexed by the value of item 267. Several positions share an edge, such as 1 and 3 for edge
    // 3, or 5 and 6 for edge 1. Items 7 and 295 have no value in this test, so reading the edge
    // must not depend on them.
    const LONG edges[] = {0, 3, 4, 3, 2, 1, 1, 4, 2};
    for (LONG position = 0; position <= 8; ++position) {
        others->values[267] = position;
        EXPECT_EQ(Read(325), edges[position]) << position;
    }
    // The range is closed on both sides: 9 lies just past the table and -1 just before it. A
    // missing value for item 267 is the third way to fail.
    others->values[267] = 9;
    Read(325, E_FAIL);
    others->values[267] = -1;
    Read(325, E_FAIL);
    others->values.erase(267);
    Read(325, E_FAIL);
    EXPECT_EQ(List(325), (std::vector<LONG>{0, 1, 2, 3, 4}));
}

TEST_F(FinishingTest, BindingEdgeWrite) {
    struct Case {
        LONG orientation;  // item 7, 0: unreadable (counts as 1)
        LONG nup;          // item 295, 0: unreadable (counts as 1)
        LONG edge;
        HRESULT result;
        LONG position;  // item 267 afterwards, -1: not written
    };
    // Each edge has two positions, and orientation and pages per sheet choose between them. In
    // these rows 2, 8 and 32 pages act like turning the sheet, while 1, 4, 9 and 16 do not: for
    // edge 1, orientation 1 with 2 pages and orientation 2 with 4 pages both give 5. 6 pages fit
    // neither group and fail, except for edge 0, which is written as 0 without regard to them.
    const Case cases[] = {
        {1, 1, 1, S_OK, 6},    {1, 2, 1, S_OK, 5},    {2, 4, 1, S_OK, 5},    {2, 8, 1, S_OK, 6},
        {1, 9, 2, S_OK, 8},    {1, 32, 2, S_OK, 4},   {2, 16, 2, S_OK, 4},   {2, 2, 2, S_OK, 8},
        {1, 1, 3, S_OK, 1},    {1, 2, 3, S_OK, 3},    {2, 1, 3, S_OK, 3},    {2, 2, 3, S_OK, 1},
        {1, 4, 4, S_OK, 2},    {1, 8, 4, S_OK, 7},    {2, 1, 4, S_OK, 7},    {2, 32, 4, S_OK, 2},
        {0, 0, 3, S_OK, 1},    {1, 1, 0, S_OK, 0},    {1, 6, 0, S_OK, 0},    {1, 6, 1, E_FAIL, -1},
        {2, 6, 4, E_FAIL, -1}, {3, 1, 1, E_FAIL, -1}, {1, 1, 5, E_FAIL, -1},
    };
    for (const Case& c : cases) {
        // Emptying the stub removes item 267 too, so finding it afterwards means that this very
        // write put it there.
        others->values.clear();
        if (c.orientation) others->values[7] = c.orientation;
        if (c.nup) others->values[295] = c.nup;
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, 325, c.edge), c.result)
            << c.orientation << " " << c.nup << " " << c.edge;
        const auto found = others->values.find(267);
        // A missing entry becomes -1, which keeps "not written" apart from position 0, the proper
        // result for edge 0.
        EXPECT_EQ(found == others->values.end() ? -1 : found->second, c.position)
            << c.orientation << " " << c.nup << " " << c.edge;
    }
    // Landscape two-up, left edge: written as position 1, read back as left.
    others->values = {{7, 2}, {295, 2}};
    // The edge goes out as position 1, because two pages turn the landscape sheet. Positions 1 and
    // 3 both read as edge 3, so the way back works without knowing the orientation.
    ASSERT_EQ(manager.SetItemInt(nullptr, 0, 325, 3), S_OK);
    EXPECT_EQ(Read(325), 3);
}

TEST_F(FinishingTest, MixedSizeStaplingAndPunching) {
    struct Case {
        const char* mixed;
        const char* staple;
        const char* punch;
        LONG mixStaple;
        LONG mixPunch;
    };
    // With mixed sizes on, Staple4 counts as 2, like Staple2, and coil punching counts as
    // punching. With them off, both items read 0 whatever the menus hold. A missing staple menu
    // also gives 0 and not a failure.
    for (const Case& c :
         {Case{"True", "Staple1", "None", 1, 0}, Case{"True", "Off", "2Hole", 0, 1},
          Case{"True", "Staple4", "CoilPunch", 2, 1}, Case{"False", "Staple1", "2Hole", 0, 0},
          Case{"True", nullptr, "2Hole", 0, 1}}) {
        manager.options = {{"EnableMixSizePrint", c.mixed}, {"PunchHoleInMenu", c.punch}};
        if (c.staple) manager.options["StapleInMenu"] = c.staple;
        EXPECT_EQ(Read(342), c.mixStaple) << c.mixed << " " << (c.staple ? c.staple : "-");
        EXPECT_EQ(Read(343), c.mixPunch) << c.mixed << " " << c.punch;
    }

    // Unreadable: stapling reads 0, punching hands the read's code back.
    manager.options.clear();
    // A code other than E_FAIL shows that item 343 passes the failure on instead of answering with
    // one of its own.
    manager.readFailure = E_INVALIDARG;
    EXPECT_EQ(Read(342), 0);
    Read(343, E_INVALIDARG);
    manager.options["EnableMixSizePrint"] = "True";
    // The switch is readable now and the punch menu is not, so this time the code comes from the
    // second read.
    Read(343, E_INVALIDARG);

    // Stapling writes ignore "EnableMixSizePrint" but answer the write's result.
    manager.options = {{"EnableMixSizePrint", "False"}};
    for (const auto& [value, menu] : std::vector<std::pair<LONG, const char*>>{
             {1, "Staple1"}, {2, "Staple2"}, {0, "Off"}, {7, "Off"}}) {
        // Starting from Staple4 makes each write visible, above all the ones to Off. 7 is not in
        // the value list, yet it is accepted and ends as Off like 0.
        manager.options["StapleInMenu"] = "Staple4";
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, 342, value), S_OK);
        EXPECT_EQ(manager.Option("StapleInMenu"), menu) << value;
    }
    manager.refused = {"StapleInMenu"};
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 342, 1), E_FAIL);
    manager.refused.clear();

    manager.writes.clear();
    // Writing 0 is refused as well, so mixed-size punching cannot even be switched off through
    // this item.
    for (LONG value : {0, 1}) EXPECT_EQ(manager.SetItemInt(nullptr, 0, 343, value), E_FAIL);
    EXPECT_TRUE(manager.writes.empty());
    EXPECT_EQ(List(342), (std::vector<LONG>{0, 1, 2}));
    EXPECT_EQ(List(343), (std::vector<LONG>{0, 1}));
}

TEST_F(FinishingTest, HoleKindAndTabCoatedPaper) {
    struct ReadCase {
        const char* punch;
        HRESULT holeResult;
        LONG hole;
        LONG tab;
    };
    // The hole values do not follow the number of holes: 4Hole is 1 and 3Hole is 2. None reads 0
    // just like 2Hole, so item 445 alone does not tell whether punching is on. The unknown "Multi"
    // fails for the hole kind but still reads as no tab paper.
    for (const ReadCase& c :
         {ReadCase{"None", S_OK, 0, 0}, ReadCase{"2Hole", S_OK, 0, 0},
          ReadCase{"4Hole", S_OK, 1, 0}, ReadCase{"3Hole", S_OK, 2, 0},
          ReadCase{"CoilPunch", S_OK, 3, 0}, ReadCase{"CoilPunchTab", S_OK, 3, 1},
          ReadCase{"Multi", E_FAIL, -1, 0}}) {
        manager.options = {{"PunchHoleInMenu", c.punch}};
        EXPECT_EQ(Read(445, c.holeResult), c.hole) << c.punch;
        EXPECT_EQ(Read(1360), c.tab) << c.punch;
    }
    manager.options.clear();
    Read(445, E_FAIL);
    Read(1360, E_FAIL);

    struct WriteCase {
        WORD item;
        LONG value;
        const char* before;
        HRESULT result;
        const char* after;
    };
    // Writing hole kind 0 over None turns punching on, although None already read as 0. For coil
    // punching the current tab setting has to be read first; otherwise 3 would replace
    // CoilPunchTab with CoilPunch. In item 1360, 1 brings in coil punching from any start shown,
    // while 0 changes the menu only where the tab variant is set.
    const WriteCase writes[] = {
        {445, 0, "None", S_OK, "2Hole"},
        {445, 1, "None", S_OK, "4Hole"},
        {445, 2, "None", S_OK, "3Hole"},
        {445, 3, "CoilPunchTab", S_OK, "CoilPunchTab"},  // tab paper stays
        {445, 3, "2Hole", S_OK, "CoilPunch"},
        {445, 4, "2Hole", E_FAIL, "2Hole"},
        {1360, 1, "None", S_OK, "CoilPunchTab"},
        {1360, 0, "2Hole", S_OK, "2Hole"},
        {1360, 0, "CoilPunchTab", S_OK, "CoilPunch"},
        {1360, 5, "CoilPunchTab", S_OK, "CoilPunch"},
    };
    for (const WriteCase& c : writes) {
        manager.options = {{"PunchHoleInMenu", c.before}};
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, c.item, c.value), c.result)
            << c.item << " " << c.value << " " << c.before;
        EXPECT_EQ(manager.Option("PunchHoleInMenu"), c.after)
            << c.item << " " << c.value << " " << c.before;
    }
    // A hole kind the model refuses is answered as refused.
    manager.options = {{"PunchHoleInMenu", "2Hole"}};
    manager.refused = {"PunchHoleInMenu"};
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 445, 1), E_FAIL);
    manager.refused.clear();

    // Coil punching with an unreadable tab switch writes nothing.
    manager.options.clear();
    manager.writes.clear();
    // Both writes depend on the current menu: 3 has to learn whether tab paper is on, and 0
    // whether there is a tab variant to leave. With the menu unreadable they fail before anything
    // is written.
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 445, 3), E_FAIL);
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 1360, 0), E_FAIL);
    EXPECT_TRUE(manager.writes.empty());

    std::vector<LONG> values;
    EXPECT_TRUE(manager.GetItemValueList(445, values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 2, 1}));
    // The adapter is asked directly, because the manager picks an adapter by number and would not
    // bring 446 to this one. The adapter has to turn down a number that is not its own.
    EXPECT_FALSE(manager.FindAdapter(445)->GetValueList(446, values));
    EXPECT_EQ(List(1360), (std::vector<LONG>{0, 1}));
}

TEST_F(FinishingTest, EachAdapterServesItsOneItem) {
    const std::pair<WORD, const char*> expected[] = {
        {326, "CDdmAdpt_StapleEdge"},       {344, "CDdmAdpt_PunchEdge"},
        {325, "CDdmAdpt_MarginEdge"},       {342, "CDdmAdpt_MixStaple"},
        {343, "CDdmAdpt_MixPunch"},         {445, "CDdmAdpt_PunchHoleSetting"},
        {1360, "CDdmAdpt_UseTabCoatPaper"},
    };
    for (const auto& [item, name] : expected) {
        CDdmAdapter* adapter = manager.FindAdapter(item);
        // The lines below go through the pointer, so a missing adapter has to end the test here.
        ASSERT_NE(adapter, nullptr) << item;
        EXPECT_STREQ(adapter->Name(), name);
        std::vector<WORD> ids;
        adapter->GetItemIds(ids);
        // The list must hold this one number and no other, so that no adapter here takes over
        // another's item.
        EXPECT_EQ(ids, std::vector<WORD>{item});
        LONG kind = -1;
        // The size is that of the LONG through which these items are read and written.
        EXPECT_EQ(adapter->GetValueSize(item, &kind), 4u);
        EXPECT_EQ(kind, kDdmKindInt);
    }
}

}  // namespace
