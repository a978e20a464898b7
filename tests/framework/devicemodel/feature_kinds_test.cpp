// The feature kinds that compute or mirror their current option and those
// with computed defaults, through a real manager over a small description on
// both core drivers (and, for the pure computations, over a manager whose
// answers the test gives).

#include "framework/devicemodel/features/feature_kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com_object.h"
#include "device_model_test_support.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/current_user_reg_access.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/com.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/msgbox.h"
#include "platform/printcore.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;

// @MACRO@ is replaced by the input-bin macro when a test asks for it.
const char kDescription[] = R"(*ModelName: "Kinds Test"
*RegSubKey: "KindsTest\Print Driver Data"
*CustomizedDriver: True
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "lc450str.dll"
    }
}
*DefaultStringDLL: StringRes
@MACRO@
*Feature: InputBin
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: BinA
    *Option: BinA
    {
        *PPDKeywordMap: Upper
        *GPDKeywordMap: Upper
    }
    *Option: BinB
    {
        *PPDKeywordMap: Lower
        *GPDKeywordMap: Lower
    }
    *Option: BinC
    {
        *PPDKeywordMap: Lower
        *GPDKeywordMap: Lower
    }
}
*Feature: DefaultSource
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Auto
    *Option: Auto
    *Option: Manual
    *Option: FormSource
}
*Feature: WarningDisplaying
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: NotShow
    *Option: Show
    *Option: NotShow
}
*Feature: PDLKind
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: PCL
    *Option: PCL
    *Option: PS
}
*Feature: TTOption
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Download
    *Option: Download
    *Option: Bitmap
    *Option: SubDev
}
*Feature: TrueTypeFont
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: UsePrinterFont
    *Option: UseTrueTypeFont
    *Option: UseTrueTypeFontReplacePrinterFont
    *Option: UsePrinterFont
}
*Feature: RegionalPaperSetting
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Inch
    *Option: Legal13
    *Option: Mm
    *Option: Kai
    *Option: Legal
    *Option: Inch
}
*Feature: SwitchPaperSize
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: GCO
    *Option: Taiwan
    *Option: GCO
}
*Feature: Units
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Inches
    *Option: Millimeter
    *Option: Inches
}
*Feature: pfsst_FeatureSet
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: ZQ
    *Option: ZQ
    *Option: Other
}
*Feature: AccountingSystem
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Tracking
    *Option: Standard
    *Option: Tracking
}
*Feature: IndependentScaling
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: MarginShiftPosition
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *CustomizeFlag: NotChange
    *CustomizedDefault: NoShift
    *DefaultOption: NoShift
    *Option: NoShift
    *Option: Portrait_Left
}
*Feature: Duplex
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *CustomizeFlag: NotChange
    *CustomizedDefault: Off
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: wmLogfont
{
    *OEMDataType: TEMPORARY
    *DataType: BYTE(92)
    *DefaultOption: 00
}
*Feature: SpecialPagesSummary
{
    *OEMDataType: TEMPORARY
    *DataType: @SPDATATYPE@
    *DefaultOption: 00
}
*Feature: FormFolder
{
    *OEMDataType: TEMPORARY
    *DataType: STR(260)
    *DefaultOption: none
}
)";

// Takes the place of @MACRO@ in the description. Its return value names BinB, so the search for a
// bin that serves a slot passes over BinB and reaches BinC, which has the same keyword.
const char kHcfMacro[] = R"(*ConstraintMacro: CM_InputBin_CannotSelectWhen_HCFTray
{
    *Return: .BinB
})";

// The PostScript core's side of the input-bin tests. Upper and Lower match the bins'
// *PPDKeywordMap values, while no bin maps to Large, which gives the tests a slot that cannot be
// turned back into a bin.
const char kPpd[] = R"(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageEncoding: ISOLatin1
*LanguageVersion: English
*ModelName: "Kinds PS"
*ShortNickName: "Kinds PS"
*NickName: "Kinds PS"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*OpenUI *PageSize/Paper Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*PaperDimension A4/A4: "595 842"
*ImageableArea A4/A4: "12 12 583 830"
*OpenUI *InputSlot/Paper Source: PickOne
*DefaultInputSlot: Upper
*InputSlot Upper/Upper Tray: ""
*InputSlot Lower/Lower Tray: ""
*InputSlot Large/Large Capacity Feeder: ""
*CloseUI: *InputSlot
)";

// The Unidrv counterpart, with the same Upper and Lower slot names as the bins' *GPDKeywordMap
// values. A bin could therefore be matched to a slot here too, so a slot that stays put is not
// explained by a missing keyword.
const char kGpd[] = R"(*GPDSpecVersion: "1.0"
*GPDFileName: "kinds.gpd"
*ModelName: "Kinds"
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
}
*Feature: InputSlot
{
    *Name: "Paper Source"
    *DefaultOption: Upper
    *Option: Upper
    {
        *Name: "Upper"
    }
    *Option: Lower
    {
        *Name: "Lower"
    }
}
)";

// Replaces the first occurrence and does nothing when the marker is absent. That is enough here
// because each marker stands once in kDescription; a second use of the same marker would stay in
// the text.
void Replace(std::string& text, const std::string& marker, const std::string& with) {
    const size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), with);
}

