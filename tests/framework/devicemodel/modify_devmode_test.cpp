// Public DEVMODE synchronisation: the maker's features and the public fields
// kept in step, over a manager that holds plain option texts.

#include "framework/devicemodel/devmode/modify_devmode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/dm_lite_access.h"
#include "framework/persistence/persistence_test_support.h"
#include "platform/devmode.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

// Options as texts; integers are their decimal texts.  "PaperSize" options
// carry a form number and a dimension in micrometres.
class MapManager : public CDeviceModelMgr {
  public:
    // One "PaperSize" option as the manager answers for it. A test steers the form matching
    // through these fields: an empty form number makes the "FormID" query fail, and a changed type
    // delivers the same bytes under another attribute type.
    struct Paper {
        std::string name;
        std::string formId;
        // GetOptionAttribute hands this array out as raw bytes with its full size, so the two
        // values must stay adjacent and in this order; 210000 and 297000 make an A4 sheet.
        LONG size[2];  // width, length
        DWORD type = kADT_SIZE;
    };

    // Looks up with find rather than operator[], so a failed read neither creates an entry nor
    // touches the caller's text. Tests erase a feature from the map to make it unreadable.
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        auto it = values.find(feature);
        if (it == values.end()) return E_FAIL;
        option = it->second;
        return S_OK;
    }
    // Parses in 64 bits and then narrows, so that a field mask with its top bit set is not clamped
    // on the way into a LONG. Text that is not a number reads as 0; a missing feature fails and
    // leaves the value alone.
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        std::string text;
        if (GetOptionString(feature, text) != S_OK) return E_FAIL;
        *value = static_cast<LONG>(std::strtoll(text.c_str(), nullptr, 10));
        return S_OK;
    }
    // The refused feature fails before the map or the counter is touched, so "writes" counts
    // successful writes alone. Values that a test places directly in the map are not counted
    // either, which lets a test tell its own setup from a write made by the code under test.
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        if (feature == refused) return E_FAIL;
        values[feature] = option;
        ++writes[feature];
        return S_OK;
    }
    HRESULT SetOptionInt(const std::string& feature, LONG value) override {
        return SetOptionString(feature, std::to_string(value));
    }
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD) override {
        names.clear();
        if (feature != "PaperSize") return E_FAIL;
        for (const Paper& p : papers) names.push_back(p.name);
        return S_OK;
    }
    // Appends to the list without clearing it, unlike GetOptionNameList. A paper without a form
    // number fails here just as an unknown option does.
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name, std::vector<std::string>& out) override {
        const Paper* p = Find(feature, option);
        if (p == nullptr || name != "FormID" || p->formId.empty()) return E_FAIL;
        out.push_back(p->formId);
        return S_OK;
    }
    // The returned pointer leads into the "papers" vector, so it holds only until a test assigns
    // that vector again. Type and size are given as well, and the caller has to look at the type:
    // one case below offers a size under kADT_LONG and expects no match.
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* name,
                               DWORD* type, const BYTE** data, DWORD* size) override {
        const Paper* p = Find(feature, option);
        if (p == nullptr || std::string(name) != "PaperDimension") return E_FAIL;
        *type = p->type;
        *data = reinterpret_cast<const BYTE*>(p->size);
        *size = sizeof(p->size);
        return S_OK;
    }
    // Answers the recorded field twice, through the pointer and as the result, so both always
    // agree. With 1 the partial synchronisation restores the recorded paper, with 0 it leaves the
    // paper as it is.
    LONG GetDmeValues(WORD* paperSize, LONG* field) override {
        *paperSize = recordedPaper;
        *field = recordedField;
        return recordedField;
    }

    // Reading through operator[] adds an empty "DMFields" entry when there is none, and that reads
    // as 0. A test that wants to know whether the mask exists must therefore ask count() and not
    // call this first.
    DWORD Fields() { return static_cast<DWORD>(std::strtoll(values["DMFields"].c_str(), 0, 10)); }

    std::map<std::string, std::string> values;
    std::map<std::string, int> writes;
    std::string refused;
    std::vector<Paper> papers;
    WORD recordedPaper = 0;
    LONG recordedField = 0;

  private:
    // The pointer leads into "papers" and is null for other features and unknown names. Where two
    // papers share a name, the first one answers.
    const Paper* Find(const std::string& feature, const std::string& option) const {
        if (feature != "PaperSize") return nullptr;
        for (const Paper& p : papers)
            if (p.name == option) return &p;
        return nullptr;
    }
};

