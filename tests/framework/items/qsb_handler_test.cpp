// The bridge to the security-marking library, against a stand-in library
// whose entry points are functions of this file, registered with the
// platform under the path that the machine registry names.  The stand-in is
// loaded and freed through the loader functions of "KERNEL32", as the real
// library would be.

#include "framework/items/qsb_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/devicemodel/device_model_test_support.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/manager_over_text.h"
#include "framework/devicemodel/qsb_info.h"
#include "framework/items/adapters/ddm_adapter.h"
#include "framework/items/qsb_adapter_owner.h"
#include "platform/ansi_loader.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "resfile.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;
using dmtest::PickOne;
using Bytes = std::vector<BYTE>;

const std::u16string kLibraryPath = u"C:\\Program Files\\Sealwise\\qsbif.dll";
HWND const kParent = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
QsbHandle const kHandle = reinterpret_cast<QsbHandle>(static_cast<std::uintptr_t>(0x5153));

// @ENABLE@: the marking attribute's value.
const char kDescription[] = R"(*ModelName: "Qsb Test"
*RegSubKey: "QsbTest\Print Driver Data"
*MaxLocalForm: 20
*MaxCommonForm: 20
*CapSupport_ENABLE_QSB_INTERACTION: @ENABLE@
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "qsbstr.dll"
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
        *dmPaperSize: 9
        *DdmMap: 0x1A
        *PageDimensions: PAIR(9921, 14031)
    }
    *Option: Letter
    {
        *dmPaperSize: 1
        *DdmMap: 1
        *PageDimensions: PAIR(10200, 13200)
    }
}
*Feature: ProbeValue
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DdmMap: 301
    *DefaultOption: A
    *Option: A
    {
        *DdmMap: 5
    }
    *Option: B
    {
        *DdmMap: 7
    }
}
*Feature: ProbeBroken
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DdmMap: 302
    *DefaultOption: Bare
    *Option: Bare
}
)";

// ---- The stand-in library ------------------------------------------------------

struct FakeLibrary {
    // What it answers.
    bool createFails = false;
    std::vector<uint16_t> ids;
    // Makes FakeNumOfIds report `count` instead of the size of `ids`, so a test can announce a
    // negative or huge count that no real array backs.
    bool countOverride = false;
    int32_t count = 0;
    // Zero makes FakeIdList refuse before it touches the records, which the handler has to treat
    // as a failure.
    int32_t idListAnswer = 1;
    int32_t setDriverAnswer = 1;
    int32_t setQsbAnswer = 1;
    // Matches the length of dialogBlob, so by default the whole blob 1, 2, 3, 4 fits the buffer
    // that the handler allocates from this size.
    int32_t sizeOfSettings = 4;
    Bytes dialogBlob = {1, 2, 3, 4};
    int32_t markingOn = 1;
    int32_t displayAnswer = 1;
    // Neither the success value 1 nor the failure value -1, so a test that sees 3 knows that the
    // library's own answer came through.
    int32_t conflictAnswer = 3;
    int32_t outputs = 5;

    // What it was asked.
    int creates = 0;
    // Balanced against `creates`: a handle that was handed out must come back once, while a failed
    // create must not be followed by a release.
    int releases = 0;
    std::string printer, driver, pdl;
    int32_t number = 0;
    int idListCalls = 0;
    int setDriverCalls = 0;
    std::vector<QsbDriverSetting> sentSettings;
    int setQsbCalls = 0;
    // Kept apart from sentBlob because that is empty both for a null pointer and for a zero-length
    // buffer. This flag tells the two apart.
    bool blobWasNull = false;
    Bytes sentBlob, sentSecond;
    int displayCalls = 0;
    // Starts at -1, a size the display call would not be given, so 0 can be told from "not
    // called".
    int32_t displaySize = -1;
    int conflictCalls = 0;
    HWND conflictParent = nullptr;
    std::vector<QsbDriverSetting> conflictSettings;
    Bytes conflictBlob;
};

// Global because the entry points are plain functions without a context argument. SetUp assigns a
// fresh object, so answers and counters do not leak from one test into the next.
FakeLibrary fake;

// Number of records the fakes may touch. With an overridden count it is 0, because the announced
// number says nothing about how many records really stand behind the pointer.
size_t AskedCount() { return fake.countOverride ? 0 : fake.ids.size(); }

