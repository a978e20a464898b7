// kelhost devmode on the sample model: the default DEVMODE written and dumped,
// damaged files refused, and merge and convert through the block handler.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/devmode.h"
#include "support/kept_devmode.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

class DevmodeCommandTest : public SamplePrinterTest {
  protected:
    std::string File(const std::string& name) const {
        return (fs::path(machine_.root()) / name).string();
    }
    std::vector<char> Bytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Write(const std::string& path, const std::vector<char>& bytes) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The default DEVMODE of the printer, written to a file of the root.
    std::string WriteDefault(const std::vector<std::string>& extra = {}) {
        const std::string path = File("default.dm");
        std::vector<std::string> args = {"devmode", kPrinter, "default", "-o", path};
        args.insert(args.end(), extra.begin(), extra.end());
        ProcessResult r = Kelhost(args);
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return path;
    }
};

TEST_F(DevmodeCommandTest, DefaultThenDumpShowsTheBlock) {
    for (const bool ps : {false, true}) {
        const std::vector<std::string> core =
            ps ? std::vector<std::string>{"--ps"} : std::vector<std::string>{};
        const std::string path = WriteDefault(core);
        std::vector<std::string> args = {"devmode", kPrinter, "dump", path};
        args.insert(args.end(), core.begin(), core.end());
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        for (const char* expected :
             {"<PublicDevmode>", "dmSize                   =  220", "<PrivateDevmode>",
              "signature                =  0x5A515046", "version                  =  0x66070001",
              "initialSettings          =  1", "<PrivateDevmodeFeatures>"})
            EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
        // The block's one feature with its value, read through the block.
        EXPECT_NE(r.out.find("TonerSave                =  Off"), std::string::npos) << r.out;
    }
}

TEST_F(DevmodeCommandTest, DamagedFilesAreRefused) {
    const std::vector<char> good = Bytes(WriteDefault());
    ASSERT_GT(good.size(), sizeof(DEVMODEW));
    std::vector<char> extraTooBig = good;
    const WORD bigExtra = 0xFFFF;
    std::memcpy(extraTooBig.data() + offsetof(DEVMODEW, dmDriverExtra), &bigExtra, 2);
    std::vector<char> tinySize = good;
    const WORD tiny = 4;
    std::memcpy(tinySize.data() + offsetof(DEVMODEW, dmSize), &tiny, 2);

    struct Case {
        const char* name;
        std::vector<char> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "too short for the DEVMODE header"},
        {"garbage", std::vector<char>(40, '\x5A'), "too short for the DEVMODE header"},
        {"truncated", std::vector<char>(good.begin(), good.end() - 1), "the file holds"},
        {"trailing bytes",
         [&] {
             std::vector<char> b = good;
             b.push_back(0);
             return b;
         }(),
         "the file holds"},
        {"driver extra beyond the bytes", extraTooBig, "is damaged"},
        {"dmSize too small", tinySize, "too small for a DEVMODE"},
    };
    for (const Case& c : cases) {
        const std::string path = File("bad.dm");
        Write(path, c.bytes);
        for (const char* action : {"dump", "merge", "convert"}) {
            ProcessResult r = Kelhost({"devmode", kPrinter, action, path});
            EXPECT_EQ(r.exitCode, 2) << c.name << " " << action << "\n" << Said(r);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << " " << action << "\n"
                                                                << Said(r);
        }
        // Refused files are left as they were.
        EXPECT_EQ(Bytes(path), c.bytes) << c.name;
    }
    ProcessResult r = Kelhost({"devmode", kPrinter, "merge", File("missing.dm")});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << Said(r);
}