// What a test may vary before the machine is built. Everything here is consumed by
// KindsContext::Start, so changing a field afterwards has no effect on a running context.
struct KindsSetup {
    PfCoreDriverKind kind = PfCoreDriverKind::PostScript;
    // Puts kHcfMacro into the description; otherwise the marker is replaced by nothing.
    bool hcfMacro = false;
    // The driver's pre-configuration file; empty: the driver has none.
    std::string cfg;
    // Machine locale settings; empty: the machine's defaults.
    std::u16string country;
    // Goes into LocaleMeasure: "0" makes the default of Units Millimeter, "1" makes it Inches.
    std::u16string measure;
    // The *DataType text of SpecialPagesSummary, which decides the size of its default record:
    // "BYTE(40)" gives 40 bytes, while a plain "BYTE" or "BYTE(0)" gives 8283.
    std::string specialPagesDataType = "BYTE(40)";
};

// One printer over the description: a fresh machine, the printer, the
// core-driver helper and the manager.
class KindsContext {
  public:
    KindsContext() = default;
    // The destructor closes a raw printer handle and releases a raw interface pointer, so a copy
    // would give both back twice.
    KindsContext(const KindsContext&) = delete;
    KindsContext& operator=(const KindsContext&) = delete;
    ~KindsContext() {
        // The manager goes first: its models hold the helper and the printer.
        manager.reset();
        // Either may still be null if Start stopped at a failed assertion, so a half-built context
        // can be destroyed as well.
        if (printer != nullptr) ClosePrinter(printer);
        if (helper_ != nullptr) helper_->Release();
    }

    // Builds the context in the order its parts depend on each other: locale settings, the
    // installed and opened printer, the description, the core-driver helper with its DEVMODE, and
    // last the manager's own start, which needs all of them.
    void Start(const KindsSetup& s = {}) {
        // Settings are read once per root: they go in before anything reads.
        if (!s.country.empty()) PfSetMachineSetting(u"LocaleCountry", s.country);
        if (!s.measure.empty()) PfSetMachineSetting(u"LocaleMeasure", s.measure);
        std::vector<TestDriverFile> files;
        // The pre-configuration is installed as one of the driver's files, so it has to be in the
        // list before InstallPrinter runs. Without a text the list stays empty and the driver has
        // no such file.
        if (!s.cfg.empty()) files.emplace_back(u"kinds.cfg", dmtest::Crlf(s.cfg));
        ASSERT_TRUE(dmtest::OpenWithAllAccess(
            machine_.InstallPrinter(u"Kinds Printer", u"Kinds Driver", files), &printer));

        // Works on a copy of the template, so the markers are there again for the next context.
        std::string text = kDescription;
        Replace(text, "@MACRO@", s.hcfMacro ? kHcfMacro : "");
        Replace(text, "@SPDATATYPE@", s.specialPagesDataType);
        description_ = dmtest::DescribeText(machine_, text, true);

        // The core kind picks the file name and its text together; a GPD handed to the PostScript
        // helper, or a PPD to the Unidrv one, would not describe a printer to it.
        const bool unidrv = s.kind == PfCoreDriverKind::Unidrv;
        manager = std::make_unique<CDeviceModelMgr>();
        ASSERT_NO_FATAL_FAILURE(
            dmtest::ConnectCoreDriver(machine_, s.kind, unidrv ? u"kinds.gpd" : u"kinds.ppd",
                                      unidrv ? kGpd : kPpd, *manager, &helper_, devmode_));
        ASSERT_NO_FATAL_FAILURE(dmtest::StartManager(*manager, description_.get(), printer, 1));
    }

    // The public DEVMODE given to the manager as its source, not a copy. A field written through
    // this pointer is seen by the next read, which the DefaultSource test relies on.
    DEVMODEW* Devmode() { return reinterpret_cast<DEVMODEW*>(devmode_.data()); }

    // Reads through the manager, so a kind that computes or mirrors its option does so here. Such
    // a read can also change what is stored; use Stored to look without that effect.
    std::string Get(const char* feature) {
        std::string option;
        EXPECT_EQ(manager->GetOptionString(feature, option), S_OK) << feature;
        return option;
    }
    // Expects exactly S_OK. S_FALSE, which SetOption answers for a pinned feature, would count as
    // a failure here, so the pinning test calls the manager itself.
    void Set(const char* feature, const char* option) {
        EXPECT_EQ(manager->SetOptionString(feature, option), S_OK) << feature << " " << option;
    }
    // The stored option, past the kind's own read.
    std::string Stored(const char* feature) {
        auto* plugIn = dynamic_cast<CFeature_PlugIn*>(manager->FindFeature(feature));
        EXPECT_NE(plugIn, nullptr) << feature;
        const char* option = nullptr;
        // The qualified name switches off virtual dispatch: CFeature_PlugIn's own read runs even
        // when the object's class overrides it. The null test has to come first, since the cast
        // may have failed.
        if (plugIn == nullptr || plugIn->CFeature_PlugIn::GetOptionImpl(&option) != S_OK ||
            option == nullptr) {
            // Stands for a failed cast, a failed read or a null option alike, so a comparison with
            // a real option name fails and does not crash.
            return "<none>";
        }
        return option;
    }
    // The default as text ("<fail>" when it cannot be had).
    std::string Default(const char* feature) {
        // Asks the feature object for its DefaultOption attribute, which is where kinds with a
        // computed default work it out. The answer can change between two calls on the same
        // context, as it does once the accounting tool is installed.
        CFeature* object = manager->FindFeature(feature);
        EXPECT_NE(object, nullptr) << feature;
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (object == nullptr || object->GetAttribute("DefaultOption", &type, &data, &size) != S_OK)
            return "<fail>";
        return AttributeText(data, size);
    }

