// The colour and image-quality items, both directions, over settings held
// by a fake manager.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_item_manager.h"
#include "framework/devicemodel/manager_over_text.h"
#include "framework/items/adapters/ddm_adapters_color.h"

namespace {

using namespace Zqpf;
using itemstest::FakeItemManager;

// Drives the colour adapters directly through GetInt and SetInt against a fake manager whose
// options map plays the stored settings, and at the end runs some of the same items through a
// manager built from a description. A test fills m.options before a read, asks m.Now after a
// write, and clears m.writes first where it must show that nothing was written. Values fetches the
// list an adapter offers for an item; a refusal marks the test as failed but does not stop it.
std::vector<LONG> Values(CDdmAdapter& adapter, WORD item) {
    std::vector<LONG> values;
    EXPECT_TRUE(adapter.GetValueList(item, values)) << item;
    return values;
}

// PDLKind chooses the feature behind each item: the RGB one for PS, the Pro one for GWL. So item
// 287 reads 1 from 6500K under PS and 2 from 9300K under GWL.
TEST(ColorAdapters, TemperatureAndGammaFollowThePdlOfTheDevmode) {
    FakeItemManager m;
    m.options = {{"PDLKind", "PS"},
                 {"RGBColorTemperature", "6500K"},
                 {"ProColorTemperature", "9300K"},
                 {"RGBGammaCorrection", "Dark"},
                 {"ProGammaCorrection", "Lightest"}};
    CDdmAdpt_ColorTemperature temperature(&m);
    CDdmAdpt_GammaCorrection gamma(&m);
    LONG value = -1;
    EXPECT_EQ(temperature.GetInt(nullptr, 0, 287, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(gamma.GetInt(nullptr, 0, 288, &value), S_OK);
    EXPECT_EQ(value, 3);
    // The same adapter objects are used after the change, so the choice has to be made at each
    // call and not once at construction.
    m.options["PDLKind"] = "GWL";
    EXPECT_EQ(temperature.GetInt(nullptr, 0, 287, &value), S_OK);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(gamma.GetInt(nullptr, 0, 288, &value), S_OK);
    EXPECT_EQ(value, 0);

    // Writes follow PDLKind too: it is GWL here, so 0 goes to ProColorTemperature as 5000K.
    EXPECT_EQ(temperature.SetInt(nullptr, 0, 287, 0), S_OK);
    EXPECT_EQ(m.Now("ProColorTemperature"), "5000K");
    EXPECT_EQ(gamma.SetInt(nullptr, 0, 288, 4), S_OK);
    EXPECT_EQ(m.Now("ProGammaCorrection"), "Darkest");

    // Out of the mapping, or an option outside it: refused, nothing written.
    m.writes.clear();
    EXPECT_EQ(gamma.SetInt(nullptr, 0, 288, 5), E_FAIL);
    EXPECT_EQ(temperature.SetInt(nullptr, 0, 287, 3), E_FAIL);
    EXPECT_EQ(temperature.SetInt(nullptr, 0, 287, -1), E_FAIL);
    EXPECT_TRUE(m.writes.empty());
    m.options["ProColorTemperature"] = "7000K";
    EXPECT_EQ(temperature.GetInt(nullptr, 0, 287, &value), E_FAIL);
    m.options.erase("ProGammaCorrection");
    EXPECT_EQ(gamma.GetInt(nullptr, 0, 288, &value), E_FAIL);
    // Without PDLKind the adapter cannot tell which feature to write, so even the valid value 1 is
    // refused.
    m.options.erase("PDLKind");
    EXPECT_EQ(temperature.SetInt(nullptr, 0, 287, 1), E_FAIL);

    EXPECT_EQ(Values(temperature, 287), (std::vector<LONG>{0, 1, 2}));
    EXPECT_EQ(Values(gamma, 288), (std::vector<LONG>{0, 1, 2, 3, 4}));
}

// Item 293 folds two features into one value. General with ICMAdjustment reads 2, while under
// Expert the adjustment decides: CMSAdjustment is 1, ICMAdjustment 3 and
// ComplementaryColorConversion 4.
TEST(ColorAdapters, IcmMode) {
    FakeItemManager m;
    CDdmAdpt_ICMMode adapter(&m);
    struct Case {
        const char* graphics;
        const char* adjustment;
        HRESULT result;
        LONG value;
    };
    for (const Case& c :
         {Case{"General", "ICMAdjustment", S_OK, 2}, Case{"Expert", "ICMAdjustment", S_OK, 3},
          Case{"Expert", "CMSAdjustment", S_OK, 1},
          Case{"Expert", "ComplementaryColorConversion", S_OK, 4},
          // Unknown options succeed and leave the caller's value.
          Case{"Expert", "Other", S_OK, 77}, Case{"Other", "CMSAdjustment", S_OK, 77},
          Case{"Expert", nullptr, E_FAIL, 77}, Case{nullptr, "x", E_FAIL, 77},
          Case{"", "x", E_FAIL, 77}}) {
        // Cleared for each case, so that a null in the table means a feature that is absent and
        // not one left from the case before.
        m.options.clear();
        if (c.graphics != nullptr) m.options["GraphicsMode"] = c.graphics;
        if (c.adjustment != nullptr) m.options["ImageAdjustmentMode"] = c.adjustment;
        // 77 is not a value of this item, so finding it afterwards shows that the adapter left the
        // caller's variable alone.
        LONG value = 77;
        EXPECT_EQ(adapter.GetInt(nullptr, 0, 293, &value), c.result) << c.graphics;
        EXPECT_EQ(value, c.value) << (c.graphics ? c.graphics : "-") << c.adjustment;
    }

    m.options = {{"GraphicsMode", "Expert"}, {"ImageAdjustmentMode", "CMSAdjustment"}};
    // Value 2 changes GraphicsMode and leaves the adjustment at CMSAdjustment, as the check below
    // shows.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 293, 2), S_OK);
    EXPECT_EQ(m.Now("GraphicsMode"), "General");
    EXPECT_EQ(m.Now("ImageAdjustmentMode"), "CMSAdjustment");
    // Value 4 needs both features: GraphicsMode has to return from General to Expert, or the
    // adjustment would not decide the mode.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 293, 4), S_OK);
    EXPECT_EQ(m.Now("GraphicsMode"), "Expert");
    EXPECT_EQ(m.Now("ImageAdjustmentMode"), "ComplementaryColorConversion");
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 293, 3), S_OK);
    EXPECT_EQ(m.Now("ImageAdjustmentMode"), "ICMAdjustment");

    EXPECT_EQ(Values(adapter, 293), (std::vector<LONG>{1, 2, 3, 4}));
    // For an item it does not serve, the adapter still answers success and adds no values.
    EXPECT_TRUE(Values(adapter, 294).empty());
}

// A level from -3 to 3 becomes the single bit 1 << (level + 3), shifted by 0, 8 or 16 for low,
// middle or high density. Level 2 in MiddleDensity_Black is 32, and item 402 reads it as 32 << 8 =
// 8192. Items 392 to 394 are low, middle and high cyan; 401 and 402 are low and middle black.
TEST(ColorAdapters, DensityLevelsAreOneBitOfTheirField) {
    FakeItemManager m;
    CDdmAdpt_FixedQuality adapter(&m);
    std::vector<WORD> ids;
    adapter.GetItemIds(ids);
    ASSERT_EQ(ids.size(), 12u);
    EXPECT_EQ(ids.front(), 392);
    EXPECT_EQ(ids.back(), 403);

    struct Read {
        const char* level;
        LONG bit;
    };
    // "4", "-7" and "x" are not levels from -3 to 3, and they read as 8, the bit of level 0,
    // without an error.
    for (const Read& r :
         {Read{"-3", 1}, Read{"-2", 2}, Read{"-1", 4}, Read{"0", 8}, Read{"1", 16}, Read{"2", 32},
          Read{"3", 64}, Read{"4", 8}, Read{"-7", 8}, Read{"x", 8}}) {
        m.options["LowDensity_Magenta"] = r.level;   // shift 0
        m.options["MiddleDensity_Black"] = r.level;  // shift 8
        m.options["HighDensity_Yellow"] = r.level;   // shift 16
        LONG value = 0;
        EXPECT_EQ(adapter.GetInt(nullptr, 0, 395, &value), S_OK);
        EXPECT_EQ(value, r.bit) << r.level;
        EXPECT_EQ(adapter.GetInt(nullptr, 0, 402, &value), S_OK);
        EXPECT_EQ(value, r.bit << 8) << r.level;
        EXPECT_EQ(adapter.GetInt(nullptr, 0, 400, &value), S_OK);
        EXPECT_EQ(value, r.bit << 16) << r.level;
    }

    struct Write {
        WORD item;
        LONG value;
        const char* feature;
        const char* level;
    };
    // A write counts only when the value is exactly one bit inside the item's own field; otherwise
    // level "0" is stored and the call still succeeds. 8192 is level 2 for item 402, but for item
    // 401, whose field is the lowest one, it lies outside. The value 3 has two bits and also gives
    // "0".
    for (const Write& w :
         {Write{402, 8192, "MiddleDensity_Black", "2"}, Write{401, 8192, "LowDensity_Black", "0"},
          Write{393, 4 << 8, "MiddleDensity_Cyan", "-1"},
          Write{394, 64 << 16, "HighDensity_Cyan", "3"}, Write{392, 1, "LowDensity_Cyan", "-3"},
          Write{392, 3, "LowDensity_Cyan", "0"},
          // Bits of the neighbouring fields, below or above.
          Write{402, 8192 | 1, "MiddleDensity_Black", "0"},
          Write{402, 8192 | 65536, "MiddleDensity_Black", "0"},
          Write{402, -8192, "MiddleDensity_Black", "0"}}) {
        // A mark that is no level, so the level found afterwards can only come from this write.
        m.options[w.feature] = "?";
        EXPECT_EQ(adapter.SetInt(nullptr, 0, w.item, w.value), S_OK);
        EXPECT_EQ(m.Now(w.feature), w.level) << w.item << " " << w.value;
    }

    LONG value = 0;
    // 404 and 391 lie just outside the served range 392 to 403, and both directions refuse them.
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 404, &value), E_FAIL);
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 391, 8), E_FAIL);
    m.options.erase("LowDensity_Cyan");
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 392, &value), E_FAIL);

    EXPECT_EQ(Values(adapter, 398), (std::vector<LONG>{1, 2, 4, 8, 16, 32, 64}));
    EXPECT_EQ(Values(adapter, 399), (std::vector<LONG>{256, 512, 1024, 2048, 4096, 8192, 16384}));
    // The highest level of a high-density item: 64 << 16 = 4194304.
    EXPECT_EQ(Values(adapter, 403).back(), 4194304);
}

