// The paper and tray items, both directions, over settings held by a fake
// manager and a custom-form list given by the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_item_manager.h"
#include "framework/devicemodel/manager_over_text.h"
#include "framework/items/adapters/ddm_adapters_paper.h"

namespace {

using namespace Zqpf;
using itemstest::FakeItemManager;

// Replaces the adapter's source of custom forms with a list that the test owns; the rest of the
// adapter runs unchanged. The list is copied out on each call, so a test may change forms between
// two calls and the next one sees the change.
template <typename Adapter>
class WithForms : public Adapter {
  public:
    using Adapter::Adapter;
    FormList forms;

  protected:
    FormList CustomForms(CDeviceModelMgrDdm*) override { return forms; }
};

// Width and length are in thousandths of a millimetre (A4 is 210000 by 297000), while the paper
// items count in tenths of a millimetre, a factor of 100. The kind defaults to the common store; a
// per-user form has to ask for kFormKindLocal.
FormRecord Form(const char* internalName, const char16_t* name, LONG width, LONG length,
                LONG kind = kFormKindCommon) {
    FormRecord record;
    record.internalName = internalName;
    record.formName = name;
    record.width = width;
    record.length = length;
    record.kind = kind;
    return record;
}

// The answer of GetValueList is checked apart from the list, because an adapter may return false
// and still fill in values, as the tray module adapter of the older models does.
std::vector<LONG> Values(CDdmAdapter& adapter, WORD item, bool expected = true) {
    std::vector<LONG> values;
    EXPECT_EQ(adapter.GetValueList(item, values), expected) << item;
    return values;
}

// The value is returned after a failure as well: -1 means that the adapter stored nothing, any
// other number that it did.
LONG Read(CDdmAdapter& adapter, WORD item, HRESULT expected = S_OK) {
    LONG value = -1;
    EXPECT_EQ(adapter.GetInt(nullptr, 0, item, &value), expected) << item;
    return value;
}

// ---- DEVMODE fields ---------------------------------------------------------------

TEST(PaperAdapters, DevmodeFieldsOfTheGivenOrThePublicDevmode) {
    FakeItemManager m;
    CDdmAdpt_DMFields fields(&m);
    CDdmAdpt_FormName name(&m);
    LONG value = 0;
    std::u16string text;
    // With neither a given nor a public DEVMODE there is no field to use, so reads and writes both
    // fail.
    EXPECT_EQ(fields.GetInt(nullptr, 0, 6, &value), E_FAIL);
    EXPECT_EQ(name.GetTextW(nullptr, 0, 19, text), E_FAIL);
    EXPECT_EQ(name.SetTextW(nullptr, 0, 19, u"A4"), E_FAIL);

    DEVMODEW publicDm{};
    DEVMODEW given{};
    // From here a null DEVMODE argument means publicDm. The manager is handed the address of a
    // local, which has to stay alive for the calls below.
    m.SetPublicModelSource(&publicDm);
    EXPECT_EQ(fields.SetInt(nullptr, 0, 6, 0x1234), S_OK);
    EXPECT_EQ(publicDm.dmFields, 0x1234u);
    // dmFields is an unsigned 32-bit field and the item a signed LONG. The bits pass unchanged, so
    // -1 is stored as 0xFFFFFFFF and reads back as -1.
    EXPECT_EQ(fields.SetInt(&given, sizeof given, 6, -1), S_OK);
    EXPECT_EQ(given.dmFields, 0xFFFFFFFFu);
    EXPECT_EQ(fields.GetInt(&given, sizeof given, 6, &value), S_OK);
    EXPECT_EQ(value, -1);

    EXPECT_EQ(name.SetTextW(nullptr, 0, 19, u"Letter"), S_OK);
    EXPECT_EQ(name.GetTextW(nullptr, 0, 19, text), S_OK);
    EXPECT_EQ(text, u"Letter");
    // 31 characters fit with the terminator; 32 would be cut to another
    // name, and are refused with the field unchanged.
    const std::u16string longest(31, u'x');
    // The size argument is 0 here and the given DEVMODE is still used: the pointer alone decides
    // which one is meant.
    EXPECT_EQ(name.SetTextW(&given, 0, 19, longest.c_str()), S_OK);
    EXPECT_EQ(name.GetTextW(&given, 0, 19, text), S_OK);
    EXPECT_EQ(text, longest);
    EXPECT_EQ(name.SetTextW(&given, 0, 19, std::u16string(32, u'y').c_str()), E_FAIL);
    EXPECT_EQ(name.GetTextW(&given, 0, 19, text), S_OK);
    EXPECT_EQ(text, longest);
    // A field without its terminator is read no further than its 32
    // characters.
    std::fill(std::begin(given.dmFormName), std::end(given.dmFormName), u'z');
    EXPECT_EQ(name.GetTextW(&given, 0, 19, text), S_OK);
    EXPECT_EQ(text, std::u16string(32, u'z'));
}

// ---- Output paper size -------------------------------------------------------------

class OutputPaperTest : public ::testing::Test {
  protected:
    // "Odd" is in both lists but has no entry in ddmMap, so it is the size without a paper number.
    // The numbers are filed under PaperSize alone, which means that output sizes too are
    // translated through that feature.
    void SetUp() override {
        m.lists["PaperSize"] = {"A4", "A5", "Odd"};
        m.lists["OutputPaperSize"] = {"SameAsPaperSize", "A4", "A5", "Odd"};
        m.ddmMap = {{{"PaperSize", "A4"}, "26"}, {{"PaperSize", "A5"}, "11"}};
    }
    FakeItemManager m;
};

// PDLKind decides which options count. GWL goes by OutputPaperSize alone, so A4 reads 26 even with
// FitToNewPage off. PCL reads 267, same as the paper, whenever FitToNewPage is off, whatever
// output size is stored.
TEST_F(OutputPaperTest, OtherThanPostScript) {
    CDdmAdpt_OutputPaperSize adapter(&m);
    struct Case {
        const char* pdl;
        const char* fit;
        const char* output;
        LONG value;
    };
    for (const Case& c : {Case{"GWL", "Off", "A4", 26}, Case{"GWL", "On", "SameAsPaperSize", 267},
                          Case{"PCL", "Off", "A4", 267}, Case{"PCL", "On", "A5", 11},
                          Case{"PCL", "On", "SameAsPaperSize", 267}}) {
        m.options = {{"PDLKind", c.pdl}, {"FitToNewPage", c.fit}, {"OutputPaperSize", c.output}};
        EXPECT_EQ(Read(adapter, 262), c.value) << c.pdl << c.fit << c.output;
    }
    // With fitting on, the output size is needed, and its absence is a failure rather than 267.
    m.options = {{"PDLKind", "PCL"}, {"FitToNewPage", "On"}};
    Read(adapter, 262, E_FAIL);

    m.options = {{"PDLKind", "GWL"}, {"FitToNewPage", "Off"}, {"OutputPaperSize", "A4"}};
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 267), S_OK);
    EXPECT_EQ(m.Now("OutputPaperSize"), "SameAsPaperSize");
    // For PCL, 267 just switches FitToNewPage off and leaves A4 stored. For GWL above, the same
    // number had to be written as the name SameAsPaperSize.
    m.options = {{"PDLKind", "PCL"}, {"FitToNewPage", "On"}, {"OutputPaperSize", "A4"}};
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 267), S_OK);
    EXPECT_EQ(m.Now("FitToNewPage"), "Off");
    EXPECT_EQ(m.Now("OutputPaperSize"), "A4");
    // A real size turns fitting on again as well as storing its name; otherwise the value just
    // written would read back as 267.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 11), S_OK);
    EXPECT_EQ(m.Now("FitToNewPage"), "On");
    EXPECT_EQ(m.Now("OutputPaperSize"), "A5");
    // The long papers have no paper number of their own.
    m.options["FitToNewPage"] = "Off";
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 311), S_OK);
    EXPECT_EQ(m.Now("FitToNewPage"), "On");
    EXPECT_EQ(m.Now("OutputPaperSize"), "LONG_A");
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 312), S_OK);
    EXPECT_EQ(m.Now("OutputPaperSize"), "LONG_B");
    m.writes.clear();
    // A number that matches no paper is accepted and dropped. That differs from the next step,
    // where the list to search is missing and the write fails.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 999), S_OK);
    EXPECT_TRUE(m.writes.empty());
    // The number is matched against the PaperSize options, so without that list even 26 cannot be
    // turned into a name.
    m.lists.erase("PaperSize");
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 26), E_FAIL);
    m.options.erase("PDLKind");
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 267), E_FAIL);

    // The list still works after PaperSize was erased, since it walks the OutputPaperSize options:
    // 267 for SameAsPaperSize, then 26 and 11. "Odd" has no number and is left out.
    EXPECT_EQ(Values(adapter, 262), (std::vector<LONG>{267, 26, 11}));
}

