// The model manifest's reader: its parse, its file-name rule, and the bound
// it puts on what it reads, alone and through the install command.

#include "model_manifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using kelhost::Manifest;
using kelhost::ManifestRead;

// Each result is compared as a whole map, so a stray section or key fails as surely as a wrong
// value. Section and key names come back trimmed and in lower case, while values keep their case
// and inner spaces. Keys above the first header belong to the section with the empty name, and of
// two equal keys the later wins: PORT=FILE: then port=second leaves "second".
TEST(ModelManifest, ParsesSectionsKeysAndComments) {
    struct Case {
        const char* text;
        Manifest expected;
    } cases[] = {
        {"[Driver]\r\nName = A B \r\n; Name=comment\r\n# x=y\r\n", {{"driver", {{"name", "A B"}}}}},
        {"top=1\n[ Printer ]\nPORT=FILE:\nport=second\n",
         {{"", {{"top", "1"}}}, {"printer", {{"port", "second"}}}}},
        // A section without its ']' takes the rest of the line; '=' splits at
        // the first one; a line without one is ignored.
        {"[Driver\nDataFile=a=b\nnonsense\n=empty key",
         {{"driver", {{"datafile", "a=b"}, {"", "empty key"}}}}},
        {"", {}},
        {"\n\n\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kelhost::ParseManifest(c.text), c.expected);
    }
}

TEST(ModelManifest, ListsAndPlainFileNames) {
    // The pieces are trimmed and the empty ones dropped: this text splits at its three semicolons
    // into four pieces, of which two remain.
    EXPECT_EQ(kelhost::SplitManifestList(" a.dxd ;; b.cfg;"),
              (std::vector<std::string>{"a.dxd", "b.cfg"}));
    EXPECT_TRUE(kelhost::SplitManifestList(" ; ").empty());
    // "..x" passes because just the exact names "." and ".." are special, not leading dots.
    for (const char* plain : {"lc450.dxd", "UNIDRV.DLL", "a b.cfg", "..x"})
        EXPECT_TRUE(kelhost::IsPlainManifestFileName(plain)) << plain;
    // The explicit length 3 keeps the embedded NUL; built from the bare literal, the string would
    // end after "a".
    const std::string refused[] = {
        "", ".", "..", "../x", "a/b", "a\\b", "C:x", "a\tb", std::string("a\0b", 3), "a\x7f"};
    for (const std::string& name : refused)
        EXPECT_FALSE(kelhost::IsPlainManifestFileName(name)) << name;
}

class ManifestFileTest : public ::testing::Test {
  protected:
    // Names the manifest without creating it, so each test decides what lies there: nothing, a
    // file, a directory or a pipe.
    fs::path Path() const { return fs::path(machine_.root()) / "model.ini"; }
    TestMachine machine_;
};

TEST_F(ManifestFileTest, ReadsUpToTheBoundAndRefusesBeyondBeforeReading) {
    const std::string line = "[Driver]\nName=x\n";
    // The padding forms one long comment line, so the file is exactly as long as the bound and
    // still parses to a single key.
    std::string text = line + std::string(kelhost::kMaxManifestBytes - line.size(), ';');
    std::ofstream(Path(), std::ios::binary) << text;
    Manifest read;
    ASSERT_EQ(kelhost::ReadManifestFile(Path(), &read), ManifestRead::kRead);
    EXPECT_EQ(read["driver"]["name"], "x");

    // One more byte makes the smallest size that must be refused.
    std::ofstream(Path(), std::ios::binary | std::ios::app) << ";";
    // Drops the entries of the first read, so that the emptiness check below speaks for the
    // refused one.
    read.clear();
    EXPECT_EQ(kelhost::ReadManifestFile(Path(), &read), ManifestRead::kTooLarge);
    EXPECT_TRUE(read.empty());

    // A sparse 1 GB manifest is refused from its size: reading it would take
    // seconds and a gigabyte.
    fs::resize_file(Path(), std::uintmax_t{1} << 30);
    // The result alone cannot tell a refusal by size from one after reading everything; the
    // elapsed time can.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kelhost::ReadManifestFile(Path(), &read), ManifestRead::kTooLarge);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(ManifestFileTest, OnlyAPlainFileIsRead) {
    Manifest read;
    EXPECT_EQ(kelhost::ReadManifestFile(Path(), &read), ManifestRead::kMissing);
    fs::create_directory(Path());
    EXPECT_EQ(kelhost::ReadManifestFile(Path(), &read), ManifestRead::kNotAFile);
    // The name must be free again, since mkfifo fails on an existing path.
    fs::remove(Path());
    // A pipe would block the reader for ever.
    ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0);
    EXPECT_EQ(kelhost::ReadManifestFile(Path(), &read), ManifestRead::kNotAFile);
}

TEST_F(ManifestFileTest, InstallRefusesAManifestPastTheBound) {
    const fs::path model = fs::path(machine_.root()) / "big-model";
    fs::create_directories(model);
    { std::ofstream(model / "model.ini") << "[Driver]\nName=Big\n"; }
    // Extending the file keeps its valid opening lines, so its size is what is left to refuse.
    fs::resize_file(model / "model.ini", std::uintmax_t{1} << 30);
    ProcessResult r = RunKelhost(machine_.root(), {"install", "--model", model.string()});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("model.ini is larger than 65536 bytes"), std::string::npos) << Said(r);
}

}  // namespace