// GetItemIds looks at pfsst_ImagerType at each call, and only "Mono" makes it add item 29215. An
// absent type counts like "Color". The ids vector is not cleared between calls, which works
// because the first two add nothing.
TEST(ColorAdapters, NegativeImageOnlyForMonochromeImagers) {
    FakeItemManager m;
    CDdmAdpt_NegativeImageValues adapter(&m);
    std::vector<WORD> ids;
    adapter.GetItemIds(ids);
    EXPECT_TRUE(ids.empty());
    m.options["pfsst_ImagerType"] = "Color";
    adapter.GetItemIds(ids);
    EXPECT_TRUE(ids.empty());
    m.options["pfsst_ImagerType"] = "Mono";
    adapter.GetItemIds(ids);
    EXPECT_EQ(ids, (std::vector<WORD>{29215}));
    // The reported name differs from the class name: it has no "Values" at the end.
    EXPECT_STREQ(adapter.Name(), "CDdmAdpt_NegativeImage");

    LONG value = -1;
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 29215, &value), E_FAIL);
    m.options["NegativeImage"] = "True";
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 29215, &value), S_OK);
    EXPECT_EQ(value, 1);
    // A value other than 1 is not refused: 2 is stored as "False" and reads back as 0.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 29215, 2), S_OK);
    EXPECT_EQ(m.Now("NegativeImage"), "False");
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 29215, &value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 29215, 1), S_OK);
    EXPECT_EQ(m.Now("NegativeImage"), "True");
    EXPECT_EQ(Values(adapter, 29215), (std::vector<LONG>{1, 0}));
}

