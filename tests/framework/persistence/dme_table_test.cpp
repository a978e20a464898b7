// The DEVMODE emulation table: reading the ".cfg" section, its lookups and
// the dmFields it computes.

#include "framework/persistence/dme_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace {

using namespace Zqpf;

using TablePtr = std::unique_ptr<DmeTable, DmeTableDeleter>;

// Fixture for the table tests. A test writes a configuration text into the C: drive of its own
// TestMachine, loads it back through DmeTable::Load, then checks the entries or passes them to the
// lookups. GoogleTest builds a new fixture for each test, so a file written by one test does not
// carry over through this object into the next.
class DmeTableTest : public ::testing::Test {
  protected:
    // Writes the text as C:\kel.cfg of the machine; the platform path.
    std::u16string WriteCfg(const std::string& text) {
        // This host path and the platform path returned below must name the same file: the machine
        // root's "c" folder stands for drive C:. Changing only one of them would make Load look
        // for a file nobody wrote.
        const auto host = std::filesystem::path(machine_.root()) / "c" / "kel.cfg";
        std::filesystem::create_directories(host.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Load opens the file. Truncation matters when one test loads several texts in a
        // loop: nothing of a longer earlier section may remain behind a shorter one.
        std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
        return u"C:\\kel.cfg";
    }

    // Reports a missing table with EXPECT, because ASSERT cannot be used in a function that
    // returns a value. The caller may therefore receive null and has to ASSERT_NE before
    // dereferencing it.
    TablePtr Load(const std::string& text) {
        TablePtr table(DmeTable::Load(WriteCfg(text).c_str()));
        EXPECT_NE(table, nullptr);
        return table;
    }

    // Looks up one Windows value and returns the driver value. The odd starting number makes a
    // lookup that claims success without writing its result visible in the caller's comparison.
    static LONG Translate(const DmeTable& table, int entry, LONG windowsValue) {
        LONG driver = -12345;
        EXPECT_EQ(TranslateDmeValue(table.entries[entry], windowsValue, &driver), kDmeOk);
        return driver;
    }

    TestMachine machine_;
};

TEST_F(DmeTableTest, NoFileGivesNoTableAndNoSectionGivesInitialValues) {
    EXPECT_EQ(DmeTable::Load(u"C:\\missing.cfg"), nullptr);

    // The section for number 2 must not be mistaken for the one numbered 1: its "bin.merge=0"
    // would turn the bin row's expected merge of 1 into 0.
    TablePtr table = Load("[Log]\nLog=0\n[DME,2]\nbin.merge=0\n");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->active, 0u);
    EXPECT_EQ(table->formdbMode, 0);
    EXPECT_EQ(table->entryCount, 6);

    struct Initial {
        WORD id;
        const char16_t* name;
        WORD merge, defaultValue, mode, windowsValue;
        size_t records;
    };
    // Rows stand in the order of the table's entries, because the loop below pairs them by index.
    // The first and last rows, whose merge starts at 0xFFFF, are also the two that GetDmeMerge
    // refuses with kDmeBadEntry.
    const Initial kInitial[] = {
        {6, u"fields", 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 18},
        {18, u"collate", 1, 0, 0xFFFF, 0xFFFF, 2},
        {14, u"resolution", 1, 0, 0, 0xFFFF, 0},
        {13, u"bin", 1, 0, 0xFFFF, 0, 20},
        {24, u"media", 0, 0, 0xFFFF, 0, 9},
        {15, u"color", 0xFFFF, 0xFFFF, 0, 0xFFFF, 0},
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const DmeEntry& e = table->entries[i];
        EXPECT_EQ(e.id, kInitial[i].id);
        EXPECT_EQ(e.read, 0);
        EXPECT_EQ(e.merge, kInitial[i].merge);
        EXPECT_EQ(e.defaultValue, kInitial[i].defaultValue);
        EXPECT_EQ(e.mode, kInitial[i].mode);
        EXPECT_EQ(e.windowsValue, kInitial[i].windowsValue);
        EXPECT_EQ(e.records.size(), kInitial[i].records);
        std::u16string name;
        EXPECT_TRUE(FindDmeFieldName(e.id, &name));
        EXPECT_EQ(name, kInitial[i].name);
    }
    EXPECT_FALSE(FindDmeFieldName(99, nullptr));
    // Initial records: "fields" bits untouched, the others identity maps.
    EXPECT_EQ(table->entries[kDmeFields].records[16].driverValue, 0x2000000);
    EXPECT_EQ(table->entries[kDmeFields].records[16].windowsValue, 0);
    EXPECT_EQ(table->entries[kDmeCollate].records[0].driverValue, 0);
    EXPECT_EQ(table->entries[kDmeBin].records[19].driverValue, 271);
    EXPECT_EQ(table->entries[kDmeBin].records[19].windowsValue, 271);
    EXPECT_EQ(Translate(*table, kDmeBin, 3), 3);
    EXPECT_EQ(Translate(*table, kDmeBin, 258), 258);  // unknown, default 0: itself

