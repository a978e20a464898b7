/*
 * Tests the reader of paired printer description files, a ".ddd" main file and its ".cdd"
 * companion. Most tests compile a small text source to bytes, write both files into the driver
 * folder of a simulated machine, open them into a pair and then look records up by type and id.
 * Lookups answer 0 for a record, 2 for one that is not there and 1 for a bad index or data that
 * cannot be read. The damage tests patch the compiled bytes before opening, using offsets worked
 * out from the file's own tables. Module-wide hooks set by a test are cleared after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "keldev_compile.h"
#include "platform/spooler.h"
#include "render/frontend/devicedata/device_data.h"
#include "render/frontend/devicedata/device_records.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

// Ends in a backslash so that a file name can be appended directly.
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// One record of every type, at the newest format level.
const char* kAllTypes = R"(
name "Test Model"
name2 "Test Model Second"
version "TM:2.10.0005"
level 8192
section 1 0x0102
section 3 { 7 8 9 }
section 35 { "lib1.dll" "lib2.dll" }
record 17 id 1 { u16 2100 u16 2970 u16 0 u16 0 }
record 17 id 2 { u16 2016 u16 2886 u16 0 u16 0 }
record 17 id 3 { u16 42 u16 43 u16 2058 u16 2929 }
record 17 id 4 { u16 900 u16 1480 u16 2970 u16 4200 }
record 3 id 4101 { text "Resolution" u8 1 u16 2 u16 3 list ref { 2 1 } list ref { 5 } list ref { } u16 4 text "Res" }
record 4 id 274 { text "Brightness" u8 0 u16 0 u16 0 list ref { 1 2 3 } list ref { } list ref { } u16 0 text none }
record 5 id 7 { text "Tray 1" u16 1 u16 5 list ref { 9 1 } list ref { 1 0 } u8 0 text "T1" }
record 6 id 2 { text "Labels" u16 2 u16 3 list ref { } list ref { } u8 1 text none }
record 7 id 70 { keyed 1 2 3 value 3 300 u16 4 text "seven" list flagged { 5 6 7 value 4 -1 1 } list keyed { 8 9 10 value 8 11 } }
record 8 id 80 { keyed 1 2 3 value 6 "eight" u16 0 text none list flagged { } list keyed { } }
record 9 id 90 { list flagged { 1 2 3 value 1 1 0 } linked 4 5 6 }
record 10 id 9 { text "A4" u8 0x21 u16 1 u16 2 u16 3 u16 5 u16 6 u8 1 u16 4 u16 7 }
record 10 id 10 { text "Letter" u8 0xFF u16 1 u16 2 u16 3 u16 0 u16 0 u8 0 u16 0 u16 0 }
record 11 id 9008 companion {
    text "Kestrel Mono" text "Regular" texts { "a" "bc" } texts { "d" }
    bytes16 { 1 2 3 } bytes32 { 0xAA 0xBB } u16 12
    values { value 6 "Kestrel Mono" value 3 1252 }
}
record 12 id 120 { u8 1 u16 2 u16 3 bytes16 { 9 } u32 16 bytes { 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0x55 0x66 } }
record 12 id 121 { u8 3 u16 0 u16 0 bytes16 { } u32 14 bytes { 0 0 0 0 0 0 0 0 0 0 0 0 0 0 } }
record 13 id 1 { text "600 dpi" u16 0 u16 0 u16 5 list ref { 1 2 } list ref { 3 } value 3 600 u16 9 }
record 13 id 2 { text "1200 dpi" u16 0 u16 0 u16 0 list ref { } list ref { } value 3 1200 u16 0 }
record 14 id 1 { text "Darker" u16 0 u16 0 u16 0 list ref { } list ref { } value 2 -20 u16 0 }
record 14 id 2 { text "Normal" u16 0 u16 0 u16 0 list ref { } list ref { } value 6 "mid" u16 0 }
record 14 id 3 { text "Also normal" u16 0 u16 0 u16 0 list ref { } list ref { } value 6 "mid" u16 0 }
record 15 id 150 { u16 1 list flagged { } text "a" text "b" u16 2 }
record 16 id 160 { list flagged { } u8 1 u8 2 bytes16 { 4 5 6 } }
record 18 id 180 { bytes16 { 7 8 } }
record 19 id 190 { text "nineteen" u8 3 text "xix" }
record 20 id 200 { u16 1 u8 2 u16 2 u32 0 u16 3 bytes { 1 2 3 4 5 6 } }
record 20 id 201 { u16 1 u8 2 u16 0 u32 0 u16 3 }
record 21 id 210 { text "set" u32 0 u16 2 u16 1 value 3 5 u16 2 value 6 "x" }
record 22 id 220 { u16 1 u16 2 u8 1 u16 1 u8 3 u16 4 u16 5 list text { "p" "q" } list value { value 6 "attr" value 10 7 } }
record 23 id 230 { list flagged { } list triple { 1 2 3 4 5 6 } }
record 24 id 240 { text "set2" u32 0 u16 0 }
record 25 id 250 { text "two" text "five" }
)";

// The checks here and in Load are EXPECT, not ASSERT, because a fatal assertion can stand only in
// a function returning void. After a compile error the image is still returned, and the caller's
// own checks go on to run with it.
keldev::DeviceDataImage Compile(const std::string& source) {
    keldev::DeviceDataImage image;
    std::string error;
    EXPECT_TRUE(keldev::CompileSource(source, "test.kdd", image, error)) << error;
    return image;
}

// The length comes from the iterators, so zero bytes inside the image are kept rather than ending
// the string.
std::string AsString(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Reads four bytes, least significant first: 34 12 00 00 gives 0x1234. The last byte is widened to
// DWORD before the shift, since a value of 0x80 or more shifted by 24 would not fit a signed int.
// The caller must make sure that at + 3 lies inside the vector.
DWORD Le32(const std::vector<std::uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}
// The inverse of Le32. Each turn shifts the wanted byte down to the lowest place and the cast
// drops the rest, so 0x1234 is written as 34 12 00 00. It overwrites in place and never grows the
// vector.
void Put32(std::vector<std::uint8_t>& b, size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Offsets inside a main file, read from the file itself.
size_t DirectoryEntry(const std::vector<std::uint8_t>& m, WORD type) {
    // The directory has no search key here: an entry's place follows from the type's position in
    // kDeviceRecordTypeOrder. The type must be in that array, as the loop has no other end.
    size_t position = 0;
    while (kDeviceRecordTypeOrder[position] != type) ++position;
    // The four bytes at 224 hold the length of the sections, so the directory moves with them.
    // Entries are 7 bytes apart: with sections of 100 bytes, the type at position 2 has its entry
    // at 234 + 100 + 14 = 348.
    return 234 + Le32(m, 224) + 7 * position;
}
// The last four bytes of a 7-byte directory entry, from byte 3 on, hold the file offset of the
// type's table.
size_t TypeTableAt(const std::vector<std::uint8_t>& m, WORD type) {
    return Le32(m, DirectoryEntry(m, type) + 3);
}
// The index entry of the type's k-th record (from 1).
size_t IndexEntryAt(const std::vector<std::uint8_t>& m, WORD type, size_t k) {
    // A table opens with 6 bytes, the last two of them the record count, and its 7-byte index
    // entries follow. The third record's entry is therefore at 6 + 14 = 20 bytes into the table.
    return TypeTableAt(m, type) + 6 + 7 * (k - 1);
}
// An index entry keeps its offset in the same place as a directory entry, at byte 3. For a record
// stored in the companion the offset counts from the start of the companion, so this result must
// not be used on the main file's bytes then.
size_t RecordAt(const std::vector<std::uint8_t>& m, WORD type, size_t k) {
    return Le32(m, IndexEntryAt(m, type, k) + 3);
}

// Holds the simulated machine, one open pair and the last record found. A test calls Load first,
// then Find, then As to see the record under its own type.
class DeviceDataTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Both hooks live outside the fixture, so one left in place would change how the next test
        // resolves texts and settings.
        SetDeviceDataModuleFolderProvider(nullptr);
        SetDeviceDataSettingsHook(nullptr);
    }

    // Writes the pair into the driver folder and opens it.
    int Load(const keldev::DeviceDataImage& image, const std::u16string& name = u"model") {
        // Both files must be in the folder before the open, since only the main file's path is
        // passed and the companion is found from it. Loading the same name again overwrites the
        // earlier files.
        EXPECT_TRUE(machine_.WriteDriverFile(name + u".ddd", AsString(image.main)));
        EXPECT_TRUE(machine_.WriteDriverFile(name + u".cdd", AsString(image.companion)));
        return LoadDeviceDescription(kDriverFolder + name + u".ddd", &pair_.main, &pair_.companion);
    }

    // Both files are passed because the main file's index may point into the companion, as it does
    // for the font record. The load flag defaults to true, which also reads lists and bulk data;
    // the result lands in record_, replacing the one before.
    int Find(WORD type, WORD id, bool load = true) {
        return FindDeviceDataRecord(load, &pair_.main, &pair_.companion, type, id, &record_);
    }

    template <typename T>
    T* As(WORD type) {
        // The pointer is borrowed from record_, so it must not be used after the next Find. The
        // type is given again because one struct can serve two record types: DeviceType7Record is
        // used for 7 and 8, DeviceAttributeSetRecord for 21 and 24.
        return DeviceRecordAs<T>(record_.get(), type);
    }

    // Members are destroyed in reverse order, so record_ goes before pair_. That order matters for
    // type 20, whose data pointer leads into the main file's bytes held by the pair.
    TestMachine machine_;
    DeviceDataHandle pair_;
    DeviceDataRecordPtr record_;
};

// ---- Opening a pair -----------------------------------------------------------

TEST_F(DeviceDataTest, OpensTheFirstDescriptionFileOfThePrinterWithItsCompanion) {
    keldev::DeviceDataImage first = Compile(kAllTypes);
    // Differs from the first in name, version and level, so that opening the wrong description
    // file would fail the checks below.
    keldev::DeviceDataImage second = Compile(R"(name "Other" version ":1.0.0" level 1)");
    const std::u16string printer =
        machine_.InstallPrinter(u"Device Data Printer", u"Device Data Driver",
                                {{u"model.dxd"},
                                 {u"First.DDD", AsString(first.main)},
                                 {u"First.cdd", AsString(first.companion)},
                                 {u"second.ddd", AsString(second.main)},
                                 {u"second.cdd", AsString(second.companion)}});
    ASSERT_FALSE(printer.empty());
    // OpenPrinterW takes a pointer to a writable name, hence the copy of the const string.
    std::u16string name = printer;
    HANDLE handle = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &handle, nullptr));

    // The driver's file list starts with a ".dxd" file, which is passed over, and the capital
    // letters of ".DDD" do not stop the match. Of the two description files the one listed first
    // wins.
    EXPECT_EQ(FindDeviceDescriptionFile(handle), kDriverFolder + u"First.DDD");
    DeviceDataHandle* pair = OpenDeviceData(handle);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->main.firstName, u"Test Model");
    EXPECT_EQ(pair->main.secondName, u"Test Model Second");
    EXPECT_EQ(pair->main.major, 2);
    EXPECT_EQ(pair->main.minor, 10);
    EXPECT_EQ(pair->main.build, 5);
    // Major and minor take one byte each above a 16-bit build: 2 * 256 + 10 = 522, times 65536,
    // plus 5, which is 0x020A0005.
    EXPECT_EQ(pair->main.version, (2u * 256 + 10) * 65536 + 5);
    EXPECT_EQ(pair->main.formatLevel, 8192u);
    EXPECT_EQ(pair->main.fileName, u"First.DDD");
    // The companion carries the main file's name, not "First.cdd".
    EXPECT_EQ(pair->companion.fileName, u"First.DDD");
    // Takes no pair as argument, yet gives the level of the file just opened.
    EXPECT_EQ(GetDeviceDataFormatLevel(), 8192u);
    EXPECT_TRUE(CloseDeviceData(pair));
    ClosePrinter(handle);
}

TEST_F(DeviceDataTest, APrinterWithoutAPairOpensNothing) {
    const keldev::DeviceDataImage image = Compile(kAllTypes);
    const std::u16string printer = machine_.InstallPrinter(
        u"Half Printer", u"Half Driver", {{u"model.dxd"}, {u"half.ddd", AsString(image.main)}});
    std::u16string name = printer;
    HANDLE handle = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &handle, nullptr));
    // The companion is missing.
    EXPECT_EQ(OpenDeviceData(handle), nullptr);
    ClosePrinter(handle);

    DeviceDataFile main, companion;
    // The main file is intact here, but without its companion neither half is left open: a pair
    // opens as a whole or not at all.
    EXPECT_EQ(LoadDeviceDescription(kDriverFolder + u"half.ddd", &main, &companion), 1);
    EXPECT_FALSE(main.open);
    EXPECT_FALSE(companion.open);
    // Only a ".ddd" name is taken.
    EXPECT_EQ(LoadDeviceDescription(kDriverFolder + u"half.cdd", &main, &companion), 1);
}

TEST_F(DeviceDataTest, SettingsFileBesideThePlugInIsReported) {
    // Static so that the hook, a lambda without captures, can reach it. It keeps its value between
    // runs in one process, hence the clear that follows.
    static std::u16string reported;
    reported.clear();
    // The provider and the hook must both be set before OpenDeviceData, because the settings file
    // is looked for and reported during the open.
    SetDeviceDataModuleFolderProvider([](std::u16string* folder) {
        *folder = kDriverFolder;
        return true;
    });
    SetDeviceDataSettingsHook([](const std::u16string& path) { reported = path; });
    const keldev::DeviceDataImage image = Compile(kAllTypes);
    const std::u16string printer = machine_.InstallPrinter(u"Cfg Printer", u"Cfg Driver",
                                                           {{u"model.dxd"},
                                                            {u"m.ddd", AsString(image.main)},
                                                            {u"m.cdd", AsString(image.companion)},
                                                            {u"m.cfg", "[LOG]\nLog=0\n"}});
    std::u16string name = printer;
    HANDLE handle = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &handle, nullptr));
    DeviceDataHandle* pair = OpenDeviceData(handle);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(reported, kDriverFolder + u"m.cfg");
    CloseDeviceData(pair);
    ClosePrinter(handle);
}

// Parsing starts after the colon, and whatever stands before it is ignored. Either "." or "-"
// separates the numbers, and leading zeros do not matter, so "0005" is 5. The upper limits are
// those of the output types, 255 for a BYTE and 65535 for a WORD. The last case has twenty digits,
// more than 64 bits can hold, and checks that a wrapped number is not taken for a valid one.
TEST(DeviceDataVersion, ParsesMajorMinorAndBuild) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor, build;
    };
    const Case cases[] = {
        {"V:2.10.0005", true, 2, 10, 5}, {":255.255.65535", true, 255, 255, 65535},
        {":1-2-3", true, 1, 2, 3},       {"2.10.0005", false, 0, 0, 0},  // no colon
        {":256.1.1", false, 0, 0, 0},                                    // major too large
        {":1.256.1", false, 0, 0, 0},                                    // minor too large
        {":1.1.65536", false, 0, 0, 0},                                  // build too large
        {":1.2", false, 0, 0, 0},                                        // ends before the build
        {":1.2.", false, 0, 0, 0},       {":99999999999999999999.1.1", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BYTE major = 0, minor = 0;
        WORD build = 0;
        EXPECT_EQ(ParseDeviceDataVersion(c.text, &major, &minor, &build), c.ok) << c.text;
        // The outputs are compared after a success alone; for a refused text nothing is promised
        // about them.
        if (c.ok) {
            EXPECT_EQ(major, c.major) << c.text;
            EXPECT_EQ(minor, c.minor) << c.text;
            EXPECT_EQ(build, c.build) << c.text;
        }
    }
}

TEST_F(DeviceDataTest, FormatLevelIsStoredMostSignificantByteFirst) {
    keldev::DeviceDataImage image = Compile(R"(version ":1.0.0" level 512)");
    // 512 is 0x00000200, so the four bytes from 92 on are 00 00 02 00 and the 2 stands at 94.
    // Stored the other way round, as the file's offsets are, it would stand at 93.
    EXPECT_EQ(image.main[92], 0);
    EXPECT_EQ(image.main[94], 2);
    ASSERT_EQ(Load(image), 0);
    EXPECT_EQ(pair_.main.formatLevel, 512u);
}

// ---- Sections and texts ---------------------------------------------------------

TEST_F(DeviceDataTest, ReadsSectionValuesAndEntries) {
    ASSERT_EQ(Load(Compile(kAllTypes)), 0);
    // The arguments after the file are the section, the element size in bytes and the element's
    // index from 0.
    EXPECT_EQ(ReadDeviceDataValue(&pair_.main, 1, 2, 0), 0x0102u);
    EXPECT_EQ(ReadDeviceDataValue(&pair_.main, 3, 2, 2), 9u);
    EXPECT_EQ(ReadDeviceDataValue(&pair_.main, 3, 2, 3), 0u);  // beyond the count
    // No section 42 is in the source. A missing section and an index past the count both read as
    // 0, so a caller cannot tell them from a stored zero; entries, by contrast, come back as
    // nullopt.
    EXPECT_EQ(ReadDeviceDataValue(&pair_.main, 42, 2, 0), 0u);
    EXPECT_EQ(ReadDeviceDataEntry(&pair_.main, 35, 1), u"lib2.dll");
    EXPECT_EQ(ReadDeviceDataEntry(&pair_.main, 35, 2), std::nullopt);
    // Section 0 is the length of the others, so the index follows them.
    EXPECT_EQ(ReadDeviceDataValue(&pair_.main, 0, 4, 0), Le32(pair_.main.bytes, 224));
}

TEST_F(DeviceDataTest, TextBytesAreInverted) {
    ASSERT_EQ(Load(Compile(kAllTypes)), 0);
    // Every bit of a stored character is flipped: "A" is 0x41 and is kept as 0xBE, "B" 0x42 as
    // 0xBD and "C" 0x43 as 0xBC.
    const BYTE abc[] = {0xBE, 0xBD, 0xBC};
    std::u16string text = u"old";
    EXPECT_EQ(DecodeDeviceDataText(&pair_.main, abc, 3, &text), 0);
    EXPECT_EQ(text, u"ABC");
    // A length of zero succeeds and empties the output, so the text of an earlier call does not
    // linger.
    EXPECT_EQ(DecodeDeviceDataText(&pair_.main, abc, 0, &text), 0);
    EXPECT_EQ(text, u"");
}

// Adds string libraries to the driver folder for texts that name a library and a string number.
// The same library is written under both names listed in section 35 of kAllTypes, so either one
// can answer for string 1001.
class DeviceDataResourceTest : public DeviceDataTest {
  protected:
    void SetUp() override {
        // The sample's string library holds string 1001 "A4".
        std::ifstream in(std::string(KEL_BUILT_MODELS_DIR) + "/lc450/lc450str.dll",
                         std::ios::binary);
        // A fatal failure in SetUp keeps the test body from running, so a sample model that was
        // not built shows up here and not as wrong texts later.
        ASSERT_TRUE(in);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ASSERT_TRUE(machine_.WriteDriverFile(u"lib1.dll", bytes.str()));
        ASSERT_TRUE(machine_.WriteDriverFile(u"lib2.dll", bytes.str()));
    }
    // Kept out of SetUp so that a test can also run with no folder known. Tests that want library
    // strings call it before loading.
    static void UseDriverFolder() {
        SetDeviceDataModuleFolderProvider([](std::u16string* folder) {
            *folder = kDriverFolder;
            return true;
        });
    }
};

TEST_F(DeviceDataResourceTest, TextNamesAStringOfALibrary) {
    UseDriverFolder();
    ASSERT_EQ(Load(Compile(std::string(kAllTypes) + R"(
record 25 id 1 { text res 1 1001 "Fallback" text res 2 1001 "Other" }
record 25 id 2 { text res 1 4242 "Fallback" text res 3 1001 "Third" }
)")),
              0);
    // "res 1 1001" means string 1001 of library 1, and libraries count from 1 in the order of
    // section 35. Numbers 1 and 2 are therefore lib1.dll and lib2.dll, while 3 names nothing.
    // ReadDeviceDataEntry counts the same entries from 0.
    ASSERT_EQ(Find(25, 1), 0);
    EXPECT_EQ(As<DeviceType25Record>(25)->text1, u"A4");
    EXPECT_EQ(As<DeviceType25Record>(25)->text2, u"A4");
    // A string the library lacks, and a library the section does not name,
    // fall back to the field's own bytes.
    ASSERT_EQ(Find(25, 2), 0);
    // Just the start is compared, so the test does not fix what may follow the fallback within the
    // field.
    EXPECT_EQ(As<DeviceType25Record>(25)->text1.substr(0, 8), u"Fallback");
    EXPECT_EQ(As<DeviceType25Record>(25)->text2.substr(0, 5), u"Third");
    // A single string or library number that cannot be resolved leaves the feature on for the rest
    // of the file.
    EXPECT_TRUE(pair_.main.shared->resourceStringsEnabled);
}

TEST_F(DeviceDataResourceTest, MissingMainLibraryTurnsResourceStringsOff) {
    UseDriverFolder();
    ASSERT_EQ(Load(Compile(R"(version ":1.0.0" level 8192
section 35 { "missing.dll" }
record 25 id 1 { text res 1 1001 "Fallback" text "plain" })")),
              0);
    // The first library of section 35 does not exist in the folder. Unlike a missing string, this
    // switches library strings off for the whole pair, as the last check shows, while texts stored
    // in the file still decode.
    ASSERT_EQ(Find(25, 1), 0);
    EXPECT_EQ(As<DeviceType25Record>(25)->text1.substr(0, 8), u"Fallback");
    EXPECT_EQ(As<DeviceType25Record>(25)->text2, u"plain");
    EXPECT_FALSE(pair_.main.shared->resourceStringsEnabled);
}

TEST_F(DeviceDataResourceTest, WithoutThePlugInFolderTextsKeepTheirOwnBytes) {
    ASSERT_EQ(Load(Compile(std::string(kAllTypes) + R"(
record 25 id 1 { text res 1 1001 "Fallback" text none }
)")),
              0);
    // The libraries are in the driver folder, but no provider says where that folder is, so they
    // are not used. A field written as "text none" reads as an empty text.
    ASSERT_EQ(Find(25, 1), 0);
    EXPECT_EQ(As<DeviceType25Record>(25)->text1.substr(0, 8), u"Fallback");
    EXPECT_EQ(As<DeviceType25Record>(25)->text2, u"");
}

// ---- Records --------------------------------------------------------------------

TEST_F(DeviceDataTest, ReadsBackEveryRecordType) {
    ASSERT_EQ(Load(Compile(kAllTypes)), 0);

    ASSERT_EQ(Find(3, 4101), 0);
    auto* setting = As<DeviceSettingRecord>(3);
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->name, u"Resolution");
    EXPECT_EQ(setting->byte1, 1);
    EXPECT_EQ(setting->reference1, 3);
    // The list keeps the order of the source, 2 before 1, and is not sorted. The search for an
    // option by value follows this order.
    EXPECT_EQ(setting->options, (std::vector<WORD>{2, 1}));
    EXPECT_EQ(setting->list2, (std::vector<WORD>{5}));
    EXPECT_EQ(setting->reference2, 4);
    EXPECT_EQ(setting->secondName, u"Res");
    EXPECT_EQ(setting->source, kDeviceDataSourceMain);

    ASSERT_EQ(Find(5, 7), 0);
    auto* tray = As<DeviceMediaRecord>(5);
    EXPECT_EQ(tray->name, u"Tray 1");
    EXPECT_EQ(tray->mediaSource, 5);
    // Two lists of equal length that belong together by position: key 9 goes with value 1, and key
    // 1 with value 0.
    EXPECT_EQ(tray->keys, (std::vector<WORD>{9, 1}));
    EXPECT_EQ(tray->values, (std::vector<WORD>{1, 0}));
    EXPECT_TRUE(tray->hasDuplexByte);
    EXPECT_EQ(tray->duplex, 0);
    EXPECT_EQ(tray->secondName, u"T1");
    // The record stores just a size number. The 1 after the name points to size record 17 with id
    // 1, whose first pair, 2100 by 2970, is copied in during the lookup.
    EXPECT_EQ(tray->sizeFirst.x, 2100);
    EXPECT_EQ(tray->sizeFirst.y, 2970);

    ASSERT_EQ(Find(7, 70), 0);
    auto* seven = As<DeviceType7Record>(7);
    EXPECT_EQ(seven->keyed.value.number, 300u);
    EXPECT_EQ(seven->text, u"seven");
    ASSERT_EQ(seven->flagged.size(), 1u);
    // The source gives -1. The number field is unsigned, so a signed value shows up as its 32-bit
    // pattern.
    EXPECT_EQ(seven->flagged[0].keyed.value.number, 0xFFFFFFFFu);
    EXPECT_EQ(seven->flagged[0].flag, 1);
    ASSERT_EQ(seven->keyedList.size(), 1u);
    EXPECT_EQ(seven->keyedList[0].value.number, 11u);
    ASSERT_EQ(Find(8, 80), 0);
    EXPECT_EQ(As<DeviceType7Record>(8)->keyed.value.text, u"eight");
    // The length is in bytes: five letters and the terminator make 6 units of 2 bytes.
    EXPECT_EQ(As<DeviceType7Record>(8)->keyed.value.length, 12);  // wide, with terminator

    ASSERT_EQ(Find(9, 90), 0);
    EXPECT_EQ(As<DeviceType9Record>(9)->flagged[0].keyed.value.number, 1u);
    EXPECT_EQ(As<DeviceType9Record>(9)->linked.reference, 6);

    // References 1, 2, 3 and 4 are resolved against the type 17 records: full size, printable
    // size, areas and size range. Size 4 is "900 1480 2970 4200", so its first pair is the minimum
    // and its second the maximum.
    ASSERT_EQ(Find(10, 9), 0);
    auto* paper = As<DevicePaperRecord>(10);
    EXPECT_EQ(paper->media, 0x21);
    EXPECT_EQ(paper->fullSize.x, 2100);
    EXPECT_EQ(paper->printableSize.y, 2886);
    EXPECT_EQ(paper->edge, 1);
    EXPECT_EQ(paper->rangeMinimum.x, 900);
    EXPECT_EQ(paper->rangeMaximum.y, 4200);
    EXPECT_EQ(paper->word3, 7);  // level 1280 and above carry it
    const DeviceSizePair* first = nullptr;
    const DeviceSizePair* second = nullptr;
    // The two pairs of size 3 are opposite corners of the printable area: 42 + 2016 = 2058 and 43
    // + 2886 = 2929, with 2016 by 2886 being the printable size.
    EXPECT_EQ(GetPaperRecordAreas(paper, &first, &second), 0);
    EXPECT_EQ(first->x, 42);
    EXPECT_EQ(first->y, 43);
    EXPECT_EQ(second->x, 2058);
    EXPECT_EQ(second->y, 2929);
    // A paper without a size range needs no fourth size.
    ASSERT_EQ(Find(10, 10), 0);
    EXPECT_EQ(As<DevicePaperRecord>(10)->sizeReference4, 0);
    EXPECT_EQ(As<DevicePaperRecord>(10)->media, 0xFF);

    ASSERT_EQ(Find(11, 9008), 0);
    auto* font = As<DeviceFontRecord>(11);
    EXPECT_EQ(font->source, 1);  // the companion
    EXPECT_EQ(font->texts1, (std::vector<std::u16string>{u"a", u"bc"}));
    EXPECT_EQ(font->texts2, (std::vector<std::u16string>{u"d"}));
    EXPECT_EQ(font->fontData, (std::vector<BYTE>{0xAA, 0xBB}));
    EXPECT_EQ(font->word1, 12);
    WORD length = 0;
    BYTE type = 0;
    const void* value = nullptr;
    // Attributes count from 1. The value comes back as an untyped pointer, and the type says how
    // to read it: 6 is a zero-ended wide text, 3 a WORD.
    EXPECT_EQ(GetRecordAttribute(font, 1, &length, &type, &value), 0);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"Kestrel Mono");
    EXPECT_EQ(GetRecordAttribute(font, 2, &length, &type, &value), 0);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(*static_cast<const WORD*>(value), 1252);
    // An index past the last attribute still returns 0, so the result alone does not show that
    // nothing was found. Presetting the type to a value that is not in use makes it visible.
    type = 99;
    EXPECT_EQ(GetRecordAttribute(font, 3, &length, &type, &value), 0);
    EXPECT_EQ(type, 99);  // out of range: outputs untouched
    // A separate pointer, so that record_ and with it font stay in place. A size record has no
    // attributes at all, and that is answered with 1.
    DeviceDataRecordPtr size;
    ASSERT_EQ(FindDeviceDataRecord(false, &pair_.main, &pair_.companion, 17, 1, &size), 0);
    EXPECT_EQ(GetRecordAttribute(size.get(), 1, &length, &type, &value), 1);

    ASSERT_EQ(Find(12, 120), 0);
    // The stored block has 16 bytes, of which the first 14 are left out of the data, so 2 remain.
    EXPECT_EQ(As<DeviceType12Record>(12)->data, (std::vector<BYTE>{0x55, 0x66}));
    ASSERT_EQ(Find(13, 1), 0);
    EXPECT_EQ(As<DeviceOptionRecord>(13)->list1, (std::vector<WORD>{1, 2}));
    EXPECT_EQ(As<DeviceOptionRecord>(13)->value.number, 600u);
    EXPECT_EQ(As<DeviceOptionRecord>(13)->reference3, 9);
    ASSERT_EQ(Find(15, 150), 0);
    EXPECT_EQ(As<DeviceType15Record>(15)->text2, u"b");
    EXPECT_EQ(As<DeviceType15Record>(15)->word2, 2);
    ASSERT_EQ(Find(16, 160), 0);
    EXPECT_EQ(As<DeviceType16Record>(16)->data, (std::vector<BYTE>{4, 5, 6}));
    ASSERT_EQ(Find(18, 180), 0);
    EXPECT_EQ(As<DeviceType18Record>(18)->data, (std::vector<BYTE>{7, 8}));
    ASSERT_EQ(Find(19, 190), 0);
    EXPECT_EQ(As<DeviceType19Record>(19)->secondName, u"xix");
    ASSERT_EQ(Find(20, 200), 0);
    auto* block = As<DeviceType20Record>(20);
    // The size is not stored but is the product of two fields, 2 * 3 = 6. The data is not copied:
    // the pointer leads into the pair's bytes and is good just as long as they are.
    ASSERT_EQ(block->dataSize, 6u);
    EXPECT_EQ(block->data[5], 6);
    // The block stays in the file's copy.
    EXPECT_GE(block->data, pair_.main.bytes.data());
    ASSERT_EQ(Find(20, 201), 0);
    // One factor is 0, so the product is 0 and there is no block to point to.
    EXPECT_EQ(As<DeviceType20Record>(20)->dataSize, 0u);
    EXPECT_EQ(As<DeviceType20Record>(20)->data, nullptr);
    ASSERT_EQ(Find(21, 210), 0);
    ASSERT_EQ(As<DeviceAttributeSetRecord>(21)->entries.size(), 2u);
    // The entries vector is indexed from 0, so this is the second entry, the one
    // GetRecordAttribute would number 2 in a record it serves.
    EXPECT_EQ(As<DeviceAttributeSetRecord>(21)->entries[1].value.text, u"x");
    ASSERT_EQ(Find(22, 220), 0);
    auto* t22 = As<DeviceType22Record>(22);
    EXPECT_EQ(t22->valueLength, 4);  // value type 1 counts as four bytes
    EXPECT_EQ(t22->texts, (std::vector<std::u16string>{u"p", u"q"}));
    EXPECT_EQ(GetRecordAttribute(t22, 2, &length, &type, &value), 0);
    EXPECT_EQ(*static_cast<const DWORD*>(value), 7u);
    ASSERT_EQ(Find(23, 230), 0);
    EXPECT_EQ(As<DeviceType23Record>(23)->triples[1].c, 6);
    ASSERT_EQ(Find(24, 240), 0);
    EXPECT_EQ(As<DeviceAttributeSetRecord>(24)->name, u"set2");
    ASSERT_EQ(Find(25, 250), 0);
    EXPECT_EQ(As<DeviceType25Record>(25)->text2, u"five");
}

TEST_F(DeviceDataTest, WithoutTheLoadFlagBulkDataIsSkipped) {
    ASSERT_EQ(Load(Compile(kAllTypes)), 0);
    // Leaving bulk data out must not lose what follows it. The font's word and attributes come
    // after the skipped bytes, and the option's value and last reference after its skipped lists,
    // so the reader has to step over them by their stored lengths.
    ASSERT_EQ(Find(11, 9008, false), 0);
    auto* font = As<DeviceFontRecord>(11);
    EXPECT_TRUE(font->fontData.empty());
    EXPECT_EQ(font->word1, 12);
    EXPECT_EQ(font->attributes.size(), 2u);
    ASSERT_EQ(Find(13, 1, false), 0);
    EXPECT_TRUE(As<DeviceOptionRecord>(13)->list1.empty());
    EXPECT_EQ(As<DeviceOptionRecord>(13)->value.number, 600u);
    EXPECT_EQ(As<DeviceOptionRecord>(13)->reference3, 9);
    ASSERT_EQ(Find(12, 120, false), 0);
    EXPECT_TRUE(As<DeviceType12Record>(12)->data.empty());
    // With the load flag only kinds 1 and 2 carry data.
    EXPECT_EQ(Find(12, 121, false), 0);
    // Record 121 is of kind 3. Without the flag its data is not looked at and the lookup succeeds;
    // with the flag the same record is refused and the pointer is cleared.
    EXPECT_EQ(Find(12, 121, true), 1);
    EXPECT_EQ(record_, nullptr);
}

TEST_F(DeviceDataTest, OptionalFieldsFollowTheFileFormatLevel) {
    // A format string: the level and the three tails are filled in, in that order. Each tail holds
    // the extra fields a file of that level carries, so the source always matches what the reader
    // expects.
    const char* source = R"(version ":1.0.0" level %u
record 17 id 1 { u16 10 u16 20 u16 0 u16 0 }
record 5 id 1 { text "Tray" u16 1 u16 5 list ref { } list ref { } %s }
record 10 id 1 { text "P" u8 0 u16 1 u16 1 u16 1 u16 0 u16 0 %s }
record 19 id 1 { text "n" u8 0 %s }
record 25 id 1 { text "a" text "b" }
)";
    struct Case {
        unsigned level;
        const char* trayTail;
        const char* paperTail;
        const char* type19Tail;
        bool duplexByte;
        int type19, type25;
    };
    // The first two rows stand on either side of 512, where the duplex byte and the paper's edge
    // byte begin and type 19 becomes readable. Of the levels tried, just 8192 makes type 25
    // readable.
    const Case cases[] = {
        {511, "", "", "", false, 1, 1},
        {512, "u8 0", "u8 1 u16 0", "", true, 0, 1},
        {1024, "u8 0 text \"x\"", "u8 1 u16 0", "text \"y\"", true, 0, 1},
        {8192, "u8 0 text \"x\"", "u8 1 u16 0 u16 3", "text \"y\"", true, 0, 0},
    };
    for (const Case& c : cases) {
        char text[1024];
        std::snprintf(text, sizeof text, source, c.level, c.trayTail, c.paperTail, c.type19Tail);
        // A fresh pair for each level, so nothing read from the previous file can carry over. It
        // is declared before the record and is therefore destroyed after it.
        DeviceDataHandle pair;
        const keldev::DeviceDataImage image = Compile(text);
        ASSERT_TRUE(machine_.WriteDriverFile(u"lv.ddd", AsString(image.main)));
        ASSERT_TRUE(machine_.WriteDriverFile(u"lv.cdd", AsString(image.companion)));
        ASSERT_EQ(LoadDeviceDescription(kDriverFolder + u"lv.ddd", &pair.main, &pair.companion), 0);
        DeviceDataRecordPtr record;
        ASSERT_EQ(FindDeviceDataRecord(false, &pair.main, &pair.companion, 5, 1, &record), 0)
            << c.level;
        auto* tray = DeviceRecordAs<DeviceMediaRecord>(record.get(), 5);
        EXPECT_EQ(tray->hasDuplexByte, c.duplexByte) << c.level;
        // Files below 512 allow two-sided printing; the others say so.
        EXPECT_EQ(tray->duplex, c.duplexByte ? 0 : 1) << c.level;
        ASSERT_EQ(FindDeviceDataRecord(false, &pair.main, &pair.companion, 10, 1, &record), 0)
            << c.level;
        EXPECT_EQ(DeviceRecordAs<DevicePaperRecord>(record.get(), 10)->edge, c.duplexByte ? 1 : 0);
        // The record is in the file at every level. Below its minimum level a type is refused with
        // 1, not reported as missing with 2.
        EXPECT_EQ(FindDeviceDataRecord(false, &pair.main, &pair.companion, 19, 1, &record),
                  c.type19)
            << c.level;
        EXPECT_EQ(FindDeviceDataRecord(false, &pair.main, &pair.companion, 25, 1, &record),
                  c.type25)
            << c.level;
    }
}

// ---- Lookup -----------------------------------------------------------------------

TEST_F(DeviceDataTest, FindsRecordsByIndexIdAndResource) {
    ASSERT_EQ(Load(Compile(kAllTypes)), 0);
    DeviceDataFile* m = &pair_.main;
    DeviceDataFile* c = &pair_.companion;
    EXPECT_EQ(CountDeviceDataRecords(m, 17), 4u);
    // Positions count from 1, so 0 is a wrong argument and gives 1, while 5, one past the four
    // sizes, is simply not there and gives 2.
    EXPECT_EQ(LoadDeviceDataRecord(true, m, c, 17, 0, &record_), 1);
    EXPECT_EQ(LoadDeviceDataRecord(true, m, c, 17, 5, &record_), 2);
    ASSERT_EQ(LoadDeviceDataRecord(true, m, c, 17, 3, &record_), 0);
    EXPECT_EQ(record_->id, 3);
    EXPECT_EQ(Find(17, 99), 2);
    EXPECT_EQ(Find(2, 1), 2);
    EXPECT_EQ(Find(26, 1), 2);

    WORD kind = 0;
    // Resource 1 needs no value and yields the second name of the header as a record of type 1.
    ASSERT_EQ(GetDeviceDataResource(true, m, c, 1, nullptr, &kind, &record_), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(DeviceRecordAs<DeviceHeaderTextRecord>(record_.get(), 1)->text, u"Test Model Second");
    // Ids are passed by address, because the same parameter can also be null or, for text options,
    // point to a text.
    const WORD trayId = 7;
    ASSERT_EQ(GetDeviceDataResource(true, m, c, kDeviceResourceTray, &trayId, &kind, &record_), 0);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(record_->id, 7);
    const WORD paperId = 9;
    ASSERT_EQ(GetDeviceDataResource(true, m, c, kDeviceResourcePaper, &paperId, &kind, &record_),
              0);
    EXPECT_EQ(kind, 10);
    EXPECT_EQ(GetDeviceDataResource(true, m, c, kDeviceResourcePaperType, nullptr, &kind, &record_),
              2);  // no value: id 0
    // The kind was 10 from the call before, so a failed lookup resets it.
    EXPECT_EQ(kind, 0);

    // A setting's options by value, in the setting's order (2 before 1).
    const WORD dpi = 600;
    // A number that is a setting's id, here 4101, searches that setting's options for the value.
    // Option 2 comes first and holds 1200, so the search moves on to option 1, which holds 600.
    ASSERT_EQ(GetDeviceDataResource(true, m, c, 4101, &dpi, &kind, &record_), 0);
    EXPECT_EQ(kind, 13);
    EXPECT_EQ(static_cast<DeviceOptionRecord*>(record_.get())->name, u"600 dpi");
    const WORD none = 300;
    EXPECT_EQ(GetDeviceDataResource(true, m, c, 4101, &none, &kind, &record_), 2);
    // The record of the earlier success is released, so a failed search cannot be mistaken for a
    // hit by looking at the pointer.
    EXPECT_EQ(record_, nullptr);
    // 274 to 277 share setting 274; text options compare as texts and the
    // first match wins.
    ASSERT_EQ(GetDeviceDataResource(true, m, c, 276, u"mid", &kind, &record_), 0);
    EXPECT_EQ(kind, 14);
    EXPECT_EQ(static_cast<DeviceOptionRecord*>(record_.get())->name, u"Normal");
    // The option stores -20 as a signed number while the caller passes 16 bits. The cast gives
    // 65516, or 0xFFEC, which must match it.
    const WORD darker = static_cast<WORD>(-20);
    ASSERT_EQ(GetDeviceDataResource(true, m, c, 274, &darker, &kind, &record_), 0);
    EXPECT_EQ(static_cast<DeviceOptionRecord*>(record_.get())->name, u"Darker");
    // Without a value the setting record itself.
    ASSERT_EQ(GetDeviceDataResource(true, m, c, 4101, nullptr, &kind, &record_), 0);
    EXPECT_EQ(kind, 3);
}

TEST_F(DeviceDataTest, FreeingARecordClearsThePointer) {
    ASSERT_EQ(Load(Compile(kAllTypes)), 0);
    ASSERT_EQ(Find(17, 1), 0);
    // The type passed in is a check and not a condition: a mismatch is reported with 1, but the
    // record is freed and the pointer cleared all the same. With -1 no type is checked. As every
    // call clears the pointer, each one needs a new Find before it.
    EXPECT_EQ(FreeDeviceDataRecord(&record_, 10), 1);  // another type: reported
    EXPECT_EQ(record_, nullptr);
    ASSERT_EQ(Find(17, 1), 0);
    EXPECT_EQ(FreeDeviceDataRecord(&record_, 17), 0);
    ASSERT_EQ(Find(17, 1), 0);
    EXPECT_EQ(FreeDeviceDataRecord(&record_, -1), 0);
    EXPECT_EQ(record_, nullptr);
}

// ---- Damaged files -------------------------------------------------------------------

TEST_F(DeviceDataTest, RefusesDamagedFiles) {
    const keldev::DeviceDataImage good = Compile(kAllTypes);
    using Bytes = std::vector<std::uint8_t>;
    // One damaged copy of a good pair and the results expected from it. The damage is a plain
    // function pointer, so the lambdas capture nothing and work on the vectors passed in. When
    // open is not 0 the last three fields are unused.
    struct Damage {
        const char* what;
        void (*apply)(Bytes& main, Bytes& companion);
        int open;   // result of opening
        WORD type;  // then this record is looked up
        WORD id;
        int lookup;  // with this result
    };
    // Just a header that is too short stops the open; the other damage is met when a record is
    // looked up, and then gives 1. The length 0xFFFFFFF0 tests for wrap-around: adding 234 in 32
    // bits gives 218, an offset that looks as if it were inside the file.
    const Damage damages[] = {
        {"truncated header", [](Bytes& m, Bytes&) { m.resize(200); }, 1, 0, 0, 0},
        {"truncated companion header", [](Bytes&, Bytes& c) { c.resize(223); }, 1, 0, 0, 0},
        {"empty file", [](Bytes& m, Bytes&) { m.clear(); }, 1, 0, 0, 0},
        {"sections longer than the file",
         [](Bytes& m, Bytes&) { Put32(m, 224, static_cast<DWORD>(m.size())); }, 0, 17, 1, 1},
        {"sections length near 4 GiB", [](Bytes& m, Bytes&) { Put32(m, 224, 0xFFFFFFF0u); }, 0, 17,
         1, 1},
        {"type table outside the file",
         [](Bytes& m, Bytes&) { Put32(m, DirectoryEntry(m, 17) + 3, 0xFFFFFFFFu); }, 0, 17, 1, 1},
        {"table count beyond the file",
         [](Bytes& m, Bytes&) {
             // A count of 65535 entries of 7 bytes needs 458745 bytes. Id 999 is not in the table,
             // so a reader that merely ran to the end of the real entries would answer 2 instead
             // of the expected 1.
             const size_t t = TypeTableAt(m, 25);
             m[t + 4] = 0xFF;
             m[t + 5] = 0xFF;
         },
         0, 25, 999, 1},
        {"record offset outside the file",
         [](Bytes& m, Bytes&) { Put32(m, IndexEntryAt(m, 17, 1) + 3, 0x7FFFFFFF); }, 0, 17, 1, 1},
        {"companion record outside the companion",
         [](Bytes& m, Bytes& c) {
             // The index entry is in the main file though the record is in the companion. Three
             // bytes are left from this offset to the end, too few for the 6 bytes that open a
             // record.
             Put32(m, IndexEntryAt(m, 11, 1) + 3, static_cast<DWORD>(c.size()) - 3);
         },
         0, 11, 9008, 1},
        {"record cut short by the file's end",
         [](Bytes& m, Bytes&) { m.resize(RecordAt(m, 25, 1) + 9); }, 0, 25, 250, 1},
        {"text length past the file's end",
         [](Bytes& m, Bytes&) {
             // A text begins with a two-byte length, here right after the record's 6 opening
             // bytes, and it becomes 65535. The case before this one cuts at 9, which leaves that
             // length and one letter of "two".
             const size_t r = RecordAt(m, 25, 1) + 6;
             m[r] = 0xFF;
             m[r + 1] = 0xFF;
         },
         0, 25, 250, 1},
        {"list count past the file's end",
         [](Bytes& m, Bytes&) {
             const size_t list = RecordAt(m, 23, 1) + 6 + 4;  // first list's count
             m[list] = 0xFF;
             m[list + 1] = 0xFF;
         },
         0, 23, 230, 1},
        {"skipped list length past the file's end",
         [](Bytes& m, Bytes&) {
             // Option 1's first list, skipped without the load flag: after
             // the name (2 + 7), a word, a reference and the skipped one.
             Put32(m, RecordAt(m, 13, 1) + 6 + 9 + 6, 0xFFFFFFF0u);
         },
         0, 13, 1, 1},
        {"size reference to no size",
         [](Bytes& m, Bytes&) {
             // Past the 6 opening bytes come the name, 2 + 6 bytes, and the media byte. Writing
             // the low byte turns reference 1 into 99, and the sizes have ids 1 to 4.
             const size_t r = RecordAt(m, 10, 2) + 6 + 8 + 1;  // Letter's S1
             m[r] = 0x63;
         },
         0, 10, 10, 1},
        {"type-20 block past the file's end",
         [](Bytes& m, Bytes&) {
             // The first factor follows a word and a byte. At 65535 the block would need 65535 * 3
             // = 196605 bytes.
             const size_t r = RecordAt(m, 20, 1) + 6 + 3;  // first factor
             m[r] = 0xFF;
             m[r + 1] = 0xFF;
         },
         0, 20, 200, 1},
        {"format level too low for type 25", [](Bytes& m, Bytes&) { m[94] = 0x04; }, 0, 25, 250, 1},
    };
    for (const Damage& d : damages) {
        // Each case starts from its own copy, so the damage does not add up.
        Bytes main = good.main, companion = good.companion;
        d.apply(main, companion);
        DeviceDataHandle pair;
        ASSERT_TRUE(machine_.WriteDriverFile(u"bad.ddd", AsString(main)));
        ASSERT_TRUE(machine_.WriteDriverFile(u"bad.cdd", AsString(companion)));
        EXPECT_EQ(LoadDeviceDescription(kDriverFolder + u"bad.ddd", &pair.main, &pair.companion),
                  d.open)
            << d.what;
        if (d.open != 0) {
            EXPECT_FALSE(pair.main.open) << d.what;
            continue;
        }
        DeviceDataRecordPtr record;
        // The load flag is off, which puts the skipping of lists to the test too: a false length
        // must be caught even when the data is not wanted.
        EXPECT_EQ(FindDeviceDataRecord(false, &pair.main, &pair.companion, d.type, d.id, &record),
                  d.lookup)
            << d.what;
        EXPECT_EQ(record, nullptr) << d.what;
    }
}

TEST_F(DeviceDataTest, DamagedSectionsGiveNoValue) {
    keldev::DeviceDataImage image = Compile(kAllTypes);
    // Section 3's count claims more elements than the file holds.
    const size_t count3 = 224 + 4 + 2 + 4;
    ASSERT_EQ(image.main[count3], 3);
    image.main[count3] = 0xFF;
    image.main[count3 + 1] = 0xFF;
    ASSERT_EQ(Load(image), 0);
    // Elements are checked one by one against the end of the file, so the third one still reads as
    // 9, while element 60000 would lie 120000 bytes further on and reads as 0.
    EXPECT_EQ(ReadDeviceDataValue(&pair_.main, 3, 2, 2), 9u);
    EXPECT_EQ(ReadDeviceDataValue(&pair_.main, 3, 2, 60000), 0u);
    // Sections are found by stepping over those before them. With a count of 65535 in section 3
    // the later ones are out of reach, so even section 35, intact in itself, gives no entry.
    EXPECT_EQ(ReadDeviceDataValue(&pair_.main, 40, 2, 0), 0u);
    EXPECT_EQ(ReadDeviceDataEntry(&pair_.main, 35, 0), std::nullopt);
}

// ---- The sample model -------------------------------------------------------------

TEST_F(DeviceDataResourceTest, SampleModelHoldsItsMediaAndFonts) {
    UseDriverFolder();
    // Real built files this time. The string library goes in under its own name, since the model's
    // texts are looked up in it.
    for (const char* name : {"lc450.ddd", "lc450.cdd", "lc450str.dll"}) {
        std::ifstream in(std::string(KEL_BUILT_MODELS_DIR) + "/lc450/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::stringstream bytes;
        bytes << in.rdbuf();
        ASSERT_TRUE(
            machine_.WriteDriverFile(std::u16string(name, name + strlen(name)), bytes.str()));
    }
    ASSERT_EQ(LoadDeviceDescription(kDriverFolder + u"lc450.ddd", &pair_.main, &pair_.companion),
              0);
    EXPECT_EQ(pair_.main.secondName, u"Larkfield LC-450");
    WORD kind = 0;
    const WORD a4 = 9;
    // The load flag is off, and names and sizes are still filled in, as they are not bulk data.
    ASSERT_EQ(GetDeviceDataResource(false, &pair_.main, &pair_.companion, kDeviceResourcePaper, &a4,
                                    &kind, &record_),
              0);
    auto* paper = As<DevicePaperRecord>(10);
    EXPECT_EQ(paper->name, u"A4");  // from the string library
    EXPECT_EQ(paper->fullSize.x, 2100);
    EXPECT_EQ(paper->fullSize.y, 2970);
    const WORD bypass = 3;
    ASSERT_EQ(GetDeviceDataResource(false, &pair_.main, &pair_.companion, kDeviceResourceTray,
                                    &bypass, &kind, &record_),
              0);
    EXPECT_EQ(As<DeviceMediaRecord>(5)->name, u"Bypass Tray");
    ASSERT_EQ(Find(11, 3, false), 0);
    WORD length = 0;
    BYTE type = 0;
    const void* value = nullptr;
    ASSERT_EQ(GetRecordAttribute(record_.get(), 1, &length, &type, &value), 0);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"Kestrel Mono");
    // A lower bound, so the sample model can gain papers without breaking the test.
    EXPECT_GE(CountDeviceDataRecords(&pair_.main, 10), 10u);
}

}  // namespace
