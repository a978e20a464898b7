// kelhost dxd dump and compile, run as real processes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Puts a CR before each LF, so "a\nb" becomes "a\r\nb". Text passed in must have bare LF ends,
// since an existing CR LF would come out as CR CR LF.
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Each test gets its own fixture and so its own machine root. Every Dxd call is a separate
// process, so a test's steps share only the files below that root.
class KelhostDxd : public ::testing::Test {
  protected:
    // Writes a file below the machine root (outside its drives) and gives
    // its host path, as a user would name it on the command line.
    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = fs::path(machine_.root()) / "work" / name;
        // The name may hold folders, as in "model/sub/common.dxdt", and existing ones are no
        // error.
        fs::create_directories(path.parent_path());
        // Binary mode keeps CR LF and control bytes exact. The temporary stream closes at the end
        // of this statement, so the bytes are on disk before a process reads them.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // A file that cannot be opened reads as an empty string, so callers check the size or content.
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ProcessResult Dxd(const std::vector<std::string>& args) {
        std::vector<std::string> all{"dxd"};
        all.insert(all.end(), args.begin(), args.end());
        return RunKelhost(machine_.root(), all);
    }

    TestMachine machine_;
};

TEST_F(KelhostDxd, DumpShowsLevelsAndEscapesControlBytes) {
    const std::string file =
        Write("model.dxd",
              "*Feature: PaperSize\r\n{\r\n*Option: A4\r\n{\r\n"
              "*Note: \"a\tb\\c\r\nd\x01\x7F\xC3\xA9\"\r\n}\r\n}\r\n*Empty:\r\n");
    ProcessResult r = Dxd({"dump", file});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // Levels indent by two spaces, and a keyword without a value still gets its tab. The quotes
    // are dropped and the CR LF inside them stays in the value; tab, backslash, CR, LF, 0x01 and
    // 0x7F are escaped, while the bytes 0xC3 0xA9 pass unchanged.
    EXPECT_EQ(r.out,
              "*Feature:\tPaperSize\n"
              "  *Option:\tA4\n"
              "    *Note:\ta\\tb\\\\c\\r\\nd\\x01\\x7F\xC3\xA9\n"
              "*Empty:\t\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(KelhostDxd, CompiledFileDumpsLikeItsSources) {
    // M is defined only in model.dxd, ahead of the include, so "Macro.1" in the dump shows that a
    // definition reaches into included files.
    Write("model/sub/common.dxdt", Crlf("*Common: M.1\n"));
    const std::string main = Write("model/model.dxd", Crlf(R"(#DEFINE M Macro
*INCLUDE: sub\common.dxdt
*Feature: PaperSize
{
*Option: A4
{
*Size: (210, 297)
}
}
*Tab: Main
{
*Item: PaperSize
}
)"));
    const std::string more = Write("model/model.dxds", Crlf(R"(*Feature: PaperSize
{
*Option: A5
}
*Tab: Main
{
*Item: Duplex
}
)"));
    // Creates the out folder and an empty file, which the compile must then overwrite.
    const std::string out = Write("out/model.dxdb", "");

    ProcessResult text = Dxd({"dump", main, more});
    ASSERT_EQ(text.exitCode, 0) << Said(text);
    // The second file is merged into the first by keyword: Option A5 joins A4 under the one
    // PaperSize, but Item Duplex replaces Item PaperSize under Tab Main. The blank inside (210,
    // 297) is dropped.
    EXPECT_EQ(text.out,
              "*Common:\tMacro.1\n"
              "*Feature:\tPaperSize\n"
              "  *Option:\tA4\n"
              "    *Size:\t(210,297)\n"
              "  *Option:\tA5\n"
              "*Tab:\tMain\n"
              "  *Item:\tDuplex\n");

    ProcessResult compile = Dxd({"compile", main, more, "-o", out});
    ASSERT_EQ(compile.exitCode, 0) << Said(compile);
    const std::string image = Read(out);
    ASSERT_GE(image.size(), 44u);
    // The explicit length of 12 is needed because the literal starts with a zero byte and would
    // otherwise give an empty string.
    EXPECT_EQ(image.substr(0, 12), std::string("\0\0\0\0BDXD\0\0\0\0", 12));

    ProcessResult compiled = Dxd({"dump", out});
    ASSERT_EQ(compiled.exitCode, 0) << Said(compiled);
    EXPECT_EQ(compiled.out, text.out);

    // Compiling the compiled file gives the same bytes again.
    const std::string again = Write("out/again.dxdb", "");
    ASSERT_EQ(Dxd({"compile", out, "-o", again}).exitCode, 0);
    EXPECT_EQ(Read(again), image);
}

// A level that holds one keyword and value twice is folded into one entry
// when the compiled file is merged, as the merge rules say.
TEST_F(KelhostDxd, DoubledEntryIsFoldedWhenTheCompiledFileIsMerged) {
    const std::string file = Write("double.dxd", Crlf("*X: A\n{\n*Y: 1\n}\n*X: B\n*X: A\n"));
    const std::string out = Write("double.dxdb", "");
    ProcessResult text = Dxd({"dump", file});
    ASSERT_EQ(text.exitCode, 0) << Said(text);
    // The text dump has lost X: B but still shows X: A twice, the first with its child.
    EXPECT_EQ(text.out, "*X:\tA\n  *Y:\t1\n*X:\tA\n");
    ASSERT_EQ(Dxd({"compile", file, "-o", out}).exitCode, 0);
    ProcessResult compiled = Dxd({"dump", out});
    ASSERT_EQ(compiled.exitCode, 0) << Said(compiled);
    // Folding leaves one X: A and drops the Y: 1 that stood under the first, so here the two dumps
    // differ.
    EXPECT_EQ(compiled.out, "*X:\tA\n");
}

// Exit code 1 means the description was read and rejected; 2 means a file is absent or the
// arguments are wrong.
TEST_F(KelhostDxd, ErrorsAndExitCodes) {
    const std::string bad = Write("bad.dxd", Crlf("*X: a\n}\n"));
    ProcessResult parse = Dxd({"dump", bad});
    EXPECT_EQ(parse.exitCode, 1) << Said(parse);
    EXPECT_EQ(parse.out, "");
    EXPECT_NE(parse.err.find("too many close braces"), std::string::npos) << parse.err;

    const std::string open = Write("open.dxd", Crlf("*X: a\n{\n"));
    ProcessResult compile = Dxd({"compile", open, "-o", Write("open.dxdb", "")});
    EXPECT_EQ(compile.exitCode, 1) << Said(compile);
    EXPECT_NE(compile.err.find("lack of close brace"), std::string::npos) << compile.err;

    // Built by hand because Write would create the file.
    const std::string missing = machine_.root() + "/work/none.dxd";
    ProcessResult absent = Dxd({"dump", missing});
    EXPECT_EQ(absent.exitCode, 2) << Said(absent);
    EXPECT_NE(absent.err.find(missing), std::string::npos) << absent.err;

    // bad.dxd is itself malformed, yet the code is 2 and not 1: the missing -o is reported ahead
    // of any fault in the content.
    EXPECT_EQ(Dxd({"compile", bad}).exitCode, 2);
    EXPECT_EQ(Dxd({"dump"}).exitCode, 2);
    EXPECT_EQ(Dxd({"frobnicate", bad}).exitCode, 2);
    EXPECT_EQ(Dxd({"--help"}).exitCode, 0);
}

}  // namespace

namespace {

// Files that are no description fail the dump with the file named and exit
// code 1, and print nothing: a deep file stops at the nesting limit instead
// of a dump that grows with the square of its depth.
TEST_F(KelhostDxd, WhatIsNoDescriptionFailsTheDump) {
    // The bytes are a std::string because the UTF-16 case holds zeros: without its length of 12 it
    // would end after three bytes. The braces of deep.dxd balance, so only their depth can fail
    // it.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty.dxd", "", "empty.dxd is empty"},
        {"one.dxd", "x", "one.dxd holds no description statement or comment"},
        {"utf16.dxd", std::string("\xFF\xFE*\0A\0:\0 \0x\0", 12), "utf16.dxd holds a zero byte"},
        {"deep.dxd", "*A: 1\r\n" + std::string(100000, '{') + std::string(100000, '}'),
         "blocks nest deeper than the 256 levels a description may have"},
    };
    for (const auto& c : cases) {
        ProcessResult r = Dxd({"dump", Write(c.name, c.bytes)});
        EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << Said(r);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << Said(r);
        // Holds for deep.dxd too, although its first statement is valid: no partial dump comes out
        // before the error.
        EXPECT_EQ(r.out, "") << c.name;
    }
}

}  // namespace