// Counts the attempt even when it then fails, so `creates` shows that the entry point was reached,
// not that a handle exists. The three texts are copied into strings at once and therefore must not
// be null.
QsbHandle FakeCreate(const char* printer, const char* driver, const char* pdl, int32_t number) {
    ++fake.creates;
    fake.printer = printer;
    fake.driver = driver;
    fake.pdl = pdl;
    fake.number = number;
    return fake.createFails ? nullptr : kHandle;
}
// Checks that the handle coming back is the one FakeCreate gave out. A release after a failed
// create would show up here as a null handle.
int32_t FakeRelease(QsbHandle handle) {
    EXPECT_EQ(handle, kHandle);
    ++fake.releases;
    return 1;
}
int32_t FakeNumOfIds(QsbHandle) {
    return fake.countOverride ? fake.count : static_cast<int32_t>(fake.ids.size());
}
// Fills in the function numbers and leaves the values to the handler. The caller must have set the
// size field of the records to 12 beforehand; the check inside the loop fails the test otherwise.
int32_t FakeIdList(QsbHandle, QsbDriverSetting* records) {
    ++fake.idListCalls;
    if (fake.idListAnswer == 0) return 0;
    for (size_t i = 0; i < AskedCount(); ++i) {
        EXPECT_EQ(records[i].size, 12u);
        records[i].functionNumber = fake.ids[i];
    }
    return fake.idListAnswer;
}
// Copies the records, since the array belongs to the handler and may be gone by the time the test
// looks. The copy is taken even when the answer is a refusal.
int32_t FakeSetDriver(QsbHandle, QsbDriverSetting* records) {
    ++fake.setDriverCalls;
    fake.sentSettings.assign(records, records + AskedCount());
    return fake.setDriverAnswer;
}
// Serves both the dialog, which sends the stored blob, and the output count, which sends two
// blobs. A null pointer is recorded as an empty blob, and its size is then ignored.
int32_t FakeSetQsb(QsbHandle, const BYTE* settings, int32_t size, const BYTE* second,
                   int32_t secondSize) {
    ++fake.setQsbCalls;
    fake.blobWasNull = settings == nullptr;
    fake.sentBlob = settings ? Bytes(settings, settings + size) : Bytes();
    fake.sentSecond = second ? Bytes(second, second + secondSize) : Bytes();
    return fake.setQsbAnswer;
}
int32_t FakeSizeOfSettings(QsbHandle) { return fake.sizeOfSettings; }
// Plays the user's dialog: it writes the new blob into the handler's buffer and reports the
// marking switch through the last pointer. Both are written whatever the answer is, so a test with
// another answer proves that the handler discards them.
int32_t FakeDisplay(QsbHandle, HWND parent, BYTE* buffer, int32_t size, int32_t* markingOn) {
    EXPECT_EQ(parent, kParent);
    ++fake.displayCalls;
    fake.displaySize = size;
    for (int32_t i = 0; i < size; ++i) EXPECT_EQ(buffer[i], 0) << "the buffer starts zeroed";
    // Bounded by the smaller of the two lengths, so a buffer shorter than dialogBlob is not
    // overrun. With size 0 nothing is copied and the resulting blob is empty.
    std::copy_n(fake.dialogBlob.begin(), std::min<size_t>(size, fake.dialogBlob.size()), buffer);
    *markingOn = fake.markingOn;
    return fake.displayAnswer;
}
// Receives driver settings and blob in one call, unlike the dialog path, where they arrive through
// FakeSetDriver and FakeSetQsb. The blob pointer is used without a null test.
int32_t FakeConflict(QsbHandle, QsbDriverSetting* records, const BYTE* settings, int32_t size,
                     HWND parent) {
    ++fake.conflictCalls;
    fake.conflictParent = parent;
    fake.conflictSettings.assign(records, records + AskedCount());
    fake.conflictBlob.assign(settings, settings + size);
    return fake.conflictAnswer;
}
int32_t FakeOutputs(QsbHandle) { return fake.outputs; }

// The cast drops the signature, so the compiler cannot check a fake against the type the handler
// calls it through. Parameters and return type have to be kept in step by hand.
template <typename F>
FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

PfBuiltinExports FakeExports(const std::set<std::string>& missing) {
    const PfBuiltinExports all = {
        {"ZQQSB_CreateHandle", Export(&FakeCreate)},
        {"ZQQSB_ReleaseHandle", Export(&FakeRelease)},
        {"ZQQSB_GetNumOfIDs", Export(&FakeNumOfIds)},
        {"ZQQSB_GetIDList", Export(&FakeIdList)},
        {"ZQQSB_SetDriverSettings", Export(&FakeSetDriver)},
        {"ZQQSB_SetQSBSettings", Export(&FakeSetQsb)},
        {"ZQQSB_GetSizeOfSettings", Export(&FakeSizeOfSettings)},
        {"ZQQSB_DisplayUI", Export(&FakeDisplay)},
        {"ZQQSB_CheckConflict", Export(&FakeConflict)},
        {"ZQQSB_GetNumOfOutputs", Export(&FakeOutputs)},
    };
    PfBuiltinExports kept;
    for (const auto& entry : all)
        if (missing.count(entry.first) == 0) kept.push_back(entry);
    return kept;
}

