// The features that choose from the paper-size list but keep their own value:
// the output paper size (its list, its "SameAsPaperSize" option, the
// renamed-form fallback, the per-user form shown as "SpecifySize", the
// one-shot inheritance), the margins entries and their stored codes, the
// preview paper size and the custom-size limits.

#include "framework/devicemodel/features/feature_paper_derived.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device_model_test_support.h"
#include "framework/base/locale_helpers.h"
#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/forms.h"
#include "platform/machine.h"
#include "platform/printcore.h"
#include "platform/spooler.h"
#include "resfile.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;

// @VERSION@: the "*DXDSpecVersion:" line; @MACROS@: extra macros.
const char kDescription[] = R"(*ModelName: "Derived Test"
*RegSubKey: "DerivedTest\Print Driver Data"
*MaxLocalForm: 20
*MaxCommonForm: 20
*MasterUnits: PAIR(1200, 1200)
@VERSION@
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "derivedstr.dll"
    }
}
*DefaultStringDLL: StringRes
*Feature: PaperSize
{
    *OEMDataType: PUBDM
    *GPDKeywordMap: PaperSize
    *PPDKeywordMap: PageSize
    *DefaultOption: A4
    *Option: A4
    {
        *Name: "A4"
        *dmPaperSize: 9
        *DdmMap: 9
    }
    *Option: Letter
    {
        *Name: "Letter"
        *dmPaperSize: 1
        *DdmMap: 1
    }
    *Option: A3
    {
        *Name: "A3"
        *dmPaperSize: 8
        *DdmMap: 8
    }
    *Option: B5
    {
        *Name: "B5"
        *dmPaperSize: 13
        *DdmMap: 0x0D
    }
    *Option: SpecifySize
    {
        *GPDKeywordMap: CUSTOMSIZE
        *PPDKeywordMap: CustomPageSize
    }
}
*Feature: OutputPaperSize
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: SameAsPaperSize
    *InheritFrom: OutputSizeSource
}
*Feature: OutputSizeSource
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: INITIAL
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
*Feature: MarginsEntry1_PaperSize
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: 0
}
*Feature: MarginsEntry2_PaperSize
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: 0
}
*Feature: wmPreviewPaperSize
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: A4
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
    *DefaultOption: On
    *Option: Off
    *Option: On
}
*ConstraintMacro: CM_PaperSize_Fixed_CannotOutput
{
    *Return: .A3
}
*ConstraintMacro: CM_PaperSize_LONGX
{
    *Return: .B5
}
@MACROS@
)";

const char kGpd[] = R"(*GPDSpecVersion: "1.0"
*GPDFileName: "derived.gpd"
*ModelName: "Derived"
*MasterUnits: PAIR(1200, 1200)
*PrinterType: PAGE
*Feature: PaperSize
{
    *Name: "Paper Size"
    *DefaultOption: A4
    *Option: A4
    {
        *Name: "A4"
    }
    *Option: Letter
    {
        *Name: "Letter"
    }
    *Option: A3
    {
        *Name: "A3"
    }
    *Option: B5
    {
        *Name: "B5"
    }
    *Option: CUSTOMSIZE
    {
        *Name: "Custom"
    }
}
)";

// The custom page limits here, 144 to 842 points wide and 216 to 1191 points long, differ from
// those in the description above, so the limits test can tell which of the two sources was used.
const char kPpd[] = R"(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageEncoding: ISOLatin1
*LanguageVersion: English
*ModelName: "Derived PS"
*ShortNickName: "Derived PS"
*NickName: "Derived PS"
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
*PageSize A3/A3: "<</PageSize[842 1191]>>setpagedevice"
*PageSize B5/B5 (JIS): "<</PageSize[516 729]>>setpagedevice"
*CloseUI: *PageSize
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
*PaperDimension A3/A3: "842 1191"
*PaperDimension B5/B5 (JIS): "516 729"
*CustomPageSize True: "pop pop pop <</PageSize[5 -2 roll]>>setpagedevice"
*ParamCustomPageSize Width: 1 points 144 842
*ParamCustomPageSize Height: 2 points 216 1191
*ParamCustomPageSize WidthOffset: 3 points 0 0
*ParamCustomPageSize HeightOffset: 4 points 0 0
*ParamCustomPageSize Orientation: 5 int 0 3
)";

