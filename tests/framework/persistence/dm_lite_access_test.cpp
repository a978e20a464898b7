// Light settings access: private values through their layouts (cached or
// rebuilt), printer-data values, the public DEVMODE and the core driver, and
// the rules of a customized driver.

#include "framework/persistence/dm_lite_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/system/printer_data.h"
#include "framework/devicemodel/device_model_test_support.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/persistence/field_layout.h"
#include "framework/persistence/private_devmode.h"
#include "persistence_test_support.h"

namespace {

using namespace Zqpf;

constexpr DWORD kHash = 0x1234;

// Three block features whose "*DMOrder:" texts sort differently as text and
// as numbers, a printer-data feature, a public-entry feature and a paper
// feature mapped to the core driver's "PaperSize".
const char kModel[] = R"(*Feature: Nine
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE
    *DMOrder: 9
    *DefaultOption: Low
    *Option: Low
    {
        *Value: 1
    }
    *Option: Mid
    {
        *Value: 2
    }
    *Option: High
    {
        *Value: 3
    }
}
*Feature: Ten
{
    *OEMDataType: OEMDM_MUST
    *DataType: WORD
    *DMOrder: 10
    *DefaultOption: A
    *Option: A
    {
        *Value: 1
    }
    *Option: B
    {
        *Value: 2
    }
    *Option: C
    *Option: D
    {
        *Value: 4
    }
}
*Feature: NoOrder
{
    *OEMDataType: OEMDM_MUST
    *DefaultOption: 0
}
*Feature: Owner
{
    *OEMDataType: PRINTERDATA
    *DefaultOption: Nobody
    *Option: Nobody
}
*Feature: Resolution
{
    *OEMDataType: PUBDM
    *GPDKeywordMap: Resolution
    *DefaultOption: 600dpi
    *Option: 300dpi
    {
        *GPDKeywordMap: Option300
    }
    *Option: 600dpi
    {
        *GPDKeywordMap: Option600
    }
}
*Feature: MakerPaper
{
    *OEMDataType: PUBDM
    *GPDKeywordMap: PaperSize
    *DefaultOption: A4
    *Option: A4
    *Option: Letter
}
)";

// A private block of `size` bytes with its header's size field.
std::vector<BYTE> Block(DWORD size) {
    std::vector<BYTE> b(size, 0);
    std::memcpy(&b[0], &size, 4);
    return b;
}

DEVMODEW PublicDevmode() {
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    return dm;
}

class LiteAccessTest : public ::testing::Test {
  protected:
    explicit LiteAccessTest(const char* model = kModel) : printer_(model, kHash) {}

    CDMLiteAccess Access(BYTE* block, IPrintCoreHelper* core = nullptr) {
        return CDMLiteAccess(printer_.printer(), printer_.description(), &dm_, block, core);
    }
    void SetCacheId(DWORD id) {
        ASSERT_TRUE(SetPrinterDataBinaryRaw(printer_.printer(), u"FeatureDataCache_ID",
                                            reinterpret_cast<const BYTE*>(&id), 4));
    }
    void WriteCache(const char16_t* name, const std::vector<FieldEntry>& entries) {
        std::vector<BYTE> bytes = SerializeFieldEntries(entries);
        ASSERT_TRUE(WriteFeatureDataCacheValue(
            printer_.printer(), name, bytes.data() + kFeatureDataCacheHeaderSize,
            static_cast<DWORD>(bytes.size()) - kFeatureDataCacheHeaderSize));
    }
    FieldEntry Entry(const char* feature, WORD count, BYTE elementSize) {
        FieldEntry e{};
        e.recordIndex = printer_.FeatureRecord(feature);
        e.count = count;
        e.elementSize = elementSize;
        return e;
    }

    persisttest::PrinterModel printer_;
    DEVMODEW dm_ = PublicDevmode();
};

std::vector<std::string> Keywords(const std::vector<CDMLiteAccess::LayoutEntry>& layout) {
    std::vector<std::string> out;
    for (const auto& e : layout) out.push_back(e.keyword + "@" + std::to_string(e.offset));
    return out;
}