    // The list starts with a stale pair, so an empty result proves that the call clears it.
    // Nothing is remapped in a table without a section, and identity records are not listed.
    std::vector<DmePair> pairs{{1, 1}};
    EXPECT_EQ(GetDmeEntryList(table.get(), kDmeBin, &pairs), kDmeOk);
    EXPECT_TRUE(pairs.empty());

    // Ownership leaves the smart pointer here; otherwise its deleter would free the table a second
    // time after FreeDmeTable.
    DmeTable* raw = table.release();
    FreeDmeTable(&raw);
    EXPECT_EQ(raw, nullptr);
    FreeDmeTable(&raw);  // an empty holder is left alone
    FreeDmeTable(nullptr);
}

TEST_F(DmeTableTest, BinLineAppendsRemappedRecordThatDevmodeTranslationUses) {
    // The name on the left gives the driver value, the number on the right the Windows value. No
    // bin record has Windows value 258, so TRAY2 (3) is appended as record 20; value 3 already
    // belongs to record 2, so that record is changed in place. Hence 20 + 1 = 21 records.
    TablePtr table = Load("[DME,1]\nbin.TRAY2=258\nbin.TRAY2-1=3\nmedia.PAPER_OHP=20\n");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->active, 1u);
    const DmeEntry& bin = table->entries[kDmeBin];
    EXPECT_EQ(bin.read, 1);
    // "TRAY2-1" (265) takes over the record whose Windows value is 3.
    EXPECT_EQ(bin.records.size(), 21u);
    EXPECT_EQ(bin.records[2].driverValue, 265);
    EXPECT_EQ(bin.records[2].remapped, 1);
    EXPECT_EQ(bin.records[20].driverValue, 3);
    EXPECT_EQ(bin.records[20].windowsValue, 258);
    EXPECT_EQ(bin.records[20].remapped, 1);

    // dmFields stays 0 here, so the three members are translated whether or not their bits are
    // set. Source 258 finds the appended record and becomes 3, collate 1 passes through its
    // identity record, and media 20 becomes 516.
    DEVMODEW dm{};
    dm.dmDefaultSource = 258;
    dm.dmCollate = 1;
    dm.dmMediaType = 20;
    ASSERT_EQ(TranslateDmeFields(table.get(), &dm), kDmeOk);
    EXPECT_EQ(dm.dmDefaultSource, 3);
    EXPECT_EQ(dm.dmCollate, 1);
    EXPECT_EQ(dm.dmMediaType, 516u);

    std::vector<DmePair> pairs;
    // Only the two remapped records are listed, in record order: index 2 comes before index 20,
    // although its line came second in the file.
    ASSERT_EQ(GetDmeEntryList(table.get(), kDmeBin, &pairs), kDmeOk);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].driverValue, 265);
    EXPECT_EQ(pairs[0].windowsValue, 3);
    EXPECT_EQ(pairs[1].driverValue, 3);
    EXPECT_EQ(pairs[1].windowsValue, 258);
}

