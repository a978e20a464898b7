// The paper-dimension operands of the rules ("^") against the real
// paper-size feature, under both core drivers: the sizes the feature answers
// (description sizes, a spooler form matched by name, a per-user custom form,
// the user-defined size) are micrometres, and the operands compare them as
// shorter and longer side.  Then one rule group end to end through the
// handler over the same manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/description/dxd_access.h"
#include "framework/constraint/cst_dmm.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/cst_target.h"
#include "framework/devicemodel/device_model_test_support.h"
#include "framework/devicemodel/features/feature_paper_size.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/forms.h"
#include "platform/printcore.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;

// Sizes at 1200 master units: A4 (9921, 14031) is 209994 x 296989 µm, A3
// (14031, 19843) 296989 x 419972 µm.  "WideCard" and "Photo" have no size of
// their own and take their spooler form's, matched by name; "Nowhere" has no
// form at all and so no record.
const char kDescription[] = R"(*ModelName: "Paper Operands"
*RegSubKey: "PaperOperands\Print Driver Data"
*MaxLocalForm: 20
*MaxCommonForm: 20
*MasterUnits: PAIR(1200, 1200)
*Feature: PaperSize
{
    *OEMDataType: PUBDM
    *GPDKeywordMap: PaperSize
    *PPDKeywordMap: PageSize
    *DefaultOption: A4
    *Option: A4
    {
        *dmPaperSize: 9
        *DdmMap: 9
        *PageDimensions: PAIR(9921, 14031)
    }
    *Option: A3
    {
        *dmPaperSize: 8
        *DdmMap: 8
        *PageDimensions: PAIR(14031, 19843)
    }
    *Option: Letter
    {
        *dmPaperSize: 1
        *DdmMap: 1
        *PageDimensions: PAIR(10200, 13200)
    }
    *Option: Photo
    {
        *rcRegisterNameID: "photo 4X6"
    }
    *Option: WideCard
    {
        *rcRegisterNameID: "Wide Card"
    }
    *Option: Nowhere
    {
        *rcRegisterNameID: "No Such Form"
    }
    *Option: SpecifySize
    {
        *GPDKeywordMap: CUSTOMSIZE
        *PPDKeywordMap: CustomPageSize
        *CustPrintableOriginX: 100
        *CustPrintableOriginY: 200
        *MaxPrintableWidth: 8976
    }
}
*Feature: Duplex
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: None
    *Option: None
    *Option: Long
    *Option: Short
}
*Feature: OutputPaperSize
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: SameAsPaperSize
}
*Feature: SelectedOutputFormCRC
{
    *OEMDataType: TEMPORARY
    *InputType: Integer
    *DataType: LONG
    *DefaultOption: 0
}
*Feature: SelectedLocalFormWidth
{
    *OEMDataType: TEMPORARY
    *InputType: Integer
    *DataType: LONG
    *DefaultOption: 0
}
*Feature: SelectedLocalFormLength
{
    *OEMDataType: TEMPORARY
    *InputType: Integer
    *DataType: LONG
    *DefaultOption: 0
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
*ConstraintsArray: LargePaperRefusesDuplex
{
    *Constraint: (Duplex.LIST(Long,Short),NOTALLOW,NONE,WARNING_LARGE)
    *Constraint: (PaperSize^>(210000,297000),NOTALLOW,NONE,WARNING_LARGE)
}
)";

const char kGpd[] = R"(*GPDSpecVersion: "1.0"
*GPDFileName: "operands.gpd"
*ModelName: "Operands"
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
    *Option: A3
    {
        *Name: "A3"
    }
    *Option: Letter
    {
        *Name: "Letter"
    }
    *Option: Photo
    {
        *Name: "Photo"
    }
    *Option: WideCard
    {
        *Name: "Wide Card"
    }
    *Option: Nowhere
    {
        *Name: "Nowhere"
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
*ModelName: "Operands PS"
*ShortNickName: "Operands PS"
*NickName: "Operands PS"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*HWMargins: 12 12 12 12
*MaxMediaWidth: "842"
*MaxMediaHeight: "1191"
*OpenUI *PageSize/Paper Size: PickOne
*OrderDependency: 30 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize A3/A3: "<</PageSize[842 1191]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize Photo/photo 4X6: "<</PageSize[288 432]>>setpagedevice"
*PageSize WideCard/Wide Card: "<</PageSize[510 340]>>setpagedevice"
*PageSize Nowhere/No Such Form: "<</PageSize[100 100]>>setpagedevice"
*CloseUI: *PageSize
*PaperDimension A4/A4: "595 842"
*PaperDimension A3/A3: "842 1191"
*PaperDimension Letter/Letter: "612 792"
*CustomPageSize True: "pop pop pop <</PageSize[5 -2 roll]>>setpagedevice"
*ParamCustomPageSize Width: 1 points 72 842
*ParamCustomPageSize Height: 2 points 72 1191
*ParamCustomPageSize WidthOffset: 3 points 0 0
*ParamCustomPageSize HeightOffset: 4 points 0 0
*ParamCustomPageSize Orientation: 5 int 0 3
)";