// Replaces the first occurrence and does nothing when the marker is missing. An empty replacement
// simply removes the marker, which is how a variant without a version line or extra macros is
// made.
void Replace(std::string& text, const std::string& marker, const std::string& with) {
    const size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), with);
}

// What a test may vary before starting: two pieces of description text, the core driver, and the
// mode given to the manager. The defaults give a Unidrv printer with no version line and no
// further macros.
struct Variant {
    std::string version;
    std::string macros;
    PfCoreDriverKind kind = PfCoreDriverKind::Unidrv;
    BYTE initMode = 0;
};

// One complete driver around a single manager. Start must run before any other method, as it opens
// the printer and connects the core driver. The Add methods reload the forms themselves, and the
// reading helpers copy what the manager returns, so tests never hold its pointers.
class DerivedContext {
  public:
    DerivedContext() = default;
    DerivedContext(const DerivedContext&) = delete;
    DerivedContext& operator=(const DerivedContext&) = delete;
    ~DerivedContext() {
        // The manager goes first because it was started with the printer handle and the core
        // driver's helper; both must stay valid until it is gone. Both pointers may still be null
        // if Start stopped early.
        manager_.reset();
        if (printer_ != nullptr) ClosePrinter(printer_);
        if (helper_ != nullptr) helper_->Release();
    }

    // Installs the driver files, opens the printer, builds the description, connects the core
    // driver and then starts the manager, in that order, as each step uses what the previous ones
    // made. A failed ASSERT returns from this method alone, so the calling test runs on with a
    // context that is only partly set up.
    void Start(const Variant& v = {}) {
        // The description and its string library are the driver's files, so
        // that the process's description (which the custom forms' display
        // texts come from) is this one.
        std::string text = kDescription;
        Replace(text, "@VERSION@", v.version);
        Replace(text, "@MACROS@", v.macros);
        const std::vector<TestDriverFile> files = {
            TestDriverFile(u"derived.dxd", dmtest::Crlf(text)),
            TestDriverFile(u"derivedstr.dll", StringLibrary())};
        ASSERT_TRUE(dmtest::OpenWithAllAccess(
            machine_.InstallPrinter(u"Derived Printer", u"Derived Driver", files), &printer_));

        const std::u16string dxd = dmtest::kDriverFolder + u"derived.dxd";
        CDxdTree tree(dxd);
        description_ =
            std::make_unique<CDeviceDescription_PlugIn_bin>(CDxdImage::Build(tree.GetRootNode()));
        description_->SetBaseFolder(dxd);

        // The driver kind decides both the file name and its content, so the two must be chosen
        // together: a GPD for Unidrv, a PPD otherwise.
        const bool unidrv = v.kind == PfCoreDriverKind::Unidrv;
        // An ASSERT inside the helper leaves just that helper. The wrapper turns such a failure
        // into a return from Start, so the manager is not started on a missing core driver.
        ASSERT_NO_FATAL_FAILURE(
            dmtest::ConnectCoreDriver(machine_, v.kind, unidrv ? u"derived.gpd" : u"derived.ppd",
                                      unidrv ? kGpd : kPpd, *manager_, &helper_, devmode_));
        ASSERT_NO_FATAL_FAILURE(
            dmtest::StartManager(*manager_, description_.get(), printer_, v.initMode));
        CForm::GetInstance(manager_.get())->Reload();
    }

    // A form the user added to the spooler's database: a shared custom form.
    void AddSharedForm(const std::u16string& name, LONG width, LONG length) {
        // Sizes are in thousandths of a millimetre, so 100000 by 150000 is a sheet of 100 by 150
        // mm. The imageable area covers the whole sheet.
        FORM_INFO_1W form{};
        form.Flags = FORM_USER;
        form.pName = const_cast<LPWSTR>(name.c_str());
        form.Size = {width, length};
        form.ImageableArea = {0, 0, width, length};
        ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
        // The form was added behind the form list's back, through the spooler, so the list has to
        // be read again before the manager can offer it.
        CForm::GetInstance(manager_.get())->Reload();
    }