// Registers the adapter with the fake manager, so the tests reach it by item number through
// GetItemInt and SetItemInt. Each test gets its own manager, and no option carries over.
class TonerSaveTest : public ::testing::Test {
  protected:
    void SetUp() override { m.AddAdapter(std::make_unique<CDdmAdpt_TonerSave>(&m)); }
    // For reads that must succeed. The starting -1 is not a value of either toner item, so a read
    // that sets nothing stands out.
    LONG Read(WORD item) {
        LONG value = -1;
        EXPECT_EQ(m.GetItemInt(nullptr, 0, item, &value), S_OK);
        return value;
    }
    FakeItemManager m;
};

// Two items view one option: 1320 is the switch and 29199 the level. Anything but "Off" reads as
// switched on, even the unknown "Other", whose level is 0. Plain "On" has level 2, the same as
// "Lighter".
TEST_F(TonerSaveTest, Reads) {
    struct Case {
        const char* option;
        LONG onOff;
        LONG level;
    };
    for (const Case& c : {Case{"Off", 0, 0}, Case{"On", 1, 2}, Case{"Light", 1, 1},
                          Case{"Lighter", 1, 2}, Case{"Lightest", 1, 3}, Case{"Other", 1, 0}}) {
        m.options["TonerSave"] = c.option;
        EXPECT_EQ(Read(1320), c.onOff) << c.option;
        EXPECT_EQ(Read(29199), c.level) << c.option;
    }
    m.options.erase("TonerSave");
    LONG value = 0;
    EXPECT_EQ(m.GetItemInt(nullptr, 0, 1320, &value), E_FAIL);
    // Called directly to reach the adapter's own refusal of item 1321, without the manager's
    // lookup by item number in between.
    CDdmAdpt_TonerSave direct(&m);
    EXPECT_EQ(direct.GetInt(nullptr, 0, 1321, &value), E_FAIL);
    EXPECT_EQ(direct.SetInt(nullptr, 0, 1321, 1), E_FAIL);
}