const PfCoreDriverKind kDrivers[] = {PfCoreDriverKind::Unidrv, PfCoreDriverKind::PostScript};

const char* DriverName(PfCoreDriverKind kind) {
    return kind == PfCoreDriverKind::Unidrv ? "Unidrv" : "PostScript";
}

// A fresh machine, a printer with two spooler forms ("photo 4X6" portrait,
// "Wide Card" landscape), the core driver, a real manager over the inline
// description, a per-user custom form ("Poster", 280 x 400 mm), and the
// engine view over the manager.
class PaperOperands {
  public:
    explicit PaperOperands(PfCoreDriverKind kind) {
        EXPECT_TRUE(dmtest::OpenWithAllAccess(
            machine_.InstallPrinter(u"Operand Printer", u"Operand Driver"), &printer_));
        AddSpoolerForm(u"Photo 4x6", 101600, 152400);
        AddSpoolerForm(u"Wide Card", 180000, 120000);

        description_ = dmtest::DescribeText(machine_, kDescription);

        const bool unidrv = kind == PfCoreDriverKind::Unidrv;
        dmtest::ConnectCoreDriver(machine_, kind, unidrv ? u"operands.gpd" : u"operands.ppd",
                                  unidrv ? kGpd : kPpd, *manager_, &helper_, devmode_);
        // Init mode 1: the user-defined size comes from "CustomPageWidth" and
        // "CustomPageLength".
        dmtest::StartManager(*manager_, description_.get(), printer_, 1);

        CForm* store = CForm::GetInstance(manager_.get());
        store->Reload();
        FormRecord poster;
        poster.kind = kFormKindLocal;
        poster.formName = u"Poster";
        poster.width = 280000;
        poster.length = 400000;
        EXPECT_TRUE(store->AddForm(poster));
        store->Reload();
        const std::vector<std::string> local = List(kPaperListLocalForms);
        EXPECT_EQ(local.size(), 1u);
        if (!local.empty()) poster_ = local.front();

        // The user-defined size: 250 x 180 mm, wider than long.
        Set("CustomPageWidth", "2500");
        Set("CustomPageLength", "1800");
        view_ = std::make_unique<CCstDMM>(manager_.get());
    }
    ~PaperOperands() {
        view_.reset();
        // The manager goes before the helper and the printer its models hold.
        manager_.reset();
        if (printer_ != nullptr) ClosePrinter(printer_);
        if (helper_ != nullptr) helper_->Release();
    }
    PaperOperands(const PaperOperands&) = delete;
    PaperOperands& operator=(const PaperOperands&) = delete;

    std::unique_ptr<CTarget> Make(const std::string& feature, const std::string& text) {
        return CTarget::Create(feature, text, &access_, view_.get());
    }

    std::vector<std::string> List(DWORD flags) {
        const char* const* options = nullptr;
        DWORD count = 0;
        EXPECT_EQ(manager_->EnumOptions("PaperSize", &options, &count, flags), S_OK);
        return std::vector<std::string>(options, options + count);
    }

    void Set(const char* feature, const std::string& option) {
        ASSERT_EQ(manager_->SetOptionString(feature, option), S_OK) << feature << " " << option;
    }

    // The two numbers of the size's "PaperDimension" as the engine reads
    // them; empty when it fails.
    std::vector<std::string> Dimension(const std::string& option) {
        std::vector<std::string> values;
        if (view_->GetOptionDDAttribute("PaperSize", option, "PaperDimension", values) != S_OK) {
            return {};
        }
        return values;
    }

    TestMachine machine_;
    HANDLE printer_ = nullptr;
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
    IUnknown* helper_ = nullptr;
    std::vector<BYTE> devmode_;
    std::unique_ptr<CDeviceModelMgr> manager_ = std::make_unique<CDeviceModelMgr>();
    CDXDAccess access_;
    std::unique_ptr<CCstDMM> view_;
    std::string poster_;

