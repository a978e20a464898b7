// The plug-in device model: display names, attributes of the description
// with their data types, bitmap references, the paper constants, and
// options through the settings stores.

#include "framework/devicemodel/models/device_model_plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "device_model_test_support.h"
#include "framework/base/description/dd_attribute.h"

namespace {

using namespace Zqpf;
using dmtest::WideData;

// Parsed afresh for every PlugInModelTest. Assertions depend on its exact contents: the ten
// *Feature: blocks and their order are checked, and so are PaperSize's four options. Resource
// strings 1000 and 1001 are expected to read "Paper Size" and "A4", while 9999 stands for a
// reference that yields no text. PaperSize carries both a resource and a plain name on purpose, so
// that precedence shows.
const char kModel[] = R"(*DefaultStringDLL: StringRes
*ColorDevice: False
*Product: "LC-450 Test"
*Feature: RESDLL
{
    *Option: StringRes { *Name: "lc450str.dll" }
}
*Feature: PaperSize
{
    *rcNameID: RESDLL.StringRes.1000
    *Name: "not this"
    *Option: A4
    {
        *rcNameID: RESDLL.StringRes.1001
    }
    *Option: A5 { *Name: "A5 sheet" }
    *Option: Lost { *rcNameID: RESDLL.StringRes.9999 }
    *Option: B5
}
*Feature: Named
{
    *Name: "Plain name"
    *LowFlag: false
    *UpperFlag: FALSE
    *TitleFlag: False
    *OtherFlag: No
}
*Feature: Broken
{
    *rcNameID: RESDLL.StringRes.9999
    *Name: "Fallback name"
}
*Feature: Nameless
{
    *Option: X
}
*Feature: Copies
{
    *InputType: Integer
    *Option: 7
}
*Feature: Stapling
{
    *Bitmap: Stapling.On.3
    *DefaultOption: Off
    *Option: Off
    {
        *Name: "No staple"
        *Icon: Stapling.On.17
        *rcRegisterNameID: RESDLL.StringRes.1001
    }
    *Option: On
    {
        *Name: "Staple"
        *Bitmap: NoDots
    }
}
*Feature: PageSize
{
    *Option: A4
    {
        *Bitmap: PageSize.A4.5
        *HWMargins: "1 2 3 4"
    }
    *Option: CustomPageSize
    {
        *HWMargins: "custom margins"
    }
}
*Feature: Duplex
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: None
    *Option: None
    *Option: Long
    *Option: Short
}
*Feature: WaterMarkDefaultList
{
    *Option: Draft
    {
        *Name: "Draft"
        *Text: RESDLL.StringRes.1000
        *FontSize: 48
    }
}
*DeviceFont: Courier { *Name: "Courier Device" }
*DeviceFont: Bare { *Pitch: "10" }
)";

// Builds a new description and model for each test, since gtest creates a new fixture object every
// time; cached answers therefore never carry over from one test to the next.
class PlugInModelTest : public ::testing::Test {
  protected:
    // The description has to exist first, because the model is handed a plain pointer to it while
    // the fixture keeps ownership.
    void SetUp() override {
        description_ = fixture_.Describe(kModel);
        model_ =
            std::make_unique<CDeviceModel_PlugIn>(description_.get(), nullptr, fixture_.printer());
    }

    // Uses EXPECT rather than ASSERT because a fatal gtest assertion returns without a value,
    // which a function returning a string cannot do. The size counts bytes, so UTF-16 text must
    // give an even number.
    std::u16string FeatureName(const char* feature) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        EXPECT_EQ(model_->GetFeatureAttribute(feature, "DisplayName", &type, &data, &size), S_OK);
        EXPECT_EQ(type, kADT_UNICODE);
        EXPECT_EQ(size % 2, 0u);
        return WideData(data, size);
    }
    std::u16string OptionName(const char* feature, const char* option) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        EXPECT_EQ(model_->GetOptionAttribute(feature, option, "DisplayName", &type, &data, &size),
                  S_OK);
        EXPECT_EQ(type, kADT_UNICODE);
        return WideData(data, size);
    }

    // Declaration order matters: members are destroyed in reverse, so the model goes before the
    // description it was given and the printer fixture goes last.
    dmtest::PrinterFixture fixture_;
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<CDeviceModel_PlugIn> model_;
};