    // The form's place in the database gets another name: the old form goes
    // and a new one takes its position.
    void RenameSharedForm(const std::u16string& from, const std::u16string& to) {
        ASSERT_TRUE(DeleteFormW(printer_, from.c_str()));
        // The new form always measures 100 by 150 mm. It stands in for a rename only if the old
        // form had that size, so that nothing but the name differs.
        AddSharedForm(to, 100000, 150000);
    }

    // A per-user form goes through the form list itself and not through the spooler's database,
    // which is the difference between this and a shared form.
    void AddLocalForm(const std::u16string& name, LONG width, LONG length) {
        FormRecord record;
        record.kind = kFormKindLocal;
        record.formName = name;
        record.width = width;
        record.length = length;
        ASSERT_TRUE(CForm::GetInstance(manager_.get())->AddForm(record));
        CForm::GetInstance(manager_.get())->Reload();
    }

    std::vector<std::string> List(const char* feature, DWORD flags = 0) {
        const char* const* options = nullptr;
        DWORD count = 0;
        EXPECT_EQ(manager_->EnumOptions(feature, &options, &count, flags), S_OK) << feature;
        // Copies the texts at once, since the array belongs to the manager. A failed call leaves
        // the count at 0 and gives an empty list.
        return std::vector<std::string>(options, options + count);
    }

    // The option of the list whose form name is `name`.
    std::string FormOption(const std::u16string& name) {
        // Both flags are needed to see shared and per-user forms alike. Without a match the result
        // is an empty text, so a test should check it before using it as an option.
        for (const std::string& option :
             List("PaperSize", kPaperListCommonForms | kPaperListLocalForms))
            if (Wide("PaperSize", option.c_str(), "FormName") == name) return option;
        return {};
    }

    // Reads the way a user of the manager does, with the feature's conversions applied. Compare
    // with Stored, which shows the text beneath: a per-user form reads as "SpecifySize" here and
    // as its own keyword there.
    std::string Option(const char* feature) {
        std::string option;
        EXPECT_EQ(manager_->GetOptionString(feature, option), S_OK) << feature;
        return option;
    }
    LONG Int(const char* feature) {
        LONG value = 0;
        EXPECT_EQ(manager_->GetOptionInt(feature, &value), S_OK) << feature;
        return value;
    }
    HRESULT Set(const char* feature, const std::string& option) {
        return manager_->SetOptionString(feature, option);
    }
    // The stored text, as a DEVMODE read gives it (no conversion).
    std::string Stored(const char* feature) {
        const char* text = nullptr;
        EXPECT_EQ(manager_->GetOptionFromDevmode(nullptr, 0, feature, &text), S_OK) << feature;
        return text != nullptr ? text : "";
    }