  private:
    void AddSpoolerForm(const std::u16string& name, LONG width, LONG length) {
        FORM_INFO_1W form{};
        form.Flags = FORM_USER;
        form.pName = const_cast<LPWSTR>(name.c_str());
        form.Size = {width, length};
        form.ImageableArea = {0, 0, width, length};
        EXPECT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
    }
};

// ---- The sizes the operands read -------------------------------------------------------

TEST(PaperOperands, EngineReadsTheFeaturesSizes) {
    for (PfCoreDriverKind kind : kDrivers) {
        SCOPED_TRACE(DriverName(kind));
        PaperOperands t(kind);
        ASSERT_FALSE(t.poster_.empty());
        // Spooler and custom forms as stored, in both orientations; the
        // user-defined size from the custom-size features.
        EXPECT_EQ(t.Dimension("Photo"), (std::vector<std::string>{"101600", "152400"}));
        EXPECT_EQ(t.Dimension("WideCard"), (std::vector<std::string>{"180000", "120000"}));
        EXPECT_EQ(t.Dimension(t.poster_), (std::vector<std::string>{"280000", "400000"}));
        EXPECT_EQ(t.Dimension("SpecifySize"), (std::vector<std::string>{"250000", "180000"}));
        EXPECT_TRUE(t.Dimension("Nowhere").empty());
        EXPECT_EQ(t.Dimension("A4").size(), 2u);
    }
}

// ---- Comparisons -----------------------------------------------------------------------

TEST(PaperOperands, ComparisonsOverTheRealFeature) {
    // Thresholds lie between the sizes, so both drivers' conversions of the
    // description sizes (a few micrometres apart) agree.  A4 about 210 x 297,
    // A3 297 x 420, Letter 215.9 x 279.4, Photo 101.6 x 152.4, WideCard
    // 180 x 120, Poster 280 x 400, SpecifySize 250 x 180 (mm).
    const std::string poster = "<poster>";
    const struct {
        const char* text;
        const char* option;
        bool matches;
    } cases[] = {
        // Both sides.
        {"^>(200000,290000)", "A4", true},
        {"^>(200000,290000)", "Letter", false},
        {"^>=(296000,419000)", "A3", true},
        {"^<(211000,298000)", "A4", true},
        {"^<(211000,298000)", "A3", false},
        {"^<=(102000,153000)", "Photo", true},
        // The shorter side is the width, in whichever order the form holds
        // its sides: WideCard is 180 wide and 120 long as a form.
        {"^<=WIDTH(120000)", "WideCard", true},
        {"^>WIDTH(150000)", "WideCard", false},
        {"^>=LENGTH(180000)", "WideCard", true},
        {"^<LENGTH(150000)", "WideCard", false},
        {"^>(110000,170000)", "WideCard", true},
        {"^<(130000,190000)", "WideCard", true},
        {"^<=WIDTH(180000)", "SpecifySize", true},
        {"^<WIDTH(180000)", "SpecifySize", false},
        {"^>LENGTH(249000)", "SpecifySize", true},
        {"^>=LENGTH(250001)", "SpecifySize", false},
        // One side only.
        {"^>WIDTH(212000)", "Letter", true},
        {"^>WIDTH(212000)", "A4", false},
        {"^<=LENGTH(298000)", "A4", true},
        {"^<=LENGTH(298000)", "A3", false},
        {"^>LENGTH(350000)", "<poster>", true},
        {"^>WIDTH(297000)", "<poster>", false},
        // Range, both bounds included.
        {"^RANGE(200000,290000,220000,300000)", "A4", true},
        {"^RANGE(200000,290000,220000,300000)", "Letter", false},
        {"^RANGE(101600,152400,101600,152400)", "Photo", true},
        {"^RANGE(120000,180000,120000,180000)", "WideCard", true},
        {"^RANGE(180000,250000,180000,250000)", "SpecifySize", true},
        // Negation.
        {"^!>WIDTH(212000)", "A4", true},
        {"^!>WIDTH(212000)", "Letter", false},
        {"^!RANGE(270000,390000,290000,410000)", "<poster>", false},
        // No comparison never holds, its negation always.
        {"^(1,2)", "A4", false},
        {"^!(1,2)", "A4", true},
        // A size without a record has no dimension: false, negated or not.
        {"^>WIDTH(1)", "Nowhere", false},
        {"^!>WIDTH(1)", "Nowhere", false},
    };
    for (PfCoreDriverKind kind : kDrivers) {
        PaperOperands t(kind);
        ASSERT_FALSE(t.poster_.empty());
        for (const auto& c : cases) {
            const std::string option = c.option == poster ? t.poster_ : c.option;
            EXPECT_EQ(t.Make("PaperSize", c.text)->Match(option), c.matches)
                << DriverName(kind) << " " << c.text << " " << c.option;
        }
    }
}

