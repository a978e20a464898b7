// The paper-size feature over a small description on both core drivers:
// the locale default, matching description sizes to spooler forms, the
// custom forms and their limits, the choice written into a DEVMODE and read
// back, the geometry of each driver form, and the lifetime of its answers.

#include "framework/devicemodel/features/feature_paper_size.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device_model_test_support.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/paper_info.h"
#include "platform/devmode.h"
#include "platform/forms.h"
#include "platform/machine.h"
#include "platform/printcore.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;

// The description's parts that tests vary are marked: @UNITS@ (the master
// units line), @SPECIFY@ (the user-defined size), @MAXWIDTH@.
const char kDescription[] = R"(*ModelName: "Paper Test"
*RegSubKey: "PaperTest\Print Driver Data"
*MaxLocalForm: 20
*MaxCommonForm: 20
@UNITS@
*Feature: PaperSize
{
    *OEMDataType: PUBDM
    *GPDKeywordMap: PaperSize
    *PPDKeywordMap: PageSize
    *DefaultOption: Letter
    *Option: A4
    {
        *Name: "A4 paper"
        *dmPaperSize: 9
        *DdmMap: 9
        *PageDimensions: PAIR(9921, 14031)
        *PrintableOrigin: PAIR(100, 100)
        *PrintableArea: PAIR(9721, 13831)
    }
    *Option: Letter
    {
        *Name: "Letter paper"
        *dmPaperSize: 1
        *DdmMap: 1
        *PageDimensions: PAIR(10200, 13200)
    }
    *Option: Big
    {
        *dmPaperSize: 9
        *rcRegisterNameID: "Letter"
    }
    *Option: Photo
    {
        *rcRegisterNameID: "photo 4X6"
    }
    *Option: Nowhere
    {
        *rcRegisterNameID: "No Such Form"
    }
    *Option: Huge
    {
        *dmPaperSize: 500
    }
@SPECIFY@
}
*Feature: SPPaperSize
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: B5
    *Option: A4
    *Option: B5
}
*Feature: BookletOutputPaperSize
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: B5
    *Option: A4
    *Option: B5
}
*Feature: CustomPageWidth
{
    *OEMDataType: TEMPORARY
    *InputType: Integer
    *DataType: LONG
    *MinValue: 1000
    *MaxValue: 2970
    *DefaultOption: 2100
}
*Feature: CustomPageLength
{
    *OEMDataType: TEMPORARY
    *InputType: Integer
    *DataType: LONG
    *MinValue: 1480
    *MaxValue: 4200
    *DefaultOption: 2970
}
*Feature: SelectedFormName
{
    *OEMDataType: TEMPORARY
    *DataType: STR(64)
    *DefaultOption: none
}
*Feature: SelectedFormType
{
    *OEMDataType: TEMPORARY
    *DataType: STR(16)
    *DefaultOption: Fixed
}
*Feature: pfsst_DisplayUserSize
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: DisplayOversizedPaper
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: On
    *Option: On
    *Option: Off
}
*Feature: Margins
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Standard
    *Option: Standard
    *Option: None
}
*Feature: SpecifyMargins
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: SpecifyMarginsPaperSize
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*% A margins entry stores the "*DdmMap:" number of its paper size.
*Feature: MarginsEntry1_PaperSize
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: 1
}
*Feature: MarginsEntry2_PaperSize
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: 9
}
@ENTRIES@
)";

const char kSpecifySize[] = R"(    *Option: SpecifySize
    {
        *GPDKeywordMap: CUSTOMSIZE
        *PPDKeywordMap: CustomPageSize
        *CustPrintableOriginX: 100
        *CustPrintableOriginY: 200
@MAXWIDTH@
    })";

std::string MarginEntryFeatures() {
    std::string text;
    for (const char* entry : {"Margins", "MarginsEntry1", "MarginsEntry2"}) {
        int value = 10;
        for (const char* side : {"_Left", "_Right", "_Top", "_Bottom"}) {
            text += std::string("*Feature: ") + entry + side +
                    "\n{\n    *OEMDataType: TEMPORARY\n    *InputType: Integer\n"
                    "    *DataType: LONG\n    *DefaultOption: " +
                    std::to_string(value) + "\n}\n";
            value += 10;
        }
    }
    return text;
}

void Replace(std::string& text, const std::string& marker, const std::string& with) {
    const size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), with);
}

struct Variant {
    std::string units = "*MasterUnits: PAIR(1200, 1200)";
    bool specifySize = true;
    // "*MaxPrintableWidth:" of "SpecifySize" in master units; empty: none.
    std::string maxWidth = "8976";
    bool emulation = false;
};

std::string Description(const Variant& v) {
    std::string text = kDescription;
    Replace(text, "@UNITS@", v.units);
    Replace(text, "@SPECIFY@", v.specifySize ? kSpecifySize : "");
    Replace(text, "@MAXWIDTH@",
            v.maxWidth.empty() ? "" : "        *MaxPrintableWidth: " + v.maxWidth);
    Replace(text, "@ENTRIES@", MarginEntryFeatures());
    return text;
}