// The members are built in the order they are declared: modify_ is given the address of manager_,
// so manager_ has to come first. GoogleTest makes a new fixture for each test, but the cases of a
// table inside one test share it and must reset what they change.
class ModifyDevmodeTest : public ::testing::Test {
  protected:
    // The core driver kind is set through a free function and is no part of the fixture. The
    // collation test switches it to PostScript, so it is put back here or later tests would run
    // with the wrong kind.
    void TearDown() override { SetCoreDriverKind(kCoreDriverUnidrv); }
    void Country(const char16_t* code) { PfSetMachineSetting(u"LocaleCountry", code); }

    TestMachine machine_;
    MapManager manager_;
    CModifyDevmode modify_{&manager_};
};

// The argument names the feature to be derived from the other one. In the third case PCL and
// country 7 force "Bitmap" although the maker's "UsePrinterFont" would give "SubDev", as it does
// for country 44. In the seventh, country 359 first turns the public option into "Bitmap", and the
// maker's feature then follows to "UseTrueTypeFont". The "GWL" case with country 30 keeps both
// values.
TEST_F(ModifyDevmodeTest, TrueTypeOptionBothWays) {
    struct Case {
        const char* feature;
        const char* ttOption;
        const char* trueTypeFont;
        const char* pdl;
        const char16_t* country;
        const char* wantTT;
        const char* wantFont;
    } cases[] = {
        // Apply: the public option from the maker's feature.
        {"TTOption", "SubDev", "UseTrueTypeFont", "PS", u"44", "Bitmap", "UseTrueTypeFont"},
        {"TTOption", "Bitmap", "UsePrinterFont", "PCL", u"44", "SubDev", "UsePrinterFont"},
        {"TTOption", "SubDev", "UsePrinterFont", "PCL", u"7", "Bitmap", "UsePrinterFont"},
        // First display: the maker's feature from the public option.
        {"TrueTypeFont", "SubDev", "UsePrinterFont", "PCL", u"44", "SubDev", "UsePrinterFont"},
        {"TrueTypeFont", "SubDev", "UseTrueTypeFont", "PCL", u"44", "SubDev",
         "UseTrueTypeFontReplacePrinterFont"},
        {"TrueTypeFont", "Download", "UsePrinterFont", "PCL", u"44", "Download", "UseTrueTypeFont"},
        // The bitmap countries' PCL text forces the public option first.
        {"TrueTypeFont", "SubDev", "UsePrinterFont", "PCL", u"359", "Bitmap", "UseTrueTypeFont"},
        {"TrueTypeFont", "SubDev", "UsePrinterFont", "GWL", u"30", "SubDev", "UsePrinterFont"},
    };
    for (const Case& c : cases) {
        Country(c.country);
        // Assigning the whole map drops what the previous case left or had derived, so a case
        // cannot pass on an old result.
        manager_.values = {
            {"TTOption", c.ttOption}, {"TrueTypeFont", c.trueTypeFont}, {"PDLKind", c.pdl}};
        EXPECT_TRUE(modify_.SyncTrueTypeOption(c.feature)) << c.feature << " " << c.ttOption;
        EXPECT_EQ(manager_.values["TTOption"], c.wantTT) << c.feature << " " << c.trueTypeFont;
        EXPECT_EQ(manager_.values["TrueTypeFont"], c.wantFont) << c.feature << " " << c.ttOption;
    }
    EXPECT_FALSE(modify_.SyncTrueTypeOption("Other"));
    // The source feature is gone, so there is nothing to derive "TTOption" from, and the step must
    // report that instead of keeping the old value silently.
    manager_.values.erase("TrueTypeFont");
    EXPECT_FALSE(modify_.SyncTrueTypeOption("TTOption"));
}

