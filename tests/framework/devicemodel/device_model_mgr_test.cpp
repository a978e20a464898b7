// The device-model manager: start-up and the feature registry, tied
// features on both core drivers, customisation, the option road and the
// resets after a load.

#include "framework/devicemodel/manager/device_model_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_model_test_support.h"
#include "framework/base/value_encoders.h"
#include "framework/devicemodel/features/feature_described.h"
#include "framework/persistence/core_driver_kind.h"

namespace {

using namespace Zqpf;

// Described features: tied (TwoSided), tied to a core feature the GPD lacks
// (Ghost), untied with the keyword of a core feature (Quality), and the
// customisation cases.
const char kModel[] = R"(*CustomizedDriver: True
*Feature: Stapling
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: TwoSided
{
    *GPDKeywordMap: Duplex
    *PPDKeywordMap: Duplex
    *Option: None
    {
        *GPDKeywordMap: NONE
        *PPDKeywordMap: None
    }
    *Option: Long
    {
        *GPDKeywordMap: VERTICAL
        *PPDKeywordMap: DuplexNoTumble
    }
    *Option: LongToo
    {
        *GPDKeywordMap: VERTICAL
        *PPDKeywordMap: DuplexNoTumble
    }
    *Option: Short
}
*Feature: Ghost
{
    *GPDKeywordMap: NoSuchFeature
    *Option: A
}
*Feature: Quality
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Normal
    *Option: Normal
    *Option: 12abc
    *Option: Fine
}
*Feature: Media
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *CustomizeFlag: NotChange
    *CustomizedDefault: Letter
    *DefaultOption: Plain
    *Option: Plain
    *Option: Letter
    *Option: Thick
}
*Feature: Toner
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *CustomizeFlag: DefaultOption
    *DefaultOption: Save
    *Option: Normal
    *Option: Save
}
*Feature: Both
{
    *CustomizeFlag: "NotChange DefaultOption"
    *Option: X
}
*Feature: Plain
{
    *CustomizeFlag: None
    *Option: X
}
*Feature: Units
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Millimeter
    *Option: Millimeter
    *Option: Inches
}
*Feature: Action
{
    *Action: Run
    *Option: X
}
*Feature: Slot
{
    *PPDKeywordMap: InputSlot
    *Option: Tray1
}
*Feature: Turn
{
    *GPDKeywordMap: Orientation
}
*Feature: Temp
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *CustomizeFlag: DefaultOption
    *DefaultOption: A
    *Option: A
    *Option: B
}
)";

// The core driver's side of the start-up scenario: a "RESDLL" feature, a
// feature that a described one maps to (Duplex) and one whose keyword a
// described feature also has (Quality).
const char kGpd[] = R"(*GPDSpecVersion: "1.0"
*GPDFileName: "scenario.gpd"
*ModelName: "Scenario"
*MasterUnits: PAIR(600, 600)
*PrinterType: PAGE
*Feature: RESDLL
{
    *Name: "Resources"
    *DefaultOption: One
    *Option: One { *Name: "One" }
}
*Feature: Orientation
{
    *Name: "Orientation"
    *DefaultOption: Portrait
    *Option: Portrait { *Name: "Portrait" }
    *Option: Landscape { *Name: "Landscape" }
}
*Feature: Duplex
{
    *Name: "Two-sided"
    *DefaultOption: NONE
    *Option: NONE { *Name: "Off" }
    *Option: VERTICAL { *Name: "Long edge" }
    *Option: HORIZONTAL { *Name: "Short edge" }
}
*Feature: Quality
{
    *Name: "Quality"
    *DefaultOption: Draft
    *Option: Draft { *Name: "Draft" }
}
*Feature: Tone
{
    *Name: "Tone"
    *DefaultOption: Dark
    *Option: Dark { *Name: "Dark" }
    *Option: Light { *Name: "Light" }
}
)";