// PostScript keeps two pairs of options, one for booklets and one for plain output, and the
// booklet pair is looked at first. It counts when its switch is on and its size has a number;
// otherwise the plain pair answers.
TEST_F(OutputPaperTest, PostScript) {
    CDdmAdpt_OutputPaperSize_PS adapter(&m);
    m.lists["BookletOutputPaperSize"] = {"A4", "A5"};
    // Among the booklet sizes just A5 gets a number, and among the plain output sizes just A4. The
    // gaps are used on purpose below, to tell apart the features through which a name is looked
    // up.
    m.ddmMap[{"BookletOutputPaperSize", "A5"}] = "11";
    m.ddmMap[{"OutputPaperSize", "A4"}] = "26";
    struct Case {
        const char* booklet;
        const char* bookletOutput;
        const char* fit;
        const char* output;
        LONG value;
    };
    // With the booklet switch on, A5 answers 11 at once. Booklet A4 has no number, so rows two and
    // three fall through to the plain pair: 26 with fitting on, 267 with it off. "Odd" in the
    // plain pair has no number either and reads 256.
    for (const Case& c :
         {Case{"On", "A5", "On", "A4", 11}, Case{"On", "A4", "On", "A4", 26},
          Case{"On", "A4", "Off", "A4", 267}, Case{"Off", "A5", "On", "A5", 11},
          Case{"Off", "A5", "On", "Odd", 256}, Case{"Off", "A5", "Off", "A4", 267}}) {
        m.options = {{"BookletFitToNewPage", c.booklet},
                     {"BookletOutputPaperSize", c.bookletOutput},
                     {"FitToNewPage", c.fit},
                     {"OutputPaperSize", c.output}};
        EXPECT_EQ(Read(adapter, 262), c.value) << c.booklet << c.bookletOutput << c.fit << c.output;
    }
    // With no options at all the read still answers 267, but a write has no switch to tell which
    // pair to change and fails.
    m.options.clear();
    EXPECT_EQ(Read(adapter, 262), 267);
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 26), E_FAIL);

    m.options = {{"BookletFitToNewPage", "On"},
                 {"BookletOutputPaperSize", "A4"},
                 {"FitToNewPage", "Off"},
                 {"OutputPaperSize", "SameAsPaperSize"}};
    // While the booklet switch is on, a size goes to the booklet pair and the plain pair stays as
    // it was.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 11), S_OK);
    EXPECT_EQ(m.Now("BookletOutputPaperSize"), "A5");
    EXPECT_EQ(m.Now("FitToNewPage"), "Off");
    // The first 267 turns off the booklet switch, which sends the following writes to the plain
    // pair. The second 267 then turns off FitToNewPage, so the order of these four writes matters.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 267), S_OK);
    EXPECT_EQ(m.Now("BookletFitToNewPage"), "Off");
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 26), S_OK);
    EXPECT_EQ(m.Now("FitToNewPage"), "On");
    EXPECT_EQ(m.Now("OutputPaperSize"), "A4");
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 267), S_OK);
    EXPECT_EQ(m.Now("FitToNewPage"), "Off");
    // A5 reads 11 (through "PaperSize") but is written by the number of the
    // output option, which it has not.
    m.writes.clear();
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 11), E_FAIL);
    EXPECT_TRUE(m.writes.empty());

    // This adapter does not list 267, although it reads and accepts it. "Odd" is missing for want
    // of a number.
    EXPECT_EQ(Values(adapter, 262), (std::vector<LONG>{26, 11}));
}