TEST_F(DmeTableTest, WindowsValueListsMapTheSystemsNumbers) {
    TablePtr table = Load("[DME,1]\nbin.WindowsValue=1\nmedia.WindowsValue=1\nbin.default=7\n");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->entries[kDmeBin].records.size(), 26u);
    struct Case {
        int entry;
        LONG windowsValue, driverValue;
    };
    const Case kCases[] = {
        {kDmeBin, 14, 1},
        {kDmeBin, 8, 1},
        {kDmeBin, 9, 1},
        {kDmeBin, 5, 4},
        {kDmeBin, 6, 4},
        {kDmeBin, 10, 4},
        {kDmeBin, 11, 4},
        {kDmeBin, 3, 3},
        {kDmeBin, 99, 7},  // unknown: the default
        // 11 is listed for tray 4 before tray 11; 3 is found among the
        // records that are not remapped.
        {kDmeMedia, 1, 513},
        {kDmeMedia, 2, 515},
        {kDmeMedia, 17, 530},
        {kDmeMedia, 99, 99},  // unknown, default 0: itself
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Translate(*table, c.entry, c.windowsValue), c.driverValue)
            << c.entry << " " << c.windowsValue;

    // A remapped record wins over an earlier one that is not.
    DmeEntry entry;
    // Each record is driver value, Windows value, remapped flag. Looking up 9 must skip the first
    // match (5) for the remapped one (6); looking up 8 finds no remapped record and falls back to
    // the plain one.
    entry.records = {{5, 9, 0}, {6, 9, 1}, {8, 8, 0}};
    LONG driver = 0;
    EXPECT_EQ(TranslateDmeValue(entry, 9, &driver), kDmeOk);
    EXPECT_EQ(driver, 6);
    EXPECT_EQ(TranslateDmeValue(entry, 8, &driver), kDmeOk);
    EXPECT_EQ(driver, 8);
}