const char kGpd[] = R"(*GPDSpecVersion: "1.0"
*GPDFileName: "paper.gpd"
*ModelName: "Paper"
*MasterUnits: PAIR(1200, 1200)
*PrinterType: PAGE
*Feature: PaperSize
{
    *Name: "Paper Size"
    *DefaultOption: A4
    *Option: A4
    {
        *Name: "A4"
        *PageDimensions: PAIR(9921, 14031)
    }
    *Option: Letter
    {
        *Name: "Letter"
    }
    *Option: Big
    {
        *Name: "Big"
    }
    *Option: Photo
    {
        *Name: "Photo"
    }
    *Option: Nowhere
    {
        *Name: "Nowhere"
    }
    *Option: Huge
    {
        *Name: "Huge"
    }
    *Option: CUSTOMSIZE
    {
        *Name: "Custom"
    }
}
)";

const char kPpd[] = R"(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageEncoding: ISOLatin1
*LanguageVersion: English
*ModelName: "Paper PS"
*ShortNickName: "Paper PS"
*NickName: "Paper PS"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*HWMargins: 12 12 12 12
*MaxMediaWidth: "842"
*MaxMediaHeight: "1191"
*OpenUI *PageSize/Paper Size: PickOne
*OrderDependency: 30 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize Big/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize Photo/photo 4X6: "<</PageSize[288 432]>>setpagedevice"
*PageSize Nowhere/No Such Form: "<</PageSize[100 100]>>setpagedevice"
*PageSize Huge/Huge: "<</PageSize[2000 2000]>>setpagedevice"
*CloseUI: *PageSize
*ImageableArea A4/A4: "12 12 583 830"
*ImageableArea Letter/Letter: "12 12 600 780"
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
*CustomPageSize True: "pop pop pop <</PageSize[5 -2 roll]>>setpagedevice"
*ParamCustomPageSize Width: 1 points 72 842
*ParamCustomPageSize Height: 2 points 72 1191
*ParamCustomPageSize WidthOffset: 3 points 0 0
*ParamCustomPageSize HeightOffset: 4 points 0 0
*ParamCustomPageSize Orientation: 5 int 0 3
)";

// One printer context over the description: a fresh machine, the printer,
// the core-driver helper and the manager.
class PaperContext {
  public:
    PaperContext() = default;
    PaperContext(const PaperContext&) = delete;
    PaperContext& operator=(const PaperContext&) = delete;
    ~PaperContext() {
        // The manager goes first: its models hold the helper and the printer.
        manager_.reset();
        if (printer_ != nullptr) ClosePrinter(printer_);
        if (helper_ != nullptr) helper_->Release();
    }

    // Installs the printer (with a DEVMODE-emulation file when asked) and
    // writes the core-driver file; the manager is started by Start.
    void Install(const Variant& v = {}) {
        std::vector<TestDriverFile> files;
        if (v.emulation) files.emplace_back(u"paper.cfg", "[DME,1]\r\nformdb.mode=1\r\n");
        ASSERT_TRUE(dmtest::OpenWithAllAccess(
            machine_.InstallPrinter(u"Paper Printer", u"Paper Driver", files), &printer_));
        variant_ = v;
    }

    void Start(PfCoreDriverKind kind) {
        if (printer_ == nullptr) Install();
        description_ = dmtest::DescribeText(machine_, Description(variant_));

        const bool unidrv = kind == PfCoreDriverKind::Unidrv;
        ASSERT_NO_FATAL_FAILURE(
            dmtest::ConnectCoreDriver(machine_, kind, unidrv ? u"paper.gpd" : u"paper.ppd",
                                      unidrv ? kGpd : kPpd, *manager_, &helper_, devmode_));
        ASSERT_NO_FATAL_FAILURE(dmtest::StartManager(*manager_, description_.get(), printer_, 1));
        // The process's form store keeps what it loaded first; these tests
        // add forms before they look.
        CForm::GetInstance(manager_.get())->Reload();
        paper_ = dynamic_cast<CFeature_PaperSize*>(manager_->FindFeature("PaperSize"));
        ASSERT_NE(paper_, nullptr);
    }

    DEVMODEW* Devmode() { return reinterpret_cast<DEVMODEW*>(devmode_.data()); }
    DWORD DevmodeSize() const { return static_cast<DWORD>(devmode_.size()); }