class ManagerTest : public ::testing::Test {
  protected:
    void Start(PfCoreDriverKind kind, bool initialize = true) {
        description_ = fixture_.Describe(kModel);
        if (kind == PfCoreDriverKind::Unidrv) {
            ASSERT_TRUE(fixture_.machine().WriteDriverFile(u"scenario.gpd", kGpd));
            const std::u16string path = dmtest::kDriverFolder + u"scenario.gpd";
            ASSERT_EQ(PfCreateCoreHelper(kind, path.c_str(), &helper_), S_OK);
            IPrintCoreHelperUni* uni = nullptr;
            ASSERT_EQ(
                helper_->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
                S_OK);
            uni->Release();
            manager_.SetCoreHelperUni(uni);
        } else {
            helper_ = fixture_.CoreHelper(kind);
            ASSERT_NE(helper_, nullptr);
            IPrintCoreHelperPS* ps = nullptr;
            ASSERT_EQ(
                helper_->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps)),
                S_OK);
            ps->Release();
            manager_.SetCoreHelperPS(ps);
        }
        devmode_.dmSize = sizeof(DEVMODEW);
        devmode_.dmCopies = 3;
        manager_.SetPublicModelSource(&devmode_);
        manager_.SetDescription(description_.get());
        manager_.SetPrinterHandle(fixture_.printer());
        if (initialize) {
            ASSERT_EQ(manager_.Initialize(1), S_OK);
            ASSERT_EQ(manager_.LoadSettings(fixture_.printer(), 4, true, false), S_OK);
        }
    }
    void TearDown() override {
        if (helper_ != nullptr) helper_->Release();
    }

    std::vector<std::string> Features() {
        std::vector<std::string> names;
        EXPECT_EQ(manager_.GetFeatureNameList(names), S_OK);
        return names;
    }
    std::string Option(const char* feature) {
        std::string option;
        manager_.GetOptionString(feature, option);
        return option;
    }
    std::string Attribute(const char* feature, const char* keyword) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (manager_.GetFeatureAttribute(feature, keyword, &type, &data, &size) != S_OK) {
            return "<failed>";
        }
        return AttributeText(data, size);
    }
    CDeviceModel* Core() { return manager_.GetContainer().GetModel(kModelCore); }

    dmtest::PrinterFixture fixture_;
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
    IUnknown* helper_ = nullptr;
    DEVMODEW devmode_{};
    CDeviceModelMgr manager_;
};

TEST_F(ManagerTest, StartUpOrderAndRegistry) {
    Start(PfCoreDriverKind::Unidrv);
    // Described features first (Ghost dropped), then the kept core features:
    // RESDLL, the mapped Duplex and Orientation and the "%" features are
    // left out, and
    // Quality is listed twice.
    const std::vector<std::string> expected = {"Stapling", "TwoSided", "Quality", "Media",  "Toner",
                                               "Both",     "Plain",    "Units",   "Action", "Slot",
                                               "Turn",     "Temp",     "Quality", "Tone"};
    EXPECT_EQ(Features(), expected);
    EXPECT_EQ(manager_.FindFeature("Ghost"), nullptr);
    EXPECT_EQ(manager_.FindFeature("RESDLL"), nullptr);
    // Mapped by TwoSided, so only the public model's Duplex serves it.
    ASSERT_NE(manager_.FindFeature("Duplex"), nullptr);
    EXPECT_EQ(manager_.FindFeature("Duplex")->GetKind(), kModelPublic);
    EXPECT_NE(dynamic_cast<CFeature_PlugIn*>(manager_.FindFeature("Quality")), nullptr);
    EXPECT_EQ(manager_.FindFeature("Orientation")->GetKind(), kModelPublic);
    EXPECT_NE(dynamic_cast<CFeature_GpdPpd*>(manager_.FindFeature("Tone")), nullptr);
    EXPECT_EQ(Option("Tone"), "Dark");
    EXPECT_NE(dynamic_cast<CFeature_OSType*>(manager_.FindFeature("OSType")), nullptr);
    EXPECT_NE(dynamic_cast<CFeature_CPUType*>(manager_.FindFeature("CPUType")), nullptr);
    EXPECT_NE(dynamic_cast<CFeature_PluginType*>(manager_.FindFeature("PluginType")), nullptr);
    ASSERT_NE(manager_.FindFeature("Copies"), nullptr);  // public, not listed
    EXPECT_EQ(manager_.FindFeature("Copies")->GetKind(), kModelPublic);
    EXPECT_EQ(Option("Copies"), "3");
    EXPECT_EQ(Option("PluginType"), "UniDrv");
    EXPECT_EQ(GetCoreDriverKind(), kCoreDriverUnidrv);
    EXPECT_NE(manager_.GetQsbInfo(), nullptr);
    EXPECT_EQ(manager_.GetInitMode(), 1);
    EXPECT_EQ(manager_.GetLastLoadSource(), 4);

    // A second Initialize rebinds and creates nothing.
    CFeature* before = manager_.FindFeature("Stapling");
    ASSERT_EQ(manager_.Initialize(0), S_OK);
    EXPECT_EQ(manager_.FindFeature("Stapling"), before);
    EXPECT_EQ(Features(), expected);
    EXPECT_EQ(manager_.GetInitMode(), 0);
}

