// The adapter list per model class and PDL kind, the table-driven adapters
// and the small adapters whose conversions the list itself defines.

#include "framework/items/adapters/ddm_adapter_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/devicemodel/manager_over_text.h"
#include "framework/items/adapters/ddm_adapters.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace {

using namespace Zqpf;
using dmtest::Feature;
using dmtest::PickOne;

// Builds the lines that open the texts in this suite; callers append feature blocks to the result.
// With an empty modelId the "*ModelID" line is left out altogether rather than written without a
// value. The ID is pasted in as given, so a caller can write it in hexadecimal or in decimal.
std::string Head(const std::string& modelId = "") {
    std::string text = "*ModelName: \"Items Test\"\n*RegSubKey: \"ItemsTest\\Print Driver Data\"\n";
    if (!modelId.empty()) text += "*ModelID: " + modelId + "\n";
    return text;
}

// The three options are the same for every kind and only the selected one differs, so two texts
// built with this vary in nothing but the PDL kind.
std::string Pdl(const char* kind) { return PickOne("PDLKind", kind, {"PCL", "PS", "GWL"}); }

// Keeps the manager's own order, because the tests check positions as well as presence. The names
// are copied into strings, so the result does not depend on the manager staying alive.
std::vector<std::string> Names(CDeviceModelMgrDdm& manager) {
    std::vector<std::string> names;
    for (const auto& adapter : manager.Adapters()) names.emplace_back(adapter->Name());
    return names;
}