// pfsst_TonerSave tells what the device offers: "Off" means a plain switch, "On" means levels. The
// same write of 1 to item 1320 therefore stores "On" in the first case and "Lighter" in the
// second.
TEST_F(TonerSaveTest, WritesFollowWhatTheDeviceOffers) {
    // Only on and off.
    m.options = {{"pfsst_TonerSave", "Off"}, {"TonerSave", "Off"}};
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1320, 1), S_OK);
    EXPECT_EQ(m.Now("TonerSave"), "On");
    m.writes.clear();
    // A device with only the switch has no level to store, so the call succeeds and writes
    // nothing.
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 29199, 2), S_OK);
    EXPECT_TRUE(m.writes.empty());

    // Levels: switching on chooses the middle level, an on setting stays.
    m.options = {{"pfsst_TonerSave", "On"}, {"TonerSave", "Off"}};
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1320, 1), S_OK);
    EXPECT_EQ(m.Now("TonerSave"), "Lighter");
    // Switching on what is already on must not reset the level, or a stored "Lightest" would drop
    // from 3 to 2.
    m.options["TonerSave"] = "Lightest";
    m.writes.clear();
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1320, 1), S_OK);
    EXPECT_TRUE(m.writes.empty());
    EXPECT_EQ(Read(29199), 3);
    // 9 is outside the levels 1 to 3 and is stored as "Off", just like 0.
    for (const auto& [value, option] : std::vector<std::pair<LONG, const char*>>{
             {1, "Light"}, {2, "Lighter"}, {3, "Lightest"}, {0, "Off"}, {9, "Off"}}) {
        EXPECT_EQ(m.SetItemInt(nullptr, 0, 29199, value), S_OK);
        EXPECT_EQ(m.Now("TonerSave"), option) << value;
    }
    m.options["TonerSave"] = "Light";
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1320, 0), S_OK);
    EXPECT_EQ(m.Now("TonerSave"), "Off");

    // Neither: the level is not written; the switch writes as if on.
    m.options = {{"TonerSave", "Off"}};
    m.writes.clear();
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 29199, 1), S_OK);
    EXPECT_TRUE(m.writes.empty());
    // A failed write still answers success.
    m.writeResult = E_FAIL;
    // The caller cannot learn of the failed write from this result; it has to read the item again.
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1320, 1), S_OK);

    CDdmAdpt_TonerSave adapter(&m);
    EXPECT_EQ(Values(adapter, 1320), (std::vector<LONG>{0, 1}));
    EXPECT_EQ(Values(adapter, 29199), (std::vector<LONG>{0, 1, 2, 3}));
}

