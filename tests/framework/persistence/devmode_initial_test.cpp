// Initial settings of a fresh private block (applied once, by locale and
// pre-configuration) and the customized defaults of a customized driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/devmode_handler.h"
#include "framework/persistence/dm_lite_access.h"
#include "persistence_test_support.h"
#include "platform/machine.h"
#include "platform/spooler.h"

namespace {

using namespace Zqpf;

// A core driver's interface that records the pairs it is asked to set.  It
// refuses an empty keyword, as the core driver refuses what its model does
// not name, and everything with `refuse`; a set of "ColorMode" marks
// dmColor as the application's, as the core driver does.
class RecordingCore : public IPrintCoreHelperUni {
  public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetOption(const DEVMODEW*, DWORD, LPCSTR feature, LPCSTR* option) override {
        auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD*, DWORD*) override {
        EXPECT_EQ(size, DWORD{devmode->dmSize} + devmode->dmDriverExtra);
        // The handler's own sets resolve conflicts; the light access's do not.
        resolved.push_back(resolve != FALSE);
        if (refuse) return E_FAIL;
        for (DWORD i = 0; i < count; ++i)
            if (!*pairs[i].pszFeature || !*pairs[i].pszOption) return E_INVALIDARG;
        for (DWORD i = 0; i < count; ++i) {
            set.push_back(std::string(pairs[i].pszFeature) + "=" + pairs[i].pszOption);
            if (std::string(pairs[i].pszFeature) == "ColorMode") devmode->dmFields |= DM_COLOR;
        }
        return S_OK;
    }
    HRESULT EnumFeatures(LPCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT EnumOptions(LPCSTR, LPCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetFontSubstitution(LPCWSTR, LPCWSTR*) override { return E_NOTIMPL; }
    HRESULT SetFontSubstitution(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT CreateInstanceOfMSXMLObject(REFCLSID, IUnknown*, DWORD, REFIID, LPVOID*) override {
        return E_NOTIMPL;
    }
    std::vector<std::string> set;
    std::vector<bool> resolved;
    std::map<std::string, std::string> options;
    bool refuse = false;
};

// Block features, in layout order (no "*DMOrder:"): PDLKind at value offset
// 0, ApplyZoomToApplication 1, PaperTraySelectionMethod 2, DriverResolution
// 3, Staple 4.
const char kPclModel[] = R"(*Feature: PDLKind
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE
    *DefaultOption: PCL
    *Option: PCL
    {
        *Value: 0
    }
    *Option: GWL
    {
        *Value: 1
    }
}
*Feature: ApplyZoomToApplication
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE
    *DefaultOption: On
    *Option: On
    {
        *Value: 0
    }
    *Option: Off
    {
        *Value: 1
    }
}
*Feature: PaperTraySelectionMethod
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE
    *DefaultOption: Application
    *Option: Application
    {
        *Value: 0
    }
    *Option: Printer
    {
        *Value: 1
    }
}
)";

// The same, on a customized driver with customized features.
const char kCustomizedPart[] = R"(*CustomizedDriver: True
*Feature: DriverResolution
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE
    *CustomizeFlag: DefaultOption
    *DefaultOption: Auto
    *Option: Auto
    {
        *Value: 0
    }
    *Option: dpi300
    {
        *Value: 1
    }
    *Option: dpi600
    {
        *Value: 2
    }
    *Option: dpi150
    {
        *Value: 3
    }
}
*Feature: Staple
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE
    *CustomizeFlag: DefaultOption
    *CustomizedDefault: 2
    *DefaultOption: 0
    *Option: 0
    *Option: 2
}
*Feature: ColorMode
{
    *OEMDataType: PUBDM
    *GPDKeywordMap: ColorMode
    *CustomizeFlag: NotChange
    *CustomizedDefault: Mono
    *DefaultOption: Color
    *Option: Mono
    {
        *GPDKeywordMap: Mono
    }
    *Option: Color
    {
        *GPDKeywordMap: Color
    }
}
*Feature: Copies
{
    *OEMDataType: PUBDM
    *GPDKeywordMap: Copies
    *CustomizeFlag: DefaultOption
    *CustomizedDefault: 3
    *DefaultOption: 1
    *Option: 1
    *Option: 3
}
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
}
*Feature: MultipleUp
{
    *OEMDataType: PUBDM
    *PPDKeywordMap: Nup
    *CustomizeFlag: DefaultOption
    *CustomizedDefault: Four
    *DefaultOption: One
    *Option: One
    {
        *DdmMap: 1
    }
    *Option: Four
    {
        *DdmMap: 4
    }
}
)";