TEST_F(DevmodeCommandTest, MergeOfTheDefaultIntoItselfRoundTrips) {
    const std::string path = WriteDefault();
    const std::vector<char> original = Bytes(path);
    const std::string merged = File("merged.dm");
    ProcessResult r = Kelhost({"devmode", kPrinter, "merge", path, "-o", merged});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::vector<char> once = Bytes(merged);
    ASSERT_EQ(once.size(), original.size());
    // Everything comes back as it was, the private block and the N-up field
    // bit the core driver sets included.
    EXPECT_EQ(once, original);

    // Merged again, it is unchanged; merging back into the file itself too.
    r = Kelhost({"devmode", kPrinter, "merge", merged});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Bytes(merged), once);

    // Converting a block of this driver and version keeps it as it is.
    const std::string converted = File("converted.dm");
    r = Kelhost({"devmode", kPrinter, "convert", path, "-o", converted});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(Bytes(converted), original);
}

TEST_F(DevmodeCommandTest, ABlockOfTheOtherCoreDriverIsNotTaken) {
    // The PostScript DEVMODE keeps its core part's size elsewhere, so the
    // Unidrv play finds no block in it and merges the default block.
    const std::string path = WriteDefault({"--ps"});
    ProcessResult r = Kelhost({"devmode", kPrinter, "dump", path});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("none of this driver"), std::string::npos) << r.out;
    r = Kelhost({"devmode", kPrinter, "merge", path, "-o", File("out.dm")});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.err.find("holds no private block of this driver"), std::string::npos) << Said(r);
}

TEST_F(DevmodeCommandTest, MergeTakesTheInputsOwnSettings) {
    // The core driver merges an application's DEVMODE into a fresh default:
    // its public fields stay, not the default's.
    const std::string path = WriteDefault();
    std::vector<char> bytes = Bytes(path);
    const SHORT copies = 3;
    std::memcpy(bytes.data() + offsetof(DEVMODEW, dmCopies), &copies, 2);
    Write(path, bytes);
    const std::string merged = File("merged.dm");
    ProcessResult r = Kelhost({"devmode", kPrinter, "merge", path, "-o", merged});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::vector<char> out = Bytes(merged);
    ASSERT_EQ(out.size(), bytes.size());
    SHORT got = 0;
    std::memcpy(&got, out.data() + offsetof(DEVMODEW, dmCopies), 2);
    EXPECT_EQ(got, 3);
}

TEST_F(DevmodeCommandTest, MergeRefusesPublicFieldsOutOfTheirRange) {
    // As the core driver does: an invalid field is that of the core
    // driver's own default (one copy, portrait, one-sided, A4); the valid
    // fields beside them are taken.
    const std::string path = WriteDefault();
    std::vector<char> bytes = Bytes(path);
    const struct {
        std::size_t at;
        SHORT value;
        SHORT taken;
    } fields[] = {{offsetof(DEVMODEW, dmCopies), -5, 1},
                  {offsetof(DEVMODEW, dmOrientation), 77, 1},
                  {offsetof(DEVMODEW, dmDuplex), 99, 1},
                  {offsetof(DEVMODEW, dmPaperSize), -1, 9},
                  {offsetof(DEVMODEW, dmCollate), 1, 1}};
    for (const auto& f : fields) std::memcpy(bytes.data() + f.at, &f.value, 2);
    Write(path, bytes);
    const std::string merged = File("merged.dm");
    ProcessResult r = Kelhost({"devmode", kPrinter, "merge", path, "-o", merged});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::vector<char> out = Bytes(merged);
    ASSERT_EQ(out.size(), bytes.size());
    for (const auto& f : fields) {
        SHORT got = 0;
        std::memcpy(&got, out.data() + f.at, 2);
        EXPECT_EQ(got, f.taken) << f.at;
    }
}