TEST_F(ModifyDevmodeTest, TraysFollowOnlyUnderApplicationSelection) {
    manager_.values = {
        {"PaperTraySelectionMethod", "Printer"}, {"InputBin", "Tray1"}, {"DefaultSource", "Tray2"}};
    EXPECT_TRUE(modify_.SyncInputBin("InputBin"));
    EXPECT_TRUE(modify_.SyncInputBin("DefaultSource"));
    // The two trays differ, yet both calls succeed without a write: under printer selection, being
    // out of step is a valid state and not an error.
    EXPECT_EQ(manager_.writes.size(), 0u);

    manager_.values["PaperTraySelectionMethod"] = "Application";
    manager_.values["DefaultSource"] = "FormSource";
    EXPECT_TRUE(modify_.SyncInputBin("InputBin"));  // the form source is not a public bin
    EXPECT_EQ(manager_.values["InputBin"], "Tray1");
    // The form source travels one way. From "InputBin" it is copied to "DefaultSource", while the
    // opposite direction above left "InputBin" at "Tray1".
    manager_.values["InputBin"] = "FormSource";
    manager_.values["DefaultSource"] = "Tray2";
    EXPECT_TRUE(modify_.SyncInputBin("DefaultSource"));
    EXPECT_EQ(manager_.values["DefaultSource"], "FormSource");
    manager_.values.erase("PaperTraySelectionMethod");
    EXPECT_FALSE(modify_.SyncInputBin("InputBin"));
}

// Grey output is still "Color" to the application when halftone printing is on, as the first case
// shows; with halftone off it becomes "Mono". When the application specifies the colour itself,
// halftone no longer lifts grey to "Color". The colour limit acts before all this: "Color" is
// rewritten to "Gray", which then yields "Mono".
TEST_F(ModifyDevmodeTest, ColourModeFromOutputColour) {
    struct Case {
        const char* output;  // null: unreadable
        const char* halftone;
        const char* appColor;
        const char* limit;
        const char* wantMode;
        const char* wantOutput;
    } cases[] = {
        {"Gray", "On", "Off", "Off", "Color", "Gray"},
        {"Gray", "Off", "Off", "Off", "Mono", "Gray"},
        {"Color", "Off", "Off", "Off", "Color", "Color"},
        {"Color", "Off", "Off", "On", "Mono", "Gray"},  // limited to grey first
        {"Gray", "On", "On", "Off", "Mono", "Gray"},
        {nullptr, "Off", "Off", "On", "Mono", nullptr},  // unreadable counts as grey
    };
    for (const Case& c : cases) {
        manager_.values = {{"HalftonePrint", c.halftone},
                           {"ApplicationSpecifyDmColor", c.appColor},
                           {"LimitColorMode", c.limit}};
        if (c.output) manager_.values["OutputColor"] = c.output;
        EXPECT_TRUE(modify_.SyncColorMode()) << (c.output ? c.output : "-") << c.halftone;
        EXPECT_EQ(manager_.values["ColorMode"], c.wantMode) << (c.output ? c.output : "-");
        // Asks count() first, because operator[] would create the entry whose absence the
        // unreadable case has to show.
        EXPECT_EQ(manager_.values.count("OutputColor") ? manager_.values["OutputColor"] : "-",
                  c.wantOutput ? c.wantOutput : "-");
    }
    manager_.values = {{"OutputColor", "Gray"}, {"ApplicationSpecifyDmColor", "Off"}};
    EXPECT_FALSE(modify_.SyncColorMode());  // "HalftonePrint" is needed
}

TEST_F(ModifyDevmodeTest, OutputColourFromTheApplicationsColour) {
    // The application chose monochrome: the maker's colour follows.
    manager_.values = {{"ApplicationSpecifyDmColor", "On"},
                       {"OutputColor", "Color"},
                       {"ColorMode", "Mono"},
                       {"DMFields", std::to_string(DM_COLOR)}};
    // "LimitColorMode" is absent up to here and the step still succeeds, so a limit that cannot be
    // read counts as no limit.
    EXPECT_TRUE(modify_.SyncOutputColor());
    EXPECT_EQ(manager_.values["OutputColor"], "Gray");
    // Without the colour field the application chose nothing.
    manager_.values["OutputColor"] = "Color";
    manager_.values["DMFields"] = "0";
    EXPECT_TRUE(modify_.SyncOutputColor());
    EXPECT_EQ(manager_.values["OutputColor"], "Color");
    // A limited colour mode switches the application's choice off and
    // derives the public colour.
    manager_.values["LimitColorMode"] = "On";
    manager_.values["HalftonePrint"] = "Off";
    // Values carry over from the steps above. The limit takes precedence over the application: its
    // switch goes to "Off", the output turns grey, and the public colour is then derived from
    // that, which is why "HalftonePrint" has to be present by now.
    EXPECT_TRUE(modify_.SyncOutputColor());
    EXPECT_EQ(manager_.values["ApplicationSpecifyDmColor"], "Off");
    EXPECT_EQ(manager_.values["OutputColor"], "Gray");
    EXPECT_EQ(manager_.values["ColorMode"], "Mono");
}

