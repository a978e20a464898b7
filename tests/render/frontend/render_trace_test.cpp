/*
 * Checks the trace of the render hooks, from the [LOG] section of a driver's settings file to the
 * lines that reach the trace file or the debugger. Configure installs a printer with such a file
 * and loads its switches; the tests then call the trace functions and compare the file's text.
 * Device items come from a fake query backed by a map. The switches, the open count and the hook
 * decision are process-wide, so the fixture resets them around each test. The last test uses the
 * same printer for the form helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fake_settings.h"
#include "framework/base/log.h"
#include "framework/items/adapters/ddm_adapters_job.h"
#include "platform/ansi_loader.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/spooler.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/paper/form_helpers.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_trace.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

// Items the fake query serves: id -> (type, value).
std::map<WORD, std::pair<WORD, DWORD>> g_items;
// Items of type 6 hand over this pointer, not the characters, so the text must outlive the query.
const char16_t* g_text = u"ZQ Tarnis";

// Stands in for the real item query. An id missing from the map is reported as not available, so a
// test controls exactly which items exist.
DWORD FakeQuery(WORD id, RenderPDEV*, WORD* type, DWORD* length, void* slot) {
    const auto it = g_items.find(id);
    if (it == g_items.end()) return kDeviceItemNotAvailable;
    *type = it->second.first;
    *length = 4;
    if (*type == 6)
        std::memcpy(slot, &g_text, sizeof g_text);
    else
        std::memcpy(slot, &it->second.second, 4);
    return kDeviceItemOk;
}

class RenderTraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // State left by an earlier test in this process would otherwise decide where lines go and
        // whether they are written.
        CLog::ResetProcessState();
        ResetTraceState();
        g_items.clear();
        SetQueryDeviceItemFunction(&FakeQuery);
    }
    void TearDown() override {
        ResetTraceState();
        CLog::ResetProcessState();
        SetQueryDeviceItemFunction(nullptr);
        // The sink of the debugger test captures a local vector by reference, so it must not stay
        // installed after that test.
        PfSetDebugOutputSink({});
    }

    // Installs a printer whose driver carries a settings file with this
    // [LOG] section, and loads the trace switches from it.
    void Configure(const std::string& section) {
        // Gives each call a printer and driver of its own, so a later Configure in the same test
        // does not meet the earlier settings file. The first call gets the suffix B, as the count
        // is raised before use.
        ++installed;
        const std::u16string suffix(1, static_cast<char16_t>(u'A' + installed));
        const std::u16string name =
            machine.InstallPrinter(u"Trace Printer " + suffix, u"Trace Driver " + suffix,
                                   {TestDriverFile(u"model.CFG", "[LOG]\n" + section)});
        ASSERT_TRUE(OpenPrinterW(const_cast<WCHAR*>(name.c_str()), &printer, nullptr));
        ASSERT_EQ(LoadTraceSettings(printer), 1);
    }

    std::string TraceFile() {
        // Opened as binary so that line ends are compared exactly as written. A file that does not
        // exist reads as an empty string, which several tests rely on.
        std::ifstream in(PfHostPath(u"C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt"),
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TestMachine machine;
    HANDLE printer = nullptr;
    int installed = 0;
};

// A value counts only if it is a number throughout and at most ten characters long: 0x00000003 is
// ten and gives 3, one more zero gives 0. Bad digits, a bare 0x and an empty value also give 0.
TEST_F(RenderTraceTest, SwitchWordForms) {
    struct Case {
        const char* value;
        DWORD switches;
    } cases[] = {
        {"0x00000003", 3}, {"0x3", 3},         {"3", 3},
        {"0X1F", 0x1F},    {"0x000000003", 0},  // eleven characters
        {"3a", 0},         {"0x", 0},          {"", 0},
    };
    for (const Case& c : cases) {
        ResetTraceState();
        // The case's position in the array makes the names unique: a for the first, b for the
        // second.
        const std::u16string suffix(1, static_cast<char16_t>(u'a' + (&c - cases)));
        const std::u16string name = machine.InstallPrinter(
            u"P" + suffix, u"D" + suffix,
            {TestDriverFile(u"a.cfg", std::string("[log]\nLog=") + c.value + "\n")});
        HANDLE handle = nullptr;
        ASSERT_TRUE(OpenPrinterW(const_cast<WCHAR*>(name.c_str()), &handle, nullptr));
        LoadTraceSettings(handle);
        EXPECT_EQ(GetTraceSwitches(), c.switches) << c.value;
        ClosePrinter(handle);
    }
    // No settings file: the trace stays off.
    ResetTraceState();
    EXPECT_EQ(IsTraceOn(), 0);
}

TEST_F(RenderTraceTest, HookLinesAndTheirTime) {
    Configure("Log=0x00000003\n");
    EXPECT_EQ(TraceEnter(TraceFormat("DrvBitBlt(%d)", 7)), 1);
    EXPECT_EQ(TraceValue(u"DrvBitBlt RetValue = 1"), 1);
    EXPECT_EQ(TraceLeave(u"DrvBitBlt"), 1);
    // The call time depends on the machine; its text is checked below.
    const std::string text = TraceFile();
    // Only the start and the end of the text are compared, since the measured time between them
    // varies. The line of TraceLeave is followed by an empty line.
    EXPECT_EQ(text.rfind("IN <<DrvBitBlt(7)\n"
                         "OUT>>DrvBitBlt RetValue = 1\n"
                         "OUT>>DrvBitBlt -> Calling Time is ",
                         0),
              0u);
    EXPECT_EQ(text.substr(text.size() - 3), ".\n\n");
    EXPECT_EQ(TraceTimeMessage(0), u" -> Calling Time is less than 1 nanosecond.");
    EXPECT_EQ(TraceTimeMessage(12), u" -> Calling Time is 12 nanoseconds.");
}

TEST_F(RenderTraceTest, HookDecisionIsMadeOnce) {
    Configure("Log=1\n");  // on, but no hook lines
    // This first hook call after loading fixes the decision with Log=1: no hook lines. It still
    // returns 1, as writing nothing is not a failure.
    EXPECT_EQ(TraceEnter(u"first"), 1);
    // Switching the hook lines on later changes nothing in this process.
    ASSERT_TRUE(machine.WriteDriverFile(u"model.CFG", "[LOG]\nLog=3\n"));
    ReadTraceSettings();
    EXPECT_EQ(GetTraceSwitches(), 3u);
    TraceEnter(u"still off");
    // Plain lines depend on the trace being on, not on the hook decision, so this is the one line
    // in the file.
    EXPECT_EQ(TraceWrite(u"plain"), 1);
    EXPECT_EQ(TraceFile(), "plain\n");
}

// A hook called before any printer's settings are known (a load probe)
// does not decide for the process: the first hook after the settings are
// read does.
TEST_F(RenderTraceTest, HookDecisionWaitsForTheSettings) {
    // Both calls succeed without writing anything, and the file checked at the end starts with the
    // later hook.
    EXPECT_EQ(TraceEnter(u"DrvDisableDriver"), 1);
    EXPECT_EQ(TraceLeave(u"DrvDisableDriver"), 1);
    Configure("Log=0x3\n");
    EXPECT_EQ(TraceEnter(u"DrvEnablePDEV"), 1);
    EXPECT_EQ(TraceFile(), "IN <<DrvEnablePDEV\n");
}

// The longest line accepted is 513 characters. One more makes TraceWrite return 0, and no
// shortened part of the line is written.
TEST_F(RenderTraceTest, LongLinesAreDroppedWhole) {
    Configure("Log=1\n");
    EXPECT_EQ(TraceWrite(std::u16string(513, u'a')), 1);
    EXPECT_EQ(TraceWrite(std::u16string(514, u'b')), 0);
    EXPECT_EQ(TraceFile(), std::string(513, 'a') + "\n");
}

TEST_F(RenderTraceTest, OffMeansNothingWritten) {
    Configure("Log=0\n");
    // A switched-off trace is not an error for the writer, while TraceOpen returns 0 because it
    // opened no file.
    EXPECT_EQ(TraceWrite(u"x"), 1);
    EXPECT_EQ(TraceOpen(), 0);
    EXPECT_EQ(GetFileAttributesW(u"C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt"),
              INVALID_FILE_ATTRIBUTES);
}

TEST_F(RenderTraceTest, DebuggerSwitchSendsLinesThere) {
    std::vector<std::string> lines;
    PfSetDebugOutputSink([&lines](const std::string& text) { lines.push_back(text); });
    // Bit 0x80000000 sends lines to the debugger instead of the file; the low bit is still needed
    // to turn the trace on.
    Configure("Log=0x80000001\n");
    EXPECT_EQ(TraceWrite(u"to the debugger"), 1);
    EXPECT_EQ(TraceOpen(), 0);
    EXPECT_EQ(lines, std::vector<std::string>{"to the debugger\n"});
    EXPECT_EQ(TraceFile(), "");
}

// Opens are counted: two opens need two closes, and a third close returns 0. A write with the
// count at zero opens the file for itself and appends, so the earlier line survives.
TEST_F(RenderTraceTest, OpenCountKeepsTheFileUntilTheLastClose) {
    Configure("Log=1\n");
    ASSERT_EQ(TraceOpen(), 1);
    ASSERT_EQ(TraceOpen(), 1);
    EXPECT_EQ(TraceClose(), 1);
    TraceWrite(u"still open");
    EXPECT_EQ(TraceClose(), 1);
    EXPECT_EQ(TraceClose(), 0);  // nothing left to close
    TraceWrite(u"opened for one line");
    EXPECT_EQ(TraceFile(), "still open\nopened for one line\n");
}

// Each line is 400 characters, within the length limit, so none is dropped. A line mixing both
// letters, or a total other than 200 + 200, would show that writes ran into each other.
TEST_F(RenderTraceTest, LinesOfTwoThreadsStayWhole) {
    Configure("Log=1\n");
    const std::u16string a(400, u'a');
    const std::u16string b(400, u'b');
    std::thread first([&] {
        for (int i = 0; i < 200; ++i) TraceWrite(a);
    });
    std::thread second([&] {
        for (int i = 0; i < 200; ++i) TraceWrite(b);
    });
    first.join();
    second.join();
    const std::string text = TraceFile();
    size_t lines = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        // Without this stop a missing line end would make end + 1 wrap to zero, and the loop would
        // start over without end.
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(line == std::string(400, 'a') || line == std::string(400, 'b'));
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, 400u);
}

TEST_F(RenderTraceTest, ItemLinesByType) {
    Configure("Log=1\n");
    // The type decides how the value is printed: type 1 shows 0xFFFFFFFF as -1, type 2 reads 16
    // bits so 0xFFFE is -2, and type 8 keeps the low byte, so 0x1FF becomes 0xff. Type 9 has no
    // format and gives the question marks.
    g_items = {{0x10, {1, 0xFFFFFFFF}}, {0x11, {2, 0xFFFE}}, {0x12, {3, 0x1234}}, {0x13, {4, 77}},
               {0x14, {5, 0xABCD}},     {0x15, {6, 0}},      {0x16, {8, 0x1FF}},  {0x17, {9, 0}}};
    RenderPDEV pdev;
    InitRenderPDEV(&pdev);
    for (WORD id = 0x10; id <= 0x17; ++id) EXPECT_EQ(TraceItemValue(id, &pdev), 1);
    EXPECT_EQ(TraceItemValue(0x99, &pdev), 0);  // not available
    EXPECT_EQ(TraceItemValue(0, &pdev), 1);     // nothing to write
    EXPECT_EQ(TraceFile(),
              "[0x0010] = [-1]\n"
              "[0x0011] = [-2]\n"
              "[0x0012] = [0x1234]\n"
              "[0x0013] = [77]\n"
              "[0x0014] = [0xabcd]\n"
              "[0x0015] = [ZQ Tarnis]\n"
              "[0x0016] = [0xff]\n"
              "???\n");
}

TEST_F(RenderTraceTest, PasswordItemsAreMasked) {
    Configure("Log=1\n");
    RenderPDEV pdev;
    InitRenderPDEV(&pdev);
    // Find an item id that the framework treats as a password.
    WORD passwordItem = 0;
    // The counter is a DWORD because a WORD would wrap before reaching 0x10000, and a search
    // without a match would not end.
    for (DWORD id = 1; id < 0x10000 && passwordItem == 0; ++id)
        if (PasswordFeatureOfItem(static_cast<WORD>(id))[0] != 0)
            passwordItem = static_cast<WORD>(id);
    ASSERT_NE(passwordItem, 0);
    // Served as text, so the fake's string would appear in the file if the masking did not work.
    g_items = {{passwordItem, {6, 0}}};
    EXPECT_EQ(TraceItemValue(passwordItem, &pdev), 1);
    const std::string text = TraceFile();
    EXPECT_EQ(text.find("ZQ Tarnis"), std::string::npos);
    EXPECT_NE(text.find(CLog::Mask()), std::string::npos);
}

// How many item lines a dump wrote, by id range.
struct DumpCount {
    int low = 0;
    int high = 0;
    int other = 0;
};

DumpCount CountItems(const std::string& text) {
    DumpCount count;
    for (size_t at = text.find("[0x"); at != std::string::npos; at = text.find("[0x", at + 1)) {
        // Hexadecimal values also contain this pattern, as in "[0x0012] = [0x1234]". Only a match
        // at the start of a line is an item id.
        if (at > 0 && text[at - 1] != '\n') continue;
        const unsigned id = std::stoul(text.substr(at + 3, 4), nullptr, 16);
        if (id >= 1 && id <= 25)
            ++count.low;
        else if (id >= 257 && id <= 483)
            ++count.high;
        else
            ++count.other;
    }
    return count;
}

TEST_F(RenderTraceTest, DumpRangesFollowTheSwitches) {
    // Ids up to 600 go beyond both dump ranges, so an item written from outside them would be
    // counted as other.
    for (DWORD id = 1; id <= 600; ++id) g_items[static_cast<WORD>(id)] = {1, id};
    RenderPDEV pdev;
    InitRenderPDEV(&pdev);
    // Bit 0x10 selects ids 1 to 25 and bit 0x20 selects 257 to 483, which is 227 ids. With neither
    // bit, as in 0x5, both ranges are dumped.
    struct Case {
        const char* log;
        int low, high;
    } cases[] = {{"0x21", 0, 227}, {"0x31", 25, 227}, {"0x11", 25, 0}, {"0x5", 25, 227}};
    for (const Case& c : cases) {
        ResetTraceState();
        // The trace appends, so the previous case's lines must go before this one is counted.
        DeleteFileW(u"C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt");
        Configure(std::string("Log=") + c.log + "\n");
        EXPECT_EQ(TraceDevmode(kTraceEventPdevEnabled, "<INPUT  DEVMODE>", &pdev), 1);
        const std::string text = TraceFile();
        const DumpCount count = CountItems(text);
        EXPECT_EQ(count.low, c.low) << c.log;
        EXPECT_EQ(count.high, c.high) << c.log;
        EXPECT_EQ(count.other, 0) << c.log;
        EXPECT_EQ(text.rfind("<INPUT  DEVMODE>\n" + std::string(69, '-') + "\n", 0), 0u);
        ClosePrinter(printer);
    }
}

TEST_F(RenderTraceTest, ItemListDropsDuplicates) {
    for (DWORD id = 1; id <= 0x700; ++id) g_items[static_cast<WORD>(id)] = {1, id};
    std::string section = "Log=1\n";
    // The twenty entries name ten ids, 0x600 to 0x609, each twice and written in decimal. The key
    // is accepted in either case.
    for (int i = 0; i < 20; ++i)
        section +=
            (i % 2 ? "logout.ddmid=" : "LOGOUT.DDMID=") + std::to_string(0x600 + i % 10) + "\n";
    section += "LOGOUT.DDMID=0x10000\n";  // no 16-bit item
    Configure(section);
    EXPECT_EQ(GetTraceItemCount(), 10u);
    RenderPDEV pdev;
    InitRenderPDEV(&pdev);
    TraceDevmode(kTraceEventDocumentStart, nullptr, &pdev);
    EXPECT_EQ(CountItems(TraceFile()).other, 10);
}

TEST_F(RenderTraceTest, EventFilterSkipsOtherEvents) {
    g_items[5] = {1, 5};
    // Bit 0x10000 limits the dump to the event of an enabled PDEV, so the reset below writes
    // nothing. Bit 0x10 brings in the low range, which holds item 5.
    Configure("Log=0x10011\n");
    RenderPDEV pdev;
    InitRenderPDEV(&pdev);
    TraceDevmode(kTraceEventPdevReset, "<NEW DEVMODE>", &pdev);
    EXPECT_EQ(TraceFile(), "");
    TraceDevmode(kTraceEventPdevEnabled, "<INPUT  DEVMODE>", &pdev);
    EXPECT_NE(TraceFile().find("[0x0005] = [5]"), std::string::npos);
}

TEST_F(RenderTraceTest, DevmodeFieldBits) {
    Configure("Log=0x9\n");
    // A null DEVMODE returns 0 but still leaves a line in the file, without the title passed in.
    EXPECT_EQ(TraceDevmodeFields("<dmFields>", nullptr), 0);
    DEVMODEW devmode{};
    // These bits are orientation, duplex and fixed output. Paper size is 0x2, which is not set, so
    // it must be listed as OFF.
    devmode.dmFields = 0x1 | 0x1000 | 0x20000000;
    EXPECT_EQ(TraceDevmodeFields("\nDEVMODE(dmFields)", &devmode), 1);
    const std::string text = TraceFile();
    EXPECT_EQ(text.rfind("lpDevmode = NULL\n\nDEVMODE(dmFields)\ndmOrientation = ON\n"
                         "dmPaperSize = OFF\n",
                         0),
              0u);
    EXPECT_NE(text.find("dmDuplex = ON\n"), std::string::npos);
    EXPECT_NE(text.find("dmDisplayFixedOutPut = ON\n"), std::string::npos);
    EXPECT_NE(text.find("dmICMMetHod = OFF\n"), std::string::npos);
}

TEST_F(RenderTraceTest, FormHelpers) {
    // The trace stays off; Configure is called for the open printer handle it leaves behind.
    Configure("Log=0\n");
    FormMetrics metrics{};
    // The helpers tell failures apart by number: 10 for a missing name, 2 for a form that is not
    // found, and 3 for a null printer, while 1 is success.
    EXPECT_EQ(GetFormMetrics(printer, nullptr, 0, &metrics), 10);
    DWORD bytes = 0, count = 0;
    std::unique_ptr<BYTE[]> forms;
    ASSERT_EQ(EnumFormsLevel1(printer, forms, &bytes, &count), 1);
    ASSERT_GT(count, 9u);
    SpoolerFormRecord record;
    // One past the number of forms, so no form has this index.
    EXPECT_EQ(GetFormByIndex(printer, count + 1, &record), 2);
    ASSERT_EQ(GetFormByIndex(printer, 9, &record), 1);  // paper number 9 is A4
    EXPECT_EQ(record.name, u"A4");
    EXPECT_EQ(IsBuiltinForm(printer, 9), 1);
    EXPECT_EQ(IsBuiltinForm(printer, count + 1), 0);
    ASSERT_EQ(GetFormMetrics(printer, u"A4", 0, &metrics), 1);
    // A4 is 210 by 297 millimetres, so the metrics are in tenths of a millimetre.
    EXPECT_EQ(metrics.width, 2100);
    EXPECT_EQ(metrics.height, 2970);
    EXPECT_EQ(std::u16string(metrics.name), u"A4");
    EXPECT_EQ(GetFormMetrics(printer, u"No Such Form", 0, &metrics), 2);
    std::u16string name;
    ASSERT_EQ(GetFormNameByIndex(printer, 9, name), 1);
    EXPECT_EQ(name, u"A4");
    EXPECT_EQ(EnumFormsLevel1(nullptr, forms, &bytes, &count), 3);
}

}  // namespace