// ---- Tray modules ---------------------------------------------------------------

TEST(PaperAdapters, TrayModuleSelectByPosition) {
    FakeItemManager m;
    CDdmAdpt_TrayModuleSelect adapter(&m);
    // Without a TrayComposition list there are no positions to offer: the call returns false and
    // adds nothing.
    EXPECT_TRUE(Values(adapter, 4357, false).empty());
    m.lists["TrayComposition"] = {"Standard", "4Tray", "4TrayHC"};
    m.options["TrayComposition"] = "4Tray";
    // The value is the zero-based place of the current option in the list, so 4Tray is 1 and
    // 4TrayHC is 2. Another order of the list would change the numbers.
    EXPECT_EQ(Read(adapter, 4357), 1);
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 4357, 2), S_OK);
    EXPECT_EQ(m.Now("TrayComposition"), "4TrayHC");
    EXPECT_EQ(Read(adapter, 4357), 2);
    // A position outside the list is refused.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 4357, 3), E_FAIL);
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 4357, -1), E_FAIL);
    EXPECT_EQ(m.Now("TrayComposition"), "4TrayHC");
    m.options["TrayComposition"] = "Other";
    // The read fails for an option outside the list and still stores 0 over the helper's -1, so
    // the result must be checked before the value is used.
    EXPECT_EQ(Read(adapter, 4357, E_FAIL), 0);
    EXPECT_EQ(Values(adapter, 4357), (std::vector<LONG>{0, 1, 2}));
}