TEST(PlugInModelConstruction, NeedsADescription) {
    try {
        // SetUp also passes null as the second argument and succeeds, so that null alone does not
        // cause the throw.
        CDeviceModel_PlugIn model(nullptr, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "CDeviceModel_PlugIn");
    }
}

// Resource number first, then the plain name, then "unknown"; an integer
// feature's options are their own keywords.
TEST_F(PlugInModelTest, DisplayNamesByResourceThenNameThenUnknown) {
    // PaperSize also has the plain name "not this"; getting the resource text proves that the
    // resource is preferred.
    EXPECT_EQ(FeatureName("PaperSize"), u"Paper Size");
    EXPECT_EQ(FeatureName("Named"), u"Plain name");
    // String 9999 gives no text, so the lookup moves on to *Name: instead of failing.
    EXPECT_EQ(FeatureName("Broken"), u"Fallback name");
    EXPECT_EQ(FeatureName("Nameless"), u"unknown");
    EXPECT_EQ(OptionName("PaperSize", "A4"), u"A4");
    EXPECT_EQ(OptionName("PaperSize", "A5"), u"A5 sheet");
    // Lost has the same dead reference as Broken but no *Name: to fall back on, so it ends at
    // "unknown", just like B5, which has neither.
    EXPECT_EQ(OptionName("PaperSize", "Lost"), u"unknown");
    EXPECT_EQ(OptionName("PaperSize", "B5"), u"unknown");
    EXPECT_EQ(OptionName("Copies", "7"), u"7");
    // 12 is not among the listed options of Copies, which has only 7. An integer feature still
    // names it, so the option need not exist in the description.
    EXPECT_EQ(OptionName("Copies", "12"), u"12");

    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(model_->GetFeatureAttribute("Nameless", "DisplayName", &type, &data, &size), S_OK);
    // "unknown" is 7 characters plus a terminator, 8 units of 2 bytes, hence 16: the reported size
    // includes the terminator.
    EXPECT_EQ(size, 16u);
    // Cached answers keep their buffer.
    const BYTE* first = nullptr;
    ASSERT_EQ(model_->GetFeatureAttribute("PaperSize", "DisplayName", &type, &first, &size), S_OK);
    ASSERT_EQ(model_->GetFeatureAttribute("PaperSize", "DisplayName", &type, &data, &size), S_OK);
    EXPECT_EQ(first, data);
    // The "unknown" text covers only a missing name. A feature that does not exist is an error.
    EXPECT_EQ(model_->GetFeatureAttribute("NoSuchFeature", "DisplayName", &type, &data, &size),
              E_FAIL);
}