// Compares whole names, so "CDdmAdpt_OutputPaperSize" is not found when only
// "CDdmAdpt_OutputPaperSize_PS" is in the list. The absent checks rely on this.
bool Has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(DdmAdapterList, AdaptersFollowThePdlKind) {
    struct Case {
        const char* pdl;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // The absent lists carry as much weight as the present ones. CDdmAdpt_FewColorPrint belongs to
    // PCL and GWL but not PS, while CDdmAdpt_SeparatorOptions belongs to PS and PCL but not GWL,
    // so no single "PostScript or not" test could give this table.
    const Case cases[] = {
        {"PS",
         {"CDdmAdpt_OutputPaperSize_PS", "CDdmAdpt_NegativeImage", "CDdmAdpt_SeparatorOptions",
          "CDdmAdpt_CenterMargin"},
         {"CDdmAdpt_OutputPaperSize", "CDdmAdpt_FewColorPrint", "CDdmAdpt_RequisiteFeatures",
          "CDdmAdpt_ICMMode", "CDdmAdpt_ProfileInputImage"}},
        {"PCL",
         {"CDdmAdpt_OutputPaperSize", "CDdmAdpt_FewColorPrint", "CDdmAdpt_RequisiteFeatures",
          "CDdmAdpt_SeparatorOptions", "CDdmAdpt_CenterMargin", "CDdmAdpt_GradationEnhance"},
         {"CDdmAdpt_ICMMode", "CDdmAdpt_OutputPaperSize_PS", "CDdmAdpt_NegativeImage"}},
        {"GWL",
         {"CDdmAdpt_OutputPaperSize", "CDdmAdpt_FewColorPrint", "CDdmAdpt_ICMMode"},
         {"CDdmAdpt_SeparatorOptions", "CDdmAdpt_CenterMargin", "CDdmAdpt_OutputPaperSize_PS"}},
    };
    for (const Case& c : cases) {
        // Each case needs its own manager, because the adapter list is built at the first load and
        // kept from then on.
        dmtest::ItemsOverText items;
        items.Start(Head() + Pdl(c.pdl));
        const std::vector<std::string> names = Names(items.manager());
        // Has to stop the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(names.empty());
        // Order matters at the head of the list: when two adapters list the same item, the manager
        // routes it to the one added first.
        EXPECT_EQ(names.front(), "CDdmAdapter_SimpleMap");
        EXPECT_EQ(names[1], "CDdmAdpt_OffsetCatch");
        for (const char* name : c.present) EXPECT_TRUE(Has(names, name)) << c.pdl << " " << name;
        for (const char* name : c.absent) EXPECT_FALSE(Has(names, name)) << c.pdl << " " << name;
    }
}

TEST(DdmAdapterList, ModelClassChoosesTheTrayModuleAdapter) {
    struct Case {
        const char* modelId;
        const char* adapter;
    };
    // The IDs mix notations: 0x07C5 is 1989 and 2144 is 0x0860. They lie on either side of 0x07E0,
    // which is 2016 and gets the other adapter, so the choice cannot be a simple limit on the ID.
    for (const Case& c :
         {Case{"0x07C5", "CDdmAdpt_TrayModuleSelect_Kisyu"},
          Case{"2144", "CDdmAdpt_TrayModuleSelect_Kisyu"},
          Case{"0x07E0", "CDdmAdpt_TrayModuleSelect"}, Case{"", "CDdmAdpt_TrayModuleSelect"}}) {
        dmtest::ItemsOverText items;
        items.Start(Head(c.modelId) + Pdl("PCL"));
        // Looking the adapter up by item shows which one really serves 4357, not merely which one
        // is in the list.
        EXPECT_STREQ(items.manager().FindAdapter(4357)->Name(), c.adapter) << c.modelId;
    }
}

TEST(DdmAdapterList, ConditionalItemLists) {
    {
        dmtest::ItemsOverText items;  // PostScript without the newer system: no 264
        items.Start(Head() + Pdl("PS") + PickOne("pfsst_ImagerType", "Mono", {"Mono", "Color"}));
        EXPECT_EQ(items.manager().FindAdapter(264), nullptr);
        EXPECT_NE(items.manager().FindAdapter(29215), nullptr);
    }
    {
        dmtest::ItemsOverText items;
        // Turns both conditions round at once: the system option brings item 264 in, and the Color
        // imager takes item 29215 out.
        items.Start(Head() + Pdl("PS") + PickOne("OSType", "WindowsVista", {"WindowsVista"}) +
                    PickOne("pfsst_ImagerType", "Color", {"Mono", "Color"}));
        EXPECT_NE(items.manager().FindAdapter(264), nullptr);
        EXPECT_EQ(items.manager().FindAdapter(29215), nullptr);
    }
    {
        dmtest::ItemsOverText items;  // no "PDLKind" at all
        items.Start(Head());
        // Checked together with 262 below, so that a missing 264 cannot be explained by an adapter
        // list that is simply empty.
        EXPECT_EQ(items.manager().FindAdapter(264), nullptr);
        EXPECT_NE(items.manager().FindAdapter(262), nullptr);  // counts as not PostScript
    }
}

TEST(DdmAdapterList, RequisiteItemsOnlyForUnmappedFeatures) {
    const char* features[] = {"ImageQuality", "PrintAsGray", "OutputColor",
                              "PaperSize",    "Margins",     "BarcodeMode"};
    // Runs parallel to the feature names by index, so "ImageQuality" maps item 271 and
    // "BarcodeMode" maps 1355. A new entry has to go into both arrays at the same place, and the
    // loop bound of 6 has to follow.
    const WORD ids[] = {271, 1318, 270, 8, 383, 1355};
    std::string mapped;
    for (int i = 0; i < 6; ++i) {
        mapped += Feature(features[i],
                          "    *InputType: Integer\n    *DataType: LONG\n"
                          "    *DefaultOption: 1\n    *DdmMap: " +
                              std::to_string(ids[i]) + "\n");
    }
    {
        dmtest::ItemsOverText items;  // all six mapped: the adapter is not kept
        items.Start(Head() + Pdl("PCL") + mapped);
        EXPECT_FALSE(Has(Names(items.manager()), "CDdmAdpt_RequisiteFeatures"));
    }
    {
        dmtest::ItemsOverText items;
        // Maps just one of the six items, so the adapter is kept but must give up 383.
        items.Start(Head() + Pdl("PCL") +
                    Feature("Margins",
                            "    *InputType: Integer\n    *DataType: LONG\n"
                            "    *DefaultOption: 1\n    *DdmMap: 383\n"));
        // Item 271 has no feature mapped to it in this text, so the lookup falls to the adapter
        // that fills such gaps.
        CDdmAdapter* requisite = items.manager().FindAdapter(271);
        ASSERT_NE(requisite, nullptr);
        EXPECT_STREQ(requisite->Name(), "CDdmAdpt_RequisiteFeatures");
        std::vector<WORD> listed;
        requisite->GetItemIds(listed);
        // The six IDs in their usual order with only 383 taken out: dropping an item does not
        // reorder the rest.
        EXPECT_EQ(listed, (std::vector<WORD>{271, 1318, 270, 8, 1355}));
    }
}

// Gives each test a freshly loaded PCL model with three pick-one features, so an option changed in
// one test does not reach the next.
class TableAdapterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        items.Start(Head() + Pdl("PCL") +
                    PickOne("FoldingType", "Off",
                            {"Off", "BiFoldSingleInside", "BiFoldSingleOutside", "BiFoldMutiple",
                             "BiFoldAndStapleMultiple", "CTriFoldSingleInside", "Other"}) +
                    PickOne("SeparatorOptions", "None", {"None", "Blank", "Printed"}) +
                    PickOne("CenterMargin", "Off", {"Off", "On", "Auto"}));
    }
    // A failed read is reported but does not stop the test. The value then normally shows as -1,
    // which makes the comparison in the caller fail too.
    LONG Read(WORD id) {
        LONG value = -1;
        EXPECT_EQ(items.manager().GetItemInt(nullptr, 0, id, &value), S_OK) << id;
        return value;
    }
    // The assertion returns from this helper only, so after a failed selection the calling test
    // still runs on with the old option.
    void Select(const char* feature, const char* option) {
        ASSERT_EQ(items.manager().SetOptionString(feature, option), S_OK);
    }
    dmtest::ItemsOverText items;
};