    // Declared before the private members, so without the explicit reset in the destructor it
    // would be destroyed after the description and the DEVMODE bytes it was given pointers to.
    std::unique_ptr<CDeviceModelMgr> manager;
    HANDLE printer = nullptr;

  private:
    TestMachine machine_;
    IUnknown* helper_ = nullptr;
    // Filled by ConnectCoreDriver, which hands the manager a pointer to these bytes. The vector
    // must not be resized while the manager lives, or that pointer would dangle.
    std::vector<BYTE> devmode_;
    // Owned here and lent to the manager as a raw pointer, so it has to outlive the manager.
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
};

// ---- Input bin ---------------------------------------------------------------------

TEST(FeatureKinds, InputBinWritesItsSlot) {
    KindsContext t;
    t.Start();
    // Makes sure the manager built the special class for this name; with an ordinary feature the
    // slot checks below would test nothing of this kind.
    ASSERT_NE(dynamic_cast<CFeature_InputBin*>(t.manager->FindFeature("InputBin")), nullptr);
    // BinB carries the PPD keyword Lower and BinA carries Upper, so setting the bin is expected to
    // move the core driver's InputSlot along with it.
    t.Set("InputBin", "BinB");
    EXPECT_EQ(t.Get("InputSlot"), "Lower");
    t.Set("InputBin", "BinA");
    EXPECT_EQ(t.Get("InputSlot"), "Upper");
}

