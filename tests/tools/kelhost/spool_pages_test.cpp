// The count of a spooled job's pages and bytes, read from its file: large
// embedded data is stepped over, yet a job cut short inside it is still
// found out, and the lines after the stream are still read.

#include "spool_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A stream with `pages` pages, each an image whose data is `data` bytes.
std::string Job(int pages, std::uint32_t data) {
    std::string j = "\x1B%-12345X@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;1\n";
    for (int p = 0; p < pages; ++p) {
        j += '\x43';              // BeginPage
        j += "\xC0\x03\xF8\x65";  // a ubyte attribute
        j += '\xB0';              // ReadImage
        j += '\xFA';
        for (int k = 0; k < 4; ++k) j += static_cast<char>((data >> (8 * k)) & 0xFF);
        j += std::string(data, '\x5A');
        j += '\x44';  // EndPage
    }
    return j + "\x1B%-12345X@PJL EOJ\r\n";
}

std::string WriteJob(const std::string& bytes) {
    char name[] = "/tmp/kel-spool-pages-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
}

TEST(SpoolPages, PagesAndBytesCountedPastLargeDataAndAJobCutInsideItRefused) {
    struct Case {
        const char* what;
        int pages;
        std::uint32_t data;
        size_t cut;  // bytes taken off the end
        bool ok;
    } const cases[] = {
        {"small data", 3, 100, 0, true},
        {"data beyond the read buffer", 2, 200000, 0, true},
        {"data of exactly the buffer", 2, 64 * 1024, 0, true},
        {"cut inside the last data", 2, 200000, 20 + 1 + 1000, false},
        {"cut one byte inside the last data", 2, 200000, 20 + 1 + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = Job(c.pages, c.data);
        bytes.resize(bytes.size() - c.cut);
        const std::string path = WriteJob(bytes);
        kelhost::SpooledJob job;
        std::string error;
        EXPECT_EQ(kelhost::ReadSpooledJob(path, &job, &error), c.ok) << error;
        EXPECT_EQ(job.bytes, bytes.size());
        if (c.ok) {
            EXPECT_EQ(job.pages, static_cast<size_t>(c.pages));
            ASSERT_EQ(job.trailingLines.size(), 1u);
            EXPECT_EQ(job.trailingLines[0], "@PJL EOJ");
        } else {
            EXPECT_NE(error.find("embedded data cut short"), std::string::npos) << error;
        }
        std::remove(path.c_str());
    }
}

}  // namespace