TEST_F(ManagerTest, InitializeNeedsBothModels) {
    description_ = fixture_.Describe(kModel);
    manager_.SetDescription(description_.get());
    EXPECT_EQ(manager_.GetLastLoadSource(), 9);
    EXPECT_EQ(manager_.Initialize(1), E_FAIL);
    EXPECT_FALSE(manager_.IsInitialized());
    EXPECT_EQ(manager_.Reinitialize(1), E_FAIL);
}

// Nothing listed, yet the public and system features exist: a second
// Initialize must rebind them, not delete the models under them.
TEST(ManagerStartUp, SecondInitializeWithNothingListed) {
    dmtest::PrinterFixture fixture;
    auto description = fixture.Describe("*Product: \"Empty\"\n");
    const std::string gpd =
        std::string(kGpd).substr(0, std::string(kGpd).find("*Feature: Orientation"));
    ASSERT_TRUE(fixture.machine().WriteDriverFile(u"empty.gpd", gpd));
    const std::u16string path = dmtest::kDriverFolder + u"empty.gpd";
    IUnknown* helper = nullptr;
    ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, path.c_str(), &helper), S_OK);
    IPrintCoreHelperUni* uni = nullptr;
    ASSERT_EQ(helper->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
              S_OK);
    DEVMODEW devmode{};
    devmode.dmSize = sizeof(DEVMODEW);
    devmode.dmCopies = 2;
    {
        CDeviceModelMgr manager;
        manager.SetCoreHelperUni(uni);
        manager.SetDescription(description.get());
        manager.SetPublicModelSource(&devmode);
        manager.SetPrinterHandle(fixture.printer());
        ASSERT_EQ(manager.Initialize(1), S_OK);
        std::vector<std::string> names;
        ASSERT_EQ(manager.GetFeatureNameList(names), S_OK);
        EXPECT_TRUE(names.empty());
        CFeature* copies = manager.FindFeature("Copies");
        ASSERT_NE(copies, nullptr);
        ASSERT_EQ(manager.Initialize(1), S_OK);
        EXPECT_EQ(manager.FindFeature("Copies"), copies);
        std::string option;
        EXPECT_EQ(manager.GetOptionString("Copies", option), S_OK);
        EXPECT_EQ(option, "2");
        EXPECT_EQ(manager.Reinitialize(0), S_OK);
    }
    uni->Release();
    helper->Release();
}