    // A form of the spooler's database: its 1-based position.
    DWORD AddSpoolerForm(const std::u16string& name, LONG width, LONG length) {
        FORM_INFO_1W form{};
        form.Flags = FORM_USER;
        form.pName = const_cast<LPWSTR>(name.c_str());
        form.Size = {width, length};
        form.ImageableArea = {0, 0, width, length};
        EXPECT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
        DWORD needed = 0, count = 0;
        EnumFormsW(printer_, 1, nullptr, 0, &needed, &count);
        std::vector<unsigned long long> buffer((needed + 7) / 8);
        EXPECT_TRUE(EnumFormsW(printer_, 1, reinterpret_cast<LPBYTE>(buffer.data()), needed,
                               &needed, &count));
        const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            if (std::u16string(forms[i].pName) == name) return i + 1;
        }
        return 0;
    }

    // A per-user custom form, once the manager runs.
    void AddLocalForm(const std::u16string& name, LONG width, LONG length) {
        FormRecord record;
        record.kind = kFormKindLocal;
        record.formName = name;
        record.width = width;
        record.length = length;
        ASSERT_TRUE(CForm::GetInstance(manager_.get())->AddForm(record));
    }

    std::vector<std::string> List(DWORD flags) {
        const char* const* options = nullptr;
        DWORD count = 0;
        EXPECT_EQ(manager_->EnumOptions("PaperSize", &options, &count, flags), S_OK);
        return std::vector<std::string>(options, options + count);
    }

    std::u16string Wide(const char* option, const char* keyword) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (manager_->GetOptionAttribute("PaperSize", option, keyword, &type, &data, &size) !=
            S_OK) {
            return u"<failed>";
        }
        EXPECT_EQ(type, static_cast<DWORD>(kADT_UNICODE));
        // Up to the terminator, which some answers count and some do not.
        std::u16string text(reinterpret_cast<const char16_t*>(data), size / 2);
        return text.substr(0, text.find(u'\0'));
    }

    // The attribute's 32-bit values; empty when it fails.
    std::vector<LONG> Numbers(const char* option, const char* keyword) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (manager_->GetOptionAttribute("PaperSize", option, keyword, &type, &data, &size) !=
            S_OK) {
            return {};
        }
        std::vector<LONG> values(size / sizeof(LONG));
        std::memcpy(values.data(), data, values.size() * sizeof(LONG));
        return values;
    }

    std::string Option(const char* feature) {
        std::string option;
        manager_->GetOptionString(feature, option);
        return option;
    }
    void Set(const char* feature, const std::string& option) {
        ASSERT_EQ(manager_->SetOptionString(feature, option), S_OK) << feature << " " << option;
    }

    // Selects the option in the given DEVMODE.
    HRESULT Select(DEVMODEW* devmode, DWORD size, const char* option) {
        const PRINT_FEATURE_OPTION pair{"PaperSize", option};
        DWORD written = 0, result = 0;
        return manager_->SetOptions(devmode, size, TRUE, &pair, 1, &written, &result);
    }

    std::string FromDevmode(DEVMODEW* devmode, DWORD size) {
        const char* option = nullptr;
        if (manager_->GetOptionFromDevmode(devmode, size, "PaperSize", &option) != S_OK ||
            option == nullptr) {
            return "<failed>";
        }
        return option;
    }

    TestMachine machine_;
    HANDLE printer_ = nullptr;
    Variant variant_;
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
    IUnknown* helper_ = nullptr;
    std::vector<BYTE> devmode_;
    std::unique_ptr<CDeviceModelMgr> manager_ = std::make_unique<CDeviceModelMgr>();
    CFeature_PaperSize* paper_ = nullptr;
};

std::string DefaultOf(CDeviceModelMgr& manager, const char* feature, const char* keyword) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (manager.GetFeatureAttribute(feature, keyword, &type, &data, &size) != S_OK) {
        return "<failed>";
    }
    return AttributeText(data, size);
}

// ---- Locale default and the factory ----------------------------------------------------