    std::u16string Wide(const char* feature, const char* option, const char* keyword) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (manager_->GetOptionAttribute(feature, option, keyword, &type, &data, &size) != S_OK)
            return u"<failed>";
        EXPECT_EQ(type, static_cast<DWORD>(kADT_UNICODE));
        // The size counts bytes, so half of it is the number of UTF-16 units. No terminator is
        // stripped: a size that included one would make the comparison with the expected text
        // fail.
        return std::u16string(reinterpret_cast<const char16_t*>(data), size / 2);
    }
    bool Dimension(const char* feature, const char* option, LONG* width, LONG* length) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        // Type and size are checked before anything is copied, since the next lines read exactly
        // eight bytes. On failure width and length keep the caller's values.
        if (manager_->GetOptionAttribute(feature, option, "PaperDimension", &type, &data, &size) !=
                S_OK ||
            type != kADT_SIZE || size != 8) {
            return false;
        }
        // Copied bytewise because the attribute arrives as a byte pointer with no promise of
        // alignment; the width comes first.
        std::memcpy(width, data, 4);
        std::memcpy(length, data + 4, 4);
        return true;
    }
    // Asks the feature object itself rather than one of its options. The text ends at a terminator
    // or at the reported size, whichever comes first, and the raw size is handed back separately
    // so that a test can check whether it counts the terminator.
    std::string Attribute(const char* feature, const char* keyword, DWORD* sizeOut = nullptr) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        CFeature* object = manager_->FindFeature(feature);
        if (object == nullptr || object->GetAttribute(keyword, &type, &data, &size) != S_OK)
            return "<failed>";
        if (sizeOut != nullptr) *sizeOut = size;
        EXPECT_EQ(type, static_cast<DWORD>(kADT_ASCII));
        return std::string(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    }

    TestMachine machine_;
    HANDLE printer_ = nullptr;
    IUnknown* helper_ = nullptr;
    std::vector<BYTE> devmode_;
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
    // Created along with the context, because Start hands it to the core driver connection before
    // it is started.
    std::unique_ptr<CDeviceModelMgr> manager_ = std::make_unique<CDeviceModelMgr>();

  private:
    // Builds the resource file that the description names as its string library. It has to hold
    // the display texts the tests compare, such as the form pattern that turns "Shared" at 100000
    // by 150000 into "Shared (100 x 150 mm)".
    static std::string StringLibrary() {
        pfres::ResourceContent content;
        content.strings.push_back({kSameAsPaperSizeTextId, 0, u"Same as paper size"});
        content.strings.push_back({kMarginsNotDefinedTextId, 0, u"Not defined"});
        // The display text of a custom form: its name and size.
        content.strings.push_back({50126, 0, u"%1 (%2 x %3 mm)"});
        content.strings.push_back({50127, 0, u"%1 (%2 x %3 in)"});
        content.strings.push_back({50128, 0, u"%1.%2"});
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(pfres::WriteResourceFile(content, bytes));
        return std::string(bytes.begin(), bytes.end());
    }
};

// Covers the UTF-16 bytes of the name, two for each unit, without a terminator. The margins code
// includes a 16-bit zero, so those callers append it to the name themselves.
WORD CrcOf(const std::u16string& name) {
    return CalcFormNameCrc16(reinterpret_cast<const BYTE*>(name.data()),
                             static_cast<DWORD>(name.size() * 2));
}

bool Has(const std::vector<std::string>& list, const std::string& option) {
    return std::find(list.begin(), list.end(), option) != list.end();
}

// ---- Output paper size --------------------------------------------------------------

TEST(OutputPaperSize, MadeByTheFactoryForItsKeywords) {
    // FindFeature returns the base type, so the casts are what shows that the factory made the
    // special class for each keyword; a plain feature would give null.
    DerivedContext t;
    t.Start();
    EXPECT_NE(dynamic_cast<CFeature_OutputPaperSize*>(t.manager_->FindFeature("OutputPaperSize")),
              nullptr);
    EXPECT_NE(dynamic_cast<CFeature_MarginsPaperSize*>(
                  t.manager_->FindFeature("MarginsEntry2_PaperSize")),
              nullptr);
    EXPECT_NE(
        dynamic_cast<CFeature_wmPreviewPaperSize*>(t.manager_->FindFeature("wmPreviewPaperSize")),
        nullptr);
    EXPECT_NE(dynamic_cast<CFeature_CustomSize*>(t.manager_->FindFeature("CustomPageLength")),
              nullptr);
}

TEST(OutputPaperSize, ListStartsWithSameAsAndKeepsOutputableSizesAndFormsWithinLimits) {
    DerivedContext t;
    t.Start();
    // In tenths of a millimetre the two accepted forms are 1000 by 1500. That is exactly the
    // description's minimum width of 1000 and a little above the minimum length of 1480. "Banner"
    // is 9000 long against a maximum of 4200.
    t.AddSharedForm(u"Shared", 100000, 150000);
    t.AddLocalForm(u"Card", 100000, 150000);
    t.AddLocalForm(u"Banner", 100000, 900000);  // longer than the limit
    const std::vector<std::string> list = t.List("OutputPaperSize");
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), kSameAsPaperSize);
    EXPECT_TRUE(Has(list, "A4"));
    EXPECT_TRUE(Has(list, "B5"));
    EXPECT_FALSE(Has(list, "A3")) << "named by @CM_PaperSize_Fixed_CannotOutput";
    EXPECT_FALSE(Has(list, "SpecifySize"));
    EXPECT_TRUE(Has(list, t.FormOption(u"Shared")));
    EXPECT_TRUE(Has(list, t.FormOption(u"Card")));
    EXPECT_FALSE(Has(list, t.FormOption(u"Banner")));
}