// ---- Fixture -------------------------------------------------------------------

std::string WithEnable(const std::string& enable) {
    // Works on a copy, so the template keeps its placeholder for the next call. The 8 is the
    // length of "@ENABLE@"; if the placeholder were absent, replace() would throw
    // std::out_of_range.
    std::string text = kDescription;
    text.replace(text.find("@ENABLE@"), 8, enable);
    return text;
}

// Runs a real handler over a settings manager loaded from description text, on a machine whose
// registry and files live in a test folder. A test normally calls Start() first, then Install(),
// and may then change `fake` before it calls the handler. Leaving Install() out, or installing
// with names missing, gives the failure cases.
class QsbHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = FakeLibrary{};
        ResetQsbLoader();
        PfResetMessageBoxes();
        PfSetMessageBoxAnswerer({});
        // The sink captures this fixture, which is why TearDown replaces it with an empty one
        // before the object goes away.
        PfSetDebugOutputSink([this](const std::string& text) { trace_.push_back(text); });
        // The warning texts are narrow text of code page 932.
        ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"932"));
    }
    void TearDown() override {
        // The handler goes first, while the manager it points to and the library registration
        // still exist.
        handler_.reset();
        PfUnregisterStandInLibrary(kLibraryPath);
        PfSetDebugOutputSink({});
        PfResetMessageBoxes();
        ResetQsbLoader();
    }

    // The printer's manager over the description, loaded, and a handler
    // over it.
    void Start(const std::string& pdl = "PCL", const std::string& enable = "True") {
        // Written before the manager starts, because the description names qsbstr.dll as its
        // default string library.
        WriteStringLibrary();
        ASSERT_NO_FATAL_FAILURE(settings_.Start(
            WithEnable(enable) + PickOne("PDLKind", pdl, {"PCL", "GWL", "PS"}) +
            PickOne("Sealwise", "Off", {"On", "Off"}) +
            PickOne("FitToNewPage", "On", {"On", "Off"}) +
            PickOne("OutputPaperSize", "SameAsPaperSize", {"SameAsPaperSize", "A4", "Letter"})));
        // The handler gets a bare pointer to the manager, so settings_ has to outlive it and must
        // not be restarted underneath it.
        handler_ = std::make_unique<CQsbHandler>(settings_.printer(), &settings_.manager());
    }

    // The library's registry value, its file and the stand-in for it.
    void Install(const std::set<std::string>& missing = {}) {
        // Three things have to agree: the registry value names the path, a file exists there, and
        // the loader maps that path to the fakes. The file's content is a few letters of text; its
        // presence is what counts, as the fakes supply the code.
        SetInstallPath(kLibraryPath);
        const fs::path file =
            fs::path(settings_.fixture().machine().root()) / "c" / "Program Files" / "Sealwise" / "qsbif.dll";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "stand-in";
        PfRegisterStandInLibrary(kLibraryPath, FakeExports(missing));
    }
    // REG_SZ data is measured in bytes and includes the terminator, hence (length + 1) * 2. The 35
    // characters of kLibraryPath make 72 bytes.
    void SetInstallPath(const std::u16string& path) {
        HKEY key = OpenMachineKey(u"");
        RegSetValueExW(key, kQsbInstallPathValue, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * 2));
        RegCloseKey(key);
    }
    // Adds one value below PRINTERS, the place where IsEnabled looks for the driver's name.
    // Earlier values stay, so a test that needs a clean list calls ClearMachineKey first.
    void RegisterPrinterValue(const std::u16string& name, const std::u16string& data) {
        HKEY key = OpenMachineKey(u"\\PRINTERS");
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * 2));
        RegCloseKey(key);
    }
    // Opens the key below the marking library's root and creates it if it is absent, so tests need
    // no separate setup. The caller has to close the handle it gets.
    static HKEY OpenMachineKey(const std::u16string& below) {
        HKEY key = nullptr;
        const std::u16string path = std::u16string(kQsbRegistryKey) + below;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // Deletes the whole tree, install path included. A test that goes on afterwards has to set the
    // path again, or IsEnabled fails for that reason instead of the one under test.
    static void ClearMachineKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kQsbRegistryKey); }

    // A failed lookup gives an empty string, which matches neither "On" nor "Off" and so fails the
    // comparison in the test.
    std::string Option(const char* feature) {
        std::string option;
        if (settings_.manager().GetOptionString(feature, option) != S_OK) option.clear();
        return option;
    }
    CQsbInfo& Info() { return *settings_.manager().GetQsbInfo(); }
    // GetModuleHandleW takes no reference, so asking does not itself keep the library loaded.
    static bool LibraryLoaded() { return GetModuleHandleW(kLibraryPath.c_str()) != nullptr; }
    // Reduces the records to their values, in order, so that a whole list can be compared in one
    // expectation.
    static std::vector<int32_t> Values(const std::vector<QsbDriverSetting>& records) {
        std::vector<int32_t> values;
        for (const QsbDriverSetting& r : records) values.push_back(r.value);
        return values;
    }

    // Declared before handler_ and therefore destroyed after it, which the handler's pointer to
    // the manager requires.
    dmtest::SettingsOverText settings_;
    std::unique_ptr<CQsbHandler> handler_;
    // Debug output in the order it was written. An empty vector means that the walk over the
    // driver settings reported no failure.
    std::vector<std::string> trace_;

  private:
    // The model's string library beside the description, with the number.
    void WriteStringLibrary() {
        pfres::ResourceContent content;
        content.strings.push_back({kQsbNumberStringId, 0, u"42"});
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(pfres::WriteResourceFile(content, bytes));
        const fs::path folder = fs::path(settings_.fixture().machine().root()) / "c" / "dxd";
        fs::create_directories(folder);
        std::ofstream(folder / "qsbstr.dll", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

// ---- Enabling --------------------------------------------------------------------

TEST(QsbQuotedText, OnlyTheFirstOccurrenceCounts) {
    struct Case {
        const char* text;
        const char* name;
        bool found;
    };
    for (const Case& c :
         {Case{"\"Test Driver\"", "Test Driver", true},
          Case{"a,\"Test Driver\",b", "Test Driver", true},
          Case{"Test Driver\"", "Test Driver", false}, Case{"\"Test Driver", "Test Driver", false},
          Case{"Test Driver", "Test Driver", false},
          Case{"Test Driver X,\"Test Driver\"", "Test Driver", false}, Case{"\"\"", "", false},
          Case{"", "Test Driver", false}}) {
        EXPECT_EQ(ContainsQuotedText(c.text, c.name), c.found) << c.text;
    }
}

// The value name needs "TYPE_" somewhere and a digit at index 5. "TYPE_12" has '1' there and
// passes; "XTYPE_1" has '_' there and fails although it ends in a digit. The data must also hold
// the driver name in quotes.
TEST_F(QsbHandlerTest, EnabledOnlyForADriverListedUnderANumberedType) {
    Start();
    Install();
    struct Case {
        std::vector<std::pair<std::u16string, std::u16string>> values;
        bool enabled;
    };
    const std::u16string quoted = u"\"Test Driver\"";
    const Case cases[] = {
        {{{u"TYPE_1", quoted}}, true},
        {{{u"TYPE_12", u"x,\"Test Driver\",y"}}, true},
        // The sixth character decides, wherever "TYPE_" stands.
        {{{u"abcde1TYPE_", quoted}}, true},
        {{{u"TYPE_A", quoted}}, false},
        {{{u"XTYPE_1", quoted}}, false},
        {{{u"MODEL_1", quoted}}, false},
        {{{u"TYPE_1", u"Test Driver"}}, false},
        {{{u"TYPE_1", u"\"Other Driver\""}}, false},
        // A letter type does not stop the search.
        {{{u"TYPE_A", quoted}, {u"zzzzz1TYPE_", quoted}}, true},
        {{}, false},
    };
    for (const Case& c : cases) {
        // The handler is kept across the cases and the registry is rebuilt instead, so the answers
        // also show that IsEnabled reads the registry anew and does not remember an earlier
        // result.
        ClearMachineKey();
        SetInstallPath(kLibraryPath);
        // Creates PRINTERS even for the case without values, so that case tests an empty key and
        // not an absent one.
        RegCloseKey(OpenMachineKey(u"\\PRINTERS"));
        for (const auto& [name, data] : c.values) RegisterPrinterValue(name, data);
        EXPECT_EQ(handler_->IsEnabled(), c.enabled)
            << (c.values.empty() ? "none" : WideToUtf8(c.values.front().first));
    }
    EXPECT_EQ(handler_->DriverName(), "Test Driver");
    EXPECT_EQ(fake.creates, 0) << "asking never loads the library";
}

TEST_F(QsbHandlerTest, NotEnabledWithoutTheAttribute) {
    Start("PCL", "False");
    Install();
    RegisterPrinterValue(u"TYPE_1", u"\"Test Driver\"");
    EXPECT_FALSE(handler_->IsEnabled());
    // The name is still empty because the handler stopped at the attribute and had not yet looked
    // it up; compare the test above, where it is filled in after IsEnabled.
    EXPECT_EQ(handler_->DriverName(), "") << "the attribute is asked first";
}

TEST_F(QsbHandlerTest, EnabledNeedsThePathAndTheFile) {
    Start();
    RegisterPrinterValue(u"TYPE_1", u"\"Test Driver\"");
    EXPECT_FALSE(handler_->IsEnabled()) << "no install path";
    SetInstallPath(u"C:\\Program Files\\Sealwise\\absent.dll");
    EXPECT_FALSE(handler_->IsEnabled()) << "no file";
    // The path comes to 307 characters: three for the drive, 300 letters and four for the
    // extension.
    SetInstallPath(u"C:\\" + std::u16string(300, u'a') + u".dll");
    EXPECT_FALSE(handler_->IsEnabled()) << "a path longer than the installer's";
    Install();
    EXPECT_TRUE(handler_->IsEnabled());
}

// ---- The settings dialog ---------------------------------------------------------

TEST_F(QsbHandlerTest, AcceptedDialogStoresTheBlobAndTheSwitch) {
    Start();
    Install();
    RegisterPrinterValue(u"TYPE_1", u"\"Test Driver\"");
    ASSERT_TRUE(handler_->IsEnabled());
    // Differs from the blob that the dialog returns, so sending the old one and storing the new
    // one can be told apart.
    Info().SetData({9, 8});
    // Paper, a code without an item, an item of the description, output paper.
    fake.ids = {8, 30, 301, 262};

    EXPECT_EQ(handler_->ShowSettings(kParent), 1);
    EXPECT_EQ(fake.printer, "Test Printer");
    EXPECT_EQ(fake.driver, "Test Driver");
    EXPECT_EQ(fake.pdl, "PCLXL");
    EXPECT_EQ(fake.number, 42);
    // Traced through the description: A4 maps to 0x1A, which is 26; 30 has no item and stays 0;
    // ProbeValue's default option A maps to 5; the output paper "SameAsPaperSize" gives 267.
    EXPECT_EQ(Values(fake.sentSettings), (std::vector<int32_t>{26, 0, 5, 267}));
    EXPECT_EQ(fake.sentSettings[1].functionNumber, 30);
    EXPECT_EQ(fake.sentBlob, (Bytes{9, 8}));
    EXPECT_TRUE(fake.sentSecond.empty());
    EXPECT_EQ(fake.displaySize, 4);
    EXPECT_EQ(Info().GetData(), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Option("Sealwise"), "On");
    EXPECT_EQ(fake.releases, 1);
    EXPECT_FALSE(LibraryLoaded()) << "freed at the end of the operation";
    EXPECT_TRUE(trace_.empty());

    // Switched off, with an empty blob this time.
    fake.markingOn = 0;
    // A size of 0 is valid and still opens the dialog; negative sizes are what make the operation
    // fail.
    fake.sizeOfSettings = 0;
    Info().SetData({7});
    EXPECT_EQ(handler_->ShowSettings(kParent), 1);
    EXPECT_EQ(Option("Sealwise"), "Off");
    EXPECT_TRUE(Info().GetData().empty());
    EXPECT_EQ(fake.creates, 2);
    EXPECT_EQ(fake.releases, 2);

    // An empty blob goes to the library as none.
    EXPECT_EQ(handler_->ShowSettings(kParent), 1);
    EXPECT_TRUE(fake.blobWasNull);
}

// Of the answers tried in these tests, 1 is the one that stores. The fake has by then written a
// blob and a switch of "On", so the unchanged {9} and "Off" show that both were dropped.
TEST_F(QsbHandlerTest, OtherDialogAnswersArePassedOnAndStoreNothing) {
    Start();
    Install();
    Info().SetData({9});
    settings_.manager().SetOptionString("Sealwise", "Off");
    for (int32_t answer : {0, 2, 7}) {
        fake.displayAnswer = answer;
        EXPECT_EQ(handler_->ShowSettings(kParent), answer);
        EXPECT_EQ(Info().GetData(), (Bytes{9}));
        EXPECT_EQ(Option("Sealwise"), "Off");
    }
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
    EXPECT_FALSE(LibraryLoaded());
}

TEST_F(QsbHandlerTest, GwlNamesItsPdl) {
    Start("GWL");
    Install();
    EXPECT_EQ(handler_->ShowSettings(kParent), 1);
    EXPECT_EQ(fake.pdl, "ZEVRA");
}

// With PostScript the three operations give their own failure answers: 2 for the dialog, -1 for
// the conflict check and false for the output count, although the library is installed.
TEST_F(QsbHandlerTest, PostScriptKeepsTheLibraryUnloaded) {
    Start("PS");
    Install();
    EXPECT_EQ(handler_->ShowSettings(kParent), 2);
    EXPECT_EQ(handler_->CheckConflict(kParent), -1);
    int32_t count = 0;
    EXPECT_FALSE(handler_->GetNumOfOutputs({1}, {}, &count));
    EXPECT_EQ(fake.creates, 0);
    EXPECT_FALSE(LibraryLoaded());
}

// A missing display entry and a display answer of -1 end the same way: -1 is returned and stored
// settings stay. The warning needs a parent window; with a null parent the call fails silently.
TEST_F(QsbHandlerTest, FailedDialogWarnsOverAParentAndKeepsTheSettings) {
    Start();
    Info().SetData({9});
    settings_.manager().SetOptionString("Sealwise", "Off");
    const std::u16string text =
        u"\u4e88\u671f\u3057\u306a\u3044\u30a8\u30e9\u30fc\u304c\u767a\u751f\u3057\u307e\u3057"
        u"\u305f\u3002\n[\u96a0\u3057\u5370\u5237\u306e\u8a2d\u5b9a]\u306e\u5909\u66f4\u306f"
        u"\u7834\u68c4\u3055\u308c\u307e\u3059\u3002";

    struct Case {
        bool missing;  // no ZQQSB_DisplayUI at all
        HWND parent;
        bool warned;
    };
    for (const Case& c :
         {Case{true, kParent, true}, Case{true, nullptr, false}, Case{false, kParent, true}}) {
        PfUnregisterStandInLibrary(kLibraryPath);
        Install(c.missing ? std::set<std::string>{"ZQQSB_DisplayUI"} : std::set<std::string>{});
        fake.displayAnswer = -1;
        // `fake` lives on through the loop, so the counter has to be cleared for the expectation
        // below to describe this round alone.
        fake.displayCalls = 0;
        EXPECT_EQ(handler_->ShowSettings(c.parent), -1);
        EXPECT_EQ(fake.displayCalls, c.missing ? 0 : 1);
        // Taking the list also empties it, so a box from one round is not counted again in the
        // next.
        const std::vector<PfMessageBox> shown = PfTakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(shown[0].text, text);
            EXPECT_EQ(shown[0].caption, u"\u8b66\u544a");
            EXPECT_EQ(shown[0].type, 0x30u);
        }
        EXPECT_EQ(Info().GetData(), (Bytes{9}));
        EXPECT_EQ(Option("Sealwise"), "Off");
        EXPECT_FALSE(LibraryLoaded());
    }
}

// Whatever goes wrong before the dialog opens gives 2 without a warning, and the library is freed.
// The releases column is 0 where no handle was obtained and 1 where one was.
TEST_F(QsbHandlerTest, LibraryFailuresAnswerTwoAndFreeTheLibrary) {
    Start();
    struct Case {
        const char* what;
        std::set<std::string> missing;
        // A plain function pointer, so the lambdas below can capture nothing and do their work on
        // the global `fake`.
        void (*arrange)();
        int releases;
    };
    const Case cases[] = {
        {"no handle", {}, [] { fake.createFails = true; }, 0},
        {"no create entry", {"ZQQSB_CreateHandle"}, [] {}, 0},
        {"driver settings refused", {}, [] { fake.setDriverAnswer = 0; }, 1},
        {"no driver-settings entry", {"ZQQSB_SetDriverSettings"}, [] {}, 1},
        {"blob refused", {}, [] { fake.setQsbAnswer = 0; }, 1},
        {"no size", {}, [] { fake.sizeOfSettings = -1; }, 1},
        {"no size entry", {"ZQQSB_GetSizeOfSettings"}, [] {}, 1},
        {"no id list", {}, [] { fake.idListAnswer = 0; }, 1},
        {"no count", {"ZQQSB_GetNumOfIDs"}, [] {}, 1},
        // Sizes and counts that cannot be real are not allocated.
        {"negative size", {}, [] { fake.sizeOfSettings = -7; }, 1},
        {"huge size", {}, [] { fake.sizeOfSettings = 0x7FFFFFFF; }, 1},
        {"huge count",
         {},
         [] {
             fake.countOverride = true;
             fake.count = 0x7FFFFFFF;
         },
         1},
    };
    for (const Case& c : cases) {
        fake = FakeLibrary{};
        fake.ids = {8};
        // Has to come after `fake` is reset, or the reset would wipe out the failure it sets up.
        c.arrange();
        PfUnregisterStandInLibrary(kLibraryPath);
        Install(c.missing);
        EXPECT_EQ(handler_->ShowSettings(kParent), 2) << c.what;
        EXPECT_EQ(fake.displayCalls, 0) << c.what;
        EXPECT_EQ(fake.releases, c.releases) << c.what;
        EXPECT_FALSE(LibraryLoaded()) << c.what;
        if (fake.countOverride) {
            // The count was turned down before the list was requested. At 12 bytes a record,
            // 0x7FFFFFFF records would take about 25.8 billion bytes.
            EXPECT_EQ(fake.idListCalls, 0);
        }
    }
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

TEST_F(QsbHandlerTest, WithoutTheLibraryNothingLoads) {
    Start();
    EXPECT_EQ(handler_->ShowSettings(kParent), 2);
    EXPECT_EQ(handler_->CheckConflict(kParent), -1);
    SetInstallPath(kLibraryPath);  // the value, but no file
    EXPECT_EQ(handler_->ShowSettings(kParent), 2);
    EXPECT_EQ(fake.creates, 0);
}

// ---- Driver settings -------------------------------------------------------------

TEST_F(QsbHandlerTest, FailingSettingEndsTheWalkWithATrace) {
    Start();
    Install();
    fake.ids = {8, 302, 301};
    QsbHandle handle = handler_->CreateLibraryHandle();
    ASSERT_EQ(handle, kHandle);
    EXPECT_TRUE(handler_->FillDriverSettings(handle));
    EXPECT_EQ(Values(handler_->DriverSettings()), (std::vector<int32_t>{26, 0, 0}));
    // One message for the whole walk, with the function number as four hex digits: 302 is 012e.
    EXPECT_EQ(
        trace_,
        (std::vector<std::string>{"Fail to access iKVF Devmode from QSB. a_wFuncID = 012e\n"}));

    // A list the library does not give is a failure, and no records are
    // kept to be sent.
    fake.idListAnswer = 0;
    EXPECT_FALSE(handler_->FillDriverSettings(handle));
    EXPECT_TRUE(handler_->DriverSettings().empty());
    // No settings at all is nothing to fill; a failed count is a failure.
    fake.idListAnswer = 1;
    fake.ids.clear();
    EXPECT_TRUE(handler_->FillDriverSettings(handle));
    EXPECT_TRUE(handler_->DriverSettings().empty());
    fake.countOverride = true;
    fake.count = -1;
    EXPECT_FALSE(handler_->FillDriverSettings(handle));
    // Whoever calls CreateLibraryHandle directly has to release the handle. The release also frees
    // the library, as the next line checks.
    ZQQSB_ReleaseHandle(handle);
    EXPECT_FALSE(LibraryLoaded());
}

// Codes 8 and 262 are served by marking variants, while 301 gets the ordinary simple-map adapter.
// The plain output paper adapter must not be in the list as well, and a second build must add
// nothing.
TEST_F(QsbHandlerTest, MarkingAdaptersServePaperAndTheListIsBuiltOnce) {
    Start();
    handler_->BuildQsbAdapterList();
    ASSERT_NE(handler_->FindAdapter(8), nullptr);
    EXPECT_STREQ(handler_->FindAdapter(8)->Name(), "CDdmAdpt_PaperSizeForQSB");
    ASSERT_NE(handler_->FindAdapter(262), nullptr);
    EXPECT_STREQ(handler_->FindAdapter(262)->Name(), "CDdmAdpt_OutputPaperSizeForQSB");
    EXPECT_EQ(handler_->FindAdapter(0), nullptr);
    ASSERT_NE(handler_->FindAdapter(301), nullptr);
    EXPECT_STREQ(handler_->FindAdapter(301)->Name(), "CDdmAdapter_SimpleMap");
    size_t count = handler_->Adapters().size();
    for (const auto& adapter : handler_->Adapters())
        EXPECT_STRNE(adapter->Name(), "CDdmAdpt_OutputPaperSize");
    handler_->BuildQsbAdapterList();
    EXPECT_EQ(handler_->Adapters().size(), count);

    // The adapters reach the printer's settings, never its items.
    CQsbAdapterOwner* owner = static_cast<CQsbAdapterOwner*>(handler_->FindAdapter(8)->Owner());
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Target(), &settings_.manager());
    std::string pdl;
    EXPECT_EQ(owner->GetOptionString("PDLKind", pdl), S_OK);
    EXPECT_EQ(pdl, "PCL");
    LONG value = -1;
    // Reading an item is refused, while option strings and the marking info are passed on to the
    // manager.
    EXPECT_EQ(owner->GetItemInt(nullptr, 0, 8, &value), E_FAIL);
    EXPECT_EQ(owner->GetQsbInfo(), settings_.manager().GetQsbInfo());
}

// ---- Conflicts and outputs -------------------------------------------------------

TEST_F(QsbHandlerTest, ConflictCheckSendsSettingsAndBlob) {
    Start();
    Install();
    fake.ids = {8, 301};
    EXPECT_EQ(handler_->CheckConflict(kParent), 1) << "no blob, nothing to check";
    EXPECT_EQ(fake.conflictCalls, 0);

    Info().SetData({4, 5, 6});
    EXPECT_EQ(handler_->CheckConflict(kParent), 3);
    EXPECT_EQ(fake.conflictCalls, 1);
    EXPECT_EQ(fake.conflictParent, kParent);
    EXPECT_EQ(Values(fake.conflictSettings), (std::vector<int32_t>{26, 5}));
    EXPECT_EQ(fake.conflictBlob, (Bytes{4, 5, 6}));
    EXPECT_EQ(fake.setDriverCalls, 0);
    // Two releases for two calls: even the check that found no blob had created a handle and had
    // to give it back.
    EXPECT_EQ(fake.releases, 2);
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());

    fake.conflictAnswer = -1;
    EXPECT_EQ(handler_->CheckConflict(kParent), -1);
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
    // The same failure as above but without a parent, so the -1 is returned and no box appears.
    EXPECT_EQ(handler_->CheckConflict(nullptr), -1);
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());

    PfUnregisterStandInLibrary(kLibraryPath);
    Install({"ZQQSB_CheckConflict"});
    EXPECT_EQ(handler_->CheckConflict(kParent), -1);
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
    EXPECT_FALSE(LibraryLoaded());
}