TEST(FeatureKinds, InputBinFollowsASlotChangedBehindIt) {
    // One slot change made directly on InputSlot, with the bin and the slot expected once InputBin
    // has been read.
    struct Case {
        bool macro;
        const char* slot;
        const char* bin;    // read and stored
        const char* after;  // the slot after the read
    } const cases[] = {
        // The first bin (in keyword order) that maps to the slot.
        {false, "Lower", "BinB", "Lower"},
        // The macro rules BinB out: the next bin for the slot.
        {true, "Lower", "BinC", "Lower"},
        // No bin serves the slot: the bin stays and the slot follows it.
        {false, "Large", "BinA", "Upper"},
        {true, "Large", "BinA", "Upper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slot) + (c.macro ? " with macro" : ""));
        // The macro is part of the description text, which is fixed at Start, so each case needs a
        // context of its own.
        KindsContext t;
        KindsSetup s;
        s.hcfMacro = c.macro;
        t.Start(s);
        // Brings bin and slot into a known agreement, BinA with Upper, before the slot alone is
        // changed.
        t.Set("InputBin", "BinA");
        t.Set("InputSlot", c.slot);
        // This read has to come first, because it is what brings the two back into line. For Large
        // it finds no bin, answers BinA and sets the slot to Upper again; looking at the stored
        // bin or the slot earlier would show the state before that.
        EXPECT_EQ(t.Get("InputBin"), c.bin);
        EXPECT_EQ(t.Stored("InputBin"), c.bin);
        EXPECT_EQ(t.Get("InputSlot"), c.after);
    }
}

TEST(FeatureKinds, InputBinInADevmodeAnswersTheBinItStores) {
    KindsContext t;
    t.Start();
    DEVMODEW* devmode = t.Devmode();
    // The public part and the driver's private part together; the private options lie beyond
    // dmSize, so a size of dmSize alone would cut them off.
    const DWORD size = devmode->dmSize + devmode->dmDriverExtra;
    ASSERT_EQ(t.manager->SetOptionInDevmode(devmode, size, "InputSlot", "Lower"), S_OK);
    const char* option = nullptr;
    ASSERT_EQ(t.manager->GetOptionFromDevmode(devmode, size, "InputBin", &option), S_OK);
    EXPECT_STREQ(option, "BinB");
    auto* bin = dynamic_cast<CFeature_PlugIn*>(t.manager->FindFeature("InputBin"));
    ASSERT_NE(bin, nullptr);
    // Reads the same DEVMODE without the kind's own logic. BinB found here means that the read
    // above wrote its answer into the block and did not merely return it.
    ASSERT_EQ(bin->CFeature_PlugIn::GetOptionFromDevmodeImpl(devmode, size, &option), S_OK);
    EXPECT_STREQ(option, "BinB");
    // The slot keeps Lower, since a bin that serves it was found and there was nothing to move
    // back.
    ASSERT_EQ(t.manager->GetOptionFromDevmode(devmode, size, "InputSlot", &option), S_OK);
    EXPECT_STREQ(option, "Lower");
}

TEST(FeatureKinds, InputBinOnUnidrvLeavesTheSlotAlone) {
    KindsContext t;
    KindsSetup s;
    s.kind = PfCoreDriverKind::Unidrv;
    t.Start(s);
    // The starting slot is taken from the core driver and not assumed, so the check holds whatever
    // its default is.
    const std::string slot = t.Get("InputSlot");
    t.Set("InputBin", "BinB");
    EXPECT_EQ(t.Get("InputSlot"), slot);
    // Now the two disagree on purpose: the slot is Lower while BinA maps to Upper. Neither setting
    // nor reading the bin brings them together under Unidrv, unlike under the PostScript core.
    t.Set("InputSlot", "Lower");
    t.Set("InputBin", "BinA");
    EXPECT_EQ(t.Get("InputBin"), "BinA");
    EXPECT_EQ(t.Get("InputSlot"), "Lower");
}

// ---- Default source, margin shift, independent scaling -------------------------------

TEST(FeatureKinds, DefaultSourceFollowsThePublicFormSource) {
    KindsContext t;
    t.Start();
    t.Set("DefaultSource", "Manual");
    EXPECT_EQ(t.Get("DefaultSource"), "Manual");
    // Written straight into the public DEVMODE, past the manager, the way a change of the public
    // part from elsewhere would arrive.
    t.Devmode()->dmDefaultSource = kDefaultSourceFormSource;
    EXPECT_EQ(t.Get("DefaultSource"), "FormSource");
    // The public field only overrides the answer. The user's own choice stays stored, in contrast
    // to InputBin, which stores the bin it works out.
    EXPECT_EQ(t.Stored("DefaultSource"), "Manual");
    // A DEVMODE too short to hold the field is not read.
    DEVMODEW copy = *t.Devmode();
    const char* option = nullptr;
    CFeature* feature = t.manager->FindFeature("DefaultSource");
    ASSERT_EQ(feature->GetOptionFromDevmode(&copy, sizeof(copy), &option), S_OK);
    EXPECT_STREQ(option, "FormSource");
    option = nullptr;
    // dmDeviceName alone takes 64 bytes (32 characters of 2 bytes), so 40 bytes end inside it,
    // well before dmDefaultSource. The full copy above did answer FormSource, so the size is the
    // only difference.
    const HRESULT shortRead = feature->GetOptionFromDevmode(&copy, 40, &option);
    // Leaves open whether the short read fails or answers another option; what it must not do is
    // report FormSource from a field outside the given size.
    EXPECT_FALSE(shortRead == S_OK && option != nullptr && std::strcmp(option, "FormSource") == 0);
}

TEST(FeatureKinds, MarginShiftIsNotPinnedButOthersAre) {
    KindsContext t;
    t.Start();
    DWORD result = 0;
    // MarginShiftPosition and Duplex both carry the NotChange flag and a customised default in the
    // description, so the different results come from the feature's kind and not from its data.
    EXPECT_EQ(t.manager->SetOption("MarginShiftPosition", "Portrait_Left", &result), S_OK);
    EXPECT_EQ(t.Get("MarginShiftPosition"), "Portrait_Left");
    // An ordinary feature under the same customisation stays pinned.
    EXPECT_EQ(t.manager->SetOption("Duplex", "On", &result), S_FALSE);
    // S_FALSE goes with an unchanged option: Duplex keeps its customised default.
    EXPECT_EQ(t.Get("Duplex"), "Off");
}

TEST(FeatureKinds, IndependentScalingNeedsThePreConfigurationToShowIt) {
    // The empty string stands for a driver without a pre-configuration file; the others become the
    // value of IndependentScaling.display. Only "2" lets the option be On.
    for (const char* display : {"", "0", "1", "2"}) {
        SCOPED_TRACE(display);
        KindsContext t;
        KindsSetup s;
        if (*display != '\0')
            s.cfg = std::string("[DEFAULT]\nIndependentScaling.display=") + display + "\n";
        t.Start(s);
        // Setting On is expected to succeed in all four cases, even where the option then reads
        // back as Off. A caller cannot tell from the result of the set that the choice did not
        // take effect.
        t.Set("IndependentScaling", "On");
        EXPECT_EQ(t.Get("IndependentScaling"), std::strcmp(display, "2") == 0 ? "On" : "Off");
    }
}

// ---- Warning display ---------------------------------------------------------------

class WarningDisplayTest : public ::testing::Test {
  protected:
    // The identifier comes from the opened printer, so the context has to be started first.
    void SetUp() override {
        t.Start();
        ASSERT_TRUE(GetPrinterId(t.printer, &id));
    }
    // Creates the printer's key under the current user, which the feature wants to find before it
    // writes a choice. The handle is closed at once; the key itself remains for the test.
    void MakePrinterUserKey() {
        std::u16string path;
        ASSERT_TRUE(GetPrinterUserKeyPath(t.printer, path));
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // False when there is no such value, which the tests use to check that nothing was written or
    // that a value was removed.
    bool Read(const std::u16string& name, std::u16string& text) {
        return CCurrentUserRegAccess(kPfDontShowAgainKey).ReadString(name, text);
    }

    KindsContext t;
    // Names the message box's own value below kPfDontShowAgainKey. With "IsInitialized" appended
    // it names a second value, which tells a choice already made from one never made.
    std::u16string id;
};

TEST_F(WarningDisplayTest, MirrorsTheMessageBoxChoice) {
    // Never written by the feature: the description's default.
    EXPECT_EQ(t.Get("WarningDisplaying"), "NotShow");

    // Two values decide the answer. With neither present the description's default holds; with
    // only the IsInitialized one the answer is Show; once the value named by the identifier exists
    // too, it is NotShow.
    CCurrentUserRegAccess choices(kPfDontShowAgainKey);
    ASSERT_TRUE(choices.WriteString(id + u"IsInitialized", u"On"));
    EXPECT_EQ(t.Get("WarningDisplaying"), "Show");
    // The message box's own tick, of any type, means "not shown".
    ASSERT_TRUE(choices.WriteDword(id, 1));
    EXPECT_EQ(t.Get("WarningDisplaying"), "NotShow");
    EXPECT_EQ(t.Stored("WarningDisplaying"), "NotShow");
}

TEST_F(WarningDisplayTest, SettingWritesOnlyBelowAnExistingPrinterKey) {
    std::u16string text;
    // The set reports success although the printer's user key is missing and neither value is
    // written.
    t.Set("WarningDisplaying", "NotShow");
    EXPECT_FALSE(Read(id, text));
    EXPECT_FALSE(Read(id + u"IsInitialized", text));

    MakePrinterUserKey();
    // The same call again, now with the key in place: "no" goes under the identifier and "On"
    // under the IsInitialized name.
    t.Set("WarningDisplaying", "NotShow");
    ASSERT_TRUE(Read(id, text));
    EXPECT_EQ(text, u"no");
    ASSERT_TRUE(Read(id + u"IsInitialized", text));
    EXPECT_EQ(text, u"On");
    EXPECT_EQ(t.Get("WarningDisplaying"), "NotShow");

    // The message box now stays silent; "Show" brings it back.
    PfResetMessageBoxes();
    // The message box is given the identifier as its value name, so it finds the "no" just written
    // and returns its default answer, IDOK, without being shown.
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"text", u"caption", MB_OK, IDOK, id.c_str()), IDOK);
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
    t.Set("WarningDisplaying", "Show");
    // Show removes the message box's value. The next read answers Show and not the description's
    // default NotShow, so the choice still counts as made.
    EXPECT_FALSE(Read(id, text));
    EXPECT_EQ(t.Get("WarningDisplaying"), "Show");
}