TEST(PaperSize, DefaultIsTheLocalesPaper) {
    PaperContext t;
    t.Start(PfCoreDriverKind::Unidrv);
    EXPECT_NE(dynamic_cast<CFeature_PaperSize_Uni*>(t.paper_), nullptr);
    EXPECT_NE(dynamic_cast<CFeature_PaperSize_Common*>(t.manager_->FindFeature("SPPaperSize")),
              nullptr);
    EXPECT_EQ(dynamic_cast<CFeature_PaperSize*>(t.manager_->FindFeature("SPPaperSize")), nullptr);
    const struct {
        const char* country;
        const char* paper;
    } cases[] = {{"1", "Letter"},   {"49", "A4"},      {"55", "A4"},     {"593", "A4"},
                 {"592", "Letter"}, {"594", "Letter"}, {"50", "Letter"}, {"not a number", "A4"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(PfSetMachineSetting(u"LocaleCountry", Utf8ToWide(c.country)));
        for (const char* feature : {"PaperSize", "SPPaperSize", "BookletOutputPaperSize"}) {
            // The description's own default (Letter, B5) never shows.
            EXPECT_EQ(DefaultOf(*t.manager_, feature, "DefaultOption"), c.paper)
                << feature << " in country " << c.country;
            EXPECT_EQ(DefaultOf(*t.manager_, feature, "*FactoryDefault:"), c.paper) << feature;
        }
    }
}

TEST(PaperSize, PostScriptCoreGetsThePostScriptForm) {
    PaperContext t;
    t.Start(PfCoreDriverKind::PostScript);
    EXPECT_NE(dynamic_cast<CFeature_PaperSize_PS*>(t.paper_), nullptr);
}

// ---- The paper list -------------------------------------------------------------------

TEST(PaperSize, DescriptionSizesMatchSpoolerForms) {
    PaperContext t;
    t.Install();
    const DWORD photo = t.AddSpoolerForm(u"Photo 4x6", 101600, 152400);
    ASSERT_GT(photo, 118u);  // after the predefined forms
    t.Start(PfCoreDriverKind::Unidrv);

    // Nowhere has no form of its name, Huge a paper number beyond the forms.
    EXPECT_EQ(t.List(kPaperListDescription),
              (std::vector<std::string>{"A4", "Letter", "Big", "Photo"}));
    const struct {
        const char* option;
        LONG number;
        const char16_t* formName;
        std::vector<LONG> dimension;
    } cases[] = {
        // Sizes from "*PageDimensions:" when the description has them.
        {"A4", 9, u"A4", {209994, 296989}},
        {"Letter", 1, u"Letter", {215900, 279400}},
        // The paper number decides, whatever name the option registers.
        {"Big", 9, u"A4", {210000, 297000}},
        // By name, ASCII case ignored; the form's own size.
        {"Photo", static_cast<LONG>(photo), u"Photo 4x6", {101600, 152400}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.Numbers(c.option, "FormID"), std::vector<LONG>{c.number}) << c.option;
        EXPECT_EQ(t.Wide(c.option, "FormName"), c.formName) << c.option;
        EXPECT_EQ(t.Numbers(c.option, "PaperDimension"), c.dimension) << c.option;
        EXPECT_EQ(t.Numbers(c.option, "FormType"), std::vector<LONG>{kFormKindDescription});
    }
    // The wide answer counts its characters, not its terminator.
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(t.manager_->GetOptionAttribute("PaperSize", "A4", "FormName", &type, &data, &size),
              S_OK);
    EXPECT_EQ(size, 4u);
    // Options without a record have none of the feature's own attributes,
    // yet still reach the description for the others.
    EXPECT_TRUE(t.Numbers("Nowhere", "FormID").empty());
    EXPECT_EQ(t.Wide("Nowhere", "FormName"), u"<failed>");
    EXPECT_EQ(t.Wide("Nowhere", "*rcRegisterNameID:"), u"No Such Form");
    DWORD result = 0;
    EXPECT_EQ(t.manager_->SetOption("PaperSize", "Nowhere", &result), E_FAIL);
    // Without DEVMODE emulation the description names the sizes.
    EXPECT_EQ(t.Wide("A4", "DisplayName"), u"A4 paper");
}

TEST(PaperSize, PostScriptMatchesByNameOnly) {
    PaperContext t;
    t.Install();
    const DWORD photo = t.AddSpoolerForm(u"Photo 4x6", 101600, 152400);
    t.Start(PfCoreDriverKind::PostScript);
    EXPECT_EQ(t.List(kPaperListDescription),
              (std::vector<std::string>{"A4", "Letter", "Big", "Photo"}));
    // "Big" carries paper number 9, but its PPD name is Letter.
    EXPECT_EQ(t.Numbers("Big", "FormID"), std::vector<LONG>{1});
    EXPECT_EQ(t.Numbers("Photo", "FormID"), std::vector<LONG>{static_cast<LONG>(photo)});
    // "PaperDimension" of the PPD, the form's size without one.
    EXPECT_EQ(t.Numbers("Photo", "PaperDimension"), (std::vector<LONG>{101600, 152400}));
    DWORD type = 0, size = 0;
    const BYTE* ppd = nullptr;
    CDeviceModel* core = t.manager_->GetContainer().GetModel(kModelCore);
    ASSERT_EQ(core->GetOptionAttribute("PageSize", "A4", "PaperDimension", &type, &ppd, &size),
              S_OK);
    std::vector<LONG> expected(2);
    std::memcpy(expected.data(), ppd, 8);
    EXPECT_EQ(t.Numbers("A4", "PaperDimension"), expected);
    // The PPD's imageable area, copied as it comes.
    ASSERT_EQ(core->GetOptionAttribute("PageSize", "A4", "ImageableArea", &type, &ppd, &size),
              S_OK);
    expected.resize(4);
    std::memcpy(expected.data(), ppd, 16);
    EXPECT_EQ(t.Numbers("A4", "ImageableArea"), expected);
}

// Hidden oversized paper needs the macro that names it: a description
// without one offers none of its sizes (the custom sizes still come).
TEST(PaperSize, HiddenOversizedPaperWithoutItsMacro) {
    PaperContext t;
    t.Start(PfCoreDriverKind::Unidrv);
    EXPECT_EQ(t.List(kPaperListDescription), (std::vector<std::string>{"A4", "Letter", "Big"}));
    t.Set("DisplayOversizedPaper", "Off");
    EXPECT_TRUE(t.List(kPaperListDescription).empty());
    EXPECT_EQ(t.List(kPaperListUserDefined), std::vector<std::string>{"SpecifySize"});
}

TEST(PaperSize, UserDefinedSizeIsOfferedOnlyWhenDescribed) {
    for (PfCoreDriverKind kind : {PfCoreDriverKind::Unidrv, PfCoreDriverKind::PostScript}) {
        for (bool described : {true, false}) {
            PaperContext test;
            Variant v;
            v.specifySize = described;
            test.Install(v);
            test.Start(kind);
            const std::vector<std::string> list = test.List(kPaperListUserDefined);
            if (!described) {
                EXPECT_TRUE(list.empty());
                continue;
            }
            EXPECT_EQ(list, std::vector<std::string>{"SpecifySize"});
            const LONG number = kind == PfCoreDriverKind::Unidrv ? 256 : 32767;
            EXPECT_EQ(test.Numbers("SpecifySize", "FormID"), std::vector<LONG>{number});
            EXPECT_EQ(test.Numbers("SpecifySize", "FormType"),
                      std::vector<LONG>{kFormKindUserDefined});
            // The default list holds every kind.
            const std::vector<std::string> all = test.List(0);
            EXPECT_EQ(all.back(), "SpecifySize");
        }
    }
}

TEST(PaperSize, CustomFormsWithinTheLimits) {
    PaperContext t;
    t.Install();
    t.AddSpoolerForm(u"Shared", 150000, 200000);
    t.Start(PfCoreDriverKind::Unidrv);
    // Limits: widths 100 mm to 297 mm, lengths 148 mm to 420 mm.
    t.AddLocalForm(u"Card", 100000, 148000);     // both at the minimum
    t.AddLocalForm(u"Wide", 297000, 420000);     // both at the maximum
    t.AddLocalForm(u"TooWide", 297100, 200000);  // one over
    t.AddLocalForm(u"TooShort", 150000, 147999);
    CForm::GetInstance(t.manager_.get())->Reload();

    std::vector<std::string> local = t.List(kPaperListLocalForms);
    ASSERT_EQ(local.size(), 2u);
    std::vector<std::u16string> names;
    for (const std::string& option : local) {
        EXPECT_EQ(option.rfind("ZQL_", 0), 0u) << option;
        names.push_back(t.Wide(option.c_str(), "FormName"));
        EXPECT_EQ(t.Numbers(option.c_str(), "FormID"), std::vector<LONG>{256});
        EXPECT_EQ(t.Numbers(option.c_str(), "FormType"), std::vector<LONG>{kFormKindLocal});
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Card", u"Wide"}));

    // Shared custom forms only with "pfsst_DisplayUserSize" "On"; per-user
    // forms regardless.
    EXPECT_TRUE(t.List(kPaperListCommonForms).empty());
    t.Set("pfsst_DisplayUserSize", "On");
    const std::vector<std::string> shared = t.List(kPaperListCommonForms);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(t.Wide(shared[0].c_str(), "FormName"), u"Shared");
    EXPECT_EQ(t.Numbers(shared[0].c_str(), "FormType"), std::vector<LONG>{kFormKindCommon});
}

TEST(PaperSize, NoCustomFormsWithoutLimits) {
    PaperContext t;
    t.Install();
    t.Start(PfCoreDriverKind::Unidrv);
    t.AddLocalForm(u"Card", 100000, 148000);
    CForm::GetInstance(t.manager_.get())->Reload();
    ASSERT_EQ(t.List(kPaperListLocalForms).size(), 1u);
    // A description whose custom-size features have no limits offers none.
    CFeature* width = t.manager_->FindFeature("CustomPageWidth");
    ASSERT_NE(width, nullptr);
    LONG maxWidth = 0, minWidth = 0, maxLength = 0, minLength = 0;
    EXPECT_TRUE(
        GetCustomSizeLimits(t.manager_.get(), &maxWidth, &minWidth, &maxLength, &minLength));
    EXPECT_EQ(maxWidth, 297000);
    EXPECT_EQ(minWidth, 100000);
    EXPECT_EQ(maxLength, 420000);
    EXPECT_EQ(minLength, 148000);
    EXPECT_FALSE(GetCustomSizeLimits(nullptr, &maxWidth, &minWidth, &maxLength, &minLength));
}

// ---- The choice in the DEVMODE ---------------------------------------------------------

TEST(PaperSize, SharedAndPerUserFormsGoIntoTheDevmode) {
    PaperContext t;
    t.Install();
    const DWORD sharedNumber = t.AddSpoolerForm(u"Shared", 150000, 200000);
    t.Start(PfCoreDriverKind::Unidrv);
    t.AddLocalForm(u"Card", 100000, 148000);
    CForm::GetInstance(t.manager_.get())->Reload();
    t.Set("pfsst_DisplayUserSize", "On");
    const std::string shared = t.List(kPaperListCommonForms).at(0);
    const std::string card = t.List(kPaperListLocalForms).at(0);

    std::vector<BYTE> copy = t.devmode_;
    DEVMODEW& dm = *reinterpret_cast<DEVMODEW*>(copy.data());
    const DWORD size = static_cast<DWORD>(copy.size());
    dm.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME | DM_COPIES;
    ASSERT_EQ(t.Select(&dm, size, shared.c_str()), S_OK);
    EXPECT_EQ(dm.dmPaperSize, static_cast<SHORT>(sharedNumber));
    EXPECT_EQ(dm.dmFields, DM_PAPERSIZE | DM_COPIES);
    // No field goes on naming the paper chosen before.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dm.dmFormName)), u"Shared");
    EXPECT_EQ(dm.dmPaperWidth, 1500);
    EXPECT_EQ(dm.dmPaperLength, 2000);
    EXPECT_EQ(t.Option("SelectedFormName"), "Shared");
    EXPECT_EQ(t.Option("SelectedFormType"), "Common");
    EXPECT_EQ(t.FromDevmode(&dm, size), shared);

    dm.dmFields = DM_FORMNAME | DM_COPIES;
    ASSERT_EQ(t.Select(&dm, size, card.c_str()), S_OK);
    EXPECT_EQ(dm.dmPaperSize, 256);
    EXPECT_EQ(dm.dmPaperWidth, 1000);
    EXPECT_EQ(dm.dmPaperLength, 1480);
    EXPECT_EQ(dm.dmFields, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES);
    EXPECT_EQ(t.Option("SelectedFormType"), "Local");
    EXPECT_EQ(t.FromDevmode(&dm, size), card);
    EXPECT_TRUE(t.paper_->IsCustomSelected());

    // Other dimensions under 256: the user-defined size under Unidrv.
    dm.dmPaperWidth = 1234;
    EXPECT_EQ(t.FromDevmode(&dm, size), "SpecifySize");
    // Without DM_PAPERSIZE nothing matches, not even Letter's number: the
    // core driver's stored option (the default, A4) answers.
    dm.dmFields = DM_COPIES;
    dm.dmPaperSize = 1;
    EXPECT_EQ(t.FromDevmode(&dm, size), "A4");
}

TEST(PaperSize, PostScriptCustomNumberDoesNotMatchAPerUserSize) {
    PaperContext t;
    t.Install();
    t.Start(PfCoreDriverKind::PostScript);
    t.AddLocalForm(u"Card", 100000, 148000);
    CForm::GetInstance(t.manager_.get())->Reload();
    const std::string card = t.List(kPaperListLocalForms).at(0);
    std::vector<BYTE> copy = t.devmode_;
    DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(copy.data());
    ASSERT_EQ(t.Select(dm, static_cast<DWORD>(copy.size()), card.c_str()), S_OK);
    EXPECT_EQ(dm->dmPaperSize, 256);
    EXPECT_EQ(t.FromDevmode(dm, static_cast<DWORD>(copy.size())), card);
    // A custom form's area: the PPD's hardware margins of 12 points.
    EXPECT_EQ(t.Numbers(card.c_str(), "ImageableArea"),
              (std::vector<LONG>{4233, 148000 - 4233, 100000 - 4233, 4233}));
    // Under PostScript the user-defined size carries 32767, so other
    // dimensions under 256 match nothing and the stored option answers.
    dm->dmPaperWidth = 1234;
    EXPECT_EQ(t.FromDevmode(dm, static_cast<DWORD>(copy.size())), "A4");
}

TEST(PaperSize, DescriptionSizeRoundTrip) {
    for (PfCoreDriverKind kind : {PfCoreDriverKind::Unidrv, PfCoreDriverKind::PostScript}) {
        PaperContext test;
        test.Start(kind);
        std::vector<BYTE> copy = test.devmode_;
        DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(copy.data());
        const DWORD size = static_cast<DWORD>(copy.size());
        ASSERT_EQ(test.Select(dm, size, "Letter"), S_OK);
        EXPECT_EQ(dm->dmPaperSize, 1);
        EXPECT_EQ(test.FromDevmode(dm, size), "Letter");
        EXPECT_EQ(test.Option("SelectedFormType"), "Fixed");
        // Selected without a DEVMODE: the selected form's name wins over the
        // current DEVMODE's paper even after a load before printing.
        DWORD result = 0;
        ASSERT_EQ(test.manager_->SetOption("PaperSize", "Letter", &result), S_OK);
        EXPECT_EQ(test.Option("PaperSize"), "Letter");
        ASSERT_EQ(test.manager_->LoadSettings(test.printer_, 4, true, false), S_OK);
        EXPECT_EQ(test.Option("PaperSize"), "Letter");
    }
}

TEST(PaperSize, PostScriptUserDefinedSizeGoesToThePpd) {
    PaperContext t;
    t.Start(PfCoreDriverKind::PostScript);
    t.Set("CustomPageWidth", "2100");
    t.Set("CustomPageLength", "2970");
    std::vector<BYTE> copy = t.devmode_;
    DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(copy.data());
    const DWORD size = static_cast<DWORD>(copy.size());
    ASSERT_EQ(t.Select(dm, size, "SpecifySize"), S_OK);
    IPrintCoreHelperPS* ps = nullptr;
    ASSERT_EQ(t.helper_->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps)),
              S_OK);
    LPCSTR option = nullptr;
    EXPECT_EQ(ps->GetOption(dm, size, "PageSize", &option), S_OK);
    EXPECT_STREQ(option, "CustomPageSize");
    EXPECT_EQ(ps->GetOption(dm, size, "%CustomPageSize", &option), S_OK);
    EXPECT_STREQ(option, "595 842 0 0 ShortEdge");
    ps->Release();
    EXPECT_EQ(t.Option("SelectedFormType"), "Custom");
    // The core driver marks the DEVMODE's paper as its custom size, which
    // finds the user-defined size again.
    EXPECT_EQ(dm->dmPaperSize, 32767);
    EXPECT_EQ(t.FromDevmode(dm, size), "SpecifySize");

    // Its area: the PPD's hardware margins, first value both sides, fourth
    // top and bottom.  With init mode 1 the size comes from the features.
    const std::vector<LONG> area = t.Numbers("SpecifySize", "ImageableArea");
    ASSERT_EQ(area.size(), 4u);
    const LONG m = area[0];
    EXPECT_GT(m, 0);
    EXPECT_EQ(area, (std::vector<LONG>{m, 297000 - area[3], 210000 - m, area[3]}));
    EXPECT_EQ(t.Numbers("SpecifySize", "PaperDimension"), (std::vector<LONG>{210000, 297000}));
}