TEST_F(LiteAccessTest, StaleCachesRebuildLayoutsInDMOrderTextOrder) {
    SetCacheId(kHash + 1);
    WriteCache(u"FeatureDataCache_Devmode", {Entry("Nine", 1, 1)});
    CDMLiteAccess access = Access(nullptr);
    ASSERT_TRUE(access.Initialize(false));
    // "" < "10" < "9": the DWORD without order first, then WORD, then BYTE.
    EXPECT_EQ(Keywords(access.PrivateLayout()),
              (std::vector<std::string>{"NoOrder@0", "Ten@4", "Nine@6"}));
    ASSERT_EQ(access.PrinterDataLayout().size(), 1u);
    EXPECT_EQ(access.PrinterDataLayout()[0].keyword, "Owner");
    ASSERT_EQ(access.PublicEntryLayout().size(), 2u);
}

// The DEVMODE store keeps the features the core driver keeps, and those
// without options, out of the block; a rebuilt layout must agree with it or
// every value behind them is read at the wrong place.
TEST(LiteAccessLayout, RebuiltBlockLayoutLeavesOutWhatTheStoreLeavesOut) {
    persisttest::PrinterModel printer(R"(*Feature: Mapped
{
    *OEMDataType: OEMDM_MUST
    *GPDKeywordMap: Duplex
    *DMOrder: 1
    *DefaultOption: NONE
    *Option: NONE
}
*Feature: Optionless
{
    *OEMDataType: OEMDM_MUST
    *DMOrder: 2
}
*Feature: Kept
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE
    *DMOrder: 3
    *DefaultOption: 0
}
)");
    CDMLiteAccess access(printer.printer(), printer.description(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(access.Initialize(false));
    EXPECT_EQ(Keywords(access.PrivateLayout()), (std::vector<std::string>{"Kept@0"}));
    // The mapped feature is still listed with its options.
    std::vector<std::string> options;
    EXPECT_EQ(access.GetOptionList("Mapped", options), S_OK);
    EXPECT_EQ(options, (std::vector<std::string>{"NONE"}));
}

TEST_F(LiteAccessTest, CurrentCachesGiveTheLayoutInCacheOrder) {
    SetCacheId(kHash);
    WriteCache(u"FeatureDataCache_Devmode", {Entry("Nine", 1, 1), Entry("Ten", 1, 2)});
    WriteCache(u"FeatureDataCache_PrinterData_Ex", {Entry("Owner", 1, 4)});
    CDMLiteAccess access = Access(nullptr);
    ASSERT_TRUE(access.Initialize(false));
    EXPECT_EQ(Keywords(access.PrivateLayout()), (std::vector<std::string>{"Nine@0", "Ten@1"}));

    // With external printer data its two caches are needed too; without
    // them the description adds its entries behind the cached ones, which
    // keep their places.
    ASSERT_TRUE(access.Initialize(true));
    EXPECT_EQ(access.PrivateLayout().size(), 5u);
    EXPECT_EQ(Keywords(access.PrivateLayout())[0], "Nine@0");
    EXPECT_EQ(Keywords(access.PrivateLayout())[1], "Ten@1");
}

TEST_F(LiteAccessTest, CacheNamingNoEntryIsNotUsed) {
    SetCacheId(kHash);
    FieldEntry bogus{};
    bogus.recordIndex = 999999;
    bogus.count = 1;
    bogus.elementSize = 4;
    WriteCache(u"FeatureDataCache_Devmode", {bogus});
    WriteCache(u"FeatureDataCache_PrinterData_Ex", {Entry("Owner", 1, 4)});
    CDMLiteAccess access = Access(nullptr);
    ASSERT_TRUE(access.Initialize(false));
    EXPECT_EQ(Keywords(access.PrivateLayout()),
              (std::vector<std::string>{"NoOrder@0", "Ten@4", "Nine@6"}));
}

TEST_F(LiteAccessTest, PrivateValueMapsToTheOptionOfItsValue) {
    SetCacheId(0);  // stale: layouts from the description, Ten at offset 4
    std::vector<BYTE> block = Block(kPrivateDevmodeHeaderSize + 8);
    CDMLiteAccess access = Access(block.data());
    ASSERT_TRUE(access.Initialize(false));
    std::string option;
    struct Case {
        WORD stored;
        HRESULT hr;
        const char* option;
    } cases[] = {
        {2, S_OK, "B"},   // options with values 1, 2, 3
        {7, E_FAIL, ""},  // no option of that value
        {4, E_FAIL, ""},  // "C" has no "*Value:": the search ends there
        {1, S_OK, "A"},
    };
    for (const Case& c : cases) {
        std::memcpy(&block[kPrivateDevmodeHeaderSize + 4], &c.stored, 2);
        option.clear();
        EXPECT_EQ(access.GetFeatureString("Ten", option), c.hr) << c.stored;
        EXPECT_EQ(option, c.option) << c.stored;
    }
}

TEST_F(LiteAccessTest, EntriesBeyondTheBlockAreRefused) {
    SetCacheId(0);
    // Room for NoOrder and Ten only; Nine lies one byte beyond the block.
    std::vector<BYTE> bytes = Block(kPrivateDevmodeHeaderSize + 6);
    bytes.push_back(3);  // a byte behind the block that must not be read
    CDMLiteAccess access = Access(bytes.data());
    ASSERT_TRUE(access.Initialize(false));
    std::string option;
    EXPECT_EQ(access.GetFeatureString("Nine", option), E_FAIL);
    EXPECT_EQ(access.SetFeatureInt("Nine", 2), E_FAIL);
    EXPECT_EQ(bytes.back(), 3);

    // A caller's tighter bound wins over the block's own size field.
    std::vector<BYTE> whole = Block(kPrivateDevmodeHeaderSize + 7);
    whole.back() = 2;
    CDMLiteAccess bounded(printer_.printer(), printer_.description(), &dm_, whole.data(), nullptr,
                          kPrivateDevmodeHeaderSize + 6);
    ASSERT_TRUE(bounded.Initialize(false));
    EXPECT_EQ(bounded.GetFeatureString("Nine", option), E_FAIL);

    // Without a block nothing private is read or written.
    CDMLiteAccess none = Access(nullptr);
    ASSERT_TRUE(none.Initialize(false));
    EXPECT_EQ(none.GetFeatureString("Nine", option), E_FAIL);
    EXPECT_EQ(none.SetFeatureInt("Nine", 2), E_FAIL);
}

TEST_F(LiteAccessTest, SetFeatureIntWritesPrivateValuesThatFitTheirEntry) {
    SetCacheId(0);
    std::vector<BYTE> block = Block(kPrivateDevmodeHeaderSize + 8);
    CDMLiteAccess access = Access(block.data());
    ASSERT_TRUE(access.Initialize(false));
    BYTE* nine = &block[kPrivateDevmodeHeaderSize + 6];
    EXPECT_EQ(access.SetFeatureInt("Nine", 3), S_OK);
    EXPECT_EQ(*nine, 3);
    std::string option;
    EXPECT_EQ(access.GetFeatureString("Nine", option), S_OK);
    EXPECT_EQ(option, "High");
    // 300 in one byte would be 44: refused, the old value stays.
    EXPECT_EQ(access.SetFeatureInt("Nine", 300), E_FAIL);
    EXPECT_EQ(*nine, 3);
    EXPECT_EQ(access.SetFeatureInt("Ten", 70000), E_FAIL);
    EXPECT_EQ(access.SetFeatureInt("Ten", 65535), S_OK);
    EXPECT_EQ(access.SetFeatureInt("NoOrder", -5), S_OK);
    LONG stored = 0;
    std::memcpy(&stored, &block[kPrivateDevmodeHeaderSize], 4);
    EXPECT_EQ(stored, -5);
    // A feature found nowhere.
    EXPECT_EQ(access.SetFeatureInt("Unknown", 1), E_FAIL);
    EXPECT_EQ(access.GetFeatureString("Unknown", option), E_FAIL);
}

TEST_F(LiteAccessTest, PrinterDataValuesAndTheirDefault) {
    CDMLiteAccess access = Access(nullptr);
    ASSERT_TRUE(access.Initialize(false));
    std::string option;
    EXPECT_EQ(access.GetFeatureString("Owner", option), S_OK);
    EXPECT_EQ(option, "Nobody");
    ASSERT_TRUE(SetPrinterDataString(printer_.printer(), u"DriverSettings", u"Owner", u"Ana"));
    EXPECT_EQ(access.GetFeatureString("Owner", option), S_OK);
    EXPECT_EQ(option, "Ana");
}

TEST_F(LiteAccessTest, PublicFieldsAndOptionLists) {
    CDMLiteAccess access = Access(nullptr);
    ASSERT_TRUE(access.Initialize(false));
    dm_.dmCollate = 0;  // collation off
    std::string option;
    EXPECT_EQ(access.GetFeatureString("Collate", option), S_OK);
    EXPECT_EQ(option, "Off");
    EXPECT_EQ(access.SetFeatureString("Copies", "3"), S_OK);
    EXPECT_EQ(dm_.dmCopies, 3);
    LONG copies = 0;
    EXPECT_EQ(access.GetFeatureInt("Copies", &copies), S_OK);
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(access.GetFeatureInt("Ten", &copies), E_FAIL);

    std::vector<std::string> options{"stale"};
    // The maker's feature mapped to the core driver's paper sizes, not the
    // public model's.
    EXPECT_EQ(access.GetOptionList("PaperSize", options), S_OK);
    EXPECT_EQ(options, (std::vector<std::string>{"A4", "Letter"}));
    EXPECT_EQ(access.GetOptionList("Nine", options), S_OK);
    EXPECT_EQ(options, (std::vector<std::string>{"Low", "Mid", "High"}));
    EXPECT_EQ(access.GetOptionList("Orientation", options), S_OK);
    EXPECT_EQ(options, (std::vector<std::string>{"Portrait", "Landscape"}));
    EXPECT_EQ(access.GetOptionList("Unknown", options), E_FAIL);
    EXPECT_TRUE(options.empty());
}

TEST_F(LiteAccessTest, CoreDriverFeaturesThroughTheirKeywordMaps) {
    dmtest::PrinterFixture coreFiles;
    IUnknown* unknown = coreFiles.CoreHelper(PfCoreDriverKind::Unidrv);
    ASSERT_NE(unknown, nullptr);
    IPrintCoreHelper* core = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&core)), S_OK);
    std::vector<BYTE> full;
    ASSERT_EQ(PfCoreDriverDefaultDevmode(unknown, full), S_OK);
    DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(full.data());

    CDMLiteAccess access(printer_.printer(), printer_.description(), dm, nullptr, core);
    ASSERT_TRUE(access.Initialize(false));
    std::string option;
    EXPECT_EQ(access.GetFeatureString("Resolution", option), S_OK);
    EXPECT_EQ(option, "600dpi");
    EXPECT_EQ(access.SetFeatureString("Resolution", "300dpi"), S_OK);
    EXPECT_EQ(access.GetFeatureString("Resolution", option), S_OK);
    EXPECT_EQ(option, "300dpi");

    // Without the core driver those paths fail.
    CDMLiteAccess alone(printer_.printer(), printer_.description(), dm, nullptr, nullptr);
    ASSERT_TRUE(alone.Initialize(false));
    EXPECT_EQ(alone.GetFeatureString("Resolution", option), E_FAIL);
    EXPECT_EQ(alone.SetFeatureString("Resolution", "600dpi"), E_FAIL);
    core->Release();
    unknown->Release();
}