// These models use fixed numbers in place of list positions: 1 for 4Tray and 2 for 4TrayHC. No
// TrayComposition list is set up here, and none is needed.
TEST(PaperAdapters, TrayModuleSelectOfTheOlderModels) {
    struct Case {
        LONG model;
        const char* composition;
        LONG value;
        const char* afterWriting2;
    };
    // Models 2144 and 1984 + 3 do not have the second composition: 4TrayHC reads 1 there and
    // writing 2 stores 4Tray. The + 3 shows that a number a little above 1984 belongs to the same
    // class. An unknown option reads 1.
    for (const Case& c : {Case{2144, "4TrayHC", 1, "4Tray"}, Case{1984 + 3, "4TrayHC", 1, "4Tray"},
                          Case{1968, "4TrayHC", 2, "4TrayHC"}, Case{1968, "4Tray", 1, "4TrayHC"},
                          Case{2000, "?", 1, "4TrayHC"}}) {
        FakeItemManager m;
        // Reading and writing take the model from item 5137, while the value lists at the end take
        // it from modelId.
        m.Item(5137, c.model);
        m.options["TrayComposition"] = c.composition;
        CDdmAdpt_TrayModuleSelect_Kisyu adapter(&m);
        EXPECT_EQ(Read(adapter, 4357), c.value) << c.model << c.composition;
        EXPECT_EQ(adapter.SetInt(nullptr, 0, 4357, 2), S_OK);
        EXPECT_EQ(m.Now("TrayComposition"), c.afterWriting2) << c.model;
        EXPECT_EQ(adapter.SetInt(nullptr, 0, 4357, 1), S_OK);
        EXPECT_EQ(m.Now("TrayComposition"), "4Tray");
    }
    FakeItemManager m;
    CDdmAdpt_TrayModuleSelect_Kisyu adapter(&m);
    // With neither a model nor an option set, the answer is still 1 with S_OK.
    EXPECT_EQ(Read(adapter, 4357), 1);
    m.modelId = "2144";
    EXPECT_EQ(Values(adapter, 4357, false), (std::vector<LONG>{1}));
    // 0x7B5 is 1973, five above 1968, so it falls into a class that has both compositions. The
    // false expected here is just the return value; the list is filled all the same.
    m.modelId = "0x7B5";
    EXPECT_EQ(Values(adapter, 4357, false), (std::vector<LONG>{1, 2}));
}

// ---- Custom forms ----------------------------------------------------------------

TEST(PaperAdapters, CustomFormSizesAndNames) {
    FakeItemManager m;
    WithForms<CDdmAdpt_CustomPaperSize> sizes(&m);
    WithForms<CDdmAdpt_CustomPaperName> names(&m);
    const FormList forms = {Form("ZQC_1", u"Wide", 300099, 200000),
                            Form("ZQL_2", u"Card", 100000, 148000, kFormKindLocal)};
    sizes.forms = forms;
    names.forms = forms;
    // The items run in blocks of twenty: widths from 5889, lengths from 5909 and names from 5929,
    // with the form's place in the list as the offset. 300099 becomes 3000 because the division by
    // 100 drops the rest. The per-user form takes a place like the common one.
    EXPECT_EQ(Read(sizes, 5889), 3000);
    EXPECT_EQ(Read(sizes, 5909), 2000);
    EXPECT_EQ(Read(sizes, 5890), 1000);
    EXPECT_EQ(Read(sizes, 5910), 1480);
    // Places beyond the two forms read 0 with S_OK, up to the last length, 5928. Item 5929 belongs
    // to the names, so the size adapter refuses it.
    EXPECT_EQ(Read(sizes, 5891), 0);
    EXPECT_EQ(Read(sizes, 5928), 0);
    Read(sizes, 5929, E_FAIL);
    std::u16string text;
    EXPECT_EQ(names.GetTextW(nullptr, 0, 5930, text), S_OK);
    EXPECT_EQ(text, u"Card");
    // An empty place has an empty name, not an error; an error starts one past the block, at 5949.
    EXPECT_EQ(names.GetTextW(nullptr, 0, 5948, text), S_OK);
    EXPECT_EQ(text, u"");
    EXPECT_EQ(names.GetTextW(nullptr, 0, 5949, text), E_FAIL);
    // Writes to both adapters are accepted and dropped, since the forms themselves are not changed
    // through these items.
    EXPECT_EQ(sizes.SetInt(nullptr, 0, 5889, 5), S_OK);
    EXPECT_EQ(names.SetTextW(nullptr, 0, 5948, u"x"), S_OK);
    EXPECT_EQ(Read(sizes, 5889), 3000);

    // GetItemIds appends, so both calls can fill the same vector: 40 sizes, then 20 names. The
    // checks of front and back rely on that call order.
    std::vector<WORD> ids;
    sizes.GetItemIds(ids);
    names.GetItemIds(ids);
    ASSERT_EQ(ids.size(), 60u);
    EXPECT_EQ(ids.front(), 5889);
    EXPECT_EQ(ids.back(), 5948);
}

// ---- Tray paper ------------------------------------------------------------------