TEST(OutputPaperSize, SameAsPaperSizeAttributes) {
    DerivedContext t;
    t.Start();
    EXPECT_EQ(t.Wide("OutputPaperSize", kSameAsPaperSize, "DisplayName"), u"Same as paper size");
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(t.manager_->GetOptionAttribute("OutputPaperSize", kSameAsPaperSize, "FormName", &type,
                                             &data, &size),
              S_OK);
    // Two bytes are one UTF-16 unit: the form name is a lone backslash with no terminator counted.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(reinterpret_cast<const char16_t*>(data)[0], u'\\');
    // Other attributes are the present paper size's.
    ASSERT_EQ(t.Set("PaperSize", "A3"), S_OK);
    LONG width = 0, length = 0;
    ASSERT_TRUE(t.Dimension("OutputPaperSize", kSameAsPaperSize, &width, &length));
    LONG paperWidth = 0, paperLength = 0;
    ASSERT_TRUE(t.Dimension("PaperSize", "A3", &paperWidth, &paperLength));
    EXPECT_EQ(width, paperWidth);
    EXPECT_EQ(length, paperLength);
}

TEST(OutputPaperSize, DefaultIsSameAsWhenItsMacroNamesItElseTheLocalePaper) {
    {
        // The block ends the first context, and with it its test machine, before the second one is
        // set up with another description.
        DerivedContext t;
        t.Start();
        EXPECT_EQ(t.Attribute("OutputPaperSize", "DefaultOption"), "A4");
        // Changed while the manager is running: the default is worked out at each query, so the
        // same feature moves from "A4" to "Letter" without a restart.
        PfSetMachineSetting(u"LocaleCountry", u"1");
        EXPECT_EQ(t.Attribute("OutputPaperSize", "DefaultOption"), "Letter");
    }
    Variant v;
    v.macros = "*ConstraintMacro: CM_OutputPaperSize\n{\n    *Return: .LIST(SameAsPaperSize,B5)\n}";
    DerivedContext t;
    t.Start(v);
    DWORD size = 0;
    EXPECT_EQ(t.Attribute("OutputPaperSize", "DefaultOption", &size), kSameAsPaperSize);
    // The 15 characters of "SameAsPaperSize" and their terminator.
    EXPECT_EQ(size, 16u);
}

// Choosing the form writes three further features: the checksum of its name, its width and its
// length. Reading the choice then gives "SpecifySize", and the dimension of that option comes out
// as the form's own 100000 by 150000.
TEST(OutputPaperSize, PerUserFormRecordsItsSizeAndShowsAsSpecifySize) {
    DerivedContext t;
    t.Start();
    t.AddLocalForm(u"Card", 100000, 150000);
    const std::string card = t.FormOption(u"Card");
    // The keyword of a per-user form starts with "ZQL_".
    ASSERT_EQ(card.rfind("ZQL_", 0), 0u) << card;
    ASSERT_EQ(t.Set("OutputPaperSize", card), S_OK);
    // The 16-bit checksum is kept as a signed value: a checksum of 0x9000 would be stored as
    // -28672 and not as 36864. The expected value takes the same two casts.
    EXPECT_EQ(t.Int("SelectedOutputFormCRC"),
              static_cast<LONG>(static_cast<int16_t>(CrcOf(u"Card"))));
    EXPECT_EQ(t.Int("SelectedLocalFormWidth"), 100000);
    EXPECT_EQ(t.Int("SelectedLocalFormLength"), 150000);
    EXPECT_EQ(t.Option("OutputPaperSize"), "SpecifySize");
    LONG width = 0, length = 0;
    ASSERT_TRUE(t.Dimension("OutputPaperSize", "SpecifySize", &width, &length));
    EXPECT_EQ(width, 100000);
    EXPECT_EQ(length, 150000);
    // The DEVMODE road answers the stored keyword.
    EXPECT_EQ(t.Stored("OutputPaperSize"), card);
}

