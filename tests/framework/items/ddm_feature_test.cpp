// Description-driven items: features that the description maps with
// "*DdmMap:" become items, served through their options.

#include "framework/items/ddm_feature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/items/device_model_mgr_ddm.h"
#include "framework/devicemodel/manager_over_text.h"

namespace {

using namespace Zqpf;
using dmtest::Feature;
using dmtest::PickOne;

// The raw string keeps the backslash of the registry key as it stands, and the newline before the
// closing quote lets a feature block be appended directly.
const char kHead[] = R"(*ModelName: "Items Test"
*RegSubKey: "ItemsTest\Print Driver Data"
)";

// Each option carries two different numbers, 9 and 90 for A4, 1 and 10 for Letter, so a value list
// shows which of the two it was built from.
const char kPaperSize[] = R"(*Feature: PaperSize
{
    *OEMDataType: PUBDM
    *GPDKeywordMap: PaperSize
    *PPDKeywordMap: PageSize
    *DdmMap: 8
    *DefaultOption: A4
    *Option: A4
    {
        *dmPaperSize: 9
        *DdmMap: 90
        *PageDimensions: PAIR(9921, 14031)
    }
    *Option: Letter
    {
        *dmPaperSize: 1
        *DdmMap: 10
        *PageDimensions: PAIR(10200, 13200)
    }
}
)";

// Every kind of item, a duplicate number, unusable input types, and the
// number PostScript models never take from the description.
std::string Description(const char* pdlKind) {
    // Order matters for Copies2 and Shadow: both claim 5000, and the one placed first is expected
    // to keep it. 0x146 is 326, so a hexadecimal number is read next to the decimal ones. Lower
    // differs from JobName in the spelling "text", which must yield no item 5002.
    return kHead + PickOne("PDLKind", pdlKind, {"PCL", "PS"}) +
           PickOne("Staple", "None", {"None", "Left", "Nonum"}, "    *DdmMap: 0x146\n") +
           R"(*Feature: Staple2
{
    *OEMDataType: TEMPORARY
    *DdmMap: 327
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    {
        *DdmMap: 0
    }
    *Option: On
    {
        *DdmMap: 5
    }
    *Option: Nonum
}
)" +
           Feature("Copies2",
                   "    *InputType: Integer\n    *DataType: LONG\n    *DdmMap: 5000\n"
                   "    *MinValue: 1\n    *MaxValue: 999\n    *DefaultOption: 1\n") +
           Feature("Shadow",
                   "    *InputType: Integer\n    *DataType: LONG\n    *DdmMap: 5000\n"
                   "    *DefaultOption: 3\n") +
           Feature("JobName",
                   "    *InputType: Text\n    *DataType: STR(64)\n    *DdmMap: 5001\n"
                   "    *DefaultOption: abc\n") +
           Feature("Lower",
                   "    *InputType: text\n    *DataType: STR(8)\n    *DdmMap: 5002\n"
                   "    *DefaultOption: x\n") +
           Feature("HFFont",
                   "    *InputType: Logfont\n    *DataType: BYTE(92)\n"
                   "    *DdmMap: 5003\n    *DefaultOption: 00\n") +
           Feature("Plain", "    *DdmMap: 328\n    *DefaultOption: 1\n") +
           Feature("NoMap",
                   "    *InputType: Integer\n    *DataType: LONG\n    *DefaultOption: 4\n") +
           Feature("Ps8210",
                   "    *InputType: Integer\n    *DataType: LONG\n    *DdmMap: 8210\n"
                   "    *DefaultOption: 2\n") +
           kPaperSize;
}

// Nothing is loaded when the fixture is built. Each test calls Start() first, because the
// description depends on the model kind, and reaches the manager and its items after that.
class DdmFeatureTest : public ::testing::Test {
  protected:
    void Start(const char* pdlKind = "PCL") { items.Start(Description(pdlKind)); }
    CDdmFeature& feature() { return *items.manager().GetDdmFeature(); }
    // Position 0 is part of what is tested: the adapter for the description's items has to stand
    // at the front of the list, where a lookup by number meets it before a built-in adapter with
    // the same number.
    CDdmAdapter* simple() { return items.manager().Adapters().at(0).get(); }
    dmtest::ItemsOverText items;
};