// One folding option feeds two items at once: BiFoldSingleOutside reads as 4 through item 448 and
// as 1 through item 450, while BiFoldAndStapleMultiple reads as 5 and 0.
TEST_F(TableAdapterTest, ReadsTheColumnOfTheCurrentOption) {
    Select("FoldingType", "BiFoldSingleOutside");
    EXPECT_EQ(Read(448), 4);
    EXPECT_EQ(Read(450), 1);
    Select("FoldingType", "BiFoldAndStapleMultiple");
    EXPECT_EQ(Read(448), 5);
    EXPECT_EQ(Read(450), 0);
    // "Other" is a valid option of the feature but has no row in the adapter's table, so the read
    // fails instead of giving a default.
    Select("FoldingType", "Other");
    LONG value = -1;
    EXPECT_EQ(items.manager().GetItemInt(nullptr, 0, 448, &value), E_FAIL);
    // An item that is none of the table's.
    CDdmAdapter* folding = items.manager().FindAdapter(448);
    // Asks the adapter directly, because the manager would not route item 331 to it.
    EXPECT_EQ(folding->GetInt(nullptr, 0, 331, &value), E_FAIL);
    std::vector<LONG> values{99};
    EXPECT_FALSE(folding->GetValueList(331, values));

    // The 99 put in earlier must be gone by now, and each value is listed once even where several
    // options share it.
    EXPECT_TRUE(items.manager().GetItemValueList(448, values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 4, 5, 3, 2}));
    EXPECT_TRUE(items.manager().GetItemValueList(450, values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 1}));
}

// Items 1313 and 441 are two views of one option. A write that agrees with the current option
// returns S_OK and changes nothing: 1313=1 keeps "Printed", but moves "None" to "Blank". Without
// that check, "Printed" would fall back to "Blank" on a write that asks for no change. The value 7
// matches no row, so it fails and the option stays.
TEST_F(TableAdapterTest, SeparatorWritesOnlyChanges) {
    struct Case {
        const char* current;
        WORD item;
        LONG value;
        HRESULT result;
        const char* after;
    };
    for (const Case& c :
         {Case{"Printed", 1313, 1, S_OK, "Printed"}, Case{"None", 1313, 1, S_OK, "Blank"},
          Case{"Blank", 441, 0, S_OK, "Blank"}, Case{"None", 441, 1, S_OK, "Printed"},
          Case{"Printed", 1313, 0, S_OK, "None"}, Case{"Blank", 1313, 7, E_FAIL, "Blank"}}) {
        Select("SeparatorOptions", c.current);
        EXPECT_EQ(items.manager().SetItemInt(nullptr, 0, c.item, c.value), c.result)
            << c.current << " " << c.item << "=" << c.value;
        EXPECT_EQ(items.Option("SeparatorOptions"), c.after)
            << c.current << " " << c.item << "=" << c.value;
    }
}