TEST_F(PlugInModelTest, RegisterAndDeviceFontNames) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(
        model_->GetOptionAttribute("Stapling", "Off", "*rcRegisterNameID:", &type, &data, &size),
        S_OK);
    EXPECT_EQ(WideData(data, size), u"A4");
    ASSERT_EQ(
        model_->GetOptionAttribute("Stapling", "On", "*rcRegisterNameID:", &type, &data, &size),
        S_OK);
    // On has no *rcRegisterNameID: entry, yet the call succeeds with the placeholder text, whereas
    // other absent keywords, such as *Bitmap2: in BitmapReferences, fail.
    EXPECT_EQ(WideData(data, size), u"unknown");

    const char* const* fonts = nullptr;
    DWORD count = 0;
    ASSERT_EQ(model_->EnumDeviceFonts(&fonts, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(fonts[0], "Courier");
    ASSERT_EQ(model_->GetDeviceFontAttribute("Courier", "DisplayName", &type, &data, &size), S_OK);
    EXPECT_EQ(WideData(data, size), u"Courier Device");
    ASSERT_EQ(model_->GetDeviceFontAttribute("Bare", "DisplayName", &type, &data, &size), S_OK);
    // Bare has a pitch but no name, so its display name falls back in the same way as a feature's.
    EXPECT_EQ(WideData(data, size), u"unknown");
    ASSERT_EQ(model_->GetDeviceFontAttribute("Bare", "*Pitch:", &type, &data, &size), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "10");
}

// Predefined watermarks: their texts come as wide text, resources resolved;
// other keywords as narrow text.
TEST_F(PlugInModelTest, WatermarkTextsAndValueLists) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(
        model_->GetOptionAttribute("WaterMarkDefaultList", "Draft", "*Text:", &type, &data, &size),
        S_OK);
    EXPECT_EQ(type, kADT_UNICODE);
    EXPECT_EQ(WideData(data, size), u"Paper Size");
    const BYTE* again = nullptr;
    ASSERT_EQ(
        model_->GetOptionAttribute("WaterMarkDefaultList", "Draft", "*Text:", &type, &again, &size),
        S_OK);
    // Compares pointers, not texts: a repeated query must hand back the same buffer, so the
    // earlier pointer is still good after the second call.
    EXPECT_EQ(again, data);
    ASSERT_EQ(model_->GetOptionAttribute("WaterMarkDefaultList", "Draft", "*FontSize:", &type,
                                         &data, &size),
              S_OK);
    EXPECT_EQ(type, kADT_ASCII);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "48");
    // None is not an option of the watermark list, so there is no entry to take a text from. The
    // check accepts any failure code.
    EXPECT_TRUE(FAILED(
        model_->GetOptionAttribute("WaterMarkDefaultList", "None", "*Text:", &type, &data, &size)));

    CDDAttribute values;
    ASSERT_EQ(model_->GetFeatureAttributeValues("PaperSize", "*rcNameID:", values), S_OK);
    // Bound to the first entry of that keyword.
    EXPECT_STREQ(description_->GetValue(values.GetEntry()), "RESDLL.StringRes.1000");
    // The error codes differ by cause: an unknown feature gives E_FAIL, an empty keyword
    // E_INVALIDARG.
    EXPECT_EQ(model_->GetFeatureAttributeValues("Nope", "*rcNameID:", values), E_FAIL);
    EXPECT_EQ(model_->GetGlobalAttributeValues("", values), E_INVALIDARG);
}

// Boolean texts: only "FALSE" and "False" are false.
TEST_F(PlugInModelTest, BooleanTexts) {
    DxdEntryRef named;
    // The entry found here is the scope for the lookups below, which read the flags inside Named
    // and not at the top level.
    ASSERT_EQ(description_->FindEntry(nullptr, &named, "*Feature:", "Named"), S_OK);
    struct Case {
        const char* keyword;
        // Expected byte. The comparison is case-sensitive and anything unmatched counts as true,
        // so both "false" and "No" give 1.
        BYTE value;
    } cases[] = {{"*LowFlag:", 1}, {"*UpperFlag:", 0}, {"*TitleFlag:", 0}, {"*OtherFlag:", 1}};
    for (const Case& c : cases) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        ASSERT_EQ(model_->GetBoolAttribute(&named, c.keyword, &type, &data, &size), S_OK)
            << c.keyword;
        EXPECT_EQ(type, kADT_BOOL);
        EXPECT_EQ(size, 1u);
        EXPECT_EQ(*data, c.value) << c.keyword;
    }
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(model_->GetGlobalAttribute("ColorDevice", &type, &data, &size), S_OK);
    EXPECT_EQ(type, kADT_BOOL);
    EXPECT_EQ(*data, 0);
}