// ---- Finishing summary and zoom over a table manager ------------------------------------

// A manager that answers options and "PaperSize" attributes from tables.
class TableManager : public CDeviceModelMgr {
  public:
    // A feature missing from the table fails and leaves an empty string, so a test chooses between
    // an unreadable option and an option with a value simply by listing it or not.
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        auto it = options.find(feature);
        if (it == options.end()) {
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        // Paper sizes are the one feature with attributes here; a request for another fails as if
        // the description had none.
        if (feature != "PaperSize") return E_FAIL;
        auto it = dd.find({option, name});
        if (it == dd.end()) return E_FAIL;
        // Adds to what the caller's vector already holds and does not clear it.
        values.insert(values.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    // A sheet without margins.
    void Paper(const std::string& option, LONG width, LONG length) {
        // Both records are kept as text, as a description would give them. Paper("A4", 210000,
        // 297000) stores 210000 and 297000 as the dimension, and 297000, 0, 210000, 0 as the
        // imageable area, so the area covers the whole sheet.
        dd[{option, "PaperDimension"}] = {std::to_string(width), std::to_string(length)};
        dd[{option, "ImageableArea"}] = {std::to_string(length), "0", std::to_string(width), "0"};
    }

    // Read afresh on each call, so a test can change an entry and ask the same feature object
    // again.
    std::map<std::string, std::string> options;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> dd;
};

TEST(FeatureKinds, FunctionSettingsSummary) {
    using Options = std::map<std::string, std::string>;
    // The rows also fix which finishing wins when several are set: punch before staple, staple
    // before fold, interposer before stacker. An option that is not listed cannot be read and
    // counts as not set, so the empty row gives FS_Default.
    const struct {
        Options options;
        const char* summary;
    } cases[] = {
        {{}, "FS_Default"},
        {{{"OffsetStacking", "None"}, {"StapleInMenu", "Off"}, {"Stacker", "False"}}, "FS_Default"},
        // Offset beats staple; offset with punch is its own summary.
        {{{"OffsetStacking", "Job"}, {"StapleInMenu", "On"}}, "FS_Offset"},
        {{{"OffsetStacking", "Job"}, {"StapleInMenu", "On"}, {"PunchHoleInMenu", "2_Holes"}},
         "FS_Punch_Offset"},
        {{{"PunchHoleInMenu", "2_Holes"}, {"StapleInMenu", "On"}}, "FS_Punch"},
        {{{"StapleInMenu", "TopLeft"}, {"FoldingType", "BiFoldAndStapleMultiple"}}, "FS_Staple"},
        {{{"FoldingType", "BiFoldAndStapleMultiple"}}, "FS_SaddleStaple"},
        {{{"FoldingType", "BiFoldMutiple"}}, "FS_BiFold"},
        {{{"FoldingType", "CTriFoldSingleOutside"}}, "FS_CFold"},
        {{{"FoldingType", "ZTriFoldSingleInside"}}, "FS_ZFold"},
        {{{"FoldingType", "Other"}, {"Stacker", "True"}}, "FS_HCStacker"},
        // Each cover or separator from the interposer, but only when used.
        {{{"AddBackCover", "On"}, {"BackCoverTray", "Interposer"}, {"Stacker", "True"}},
         "FS_Interposer"},
        {{{"InsertSeparators", "True"}, {"SeparatorTray", "Interposer"}}, "FS_Interposer"},
        {{{"AddFrontCover", "On"}, {"FrontCoverTray", "Interposer"}}, "FS_Interposer"},
        {{{"AddFrontCover", "Off"}, {"FrontCoverTray", "Interposer"}}, "FS_Default"},
    };
    for (const auto& c : cases) {
        TableManager manager;
        manager.options = c.options;
        // Built by hand with an empty description entry: the summary is worked out from the
        // manager's other options alone.
        CFeature_FunctionSettings feature(&manager, nullptr, "FunctionSettings", DxdEntryRef(), 0);
        const char* option = nullptr;
        EXPECT_EQ(feature.GetOption(&option), S_OK);
        EXPECT_STREQ(option, c.summary) << c.summary;
    }
}

TEST(FeatureKinds, WarningDisplayWithoutPrinterIdentifierFails) {
    // Gives the test a registry of its own, so the check at the end is not disturbed by keys from
    // other tests.
    TestMachine machine;
    TableManager manager;  // no printer, so no identifier
    CFeature_WarningDisplaying feature(&manager, nullptr, "WarningDisplaying", DxdEntryRef(), 0);
    const char* option = nullptr;
    // The null output is refused before the identifier is looked up; otherwise this would answer
    // E_FAIL like the read below.
    EXPECT_EQ(feature.GetOptionImpl(nullptr), E_INVALIDARG);
    EXPECT_EQ(feature.GetOption(&option), E_FAIL);
    DWORD result = 0;
    EXPECT_EQ(feature.SetOption("NotShow", &result), E_FAIL);
    // The failed set left nothing behind, not even the key that holds the choices.
    EXPECT_FALSE(CCurrentUserRegAccess(kPfDontShowAgainKey).KeyExists());
}

TEST(FeatureKinds, ZoomValueFitsThePaperToTheOutputSize) {
    TableManager manager;
    manager.Paper("A4", 210000, 297000);
    manager.Paper("A3", 297000, 420000);
    // A4 to A3 is 297000 / 210000 = 1.4143 across and 420000 / 297000 = 1.4141 along, and both
    // come to 141 percent once the fraction is dropped.
    manager.options = {{"ApplicationZoom", "Off"}, {"PaperSize", "A4"}, {"OutputPaperSize", "A3"}};
    CFeature_SpecifyZoomValue feature(&manager, nullptr, "SpecifyZoomValue", DxdEntryRef(), 0);
    const char* option = nullptr;
    ASSERT_EQ(feature.GetOption(&option), S_OK);
    EXPECT_STREQ(option, "141");
    // The DEVMODE is not consulted for the computed answer.
    ASSERT_EQ(feature.GetOptionFromDevmode(nullptr, 0, &option), S_OK);
    EXPECT_STREQ(option, "141");

    // A percentage of five digits is answered whole.
    manager.Paper("Stamp", 2000, 3000);
    // Onto A3 the width would allow 297000 / 2000 = 148.5 times and the length 420000 / 3000 = 140
    // times. The smaller ratio is used so that the sheet fits both ways, which gives 14000
    // percent.
    manager.options["PaperSize"] = "Stamp";
    ASSERT_EQ(feature.GetOption(&option), S_OK);
    EXPECT_STREQ(option, "14000");

    // Without an output size there is nothing to fit to, and the read fails instead of falling
    // back to 100.
    manager.options.erase("OutputPaperSize");
    EXPECT_EQ(feature.GetOption(&option), E_FAIL);
    // With application zoom on (or unreadable) the stored value is read,
    // which this manager has none of.
    manager.options["ApplicationZoom"] = "On";
    EXPECT_NE(feature.GetOption(&option), S_OK);
}

// ---- Computed defaults ----------------------------------------------------------------

TEST(FeatureKinds, TrueTypeDefaultsOnAPclPrinter) {
    // The country alone decides until the pre-configuration has a Font_subst entry. Then TTOption
    // answers with the name of a TrueTypeFont option, which is not one of its own three, so code
    // that reads this default has to expect such a name.
    const struct {
        const char* country;
        const char* cfg;
        const char* ttOption;
        const char* trueType;
    } cases[] = {
        {"7", "", "Bitmap", "UseTrueTypeFont"},
        {"359", "", "Bitmap", "UseTrueTypeFont"},
        {"1", "", "SubDev", "UseTrueTypeFontReplacePrinterFont"},
        // The pre-configuration's default wins, and names both features.
        {"7", "[DEFAULT]\nFont_subst.default=2\nFont_subst.enforced=0\n", "UsePrinterFont",
         "UsePrinterFont"},
        {"7", "[DEFAULT]\nFont_subst.enforced=0\n", "UseTrueTypeFontReplacePrinterFont",
         "UseTrueTypeFontReplacePrinterFont"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.country) + " " + c.cfg);
        KindsContext t;
        KindsSetup s;
        // Together with PDLKind's default, PCL, the Unidrv core makes this the PCL case.
        s.kind = PfCoreDriverKind::Unidrv;
        s.country = Utf8ToWide(c.country);
        s.cfg = c.cfg;
        t.Start(s);
        // These are defaults and not current options; the description's own, Download and
        // UsePrinterFont, are replaced by the computed ones.
        EXPECT_EQ(t.Default("TTOption"), c.ttOption);
        EXPECT_EQ(t.Default("TrueTypeFont"), c.trueType);
    }
}

TEST(FeatureKinds, TrueTypeDefaultsElsewhereAreTheDescriptions) {
    KindsContext t;
    KindsSetup s;
    // The same country gives Bitmap and UseTrueTypeFont on the PCL printer above, so the
    // description's defaults seen here come from the core and the PDL, not from the locale.
    s.country = u"7";
    t.Start(s);
    t.Set("PDLKind", "PS");
    EXPECT_EQ(t.Default("TTOption"), "Download");
    // Under the PostScript core "TrueTypeFont" is an ordinary feature.
    EXPECT_EQ(dynamic_cast<CFeature_TrueTypeFont*>(t.manager->FindFeature("TrueTypeFont")),
              nullptr);
    EXPECT_EQ(t.Default("TrueTypeFont"), "UsePrinterFont");
}

TEST(FeatureKinds, RegionalDefaults) {
    // The pre-configuration's numbers match the options' places in the description, counted from
    // 0: for RegionalPaperSetting 1 is Mm and 3 is Legal, and for SwitchPaperSize 0 is Taiwan. An
    // unknown country gives Legal13 and Taiwan, not the description's defaults Inch and GCO.
    const struct {
        const char* country;
        const char* cfg;
        const char* regional;
        const char* switchPaper;
    } cases[] = {
        {"86", "", "Kai", "GCO"},
        {"1", "", "Inch", "Taiwan"},
        // No row for the country.
        {"999", "", "Legal13", "Taiwan"},
        // A default of the pre-configuration wins; an enforced value counts
        // only without one.
        {"86", "[DEFAULT]\nPaper_Setting.enforced=3\nPaper_Setting.default=1\n", "Mm", "GCO"},
        {"86", "[DEFAULT]\nPaper_Setting.enforced=3\nPaper_Switch_8K16K.enforced=0\n", "Legal",
         "Taiwan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.country) + " " + c.cfg);
        KindsContext t;
        KindsSetup s;
        s.country = Utf8ToWide(c.country);
        s.cfg = c.cfg;
        t.Start(s);
        // The two features are decided separately: in the row with only Paper_Setting entries,
        // SwitchPaperSize still follows the country.
        EXPECT_EQ(t.Default("RegionalPaperSetting"), c.regional);
        EXPECT_EQ(t.Default("SwitchPaperSize"), c.switchPaper);
    }
}

TEST(FeatureKinds, UnitsAndPreviewColourDefaults) {
    // The description's default is Inches, so the "0" case shows that the locale overrides it.
    for (const auto& [measure, units] : {std::pair{u"0", "Millimeter"}, {u"1", "Inches"}}) {
        KindsContext t;
        KindsSetup s;
        s.measure = measure;
        t.Start(s);
        EXPECT_EQ(t.Default("Units"), units);
    }
    TableManager manager;
    CFeature_PreviewInColor preview(&manager, nullptr, "wmPreviewInColor", DxdEntryRef(), 0);
    // Asks again on each call, so the checks below see the options as they stand at that moment.
    auto previewDefault = [&]() {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        EXPECT_EQ(preview.GetAttribute("DefaultOption", &type, &data, &size), S_OK);
        EXPECT_EQ(type, static_cast<DWORD>(kADT_ASCII));
        return AttributeText(data, size);
    };
    // The table is empty here: with neither colour option readable, the preview is in colour.
    EXPECT_EQ(previewDefault(), "On");
    manager.options["OutputColor"] = "Gray";
    EXPECT_EQ(previewDefault(), "Off");
    manager.options["OutputColor"] = "Color";
    manager.options["ColorSwitch"] = "Mono";
    // Either option is enough to turn the preview grey: OutputColor is Color again, but
    // ColorSwitch says Mono.
    EXPECT_EQ(previewDefault(), "Off");
}

// ---- Accounting tool ------------------------------------------------------------------

// Only the class's presence matters here: an object serving the tool's id.
class ToolObject final : public pfcom::ComObject<IUnknown> {
  public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return Serve(riid, ppv, riid == kAccountingToolIid);
    }

  private:
    // Private, so no one can put the object on the stack or delete it directly; its lifetime is
    // left to reference counting.
    ~ToolObject() override = default;
};

IUnknown* MakeTool() { return new ToolObject; }

// The module's class-object entry point. The output is cleared before the class is checked, so a
// caller that asks for another class gets a null pointer along with the error.
HRESULT ToolGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    *ppv = nullptr;
    if (clsid != kAccountingToolClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return pfcom::ServeClassObject(&MakeTool, riid, ppv);
}

void InstallAccountingTool() {
    // Two steps are needed: the module must exist under its name, and the class must be registered
    // to that name. The last part of the accounting test does only the second and finds no tool.
    PfRegisterBuiltinModule(
        u"KindsAcctTool", {{"DllGetClassObject", reinterpret_cast<FARPROC>(&ToolGetClassObject)}});
    ASSERT_EQ(PfRegisterInprocServer(kAccountingToolClsid, u"KindsAcctTool"), ERROR_SUCCESS);
}

TEST(FeatureKinds, AccountingDefaultNeedsTheFeatureSetAndTheTool) {
    {
        KindsContext t;
        t.Start();
        // Has to be checked before the tool is installed. The default is Standard although the
        // description says Tracking.
        EXPECT_FALSE(IsAccountingToolInstalled());
        EXPECT_EQ(t.Default("AccountingSystem"), "Standard");
        InstallAccountingTool();
        EXPECT_TRUE(IsAccountingToolInstalled());
        // The manager was not restarted, so the presence of the tool is looked up when the default
        // is asked for and not remembered from the start.
        EXPECT_EQ(t.Default("AccountingSystem"), "Tracking");
        // The tool is still installed; a feature set other than ZQ is enough to bring the default
        // back to Standard.
        t.Set("pfsst_FeatureSet", "Other");
        EXPECT_EQ(t.Default("AccountingSystem"), "Standard");
    }
    // A registration whose module is gone is no tool.
    KindsContext t;
    t.Start();
    // Registering succeeds without the module being there, so a check of the registration alone
    // would wrongly report a tool.
    ASSERT_EQ(PfRegisterInprocServer(kAccountingToolClsid, u"KindsNoSuchTool"), ERROR_SUCCESS);
    EXPECT_FALSE(IsAccountingToolInstalled());
    EXPECT_EQ(t.Default("AccountingSystem"), "Standard");
}

// ---- Stored records -------------------------------------------------------------------

TEST(FeatureKinds, LogFontZeroValuesStandForTheDefaultFont) {
    KindsContext t;
    t.Start();
    auto* font = dynamic_cast<CFeature_LogFont*>(t.manager->FindFeature("wmLogfont"));
    ASSERT_NE(font, nullptr);
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(font->GetAttribute("DefaultOption", &type, &data, &size), S_OK);
    // The size of a LOGFONTW: five 4-byte numbers, eight single bytes and a face name of 32
    // two-byte characters, 20 + 8 + 64 = 92.
    ASSERT_EQ(size, 92u);
    LOGFONTW record{};
    std::memcpy(&record, data, sizeof(record));
    EXPECT_EQ(record.lfHeight, 72);
    EXPECT_EQ(record.lfWeight, 400);
    EXPECT_EQ(record.lfQuality, 2);
    // Taken as text now, so the later comparisons do not depend on the feature's data pointer
    // staying valid.
    const std::string defaultText = BytesToHexText(data, size);

    // Both forms of an all-zero value store the default font.
    t.Set("wmLogfont", std::string(184, '0').c_str());
    EXPECT_EQ(t.Stored("wmLogfont"), defaultText);
    EXPECT_EQ(t.Get("wmLogfont"), defaultText);
    const BYTE zeros[92] = {};
    // The same value in binary form takes another way into the feature and has to end in the same
    // stored font.
    ASSERT_EQ(t.manager->SetOptionBinary("wmLogfont", zeros, 92), S_OK);
    EXPECT_EQ(t.Stored("wmLogfont"), defaultText);

    // A real font is kept as it is.
    LOGFONTW mine{};
    // Two fields set and the rest zero: a record counts as empty only when all of it is zero, so
    // this one is not replaced or filled up with default values.
    mine.lfHeight = 100;
    mine.lfFaceName[0] = u'Z';
    ASSERT_EQ(t.manager->SetOptionBinary("wmLogfont", reinterpret_cast<const BYTE*>(&mine), 92),
              S_OK);
    BYTE read[92] = {};
    // Passed by address with the room in the buffer, so it must be set before the call.
    DWORD readSize = sizeof(read);
    ASSERT_EQ(t.manager->GetOptionBinary("wmLogfont", read, &readSize), S_OK);
    EXPECT_EQ(std::memcmp(read, &mine, 92), 0);
}

// The font's default is a binary record (its text would stop at the record's
// first zero byte): the manager's reset writes it as bytes.
TEST(FeatureKinds, LogFontResetGivesTheDefaultFont) {
    KindsContext t;
    t.Start();
    LOGFONTW mine{};
    mine.lfHeight = 100;
    // Stores something other than the default first; otherwise a reset that did nothing would pass
    // too.
    ASSERT_EQ(t.manager->SetOptionBinary("wmLogfont", reinterpret_cast<const BYTE*>(&mine), 92),
              S_OK);
    t.manager->ResetToDefault("wmLogfont");
    auto* font = dynamic_cast<CFeature_LogFont*>(t.manager->FindFeature("wmLogfont"));
    ASSERT_NE(font, nullptr);
    // Fills the default record before it is read for the comparison, so the expected value does
    // not hang on whether the reset built it in this object.
    font->BuildDefaultLogFont();
    EXPECT_EQ(t.Get("wmLogfont"),
              BytesToHexText(reinterpret_cast<const BYTE*>(&font->GetDefaultRecord()), 92));
}

TEST(FeatureKinds, SpecialPagesRecordSize) {
    // A length of 0 is treated like a missing one: both give the full record of 8283 bytes, while
    // a stated length of 40 is kept.
    for (const auto& [dataType, bytes] :
         {std::pair{"BYTE(40)", 40u}, {"BYTE", 8283u}, {"BYTE(0)", 8283u}}) {
        SCOPED_TRACE(dataType);
        KindsContext t;
        KindsSetup s;
        s.specialPagesDataType = dataType;
        t.Start(s);
        CFeature* feature = t.manager->FindFeature("SpecialPagesSummary");
        ASSERT_NE(feature, nullptr);
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        ASSERT_EQ(feature->GetAttribute("DefaultOption", &type, &data, &size), S_OK);
        ASSERT_EQ(size, bytes);
        // Every byte of the default is zero, whatever the size; comparing the count with the size
        // checks the whole record at once.
        EXPECT_EQ(std::count(data, data + size, 0), static_cast<long>(bytes));
    }
}

TEST(FeatureKinds, FormFolderIsTheDefaultFormsFolder) {
    KindsContext t;
    t.Start();
    // The description gives "none" as the default, so a path here shows that the folder was
    // computed.
    const std::string folder = t.Default("FormFolder");
    // The public documents folder, the driver's data folder, the forms.
    const std::string tail = "\\Larkfield\\Forms";
    // Must stop the test when the path is too short: the subtraction below is unsigned, so it
    // would wrap to a huge offset and substr would throw. Strictly greater also demands some
    // folder before the tail.
    ASSERT_GT(folder.size(), tail.size());
    EXPECT_EQ(folder.substr(folder.size() - tail.size()), tail) << folder;
}

}  // namespace