constexpr DWORD kValues = kPrivateDevmodeHeaderSize;

class InitialSettingsTest : public ::testing::Test {
  protected:
    void Install(const std::string& model, const std::string& cfg = "[DEFAULT]\r\n") {
        const std::u16string name =
            machine_.InstallPrinter(u"P", u"D", {TestDriverFile(u"model.cfg", cfg)});
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        std::u16string copy = name;
        ASSERT_TRUE(OpenPrinterW(copy.data(), &printer_, &defaults));
        description_ = persisttest::Describe(machine_, model);
        NewHandler();
        block_.assign(kPrivateDevmodeHeaderSize + 8, 0);
        const DWORD size = static_cast<DWORD>(block_.size());
        std::memcpy(block_.data(), &size, 4);
        block_[28] = 1;  // initial settings still to be applied
        dm_ = DEVMODEW{};
        dm_.dmSize = sizeof(DEVMODEW);
    }
    void NewHandler() {
        handler_ = std::make_unique<CDevmodeHandler>(printer_);
        handler_->SetDescription(description_.get());
        handler_->SetCoreKind(kCoreDriverUnidrv);
    }
    std::unique_ptr<CDMLiteAccess> Reader() {
        auto reader = std::make_unique<CDMLiteAccess>(printer_, description_.get(), &dm_,
                                                      block_.data(), &core_);
        reader->Initialize(false);
        return reader;
    }
    void TearDown() override {
        handler_.reset();
        if (printer_) ClosePrinter(printer_);
        SetCoreDriverKind(kCoreDriverUnidrv);
    }
    DWORD BlockSize() const { return static_cast<DWORD>(block_.size()); }
    std::vector<std::string> PaperSets() const {
        std::vector<std::string> out;
        for (const std::string& s : core_.set)
            if (s.rfind("PaperSize=", 0) == 0 || s.rfind("PageSize=", 0) == 0) out.push_back(s);
        return out;
    }

    TestMachine machine_;
    HANDLE printer_ = nullptr;
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<CDevmodeHandler> handler_;
    std::vector<BYTE> block_;
    DEVMODEW dm_{};
    RecordingCore core_;
};

TEST_F(InitialSettingsTest, PaperByLocaleOnceAndOnlyOnce) {
    struct Case {
        DWORD kind;
        BYTE localeLetter;
        const char* expected;
    } cases[] = {
        {kCoreDriverUnidrv, 1, "PaperSize=Letter"},
        {kCoreDriverUnidrv, 0, "PaperSize=A4"},
        {kCoreDriverPostScript, 1, "PageSize=Letter"},
        {kCoreDriverPostScript, 0, "PageSize=A4"},
    };
    Install(kPclModel);
    for (const Case& c : cases) {
        handler_->SetCoreKind(c.kind);
        block_[28] = 1;
        block_[29] = c.localeLetter;
        core_.set.clear();
        handler_->ApplyInitialSettings(&dm_, block_.data(), BlockSize(), &core_);
        EXPECT_EQ(PaperSets(), std::vector<std::string>{c.expected}) << c.expected;
        EXPECT_EQ(block_[28], 0);
        const bool spoolingOff = std::find(core_.set.begin(), core_.set.end(),
                                           "%MetafileSpooling=False") != core_.set.end();
        EXPECT_EQ(spoolingOff, c.kind == kCoreDriverPostScript);
        // The second merge of the same block leaves the paper alone.
        core_.set.clear();
        handler_->ApplyInitialSettings(&dm_, block_.data(), BlockSize(), &core_);
        EXPECT_TRUE(PaperSets().empty()) << c.expected;
    }
}

TEST_F(InitialSettingsTest, UnidrvIntentZoomAndIcmMethod) {
    Install(kPclModel);
    block_[kValues + 1] = 1;  // ApplyZoomToApplication Off
    dm_.dmFields = DM_SCALE;
    dm_.dmICMMethod = 4;  // "Device"
    handler_->ApplyInitialSettings(&dm_, block_.data(), BlockSize(), &core_);
    EXPECT_EQ(dm_.dmICMIntent, 1u);
    EXPECT_EQ(dm_.dmICMMethod, 1u);  // "None"
    EXPECT_EQ(dm_.dmFields, DM_ICMMETHOD);
}