TEST_F(ManagerTest, TiedFeatureUnderUnidrv) {
    Start(PfCoreDriverKind::Unidrv);
    auto* twoSided = dynamic_cast<CFeature_PlugIn*>(manager_.FindFeature("TwoSided"));
    ASSERT_NE(twoSided, nullptr);
    EXPECT_EQ(twoSided->GetMappedKeyword(), "Duplex");
    ASSERT_EQ(manager_.SetOptionString("TwoSided", "Long"), S_OK);
    const char* core = nullptr;
    ASSERT_EQ(Core()->GetOption("Duplex", &core), S_OK);
    EXPECT_STREQ(core, "VERTICAL");
    // Two plug-in options map to VERTICAL: the smaller key answers.
    EXPECT_EQ(Option("TwoSided"), "Long");
    // A core option that no plug-in option maps to is answered as it is.
    DWORD result = 0;
    ASSERT_EQ(Core()->SetOption({"Duplex", "HORIZONTAL"}, &result), S_OK);
    EXPECT_EQ(Option("TwoSided"), "HORIZONTAL");
    // Listed: the options whose counterpart the GPD has ("Short" stands for
    // itself and is not in the GPD).
    std::vector<std::string> options;
    ASSERT_EQ(manager_.GetOptionNameList("TwoSided", options, 0), S_OK);
    EXPECT_EQ(options, (std::vector<std::string>{"None", "Long", "LongToo"}));
    // Under Unidrv a core keyword without a feature object is not passed on.
    const char* option = nullptr;
    EXPECT_EQ(manager_.GetOption("RESDLL", &option), E_FAIL);
}

TEST_F(ManagerTest, TiedFeatureUnderPostScript) {
    Start(PfCoreDriverKind::PostScript, false);
    // Before Initialize no keyword reaches the PPD.
    const char* option = nullptr;
    EXPECT_EQ(manager_.GetOption("InputSlot", &option), E_FAIL);
    ASSERT_EQ(manager_.Initialize(1), S_OK);
    EXPECT_EQ(GetCoreDriverKind(), kCoreDriverPostScript);
    // Ghost is judged by "*PPDKeywordMap:", which it lacks: it exists here.
    EXPECT_NE(manager_.FindFeature("Ghost"), nullptr);
    EXPECT_EQ(Option("PluginType"), "PScript");

    ASSERT_EQ(manager_.SetOptionString("TwoSided", "Long"), S_OK);
    ASSERT_EQ(Core()->GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, "DuplexNoTumble");
    EXPECT_EQ(Option("TwoSided"), "Long");
    // A plug-in option without a counterpart is refused by the PPD and not
    // written anywhere else.
    EXPECT_EQ(manager_.SetOptionString("TwoSided", "Short"), E_FAIL);
    EXPECT_EQ(Option("TwoSided"), "Long");
    // Without a name of its own the tied feature shows the PPD feature's.
    std::u16string name;
    ASSERT_TRUE(manager_.GetFeatureDisplayNameStr("TwoSided", name));
    EXPECT_EQ(name, u"Two-Sided");
    ASSERT_TRUE(manager_.GetFeatureDisplayNameStr("Ghost", name));
    EXPECT_EQ(name, u"unknown");  // untied here

    // After Initialize a PPD keyword without a feature object (Slot maps to
    // it) reaches the PPD.
    EXPECT_EQ(manager_.FindFeature("InputSlot"), nullptr);
    ASSERT_EQ(manager_.GetOption("InputSlot", &option), S_OK);
    EXPECT_STREQ(option, "Tray1");
}