// Both steps edit bits of one mask and must leave the others alone. DM_SCALE is 0x10 and DM_COPIES
// 0x100, so the mask goes from 0x110 to 0x100 when zoom is withheld from the application, and back
// to 0x110 when it is applied.
TEST_F(ModifyDevmodeTest, ZoomAndIcmMethodChangeTheirFieldBits) {
    manager_.values = {{"ApplyZoomToApplication", "Off"},
                       {"DMFields", std::to_string(DM_SCALE | DM_COPIES)}};
    EXPECT_TRUE(modify_.SyncZoom());
    EXPECT_EQ(manager_.Fields(), DM_COPIES);
    manager_.values["ApplyZoomToApplication"] = "On";
    EXPECT_TRUE(modify_.SyncZoom());
    EXPECT_EQ(manager_.Fields(), DM_COPIES | DM_SCALE);

    struct Case {
        const char* pdl;
        const char* graphics;
        const char* adjustment;
        const char* want;
    } cases[] = {
        {"GWL", "General", "ICMAdjustment", "None"},
        {"GWL", "Photo", "ICMAdjustment", "System"},
        {"PCL", "General", "Other", "None"},
    };
    for (const Case& c : cases) {
        // "Device" is the result of none of the cases, so the expected text can only come from a
        // write. The mask starts at 0 to show that the field bit is set even when the method
        // becomes "None".
        manager_.values = {{"ICMMethod", "Device"},
                           {"PDLKind", c.pdl},
                           {"GraphicsMode", c.graphics},
                           {"ImageAdjustmentMode", c.adjustment},
                           {"DMFields", "0"}};
        EXPECT_TRUE(modify_.SyncIcmMethod());
        EXPECT_EQ(manager_.values["ICMMethod"], c.want) << c.pdl << c.graphics;
        EXPECT_EQ(manager_.Fields(), DM_ICMMETHOD);
    }
    // The field mask cannot be read: the step fails without writing it.
    manager_.values.erase("DMFields");
    EXPECT_FALSE(modify_.SyncIcmMethod());
    EXPECT_FALSE(modify_.SyncZoom());
    EXPECT_EQ(manager_.values.count("DMFields"), 0u);
}

// Collation loses its field bit when spooling, hard disk and RAM disk all read "False"; a single
// one that does not is enough to keep it. The cases run through the complete synchronisation,
// which also writes the paper size again.
TEST_F(ModifyDevmodeTest, CollateNeedsSpoolingOrPrinterStorage) {
    SetCoreDriverKind(kCoreDriverPostScript);
    struct Case {
        const char* spool;
        const char* hardDisk;  // null: not readable
        const char* ramDisk;
        bool collateKept;
    } cases[] = {
        {"False", "False", "False", false}, {"False", "True", "False", true},
        {"False", "False", "True", true},   {"True", "False", "False", true},
        {"False", nullptr, "False", true},  // an unreadable hard disk is not "False"
    };
    for (const Case& c : cases) {
        manager_.values = {{"Collate", "On"},
                           {"MetafileSpool", c.spool},
                           {"RamDisk", c.ramDisk},
                           {"PaperSize", "A4"},
                           {"DMFields", std::to_string(DM_COLLATE | DM_COPIES)}};
        if (c.hardDisk) manager_.values["HardDisk"] = c.hardDisk;
        EXPECT_TRUE(modify_.SyncPublicDevmodeAll()) << c.spool;
        EXPECT_EQ((manager_.Fields() & DM_COLLATE) != 0, c.collateKept)
            << c.spool << (c.hardDisk ? c.hardDisk : "-") << c.ramDisk;
        EXPECT_EQ(manager_.writes["PaperSize"], 1);  // re-applied
        // The counters add up over the cases, so without this the second case would see two writes
        // of "PaperSize" and fail.
        manager_.writes.clear();
    }
    // With collation off the step ends successfully before it needs the spooling option. The same
    // call with "On" fails, since that option is then required and missing.
    manager_.values = {{"Collate", "Off"}};
    EXPECT_TRUE(modify_.SyncCollateAndSpool(nullptr));
    manager_.values = {{"Collate", "On"}};
    EXPECT_FALSE(modify_.SyncCollateAndSpool(nullptr));  // "MetafileSpool" is needed
}

