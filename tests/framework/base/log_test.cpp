/*
 * Exercises CLog, which appends messages and DEVMODE dumps to text files when a word in a
 * configuration file switches it on. The word is read at first use and then kept, so a test sets
 * the configuration path before it logs, and the fixture resets that process-wide state around
 * each test. The dump functions write to a stream: some tests compare their text in memory, others
 * check that the same text reaches the log file. Private settings come from a manager or a device
 * model, both played here by classes that answer from one table.
 */
#include "framework/base/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/manager/log_settings_dump.h"
#include "framework/devicemodel/models/device_model.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/profile.h"
#include "support/test_machine.h"

namespace Zqpf {
namespace {

const char16_t kConfig[] = u"C:\\Windows\\test.cfg";
const char16_t kDebugLog[] = u"C:\\DEBUG_LOG\\DEBUG_LOG.txt";
const char16_t kTraceLog[] = u"C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt";

// Gives each test a machine of its own and a CLog that has not read its word yet. Without the
// reset, the word read in one test would decide what the next one logs.
class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test plays a fresh process of the plug-in.
        CLog::ResetProcessState();
        // WritePrivateProfileStringW creates a missing file but not a missing folder. If the
        // folder is there already the call fails, and that does not matter.
        CreateDirectoryW(u"C:\\Windows", nullptr);
    }
    void TearDown() override {
        // A fault that was injected but not used up would otherwise strike a later test.
        PfClearFaults();
        CLog::ResetProcessState();
    }

    // Writes the ".cfg" file with the given "Log" value and makes it the
    // process's configuration.
    void SwitchOn(const char16_t* word) {
        // Must run before the first message of a test, since the word is kept once read. A failed
        // ASSERT returns from this helper only, not from the test.
        ASSERT_TRUE(WritePrivateProfileStringW(u"Log", u"Log", word, kConfig));
        CLog::SetConfigPath(kConfig);
    }