TEST_F(DdmFeatureTest, MapsFeaturesWithANumberFirstOneWins) {
    Start();
    std::vector<WORD> ids;
    feature().GetItemIds(ids, kDdmInputAll);
    // The numbers come back ascending, not in the order of the description, where Staple (326)
    // stands near the start and PaperSize (8) at the end. 5000 appears once although two features
    // claim it, and 5002 is missing.
    EXPECT_EQ(ids, (std::vector<WORD>{8, 326, 327, 328, 5000, 5001, 5003, 8210}));
    ids.clear();
    feature().GetItemIds(ids, kDdmInputInteger);
    EXPECT_EQ(ids, (std::vector<WORD>{5000, 8210}));

    struct Case {
        WORD id;
        const char* keyword;
        LONG inputType;
        DWORD size;
    };
    // Sizes here are the stored bytes of the feature. JobName is STR(64), 64 characters of two
    // bytes, which gives 128; HFFont takes its 92 from BYTE(92), the size of a LOGFONTW.
    for (const Case& c :
         {Case{326, "Staple", kDdmInputPickOne, 1}, Case{327, "Staple2", kDdmInputPickOne, 1},
          Case{328, "Plain", kDdmInputPickOne, 4}, Case{5000, "Copies2", kDdmInputInteger, 4},
          Case{5001, "JobName", kDdmInputText, 128}, Case{5003, "HFFont", kDdmInputLogfont, 92}}) {
        std::string keyword;
        LONG inputType = -1;
        DWORD size = 0;
        // A failed lookup ends the test here, since the comparisons below would then look at
        // outputs that were not filled in.
        ASSERT_TRUE(feature().GetItemInfo(c.id, keyword, &inputType, &size)) << c.id;
        EXPECT_EQ(keyword, c.keyword);
        EXPECT_EQ(inputType, c.inputType) << c.id;
        EXPECT_EQ(size, c.size) << c.id;
    }
    std::string keyword;
    EXPECT_FALSE(feature().GetItemInfo(5002, keyword, nullptr, nullptr));

    // The description's items come before every built-in adapter's.
    EXPECT_STREQ(simple()->Name(), "CDdmAdapter_SimpleMap");
    EXPECT_EQ(items.manager().FindAdapter(5000), simple());
    EXPECT_EQ(items.manager().FindAdapter(326), simple());  // also a built-in edge item
}

TEST_F(DdmFeatureTest, PostScriptModelsSkip8210) {
    Start("PS");
    std::string keyword;
    EXPECT_FALSE(feature().GetItemInfo(8210, keyword, nullptr, nullptr));
    // The successful lookup also passes null for the input type and the size, so a caller that
    // wants the keyword alone may leave both out.
    EXPECT_TRUE(feature().GetItemInfo(5000, keyword, nullptr, nullptr));
}

TEST_F(DdmFeatureTest, OptionChoiceItemsConvertThroughOptionNumbers) {
    Start();
    CDeviceModelMgrDdm& manager = items.manager();
    std::vector<LONG> values;
    EXPECT_TRUE(manager.GetItemValueList(327, values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 5}));  // an option without a number is left out
    // Paper sizes take their numbers from the forms, not from "*DdmMap:".
    EXPECT_TRUE(manager.GetItemValueList(8, values));
    // The vector still held {0, 5} from the call before, so the list is replaced and not extended.
    // The order is that of the options: A4 with 9, then Letter with 1.
    EXPECT_EQ(values, (std::vector<LONG>{9, 1}));

    LONG value = -1;
    EXPECT_EQ(manager.GetItemInt(nullptr, 0, 327, &value), S_OK);
    EXPECT_EQ(value, 0);
    // 5 is looked up among the options' numbers and found at On, so the option name is what gets
    // stored. Reading goes the other way, from On back to 5.
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 327, 5), S_OK);
    EXPECT_EQ(items.Option("Staple2"), "On");
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 327, 3), E_FAIL);  // no option carries 3
    // A refused write must leave the earlier choice in place.
    EXPECT_EQ(items.Option("Staple2"), "On");
    EXPECT_EQ(manager.GetItemInt(nullptr, 0, 327, &value), S_OK);
    EXPECT_EQ(value, 5);
    // The option is set by name because no item value leads to it; the read below needs it to be
    // in effect.
    ASSERT_EQ(manager.SetOptionString("Staple2", "Nonum"), S_OK);
    EXPECT_EQ(manager.GetItemInt(nullptr, 0, 327, &value), E_FAIL);  // option without a number

    LONG kind = -1;
    // The size is that of the LONG handed to the caller, 4 bytes, and not the single byte that
    // GetItemInfo gives for the same feature.
    EXPECT_EQ(manager.GetItemValueSize(327, &kind), 4u);
    EXPECT_EQ(kind, kDdmKindInt);
}

TEST_F(DdmFeatureTest, IntegerItemsWriteDecimalText) {
    Start();
    CDeviceModelMgrDdm& manager = items.manager();
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 5000, 7), S_OK);
    EXPECT_EQ(items.Option("Copies2"), "7");
    LONG value = 0;
    EXPECT_EQ(manager.GetItemInt(nullptr, 0, 5000, &value), S_OK);
    EXPECT_EQ(value, 7);
    std::vector<LONG> values;
    EXPECT_TRUE(manager.GetItemValueList(5000, values));
    // An integer item lists its two bounds, *MinValue and *MaxValue, and not the 999 values
    // between and including them. A caller has to treat this pair as a range.
    EXPECT_EQ(values, (std::vector<LONG>{1, 999}));
    EXPECT_FALSE(manager.GetItemValueList(8210, values));  // no range in the description
    // The vector held {1, 999} before the call, so a failing list also empties what the caller
    // passed in.
    EXPECT_TRUE(values.empty());
    // Text and font operations do not serve an integer item.
    char buffer[8];
    DWORD length = sizeof(buffer);
    EXPECT_EQ(manager.GetItemTextA(nullptr, 0, 5000, buffer, &length), E_FAIL);
    LOGFONTW font{};
    EXPECT_EQ(manager.SetItemFontW(5000, font), E_FAIL);
}