// Equality is exact, in micrometres: each driver's own conversion of a
// description size decides whether a bound written in millimetres holds.
TEST(PaperOperands, BoundsAtTheExactSize) {
    for (PfCoreDriverKind kind : kDrivers) {
        SCOPED_TRACE(DriverName(kind));
        PaperOperands t(kind);
        const std::vector<std::string> a4 = t.Dimension("A4");
        ASSERT_EQ(a4.size(), 2u);
        const long w = std::stol(a4[0]), l = std::stol(a4[1]);
        ASSERT_LT(w, l);
        const auto pair = [](long a, long b) {
            return "(" + std::to_string(a) + "," + std::to_string(b) + ")";
        };
        EXPECT_TRUE(t.Make("PaperSize", "^>=" + pair(w, l))->Match("A4"));
        EXPECT_TRUE(t.Make("PaperSize", "^<=" + pair(w, l))->Match("A4"));
        EXPECT_FALSE(t.Make("PaperSize", "^>" + pair(w, l))->Match("A4"));
        EXPECT_FALSE(t.Make("PaperSize", "^<" + pair(w, l))->Match("A4"));
        EXPECT_FALSE(t.Make("PaperSize", "^>=" + pair(w, l + 1))->Match("A4"));
        EXPECT_FALSE(t.Make("PaperSize", "^<=" + pair(w - 1, l))->Match("A4"));
        EXPECT_TRUE(t.Make("PaperSize", "^RANGE(" + std::to_string(w) + "," + std::to_string(l) +
                                            "," + std::to_string(w) + "," + std::to_string(l) + ")")
                        ->Match("A4"));
        // Under Unidrv the size comes from master units: 9921 units at 1200
        // per inch is 209994 µm, so an A4 bound of exactly 210 mm misses it.
        if (kind == PfCoreDriverKind::Unidrv) {
            EXPECT_EQ(a4, (std::vector<std::string>{"209994", "296989"}));
            EXPECT_FALSE(t.Make("PaperSize", "^>=(210000,297000)")->Match("A4"));
        }
    }
}

// ---- Selection -------------------------------------------------------------------------

TEST(PaperOperands, SelectionCoversEveryKindOfSize) {
    for (PfCoreDriverKind kind : kDrivers) {
        SCOPED_TRACE(DriverName(kind));
        PaperOperands t(kind);
        ASSERT_FALSE(t.poster_.empty());
        // Shorter side above 200 mm: description sizes, the per-user form and
        // the user-defined size, in the feature's order.
        OptionList wide;
        t.Make("PaperSize", "^>WIDTH(200000)")->ApplyTo(wide);
        EXPECT_EQ(wide, (OptionList{"A4", "A3", "Letter", t.poster_}));
        OptionList landscape;
        t.Make("PaperSize", "^RANGE(110000,170000,190000,260000)")->ApplyTo(landscape);
        EXPECT_EQ(landscape, (OptionList{"WideCard", "SpecifySize"}));
        // Negated: the rest of the feature's sizes, in its order.
        OptionList narrow;
        t.Make("PaperSize", "^!>WIDTH(200000)")->ApplyTo(narrow);
        OptionList rest;
        for (const std::string& size : t.List(0)) {
            if (std::find(wide.begin(), wide.end(), size) == wide.end()) rest.push_back(size);
        }
        EXPECT_EQ(narrow, rest);
        EXPECT_NE(std::find(narrow.begin(), narrow.end(), "SpecifySize"), narrow.end());
        // Intersection and difference against a list of sizes.
        OptionList list{"A4", "Photo", "SpecifySize"};
        t.Make("PaperSize", "*^<=LENGTH(300000)")->ApplyTo(list);
        EXPECT_EQ(list, (OptionList{"A4", "Photo", "SpecifySize"}));
        t.Make("PaperSize", "-^>=WIDTH(180000)")->ApplyTo(list);
        EXPECT_EQ(list, (OptionList{"Photo"}));
    }
}

// ---- The output paper size -------------------------------------------------------------