TEST_F(PlugInModelTest, GlobalTextsAndBinaryWithoutTerminator) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(model_->GetGlobalAttribute("Product", &type, &data, &size), S_OK);
    // The spelling of the name picks the form of the answer. Bare "Product" gives binary data of
    // 11 bytes with no terminator, so the text must be built from pointer and size; "*Product:"
    // gives ASCII of 12 bytes, terminator included.
    EXPECT_EQ(type, kADT_BINARY);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "LC-450 Test");
    ASSERT_EQ(model_->GetGlobalAttribute("*Product:", &type, &data, &size), S_OK);
    EXPECT_EQ(type, kADT_ASCII);
    EXPECT_EQ(size, 12u);
    EXPECT_TRUE(FAILED(model_->GetGlobalAttribute("*Missing:", &type, &data, &size)));
    EXPECT_EQ(model_->GetGlobalAttribute("", &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(model_->GetGlobalAttribute("Product", &type, nullptr, &size), E_FAIL);
    // A resource reference is resolved, and the resolved text is cached.
    ASSERT_EQ(model_->GetFeatureAttribute("PaperSize", "*rcNameID:", &type, &data, &size), S_OK);
    EXPECT_EQ(type, kADT_ASCII);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "Paper Size");
    // Narrow text here: 10 characters plus the terminator. The same string asked for as
    // DisplayName comes back wide.
    EXPECT_EQ(size, 11u);
    // Asking for the raw keyword does not fall back to *Name:, so the dead reference that
    // DisplayName gets round is an error here.
    EXPECT_EQ(model_->GetFeatureAttribute("Broken", "*rcNameID:", &type, &data, &size), E_FAIL);
}

// "A.B.C": the name of option B of feature A, "=", C.  Paper sizes keep their
// bitmap text as it stands.
TEST_F(PlugInModelTest, BitmapReferences) {
    // In the first row, Stapling.On.3 takes the name of On, "Staple", and gives "Staple=3". The
    // *Icon: row asks through Off but refers to On, so the name comes from the option referred to,
    // not the one queried. "NoDots" lacks the three parts and fails, as does the absent *Bitmap2:.
    struct Case {
        const char* feature;
        const char* option;  // null: the feature's own
        const char* keyword;
        HRESULT hr;
        const char* text;
    } cases[] = {
        {"Stapling", nullptr, "*Bitmap:", S_OK, "Staple=3"},
        {"Stapling", "Off", "*Icon:", S_OK, "Staple=17"},
        {"Stapling", "On", "*Bitmap:", E_FAIL, nullptr},
        {"Stapling", "Off", "*Bitmap2:", E_FAIL, nullptr},
        {"PageSize", "A4", "*Bitmap:", S_OK, "PageSize.A4.5"},
    };
    for (const Case& c : cases) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        const HRESULT hr =
            c.option
                ? model_->GetOptionAttribute(c.feature, c.option, c.keyword, &type, &data, &size)
                : model_->GetFeatureAttribute(c.feature, c.keyword, &type, &data, &size);
        ASSERT_EQ(hr, c.hr) << c.feature << " " << c.keyword;
        // Rows that expect a failure have no text, and their output values are not examined.
        if (c.text == nullptr) continue;
        EXPECT_EQ(type, kADT_ASCII);
        EXPECT_STREQ(reinterpret_cast<const char*>(data), c.text);
        EXPECT_EQ(size, std::strlen(c.text) + 1);
    }
}

TEST_F(PlugInModelTest, PaperConstantsOfPageSize) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // Without the asterisk and colon the answer comes from the built-in paper constants, not from
    // the "1 2 3 4" in the description.
    ASSERT_EQ(model_->GetOptionAttribute("PageSize", "A4", "HWMargins", &type, &data, &size), S_OK);
    EXPECT_EQ(type, kADT_RECT);
    ASSERT_EQ(size, 16u);
    LONG rect[4];
    // Copied out because the data arrives as a byte pointer, which promises no alignment for LONG.
    // The 16 bytes are four 4-byte values. A4 is 210 by 297 mm, so 210000 and 297000 are
    // thousandths of a millimetre.
    std::memcpy(rect, data, 16);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[2], 210000);
    EXPECT_EQ(rect[3], 297000);
    ASSERT_EQ(model_->GetOptionAttribute("PageSize", "CustomPageSize", "PaperDimension", &type,
                                         &data, &size),
              S_OK);
    EXPECT_EQ(type, kADT_SIZE);
    EXPECT_EQ(size, 8u);
    ASSERT_EQ(model_->GetOptionAttribute("PageSize", "A4", "MaxMediaWidth", &type, &data, &size),
              S_OK);
    DWORD width = 0;
    std::memcpy(&width, data, 4);
    EXPECT_EQ(width, 840000u);
    // The custom size's margins come from the description.
    EXPECT_TRUE(FAILED(model_->GetOptionAttribute("PageSize", "CustomPageSize", "HWMargins", &type,
                                                  &data, &size)));
    // The full keyword form reads the description's own text, so it succeeds where the plain name
    // has no constant for the custom size.
    ASSERT_EQ(model_->GetOptionAttribute("PageSize", "CustomPageSize", "*HWMargins:", &type, &data,
                                         &size),
              S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "custom margins");
}