TEST(PaperAdapters, TrayItemTable) {
    // The table is 120 items, six kinds for twenty tray positions, plus a closing row with item 0.
    // Eight positions have a printer feature behind them, which gives 6 times 8 = 48 rows with a
    // name.
    const auto& table = CDdmAdpt_PaperInDevice::TrayItemTable();
    ASSERT_EQ(table.size(), 121u);
    EXPECT_EQ(table.back().itemId, 0);
    std::set<WORD> distinct;
    int withFeature = 0;
    for (const TrayItem& row : table) {
        if (row.itemId == 0) continue;
        distinct.insert(row.itemId);
        if (!row.feature.empty()) ++withFeature;
    }
    EXPECT_EQ(distinct.size(), 120u);
    EXPECT_EQ(withFeature, 48);
    struct Case {
        WORD item;
        const char* feature;
        LONG kind;
    };
    // Kinds 1 to 6 are size, direction, type, width, length and colour. Positions and tray numbers
    // part ways after the seventh: 6152, position 8, has no feature, while 6155, position 11, is
    // Tray8. Sizes of positions 16 to 20 sit apart, at 6220 to 6224.
    for (const Case& c : {Case{6145, "PaperSize_Tray1", 1}, Case{6151, "PaperSize_Tray7", 1},
                          Case{6152, "", 1}, Case{6155, "PaperSize_Tray8", 1}, Case{6224, "", 1},
                          Case{6166, "PaperDirection_Tray7", 2}, Case{6185, "PaperType_Tray8", 3},
                          Case{6190, "PaperWidth_Tray1", 4}, Case{6219, "", 5},
                          Case{6301, "PaperColor_Tray7", 6}, Case{6314, "", 6}}) {
        const TrayItem* row = CDdmAdpt_PaperInDevice::LookupTrayItem(c.item);
        ASSERT_NE(row, nullptr) << c.item;
        EXPECT_EQ(row->feature, c.feature) << c.item;
        EXPECT_EQ(row->kind, c.kind) << c.item;
    }
    // These numbers lie just outside the blocks. 0 is the number of the closing row, which must
    // not be found as an item.
    for (WORD outside : {0, 6144, 6225, 6294, 6315}) {
        EXPECT_EQ(CDdmAdpt_PaperInDevice::LookupTrayItem(outside), nullptr) << outside;
    }

    FakeItemManager m;
    CDdmAdpt_PaperInDevice adapter(&m);
    std::vector<WORD> ids;
    adapter.GetItemIds(ids);
    ASSERT_EQ(ids.size(), 120u);
    // The numbers come position by position: width, length, size, direction, type, colour. A
    // caller that writes items in this order has both dimensions stored before the size, and a
    // custom size is made from them.
    EXPECT_EQ(std::vector<WORD>(ids.begin(), ids.begin() + 7),
              (std::vector<WORD>{6190, 6205, 6145, 6160, 6175, 6295, 6191}));
    EXPECT_EQ(std::vector<WORD>(ids.end() - 6, ids.end()),
              (std::vector<WORD>{6269, 6284, 6224, 6239, 6254, 6314}));
    EXPECT_EQ(std::set<WORD>(ids.begin(), ids.end()), distinct);
    std::vector<LONG> values;
    // The call succeeds with an empty list, unlike that of an adapter which returns false when it
    // has nothing to offer.
    EXPECT_TRUE(adapter.GetValueList(6145, values));
    EXPECT_TRUE(values.empty());
}

class TrayTest : public ::testing::Test {
  protected:
    // The manager owns the adapter; trays is kept so that a test can change the forms afterwards.
    // Here the paper numbers are filed under OutputPaperSize, the feature by which tray sizes are
    // translated.
    void SetUp() override {
        auto adapter = std::make_unique<WithForms<CDdmAdpt_PaperInDevice>>(&m);
        trays = adapter.get();
        m.AddAdapter(std::move(adapter));
        m.lists["OutputPaperSize"] = {"SameAsPaperSize", "A4", "A5", "ZQC_1", "ZQC_2"};
        m.ddmMap = {{{"OutputPaperSize", "A4"}, "26"}, {{"OutputPaperSize", "A5"}, "11"}};
    }
    // Reads go through the manager, and the returned -1 means that the adapter stored no value.
    LONG Get(WORD item, HRESULT expected = S_OK) {
        LONG value = -1;
        EXPECT_EQ(m.GetItemInt(nullptr, 0, item, &value), expected) << item;
        return value;
    }
    HRESULT Set(WORD item, LONG value) { return m.SetItemInt(nullptr, 0, item, value); }
    FakeItemManager m;
    WithForms<CDdmAdpt_PaperInDevice>* trays = nullptr;
};