// The printer's default follows its description and the site's
// pre-configuration (two-sided on the long edge), and its description's
// collation, not the core driver's model file alone.
TEST_F(DevmodeCommandTest, TheDefaultFollowsThePreConfiguration) {
    for (const char* core : {"", "--ps"}) {
        std::vector<std::string> args = {"devmode", kPrinter, "default", "-o", File("d.dm")};
        std::vector<std::string> dump = {"devmode", kPrinter, "dump", File("d.dm")};
        if (*core) {
            args.push_back(core);
            dump.push_back(core);
        }
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        r = Kelhost(dump);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.out.find("dmDuplex                 =  2\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("dmCollate                =  1\n"), std::string::npos) << r.out;
    }
}

TEST_F(DevmodeCommandTest, TheHostsKeptDevmodeCarriesTheBlock) {
    // The host's printer context takes its DEVMODE from the core driver,
    // which asks the plug-ins for their block.
    ProcessResult r = Kelhost({"settings", kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::string kept = KeptDevmodePath(machine_.root(), kPrinter).string();
    ASSERT_GT(Bytes(kept).size(), sizeof(DEVMODEW) + 1024u);
    r = Kelhost({"devmode", kPrinter, "dump", kept});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("signature                =  0x5A515046"), std::string::npos) << r.out;
}

TEST_F(DevmodeCommandTest, BadArguments) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"devmode"}, 2, "a printer and an action are needed"},
        {{"devmode", kPrinter, "default"}, 2, "default needs -o FILE"},
        {{"devmode", kPrinter, "default", "-o"}, 2, "-o needs a file name"},
        {{"devmode", kPrinter, "dump"}, 2, "dump needs one DEVMODE file"},
        {{"devmode", kPrinter, "frobnicate", "x"}, 2, "unknown action \"frobnicate\""},
        {{"devmode", "No Such Printer", "default", "-o", "x.dm"}, 1, "cannot open printer"},
    };
    for (const Case& c : cases) {
        ProcessResult r = Kelhost(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << Said(r);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << Said(r);
    }
    ProcessResult help = Kelhost({"devmode", "--help"});
    EXPECT_EQ(help.exitCode, 0) << Said(help);
    EXPECT_NE(help.out.find("kelhost devmode PRINTER merge FILE"), std::string::npos);
}

}  // namespace

namespace {

std::vector<unsigned char> FromHex(const std::string& text) {
    std::vector<unsigned char> bytes;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

}  // namespace

// A printer installed before the private block grew keeps a stored default
// of the older size: the next process widens it (its values kept, the newer
// fields at their defaults), serves the layout's size and keeps the wider
// block for the process after it.
TEST_F(DevmodeCommandTest, AnOlderSizeStoredDefaultIsWidenedKeepingItsValues) {
    WriteDefault();
    const char kValue[] = "Default OEM Devmode";
    ProcessResult r = Kelhost({"printer-data", kPrinter, "get", kValue});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::vector<unsigned char> full = FromHex(r.out);
    // The block before it grew: the header and the first twelve fields.
    constexpr size_t kOlder = 196;
    ASSERT_GT(full.size(), kOlder);
    std::vector<unsigned char> older(full.begin(), full.begin() + kOlder);
    for (size_t at : {size_t{0}, size_t{12}}) {
        const uint32_t size = kOlder;
        std::memcpy(&older[at], &size, 4);
    }
    // Its form name (the third field, at 8 of the data) set by the
    // administrator.
    const char16_t name[] = u"Lark";
    std::memcpy(&older[32 + 8], name, sizeof name);
    r = Kelhost({"printer-data", kPrinter, "set", kValue, "binary", ToHex(older)});
    ASSERT_EQ(r.exitCode, 0) << Said(r);

    const std::string path = WriteDefault();
    r = Kelhost({"devmode", kPrinter, "dump", path});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("size                     =  " + std::to_string(full.size())),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("SelectedFormName         =  Lark"), std::string::npos) << r.out;

    r = Kelhost({"printer-data", kPrinter, "get", kValue});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::vector<unsigned char> widened = FromHex(r.out);
    ASSERT_EQ(widened.size(), full.size());
    EXPECT_TRUE(std::equal(older.begin() + 24, older.end(), widened.begin() + 24));
    EXPECT_TRUE(std::equal(full.begin() + kOlder, full.end(), widened.begin() + kOlder));
}