TEST_F(PlugInModelTest, EnumerationsDefaultsAndKeys) {
    const char* const* list = nullptr;
    DWORD count = 0;
    ASSERT_EQ(model_->EnumFeatures(&list, &count), S_OK);
    // RESDLL is counted as a feature too and sits at index 0, which is why PaperSize is at index
    // 1.
    EXPECT_EQ(count, 10u);
    EXPECT_STREQ(list[1], "PaperSize");
    EXPECT_EQ(model_->EnumFeatures(nullptr, &count), E_INVALIDARG);
    ASSERT_EQ(model_->EnumOptions("PaperSize", &list, &count), S_OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(model_->EnumOptions("Nope", &list, &count), E_FAIL);

    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(model_->GetFeatureAttribute("Stapling", "DefaultOption", &type, &data, &size), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "Off");
    // Without "*DefaultOption:" the first option is the default.
    ASSERT_EQ(model_->GetFeatureAttribute("PaperSize", "DefaultOption", &type, &data, &size), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "A4");

    // A null option leaves its slot empty between two separators instead of dropping it, so the
    // position of each part in the key stays fixed.
    EXPECT_EQ(model_->MakeCacheKey("F", nullptr, "DisplayName"), "*%*F*%**%*DisplayName*%*");
    EXPECT_EQ(model_->MakeKeyword("Product"), "*Product:");
    EXPECT_EQ(model_->MakeKeyword(nullptr), "");
    EXPECT_EQ(model_->KeepWideText("x"), model_->KeepWideText("x"));
}

TEST_F(PlugInModelTest, OptionsThroughTheStores) {
    // The settings are loaded before any option is read or set. The first read below then gives
    // None, which is the *DefaultOption: of Duplex.
    ASSERT_TRUE(model_->LoadSettings(fixture_.printer(), 4));
    const char* option = nullptr;
    ASSERT_EQ(model_->GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, "None");
    // Starts at a non-zero value so that the 0 checked below must have been written by SetOption.
    DWORD result = 7;
    ASSERT_EQ(model_->SetOption({"Duplex", "Long"}, &result), S_OK);
    EXPECT_EQ(result, 0u);
    ASSERT_EQ(model_->GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, "Long");

    // With conflict resolution only one pair at a time; without it only the
    // first pair is set.
    const PRINT_FEATURE_OPTION pairs[] = {{"Duplex", "Short"}, {"Duplex", "None"}};
    DWORD written = 0;
    EXPECT_EQ(model_->SetOptions(nullptr, 0, TRUE, pairs, 2, &written, &result), E_FAIL);
    ASSERT_EQ(model_->GetOption("Duplex", &option), S_OK);
    // The refused call must leave the stored value alone, so Long from the earlier SetOption is
    // still there.
    EXPECT_STREQ(option, "Long");
    ASSERT_EQ(model_->SetOptions(nullptr, 0, FALSE, pairs, 2, &written, &result), S_OK);
    // Success does not mean that all pairs were set: two are passed, S_OK is returned and the
    // count says 1. Callers have to check the count.
    EXPECT_EQ(written, 1u);
    ASSERT_EQ(model_->GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, "Short");
    EXPECT_EQ(model_->SetOptions(nullptr, 0, FALSE, pairs, 0, &written, &result), E_FAIL);
    EXPECT_EQ(model_->GetOption("NotStored", &option), E_FAIL);
}

}  // namespace