    // True for folders as well as files.
    static bool Exists(const std::u16string& path) {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Reads the host file that stands behind a machine path, in binary so that line ends come back
    // as written. A missing file reads as empty text; use Exists to tell the two apart.
    static std::string Read(const std::u16string& path) {
        std::ifstream in(PfHostPath(path), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TestMachine machine_;
};

TEST_F(LogTest, OffWithoutConfigurationAndStaysOffForTheProcess) {
    { CLog() << "nobody reads this" << std::endl; }
    // Being off means more than empty files: not even the log folder is created.
    EXPECT_EQ(CLog::GetLogLevel(), 0u);
    EXPECT_FALSE(Exists(u"C:\\DEBUG_LOG"));

    // The word was read at the first use: a configuration that turns up later
    // in the same process changes nothing.
    SwitchOn(u"0xFFFFFFFF");
    { CLog() << "still discarded" << std::endl; }
    { CLog(CLog::kTraceLogName, false) << "IOemUI::DevMode" << std::endl; }
    EXPECT_EQ(CLog::GetLogLevel(), 0u);
    EXPECT_FALSE(Exists(u"C:\\DEBUG_LOG"));
}

// 268435456 is 0x10000000 written in decimal, so both spellings must give the same word. The
// prefix may be in either case, and text that is no number counts as 0, the same as a missing key.
TEST_F(LogTest, ReadsTheWordDecimalOrHexadecimal) {
    struct Case {
        const char16_t* value;  // null: no "Log" key
        DWORD word;
    } const cases[] = {
        {u"0x10000000", 0x10000000},
        {u"268435456", 0x10000000},
        {u"0X0000000f", 0x0F},
        {u"0", 0},
        {u"junk", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        // Makes the next case read its word afresh; without it all cases would see the first one's
        // value.
        CLog::ResetProcessState();
        // A null value deletes the key, so the last case really runs without one.
        ASSERT_TRUE(WritePrivateProfileStringW(u"Log", u"Log", c.value, kConfig));
        CLog::SetConfigPath(kConfig);
        EXPECT_EQ(CLog::GetLogLevel(), c.word)
            << (c.value
                    ? std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value))
                    : "(none)");
    }
    // The trace bit alone switches on only the trace.
    CLog::ResetProcessState();
    SwitchOn(u"268435456");
    EXPECT_TRUE(CLog::IsOn(CLog::kUiTrace));
    // Asks for all the other groups at once, so a single stray bit would make this fail.
    EXPECT_FALSE(CLog::IsOn(CLog::kAllGroups & ~CLog::kUiTrace));
}

TEST_F(LogTest, TheFirstConfigurationPathStays) {
    CLog::SetConfigPath(kConfig);
    CLog::SetConfigPath(u"C:\\Other\\other.cfg");
    EXPECT_EQ(CLog::GetConfigPath(), kConfig);
}

// Messages without a name go to the debug log, named ones to the file of that name. In the trace
// log the flag picks the mark: false writes "IN <<" for an entry, true writes "OUT>>" for an exit.
TEST_F(LogTest, MessagesAreAppendedToTheirFilesInTheirFolders) {
    SwitchOn(u"0x10000001");
    EXPECT_EQ(CLog::GetSystemDriveRoot(), u"C:\\");
    EXPECT_EQ(CLog::GetLogFolder(u"DEBUG_LOG.txt"), u"C:\\DEBUG_LOG\\");
    // The folder is chosen by the exact name: the same letters in lower case count as another file
    // and go one folder deeper.
    EXPECT_EQ(CLog::GetLogFolder(u"debug_log.txt"), u"C:\\DEBUG_LOG\\WIN2000\\");

    { CLog() << "first " << 42 << std::endl; }
    { CLog() << "second" << std::endl; }
    { CLog(CLog::kTraceLogName, false) << "IOemUI::DevMode" << std::endl; }
    // The two lines come from two separate objects, so the second must have appended to the file
    // and not replaced it.
    EXPECT_EQ(Read(kDebugLog), "first 42\nsecond\n");
    EXPECT_EQ(Read(kTraceLog), "IN <<IOemUI::DevMode\n");
}

TEST_F(LogTest, AFileThatCannotBeOpenedDiscardsTheMessage) {
    SwitchOn(u"1");
    // A file where the folder should be: no folder, nothing written.
    HANDLE blocker = CreateFileW(u"C:\\DEBUG_LOG", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(blocker, INVALID_HANDLE_VALUE);
    // Only the handle goes away; the file keeps the name occupied, and no folder of that name can
    // be made.
    CloseHandle(blocker);
    EXPECT_EQ(CLog::GetLogFolder(CLog::kDebugLogName), u"");
    { CLog() << "lost" << std::endl; }
    // The message must not end up in the blocking file either.
    EXPECT_EQ(Read(u"C:\\DEBUG_LOG"), "");

    // The file itself refused: the next message is written again.
    DeleteFileW(u"C:\\DEBUG_LOG");
    // The fault hits a single call: the first message below fails to open its file, and the second
    // one succeeds.
    PfInjectFault("CreateFileW", ERROR_ACCESS_DENIED);
    { CLog() << "lost" << std::endl; }
    { CLog() << "kept" << std::endl; }
    EXPECT_EQ(Read(kDebugLog), "kept\n");
}

TEST_F(LogTest, AMessageMadeInsideAnotherKeepsBothWhole) {
    SwitchOn(u"0x10000000");
    {
        // A named object, so that it is still alive while the inner message is made and written.
        // If the inner one waited for the outer to end, this test would never finish.
        CLog outer;
        outer << "outer begins" << std::endl;
        { CLog(CLog::kTraceLogName, true) << "inner" << std::endl; }
        outer << "outer ends" << std::endl;
    }
    // Each file holds just its own lines, with nothing of the inner message between the two outer
    // ones.
    EXPECT_EQ(Read(kDebugLog), "outer begins\nouter ends\n");
    EXPECT_EQ(Read(kTraceLog), "OUT>>inner\n");
}

// The time runs from the first entry to the exit. The elapsed seconds times 1000000 are
// microseconds, so the pause of 30 ms must show as at least 30000.
TEST_F(LogTest, TraceMarksTimeTheOutermostCall) {
    SwitchOn(u"0x10000000");
    { CLog(CLog::kTraceLogName, false) << "IOemUI::DevMode" << std::endl; }
    // The pause lies between the first and the nested entry. Had the nested one restarted the
    // clock, the pause would be missing from the result.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // A nested entry keeps the first entry's time.
    { CLog(CLog::kTraceLogName, false) << "Mode = OEMDM_MERGE" << std::endl; }
    { CLog(CLog::kTraceLogName, true) << "IOemUI::DevMode RetValue = S_OK" << std::endl; }
    {
        CLog(CLog::kTraceLogName, true)
            << "IOemUI::DevMode"
            << " -> Calling Time is " << CLog::GetElapsedSeconds() * 1000000 << " microseconds."
            << std::endl
            << std::endl;
    }
    const std::string text = Read(kTraceLog);
    // The time differs from run to run, so the pattern fixes the rest of the text and captures the
    // whole microseconds.
    const std::regex expected(
        "IN <<IOemUI::DevMode\n"
        "IN <<Mode = OEMDM_MERGE\n"
        "OUT>>IOemUI::DevMode RetValue = S_OK\n"
        "OUT>>IOemUI::DevMode -> Calling Time is ([0-9]+)\\.[0-9]{6} microseconds\\.\n\n");
    std::smatch match;
    // regex_match has to cover the entire text, so a surplus or missing line fails too.
    ASSERT_TRUE(std::regex_match(text, match, expected)) << text;
    EXPECT_GE(std::stol(match[1].str()), 30000);

    // Both stamps were cleared by the reading.
    EXPECT_EQ(CLog::GetElapsedSeconds(), 0.0f);
    // An entry without an exit since the last reading times nothing.
    { CLog(CLog::kTraceLogName, false) << "x" << std::endl; }
    EXPECT_EQ(CLog::GetElapsedSeconds(), 0.0f);
}

// Fills a record for the dump tests with values at the ends of their types: negative shorts, a
// full WORD and a full DWORD. A field printed with the wrong sign or width then gives different
// text.
DEVMODEW SampleDevmode() {
    DEVMODEW dm{};
    const std::u16string device = u"Printer \u00e9t\u00e9";  // UTF-8 in the dump
    // Copies no terminator; the zeroed record supplies it.
    device.copy(dm.dmDeviceName, device.size());
    dm.dmSpecVersion = 0x0401;
    dm.dmDriverVersion = 0x0600;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmDriverExtra = 65535;
    // As unsigned decimal this is 2147483648 + 65535 = 2147549183. Printed as a signed number it
    // would be negative.
    dm.dmFields = 0x8000FFFF;
    dm.dmOrientation = 2;
    dm.dmPaperSize = 9;
    dm.dmPaperLength = 2970;
    dm.dmPaperWidth = 2100;
    dm.dmScale = 100;
    dm.dmCopies = 3;
    dm.dmDefaultSource = 7;
    dm.dmPrintQuality = -4;
    dm.dmColor = 2;
    dm.dmDuplex = 1;
    dm.dmYResolution = 600;
    dm.dmTTOption = 3;
    dm.dmCollate = -1;
    const std::u16string form = u"A4";
    form.copy(dm.dmFormName, form.size());
    dm.dmLogPixels = 96;
    dm.dmBitsPerPel = 1;
    dm.dmPelsWidth = 2;
    dm.dmPelsHeight = 3;
    // dmNup and dmDisplayFlags share the same storage, so the dump shows this 4 on its
    // dmDisplayFlags line.
    dm.dmNup = 4;
    dm.dmDisplayFrequency = 5;
    dm.dmICMMethod = 6;
    dm.dmICMIntent = 7;
    dm.dmMediaType = 8;
    dm.dmDitherType = 9;
    dm.dmReserved1 = 10;
    dm.dmReserved2 = 11;
    dm.dmPanningWidth = 12;
    dm.dmPanningHeight = 4294967295u;
    return dm;
}

// Pins the dump down to the character: a heading, then one line per field with the name padded to
// 25 columns. Numbers are decimal, so 0x0401 appears as 1025.
TEST(LogDumpTest, PublicDevmode) {
    const DEVMODEW dm = SampleDevmode();
    std::ostringstream out;
    CLog::DumpPublicDevmode(out, &dm);
    EXPECT_EQ(out.str(),
              "<PublicDevmode>\n"
              "dmDeviceName             =  Printer \xc3\xa9t\xc3\xa9\n"
              "dmSpecVersion            =  1025\n"
              "dmDriverVersion          =  1536\n"
              "dmSize                   =  220\n"
              "dmDriverExtra            =  65535\n"
              "dmFields                 =  2147549183\n"
              "dmOrientation            =  2\n"
              "dmPaperSize              =  9\n"
              "dmPaperLength            =  2970\n"
              "dmPaperWidth             =  2100\n"
              "dmScale                  =  100\n"
              "dmCopies                 =  3\n"
              "dmDefaultSource          =  7\n"
              "dmPrintQuality           =  -4\n"
              "dmColor                  =  2\n"
              "dmDuplex                 =  1\n"
              "dmYResolution            =  600\n"
              "dmTTOption               =  3\n"
              "dmCollate                =  -1\n"
              "dmFormName               =  A4\n"
              "dmLogPixels              =  96\n"
              "dmBitsPerPel             =  1\n"
              "dmPelsWidth              =  2\n"
              "dmPelsHeight             =  3\n"
              "dmDisplayFlags           =  4\n"
              "dmDisplayFrequency       =  5\n"
              "dmICMMethod              =  6\n"
              "dmICMIntent              =  7\n"
              "dmMediaType              =  8\n"
              "dmDitherType             =  9\n"
              "dmReserved1              =  10\n"
              "dmReserved2              =  11\n"
              "dmPanningWidth           =  12\n"
              "dmPanningHeight          =  4294967295\n");

    // Names that fill their whole field end where the field ends.
    DEVMODEW full{};
    // Fills all 32 characters and leaves no room for a terminator. A dump that looked for one
    // would run on into the fields behind the name.
    for (WCHAR& c : full.dmDeviceName) c = u'D';
    for (WCHAR& c : full.dmFormName) c = u'F';
    std::ostringstream bounded;
    CLog::DumpPublicDevmode(bounded, &full);
    EXPECT_NE(bounded.str().find("dmDeviceName             =  " + std::string(32, 'D') + "\n"),
              std::string::npos);
    EXPECT_NE(bounded.str().find("dmFormName               =  " + std::string(32, 'F') + "\n"),
              std::string::npos);

    // A null record writes nothing, not even the heading.
    std::ostringstream none;
    CLog::DumpPublicDevmode(none, nullptr);
    CLog::DumpDevmodeFields(none, nullptr);
    EXPECT_EQ(none.str(), "");
}

TEST(LogDumpTest, DevmodeFields) {
    // These labels are compared letter by letter, case included, so the list has to change
    // together with the dump.
    const char* const names[] = {
        "dmOrientation",
        "dmPaperSize",
        "dmPaperLength",
        "dmPaperWidth",
        "dmScale",
        "dmPosition",
        "dmNup",
        "dmDisplayOrientation",
        "dmCopies",
        "dmDefaultSource",
        "dmPrintQuality",
        "dmColor",
        "dmDuplex",
        "dmYResolution",
        "dmTTOption",
        "dmCollate",
        "dmFormName",
        "dmLogPixels",
        "dmBitsPerPel",
        "dmPelsWidth",
        "dmPelsheight",
        "dmDisplayFlags",
        "dmDisplayFrequen",
        "dmICMMetHod",
        "dmICMintent",
        "dmMediaType",
        "dmDitherType",
        "dmPanningHeight",
        "dmDisplayFixedOutPut",
    };
    // Runs parallel to the names: entry i is the bit for label i. Both lists must keep the same
    // length and order.
    const DWORD bits[] = {
        0x00000001, 0x00000002, 0x00000004, 0x00000008, 0x00000010, 0x00000020,
        0x00000040, 0x00000080, 0x00000100, 0x00000200, 0x00000400, 0x00000800,
        0x00001000, 0x00002000, 0x00004000, 0x00008000, 0x00010000, 0x00020000,
        0x00040000, 0x00080000, 0x00100000, 0x00200000, 0x00400000, 0x00800000,
        0x01000000, 0x02000000, 0x04000000, 0x10000000, 0x20000000,
    };
    // Builds the text for a given mask. For 0x28100001 the bits 0x00000001, 0x00100000 and
    // 0x20000000 turn three lines on, while 0x08000000 changes nothing, so the other 26 lines say
    // OFF.
    auto expected = [&](DWORD fields) {
        std::string text = "<dmFields>\n";
        for (size_t i = 0; i < std::size(names); ++i) {
            std::string name = names[i];
            text += name + std::string(25 - name.size(), ' ') + "=  " +
                    ((fields & bits[i]) ? "ON" : "OFF") + "\n";
        }
        return text;
    };
    // 0x08000000 has no line of its own, and the top bits none either.
    for (DWORD fields : {0x00000000u, 0x0000A5C3u, 0x28100001u, 0xFFFFFFFFu, 0x08000000u}) {
        DEVMODEW dm{};
        dm.dmFields = fields;
        std::ostringstream out;
        CLog::DumpDevmodeFields(out, &dm);
        EXPECT_EQ(out.str(), expected(fields)) << std::hex << fields;
    }
}

// The log object is passed where a stream is expected, so a dump takes the same way into the file
// as a message.
TEST_F(LogTest, DumpsGoIntoTheLog) {
    SwitchOn(u"3");
    const DEVMODEW dm = SampleDevmode();
    {
        // The inner block ends this object before the file is read.
        CLog log;
        CLog::DumpPublicDevmode(log, &dm);
        CLog::DumpDevmodeFields(log, &dm);
    }
    // The same dumps into a string serve as the reference; their exact wording is checked by the
    // tests above.
    std::ostringstream expected;
    CLog::DumpPublicDevmode(expected, &dm);
    CLog::DumpDevmodeFields(expected, &dm);
    EXPECT_EQ(Read(kDebugLog), expected.str());
}

// Two threads log at the same time to one file. No line may be mixed, lost or out of its thread's
// order.
TEST_F(LogTest, LinesOfTwoThreadsStayWhole) {
    SwitchOn(u"1");
    constexpr int kLines = 400;
    auto writer = [](char name) {
        for (int i = 0; i < kLines; ++i) {
            // One object per line: its lifetime is what must hold the pieces of a line together
            // against the other thread.
            CLog log;
            // Written in pieces, as callers do.
            log << "thread " << name << " line " << i << ' ' << std::string(40, name) << std::endl;
        }
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    // Both threads must have ended before the file is read, or the count at the end would fall
    // short.
    a.join();
    b.join();

    std::istringstream lines(Read(kDebugLog));
    // The tail of 40 equal letters makes a long line, and a piece of the other thread's line
    // inside it breaks the match.
    const std::regex whole("thread ([ab]) line ([0-9]+) (a{40}|b{40})");
    // The number expected next from each thread, with index 0 for a and 1 for b.
    int next[2] = {0, 0};
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        const int who = m[1].str()[0] - 'a';
        // The pattern alone would accept a line that names one thread and carries the other's
        // letters.
        EXPECT_EQ(m[3].str()[0], m[1].str()[0]) << line;
        // Each thread's lines keep their order.
        EXPECT_EQ(std::stoi(m[2].str()), next[who]++) << line;
        ++count;
    }
    EXPECT_EQ(count, 2 * kLines);
}

// Options and attributes from tables, as a manager or as a device model
// answers them.
struct SettingsTable {
    std::map<std::string, std::string> options;
    std::map<std::string, std::string> attributes;  // "feature keyword" to text

    // The text handed out belongs to the map and lasts until its entry is changed or removed. A
    // missing feature fails and leaves the output pointer as it was.
    HRESULT Option(const char* feature, const char** option) const {
        auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
    // Looks up feature and keyword joined by a space. The size includes the terminator, so "PCL"
    // reports 4 bytes.
    HRESULT Attribute(const char* feature, const char* keyword, DWORD* type, const BYTE** data,
                      DWORD* size) const {
        auto it = attributes.find(std::string(feature) + " " + keyword);
        if (it == attributes.end()) return E_FAIL;
        *type = 5;
        *data = reinterpret_cast<const BYTE*>(it->second.c_str());
        *size = static_cast<DWORD>(it->second.size() + 1);
        return S_OK;
    }
};

// Keeps a reference to the table, so the table must outlive it, and later changes to the table
// show through.
class TableManager : public CDeviceModelMgr {
  public:
    explicit TableManager(const SettingsTable& table) : table_(table) {}
    HRESULT GetOption(const char* feature, const char** option) override {
        return table_.Option(feature, option);
    }
    HRESULT GetFeatureAttribute(const char* feature, const char* name, DWORD* type,
                                const BYTE** data, DWORD* size) override {
        return table_.Attribute(feature, name, type, data, size);
    }
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (table_.Attribute(feature.c_str(), name.c_str(), &type, &data, &size) != S_OK)
            return E_FAIL;
        // Appends one value to the caller's list without clearing it. The bytes can be read as
        // text because the table's data ends in a terminator.
        values.push_back(reinterpret_cast<const char*>(data));
        return S_OK;
    }

  private:
    const SettingsTable& table_;
};

// Answers from the same table as TableManager, so a difference between the two dumps can only come
// from the dump code.
class TableModel : public CDeviceModel {
  public:
    explicit TableModel(const SettingsTable& table) : table_(table) {}
    HRESULT GetOption(const char* feature, const char** option) override {
        return table_.Option(feature, option);
    }
    HRESULT GetFeatureAttribute(const char* feature, const char* keyword, DWORD* type,
                                const BYTE** data, DWORD* size) override {
        return table_.Attribute(feature, keyword, type, data, size);
    }

  private:
    const SettingsTable& table_;
};

// Lays out one line as the dumps do: "OutputBin" has 9 characters and gets 16 spaces. A name may
// have at most 25, since the unsigned subtraction would wrap around beyond that.
std::string DumpLine(const std::string& name, const std::string& value) {
    return name + std::string(25 - name.size(), ' ') + "=  " + value + "\n";
}

// OutputMethod is left out of the table on purpose: its failure line stands in its place and the
// dump goes on. BypassPaperType is held back for PCL, but shown for PS and also when the kind
// cannot be read.
TEST(LogDumpTest, PrivateSettingsByPdlKindThroughManagerAndModel) {
    SettingsTable table;
    table.options = {{"OutputBin", "Upper"}, {"OutputColor", "Gray"}, {"BypassPaperType", "Thick"}};
    const std::string head = "<PrivateDevmode>\n" + DumpLine("OutputBin", "Upper") +
                             "Failed to get the setting of OutputMethod\n" +
                             DumpLine("OutputColor", "Gray");
    struct Case {
        const char* pdl;  // null: "PDLKind" has no default to read
        bool bypassShown;
    } cases[] = {{"PCL", false}, {"PS", true}, {nullptr, true}};
    for (const Case& c : cases) {
        // The table is shared by the cases, so the kind set by the previous one must go; the last
        // case relies on having none.
        table.attributes.clear();
        if (c.pdl) table.attributes["PDLKind DefaultOption"] = c.pdl;
        const std::string expected =
            head + (c.bypassShown ? DumpLine("BypassPaperType", "Thick") : "");
        TableManager manager(table);
        std::ostringstream viaManager;
        DumpPrivateDevmode(viaManager, &manager);
        EXPECT_EQ(viaManager.str(), expected) << (c.pdl ? c.pdl : "-");
        TableModel model(table);
        std::ostringstream viaModel;
        DumpPrivateDevmode(viaModel, &model);
        EXPECT_EQ(viaModel.str(), expected) << (c.pdl ? c.pdl : "-");
    }
    std::ostringstream none;
    // The casts choose the overload, as a bare nullptr would fit both.
    DumpPrivateDevmode(none, static_cast<IDeviceModelMgr*>(nullptr));
    DumpPrivateDevmode(none, static_cast<CDeviceModel*>(nullptr));
    EXPECT_EQ(none.str(), "");
}

// An "Encrypt" answer for a feature's "*Security:" keyword replaces its value by the mask.
// OutputColor has no such attribute and stays readable.
TEST(LogDumpTest, SecretValuesAreMasked) {
    SettingsTable table;
    table.options = {{"OutputBin", "Hunter2"}, {"OutputColor", "Gray"}};
    table.attributes = {{"OutputBin *Security:", "Encrypt"}, {"PDLKind DefaultOption", "PCL"}};
    TableManager manager(table);
    TableModel model(table);
    std::ostringstream out;
    DumpPrivateDevmode(out, &manager);
    DumpPrivateDevmode(out, &model);
    // Both dumps went into one stream, so this single search covers the way through the manager
    // and the way through the model.
    EXPECT_EQ(out.str().find("Hunter2"), std::string::npos);
    EXPECT_NE(out.str().find(DumpLine("OutputBin", CLog::Mask())), std::string::npos);
    EXPECT_NE(out.str().find(DumpLine("OutputColor", "Gray")), std::string::npos);
}

// The word selects twice: its group bit decides whether a call logs at all, and its dump bits
// decide which parts are written. The merge call therefore appears, while the convert call leaves
// no trace.
TEST_F(LogTest, DevmodeDumpOfTheGroupsSwitchedOn) {
    SettingsTable table;
    table.options = {{"OutputColor", "Gray"}};
    TableManager manager(table);
    // A DEVMODE shorter than the whole record: only its bytes are read.
    const DEVMODEW whole = SampleDevmode();
    const size_t shortSize = offsetof(DEVMODEW, dmFormName);
    // Sized to end right before dmFormName, so reading that name would leave the buffer.
    std::vector<BYTE> bytes(shortSize);
    std::memcpy(bytes.data(), &whole, shortSize);
    // The record has to state its shortened size, since the copied dmSize still gives the full
    // length.
    reinterpret_cast<DEVMODEW*>(bytes.data())->dmSize = static_cast<WORD>(shortSize);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(bytes.data());

    SwitchOn(u"0x01000005");  // merge, public and private dumps; no dmFields
    CLog::LogDevmode(CLog::kUiMerge, "<IOemUI::DevMode OEMDM_MERGE> out", dm,
                     static_cast<DWORD>(bytes.size()), PrivateSettingsOf(&manager));
    CLog::LogDevmode(CLog::kUiConvert, "<IOemUI::DevMode OEMDM_CONVERT> in", dm,
                     static_cast<DWORD>(bytes.size()), PrivateSettingsOf(&manager));
    std::ostringstream expected;
    expected << "<IOemUI::DevMode OEMDM_MERGE> out\n";
    // Names the two parts explicitly, and they must equal what the configured word selected. The
    // title line above is added by hand because LogDevmode writes it ahead of the dump.
    CLog::DumpDevmode(expected, dm, static_cast<DWORD>(bytes.size()), PrivateSettingsOf(&manager),
                      CLog::kPublicDevmode | CLog::kPrivateSettings);
    const std::string log = Read(kDebugLog);
    EXPECT_EQ(log, expected.str());
    EXPECT_EQ(log.find("<dmFields>"), std::string::npos);
    EXPECT_NE(log.find(DumpLine("dmSize", std::to_string(shortSize))), std::string::npos);
    // The form name lies beyond the DEVMODE's bytes: shown empty.
    EXPECT_NE(log.find(DumpLine("dmFormName", "")), std::string::npos);
    EXPECT_NE(log.find(DumpLine("OutputColor", "Gray")), std::string::npos);
}

}  // namespace
}  // namespace Zqpf