// ---- Unidrv geometry ------------------------------------------------------------------

TEST(PaperSize, UnidrvImageableAreas) {
    PaperContext t;
    t.Start(PfCoreDriverKind::Unidrv);
    // "*PrintableOrigin:" (100, 100) is 2116 µm at 1200 units, the area
    // (9721, 13831) 205761 × 292756.
    const LONG w = 209994, l = 296989, x = 2116, y = 2116;
    EXPECT_EQ(t.Numbers("A4", "ImageableArea"), (std::vector<LONG>{x, y + 292756, x + 205761, y}));
    // Without "*PrintableOrigin:" the form's area stays: the whole sheet.
    EXPECT_EQ(t.Numbers("Letter", "ImageableArea"), (std::vector<LONG>{0, 279400, 215900, 0}));

    t.Set("Margins", "None");
    EXPECT_EQ(t.Numbers("A4", "ImageableArea"), (std::vector<LONG>{0, l, w, 0}));

    // The user's margins win over "Margins" "None": MarginsEntry2 names A4
    // (its sides 10, 20, 30, 40 tenths of a millimetre).
    t.Set("SpecifyMargins", "On");
    t.Set("SpecifyMarginsPaperSize", "On");
    EXPECT_EQ(t.Numbers("A4", "ImageableArea"),
              (std::vector<LONG>{1000, l - 3000, w - 2000, 4000}));
    ASSERT_EQ(t.manager_->SetOptionInt("MarginsEntry2_Left", 50), S_OK);
    EXPECT_EQ(t.Numbers("A4", "ImageableArea").at(0), 5000);
    // No entry names Big: the "Margins" entry is read.
    ASSERT_EQ(t.manager_->SetOptionInt("Margins_Left", 70), S_OK);
    EXPECT_EQ(t.Numbers("Big", "ImageableArea").at(0), 7000);
}

