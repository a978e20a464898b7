// The public model: the DEVMODE field conversions, DEVMODEs too short for
// a field, the attributes and the named setting sets.

#include "framework/devicemodel/models/device_model_public.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device_model_test_support.h"
#include "framework/base/text_helpers.h"
#include "framework/persistence/printer_user_registry.h"

namespace {

using dmtest::WideData;

DEVMODEW FullDevmode() {
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmOrientation = 1;
    dm.dmCopies = 1;
    dm.dmCollate = 1;
    return dm;
}

class PublicModelTest : public ::testing::Test {
  protected:
    std::string Get(const char* feature) {
        const char* option = nullptr;
        const HRESULT hr = model_.GetOption(feature, &option);
        if (hr != S_OK) return "(fails)";
        return option ? option : "(none)";
    }
    void Set(const char* feature, const char* option) {
        DWORD result = 5;
        ASSERT_EQ(model_.SetOption({feature, option}, &result), S_OK) << feature;
        EXPECT_EQ(result, 0u);
    }

    DEVMODEW dm_ = FullDevmode();
    CDeviceModel_public model_{&dm_};
};

TEST_F(PublicModelTest, EnumeratedFields) {
    struct Case {
        const char* feature;
        SHORT DEVMODEW::*field;
        SHORT value;
        const char* option;
    } cases[] = {
        {"Orientation", &DEVMODEW::dmOrientation, 2, "Landscape"},
        {"Orientation", &DEVMODEW::dmOrientation, 3, "(none)"},
        {"Collate", &DEVMODEW::dmCollate, 0, "Off"},
        {"TTOption", &DEVMODEW::dmTTOption, 3, "SubDev"},
        {"Duplex", &DEVMODEW::dmDuplex, 2, "DuplexLongEdge"},
    };
    for (const Case& c : cases) {
        dm_.*c.field = c.value;
        EXPECT_EQ(Get(c.feature), c.option) << c.feature << " " << c.value;
    }
    Set("Collate", "On");
    EXPECT_EQ(dm_.dmCollate, 1);
    Set("Collate", "Off");
    EXPECT_EQ(dm_.dmCollate, 0);
    // Exact texts only: an unlisted option writes nothing and still succeeds.
    Set("Collate", "on");
    EXPECT_EQ(dm_.dmCollate, 0);

    // 4-byte fields compare and write all four bytes; 2-byte ones only two.
    dm_.dmICMIntent = 0x00010004;
    EXPECT_EQ(Get("ICMIntent"), "(none)");
    Set("ICMIntent", "AbsColorIMetric");
    EXPECT_EQ(dm_.dmICMIntent, 4u);
    dm_.dmDuplex = static_cast<SHORT>(0x7777);
    Set("ColorMode", "Mono");
    EXPECT_EQ(dm_.dmColor, 1);
    EXPECT_EQ(dm_.dmDuplex, 0x7777);
}

TEST_F(PublicModelTest, NumbersAndText) {
    Set("Copies", "12abc");
    EXPECT_EQ(dm_.dmCopies, 12);
    Set("Copies", "  -3");
    EXPECT_EQ(dm_.dmCopies, -3);
    Set("Copies", "many");
    EXPECT_EQ(dm_.dmCopies, 0);
    EXPECT_EQ(Get("Copies"), "0");
    Set("DMFields", "305419896");
    EXPECT_EQ(dm_.dmFields, 305419896u);
    EXPECT_EQ(Get("DMFields"), "305419896");
    // "PaperType" covers the low 16 bits of dmMediaType.
    dm_.dmMediaType = 0x12340101;
    EXPECT_EQ(Get("PaperType"), "257");

    EXPECT_EQ(Get("dmFormName"), "(none)");
    Set("dmFormName", "Letter");
    EXPECT_EQ(std::u16string(dm_.dmFormName), u"Letter");
    EXPECT_EQ(Get("dmFormName"), "Letter");
    // A long name is cut to 31 characters; the field and what follows stay
    // intact.
    dm_.dmLogPixels = 0xBEEF;
    Set("dmFormName", std::string(40, 'x').c_str());
    EXPECT_EQ(std::u16string(dm_.dmFormName), std::u16string(31, u'x'));
    EXPECT_EQ(dm_.dmLogPixels, 0xBEEF);
}

// A field that ends beyond the DEVMODE's own dmSize is absent: neither read
// nor written.
TEST_F(PublicModelTest, ShortDevmodeIsRefused) {
    DEVMODEW shortDm = FullDevmode();
    shortDm.dmSize = offsetof(DEVMODEW, dmICMMethod);  // an older, shorter record
    shortDm.dmICMMethod = 2;
    const char* option = nullptr;
    DWORD result = 0;
    EXPECT_EQ(model_.GetOptionFromDevmode(&shortDm, 0, "ICMMethod", &option), E_INVALIDARG);
    EXPECT_EQ(model_.SetOptionInDevmode(&shortDm, 0, {"ICMMethod", "Device"}, &result),
              E_INVALIDARG);
    EXPECT_EQ(shortDm.dmICMMethod, 2u);
    ASSERT_EQ(model_.GetOptionFromDevmode(&shortDm, 0, "Orientation", &option), S_OK);
    EXPECT_STREQ(option, "Portrait");

    shortDm.dmSize = 10;  // not even its own size field
    EXPECT_EQ(model_.GetOptionFromDevmode(&shortDm, 0, "Orientation", &option), E_INVALIDARG);
    // A size argument smaller than dmSize bounds the read as well.
    EXPECT_EQ(model_.GetOptionFromDevmode(&dm_, 80, "Copies", &option), E_INVALIDARG);

    CDeviceModel_public none(nullptr);
    EXPECT_EQ(none.GetOption("Orientation", &option), E_INVALIDARG);
    EXPECT_EQ(none.GetOption("Nope", &option), E_INVALIDARG);
    EXPECT_EQ(model_.GetOption("Nope", &option), E_FAIL);
}

TEST_F(PublicModelTest, EnumerationsAndAttributes) {
    const char* const* list = nullptr;
    DWORD count = 0;
    ASSERT_EQ(model_.EnumFeatures(&list, &count), S_OK);
    ASSERT_EQ(count, 18u);
    EXPECT_STREQ(list[0], "DMFields");
    EXPECT_STREQ(list[17], "YResolution");
    // Every listed feature is one the model serves.
    for (DWORD i = 0; i < count; ++i) {
        DWORD type = 0;
        const BYTE* data = nullptr;
        EXPECT_EQ(model_.GetFeatureAttribute(list[i], "DefaultOption", &type, &data, nullptr), S_OK)
            << list[i];
    }
    ASSERT_EQ(model_.EnumOptions("TTOption", &list, &count), S_OK);
    ASSERT_EQ(count, 4u);
    EXPECT_STREQ(list[2], "Download");
    EXPECT_EQ(model_.EnumOptions("Copies", &list, &count), E_FAIL);
    EXPECT_EQ(count, 0u);

    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(model_.GetFeatureAttribute("Duplex", "DisplayName", &type, &data, &size), S_OK);
    EXPECT_EQ(type, kADT_UNICODE);
    EXPECT_EQ(WideData(data, size), u"Duplex");
    ASSERT_EQ(model_.GetFeatureAttribute("PaperWidth", "DefaultOption", &type, &data, &size), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "297");
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(model_.GetFeatureAttribute("Duplex", "OpenGroupType", &type, &data, &size), S_OK);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(model_.GetFeatureAttribute("Duplex", "Other", &type, &data, &size), E_FAIL);
    EXPECT_EQ(model_.GetFeatureAttribute("Nope", "DisplayName", &type, &data, &size), E_INVALIDARG);
    ASSERT_EQ(model_.GetOptionAttribute("Collate", "Off", "DisplayName", &type, &data, &size),
              S_OK);
    EXPECT_EQ(WideData(data, size), u"Off");
    EXPECT_EQ(model_.GetOptionAttribute("Copies", "1", "DisplayName", &type, &data, &size),
              E_INVALIDARG);
    EXPECT_EQ(model_.GetGlobalAttribute("ColorDevice", &type, &data, &size), E_FAIL);

    const PRINT_FEATURE_OPTION pairs[] = {{"Copies", "4"}, {"Collate", "Off"}};
    DWORD written = 0;
    EXPECT_EQ(model_.SetOptions(nullptr, 0, TRUE, pairs, 2, &written, nullptr), E_FAIL);
    EXPECT_EQ(dm_.dmCopies, 1);
    ASSERT_EQ(model_.SetOptions(nullptr, 0, FALSE, pairs, 2, &written, nullptr), S_OK);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(dm_.dmCopies, 4);
    EXPECT_EQ(dm_.dmCollate, 1);
}

TEST_F(PublicModelTest, NamedSettingSets) {
    dmtest::PrinterFixture fixture;
    dm_.dmCopies = 3;
    dm_.dmOrientation = 2;
    model_.SaveNamedSettings(fixture.printer(), u"Mine");
    const std::u16string key = Zqpf::MakeFavoriteKeyName(u"Mine");
    std::u16string value;
    ASSERT_TRUE(Zqpf::ReadPrinterUserString(fixture.printer(), key, u"Copies", value));
    EXPECT_EQ(value, u"3");
    ASSERT_TRUE(Zqpf::ReadPrinterUserString(fixture.printer(), key, u"Orientation", value));
    EXPECT_EQ(value, u"Landscape");
    // An empty form name gives no option, so nothing is written for it.
    EXPECT_FALSE(Zqpf::ReadPrinterUserString(fixture.printer(), key, u"dmFormName", value));

    DEVMODEW other = FullDevmode();
    model_.SetPublicModelSource(&other);
    model_.LoadNamedSettings(fixture.printer(), u"Mine");
    EXPECT_EQ(other.dmCopies, 3);
    EXPECT_EQ(other.dmOrientation, 2);
}

// The plug-in's own "InputBin" is saved into the same set after this model:
// the paper source field keeps its bin number under a name of its own, and a
// numeric field never reads an option name as 0.
TEST_F(PublicModelTest, NamedSetKeepsThePaperSourceBesideThePlugInsTraySetting) {
    dmtest::PrinterFixture fixture;
    dm_.dmDefaultSource = 15;
    model_.SaveNamedSettings(fixture.printer(), u"Mine");
    const std::u16string key = Zqpf::MakeFavoriteKeyName(u"Mine");
    ASSERT_TRUE(Zqpf::WritePrinterUserString(fixture.printer(), key, u"InputBin", u"Auto"));
    ASSERT_TRUE(Zqpf::WritePrinterUserString(fixture.printer(), key, u"Copies", u"Many"));
    DEVMODEW other = FullDevmode();
    other.dmDefaultSource = 7;
    other.dmCopies = 2;
    model_.SetPublicModelSource(&other);
    model_.LoadNamedSettings(fixture.printer(), u"Mine");
    EXPECT_EQ(other.dmDefaultSource, 15);
    EXPECT_EQ(other.dmCopies, 2);

    // A set that holds the source only under the keyword, as a number.
    ASSERT_TRUE(Zqpf::WritePrinterUserString(fixture.printer(), Zqpf::MakeFavoriteKeyName(u"Old"),
                                             u"InputBin", u"4"));
    model_.LoadNamedSettings(fixture.printer(), u"Old");
    EXPECT_EQ(other.dmDefaultSource, 4);
}

}  // namespace
