// The core driver's models over the stand-in core drivers: the same
// behaviour under the Unidrv (GPD) and the PostScript (PPD) stand-in, the
// guarded option calls, the PPD model's own display names and the features
// a named setting set holds.

#include "framework/devicemodel/models/device_model_gpdppd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device_model_test_support.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/machine.h"

namespace {

using namespace Zqpf;
using dmtest::WideData;

// The name becomes the suffix of the generated test names, so it must be unique and hold only
// letters, digits or underscores.
struct CoreCase {
    PfCoreDriverKind kind;
    const char* name;
};

// Each TEST_P below runs once per core driver. The model is held through its base class, so the
// tests differ only in the feature and option names they pass.
class CoreModelTest : public ::testing::TestWithParam<CoreCase> {
  protected:
    void SetUp() override {
        unknown_ = fixture_.CoreHelper(GetParam().kind);
        ASSERT_NE(unknown_, nullptr);
        if (GetParam().kind == PfCoreDriverKind::Unidrv) {
            IPrintCoreHelperUni* uni = nullptr;
            ASSERT_EQ(
                unknown_->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
                S_OK);
            uni->Release();  // the object lives through unknown_
            model_ = std::make_unique<CDeviceModel_Gpd>();
            // The model gets a pointer whose own reference is already released, so unknown_ must
            // stay held for as long as the model is used.
            model_->SetCoreHelperUni(uni);
        } else {
            IPrintCoreHelperPS* ps = nullptr;
            ASSERT_EQ(
                unknown_->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps)),
                S_OK);
            ps->Release();
            model_ = std::make_unique<CDeviceModel_Ppd>();
            model_->SetCoreHelperPS(ps);
        }
    }
    // This runs even when an assertion stops SetUp early, hence the null check. The model goes
    // before unknown_ is released, because its helper pointer relies on that reference.
    void TearDown() override {
        PfClearFaults();
        model_.reset();
        if (unknown_) unknown_->Release();
    }
    bool Unidrv() const { return GetParam().kind == PfCoreDriverKind::Unidrv; }
    // The stand-ins name the long-edge duplex option after their files.
    const char* LongEdge() const { return Unidrv() ? "VERTICAL" : "DuplexNoTumble"; }
    const char* NoDuplex() const { return Unidrv() ? "NONE" : "None"; }

    // Declared first and so destroyed last: the printer outlives the members below it.
    dmtest::PrinterFixture fixture_;
    IUnknown* unknown_ = nullptr;
    std::unique_ptr<CDeviceModel_GpdPpd> model_;
};

TEST_P(CoreModelTest, OptionsGoToTheCoreDriver) {
    const char* option = nullptr;
    ASSERT_EQ(model_->GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, NoDuplex());
    // The odd starting value shows that SetOption really writes the result.
    DWORD result = 9;
    ASSERT_EQ(model_->SetOption({"Duplex", LongEdge()}, &result), S_OK);
    EXPECT_EQ(result, SETOPTIONS_RESULT_NO_CONFLICT);
    ASSERT_EQ(model_->GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, LongEdge());
    // The core driver's own refusals pass unchanged.
    EXPECT_EQ(model_->SetOption({"Duplex", "Sideways"}, &result), E_INVALIDARG);
    // An unknown feature gives E_FAIL, an unknown option E_INVALIDARG. E_FAIL is also the answer
    // for a guarded fault or a missing helper, so the code alone does not tell these apart.
    EXPECT_EQ(model_->GetOption("NoSuchFeature", &option), E_FAIL);

    const char* const* list = nullptr;
    DWORD count = 0;
    ASSERT_EQ(model_->EnumFeatures(&list, &count), S_OK);
    // Searching for a std::string makes std::find compare text; a bare literal would compare
    // pointers.
    EXPECT_TRUE(std::find(list, list + count, std::string("Duplex")) != list + count);
    ASSERT_EQ(model_->EnumOptions("Duplex", &list, &count), S_OK);
    EXPECT_EQ(count, 3u);

    // What the models hold no data for answers without the core driver.
    EXPECT_EQ(model_->QueryStore(1, "Duplex"), 3);
    // Success here does not mean that data was delivered: the call passes neither buffer nor size.
    EXPECT_EQ(model_->GetOptionBinary("Duplex", nullptr, nullptr), S_OK);
    EXPECT_EQ(model_->EnumDeviceFonts(&list, &count), E_FAIL);
}