TEST_F(InitialSettingsTest, TrueTypeDefaultByCountryForPclOnly) {
    struct Case {
        const char16_t* country;
        BYTE pdl;  // 0 PCL, 1 GWL
        const char* cfg;
        SHORT expected;  // 0: left alone
    } cases[] = {
        {u"7", 0, "", 1},
        {u"30", 0, "", 1},
        {u"359", 0, "", 1},
        {u"44", 0, "", 3},
        {u"1", 0, "", 3},
        {u"7", 1, "", 0},
        {u"7", 0, "Font_subst.default=1\r\n", 0},
    };
    Install(kPclModel);
    for (const Case& c : cases) {
        // The pre-configuration is read afresh at every call.
        ASSERT_TRUE(machine_.WriteDriverFile(u"model.cfg", std::string("[DEFAULT]\r\n") + c.cfg));
        PfSetMachineSetting(u"LocaleCountry", c.country);
        block_[kValues] = c.pdl;
        dm_.dmTTOption = 0;
        EXPECT_EQ(handler_->ApplyTrueTypeDefault(&dm_, block_.data()), S_OK);
        EXPECT_EQ(dm_.dmTTOption, c.expected)
            << static_cast<int>(c.pdl) << " " << c.cfg << " " << static_cast<int>(c.country[0]);
    }
}

TEST_F(InitialSettingsTest, CustomizedDriverKeepsTheApplicationsFieldMask) {
    Install(std::string(kPclModel) + kCustomizedPart);
    dm_.dmFields = DM_ICMMETHOD | DM_SCALE | DM_COPIES;
    handler_->ApplyInitialSettings(&dm_, block_.data(), BlockSize(), &core_);
    // The customized defaults of the first pass reached the core driver ...
    EXPECT_NE(std::find(core_.set.begin(), core_.set.end(), "ColorMode=Mono"), core_.set.end());
    // ... or, where it has no keyword for the value, the reader set it.
    EXPECT_EQ(dm_.dmCopies, 3);
    EXPECT_TRUE(std::find(core_.resolved.begin(), core_.resolved.end(), true) !=
                core_.resolved.end());
    // ... and the mask is the one the application gave.
    EXPECT_EQ(dm_.dmFields, DM_ICMMETHOD | DM_SCALE | DM_COPIES);
}

TEST_F(InitialSettingsTest, LaterMergesApplyOnlyFixedFeatures) {
    Install(std::string(kPclModel) + kCustomizedPart);
    EXPECT_TRUE(handler_->ApplyCustomizedInitialSettings(&dm_, block_.data(), BlockSize(), &core_));
    // The fixed colour and tray; "Copies" is customized for the first pass only.
    EXPECT_EQ(core_.set, (std::vector<std::string>{"ColorMode=Mono", "InputBin=Tray1"}));

    // The tray fixed by customisation: the core refuses the maker's option,
    // so the bin number goes into the public DEVMODE.
    core_.set.clear();
    core_.refuse = true;
    EXPECT_TRUE(handler_->ApplyCustomizedTraySelection(&dm_, Reader().get(), &core_, false));
    EXPECT_EQ(dm_.dmDefaultSource, 260);

    // A printer known not to be customized is left alone at once.
    ASSERT_TRUE(SetPrinterDataDword(printer_, u"", u"CustomizedDriver", 0));
    core_.refuse = false;
    EXPECT_FALSE(
        handler_->ApplyCustomizedInitialSettings(&dm_, block_.data(), BlockSize(), &core_));
    EXPECT_TRUE(core_.set.empty());
}

TEST_F(InitialSettingsTest, ABlockLongerThanItsBufferIsLeftAlone) {
    Install(std::string(kPclModel) + kCustomizedPart);
    // Copies of just the bytes given, so that the sanitizer sees any access
    // past them; the block's size field says one byte more.
    for (DWORD given : {BlockSize() - 1, DWORD{3}}) {
        std::vector<BYTE> bytes(block_.begin(), block_.begin() + given);
        handler_->ApplyInitialSettings(&dm_, bytes.data(), given, &core_);
        EXPECT_FALSE(handler_->ApplyCustomizedInitialSettings(&dm_, bytes.data(), given, &core_));
        EXPECT_TRUE(core_.set.empty()) << given;
        if (given > 28) {
            EXPECT_EQ(bytes[28], 1) << given;  // still to be applied
        }
    }
    // The same block with the bytes it says it has.
    EXPECT_TRUE(handler_->ApplyCustomizedInitialSettings(&dm_, block_.data(), BlockSize(), &core_));
    handler_->ApplyInitialSettings(&dm_, block_.data(), BlockSize(), &core_);
    EXPECT_FALSE(PaperSets().empty());
    EXPECT_EQ(block_[28], 0);
}

