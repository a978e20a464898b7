// Items that identify the driver, the model and the DEVMODE, the public
// DEVMODE fields, and the device settings with conversions of their own.

#include "framework/items/adapters/ddm_adapters_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_fake_manager.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
using itemfake::Add;
using itemfake::FakeManager;

// Each test gets a fresh fixture, so options, attributes and DEVMODE fields set by one test never
// reach the next.
class IdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Add<CDdmAdpt_DeviceName>(manager);
        Add<CDdmAdpt_SpecVersion>(manager);
        Add<CDdmAdpt_DMDriverVersion>(manager);
        Add<CDdmAdpt_PrintQuality>(manager);
        Add<CDdmAdpt_ResolutionPQYR>(manager);
        Add<CDdmAdpt_DriverVersion>(manager);
        Add<CDdmAdpt_DMStructVersion>(manager);
        Add<CDdmAdpt_ModelID>(manager);
        Add<CDdmAdpt_ConfigEnableBidi>(manager);
        Add<CDdmAdpt_MemorySelect>(manager);
        Add<CDdmAdpt_DefaultFontSize>(manager);
        Add<CDdmAdpt_HeaderLFHeight>(manager);
        // The other fields stay zero from the initializer; the device name test relies on that for
        // its terminator.
        devmode.dmSize = sizeof(DEVMODEW);
    }
    // The result starts at -1 and is returned even after a failure, so a caller can also see
    // whether a failed read touched it. With dm null the manager's public DEVMODE is used, if one
    // was set.
    LONG Read(WORD item, HRESULT expected = S_OK, DEVMODEW* dm = nullptr) {
        LONG value = -1;
        EXPECT_EQ(manager.GetItemInt(dm, 0, item, &value), expected) << item;
        return value;
    }
    FakeManager manager;
    DEVMODEW devmode{};
};

TEST_F(IdentityTest, PrintQualityAndResolution) {
    struct Case {
        SHORT quality;
        SHORT y;
        LONG item14;
    };
    // Item 14 is quality * 65536 + y with y added as a signed number, not two halves joined bit by
    // bit. So 1 and -1 give 65536 - 1 = 65535, where joined halves would give 131071. Items 20 and
    // 21 return the same two fields singly, with their signs.
    for (const Case& c : {Case{600, 600, 39322200}, Case{-4, 0, -262144}, Case{1, -1, 65535},
                          Case{-1, -1, -65537}}) {
        devmode.dmPrintQuality = c.quality;
        devmode.dmYResolution = c.y;
        EXPECT_EQ(Read(14, S_OK, &devmode), c.item14) << c.quality << " " << c.y;
        EXPECT_EQ(Read(20, S_OK, &devmode), c.quality);
        EXPECT_EQ(Read(21, S_OK, &devmode), c.y);
    }

    devmode.dmYResolution = 1200;
    // A write of item 14 stores only the quality, 300, from the upper half. The 600 in the lower
    // half is dropped, so dmYResolution keeps 1200.
    ASSERT_EQ(manager.SetItemInt(&devmode, 0, 14, 300 * 65536 + 600), S_OK);
    EXPECT_EQ(devmode.dmPrintQuality, 300);
    EXPECT_EQ(devmode.dmYResolution, 1200);
    ASSERT_EQ(manager.SetItemInt(&devmode, 0, 14, -262144), S_OK);
    EXPECT_EQ(devmode.dmPrintQuality, -4);
    // The field is a 16-bit SHORT, so the value wraps: 70000 - 65536 = 4464.
    ASSERT_EQ(manager.SetItemInt(&devmode, 0, 20, 70000), S_OK);
    EXPECT_EQ(devmode.dmPrintQuality, 4464);
    ASSERT_EQ(manager.SetItemInt(&devmode, 0, 21, -3), S_OK);
    EXPECT_EQ(devmode.dmYResolution, -3);
    // An adapter checks the item number itself and fails for one it does not serve, even when
    // called past the manager. The second call must also return E_FAIL with a null result pointer.
    EXPECT_EQ(manager.FindAdapter(20)->SetInt(&devmode, 0, 22, 1), E_FAIL);
    EXPECT_EQ(manager.FindAdapter(14)->GetInt(&devmode, 0, 15, nullptr), E_FAIL);
}