// A memory-access fault inside the core driver's option calls becomes
// E_FAIL; another fault is not the guard's to swallow.
TEST_P(CoreModelTest, FaultsInsideTheCoreDriverAreGuarded) {
    const char* option = nullptr;
    DWORD result = 0;
    PfInjectFault("IPrintCoreHelper::GetOption", EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(model_->GetOption("Duplex", &option), E_FAIL);
    // The fault is armed on the helper's SetOptions although the model's SetOption is called: a
    // single option reaches the core driver through the list call.
    PfInjectFault("IPrintCoreHelper::SetOptions", EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(model_->SetOption({"Duplex", LongEdge()}, &result), E_FAIL);
    // The previous call used up its fault, so it has to be armed again for the model's own
    // SetOptions.
    PfInjectFault("IPrintCoreHelper::SetOptions", EXCEPTION_ACCESS_VIOLATION);
    const PRINT_FEATURE_OPTION pair{"Duplex", LongEdge()};
    EXPECT_EQ(model_->SetOptions(nullptr, 0, TRUE, &pair, 1, nullptr, &result), E_FAIL);
    // The faults were one call each: the next calls work.
    ASSERT_EQ(model_->GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, NoDuplex());

    PfInjectFault("IPrintCoreHelper::GetOption", 0xC0000094);  // not an access fault
    // The guard lets this fault out as an exception, so a caller cannot count on an HRESULT for
    // every failure.
    EXPECT_THROW(model_->GetOption("Duplex", &option), PfCoreDriverFault);
}

TEST_P(CoreModelTest, WithoutAHelperEverythingFails) {
    std::unique_ptr<CDeviceModel_GpdPpd> empty;
    if (Unidrv())
        empty = std::make_unique<CDeviceModel_Gpd>();
    else
        empty = std::make_unique<CDeviceModel_Ppd>();
    const char* option = nullptr;
    const char* const* list = nullptr;
    DWORD count = 0, result = 0, type = 0, size = 0;
    const BYTE* data = nullptr;
    EXPECT_EQ(empty->GetOption("Duplex", &option), E_FAIL);
    EXPECT_EQ(empty->SetOption({"Duplex", "x"}, &result), E_FAIL);
    EXPECT_EQ(empty->EnumFeatures(&list, &count), E_FAIL);
    // "Duplex" needs the helper even for its display name; under the PPD model a "%" name would be
    // answered without one.
    EXPECT_EQ(empty->GetFeatureAttribute("Duplex", "DisplayName", &type, &data, &size), E_FAIL);
    empty->SaveNamedSettings(fixture_.printer(), u"A");  // nothing to do, no crash
}

// A named set leaves out the public DEVMODE features (and, under the
// PostScript driver, the installable options); the name is kept as hex
// digits per UTF-16 unit.
TEST_P(CoreModelTest, NamedSettingSets) {
    std::vector<std::string> features;
    ASSERT_TRUE(model_->GetNamedSettingFeatures(features));
    // The check is by absence, so a name that one driver does not have passes too, and one list
    // serves both drivers.
    for (const char* gone : {"Duplex", "Orientation", "Collate", "InputBin", "ColorMode"})
        EXPECT_TRUE(std::find(features.begin(), features.end(), gone) == features.end()) << gone;
    const bool hasMemory =
        std::find(features.begin(), features.end(), "InstalledMemory") != features.end();
    EXPECT_FALSE(hasMemory);
    // Each driver needs a feature that a named set does keep; it carries the save and load checks
    // below.
    const std::string kept = Unidrv() ? "Resolution" : "PageSize";
    EXPECT_TRUE(std::find(features.begin(), features.end(), kept) != features.end());

    const HANDLE printer = fixture_.printer();
    DWORD result = 0;
    const char* changed = Unidrv() ? "Option300" : "Letter";
    ASSERT_EQ(model_->SetOption({kept.c_str(), changed}, &result), S_OK);
    // Duplex is changed as well, so its missing entry below shows that the set leaves it out even
    // when it has just been set.
    ASSERT_EQ(model_->SetOption({"Duplex", LongEdge()}, &result), S_OK);
    model_->SaveNamedSettings(printer, u"A");
    // "A" is the unit 0x0041, giving the digits 0041; by the same rule "AB" would give 00410042.
    EXPECT_EQ(MakeFavoriteKeyName(u"A"), u"Favorite\\0041");
    std::u16string value;
    // Each saved feature is one string value under the set's key: the feature keyword names it and
    // the option keyword is its data.
    ASSERT_TRUE(ReadPrinterUserString(printer, u"Favorite\\0041", Utf8ToWide(kept), value));
    EXPECT_EQ(value, Utf8ToWide(changed));
    EXPECT_FALSE(ReadPrinterUserString(printer, u"Favorite\\0041", u"Duplex", value));
    EXPECT_FALSE(ReadPrinterUserString(printer, u"Favorite\\0041", u"InstalledMemory", value));

    // Loading sets the saved options back.
    const char* other = Unidrv() ? "Option600" : "A4";
    // Moving away from the saved option first means the final read can match only if the load
    // worked. Under Unidrv, Option300 is saved, Option600 is set, and loading brings Option300
    // back.
    ASSERT_EQ(model_->SetOption({kept.c_str(), other}, &result), S_OK);
    model_->LoadNamedSettings(printer, u"A");
    const char* option = nullptr;
    ASSERT_EQ(model_->GetOption(kept.c_str(), &option), S_OK);
    EXPECT_STREQ(option, changed);

    // An empty name writes nothing.
    model_->SaveNamedSettings(printer, u"");
    EXPECT_FALSE(ReadPrinterUserString(printer, u"Favorite\\", Utf8ToWide(kept), value));
}

// The last argument turns each case's name into the test suffix, so a failure shows which core
// driver it came from.
INSTANTIATE_TEST_SUITE_P(BothCoreDrivers, CoreModelTest,
                         ::testing::Values(CoreCase{PfCoreDriverKind::Unidrv, "Unidrv"},
                                           CoreCase{PfCoreDriverKind::PostScript, "PostScript"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Attributes: the PostScript model only -------------------------------------

class PpdModelTest : public ::testing::Test {
  protected:
    // Here the reference from QueryInterface is kept in ps_ until TearDown, in addition to the one
    // in unknown_.
    void SetUp() override {
        unknown_ = fixture_.CoreHelper(PfCoreDriverKind::PostScript);
        ASSERT_NE(unknown_, nullptr);
        ASSERT_EQ(unknown_->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps_)),
                  S_OK);
        model_.SetCoreHelperPS(ps_);
    }
    void TearDown() override {
        // Either pointer can still be null when an assertion ended SetUp early.
        if (ps_) ps_->Release();
        if (unknown_) unknown_->Release();
    }
    dmtest::PrinterFixture fixture_;
    IUnknown* unknown_ = nullptr;
    IPrintCoreHelperPS* ps_ = nullptr;
    CDeviceModel_Ppd model_;
};

TEST_F(PpdModelTest, PercentFeaturesAreShownUnderTheirKeywords) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // Any "%" feature, known to the core driver or not: no helper call.
    ASSERT_EQ(model_.GetFeatureAttribute("%MetafileSpooling", "DisplayName", &type, &data, &size),
              S_OK);
    EXPECT_EQ(type, kADT_UNICODE);
    // The size is in bytes and includes the terminator: 17 characters plus the null make 18 UTF-16
    // units, or 36 bytes.
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(WideData(data, size), u"%MetafileSpooling");
    ASSERT_EQ(model_.GetOptionAttribute("%NotInThePpd", "True", "DisplayName", &type, &data, &size),
              S_OK);
    EXPECT_EQ(WideData(data, size), u"True");

    // Everything else asks the core driver.
    ASSERT_EQ(model_.GetFeatureAttribute("Duplex", "DisplayName", &type, &data, &size), S_OK);
    // This text is the PPD's own display name, not the keyword, so it must have come from the core
    // driver.
    EXPECT_EQ(WideData(data, size), u"Two-Sided");
    ASSERT_EQ(model_.GetFeatureAttribute("InstalledMemory", "OpenGroupType", &type, &data, &size),
              S_OK);
    // This attribute is a narrow string while display names are UTF-16, so a caller must choose
    // how to read the bytes by attribute or type.
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "InstallableOptions");
    ASSERT_EQ(model_.GetGlobalAttribute("ColorDevice", &type, &data, &size), S_OK);
    EXPECT_EQ(type, kADT_BOOL);
    // The core driver's refusal passes through unchanged, as it does for options; without a helper
    // the code would be E_FAIL.
    EXPECT_EQ(model_.GetFeatureAttribute("NoSuch", "DisplayName", &type, &data, &size),
              E_INVALIDARG);
}

// The "%" shortcut belongs to the PPD model alone: the same request that succeeds there without a
// helper call fails here, as do the global and option attributes.
TEST(GpdModel, HasNoAttributes) {
    CDeviceModel_Gpd model;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    EXPECT_EQ(model.GetFeatureAttribute("%MetafileSpooling", "DisplayName", &type, &data, &size),
              E_FAIL);
    EXPECT_EQ(model.GetGlobalAttribute("ColorDevice", &type, &data, &size), E_FAIL);
    EXPECT_EQ(model.GetOptionAttribute("Duplex", "NONE", "DisplayName", &type, &data, &size),
              E_FAIL);
}

}  // namespace