// With the paper information handling on, the length and width bits join the paper-size bit: 0x2
// becomes 0x2, 0x4 and 0x8 together, which is 0xE. Once the manager refuses to store "PaperSize",
// the step as well as the plain re-application must report failure.
TEST_F(ModifyDevmodeTest, PaperSizeUniKeepsLengthAndWidthWhenAsked) {
    manager_.values = {{"PaperSize", "A4"},
                       {"ChangePaperInfoHandling", "On"},
                       {"DMFields", std::to_string(DM_PAPERSIZE)}};
    EXPECT_TRUE(modify_.SyncPaperSizeUni());
    EXPECT_EQ(manager_.Fields(), DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    manager_.refused = "PaperSize";
    EXPECT_FALSE(modify_.SyncPaperSizeUni());
    EXPECT_FALSE(modify_.ReapplyPaperSize());
}

// A paper matches when its form number, width and length all agree. Micrometres are divided by 100
// and the rest is dropped: 210000 and 210099 both give 2100, 209999 gives 2099 and 210100 gives
// 2101. "Other" carries the right number but a width of 1000 tenths, so a search that looked at
// the number alone would stop at the wrong paper.
TEST_F(ModifyDevmodeTest, FormMatchingDropsFractionsOfATenth) {
    struct Case {
        LONG widthMicrons;
        const char* formId;
        DWORD type;
        bool found;
    } cases[] = {
        {210000, "9", kADT_SIZE, true},  {210099, "9", kADT_SIZE, true},
        {209999, "9", kADT_SIZE, false}, {210100, "9", kADT_SIZE, false},
        {210000, "8", kADT_SIZE, false}, {210000, "", kADT_SIZE, false},
        {210000, "9", kADT_LONG, false},
    };
    manager_.values = {{"PaperLength", "2970"}, {"PaperWidth", "2100"}};
    for (const Case& c : cases) {
        manager_.papers = {{"Other", "9", {100000, 297000}},
                           {"A4", c.formId, {c.widthMicrons, 297000}}};
        manager_.papers[1].type = c.type;
        std::string option;
        EXPECT_EQ(modify_.FindPaperSizeOption(DMPAPER_A4, option), c.found)
            << c.widthMicrons << " " << c.formId;
        if (c.found) {
            EXPECT_EQ(option, "A4");
        }
    }
    // The public length is a 16-bit field: only its low 16 bits count.
    manager_.values["PaperLength"] = std::to_string(2970 + 65536);
    manager_.papers = {{"A4", "9", {210000, 297000}}};
    std::string option;
    EXPECT_TRUE(modify_.FindPaperSizeOption(DMPAPER_A4, option));
}

// The public paper number says Letter while the recorded one says A4, and the public length and
// width are those of A4. The recorded number therefore finds the option through the form matching.
// The font, tray and colour values are there for the other steps of the partial synchronisation.
TEST_F(ModifyDevmodeTest, FirstDisplayRestoresThePaperTheApplicationAskedFor) {
    manager_.values = {{"dmPaperSize", std::to_string(DMPAPER_LETTER)},
                       {"PaperLength", "2970"},
                       {"PaperWidth", "2100"},
                       {"PaperSize", "Letter"},
                       {"TTOption", "SubDev"},
                       {"TrueTypeFont", "UsePrinterFont"},
                       {"PaperTraySelectionMethod", "Printer"},
                       {"OutputColor", "Color"},
                       {"HalftonePrint", "On"}};
    manager_.papers = {{"A4", "9", {210000, 297000}}};
    manager_.recordedPaper = DMPAPER_A4;
    manager_.recordedField = 1;
    EXPECT_TRUE(modify_.SyncPublicDevmodePartial());
    EXPECT_EQ(manager_.values["PaperSize"], "A4");

    // Without a recorded replacement the paper stays.
    manager_.values["PaperSize"] = "Letter";
    manager_.recordedField = 0;
    EXPECT_TRUE(modify_.SyncPublicDevmodePartial());
    EXPECT_EQ(manager_.values["PaperSize"], "Letter");

    // A custom size takes the public length and width.
    manager_.values["PaperSize"] = "SpecifySize";
    EXPECT_TRUE(modify_.SyncPublicDevmodePartial());
    EXPECT_EQ(manager_.values["CustomPageWidth"], "2100");
    EXPECT_EQ(manager_.values["CustomPageLength"], "2970");

    // The cast selects the constructor that takes a manager pointer. Without a manager the calls
    // must fail cleanly instead of reaching through the null pointer.
    CModifyDevmode none(static_cast<IDeviceModelMgr*>(nullptr));
    EXPECT_FALSE(none.SyncPublicDevmodePartial());
    std::string text = "preset";
    EXPECT_EQ(none.GetOptionString("PaperSize", text), E_FAIL);
}

// The core driver's own spooling option, as the PostScript helper answers it.
class SpoolingCore : public IPrintCoreHelperUni {
  public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The object lives on the test's stack, so references are not counted and Release never
    // deletes it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetOption(const DEVMODEW* devmode, DWORD size, LPCSTR feature,
                      LPCSTR* option) override {
        // The caller must pass the full DEVMODE size, public part plus private part. The
        // structures below have no private part, so the sum is sizeof(DEVMODEW).
        EXPECT_EQ(size, DWORD{devmode->dmSize} + devmode->dmDriverExtra);
        if (spooling == nullptr || std::string(feature) != "%MetafileSpooling") return E_FAIL;
        *option = spooling;
        return S_OK;
    }
    HRESULT SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, DWORD*,
                       DWORD*) override {
        return E_FAIL;
    }
    HRESULT EnumFeatures(LPCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT EnumOptions(LPCSTR, LPCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetFontSubstitution(LPCWSTR, LPCWSTR*) override { return E_NOTIMPL; }
    HRESULT SetFontSubstitution(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT CreateInstanceOfMSXMLObject(REFCLSID, IUnknown*, DWORD, REFIID, LPVOID*) override {
        return E_NOTIMPL;
    }
    // Null makes GetOption fail and leave the caller's pointer as it was.
    const char* spooling = nullptr;
};

// Over the light settings access, as the DEVMODE handler runs it: the
// printer's storage from printer data, collation from the public DEVMODE,
// spooling from the PostScript core driver.
TEST(ModifyDevmodeLite, CollateFollowsTheCoreDriversSpooling) {
    // Both storage features default to "False" and nothing is stored for them yet, so in the table
    // below spooling alone decides whether collation stays.
    persisttest::PrinterModel printer(R"(*Feature: HardDisk
{
    *OEMDataType: PRINTERDATA
    *DefaultOption: False
    *Option: False
    *Option: True
}
*Feature: RamDisk
{
    *OEMDataType: PRINTERDATA
    *DefaultOption: False
    *Option: False
    *Option: True
}
)");
    struct Case {
        const char* spooling;  // null: the helper cannot say
        SHORT collate;         // 1 on, 0 off
        bool collateKept;
    } cases[] = {
        {"False", 1, false},
        {"True", 1, true},
        {nullptr, 1, false},  // the "Collate" value "On" stands in: not "True"
        {"False", 0, true},   // nothing to keep in step without collation
    };
    for (const Case& c : cases) {
        DEVMODEW dm{};
        dm.dmSize = sizeof(DEVMODEW);
        dm.dmCollate = c.collate;
        dm.dmFields = DM_COLLATE | DM_COPIES;
        SpoolingCore core;
        core.spooling = c.spooling;
        // The access object works on the caller's DEVMODE, so the test reads the changed field
        // bits straight from "dm" and not through the manager.
        CDMLiteAccess lite(printer.printer(), printer.description(), &dm, nullptr, &core);
        ASSERT_TRUE(lite.Initialize(false));
        CModifyDevmode modify(&lite);
        EXPECT_TRUE(modify.SyncCollateAndSpool(&core)) << (c.spooling ? c.spooling : "-");
        EXPECT_EQ((dm.dmFields & DM_COLLATE) != 0, c.collateKept)
            << (c.spooling ? c.spooling : "-") << c.collate;
        EXPECT_EQ(dm.dmFields & DM_COPIES, DM_COPIES);
    }
    // A printer with a hard disk keeps collation without spooling.
    ASSERT_TRUE(SetPrinterDataString(printer.printer(), u"DriverSettings", u"HardDisk", u"True"));
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmCollate = 1;
    dm.dmFields = DM_COLLATE;
    SpoolingCore core;
    core.spooling = "False";
    CDMLiteAccess lite(printer.printer(), printer.description(), &dm, nullptr, &core);
    ASSERT_TRUE(lite.Initialize(false));
    EXPECT_TRUE(CModifyDevmode(&lite).SyncCollateAndSpool(&core));
    EXPECT_EQ(dm.dmFields, DM_COLLATE);
}

}  // namespace