TEST_F(ManagerTest, Customisation) {
    Start(PfCoreDriverKind::Unidrv);
    // Pinned: reads answer the customised default whatever is stored.
    EXPECT_EQ(Option("Media"), "Letter");
    DWORD result = 0;
    EXPECT_EQ(manager_.SetOption("Media", "Thick", &result), S_FALSE);
    EXPECT_EQ(manager_.SetOptionString("Media", "Thick"), E_FAIL);
    EXPECT_EQ(manager_.SetOptionInt("Media", 5), S_FALSE);
    EXPECT_EQ(manager_.SetOption("Media", "Letter", &result), S_OK);
    EXPECT_EQ(Attribute("Media", "DefaultOption"), "Letter");
    EXPECT_EQ(Attribute("Media", "*FactoryDefault:"), "Plain");
    EXPECT_EQ(Attribute("Media", "*CustomizeFlag:"), "NotChange");
    EXPECT_EQ(manager_.FindFeature("Media")->GetCustomizeFlags(), 6);

    // DefaultOption without "*CustomizedDefault:": the model's default, and
    // no pin.
    EXPECT_EQ(manager_.FindFeature("Toner")->GetCustomizeFlags(), 2);
    EXPECT_EQ(Attribute("Toner", "DefaultOption"), "Save");
    EXPECT_EQ(manager_.SetOptionString("Toner", "Normal"), S_OK);
    EXPECT_EQ(Option("Toner"), "Normal");

    // "None" sets exactly 1; two words match nothing.
    EXPECT_EQ(manager_.FindFeature("Plain")->GetCustomizeFlags(), 1);
    EXPECT_EQ(manager_.FindFeature("Both")->GetCustomizeFlags(), 0);
    // An uncustomised feature of a customised driver asks the model again.
    EXPECT_EQ(Attribute("Quality", "*CustomizeFlag:"), "<failed>");

    CCustomizeInfo info(&manager_);
    EXPECT_TRUE(info.IsNotChange("Media"));
    EXPECT_TRUE(info.IsFixedTo("Media", "Letter"));
    EXPECT_FALSE(info.IsFixedTo("Media", "Plain"));
    EXPECT_TRUE(info.IsDefaultOptionFlag("Toner"));
    EXPECT_FALSE(info.IsNotChange("Toner"));
    EXPECT_TRUE(info.IsCurrentAndDefault("Media", "Letter"));
    EXPECT_FALSE(info.IsCurrentAndDefault("Toner", "Save"));  // current is Normal
    EXPECT_FALSE(CCustomizeInfo(nullptr).IsNotChange("Media"));

    // NeedOptionUpdate: one byte of type 1.
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(manager_.GetFeatureAttribute("Media", "NeedOptionUpdate", &type, &data, &size), S_OK);
    EXPECT_EQ(type, kADT_BOOL);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(data[0], 0);
}

TEST(ManagerCustomisation, EncryptedDefaultIsDecoded) {
    dmtest::PrinterFixture fixture;
    const std::string encoded = EncodeSecuredValue("1234");
    ASSERT_FALSE(encoded.empty());
    auto description = fixture.Describe(
        "*CustomizedDriver: True\n*Feature: Pin\n{\n    *CustomizeFlag: DefaultOption\n    "
        "*Security: Encrypt\n"
        "    *CustomizedDefault: \"" +
        encoded + "\"\n    *Option: X\n}\n");
    IPrintCoreHelperUni* uni = fixture.UniHelper();
    ASSERT_NE(uni, nullptr);
    {
        CDeviceModelMgr manager;
        manager.SetCoreHelperUni(uni);
        manager.SetDescription(description.get());
        manager.SetPrinterHandle(fixture.printer());
        ASSERT_EQ(manager.Initialize(1), S_OK);
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        ASSERT_EQ(manager.GetFeatureAttribute("Pin", "DefaultOption", &type, &data, &size), S_OK);
        // Compared without printing: the value is a secret.
        EXPECT_TRUE(AttributeText(data, size) == "1234");
        EXPECT_EQ(size, 5u);
    }
}