// With HCF2 chosen, positions 7 and 17 change places: item 6221 reaches Tray7, and 6151 gets the
// position without a feature, which reads 0. With None the numbers go back, while the size written
// stays with Tray7.
TEST_F(TrayTest, FeederOptionExchangesTrayPositions) {
    m.lists["HCFTray"] = {"None", "HCF2"};
    m.options = {{"HCFTray", "HCF2"}, {"PaperSize_Tray7", "A4"}};
    EXPECT_EQ(Get(6151), 0);  // position 17 has no feature
    EXPECT_EQ(Get(6221), 26);
    EXPECT_EQ(Set(6221, 11), S_OK);
    EXPECT_EQ(m.Now("PaperSize_Tray7"), "A5");
    m.options["HCFTray"] = "None";
    EXPECT_EQ(Get(6151), 11);
    EXPECT_EQ(Get(6221), 0);

    // HCF2A3 exchanges positions 11 and 19, here once from each side, for size and for colour.
    // HCF1A3 exchanges 7 and 16, so position 17 passes through unchanged. Names are compared with
    // case, so "hcf2" exchanges nothing.
    EXPECT_EQ(CDdmAdpt_PaperInDevice::ExchangeTrayItem("HCF2A3", 6223), 6155);
    EXPECT_EQ(CDdmAdpt_PaperInDevice::ExchangeTrayItem("HCF2A3", 6305), 6313);
    EXPECT_EQ(CDdmAdpt_PaperInDevice::ExchangeTrayItem("HCF1A3", 6310), 6301);
    EXPECT_EQ(CDdmAdpt_PaperInDevice::ExchangeTrayItem("HCF1A3", 6221), 6221);
    EXPECT_EQ(CDdmAdpt_PaperInDevice::ExchangeTrayItem("hcf2", 6221), 6221);

    // Items of positions without a feature read 0 and take writes quietly;
    // items outside the table fail.
    m.writes.clear();
    EXPECT_EQ(Get(6152), 0);
    EXPECT_EQ(Set(6152, 26), S_OK);
    EXPECT_TRUE(m.writes.empty());
    // This adapter is called directly, so the failures below are its own answers and not those of
    // the manager.
    CDdmAdpt_PaperInDevice direct(&m);
    LONG value = 0;
    EXPECT_EQ(direct.GetInt(nullptr, 0, 6144, &value), E_FAIL);
    EXPECT_EQ(direct.SetInt(nullptr, 0, 6315, 1), E_FAIL);
}

TEST_F(TrayTest, CompositionHidesTrayPositions) {
    // All four trays get valid settings, so a 273 or a 0 below can come from the composition
    // alone.
    for (int tray = 3; tray <= 6; ++tray) {
        m.options["PaperSize_Tray" + std::to_string(tray)] = "A4";
        m.options["PaperWidth_Tray" + std::to_string(tray)] = "210000";
        m.options["PaperLength_Tray" + std::to_string(tray)] = "297000";
    }
    // 4TrayHC hides trays 3 and 4, and 4Tray hides trays 5 and 6. A hidden tray reads 273,
    // undefined, for its size and 0 for its width and length, although its options are still
    // stored.
    m.options["TrayComposition"] = "4TrayHC";
    EXPECT_EQ(Get(6147), 273);
    EXPECT_EQ(Get(6148), 273);
    EXPECT_EQ(Get(6149), 26);
    EXPECT_EQ(Get(6192), 0);
    EXPECT_EQ(Get(6208), 0);
    EXPECT_EQ(Get(6194), 2100);
    EXPECT_EQ(Get(6209), 2970);
    m.options["TrayComposition"] = "4Tray";
    EXPECT_EQ(Get(6147), 26);
    EXPECT_EQ(Get(6150), 273);
    EXPECT_EQ(Get(6193), 2100);
    EXPECT_EQ(Get(6195), 0);
    EXPECT_EQ(Get(6210), 0);
}

TEST_F(TrayTest, SizeReads) {
    // A common form reads as 262 plus its zero-based place in the whole list. The per-user form at
    // place 0 still takes a place, so ZQC_2 at place 1 is 263 and ZQC_1 at place 2 is 264.
    trays->forms = {Form("ZQL_9", u"Mine", 1000, 1000, kFormKindLocal),
                    Form("ZQC_2", u"Second", 1000, 1000), Form("ZQC_1", u"First", 1000, 1000)};
    struct Case {
        const char* option;
        LONG value;
    };
    for (const Case& c : {Case{"A5", 11}, Case{"ZQC_1", 264}, Case{"ZQC_2", 263},
                          Case{"*Size:100,200", 275}, Case{"Unknown", 273}}) {
        m.options["PaperSize_Tray1"] = c.option;
        EXPECT_EQ(Get(6145), c.value) << c.option;
    }
    // The sixth form and beyond take the second block; past 20 forms it is
    // a custom size.
    FormList many(25, Form("ZQC_0", u"x", 1, 1));
    // Place 5 is the first one past 262 to 266 and reads 287. Place 20 is the twenty-first form,
    // beyond the numbered ones, and reads 275.
    many[5].internalName = "ZQC_1";
    many[20].internalName = "ZQC_2";
    trays->forms = many;
    m.options["PaperSize_Tray1"] = "ZQC_1";
    EXPECT_EQ(Get(6145), 287);
    m.options["PaperSize_Tray1"] = "ZQC_2";
    EXPECT_EQ(Get(6145), 275);
    // A form of the per-user store only is a custom size.
    trays->forms = {Form("ZQC_1", u"x", 1, 1, kFormKindLocal)};
    m.options["PaperSize_Tray1"] = "ZQC_1";
    EXPECT_EQ(Get(6145), 275);

    // An option no output size has: trays that always exist are undefined.
    m.options["PaperSize_Tray7"] = "Unknown";
    m.options["PaperSize_Tray8"] = "Unknown";
    EXPECT_EQ(Get(6151), 0);
    EXPECT_EQ(Get(6155), 0);
    // The options that HCFTray offers matter here, not the one chosen. A feeder named HCF1A3 in
    // the list makes tray 7 read 273 in place of 0; tray 8 needs HCF2A3.
    m.lists["HCFTray"] = {"None", "HCF1A3"};
    EXPECT_EQ(Get(6151), 273);
    EXPECT_EQ(Get(6155), 0);
    m.lists["HCFTray"] = {"None", "HCF2A3"};
    EXPECT_EQ(Get(6155), 273);

    // An unreadable tray or output list answers success without a value.
    m.options.erase("PaperSize_Tray1");
    // The -1 is the helper's starting value: the call answered S_OK and stored nothing, so a
    // caller must set its variable beforehand.
    EXPECT_EQ(Get(6145), -1);
}