// The model number in item 5137 decides the direction. For 0x0400, or when the number cannot be
// read, "On" is 1. For 2048, 2053 and 1968 it is turned round: "On" reads 0, and "Off" or an
// unknown option reads 1.
TEST(ColorAdapters, GradationEnhanceIsInvertedForSpecialModels) {
    struct Case {
        bool modelReadable;
        LONG model;
        const char* option;
        LONG value;
    };
    for (const Case& c : {Case{true, 0x0400, "On", 1}, Case{true, 0x0400, "Off", 0},
                          Case{false, 2048, "On", 1}, Case{true, 2048, "On", 0},
                          Case{true, 2048 + 5, "Off", 1}, Case{true, 1968, "Other", 1}}) {
        FakeItemManager m;
        // The third argument says whether item 5137 can be read; when it is false, the inverted
        // number 2048 must have no effect.
        m.Item(5137, c.model, c.modelReadable);
        m.options["GradationCorrection"] = c.option;
        CDdmAdpt_GradationEnhance adapter(&m);
        LONG value = -1;
        EXPECT_EQ(adapter.GetInt(nullptr, 0, 1366, &value), S_OK);
        EXPECT_EQ(value, c.value) << c.model << c.option;
        // Writing the value read back gives the same switch.
        EXPECT_EQ(adapter.SetInt(nullptr, 0, 1366, value), S_OK);
        // Only "On" and "Off" are ever written here, so "Other", read as 1 on model 1968, comes
        // back as "Off".
        EXPECT_EQ(m.Now("GradationCorrection"), std::string(c.option) == "On" ? "On" : "Off");
    }
    FakeItemManager m;
    m.Item(5137, 2048);
    CDdmAdpt_GradationEnhance adapter(&m);
    LONG value = 0;
    // The option is absent, so the read fails. The write needs only the model number: on 2048 the
    // value 0 stores "On" and 1 stores "Off".
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 1366, &value), E_FAIL);
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 1366, 0), S_OK);
    EXPECT_EQ(m.Now("GradationCorrection"), "On");
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 1366, 1), S_OK);
    EXPECT_EQ(m.Now("GradationCorrection"), "Off");
    EXPECT_EQ(Values(adapter, 1366), (std::vector<LONG>{0, 1}));
}

// Items 1304 and 1305 act as two switches over one option, with Monitor standing above FileName
// and FileName above None. Turning 1304 on lifts None to FileName but leaves Monitor; turning it
// off gives None from either. Turning 1305 on gives Monitor, and turning it off steps from Monitor
// back to FileName. The value 2 for 1304 leaves None as it is.
TEST(ColorAdapters, ProfileInputImageMovesBetweenOptions) {
    struct Case {
        const char* current;
        WORD item;
        LONG value;
        const char* after;
    };
    for (const Case& c :
         {Case{"None", 1304, 1, "FileName"}, Case{"None", 1305, 1, "Monitor"},
          Case{"None", 1304, 0, "None"}, Case{"FileName", 1304, 0, "None"},
          Case{"FileName", 1305, 1, "Monitor"}, Case{"FileName", 1305, 0, "FileName"},
          Case{"Monitor", 1304, 1, "Monitor"}, Case{"Monitor", 1304, 0, "None"},
          Case{"Monitor", 1305, 0, "FileName"}, Case{"None", 1304, 2, "None"}}) {
        FakeItemManager m;
        m.options["ProfileInputImage"] = c.current;
        CDdmAdpt_ProfileInputImage adapter(&m);
        EXPECT_EQ(adapter.SetInt(nullptr, 0, c.item, c.value), S_OK);
        EXPECT_EQ(m.Now("ProfileInputImage"), c.after) << c.current << c.item << c.value;
    }
    FakeItemManager m;
    CDdmAdpt_ProfileInputImage adapter(&m);
    // The new option depends on the current one, so a write fails when ProfileInputImage cannot be
    // read.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 1304, 1), E_FAIL);
    m.options["ProfileInputImage"] = "Monitor";
    LONG value = 0;
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 1305, &value), S_OK);
    EXPECT_EQ(value, 1);
    // Here a failed write is passed on to the caller, unlike in the toner-save adapter.
    m.writeResult = E_FAIL;
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 1304, 0), E_FAIL);
    EXPECT_EQ(Values(adapter, 1304), (std::vector<LONG>{0, 1}));
}