// Both blobs go to the library in one settings call and the count is then read from it. On failure
// the caller's variable is left alone.
TEST_F(QsbHandlerTest, OutputCountComesFromBothBlobs) {
    Start();
    Install();
    int32_t count = -1;
    EXPECT_TRUE(handler_->GetNumOfOutputs({1, 2}, {3}, &count));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(fake.sentBlob, (Bytes{1, 2}));
    EXPECT_EQ(fake.sentSecond, (Bytes{3}));
    EXPECT_EQ(fake.idListCalls, 0) << "no driver settings are sent";

    count = -1;
    fake.outputs = -1;
    EXPECT_FALSE(handler_->GetNumOfOutputs({1}, {}, &count));
    EXPECT_EQ(count, -1);
    // Zero differs from the -1 already in `count`, so a write after the refused settings would be
    // noticed.
    fake.outputs = 0;
    fake.setQsbAnswer = 0;
    EXPECT_FALSE(handler_->GetNumOfOutputs({1}, {}, &count));
    EXPECT_EQ(count, -1);
    EXPECT_EQ(fake.releases, 3);
    EXPECT_FALSE(LibraryLoaded());
}

// ---- The loader ------------------------------------------------------------------

TEST_F(QsbHandlerTest, LoaderNeedsAllThreeKernel32Functions) {
    Start();
    Install();
    // The system modules are registered on first use; that must not undo
    // the replacement below.
    ASSERT_NE(GetModuleHandleW(u"KERNEL32"), nullptr);
    PfBuiltinExports kernel32 = PfSystemKernel32Exports();
    for (const auto& entry : PfKernel32AnsiLoaderExports())
        if (entry.first != "GetProcAddress") kernel32.push_back(entry);
    PfRegisterBuiltinModule(u"Kernel32", kernel32);
    EXPECT_FALSE(ResolveLoaderFunctions());
    EXPECT_EQ(handler_->CreateLibraryHandle(), nullptr);
    EXPECT_EQ(fake.creates, 0);

    // Puts the full table back. Resolving now succeeds without ResetQsbLoader in between, so a
    // failed attempt does not stick.
    PfRegisterSystemModules();
    EXPECT_TRUE(ResolveLoaderFunctions());
    QsbHandle handle = handler_->CreateLibraryHandle();
    EXPECT_EQ(handle, kHandle);
    // The library stays loaded for as long as the handle is held, and the release two lines on is
    // what frees it.
    EXPECT_TRUE(LibraryLoaded());
    ZQQSB_ReleaseHandle(handle);
    EXPECT_FALSE(LibraryLoaded());
    EXPECT_EQ(handler_->PrinterName(), "Test Printer");
}

}  // namespace