TEST_F(LiteAccessTest, ReadsOfTheDescription) {
    CDMLiteAccess access = Access(nullptr);
    ASSERT_TRUE(access.Initialize(false));
    std::vector<std::string> values;
    EXPECT_EQ(access.GetFeatureAttribute("Nine", "*DefaultOption:", values), S_OK);
    EXPECT_EQ(access.GetFeatureAttribute("NoOrder", "*GPDKeywordMap:", values), E_FAIL);
    EXPECT_EQ(access.GetFeatureAttribute("Nine", "*DataType:", values), E_FAIL);  // not served
    EXPECT_EQ(access.GetOptionAttribute("Resolution", "300dpi", "*GPDKeywordMap:", values), S_OK);
    EXPECT_EQ(access.GetOptionAttribute("Resolution", "300dpi", "*Name:", values), E_FAIL);
    EXPECT_TRUE(
        FAILED(access.GetOptionAttribute("Resolution", "1200dpi", "*GPDKeywordMap:", values)));
    EXPECT_EQ(values, (std::vector<std::string>{"Low", "Option300"}));
    std::string text;
    EXPECT_EQ(access.GetGlobalValue("", text), E_INVALIDARG);
    EXPECT_TRUE(FAILED(access.GetGlobalValue("*ModelID:", text)));
}