// The paper information reads the feature's answers through the manager:
// the rectangle's order must come out as the sheet's margins.
TEST(PaperSize, PaperInformationOfTheCurrentSize) {
    PaperContext t;
    t.Start(PfCoreDriverKind::Unidrv);
    ASSERT_EQ(t.Option("PaperSize"), "A4");
    CPaperInfo info(t.manager_.get(), "SameAsPaperSize");
    EXPECT_EQ(info.paperOption, "A4");
    EXPECT_EQ(info.width, 209994);
    EXPECT_EQ(info.length, 296989);
    EXPECT_EQ(info.imageableWidth, 205761);
    EXPECT_EQ(info.imageableLength, 292756);
    EXPECT_EQ(info.leftMargin, 2116);
    EXPECT_EQ(info.bottomMargin, 2116);
    EXPECT_EQ(info.rightMargin, 2117);
    EXPECT_EQ(info.topMargin, 2117);
}

TEST(PaperSize, UnidrvCustomFormMargins) {
    const struct {
        const char* maxWidth;
        LONG left;
    } cases[] = {
        // 8976 units are 189992 µm, narrower than 210000 − 2 × 2116: the
        // printable width is centred.
        {"8976", (210000 - 189992) / 2},
        // Wider than the sheet allows: the origin stays.
        {"12000", 2116},
        // No "*MaxPrintableWidth:": it counts as 0, the margin as half the
        // sheet.
        {"", 105000},
    };
    for (const auto& c : cases) {
        PaperContext test;
        Variant v;
        v.maxWidth = c.maxWidth;
        test.Install(v);
        test.Start(PfCoreDriverKind::Unidrv);
        test.AddLocalForm(u"Sheet", 210000, 297000);
        CForm::GetInstance(test.manager_.get())->Reload();
        const std::string sheet = test.List(kPaperListLocalForms).at(0);
        // "*CustPrintableOriginY:" 200 is 4233 µm.
        EXPECT_EQ(test.Numbers(sheet.c_str(), "ImageableArea"),
                  (std::vector<LONG>{c.left, 297000 - 4233, 210000 - c.left, 4233}))
            << c.maxWidth;
        // The user-defined size needs all three values.
        EXPECT_EQ(test.Numbers("SpecifySize", "ImageableArea").empty(), c.maxWidth[0] == '\0');
    }
}