TEST_F(InitialSettingsTest, OrdinaryDriverHasNoCustomizedSettings) {
    Install(kPclModel);
    EXPECT_FALSE(
        handler_->ApplyCustomizedInitialSettings(&dm_, block_.data(), BlockSize(), &core_));
    EXPECT_TRUE(core_.set.empty());
}

TEST_F(InitialSettingsTest, CustomizedResolution) {
    struct Case {
        BYTE stored;
        bool result;
        SHORT dpi;  // 0: not set
    } cases[] = {{0, true, 0}, {1, true, 300}, {2, true, 600}, {3, false, 0}};
    Install(std::string(kPclModel) + kCustomizedPart);
    for (const Case& c : cases) {
        block_[kValues + 3] = c.stored;
        dm_.dmPrintQuality = 0;
        dm_.dmYResolution = 0;
        EXPECT_EQ(handler_->ApplyCustomizedResolution(Reader().get(), true), c.result) << c.stored;
        EXPECT_EQ(dm_.dmPrintQuality, c.dpi) << c.stored;
        EXPECT_EQ(dm_.dmYResolution, c.dpi) << c.stored;
    }
    // Outside the first pass the DefaultOption feature is not customized.
    block_[kValues + 3] = 3;
    EXPECT_TRUE(handler_->ApplyCustomizedResolution(Reader().get(), false));
}

TEST_F(InitialSettingsTest, CustomizedFeatureFallbacks) {
    Install(std::string(kPclModel) + kCustomizedPart);
    // PostScript multiple-up goes by page count.
    handler_->SetCoreKind(kCoreDriverPostScript);
    EXPECT_TRUE(handler_->ApplyCustomizedFeature(Reader().get(), "MultipleUp", &core_, true, true));
    EXPECT_EQ(core_.set, std::vector<std::string>{"%PagePerSheet=4"});

    // Refused by the core driver: PostScript-list features fail, others go
    // into the block.
    core_.refuse = true;
    EXPECT_FALSE(
        handler_->ApplyCustomizedFeature(Reader().get(), "MultipleUp", &core_, true, true));
    handler_->SetCoreKind(kCoreDriverUnidrv);
    EXPECT_TRUE(handler_->ApplyCustomizedFeature(Reader().get(), "Staple", &core_, true, false));
    EXPECT_EQ(block_[kValues + 4], 2);
    // Not customized for the pass: nothing to do.
    block_[kValues + 4] = 0;
    EXPECT_TRUE(handler_->ApplyCustomizedFeature(Reader().get(), "Staple", &core_, false, false));
    EXPECT_EQ(block_[kValues + 4], 0);
}

// A manager that answers customisation attributes from a table and records
// what is set.
class CustomizedManager : public CDeviceModelMgr {
  public:
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        auto it = attributes.find(feature + " " + name);
        if (it == attributes.end()) return E_FAIL;
        values.push_back(it->second);
        return S_OK;
    }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        if (keyword != "*CustomizedDriver:") return E_FAIL;
        text = "True";
        return S_OK;
    }
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        set.push_back(feature + "=" + option);
        return S_OK;
    }
    std::map<std::string, std::string> attributes;
    std::vector<std::string> set;
};

TEST_F(InitialSettingsTest, PostScriptPrinterSettingsTakeTheirCustomizedDefaults) {
    Install(kPclModel);
    CustomizedManager manager;
    manager.attributes = {
        {"JobTimeOut *CustomizeFlag:", "NotChange"},  {"JobTimeOut DefaultOption", "30"},
        {"AddEuro *CustomizeFlag:", "DefaultOption"}, {"AddEuro DefaultOption", "True"},
        {"WaitTimeOut *CustomizeFlag:", "None"},      {"WaitTimeOut DefaultOption", "90"},
        {"Orientation *CustomizeFlag:", "NotChange"}};
    EXPECT_TRUE(handler_->ApplyCustomizedDefaults(&manager));  // Unidrv: nothing
    EXPECT_TRUE(manager.set.empty());
    handler_->SetCoreKind(kCoreDriverPostScript);
    EXPECT_TRUE(handler_->ApplyCustomizedDefaults(&manager));
    EXPECT_EQ(manager.set, (std::vector<std::string>{"AddEuro=True", "JobTimeOut=30"}));
}

}  // namespace