TEST_F(IdentityTest, PublicFieldsFallBackToTheManagersDevmode) {
    // Neither a DEVMODE in the call nor a public one: every field item fails.
    for (WORD item : {2, 3, 14, 20, 21}) {
        Read(item, E_FAIL);
        // Items 2 and 3 accept a write even with no DEVMODE at hand, because the write stores
        // nothing. Items 14, 20 and 21 need a DEVMODE to store into and fail.
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, item, 1), item <= 3 ? S_OK : E_FAIL) << item;
    }
    std::u16string name;
    EXPECT_EQ(manager.FindAdapter(1)->GetTextW(nullptr, 0, 1, name), E_FAIL);

    devmode.dmSpecVersion = 0x0401;
    devmode.dmDriverVersion = 0xFFFF;
    devmode.dmPrintQuality = 300;
    // From here on a null DEVMODE in a call means this one. Writes go through to it as well, as
    // the change of dmYResolution below shows.
    manager.SetPublicModelSource(&devmode);
    EXPECT_EQ(Read(2), 0x0401);
    EXPECT_EQ(Read(3), 0xFFFF);  // unsigned
    EXPECT_EQ(Read(20), 300);
    ASSERT_EQ(manager.SetItemInt(nullptr, 0, 21, 600), S_OK);
    EXPECT_EQ(devmode.dmYResolution, 600);

    // The identity fields are read-only: writes succeed and change nothing.
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 2, 7), S_OK);
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 3, 7), S_OK);
    EXPECT_EQ(devmode.dmSpecVersion, 0x0401);
    EXPECT_EQ(devmode.dmDriverVersion, 0xFFFF);
}

TEST_F(IdentityTest, DeviceNameStopsAtTheField) {
    CDdmAdapter* adapter = manager.FindAdapter(1);
    const std::u16string shortName = u"Office";
    std::copy(shortName.begin(), shortName.end(), devmode.dmDeviceName);
    std::u16string text;
    ASSERT_EQ(adapter->GetTextW(&devmode, 0, 1, text), S_OK);
    EXPECT_EQ(text, shortName);

    // All 32 characters without a terminator, with more text behind them.
    std::fill(std::begin(devmode.dmDeviceName), std::end(devmode.dmDeviceName), u'N');
    // dmSpecVersion lies directly behind dmDeviceName in the structure. A read that looked only
    // for a terminator would run on into this nonzero word and return more than 32 characters.
    devmode.dmSpecVersion = 'X';
    ASSERT_EQ(adapter->GetTextW(&devmode, 0, 1, text), S_OK);
    EXPECT_EQ(text, std::u16string(32, u'N'));
    EXPECT_EQ(adapter->SetTextW(&devmode, 0, 1, u"Other"), S_OK);
    EXPECT_EQ(devmode.dmDeviceName[0], u'N');
    // The size is the field's capacity in characters, not in bytes.
    EXPECT_EQ(manager.GetItemValueSize(1, nullptr), 32u);
}

TEST_F(IdentityTest, Versions) {
    struct Case {
        const char* text;
        LONG packed;
    };
    for (const Case& c : {Case{"6.6.7.1", 24967}, Case{"6.6.7", 24960}, Case{"1.2", 4096},
                          Case{"17.64.65.0", 4097}, Case{"", 0}, Case{"6", 0}}) {
        EXPECT_EQ(PackedDriverVersion(c.text), c.packed) << c.text;
    }
    // All four items report the same packed version. A write is answered with S_OK, and the second
    // read proves that it changed nothing.
    for (WORD item : {258, 257, 8204, 1793}) {
        EXPECT_EQ(Read(item), 24967) << item;
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, item, 1), S_OK) << item;
        EXPECT_EQ(Read(item), 24967) << item;
    }
    // Without item 258 the structure versions cannot be read.
    FakeManager bare;
    Add<CDdmAdpt_DMStructVersion>(bare);
    LONG value = -1;
    EXPECT_EQ(bare.GetItemInt(nullptr, 0, 8204, &value), E_FAIL);
}

TEST_F(IdentityTest, ModelNumber) {
    // The number may be hexadecimal with either case of prefix and digits, or plain decimal: 0x7D0
    // is 7 * 256 + 13 * 16 = 2000.
    for (const char* text : {"0x7D0", "0X7d0", "2000"}) {
        manager.globals["*ModelID:"] = text;
        EXPECT_EQ(Read(5137), 2000) << text;
    }
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 5137, 5), S_OK);
    LONG value = -1;
    EXPECT_EQ(manager.FindAdapter(5137)->GetInt(nullptr, 0, 5138, &value), E_FAIL);
    manager.globals.clear();
    // A missing attribute is a failed read, not model number 0.
    Read(5137, E_FAIL);
}