TEST(PaperSize, UnidrvMasterUnits) {
    const struct {
        const char* units;
        std::vector<LONG> a4;
    } cases[] = {
        // 9921 × 254 / 6 and 14031 × 254 / 6.
        {"*MasterUnits: PAIR(600, 600)", {419989, 593979}},
        // None: 1200.
        {"", {209994, 296989}},
        // Below 100 units per inch there is no divisor: the size is
        // unreadable, the spooler form's size is taken and nothing divides
        // by zero.
        {"*MasterUnits: PAIR(50, 50)", {210000, 297000}},
        {"*MasterUnits: PAIR(0, 0)", {210000, 297000}},
    };
    for (const auto& c : cases) {
        PaperContext test;
        Variant v;
        v.units = c.units;
        test.Install(v);
        test.Start(PfCoreDriverKind::Unidrv);
        EXPECT_EQ(test.Numbers("A4", "PaperDimension"), c.a4) << c.units;
    }
    PaperContext test;
    Variant v;
    v.units = "*MasterUnits: PAIR(50, 50)";
    test.Install(v);
    test.Start(PfCoreDriverKind::Unidrv);
    // The area stays the form's; the user-defined size has none.
    EXPECT_EQ(test.Numbers("A4", "ImageableArea"), (std::vector<LONG>{0, 297000, 210000, 0}));
    EXPECT_TRUE(test.Numbers("SpecifySize", "ImageableArea").empty());
    EXPECT_TRUE(test.Numbers("SpecifySize", "PaperDimension").empty());
}

