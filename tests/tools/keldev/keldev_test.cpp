/*
 * Tests the device data compiler inside the test process, at two levels. The first test passes
 * source strings to CompileSource and compares whole error messages; the second calls RunKeldev
 * with command-line arguments and real files, then checks the exit codes and what was written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "keldev_compile.h"

namespace fs = std::filesystem;

namespace {

TEST(Keldev, ErrorsNameTheSourceAndLine) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"level 1", "t.kdd:0: no version given"},
        {"version \":1.0.0\"\nrecord 2 id 1 { }", "t.kdd:2: no record type 2"},
        {"version \":1.0.0\"\n\nrecord 17 id 1 { u16 70000 }",
         "t.kdd:3: number out of range: 70000"},
        {"version \":1.0.0\"\nrecord 17 id 1 { u16 1", "t.kdd:2: record not closed"},
        {"version \":1.0.0\"\nrecord 25 id 1 { text \"\" }",
         "t.kdd:2: an empty text is written \"text none\""},
        {"version \":1.0.0\"\nrecord 25 id 1 { text \"\xE2\x82\xAC\" }",
         "t.kdd:2: text has a character outside code page 1252"},
        {"version \":1.0.0\"\nsection 0 1", "t.kdd:2: section 0 is computed"},
        {"version \":1.0.0\"\nsection 35 \"x\"", "t.kdd:2: section holds a list: { ... }"},
        {"version \":1.0.0\"\nrecord 22 id 1 { list square { } }",
         "t.kdd:2: unknown list kind \"square\""},
        {"version \":1.0.0\"\nrecord 22 id 1 { value 9 1 }", "t.kdd:2: unknown value type 9"},
    };
    for (const Case& c : cases) {
        keldev::DeviceDataImage image;
        std::string error;
        EXPECT_FALSE(keldev::CompileSource(c.source, "t.kdd", image, error)) << c.source;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Keldev, WritesTheMainFileAndItsCompanion) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("keldev_test_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path source = folder / "m.kdd";
    // The unnamed stream closes at the end of the statement, so the source is complete on disk
    // before the compiler opens it.
    std::ofstream(source) << "name \"M\"\nversion \":1.2.3\"\nlevel 1280\n"
                             "record 17 id 1 companion { u16 1 u16 2 u16 3 u16 4 }\n";
    std::ostringstream out, err;
    EXPECT_EQ(keldev::RunKeldev({source.string(), "-o", (folder / "m.ddd").string()}, out, err), 0)
        << err.str();
    EXPECT_TRUE(fs::is_regular_file(folder / "m.ddd"));
    ASSERT_TRUE(fs::is_regular_file(folder / "m.cdd"));
    // The companion ends with the record: the unread value, the id, the fields.
    std::ifstream in(folder / "m.cdd", std::ios::binary);
    const std::string companion((std::istreambuf_iterator<char>(in)), {});
    // This has to stop the test when it fails, since the size minus 14 would wrap round for a
    // shorter file.
    ASSERT_GT(companion.size(), 224u + 14);
    // Four zero bytes, then the id 1 and the fields 1 to 4 as 16-bit numbers, low byte first: 4 +
    // 2 + 8 = 14.
    EXPECT_EQ(companion.substr(companion.size() - 14),
              std::string("\0\0\0\0\1\0\1\0\2\0\3\0\4\0", 14));
    EXPECT_FALSE(fs::exists(folder / "m.ddd.tmp"));

    // A missing output name and an output name ending in ".bin" both give 2; a source that does
    // not exist gives 1 and leaves no output file.
    EXPECT_EQ(keldev::RunKeldev({source.string()}, out, err), 2);
    EXPECT_EQ(keldev::RunKeldev({source.string(), "-o", (folder / "m.bin").string()}, out, err), 2);
    EXPECT_EQ(keldev::RunKeldev({(folder / "none.kdd").string(), "-o", (folder / "n.ddd").string()},
                                out, err),
              1);
    EXPECT_FALSE(fs::exists(folder / "n.ddd"));
    fs::remove_all(folder);
}

}  // namespace