TEST(ModelName, DriverNameOfThePrinter) {
    struct Case {
        std::u16string driver;
        HRESULT result;
    };
    // The limit is 32 characters. A longer driver name makes the read fail rather than come back
    // shortened, so 32 and 33 mark the edge.
    const Case cases[] = {{u"Test Driver", S_OK},
                          {std::u16string(32, u'D'), S_OK},
                          {std::u16string(33, u'D'), E_FAIL}};
    for (const Case& c : cases) {
        TestMachine machine;
        std::u16string printerName = machine.InstallPrinter(u"Test Printer", c.driver);
        ASSERT_FALSE(printerName.empty());
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(printerName.data(), &printer, nullptr));
        FakeManager manager;
        manager.SetPrinterHandle(printer);
        CDdmAdpt_ModelName* adapter = Add<CDdmAdpt_ModelName>(manager);
        std::u16string text;
        EXPECT_EQ(adapter->GetTextW(nullptr, 0, 259, text), c.result) << c.driver.size();
        if (c.result == S_OK) {
            EXPECT_EQ(text, c.driver);
        }
        // The write is accepted whatever the read returned, also for the driver name that is too
        // long.
        EXPECT_EQ(adapter->SetTextW(nullptr, 0, 259, u"x"), S_OK);
        ClosePrinter(printer);
    }
    FakeManager noPrinter;
    CDdmAdpt_ModelName adapter(&noPrinter);
    std::u16string text;
    EXPECT_EQ(adapter.GetTextW(nullptr, 0, 259, text), E_FAIL);
}

TEST_F(IdentityTest, BidirectionalCommunication) {
    struct Case {
        const char* featureSet;  // null: unreadable
        LONG value;
        HRESULT result;
        const char* written;  // feature written, null: none
    };
    // The feature set picks the feature that is written: "ZN" leads to BiDirectionalCommunication,
    // while another set or an unreadable one leads to GetTrayInfomation. Values other than 0 and 1
    // must fail before anything is written, which the value 2 checks.
    for (const Case& c :
         {Case{"ZN", 1, S_OK, "BiDirectionalCommunication"},
          Case{"ZN", 0, S_OK, "BiDirectionalCommunication"},
          Case{"AB", 1, S_OK, "GetTrayInfomation"}, Case{nullptr, 0, S_OK, "GetTrayInfomation"},
          Case{"ZN", 2, E_FAIL, nullptr}}) {
        manager.options.clear();
        manager.writes.clear();
        if (c.featureSet) manager.options["pfsst_FeatureSet"] = c.featureSet;
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, 5199, c.value), c.result);
        if (c.written == nullptr) {
            EXPECT_TRUE(manager.writes.empty());
            continue;
        }
        ASSERT_EQ(manager.writes.size(), 1u);
        EXPECT_EQ(manager.writes[0].first, c.written);
        EXPECT_EQ(manager.writes[0].second, c.value == 1 ? "On" : "Off");
    }

    // The two features hold opposite options, so the value read tells which of them was consulted.
    manager.options = {{"pfsst_FeatureSet", "ZN"},
                       {"BiDirectionalCommunication", "On"},
                       {"GetTrayInfomation", "Off"}};
    EXPECT_EQ(Read(5199), 1);
    manager.options["pfsst_FeatureSet"] = "XY";
    EXPECT_EQ(Read(5199), 0);
    manager.options["GetTrayInfomation"] = "On";
    EXPECT_EQ(Read(5199), 1);
    manager.options.erase("pfsst_FeatureSet");
    // Reading is stricter than writing: without a feature set it fails, although GetTrayInfomation
    // is still "On".
    Read(5199, E_FAIL);
    manager.refused = {"GetTrayInfomation"};
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 5199, 1), E_FAIL);  // the write's own result
}

TEST_F(IdentityTest, InstalledMemoryPosition) {
    std::vector<LONG> values;
    EXPECT_FALSE(manager.GetItemValueList(4355, values));  // no option list
    // A failed read of this item sets the result to 0 instead of leaving the -1 it was given.
    EXPECT_EQ(Read(4355, E_FAIL), 0);

    manager.lists["InstalledMemory"] = {"128MB", "256MB", "512MB"};
    EXPECT_TRUE(manager.GetItemValueList(4355, values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 1, 2}));
    // The item's value is the zero-based position of the current option in the feature's option
    // list, so "512MB" reads as 2. An option that is not in the list, such as "1GB" below, fails.
    manager.options["InstalledMemory"] = "512MB";
    EXPECT_EQ(Read(4355), 2);
    manager.options["InstalledMemory"] = "1GB";
    EXPECT_EQ(Read(4355, E_FAIL), 0);

    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 4355, 1), S_OK);
    EXPECT_EQ(manager.Option("InstalledMemory"), "256MB");
    manager.writes.clear();
    // With three options the positions 0 to 2 are valid. 3 is the first one past the end, and none
    // of these may reach the feature.
    for (LONG outside : {3, -1, 0x7FFFFFFF})
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, 4355, outside), E_FAIL) << outside;
    EXPECT_TRUE(manager.writes.empty());
}

