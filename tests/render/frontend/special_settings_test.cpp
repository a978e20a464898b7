/*
 * Exercises the helpers for spool output, files, INI sections, font substitution, device items and
 * driver paths, mostly on a TestMachine whose folders can be read back as ordinary files. Failures
 * are provoked with PfInjectFault, and the fixture clears what is left of them after each test.
 * Font pairs come from two sources, binary printer data and a reader callback, and both give a
 * list that FindKeyInPairList searches. Device items are read through a replaceable query
 * function, which its test installs first and removes at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <cstring>
#include <map>
#include "fake_settings.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/special_settings.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

class SpecialSettingsTest : public ::testing::Test {
  protected:
    // Faults are not tied to a test: one that was armed but never reached would strike in the next
    // test.
    void TearDown() override { PfClearFaults(); }

    // The job number is padded to five digits, so job 7 is read from 00007.SPL. The file is opened
    // as binary to keep every byte; a missing file gives an empty string.
    std::string SpoolFile(DWORD job) {
        char name[128];
        std::snprintf(name, sizeof name, "%s/c/Windows/System32/spool/PRINTERS/%05u.SPL",
                      machine.root().c_str(), job);
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Returns the job number, or 0 if the job did not start. The caller owns the printer handle
    // and has to end the document and close it. The check on opening is not fatal because
    // googletest's fatal checks work only in functions that return void.
    DWORD StartJob(HANDLE* printer) {
        std::u16string name = machine.InstallPrinter();
        EXPECT_TRUE(OpenPrinterW(name.data(), printer, nullptr));
        std::u16string doc = u"doc", raw = u"RAW";
        DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
        return StartDocPrinterW(*printer, 1, reinterpret_cast<LPBYTE>(&info));
    }

    TestMachine machine;
};

TEST_F(SpecialSettingsTest, SpoolTempNamesFallBackFolderByFolder) {
    WCHAR name[MAX_PATH] = {};
    // With no fault armed the first choice is used, the user's temporary folder, and the file
    // itself is created, not just its name.
    ASSERT_EQ(CreateSpoolTempFile(name), 1);
    const std::u16string temp(name);
    EXPECT_NE(temp.find(u"\\AppData\\Local\\Temp\\ZQP"), std::u16string::npos);
    EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);

    // The next fallback is the Windows folder, so it has to exist before the first choice is made
    // to fail.
    CreateDirectoryW(u"C:\\Windows", nullptr);
    // One failure uses up the temporary folder only, and the second try succeeds in the Windows
    // folder.
    PfInjectFault("GetTempFileNameW", ERROR_ACCESS_DENIED, 1);
    ASSERT_EQ(CreateSpoolTempFile(name), 1);
    EXPECT_EQ(std::u16string(name).rfind(u"C:\\Windows\\ZQP", 0), 0u);

    // With four failures armed no folder is left to try, and the fixed name is returned, still as
    // a success.
    PfInjectFault("GetTempFileNameW", ERROR_ACCESS_DENIED, 4);
    ASSERT_EQ(CreateSpoolTempFile(name), 1);
    EXPECT_EQ(std::u16string(name), u"c:\\zqgwl.tmp");
}

TEST_F(SpecialSettingsTest, ChunkedWritesArriveWhole) {
    HANDLE printer = nullptr;
    const DWORD job = StartJob(&printer);
    ASSERT_NE(job, 0u);
    std::string data(2500000, '\0');
    // The pattern runs through all byte values, zero included (i = 8 gives 31), so any step that
    // treated the data as text would damage it.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 >> 3);
    DWORD written = 7;
    // A null buffer is accepted only with a length of 0. The count goes from 7 to 0, so it is
    // written even when there is nothing to send.
    EXPECT_EQ(WritePrinterChunked(printer, nullptr, 0, &written), 1);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(WritePrinterChunked(printer, nullptr, 5, &written), 0);
    ASSERT_EQ(WritePrinterChunked(printer, data.data(), static_cast<DWORD>(data.size()), &written),
              1);
    EXPECT_EQ(written, 2500000u);
    EXPECT_EQ(SpoolFile(job), data);

    // The first write fails this time, so the call reports failure and a count of 0 in place of
    // the earlier 2500000.
    PfInjectFault("WritePrinter", ERROR_PRINT_CANCELLED);
    EXPECT_EQ(WritePrinterChunked(printer, data.data(), static_cast<DWORD>(data.size()), &written),
              0);
    EXPECT_EQ(written, 0u);
    EndDocPrinter(printer);
    ClosePrinter(printer);
}

TEST_F(SpecialSettingsTest, RawJobOnTheSamePrinter) {
    EXPECT_EQ(OpenRawPrintJob(nullptr, u"x"), nullptr);
    HANDLE printer = nullptr;
    const DWORD job = StartJob(&printer);
    // The new job gets a handle of its own on the same printer, while the first job is still open.
    // That handle needs its own end and close.
    const HANDLE own = OpenRawPrintJob(printer, u"engine job");
    ASSERT_NE(own, nullptr);
    DWORD written = 0;
    ASSERT_EQ(WritePrinterChunked(own, "raw", 3, &written), 1);
    EXPECT_TRUE(EndPagePrinter(own));  // a page was started for it
    EXPECT_TRUE(EndDocPrinter(own));
    ClosePrinter(own);
    // Job numbers follow each other, so the second job's data is in the next spool file and not
    // mixed with the first.
    EXPECT_EQ(SpoolFile(job + 1), "raw");

    // A failure to open the printer makes the call fail although the handle passed in is good,
    // which shows that it opens the printer again.
    PfInjectFault("OpenPrinterW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(OpenRawPrintJob(printer, u"y"), nullptr);
    EndDocPrinter(printer);
    ClosePrinter(printer);
}

// ---- Font-substitution pairs ---------------------------------------------------

std::u16string PairBytes(std::initializer_list<const char16_t*> texts) {
    // Each text is followed by a zero and the list by one more, with keys and values taking turns.
    // The zeros are pushed one at a time, because appending a literal stops at its first zero.
    std::u16string list;
    for (const char16_t* text : texts) {
        list += text;
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

TEST_F(SpecialSettingsTest, FontPairsFromPrinterDataWithSizesChecked) {
    std::u16string name = machine.InstallPrinter();
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &all));
    EXPECT_EQ(LoadSpecialSettings(nullptr), nullptr);
    EXPECT_EQ(LoadSpecialSettings(printer), nullptr);  // nothing stored

    const std::u16string list = PairBytes({u"Arial", u"Helvetica", u"Times New Roman", u"Times"});
    // Sizes are in bytes: the four texts with their zeros and the closing one make 39 characters,
    // hence 78 bytes.
    const DWORD bytes = static_cast<DWORD>(list.size() * 2);
    auto setTable = [&](const std::u16string& table) {
        SetPrinterDataExW(printer, u"PrinterDriverData", u"FontSubTable", REG_BINARY,
                          reinterpret_cast<LPBYTE>(const_cast<char16_t*>(table.data())),
                          static_cast<DWORD>(table.size() * 2));
    };
    // The width sets both the registry type and how many bytes are stored. With 2, only the lower
    // half of the number is written, as binary data.
    auto setSize = [&](DWORD size, DWORD width) {
        SetPrinterDataExW(printer, u"PrinterDriverData", u"FontSubTableSize",
                          width == 4 ? REG_DWORD : REG_BINARY, reinterpret_cast<LPBYTE>(&size),
                          width);
    };
    setTable(list);
    setSize(bytes, 4);
    FontSubstitutionPairs pairs = LoadSpecialSettings(printer);
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(std::u16string(FindKeyInPairList(pairs.get(), u"Times New Roman")), u"Times");
    EXPECT_EQ(std::u16string(FindKeyInPairList(pairs.get(), u"Arial")), u"Helvetica");
    EXPECT_EQ(FindKeyInPairList(pairs.get(), u"arial"), nullptr);  // exact keys only
    // Helvetica is in the list, but as a value. The search must go from pair to pair, not from
    // text to text.
    EXPECT_EQ(FindKeyInPairList(pairs.get(), u"Helvetica"), nullptr);

    // A table longer than the size declared for it is refused, not cut.
    setSize(bytes - 2, 4);
    EXPECT_EQ(LoadSpecialSettings(printer), nullptr);
    // A size value too short to be a 32-bit number counts as none.
    setSize(bytes, 2);
    EXPECT_EQ(LoadSpecialSettings(printer), nullptr);

    // A table without its terminators still ends inside its buffer.
    setSize(bytes, 4);
    // These 26 bytes are fewer than the 78 declared, so a shorter table passes the size check that
    // refused a longer one.
    setTable(u"KeyWithoutEnd");
    pairs = LoadSpecialSettings(printer);
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(FindKeyInPairList(pairs.get(), u"Other"), nullptr);
    ClosePrinter(printer);
}

TEST(FontPairs, BuiltFromDescriptionRecords) {
    std::map<DWORD, FontSubstitutionRecord> records;
    // The record lists the faces that one device font replaces. The pair list turns this round:
    // each face becomes a key with the device font as its value, so this record gives two pairs.
    records[1] = {true, u"Mincho", {u"MS Mincho", u"Century"}};
    records[2] = {true, u"Gothic", {u"MS Gothic"}};
    // The return codes steer the builder: 0 delivers a record and 2 means there is none with this
    // number, which ends the list normally. The failing reader below uses 1 for an error.
    auto reader = [&](DWORD id, FontSubstitutionRecord& record) {
        const auto it = records.find(id);
        if (it == records.end()) return 2;
        record = it->second;
        return 0;
    };
    FontSubstitutionPairs pairs = BuildFontSubstitutionPairs(reader);
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(std::u16string(FindKeyInPairList(pairs.get(), u"Century")), u"Mincho");
    EXPECT_EQ(std::u16string(FindKeyInPairList(pairs.get(), u"MS Gothic")), u"Gothic");

    // Many pairs grow the buffer past its first size.
    for (DWORD id = 3; id < 200; ++id)
        records[id] = {
            true, u"DeviceFont", {u"Face" + std::u16string(1, char16_t(u'A' + id % 26))}};
    // The last record has a face of its own, so finding it proves that the pairs written after the
    // buffer grew are there.
    records[199] = {true, u"Last", {u"LastFace"}};
    pairs = BuildFontSubstitutionPairs(reader);
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(std::u16string(FindKeyInPairList(pairs.get(), u"LastFace")), u"Last");

    // One bad record spoils the whole list: an empty device font, or a false flag as in the next
    // step, gives null and not a list without that record.
    records[5].deviceFont.clear();
    EXPECT_EQ(BuildFontSubstitutionPairs(reader), nullptr);
    records[5] = {false, u"X", {u"Y"}};
    EXPECT_EQ(BuildFontSubstitutionPairs(reader), nullptr);
    // Takes the bad record away first, so that the reader's error at 3 is the only reason left for
    // the null result.
    records.erase(5);
    auto failing = [&](DWORD id, FontSubstitutionRecord& record) {
        return id == 3 ? 1 : reader(id, record);
    };
    EXPECT_EQ(BuildFontSubstitutionPairs(failing), nullptr);
}

// ---- Everyday item read -------------------------------------------------------------

std::map<WORD, DWORD> g_items;

// Stands in for the device query and answers from g_items. A length or type of 0 on entry is
// filled in for the caller. Four bytes are copied whatever the length says, so the slot must have
// room for four.
DWORD ItemQuery(WORD id, RenderPDEV*, WORD* type, DWORD* length, void* slot) {
    const auto it = g_items.find(id);
    if (it == g_items.end()) return kDeviceItemNotAvailable;
    if (*length == 0) *length = 4;
    if (*type == 0) *type = 1;
    std::memcpy(slot, &it->second, 4);
    return kDeviceItemOk;
}

TEST(DeviceItems, DependenciesAndComputedItems) {
    SetQueryDeviceItemFunction(&ItemQuery);
    RenderPDEV pdev;
    InitRenderPDEV(&pdev);
    g_items = {{271, 0x107}, {1307, 55},    {1305, 66}, {270, 1}, {454, 9}, {392, 4},
               {293, 2},     {274, 0xFFF0}, {20, 300},  {346, 1}, {336, 1}, {8205, 0}};
    EXPECT_EQ(GetDeviceItem(&pdev, 1307, 1, 4), 0u);  // 271's low byte is not 8: neutral
    // Only the low byte of item 271 counts: 0x107 ends in 7 and blocks item 1307, 0x108 ends in 8
    // and lets its 55 through.
    g_items[271] = 0x108;
    EXPECT_EQ(GetDeviceItem(&pdev, 1307, 1, 4), 55u);
    EXPECT_EQ(GetDeviceItem(&pdev, 1305, 1, 4), 66u);  // always in force
    EXPECT_EQ(GetDeviceItem(&pdev, 454, 8, 1), 9u);    // colour mode 1
    EXPECT_EQ(GetDeviceItem(&pdev, 392, 1, 4), 0u);    // not with colour mode 1
    // Read as two bytes, 0xFFF0 must come back without its top bit spread into the upper half.
    EXPECT_EQ(GetDeviceItem(&pdev, 274, 2, 2), 0xFFF0u);
    EXPECT_EQ(GetDeviceItem(&pdev, 346, 1, 4), 0u);  // resolution is not 600
    g_items[20] = 600;
    EXPECT_EQ(GetDeviceItem(&pdev, 346, 1, 4), 1u);
    // The planted value for 8205 is 0, so this result is computed and not the value from the
    // query.
    EXPECT_EQ(GetDeviceItem(&pdev, 8205, 5, 4), 0x1010802u);
    EXPECT_EQ(GetDeviceItem(&pdev, 999, 1, 4), kDeviceItemUnavailable);
    // A governing item that cannot be read: no value.
    g_items.erase(293);
    // State 3 stands for a governing item that cannot be read, and it makes the read itself
    // unavailable although 274 is still planted.
    EXPECT_EQ(GetDependentItemState(274, &pdev), 3);
    EXPECT_EQ(GetDeviceItem(&pdev, 274, 2, 2), kDeviceItemUnavailable);
    // Not in force without a neutral value.
    g_items[270] = 2;
    g_items[1309] = 5;
    // State 2 is the ordinary "not in force". Item 1308 is not planted at all, so the state
    // depends on the governing items alone.
    EXPECT_EQ(GetDependentItemState(1308, &pdev), 2);
    ULONG_PTR value = 1;
    // A result of 3 says that the item has no neutral value; 0 says it has one and writes it, here
    // over the 1 set above.
    EXPECT_EQ(GetItemNeutralDefault(1309, &value), 3);
    EXPECT_EQ(GetItemNeutralDefault(1832, &value), 0);
    EXPECT_EQ(value, 0u);
    // The function pointer outlives this test and has to be removed, or later reads would be
    // answered from g_items.
    SetQueryDeviceItemFunction(nullptr);
}

// ---- Driver folder, files, INI sections ------------------------------------------------

TEST_F(SpecialSettingsTest, DriverFolderFromALowerCaseDll) {
    TestDriverOptions options;
    // A lower-case file name must still be cut off the path.
    options.driverPath = u"kelrender.dll";
    std::u16string name = machine.InstallPrinter(u"P1", u"D1", {}, options);
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    const std::u16string folder = GetDriverDirectory(printer);
    ASSERT_FALSE(folder.empty());
    // The folder keeps its closing backslash, so callers can append a file name as it is.
    EXPECT_EQ(folder.back(), u'\\');
    EXPECT_EQ(folder.find(u"kelrender"), std::u16string::npos);
    EXPECT_TRUE(GetDriverDirectory(nullptr).empty());
    ClosePrinter(printer);
}

TEST_F(SpecialSettingsTest, FileCallsAndTheirErrors) {
    EXPECT_EQ(FileOpen(nullptr, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileSeekEnd(INVALID_HANDLE_VALUE), -1);
    HANDLE file = FileOpen(u"C:\\Windows\\Temp\\f.bin", kFileCreateAlways);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 9;
    // The same rule as for chunked printer writes: null is accepted with length 0 and refused with
    // any bytes to write.
    EXPECT_EQ(FileWrite(file, nullptr, 0, &done), 1);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(FileWrite(file, nullptr, 3, &done), 0);
    ASSERT_EQ(FileWrite(file, "abcd", 4, &done), 1);
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(FileSeekEnd(file), 4);
    CloseHandle(file);

    file = FileOpen(u"C:\\Windows\\Temp\\f.bin", kFileReadOnly);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    EXPECT_EQ(FileRead(file, nullptr, 4, &done), 0);
    // Asking for eight bytes of a four-byte file succeeds, so callers must go by the count and not
    // by the return value alone.
    ASSERT_EQ(FileRead(file, buffer, 8, &done), 1);
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(FileWrite(file, "x", 1, &done), 0);  // opened for reading only
    EXPECT_EQ(done, 0u);
    CloseHandle(file);
}

TEST_F(SpecialSettingsTest, IniSectionLines) {
    const std::u16string path = u"C:\\Windows\\Temp\\t.cfg";
    ASSERT_TRUE(WritePrivateProfileStringW(u"LOG", u"LOGOUT.DDMID", u"1", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"LOG", u"Other", u"x", path.c_str()));
    // This key is the first one in small letters with an X added; it separates a match on the
    // beginning of a line from a match on the whole key.
    ASSERT_TRUE(WritePrivateProfileStringW(u"LOG", u"logout.ddmidX", u"2", path.c_str()));
    std::vector<std::u16string> lines;
    ASSERT_TRUE(ReadIniSection(path.c_str(), u"log", lines));
    ASSERT_EQ(lines.size(), 3u);
    std::u16string value;
    EXPECT_EQ(FindIniValueFrom(0, false, lines, u"LOGOUT.DDMID", &value), 0);
    // The value is everything after the matched key, equals sign included, and the return value is
    // the index of the line.
    EXPECT_EQ(value, u"=1");
    EXPECT_EQ(FindIniValueFrom(0, true, lines, u"LOGOUT.DDMID", &value), 2);
    EXPECT_EQ(value, u"X=2");
    // A start index equal to the number of lines is allowed and simply finds nothing.
    EXPECT_EQ(FindIniValueFrom(3, false, lines, u"LOGOUT.DDMID", &value), -1);
    EXPECT_FALSE(ReadIniSection(path.c_str(), u"Missing", lines));
    EXPECT_FALSE(ReadIniSection(u"C:\\none.cfg", u"LOG", lines));
}

TEST(HelperLibrary, PathFromTheDescriptionKeyword) {
    TestMachine machine;
    std::u16string name = machine.InstallPrinter();
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    rendertest::FakeSettings settings;
    rendertest::FakeOwner owner;
    owner.manager = &settings;
    RenderPDEV pdev;
    InitRenderPDEV(&pdev);
    pdev.owner = &owner;
    EXPECT_TRUE(GetHelperLibraryPath(&pdev, printer, kHelperImageEngine).empty());
    settings.globals["*RMKpxDLL:"] = "zqimage.dll";
    const std::u16string path = GetHelperLibraryPath(&pdev, printer, kHelperImageEngine);
    // The keyword holds a bare file name; the folder in front comes from the printer's driver,
    // which is why the call needs the handle as well as the settings.
    EXPECT_EQ(path, GetDriverDirectory(printer) + u"zqimage.dll");
    EXPECT_TRUE(GetHelperLibraryPath(&pdev, printer, 2).empty());  // no such kind
    ClosePrinter(printer);
}

}  // namespace