TEST(PaperSizeUnits, PointConversions) {
    CFeature_PaperSize_Uni feature(nullptr, nullptr, "PaperSize", DxdEntryRef{}, 1);
    const struct {
        LONG value;
        bool nearest;
        LONG points;
    } cases[] = {{210000, true, 595},
                 {297000, true, 842},
                 {297000, false, 841},
                 {210000, false, 595},
                 {-297000, true, -842},
                 {-297000, false, -841},
                 {0, true, 0},
                 // Half-way points round away from zero to the nearest,
                 // and are cut otherwise; 3.4 points round down.
                 {200, true, 1},
                 {200, false, 0},
                 {-200, true, -1},
                 {900, true, 3},
                 {1200, true, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(feature.UnitsToPoints(c.value, 1000, c.nearest), c.points) << c.value;
    }
    EXPECT_EQ(feature.PointsToUnits(595, 1000, true), 209900);
    EXPECT_EQ(feature.PointsToUnits(-595, 1000, true), -209900);
    // No unit size: nothing to divide by, no answer but 0.
    EXPECT_EQ(feature.UnitsToPoints(210000, 0, true), 0);
    DWORD a = 1, b = 1;
    ParseCoordinatePair("PAIR(4960, 7016)", &a, &b);
    EXPECT_EQ(a, 4960u);
    EXPECT_EQ(b, 7016u);
    ParseCoordinatePair("4960", &a, &b);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
}

// ---- DEVMODE emulation ------------------------------------------------------------------

TEST(PaperSize, EmulationShowsTheSpoolerNames) {
    PaperContext t;
    Variant v;
    v.emulation = true;
    t.Install(v);
    t.Start(PfCoreDriverKind::Unidrv);
    ASSERT_TRUE(t.manager_->IsDevmodeEmulationOn());
    EXPECT_EQ(t.Wide("A4", "DisplayName"), u"A4");
    EXPECT_EQ(t.Wide("A4", "DisplayNameBase"), u"A4 paper");
}

// ---- Lifetime of answers ------------------------------------------------------------------

TEST(PaperSize, AnswersOutliveARebuiltList) {
    PaperContext t;
    t.Start(PfCoreDriverKind::Unidrv);
    t.AddLocalForm(u"Card", 100000, 148000);
    t.AddLocalForm(u"Postcard", 110000, 160000);
    CForm::GetInstance(t.manager_.get())->Reload();

    const char* const* first = nullptr;
    DWORD firstCount = 0;
    ASSERT_EQ(t.manager_->EnumOptions("PaperSize", &first, &firstCount, 0), S_OK);
    ASSERT_GE(firstCount, 3u);
    std::vector<std::string> before(first, first + firstCount);
    DWORD type = 0, size = 0;
    const BYTE* name = nullptr;
    const std::string last = before[before.size() - 2];  // a per-user form before SpecifySize
    ASSERT_EQ(
        t.manager_->GetOptionAttribute("PaperSize", last.c_str(), "FormName", &type, &name, &size),
        S_OK);
    const std::u16string nameBefore(reinterpret_cast<const char16_t*>(name), size / 2);

    // Both forms leave the store; the list is built again without them.
    FormRecord gone;
    gone.kind = kFormKindLocal;
    for (const char16_t* form : {u"Card", u"Postcard"}) {
        gone.formName = form;
        ASSERT_TRUE(CForm::GetInstance(t.manager_.get())->DeleteForm(gone));
    }
    const char* const* second = nullptr;
    DWORD secondCount = 0;
    ASSERT_EQ(t.manager_->EnumOptions("PaperSize", &second, &secondCount, 0), S_OK);
    EXPECT_EQ(secondCount, firstCount - 2);
    // The first array and its texts are still what they were.
    EXPECT_EQ(std::vector<std::string>(first, first + firstCount), before);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name), size / 2), nameBefore);
    EXPECT_EQ(t.Numbers(last.c_str(), "FormID"), std::vector<LONG>{});
}

}  // namespace