TEST_F(DmeTableTest, ComputedFieldsFollowFieldsRecordsAndMerges) {
    // Input bits and collate value as the application set them, and the exact bits expected back.
    // The collate value is passed untranslated; ComputeDmeFields maps it through the collate
    // records itself.
    struct Case {
        const char* section;
        DWORD in;
        SHORT collate;
        DWORD out;
    };
    constexpr DWORD kRes = DM_PRINTQUALITY | DM_YRESOLUTION;
    // In a "fields" record 1 clears the bit, 2 sets it and 7 leaves it; an entry merge of 0 clears
    // its bit and 1 sets it. So in the fourth case ORIENTATION goes, DUPLEX is added and COPIES
    // survives. With merge 2, COLLATE_FALSE=9 turns collate 9 into 0 and the bit is set, whereas
    // collate.default=1 turns the unknown 9 into 1 and the bit is cleared.
    const Case kCases[] = {
        // Initial merges: collate, resolution and bin on, media off.
        {"", DM_MEDIATYPE | DM_DUPLEX, 0, DM_DUPLEX | DM_COLLATE | kRes | DM_DEFAULTSOURCE},
        // The "fields" records run first; the entry merges have the last word.
        {"fields.MEDIATYPE=1\nmedia.merge=1\n", DM_MEDIATYPE, 0,
         DM_MEDIATYPE | DM_COLLATE | kRes | DM_DEFAULTSOURCE},
        {"fields.MEDIATYPE=2\n", 0, 0, DM_COLLATE | kRes | DM_DEFAULTSOURCE},
        {"fields.DUPLEX=2\nfields.ORIENTATION=1\nfields.COPIES=7\n"
         "collate.merge=0\nresolution.merge=0\nbin.merge=5\n",
         DM_ORIENTATION | DM_COPIES, 0, DM_DUPLEX | DM_COPIES},
        // Merge 2: DM_COLLATE only when the translated collate value is 0.
        {"collate.merge=2\nresolution.merge=0\nbin.merge=0\n", 0, 0, DM_COLLATE},
        {"collate.merge=2\nresolution.merge=0\nbin.merge=0\n", DM_COLLATE, 1, 0},
        {"collate.merge=2\ncollate.COLLATE_TRUE=5\nresolution.merge=0\nbin.merge=0\n", DM_COLLATE,
         5, 0},
        {"collate.merge=2\ncollate.COLLATE_FALSE=9\nresolution.merge=0\nbin.merge=0\n", 0, 9,
         DM_COLLATE},
        {"collate.merge=2\ncollate.default=1\nresolution.merge=0\nbin.merge=0\n", DM_COLLATE, 9, 0},
        // Merge 3 leaves the application's bit as it was.
        {"collate.merge=3\nresolution.merge=0\nbin.merge=0\n", DM_COLLATE, 0, DM_COLLATE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.section);
        TablePtr table = Load(std::string("[DME,1]\n") + c.section);
        ASSERT_NE(table, nullptr);
        // Starts with stray bits, so a result merely ORed into the caller's variable would fail
        // the comparison.
        DWORD out = 0xDEADBEEF;
        ASSERT_EQ(ComputeDmeFields(table.get(), c.in, c.collate, &out), kDmeOk);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(DmeTableTest, KeysAndNumbersParseStrictly) {
    TablePtr table = Load(
        "[dme,1]\n"
        "BIN.MERGE=0X1\n"           // prefixes and hexadecimal marks without case
        "collate.default=1\n"       //
        "collate.default=0\n"       // the last line wins
        "resolution.mode=3\n"       //
        "resolution.mode=-1\n"      // the last line does not parse: keeps the initial
        "resolution.default=0x\n"   // no digits
        "resolution.merge=65536\n"  // beyond 16 bits
        "media.merge=\n"            // not longer than its prefix
        "media.default=12x\n"       //
        "color.mode=0x2\n"          //
        "bin.TRAY1=+5\n"            //
        "bin.TRAY1=4294967296\n"    // beyond 32 bits
        "bin.TRAY1=0xFFFFFFFF\n"    // kept as 32 bits
        "fields.COLOR=2\n"          // "COLOR" is not "COLLATE"
        "formdb.mode=0x101\n"       // low 8 bits
        "garbage line\n=\nbin.=5\n");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->active, 1u);
    EXPECT_EQ(table->entries[kDmeBin].merge, 1);
    EXPECT_EQ(table->entries[kDmeCollate].defaultValue, 0);
    EXPECT_EQ(table->entries[kDmeCollate].read, 1);
    // The valid "resolution.mode=3" does not survive: the last line for a key is chosen first and
    // parsed afterwards, so a bad last line brings back the initial value, not the previous good
    // one.
    EXPECT_EQ(table->entries[kDmeResolution].mode, 0);
    EXPECT_EQ(table->entries[kDmeResolution].defaultValue, 0);
    EXPECT_EQ(table->entries[kDmeResolution].merge, 1);
    // A line counts as read only when its value is accepted. All the resolution keys end in a
    // rejected value, so the flag stays 0, as it does for media below.
    EXPECT_EQ(table->entries[kDmeResolution].read, 0);
    EXPECT_EQ(table->entries[kDmeMedia].merge, 0);
    EXPECT_EQ(table->entries[kDmeMedia].defaultValue, 0);
    EXPECT_EQ(table->entries[kDmeMedia].read, 0);
    EXPECT_EQ(table->entries[kDmeColor].mode, 2);
    EXPECT_EQ(table->formdbMode, 1);
    const auto& binRecords = table->entries[kDmeBin].records;
    // Of the three TRAY1 lines only the last parses, adding one record to the initial 20. Its
    // 0xFFFFFFFF reads back as -1 because the record holds a signed LONG.
    ASSERT_EQ(binRecords.size(), 21u);
    EXPECT_EQ(binRecords[20].driverValue, 1);
    EXPECT_EQ(binRecords[20].windowsValue, -1);
    const auto& fields = table->entries[kDmeFields].records;
    EXPECT_EQ(fields[8].driverValue, static_cast<LONG>(DM_COLOR));
    EXPECT_EQ(fields[8].windowsValue, 2);
    EXPECT_EQ(fields[12].driverValue, static_cast<LONG>(DM_COLLATE));
    EXPECT_EQ(fields[12].windowsValue, 0);

    struct Number {
        const char16_t* text;
        bool ok;
        DWORD value;
    };
    const Number kNumbers[] = {
        {u"0", true, 0},
        {u"0x1F", true, 31},
        {u"0XaB", true, 171},
        {u"4294967295", true, 0xFFFFFFFF},
        {u"1 ", false, 0},
        {u" 1", false, 0},
        {u"", false, 0},
        {u"0x", false, 0},
        {u"-1", false, 0},
        {u"+1", false, 0},
        {u"0x1G", false, 0},
        {u"4294967296", false, 0},
        {u"0x100000000", false, 0},
    };
    for (const Number& n : kNumbers) {
        // A rejected text must leave the output untouched, so 77 has to survive each failing case.
        DWORD value = 77;
        SCOPED_TRACE(&n - kNumbers);
        EXPECT_EQ(ParseDmeNumber(n.text, &value), n.ok);
        EXPECT_EQ(value, n.ok ? n.value : 77u);
    }
}

TEST_F(DmeTableTest, BadArgumentsGetTheirCodes) {
    TablePtr table = Load("[DME,1]\n");
    ASSERT_NE(table, nullptr);
    WORD merge = 0;
    LONG driver = 0;
    DWORD fields = 0;
    DEVMODEW dm{};
    std::vector<DmePair> pairs;
    EXPECT_EQ(GetDmeMerge(nullptr, kDmeBin, &merge), kDmeNoTable);
    EXPECT_EQ(GetDmeMerge(table.get(), kDmeBin, nullptr), kDmeNoTable);
    // Indexes 0 and 5 are real entries, "fields" and "color", yet have no merge to ask for; the
    // other three lie outside the six entries.
    for (int entry : {-1, 0, 5, 6, 1000})
        EXPECT_EQ(GetDmeMerge(table.get(), entry, &merge), kDmeBadEntry);
    EXPECT_EQ(TranslateDmeValue(table->entries[kDmeBin], 1, nullptr), kDmeNoTable);
    // An empty list, even with a null array, is an ordinary miss; a null output pointer is an
    // argument error and is reported first.
    EXPECT_EQ(FindDmeRecord(0, nullptr, 1, false, &driver), kDmeNotFound);
    EXPECT_EQ(FindDmeRecord(0, nullptr, 1, false, nullptr), kDmeNoTable);
    const auto& bin = table->entries[kDmeBin].records;
    // The fresh bin list does hold Windows value 3, but only as an identity record. Passing true
    // restricts the search to remapped records, so it is not found.
    EXPECT_EQ(FindDmeRecord(bin.size(), bin.data(), 3, true, &driver), kDmeNotFound);
    EXPECT_EQ(ComputeDmeFields(nullptr, 0, 0, &fields), kDmeNoTable);
    EXPECT_EQ(ComputeDmeFields(table.get(), 0, 0, nullptr), kDmeNoTable);
    EXPECT_EQ(TranslateDmeFields(nullptr, &dm), kDmeNoTable);
    EXPECT_EQ(TranslateDmeFields(table.get(), nullptr), kDmeNoTable);
    EXPECT_EQ(GetDmeEntryList(nullptr, kDmeBin, &pairs), kDmeNoTable);
    EXPECT_EQ(GetDmeEntryList(table.get(), kDmeBin, nullptr), kDmeNoTable);
    EXPECT_EQ(GetDmeEntryList(table.get(), 6, &pairs), kDmeBadEntry);
}

TEST_F(DmeTableTest, RecordListsAndHugeSectionsAreBounded) {
    // A full list takes no new record but still remaps an existing one.
    DmeEntry entry;
    entry.records.resize(kDmeMaxRecords);
    // Gives each record its own Windows value, from 0 up. That makes -5 a value that would need a
    // new record, while 100 is found at index 100 and can be taken over in place.
    for (size_t i = 0; i < entry.records.size(); ++i)
        entry.records[i].windowsValue = static_cast<LONG>(i);
    EXPECT_FALSE(SetDmeWindowsValue(entry, 3, -5));
    EXPECT_EQ(entry.records.size(), kDmeMaxRecords);
    EXPECT_TRUE(SetDmeWindowsValue(entry, 3, 100));
    EXPECT_EQ(entry.records[100].driverValue, 3);
    EXPECT_EQ(entry.records[100].remapped, 1);

    // A section longer than the reading limit: the lines that fit are read,
    // and the line cut at the limit is not taken as a shorter number.
    // The reader keeps 256 Ki - 1 characters of lines; the first line's
    // length puts the cut inside the number of a "bin" line (after
    // "bin.TRAY1=100").
    std::string text = "[DME,1]\ncollate.merge=000000001\n";
    // Counting one terminator per line, the first line takes 24 characters and each of these 17.
    // Of 262143 characters, 262119 remain: 15418 whole lines and 13 characters, enough for
    // "bin.TRAY1=" and three digits. Changing the length of either line moves the cut, possibly
    // out of the number.
    for (int i = 0; i < 30000; ++i) text += "bin.TRAY1=" + std::to_string(100000 + i) + "\n";
    text += "formdb.mode=1\n";
    TablePtr table = Load(text);
    ASSERT_NE(table, nullptr);
    const auto& records = table->entries[kDmeBin].records;
    EXPECT_GT(records.size(), 10000u);
    EXPECT_LT(records.size(), 20u + 30000u);
    // Skips the 20 initial bin records. Every number written has six digits, so a value below
    // 100000 could only come from a line cut short.
    for (size_t i = 20; i < records.size(); ++i) {
        ASSERT_EQ(records[i].driverValue, 1);
        ASSERT_GE(records[i].windowsValue, 100000) << i;
    }
    EXPECT_EQ(table->formdbMode, 0);  // beyond the limit
}

}  // namespace