TEST_F(TrayTest, CustomSizeWriteFindsTheNearestForm) {
    struct Case {
        LONG formWidth;
        LONG formLength;
        const char* written;
    };
    // A form is near when each side differs by at most 10 mm, the limit included. 200000 against
    // 210000 is exactly 10000 and matches; 199900 differs by 10100 and does not. The third row
    // matches with width and length exchanged.
    for (const Case& c : {Case{200000, 287000, "ZQC_1"}, Case{220000, 307000, "ZQC_1"},
                          Case{297000, 210000, "ZQC_1"}, Case{199900, 297000, nullptr},
                          Case{210000, 307100, nullptr}}) {
        trays->forms = {Form("ZQC_1", u"Near", c.formWidth, c.formLength)};
        m.options["PaperSize_Tray1"] = "A4";
        // Both dimensions have to be written before the size, because the custom size 275 carries
        // no measures of its own. 2100 tenths of a millimetre are stored as 210000.
        EXPECT_EQ(Set(6190, 2100), S_OK);
        EXPECT_EQ(Set(6205, 2970), S_OK);
        EXPECT_EQ(m.Now("PaperWidth_Tray1"), "210000");
        EXPECT_EQ(Set(6145, 275), S_OK);
        // Without a near form the size is spelled out from the stored width and length, in
        // thousandths of a millimetre.
        EXPECT_EQ(m.Now("PaperSize_Tray1"), c.written ? c.written : "*Size:210000,297000")
            << c.formWidth << "x" << c.formLength;
    }

    // A custom size follows a new dimension.
    trays->forms.clear();
    m.options["PaperSize_Tray1"] = "*Size:210000,297000";
    // A new width rebuilds the size text, with the length taken from the tray's own option. This
    // happens just for a size that is already custom; with A4 below, a new length leaves the size
    // name alone.
    EXPECT_EQ(Set(6190, 1000), S_OK);
    EXPECT_EQ(m.Now("PaperSize_Tray1"), "*Size:100000,297000");
    m.options["PaperSize_Tray1"] = "A4";
    EXPECT_EQ(Set(6205, 1480), S_OK);
    EXPECT_EQ(m.Now("PaperSize_Tray1"), "A4");
}

TEST_F(TrayTest, CustomSizeUnderTheFeederExchangeUsesTheSameTray) {
    // Tray 7 answers for position 17: its width and length are those the
    // custom size is made of.
    m.lists["HCFTray"] = {"None", "HCF2"};
    m.options = {{"HCFTray", "HCF2"},
                 {"PaperSize_Tray7", "A4"},
                 {"PaperWidth_Tray7", "100000"},
                 {"PaperLength_Tray7", "148000"}};
    EXPECT_EQ(Set(6221, 275), S_OK);
    EXPECT_EQ(m.Now("PaperSize_Tray7"), "*Size:100000,148000");
    EXPECT_EQ(Get(6221), 275);
    // 6266 is the width of position 17, so it is exchanged to Tray7 as well. The size text that is
    // rebuilt has to be that of Tray7 too.
    EXPECT_EQ(Set(6266, 1200), S_OK);
    EXPECT_EQ(m.Now("PaperWidth_Tray7"), "120000");
    EXPECT_EQ(m.Now("PaperSize_Tray7"), "*Size:120000,148000");
}