TEST_F(IdentityTest, FontSizesAsText) {
    struct ReadCase {
        const char* text;
        LONG tenths;
    };
    // Item 385 holds tenths. Leading blanks and trailing text are ignored, further decimals are
    // cut toward zero (-2.55 gives -25, not -26), text without a number gives 0, and a number too
    // large stops at the largest LONG.
    for (const ReadCase& c :
         {ReadCase{"10.5", 105}, ReadCase{"12", 120}, ReadCase{"-2.55", -25},
          ReadCase{" 7.25pt", 72}, ReadCase{"abc", 0}, ReadCase{"99999999999", 0x7FFFFFFF}}) {
        manager.options["FontSetupNotAppFontSize"] = c.text;
        EXPECT_EQ(Read(385), c.tenths) << c.text;
    }
    manager.options.clear();
    EXPECT_EQ(Read(385), -1);  // unreadable: S_OK, the value untouched

    // A write always shows one decimal. The sign needs care for small values: -5 / 10 is 0 in
    // integer division, which would lose the minus of "-0.5".
    for (const auto& [value, text] : std::vector<std::pair<LONG, const char*>>{
             {95, "9.5"}, {100, "10.0"}, {-5, "-0.5"}, {0, "0.0"}}) {
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, 385, value), S_OK);
        EXPECT_EQ(manager.Option("FontSetupNotAppFontSize"), text) << value;
    }

    // Item 359 is a whole number with no scaling, read from the leading digits and held to the
    // largest LONG on overflow.
    for (const auto& [text, value] : std::vector<std::pair<const char*, LONG>>{
             {"12", 12}, {"-3", -3}, {"9x", 9}, {"x", 0}, {"99999999999", 0x7FFFFFFF}}) {
        manager.options["HFFontSize"] = text;
        EXPECT_EQ(Read(359), value) << text;
    }
    manager.options.clear();
    // Unlike item 385, this item reports an unreadable option as a failure.
    Read(359, E_FAIL);
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 359, -14), S_OK);
    EXPECT_EQ(manager.Option("HFFontSize"), "-14");
    manager.refused = {"HFFontSize"};
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 359, 14), E_FAIL);
}

TEST(RequisiteFixedValues, ServesOnlyUnmappedFeatures) {
    FakeManager manager;
    manager.attributes["PaperSize *DdmMap:"] = "8";
    manager.attributes["OutputColor *DdmMap:"] = "270";
    CDdmAdpt_RequisiteFixedValues adapter(&manager);
    std::vector<WORD> ids;
    adapter.GetItemIds(ids);
    // PaperSize and OutputColor have a *DdmMap: attribute, so their items 8 and 270 are missing
    // from the list and the four others remain.
    EXPECT_EQ(ids, (std::vector<WORD>{271, 1318, 383, 1355}));
    EXPECT_TRUE(adapter.HasItems());

    struct Case {
        WORD item;
        LONG value;
    };
    // Items 270 and 8 are still answered when asked for directly; the mapping only affects which
    // ids are listed. A write of another value succeeds, yet the value list read after it holds
    // just the fixed value.
    for (const Case& c :
         {Case{271, 1}, Case{1318, 0}, Case{270, 1}, Case{8, 9}, Case{383, 0}, Case{1355, 0}}) {
        LONG value = -1;
        EXPECT_EQ(adapter.GetInt(nullptr, 0, c.item, &value), S_OK);
        EXPECT_EQ(value, c.value) << c.item;
        EXPECT_EQ(adapter.SetInt(nullptr, 0, c.item, c.value + 5), S_OK);
        std::vector<LONG> values;
        EXPECT_TRUE(adapter.GetValueList(c.item, values));
        EXPECT_EQ(values, std::vector<LONG>{c.value});
    }
    LONG value = -1;
    // An unknown item also returns S_OK, so only the untouched -1 and the empty list show that it
    // has no fixed value.
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 9, &value), S_OK);
    EXPECT_EQ(value, -1);
    std::vector<LONG> values;
    EXPECT_TRUE(adapter.GetValueList(9, values));
    EXPECT_TRUE(values.empty());

    // HasItems looks at the attributes at the time of the call: the same adapter said true above
    // and says false once all six features are mapped.
    for (const char* feature :
         {"ImageQuality", "PrintAsGray", "OutputColor", "PaperSize", "Margins", "BarcodeMode"})
        manager.attributes[std::string(feature) + " *DdmMap:"] = "1";
    EXPECT_FALSE(adapter.HasItems());
}

}  // namespace