// "OutputPaperSize" operands read that feature's sizes, which are the paper
// sizes' own; "SameAsPaperSize" is the size of the paper, and during a check
// that is the proposed paper size, as the rest of the engine sees it.
TEST(PaperOperands, OutputPaperSizeFollowsThePaper) {
    for (PfCoreDriverKind kind : kDrivers) {
        SCOPED_TRACE(DriverName(kind));
        PaperOperands t(kind);
        ASSERT_FALSE(t.poster_.empty());
        auto wide = t.Make("OutputPaperSize", "^>WIDTH(250000)");
        EXPECT_TRUE(wide->Match("A3"));
        EXPECT_TRUE(wide->Match(t.poster_));
        EXPECT_FALSE(wide->Match("A4"));
        // The present paper is A4.
        EXPECT_FALSE(wide->Match("SameAsPaperSize"));
        OptionList list;
        wide->ApplyTo(list);
        EXPECT_EQ(list, (OptionList{"A3", t.poster_}));

        // A3 proposed for the paper: the output that is the paper's size is
        // now wide, and the selection says so too.
        t.view_->SetOption("PaperSize", "A3");
        EXPECT_TRUE(wide->Match("SameAsPaperSize"));
        list.clear();
        wide->ApplyTo(list);
        EXPECT_EQ(list, (OptionList{"A3", t.poster_, "SameAsPaperSize"}));
        t.view_->ClearOptions();

        t.Set("PaperSize", "A3");
        EXPECT_TRUE(wide->Match("SameAsPaperSize"));
    }
}

// ---- A rule group end to end -----------------------------------------------------------

TEST(PaperOperands, LargePaperRefusesDuplex) {
    for (PfCoreDriverKind kind : kDrivers) {
        SCOPED_TRACE(DriverName(kind));
        PaperOperands t(kind);
        ASSERT_FALSE(t.poster_.empty());
        CCstHandler handler(t.description_.get(), t.manager_.get());
        ASSERT_EQ(handler.GetGroups().size(), 1u);
        const auto solve = [&](const std::string& feature, const std::string& option) {
            CFinalSolutionsInfo record;
            const bool ok =
                CheckAndSolveConstraints(&handler, nullptr, 0, feature, option, &record);
            EXPECT_TRUE(handler.GetCstDMM()->GetPendingOptions().empty());
            return ok;
        };

        // A4 under either driver is not larger than 210 x 297 mm; neither is
        // Letter (shorter) nor the user-defined size (narrower).
        for (const char* size : {"A4", "Letter", "SpecifySize"}) {
            t.Set("PaperSize", size);
            EXPECT_TRUE(solve("Duplex", "Long")) << size;
        }
        // A3 and the per-user poster are: duplex is refused with the paper
        // size as the cause.
        for (const std::string& size : {std::string("A3"), t.poster_}) {
            t.Set("PaperSize", size);
            EXPECT_FALSE(solve("Duplex", "Short")) << size;
            CWhyCstInfo why;
            handler.CheckAndReset(nullptr, 0, "Duplex", "Short", &why);
            EXPECT_EQ(why.GetLevel(), kCstActionNotAllow) << size;
            EXPECT_EQ(why.GetMessageName(), "WARNING_LARGE");
            ASSERT_EQ(why.GetCauses().size(), 1u) << size;
            EXPECT_EQ(why.GetCauses()[0].feature, "PaperSize");
            EXPECT_EQ(why.GetCauses()[0].option, size);
            EXPECT_TRUE(solve("Duplex", "None")) << size;
        }

        // The other way round: with duplex on, choosing the large paper is
        // refused and a small one allowed.  The check sees the proposed size,
        // not the one in force.
        t.Set("PaperSize", "A4");
        t.Set("Duplex", "Long");
        EXPECT_FALSE(solve("PaperSize", "A3"));
        EXPECT_FALSE(solve("PaperSize", t.poster_));
        EXPECT_TRUE(solve("PaperSize", "Letter"));
        EXPECT_TRUE(solve("PaperSize", "WideCard"));
        // The sizes a user is kept from while duplex is on.
        CCstOptionsInfo refused;
        ASSERT_TRUE(handler.CollectConstrainedOptions(nullptr, 0, "PaperSize", &refused));
        std::vector<std::string> names;
        for (const auto& entry : refused.GetList()) {
            EXPECT_EQ(entry.action, kCstActionNotAllow) << entry.option;
            names.push_back(entry.option);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"A3", t.poster_}));
        // A larger user-defined size is refused as well.
        t.Set("CustomPageWidth", "2800");
        t.Set("CustomPageLength", "4000");
        EXPECT_FALSE(solve("PaperSize", "SpecifySize"));
    }
}

}  // namespace