TEST_F(TrayTest, OtherSizeWrites) {
    trays->forms = {Form("ZQC_1", u"a", 1, 1), Form("ZQL_2", u"b", 1, 1, kFormKindLocal)};
    m.options["PaperSize_Tray2"] = "A4";
    // 263 is 262 plus 1, the second form. A write accepts a per-user form, although a read does
    // not give such a form a number of its own.
    EXPECT_EQ(Set(6146, 263), S_OK);
    EXPECT_EQ(m.Now("PaperSize_Tray2"), "ZQL_2");
    m.writes.clear();
    // These are a form place past the end of the list, a place in the second block and 0. They are
    // accepted without a write, so the tray keeps its form.
    EXPECT_EQ(Set(6146, 264), S_OK);
    EXPECT_EQ(Set(6146, 287), S_OK);
    EXPECT_EQ(Set(6146, 0), S_OK);
    EXPECT_TRUE(m.writes.empty());
    EXPECT_EQ(Set(6146, 273), S_OK);
    EXPECT_EQ(m.Now("PaperSize_Tray2"), "*Undefined");
    EXPECT_EQ(Set(6146, 11), S_OK);
    EXPECT_EQ(m.Now("PaperSize_Tray2"), "A5");
    // 267 means same as the paper and has no sense for a tray; 99 belongs to no output size. Both
    // are refused.
    EXPECT_EQ(Set(6146, 267), E_FAIL);
    EXPECT_EQ(Set(6146, 99), E_FAIL);
}

TEST_F(TrayTest, DirectionTypeAndColour) {
    struct Direction {
        const char* feed;
        const char* option;
        LONG value;
    };
    // The feed direction turns the numbers round: with FB, SEF is 1 and LEF is 2, and otherwise
    // the reverse. A missing feed direction counts as not FB, so LEF reads 1 there.
    for (const Direction& d :
         {Direction{"FB", "SEF", 1}, Direction{"FB", "LEF", 2}, Direction{"Other", "SEF", 2},
          Direction{nullptr, "LEF", 1}, Direction{"FB", "*Undefined", 0}}) {
        m.options.erase("pfsst_FeedDirection");
        if (d.feed != nullptr) m.options["pfsst_FeedDirection"] = d.feed;
        m.options["PaperDirection_Tray3"] = d.option;
        EXPECT_EQ(Get(6162), d.value) << d.feed << d.option;
        // A number that is no direction stores *Undefined. It also clears the option, so the write
        // that follows has to put the original name back by itself.
        EXPECT_EQ(Set(6162, 9), S_OK);
        EXPECT_EQ(m.Now("PaperDirection_Tray3"), "*Undefined");
        if (d.value != 0) {
            EXPECT_EQ(Set(6162, d.value), S_OK);
            EXPECT_EQ(m.Now("PaperDirection_Tray3"), d.option);
        }
    }
    m.options.erase("PaperDirection_Tray3");
    Get(6162, E_FAIL);

    // Bond has a number under PaperType alone and Tab under BypassPaperType alone. Tray 8 accepts
    // both, so both features are searched for its type.
    m.lists["PaperType"] = {"Plain", "Bond"};
    m.lists["BypassPaperType"] = {"Plain", "Tab"};
    m.ddmMap[{"PaperType", "Plain"}] = "1";
    m.ddmMap[{"PaperType", "Bond"}] = "2";
    m.ddmMap[{"BypassPaperType", "Tab"}] = "40";
    m.options["PaperType_Tray8"] = "Bond";
    EXPECT_EQ(Get(6185), 2);
    EXPECT_EQ(Set(6185, 40), S_OK);
    EXPECT_EQ(m.Now("PaperType_Tray8"), "Tab");
    EXPECT_EQ(Get(6185), 40);
    // 28 stands for an undefined type in both directions, and an empty option reads as 28 too.
    EXPECT_EQ(Set(6185, 28), S_OK);
    EXPECT_EQ(m.Now("PaperType_Tray8"), "*Undefined");
    EXPECT_EQ(Get(6185), 28);
    EXPECT_EQ(Set(6185, 1), S_OK);
    EXPECT_EQ(m.Now("PaperType_Tray8"), "Plain");
    EXPECT_EQ(Set(6185, 99), E_FAIL);
    m.options["PaperType_Tray8"] = "";
    EXPECT_EQ(Get(6185), 28);
    m.options.erase("PaperType_Tray8");
    // The failed read still stores 28, so the result and not the value tells that the option is
    // missing.
    EXPECT_EQ(Get(6185, E_FAIL), 28);

    m.lists["PaperColor"] = {"White", "Blue"};
    // The number is written in hexadecimal and read as 12. White gets no number, and a colour
    // outside the list, such as Pink, reads 0 with S_OK.
    m.ddmMap[{"PaperColor", "Blue"}] = "0x0C";
    m.options["PaperColor_Tray1"] = "Blue";
    EXPECT_EQ(Get(6295), 12);
    m.options["PaperColor_Tray1"] = "Pink";
    EXPECT_EQ(Get(6295), 0);
    EXPECT_EQ(Set(6295, 12), S_OK);
    EXPECT_EQ(m.Now("PaperColor_Tray1"), "Blue");
    // No colour has the number 13, so the write fails, unlike an unknown direction, which is
    // stored as *Undefined.
    EXPECT_EQ(Set(6295, 13), E_FAIL);
}

}  // namespace