// Item 273 sums up other items as bits. With 1314 at 1, a non-zero 279 gives 1 and a non-zero 285
// adds 4, which makes 5. With 1314 at 0, those two no longer count and 282 decides: 3 gives 7.
TEST(ColorAdapters, AdjustObjectSummary) {
    FakeItemManager m;
    CDdmAdpt_AdjustObject adapter(&m);
    for (WORD item = 274; item <= 285; ++item) m.Item(item, 0);
    LONG value = -1;
    m.Item(1314, 1);
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 273, &value), S_OK);
    EXPECT_EQ(value, 0);
    m.Item(279, 5);
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 273, &value), S_OK);
    EXPECT_EQ(value, 1);
    m.Item(285, 1);
    m.Item(282, 3);  // not examined per object
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 273, &value), S_OK);
    EXPECT_EQ(value, 5);
    m.Item(1314, 0);
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 273, &value), S_OK);
    EXPECT_EQ(value, 7);
    // 279 is still 5 and 285 still 1, yet the answer drops to 0, because 1314 is 0 and neither is
    // considered.
    m.Item(282, 0);
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 273, &value), S_OK);
    EXPECT_EQ(value, 0);
    // A group ends at its first non-zero item, so a failing later item is
    // not read; a failing item that is read fails the whole answer.
    m.Item(274, 1);
    // Item 278 now fails to read, but 274 is 1 and settles the answer first. Once 274 is back at 0
    // the search goes on to 278 and fails.
    m.Item(278, 0, false);
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 273, &value), S_OK);
    m.Item(274, 0);
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 273, &value), E_FAIL);
    m.Item(1314, 0, false);
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 273, &value), E_FAIL);

    m.writes.clear();
    // The summary has no setting of its own, so a write is accepted and changes nothing.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 273, 2), S_OK);
    EXPECT_TRUE(m.writes.empty());
    EXPECT_EQ(Values(adapter, 273), (std::vector<LONG>{0, 1, 2}));
}

}  // namespace

namespace {

// Through a manager over a description, its adapter list and the settings
// of the model.
TEST(ColorAdaptersOverDescription, ReadAndWriteTheModelsSettings) {
    // PDLKind is GWL, so item 287 works on ProColorTemperature, the only temperature feature in
    // this description: 6500K reads 1, and writing 2 stores 9300K.
    dmtest::ItemsOverText items;
    items.Start(
        std::string("*ModelName: \"Items Test\"\n") +
        dmtest::PickOne("PDLKind", "GWL", {"PCL", "GWL", "PS"}) +
        dmtest::PickOne("ProColorTemperature", "6500K", {"5000K", "6500K", "9300K"}) +
        dmtest::PickOne("MiddleDensity_Black", "0", {"-3", "-2", "-1", "0", "1", "2", "3"}) +
        dmtest::PickOne("GraphicsMode", "Expert", {"General", "Expert"}) +
        dmtest::PickOne("ImageAdjustmentMode", "CMSAdjustment",
                           {"CMSAdjustment", "ICMAdjustment"}));
    Zqpf::CDeviceModelMgrDdm& m = items.manager();
    LONG value = -1;
    EXPECT_EQ(m.GetItemInt(nullptr, 0, 287, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 287, 2), S_OK);
    EXPECT_EQ(items.Option("ProColorTemperature"), "9300K");
    EXPECT_EQ(m.GetItemInt(nullptr, 0, 402, &value), S_OK);
    // The stored level "0" is bit 8, moved into the middle-density field: 8 << 8 = 2048.
    EXPECT_EQ(value, 8 << 8);
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 402, 8192), S_OK);
    EXPECT_EQ(items.Option("MiddleDensity_Black"), "2");
    EXPECT_EQ(m.GetItemInt(nullptr, 0, 293, &value), S_OK);
    EXPECT_EQ(value, 1);
    // GraphicsMode is already Expert, so changing the adjustment is enough to move item 293 from 1
    // to 3.
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 293, 3), S_OK);
    EXPECT_EQ(items.Option("ImageAdjustmentMode"), "ICMAdjustment");
    std::vector<LONG> values;
    EXPECT_TRUE(m.GetItemValueList(287, values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 1, 2}));
}

}  // namespace