TEST(OutputPaperSize, PerUserFormKeepsItsKeywordDuringInitialisation) {
    Variant v;
    // With this mode the stored keyword comes back unchanged, where the default mode in the test
    // above answers "SpecifySize".
    v.initMode = 1;
    DerivedContext t;
    t.Start(v);
    t.AddLocalForm(u"Card", 100000, 150000);
    const std::string card = t.FormOption(u"Card");
    ASSERT_EQ(t.Set("OutputPaperSize", card), S_OK);
    EXPECT_EQ(t.Option("OutputPaperSize"), card);
}

// A shared form's keyword stays valid when its place is taken by a form of another name, so the
// checksum of the name recorded at selection has to reveal the change. The reading that notices it
// returns the default paper and records that paper's checksum, which is why the second reading
// gives "A4" again.
TEST(OutputPaperSize, RenamedSharedFormFallsBackToTheFactoryDefault) {
    DerivedContext t;
    t.Start();
    t.AddSharedForm(u"Shared", 100000, 150000);
    const std::string shared = t.FormOption(u"Shared");
    ASSERT_FALSE(shared.empty());
    ASSERT_EQ(t.Set("OutputPaperSize", shared), S_OK);
    EXPECT_EQ(t.Option("OutputPaperSize"), shared) << "unchanged form: kept";

    t.RenameSharedForm(u"Shared", u"Renamed");
    // The paper-size feature sees the forms anew with its next list.
    t.List("OutputPaperSize");
    // The factory default is the locale's paper (the machine's country 44).
    EXPECT_EQ(t.Option("OutputPaperSize"), "A4");
    // The checksum now follows the factory default, so the choice stays.
    EXPECT_EQ(t.Option("OutputPaperSize"), "A4");
    // The paper's name and its keyword are both "A4", so the checksum of that text is the expected
    // one.
    EXPECT_EQ(t.Int("SelectedOutputFormCRC"),
              static_cast<LONG>(static_cast<int16_t>(CrcOf(u"A4"))));
}

TEST(OutputPaperSize, InheritsAValuePlacedInTheNamedFeatureOnce) {
    DerivedContext t;
    t.Start();
    // The source feature rests at "INITIAL". Reading the output size takes "B5" over and sets the
    // source back to that text. If it were not set back, "B5" would replace the later choice of
    // "A4" again at the next reading.
    ASSERT_EQ(t.Set("OutputSizeSource", "B5"), S_OK);
    EXPECT_EQ(t.Option("OutputPaperSize"), "B5");
    EXPECT_EQ(t.Option("OutputSizeSource"), "INITIAL");
    ASSERT_EQ(t.Set("OutputPaperSize", "A4"), S_OK);
    EXPECT_EQ(t.Option("OutputPaperSize"), "A4");
}

// ---- Margins entries ----------------------------------------------------------------

TEST(MarginsPaperSize, ListHasNotDefinedFirstAndNoPerUserForms) {
    DerivedContext t;
    t.Start();
    t.AddSharedForm(u"Shared", 100000, 150000);
    t.AddLocalForm(u"Card", 100000, 150000);
    // Shared forms are offered and per-user forms are not, unlike the output list, which has both.
    const std::vector<std::string> list = t.List("MarginsEntry2_PaperSize");
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), kMarginsNotDefined);
    EXPECT_TRUE(Has(list, "A3")) << "only the output list leaves out what cannot be output";
    EXPECT_TRUE(Has(list, t.FormOption(u"Shared")));
    EXPECT_FALSE(Has(list, t.FormOption(u"Card")));
    EXPECT_FALSE(Has(list, "SpecifySize"));
    EXPECT_EQ(t.Wide("MarginsEntry2_PaperSize", kMarginsNotDefined, "DisplayName"), u"Not defined");
}