TEST_F(DdmFeatureTest, TextItemsUseHalfTheirBytesAsCapacity) {
    Start();
    CDeviceModelMgrDdm& manager = items.manager();
    LONG kind = -1;
    // STR(64) occupies 128 bytes, and half of that is the capacity in characters that callers see.
    EXPECT_EQ(manager.GetItemValueSize(5001, &kind), 64u);
    EXPECT_EQ(kind, kDdmKindText);
    EXPECT_EQ(manager.SetItemTextA(nullptr, 0, 5001, "Report", 64), S_OK);
    EXPECT_EQ(items.Option("JobName"), "Report");
    char buffer[64];
    // One less than the capacity is refused although "Report" would fit: the buffer is measured
    // against the full 64, not against the current text. The failing call puts 64 into length, and
    // so the same variable serves the second call.
    DWORD length = 63;
    EXPECT_EQ(manager.GetItemTextA(nullptr, 0, 5001, buffer, &length), E_FAIL);
    EXPECT_EQ(length, 64u);
    EXPECT_EQ(manager.GetItemTextA(nullptr, 0, 5001, buffer, &length), S_OK);
    EXPECT_STREQ(buffer, "Report");
    const WCHAR* text = nullptr;
    EXPECT_EQ(manager.GetItemTextWPointer(nullptr, 0, 5001, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"Report");
    LONG value = 0;
    EXPECT_EQ(manager.GetItemInt(nullptr, 0, 5001, &value), E_FAIL);
}

TEST_F(DdmFeatureTest, LogfontItemsStoreTheWholeWideRecord) {
    Start();
    CDeviceModelMgrDdm& manager = items.manager();
    LONG kind = -1;
    // The size reported is that of a LOGFONTA, 28 bytes of numeric fields and 32 one-byte
    // characters, while the feature stores the 92 bytes of the wide record.
    EXPECT_EQ(manager.GetItemValueSize(5003, &kind), 60u);
    EXPECT_EQ(kind, kDdmKindFont);
    LOGFONTA ansi{};
    ansi.lfHeight = -20;
    ansi.lfWeight = 700;
    ansi.lfCharSet = 128;
    std::strcpy(ansi.lfFaceName, "Gothic");
    ASSERT_EQ(manager.SetItemFontA(5003, ansi), S_OK);
    LOGFONTW wide{};
    ASSERT_EQ(manager.GetItemFontW(5003, &wide), S_OK);
    EXPECT_EQ(wide.lfHeight, -20);
    EXPECT_EQ(wide.lfCharSet, 128);
    EXPECT_EQ(std::u16string(wide.lfFaceName), u"Gothic");
    // The name ends after "Gothic" at index 6, so index 31 lies behind the terminator. A copy that
    // stopped at the end of the string would lose it, and the memcmp over the whole record would
    // differ.
    wide.lfFaceName[31] = u'Z';  // the record's last character is kept too
    ASSERT_EQ(manager.SetItemFontW(5003, wide), S_OK);
    LOGFONTW again{};
    ASSERT_EQ(manager.GetItemFontW(5003, &again), S_OK);
    EXPECT_EQ(std::memcmp(&again, &wide, sizeof(wide)), 0);
    LOGFONTA back{};
    ASSERT_EQ(manager.GetItemFontA(5003, &back), S_OK);
    // Read as a string, the name still ends at its terminator, so the character put at index 31
    // does not show.
    EXPECT_STREQ(back.lfFaceName, "Gothic");
    EXPECT_EQ(manager.SetItemFontW(5000, wide), E_FAIL);
}

// The fixture is not used because its description maps items. With none mapped, the feature object
// still exists and has to answer lookups with a plain failure.
TEST(DdmFeature, NoMappingGivesNoItems) {
    dmtest::ItemsOverText items;
    items.Start(kHead + PickOne("PDLKind", "PCL", {"PCL"}));
    std::vector<WORD> ids;
    items.manager().GetDdmFeature()->GetItemIds(ids, kDdmInputAll);
    EXPECT_TRUE(ids.empty());
    std::string keyword;
    EXPECT_FALSE(items.manager().GetDdmFeature()->GetItemInfo(1, keyword, nullptr, nullptr));
    EXPECT_FALSE(items.manager().GetDdmFeature()->OptionToValue(1, "x", nullptr));
}

}  // namespace