// Only the step between zero and non-zero counts as a change here. Writing 5 to item 1291 while
// "On" is selected succeeds and does nothing, because the item is already non-zero.
TEST_F(TableAdapterTest, CenterMarginWritesOnlyZeroNonZeroChanges) {
    struct Case {
        const char* current;
        WORD item;
        LONG value;
        const char* after;
    };
    for (const Case& c : {Case{"On", 1292, 0, "On"}, Case{"On", 1291, 5, "On"},
                          Case{"Off", 1292, 1, "Auto"}, Case{"Auto", 1291, 0, "Off"}}) {
        Select("CenterMargin", c.current);
        EXPECT_EQ(items.manager().SetItemInt(nullptr, 0, c.item, c.value), S_OK);
        EXPECT_EQ(items.Option("CenterMargin"), c.after)
            << c.current << " " << c.item << "=" << c.value;
    }
    // A value no row holds in a changing write.
    Select("CenterMargin", "Off");
    // From "Off" this is a step from zero to non-zero, so unlike the 5 above it gets as far as the
    // search for a matching row.
    EXPECT_EQ(items.manager().SetItemInt(nullptr, 0, 1291, 9), E_FAIL);
    EXPECT_EQ(items.Option("CenterMargin"), "Off");
}

// Names are compared with regard to case, and a feature the adapter does not handle has no
// available options.
TEST_F(TableAdapterTest, OptionAvailabilityIsExact) {
    CDdmAdapter* adapter = items.manager().FindAdapter(1291);
    EXPECT_TRUE(adapter->IsOptionAvailable("CenterMargin", "Auto"));
    EXPECT_FALSE(adapter->IsOptionAvailable("CenterMargin", "auto"));
    EXPECT_FALSE(adapter->IsOptionAvailable("NoSuchFeature", "Auto"));
}

TEST_F(TableAdapterTest, PaperWidthAndLengthUseTheGivenOrCurrentDevmode) {
    CDeviceModelMgrDdm& manager = items.manager();
    // The DEVMODE field has 16 bits, so 0x12345 is cut to its low word 0x2345 and the write still
    // succeeds.
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 10, 0x12345), S_OK);
    EXPECT_EQ(items.devmode().dmPaperWidth, 0x2345);
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 9, -1), S_OK);
    EXPECT_EQ(Read(9), 65535);  // read as an unsigned 16-bit number
    DEVMODEW other{};
    other.dmSize = sizeof(other);
    // A DEVMODE passed in takes the place of the manager's own, which must keep the -1 written
    // before.
    EXPECT_EQ(manager.SetItemInt(&other, sizeof(other), 9, 2970), S_OK);
    EXPECT_EQ(other.dmPaperLength, 2970);
    EXPECT_EQ(items.devmode().dmPaperLength, -1);
    LONG value = 0;
    EXPECT_EQ(manager.FindAdapter(10)->GetInt(nullptr, 0, 11, &value), E_FAIL);

    // Declared before the adapter that points to it, so it is destroyed after it. With a null
    // DEVMODE argument and none in the manager, there is nothing left to read from.
    CDeviceModelMgrDdm bare;  // no public DEVMODE
    CDdmAdpt_PaperWidthLength adapter(&bare);
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 10, &value), E_FAIL);
}

// These values come from the PDL kind alone: item 5126 is 516 for both kinds, and item 5153 is 0
// for PCL and 1 for GWL.
TEST(DdmAdapterList, FewColorItemsAreFixed) {
    struct Case {
        const char* pdl;
        LONG item5153;
    };
    for (const Case& c : {Case{"PCL", 0}, Case{"GWL", 1}}) {
        dmtest::ItemsOverText items;
        items.Start(Head() + Pdl(c.pdl));
        LONG value = -1;
        EXPECT_EQ(items.manager().GetItemInt(nullptr, 0, 5126, &value), S_OK);
        EXPECT_EQ(value, 516);
        EXPECT_EQ(items.manager().GetItemInt(nullptr, 0, 5153, &value), S_OK);
        EXPECT_EQ(value, c.item5153) << c.pdl;
        // The write reports success but is dropped, so a caller cannot tell from the result that
        // nothing was stored.
        EXPECT_EQ(items.manager().SetItemInt(nullptr, 0, 5153, 7), S_OK);
        EXPECT_EQ(items.manager().GetItemInt(nullptr, 0, 5153, &value), S_OK);
        EXPECT_EQ(value, c.item5153);
    }
}

}  // namespace