// A customized driver: "InputBin" fixed to "Tray1" (DEVMODE bin 260), and a
// feature whose flag must read "None" on an ordinary driver.
const char kCustomizedModel[] = R"(*CustomizedDriver: True
*Feature: InputBin
{
    *OEMDataType: PUBDM
    *CustomizeFlag: NotChange
    *CustomizedDefault: Tray1
    *DefaultOption: Auto
    *Option: Auto
    {
        *DdmMap: 7
    }
    *Option: Tray1
    {
        *DdmMap: 260
    }
    *Option: Tray2
    {
        *DdmMap: 261
    }
}
*Feature: Finish
{
    *OEMDataType: PUBDM
    *CustomizeFlag: DefaultOption
    *CustomizedDefault: Glossy
    *DefaultOption: Matte
    *Option: Matte
    *Option: Glossy
}
)";

class CustomizedLiteAccessTest : public LiteAccessTest {
  protected:
    CustomizedLiteAccessTest() : LiteAccessTest(kCustomizedModel) {}
};

TEST_F(CustomizedLiteAccessTest, FixedFeaturesAnswerTheirOptionAndRefuseOthers) {
    CDMLiteAccess access = Access(nullptr);
    ASSERT_TRUE(access.Initialize(false));
    ASSERT_TRUE(access.IsCustomizedDriver());
    dm_.dmDefaultSource = 7;
    std::string option;
    EXPECT_EQ(access.GetFeatureString("InputBin", option), S_OK);
    EXPECT_EQ(option, "Tray1");
    // The bin is changed by its DEVMODE number.
    EXPECT_EQ(access.SetFeatureInt("InputBin", 261), S_FALSE);
    EXPECT_EQ(dm_.dmDefaultSource, 7);
    EXPECT_EQ(access.SetFeatureInt("InputBin", 260), S_OK);
    EXPECT_EQ(dm_.dmDefaultSource, 260);
    EXPECT_EQ(access.SetFeatureString("InputBin", "Tray2"), S_FALSE);

    std::vector<std::string> values;
    EXPECT_EQ(access.GetFeatureAttribute("Finish", "*DefaultOption:", values), S_OK);
    EXPECT_EQ(access.GetFeatureAttribute("Finish", "*CustomizeFlag:", values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{"Glossy", "DefaultOption"}));
}