TEST(MarginsPaperSize, DefaultsOfTheFirstAndOtherEntries) {
    DerivedContext t;
    t.Start();
    // The first entry follows the locale's paper, Letter for country 1, while the second starts
    // undefined whatever the country is.
    PfSetMachineSetting(u"LocaleCountry", u"1");
    EXPECT_EQ(t.Attribute("MarginsEntry1_PaperSize", "DefaultOption"), "Letter");
    DWORD size = 0;
    EXPECT_EQ(t.Attribute("MarginsEntry2_PaperSize", "DefaultOption", &size), kMarginsNotDefined);
    // The ten characters of "NotDefined" and the terminator.
    EXPECT_EQ(size, 11u);
}

TEST(MarginsPaperSize, StoresCodesAndReadsThemBack) {
    DerivedContext t;
    t.Start();
    t.AddSharedForm(u"Shared", 100000, 150000);
    const std::string shared = t.FormOption(u"Shared");
    ASSERT_FALSE(shared.empty());
    auto* entry = dynamic_cast<CFeature_MarginsPaperSize*>(
        t.manager_->FindFeature("MarginsEntry2_PaperSize"));
    ASSERT_NE(entry, nullptr);

    // The shared form's code: the checksum of its display name up to the
    // size in parentheses, blank and a 16-bit zero included.
    std::u16string display;
    ASSERT_TRUE(t.manager_->GetOptionDisplayNameStr("PaperSize", shared, display));
    ASSERT_EQ(display, u"Shared (100 x 150 mm)");
    // For "Shared (100 x 150 mm)" the parenthesis is at position 7, which leaves "Shared " with
    // its blank. With the zero appended, eight units or 16 bytes go into the checksum.
    const size_t open = display.rfind(u'(');
    std::u16string base = display.substr(0, open);
    base.push_back(u'\0');
    WORD code = CrcOf(base);
    // Lifts small checksums so that a form's code is never below 20000 and stays apart from paper
    // numbers such as 9 or 13. A checksum of 5000 becomes 25000, while 30000 is kept. The largest
    // sum is 39999, so the 16 bits cannot overflow.
    if (code < 20000) code = static_cast<WORD>(code + 20000);

    struct Case {
        std::string option;
        std::string stored;
        std::string readBack;
    };
    const Case cases[] = {
        {"A4", "9", "A4"},
        {"B5", "13", "B5"},  // "*DdmMap:" in hexadecimal
        {kMarginsNotDefined, "0", kMarginsNotDefined},
        {shared, std::to_string(code), shared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_EQ(t.Set("MarginsEntry2_PaperSize", c.option), S_OK);
        // Looks at both sides of the conversion. "B5" is mapped as 0x0D in the description but
        // must be stored as the decimal text "13", and reading has to find the option again from
        // that number.
        EXPECT_EQ(t.Stored("MarginsEntry2_PaperSize"), c.stored);
        EXPECT_EQ(t.Option("MarginsEntry2_PaperSize"), c.readBack);
    }
    EXPECT_GE(entry->MarginsFormCode(shared.c_str()), 20000);

    // A number that matches nothing reads as "NotDefined".
    DWORD result = 0;
    CFeature* plain = t.manager_->FindFeature("MarginsEntry2_PaperSize");
    // The qualified call runs the base class's setter and not an override, so the number is stored
    // as it stands, without the conversion from an option name. 4711 is none of the mapped papers
    // and lies below the range of the form codes.
    ASSERT_EQ(plain->CFeature::SetOptionImpl("4711", &result), S_OK);
    EXPECT_EQ(t.Option("MarginsEntry2_PaperSize"), kMarginsNotDefined);
}

// The code rule on display names as the manager gives them (the in-memory
// manager answers an option's own text as its display name).
TEST(MarginsPaperSize, FormCodeOfADisplayName) {
    TestMachine machine;
    csttest::FakeManager m;
    // Built directly on the in-memory manager, with no description behind it. That is enough here
    // because the code is computed from the display name alone, and this manager returns whatever
    // text it is asked about.
    CFeature_MarginsPaperSize entry(&m, nullptr, "MarginsEntry3_PaperSize", DxdEntryRef{}, 1);
    // The same rule as in the test above: append the zero, take the checksum, and add 20000 if it
    // is smaller than that.
    auto codeOf = [](std::u16string base) {
        base.push_back(u'\0');
        const WORD crc = CrcOf(base);
        return static_cast<WORD>(crc >= 20000 ? crc : crc + 20000);
    };
    struct Case {
        const char* displayName;
        WORD code;
    };
    const Case cases[] = {
        {"Card (100 x 150 mm)", codeOf(u"Card ")},
        // The last parenthesis starts the size.
        {"Card (big) (100 x 150 mm)", codeOf(u"Card (big) ")},
        // No size at all: the whole name.
        {"Card", codeOf(u"Card")},
        // Nothing before the size: no code, which stores as "NotDefined".
        {"(100 x 150 mm)", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entry.MarginsFormCode(c.displayName), c.code) << c.displayName;
    }
    EXPECT_EQ(entry.MarginsStoredValue(kMarginsNotDefined), "0");
}

// ---- Preview paper size -------------------------------------------------------------

TEST(PreviewPaperSize, ListHasPerUserFormsButNeitherSpecifySizeNorLongSizes) {
    DerivedContext t;
    t.Start();
    t.AddLocalForm(u"Card", 100000, 150000);
    // Each list obeys its own macro. "A3" cannot be output but may be previewed, while "B5" is
    // left out here although the output list offers it.
    const std::vector<std::string> list = t.List("wmPreviewPaperSize");
    EXPECT_TRUE(Has(list, "A4"));
    EXPECT_TRUE(Has(list, "A3"));
    EXPECT_FALSE(Has(list, "B5")) << "named by @CM_PaperSize_LONGX";
    EXPECT_FALSE(Has(list, "SpecifySize"));
    EXPECT_TRUE(Has(list, t.FormOption(u"Card")));
    EXPECT_EQ(t.Attribute("wmPreviewPaperSize", "DefaultOption"), "A4");
}

// ---- Custom-size limits -------------------------------------------------------------

TEST(CustomSize, LimitsComeFromThePpdUnlessTheDescriptionIsOfVersionOnePointTwo) {
    // Points become tenths of a millimetre with the fraction dropped: 50800 micrometres give "508"
    // and 420158 give "4201". The description's own limits are 1000 and 4200. They apply with
    // version 1.2, and also under Unidrv, where no PPD exists; a missing version line behaves like
    // 1.1.
    struct Case {
        PfCoreDriverKind kind;
        std::string version;
        std::string minWidth;
        std::string maxLength;
    };
    // The PPD's 144 and 1191 points are 50800 and 420158 micrometres.
    const Case cases[] = {
        {PfCoreDriverKind::PostScript, "*DXDSpecVersion: \"1.1\"", "508", "4201"},
        {PfCoreDriverKind::PostScript, "", "508", "4201"},
        {PfCoreDriverKind::PostScript, "*DXDSpecVersion: \"1.2\"", "1000", "4200"},
        {PfCoreDriverKind::Unidrv, "*DXDSpecVersion: \"1.1\"", "1000", "4200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version + (c.kind == PfCoreDriverKind::Unidrv ? " Unidrv" : " PS"));
        Variant v;
        v.kind = c.kind;
        v.version = c.version;
        // A new context for each case, since the version and the driver kind are fixed once the
        // manager has started.
        DerivedContext t;
        t.Start(v);
        CFeature* width = t.manager_->FindFeature("CustomPageWidth");
        CFeature* length = t.manager_->FindFeature("CustomPageLength");
        ASSERT_NE(width, nullptr);
        ASSERT_NE(length, nullptr);
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        ASSERT_EQ(width->GetAttribute("*MinValue:", &type, &data, &size), S_OK);
        // Takes the full reported size, so the comparison also shows that these limits are
        // delivered as text with no terminator counted, unlike the "DefaultOption" texts above.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), c.minWidth);
        ASSERT_EQ(length->GetAttribute("*MaxValue:", &type, &data, &size), S_OK);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), c.maxLength);
    }
}

}  // namespace