TEST_F(ManagerTest, OptionRoad) {
    Start(PfCoreDriverKind::Unidrv);
    LONG value = -1;
    ASSERT_EQ(manager_.SetOptionString("Quality", "12abc"), S_OK);
    EXPECT_EQ(manager_.GetOptionInt("Quality", &value), S_OK);
    EXPECT_EQ(value, 12);
    ASSERT_EQ(manager_.SetOptionString("Quality", "Fine"), S_OK);
    EXPECT_EQ(manager_.GetOptionInt("Quality", &value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(manager_.GetOptionInt("Nothing", &value), E_FAIL);
    EXPECT_EQ(value, 0);

    std::u16string wide = u"kept";
    EXPECT_EQ(manager_.GetOptionW("Nothing", wide), E_FAIL);
    EXPECT_EQ(wide, u"kept");
    ASSERT_EQ(manager_.SetOptionW("Quality", u"Normal"), S_OK);
    ASSERT_EQ(manager_.GetOptionW("Quality", wide), S_OK);
    EXPECT_EQ(wide, u"Normal");
    std::string text = "stale";
    EXPECT_EQ(manager_.GetOptionString("Nothing", text), E_FAIL);
    EXPECT_EQ(text, "");

    EXPECT_EQ(manager_.GetOptionIndex("Quality", "Fine"), 2u);
    EXPECT_EQ(manager_.GetOptionIndex("Quality", "Unlisted"), 3u);
    EXPECT_EQ(manager_.GetOptionIndex("Nothing", "Fine"), 0u);
    EXPECT_EQ(manager_.IsPrinterProperty("Nothing"), 0);
    EXPECT_EQ(manager_.GetInputType("Nothing"), 11);
    EXPECT_EQ(manager_.GetInputType("Action"), 8);
    EXPECT_EQ(manager_.GetInputType("Quality"), 6);
    EXPECT_EQ(manager_.IsPrinterProperty("Quality"), 1);
    // A tied feature that lists no options of its own lists the GPD's.
    std::vector<std::string> turns;
    ASSERT_EQ(manager_.GetOptionNameList("Turn", turns, 0), S_OK);
    EXPECT_EQ(turns, (std::vector<std::string>{"Portrait", "Landscape"}));

    const char* const* list = nullptr;
    DWORD count = 0;
    EXPECT_EQ(manager_.EnumOptions("Quality", nullptr, &count, 0), E_INVALIDARG);
    EXPECT_EQ(manager_.EnumOptions("Nothing", &list, &count, 0), E_FAIL);
    EXPECT_EQ(manager_.EnumFeatures(nullptr, &count), E_INVALIDARG);

    // Lists are appended to, never cleared.
    std::vector<std::string> values = {"first"};
    ASSERT_EQ(manager_.GetFeatureDDAttribute("Action", "*Action:", values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{"first", "Run"}));

    // System features are read-only.
    EXPECT_EQ(manager_.SetOptionString("OSType", "WindowsXP"), E_FAIL);
    EXPECT_EQ(Option("CPUType"), "AMD64");
}

TEST_F(ManagerTest, ImageableAreaOrder) {
    Start(PfCoreDriverKind::PostScript);
    std::vector<std::string> values;
    ASSERT_EQ(manager_.GetOptionDDAttribute("PageSize", "A4", "ImageableArea", values), S_OK);
    ASSERT_EQ(values.size(), 4u);
    // top, bottom, right, left of the stored rectangle
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(manager_.GetOptionAttribute("PageSize", "A4", "ImageableArea", &type, &data, &size),
              S_OK);
    ASSERT_EQ(size, 16u);
    LONG rect[4];
    std::memcpy(rect, data, 16);
    EXPECT_EQ(values, (std::vector<std::string>{std::to_string(rect[1]), std::to_string(rect[3]),
                                                std::to_string(rect[2]), std::to_string(rect[0])}));
    // PaperDimension: width then height.
    ASSERT_EQ(manager_.GetOptionAttribute("PageSize", "A4", "PaperDimension", &type, &data, &size),
              S_OK);
    ASSERT_EQ(size, 8u);
    LONG dimension[2];
    std::memcpy(dimension, data, 8);
    values.clear();
    ASSERT_EQ(manager_.GetOptionDDAttribute("PageSize", "A4", "PaperDimension", values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{std::to_string(dimension[0]),
                                                std::to_string(dimension[1])}));
    EXPECT_GT(dimension[1], dimension[0]);
    EXPECT_EQ(manager_.GetOptionDDAttribute("PageSize", "NoSuch", "PaperDimension", values),
              E_FAIL);
}

TEST_F(ManagerTest, SnapshotAndRestore) {
    Start(PfCoreDriverKind::Unidrv);
    std::unique_ptr<std::map<std::string, std::string>> saved(manager_.SaveCurrentOptions());
    EXPECT_EQ(saved->at("Quality"), "Normal");
    ASSERT_EQ(manager_.SetOptionString("Quality", "Fine"), S_OK);
    manager_.RestoreOptions(*saved);
    EXPECT_EQ(Option("Quality"), "Normal");
}

TEST_F(ManagerTest, PaperFeaturesResetAfterLoadOfType2) {
    Start(PfCoreDriverKind::Unidrv);
    ASSERT_EQ(manager_.SetOptionString("Units", "Inches"), S_OK);
    ASSERT_EQ(manager_.SetOptionString("Quality", "Fine"), S_OK);
    ASSERT_EQ(manager_.SaveSettings(fixture_.printer(), 1), S_OK);
    ASSERT_EQ(manager_.LoadSettings(fixture_.printer(), 4, false, false), S_OK);
    EXPECT_EQ(Option("Units"), "Inches");
    ASSERT_EQ(manager_.LoadSettings(fixture_.printer(), 2, false, false), S_OK);
    EXPECT_EQ(Option("Units"), "Millimeter");
    EXPECT_EQ(Option("Quality"), "Fine");
    EXPECT_EQ(manager_.GetLastLoadSource(), 2);
    ASSERT_EQ(manager_.SetOptionString("Units", "Inches"), S_OK);
    ASSERT_EQ(manager_.LoadSettings(fixture_.printer(), 4, false, true), S_OK);
    EXPECT_EQ(Option("Units"), "Millimeter");
}

// After a load of type 8 a store-dependent feature is reset only when the
// store of its row holds no value set for it (QueryStore 0 or 3).
TEST(ManagerLoad, UpgradeResetsStoreDependentFeatures) {
    dmtest::PrinterFixture fixture;
    // wmLogfont (a font record) is asked about in kind 5 but kept in kind 1:
    // no entry there.
    auto description = fixture.Describe(R"(*Feature: wmLogfont
{
    *OEMDataType: PRINTERDATA
    *DataType: BYTE(92)
    *DefaultOption: 00
}
)");
    IPrintCoreHelperUni* uni = fixture.UniHelper();
    ASSERT_NE(uni, nullptr);
    {
        CDeviceModelMgr manager;
        manager.SetCoreHelperUni(uni);
        manager.SetDescription(description.get());
        manager.SetPrinterHandle(fixture.printer());
        ASSERT_EQ(manager.Initialize(1), S_OK);
        std::vector<BYTE> mine(92, 0);
        mine[0] = 100;  // a font height of our own
        ASSERT_EQ(manager.SetOptionBinary("wmLogfont", mine.data(), 92), S_OK);
        CDeviceModel* plugIn = manager.GetContainer().GetModel(kModelPlugIn);
        EXPECT_EQ(plugIn->QueryStore(5, "wmLogfont"), 3);
        ASSERT_EQ(manager.SaveSettings(fixture.printer(), 0), S_OK);
        auto font = [&manager] {
            std::vector<BYTE> bytes(92, 0xEE);
            DWORD size = 92;
            EXPECT_EQ(manager.GetOptionBinary("wmLogfont", bytes.data(), &size), S_OK);
            bytes.resize(size);
            return bytes;
        };
        ASSERT_EQ(manager.LoadSettings(fixture.printer(), 4, false, false), S_OK);
        EXPECT_EQ(font(), mine);  // stored, and a load of type 4 keeps it
        ASSERT_EQ(manager.LoadSettings(fixture.printer(), 8, false, false), S_OK);
        EXPECT_NE(font(), mine);
        manager.ResetToDefault("wmLogfont");
        const std::vector<BYTE> byDefault = font();
        ASSERT_EQ(manager.LoadSettings(fixture.printer(), 8, false, false), S_OK);
        EXPECT_EQ(font(), byDefault);
        EXPECT_EQ(manager.GetLastLoadSource(), 8);
    }
}

// On a customised driver every load but 7 and 8 puts the temporary
// features that default to the maker's option back to it.
TEST_F(ManagerTest, TemporaryFeaturesResetOnCustomisedDriver) {
    Start(PfCoreDriverKind::Unidrv);
    ASSERT_TRUE(manager_.IsCustomizedDriver());
    ASSERT_EQ(manager_.SetOptionString("Temp", "B"), S_OK);
    ASSERT_EQ(manager_.SetOptionString("Toner", "Normal"), S_OK);  // not temporary
    ASSERT_EQ(Option("Temp"), "B");
    ASSERT_EQ(manager_.LoadSettings(fixture_.printer(), 4, false, false), S_OK);
    EXPECT_EQ(Option("Temp"), "A");
}

// Source type 5: the named setting set whose name is the option of
// "SettingName" is saved and loaded by the public and core-driver models.
TEST(ManagerLoad, NamedSettingSet) {
    dmtest::PrinterFixture fixture;
    auto description = fixture.Describe(R"(*Feature: SettingName
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: none
}
)");
    IPrintCoreHelperUni* uni = fixture.UniHelper();
    ASSERT_NE(uni, nullptr);
    DEVMODEW devmode{};
    devmode.dmSize = sizeof(DEVMODEW);
    devmode.dmFields = DM_COPIES;
    devmode.dmCopies = 4;
    {
        CDeviceModelMgr manager;
        manager.SetCoreHelperUni(uni);
        manager.SetDescription(description.get());
        manager.SetPublicModelSource(&devmode);
        manager.SetPrinterHandle(fixture.printer());
        ASSERT_EQ(manager.Initialize(1), S_OK);
        ASSERT_EQ(manager.SetOptionString("SettingName", "Office"), S_OK);
        ASSERT_EQ(manager.SetOptionString("Resolution", "Option300"), S_OK);
        manager.SaveSettings(fixture.printer(), 5);
        ASSERT_EQ(manager.SetOptionString("Resolution", "Option600"), S_OK);
        devmode.dmCopies = 1;
        ASSERT_EQ(manager.LoadSettings(fixture.printer(), 5, false, false), S_OK);
        std::string option;
        manager.GetOptionString("Resolution", option);
        EXPECT_EQ(option, "Option300");
        EXPECT_EQ(devmode.dmCopies, 4);
    }
}

// Attribute lists: an action's target and page, text limits from inside the
// "*CodeRange:" block rather than the feature's top.
TEST(ManagerAttributes, ActionsAndCodeRanges) {
    dmtest::PrinterFixture fixture;
    auto description = fixture.Describe(R"(*Feature: RESDLL
{
    *Option: StringRes { *Name: "lc450str.dll" }
}
*Feature: Details
{
    *Action: OpenDialog
    {
        *Target: DetailsDialog
        *ActivePage: Second
    }
    *Option: X
}
*Feature: Menu
{
    *Action: OpenMenu
    {
        *Target: @NoSuchMacro
    }
    *Option: X
}
*Feature: Owner
{
    *InputType: Text
    *MinMaxSb: RESDLL.StringRes.1000
    *CodeRange:
    {
        *MinMaxSb: RESDLL.StringRes.1001
    }
}
)");
    IPrintCoreHelperUni* uni = fixture.UniHelper();
    ASSERT_NE(uni, nullptr);
    {
        CDeviceModelMgr manager;
        manager.SetCoreHelperUni(uni);
        manager.SetDescription(description.get());
        manager.SetPrinterHandle(fixture.printer());
        ASSERT_EQ(manager.Initialize(1), S_OK);
        struct Case {
            const char* feature;
            const char* attribute;
            std::vector<std::string> expected;
        } cases[] = {
            {"Details", "*Action:", {"OpenDialog", "DetailsDialog", "Second"}},
            // No page, and a macro that does not exist stays as written.
            {"Menu", "*Action:", {"OpenMenu", "@NoSuchMacro"}},
            // Limit texts are resource strings: "A4" is string 1001.
            {"Owner", "*MinMaxSb:", {"A4"}},
        };
        for (const Case& c : cases) {
            std::vector<std::string> values;
            EXPECT_EQ(manager.GetFeatureDDAttribute(c.feature, c.attribute, values), S_OK)
                << c.feature;
            EXPECT_EQ(values, c.expected) << c.feature;
        }
        EXPECT_EQ(manager.GetInputType("Owner"), 7);
    }
}

TEST_F(ManagerTest, PrepareForPrintingWithoutDescription) {
    Start(PfCoreDriverKind::Unidrv);
    EXPECT_FALSE(manager_.PrepareForPrinting());
    EXPECT_EQ(manager_.GetLastLoadSource(), 4);
    EXPECT_TRUE(manager_.IsFeatureSelectable("Quality"));
    std::string text = "@CM_Nothing";
    EXPECT_FALSE(manager_.ResolveMacroValue(text));
    EXPECT_EQ(text, "@CM_Nothing");
}

}  // namespace