// The customisation questions asked over the light access read what the
// access reads: the customised default on a customized driver, "None" as
// the flag on an ordinary one.
TEST_F(CustomizedLiteAccessTest, CustomizeInfoAnswersOverTheLightAccess) {
    CDMLiteAccess access = Access(nullptr);
    ASSERT_TRUE(access.Initialize(false));
    CCustomizeInfo customize(&access);
    EXPECT_TRUE(customize.IsNotChange("InputBin"));
    EXPECT_TRUE(customize.IsFixedTo("InputBin", "Tray1"));
    EXPECT_FALSE(customize.IsFixedTo("InputBin", "Auto"));
    EXPECT_FALSE(customize.IsNotChange("Finish"));
    EXPECT_TRUE(customize.IsDefaultOptionFlag("Finish"));
    std::string option;
    EXPECT_TRUE(customize.GetDefaultOption("Finish", option));
    EXPECT_EQ(option, "Glossy");
    // The current option is beyond the light access.
    EXPECT_FALSE(customize.IsCurrentAndDefault("Finish", "Glossy"));
    EXPECT_FALSE(customize.IsNotChange("Missing"));

    persisttest::PrinterModel ordinary(
        std::string(kCustomizedModel).substr(std::strlen("*CustomizedDriver: True\n")), kHash);
    CDMLiteAccess plain(ordinary.printer(), ordinary.description(), &dm_, nullptr, nullptr);
    ASSERT_TRUE(plain.Initialize(false));
    CCustomizeInfo plainCustomize(&plain);
    EXPECT_FALSE(plainCustomize.IsNotChange("InputBin"));
    EXPECT_FALSE(plainCustomize.IsDefaultOptionFlag("Finish"));
    EXPECT_TRUE(plainCustomize.GetDefaultOption("Finish", option));
    EXPECT_EQ(option, "Matte");
}

TEST_F(LiteAccessTest, OrdinaryDriverReadsNoCustomization) {
    persisttest::PrinterModel ordinary(
        std::string(kCustomizedModel).substr(std::strlen("*CustomizedDriver: True\n")), kHash);
    CDMLiteAccess access(ordinary.printer(), ordinary.description(), &dm_, nullptr, nullptr);
    ASSERT_TRUE(access.Initialize(false));
    EXPECT_FALSE(access.IsCustomizedDriver());
    std::vector<std::string> values;
    EXPECT_EQ(access.GetFeatureAttribute("InputBin", "*CustomizeFlag:", values), S_OK);
    EXPECT_EQ(access.GetFeatureAttribute("InputBin", "*DefaultOption:", values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{"None", "Auto"}));
    EXPECT_EQ(access.SetFeatureInt("InputBin", 261), S_OK);
    EXPECT_EQ(dm_.dmDefaultSource, 261);
}

}  // namespace
