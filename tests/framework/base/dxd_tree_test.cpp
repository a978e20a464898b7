#include "framework/base/description/dxd_tree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include "framework/base/dxd_test_support.h"
#include "support/test_machine.h"

using dxdtest::Crlf;
using dxdtest::Dump;
using dxdtest::HostPath;
using dxdtest::WriteDxd;
using Zqpf::CDxdTree;

namespace {

std::string ParseError(const std::u16string& path) {
    try {
        CDxdTree tree(path);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(no error)";
}

struct TextCase {
    const char* name;
    std::string text;  // written as it stands
    const char* dump;
};

// One file each: what the scanner, the comments and the merge rules make of it.
const TextCase kTextCases[] = {
    {"brace right after a value starts the next statement",
     Crlf("*Feature: PaperSize{\n*Option: A4\n}\n"), "*Feature:=PaperSize\n  *Option:=A4\n"},
    {"brace after a blank", Crlf("*Feature: PaperSize {\n*Option: A4\n}\n"),
     "*Feature:=PaperSize\n  *Option:=A4\n"},
    {"brace right after a third token opens the block", Crlf("*X: a b{\n*Y: 1\n}\n"),
     "*X:=a\n  *Y:=1\n"},
    {"close brace as the last byte after text", Crlf("*X: a\n{\n*Y: b") + "}", "*X:=a\n  *Y:=b\n"},
    {"third token ignored, missing value empty", Crlf("*X: a b c\n*Z:\n"), "*X:=a\n*Z:=\n"},
    {"percent escapes inside quotes", Crlf("*V: \"a%\"b%%c%d\"\n"), "*V:=a\"b%cd\n"},
    {"blanks kept inside quotes", Crlf("*V: \"a b\" c\n"), "*V:=a b\n"},
    {"quoted value keeps its CR LF", "*V: \"one\r\ntwo\"\r\n*W: x\r\n",
     "*V:=one\\r\\ntwo\n*W:=x\n"},
    {"quote after plain text ends the token", Crlf("*V: ab\"c d\"\n"), "*V:=ab\n"},
    {"blanks dropped in parentheses, parentheses kept",
     Crlf("*V: (1, 2,  3)\n*W: PAIR(1, (2, 3)) tail\n*U: (1)x\n"),
     "*V:=(1,2,3)\n*W:=PAIR(1,(2,3))\n*U:=(1)\n"},
    {"a later simple value overrides", Crlf("*Name: A\n*Name: B\n"), "*Name:=B\n"},
    {"same tab value: the second block replaces the first",
     Crlf("*Tab: T1\n{\n*Item: a\n}\n*Tab: T1\n{\n*Item: b\n}\n"), "*Tab:=T1\n  *Item:=b\n"},
    {"different tab values both stay", Crlf("*Tab: T1\n{\n*Item: a\n}\n*Tab: T2\n{\n*Item: b\n}\n"),
     "*Tab:=T1\n  *Item:=a\n*Tab:=T2\n  *Item:=b\n"},
    {"a feature block is continued",
     Crlf("*Feature: F\n{\n*Option: A\n}\n*Feature: F\n{\n*Option: B\n}\n"),
     "*Feature:=F\n  *Option:=A\n  *Option:=B\n"},
    {"same value without a block drops the old block",
     Crlf("*Group: G\n{\n*A: 1\n}\n*Other: x\n*Group: G\n"), "*Group:=G\n*Other:=x\n"},
    {"first definition wins; parts between dots are expanded",
     Crlf("#DEFINE A X\n#define A Y\n*V: A.B\n*W: AB\n*U: .A..A\n"),
     "*V:=X.B\n*W:=AB\n*U:=.X..X\n"},
    {"a macro naming itself is expanded once", Crlf("#DEFINE A A.A\n*V: A\n"), "*V:=A.A\n"},
    {"comments to the end of the line",
     Crlf("*% a comment line\n*Name: A // trailing\n*Other: B*% tight\n"), "*Name:=A\n*Other:=B\n"},
    {"comment marker right before CR LF continues with the next line", "*Name: *%\r\nvalue\r\n",
     "*Name:=value\n"},
    {"comment at the end of the file without a line end", "*Name: AB//x", "*Name:=AB\n"},
    {"slash or asterisk and one more byte end the file", Crlf("*A: a/b\n*B: c*") + "d",
     "*A:=a/b\n*B:=c*d\n"},
    {"a single slash ends the file", "*A: a/", "*A:=a/\n"},
    {"byte-order mark is part of the first token", "\xEF\xBB\xBF*Name: A\r\n",
     "\xEF\xBB\xBF*Name:=A\n"},
    {"unknown statements ignored", Crlf("hello world\n*X: 1\n"), "*X:=1\n"},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<TextCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

class DxdTreeText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DxdTreeText, ParsesToTree) {
    TestMachine machine;
    const TextCase& c = GetParam();
    CDxdTree tree(WriteDxd(machine, "model.dxd", c.text));
    EXPECT_EQ(Dump(tree), c.dump);
    EXPECT_EQ(tree.GetDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DxdTreeText, ::testing::ValuesIn(kTextCases), CaseName);

// Long levels are searched through an index: the merge rules give the same
// tree there, with the current entry anywhere in the level, and with values
// changed by overrides.
TEST(DxdTree, MergeRulesHoldInLongLevels) {
    TestMachine machine;
    std::string filler, fillerDump;
    for (DWORD i = 0; i < 2 * CDxdTree::kIndexedLevelSize; ++i) {
        filler += "*Fill" + std::to_string(i) + ": v\r\n";
        fillerDump += "*Fill" + std::to_string(i) + ":=v\n";
    }
    for (const TextCase& c : kTextCases) {
        if (c.text.rfind("\xEF", 0) == 0) continue;  // must stay the first bytes
        CDxdTree tree(WriteDxd(machine, "long.dxd", filler + c.text));
        EXPECT_EQ(Dump(tree), fillerDump + c.dump) << c.name;
    }

    // Repeated entries: the nearest one at or before the current entry is
    // taken, else the first after it.
    std::string text = filler;
    for (int i = 0; i < 20; ++i) text += "*Tab: T" + std::to_string(i % 4) + "\r\n";
    text += Crlf(
        "*Feature: F\n{\n*Option: A\n}\n*Name: one\n*Name: two\n*Name: two\n{\n*X: 1\n}\n"
        "*Tab: T1\n{\n*Item: a\n}\n*Feature: F\n{\n*Option: B\n}\n*Tab: T1\n{\n*Item: b\n}\n");
    CDxdTree tree(WriteDxd(machine, "repeat.dxd", text));
    EXPECT_EQ(Dump(tree), fillerDump +
                              "*Tab:=T0\n*Tab:=T1\n  *Item:=b\n*Tab:=T2\n*Tab:=T3\n*Feature:=F\n"
                              "  *Option:=A\n  *Option:=B\n*Name:=two\n  *X:=1\n");
}

TEST(DxdTree, BraceErrors) {
    TestMachine machine;
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {Crlf("}\n"), "too many close braces"},
        // The brace after the third token is ignored, so its "}" has no block.
        {Crlf("*X: a b {\n*Y: 1\n}\n"), "too many close braces"},
        {Crlf("*X: a\n{\n*Y: 1\n"), "lack of close brace"},
        {Crlf("*X: a\n{\n*Y: 1\n}\n}\n"), "too many close braces"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseError(WriteDxd(machine, "bad.dxd", c.text)), c.message) << c.text;
}

TEST(DxdTree, MergesFeaturesAndTabsAcrossFiles) {
    TestMachine machine;
    const auto first = WriteDxd(machine, "model.dxd", Crlf(R"(*Feature: PaperSize
{
*Name: Paper
*Option: A4
{
*Width: 210
*Height: 297
}
*Option: Letter
{
*Width: 216
}
}
*Tab: Main
{
*Item: old
}
*Tab: Extra
)"));
    const auto second = WriteDxd(machine, "model.dxdt", Crlf(R"(*Feature: PaperSize
{
*Option: A4
{
*Width: 211
*Extra: 1
}
*Option: A5
}
*Tab: Main
{
*Item: new
}
)"));
    CDxdTree tree(first);
    tree.LoadFile(second);
    EXPECT_EQ(Dump(tree), R"(*Feature:=PaperSize
  *Name:=Paper
  *Option:=A4
    *Width:=211
    *Height:=297
    *Extra:=1
  *Option:=Letter
    *Width:=216
  *Option:=A5
*Tab:=Main
  *Item:=new
*Tab:=Extra
)");
}

TEST(DxdTree, MacrosLastForOneFileAndItsIncludes) {
    TestMachine machine;
    WriteDxd(machine, "sub\\inc.dxdt", Crlf("*Inc: M.1\n#include \"deeper.dxdt\"\n"));
    WriteDxd(machine, "sub\\deeper.dxdt", Crlf("*Deeper: M\n"));
    const auto main =
        WriteDxd(machine, "model.dxd", Crlf("#DEFINE M X\n*INCLUDE: sub\\inc.dxdt\n*After: M\n"));
    const auto next = WriteDxd(machine, "model.dxds", Crlf("*Next: M\n"));
    CDxdTree tree(main);
    tree.LoadFile(next);
    EXPECT_EQ(Dump(tree), "*Inc:=X.1\n*Deeper:=X\n*After:=X\n*Next:=M\n");
}

TEST(DxdTree, IncludeErrors) {
    TestMachine machine;
    WriteDxd(machine, "inc.dxdt", Crlf("*Inc: 1\n"));
    WriteDxd(machine, "a.dxd", Crlf("*A: 1\n*Include: b.dxd\n"));
    WriteDxd(machine, "b.dxd", Crlf("*B: 1\n#INCLUDE a.dxd\n"));
    const struct {
        std::u16string path;
        std::string message;
    } cases[] = {
        // An include is valid only at the top level.
        {WriteDxd(machine, "block.dxd", Crlf("*F: x\n{\n*INCLUDE: inc.dxdt\n}\n")),
         "lack of close brace"},
        {WriteDxd(machine, "self.dxd", Crlf("*X: 1\n*INCLUDE: self.dxd\n")),
         "C:\\dxd\\self.dxd is included recursively"},
        {u"C:\\dxd\\a.dxd", "C:\\dxd\\a.dxd is included recursively"},
        {WriteDxd(machine, "missing.dxd", Crlf("*INCLUDE: nothing.dxdt\n")),
         "C:\\dxd\\nothing.dxdt is not found"},
        {u"C:\\dxd\\none.dxd", "C:\\dxd\\none.dxd is not found"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseError(c.path), c.message);
}

TEST(DxdTree, IncludeChainDeeperThanTheLimitFails) {
    TestMachine machine;
    const size_t files = CDxdTree::kMaxIncludeDepth + 1;
    for (size_t i = 0; i < files; ++i) {
        const std::string next = "f" + std::to_string(i + 1) + ".dxd";
        WriteDxd(machine, "f" + std::to_string(i) + ".dxd",
                 Crlf(i + 1 < files ? "*INCLUDE: " + next + "\n" : "*Last: 1\n"));
    }
    // A long chain is no cycle, and is not called one.
    EXPECT_EQ(ParseError(u"C:\\dxd\\f0.dxd"),
              "C:\\dxd\\f" + std::to_string(files - 1) +
                  ".dxd is included through a chain of more than 32 files");
    // One file fewer is fine.
    WriteDxd(machine, "f" + std::to_string(files - 2) + ".dxd", Crlf("*Last: 1\n"));
    CDxdTree tree(u"C:\\dxd\\f0.dxd");
    EXPECT_EQ(Dump(tree), "*Last:=1\n");
}

// Files each including the next twice: the includes double with every file,
// so the work is bounded by the count of includes read, not by the chain.
TEST(DxdTree, RepeatedIncludesAreBoundedInTotal) {
    TestMachine machine;
    const int files = 21;
    for (int i = 0; i < files; ++i) {
        const std::string next = "r" + std::to_string(i + 1) + ".dxdi";
        WriteDxd(machine, "r" + std::to_string(i) + ".dxdi",
                 Crlf(i + 1 < files ? "*INCLUDE: " + next + "\n*INCLUDE: " + next + "\n"
                                    : "*Leaf: 1\n"));
    }
    const std::string error = ParseError(u"C:\\dxd\\r0.dxdi");
    EXPECT_NE(error.find("is one include too many: a description reads at most 1024 included "
                         "files"),
              std::string::npos)
        << error;
    EXPECT_EQ(error.rfind("C:\\dxd\\r", 0), 0u) << error;

    // Just within the count: 2 + 4 + ... + 512 = 1022 includes read.
    WriteDxd(machine, "r9.dxdi", Crlf("*Leaf: 1\n"));
    CDxdTree tree(u"C:\\dxd\\r0.dxdi");
    EXPECT_EQ(Dump(tree), "*Leaf:=1\n");
    // One level more reads 2046: refused.
    WriteDxd(machine, "r10.dxdi", Crlf("*Leaf: 1\n"));
    WriteDxd(machine, "r9.dxdi", Crlf("*INCLUDE: r10.dxdi\n*INCLUDE: r10.dxdi\n"));
    EXPECT_NE(ParseError(u"C:\\dxd\\r0.dxdi").find("one include too many"), std::string::npos);
}

// A description reads files of its own folder and below only.
TEST(DxdTree, IncludesThatLeadOutOfTheFolderAreRefused) {
    TestMachine machine;
    namespace fs = std::filesystem;
    WriteDxd(machine, "outside\\x.dxdi", Crlf("*Outside: 1\n"));
    WriteDxd(machine, "model\\sub\\in.dxdi", Crlf("*Inside: 1\n"));
    fs::create_symlink(HostPath(machine, "outside/x.dxdi"), HostPath(machine, "model/link.dxdi"));
    fs::create_symlink(HostPath(machine, "outside"), HostPath(machine, "model/away"));
    fs::create_symlink(HostPath(machine, "model/sub/in.dxdi"),
                       HostPath(machine, "model/inlink.dxdi"));
    const char* refused[] = {"../outside/x.dxdi",
                             "..\\outside\\x.dxdi",
                             "sub\\..\\..\\outside\\x.dxdi",
                             "sub/.. /../outside/x.dxdi",
                             "C:\\dxd\\outside\\x.dxdi",
                             "\\dxd\\outside\\x.dxdi",
                             "link.dxdi",
                             "away\\x.dxdi"};
    for (const char* name : refused) {
        const auto path = WriteDxd(machine, "model\\main.dxd",
                                   Crlf(std::string("*A: 1\n*INCLUDE: \"") + name + "\"\n"));
        EXPECT_EQ(ParseError(path), std::string("C:\\dxd\\model\\main.dxd: the include \"") + name +
                                        "\" leads out of the including file's folder");
    }
    // A subfolder, and a link that stays inside, are read.
    const auto path = WriteDxd(
        machine, "model\\main.dxd",
        Crlf("*INCLUDE: \"sub\\in.dxdi\"\n*INCLUDE: inlink.dxdi\n*INCLUDE: ./sub/in.dxdi\n"));
    CDxdTree tree(path);
    EXPECT_EQ(Dump(tree), "*Inside:=1\n");
}

TEST(DxdTree, FilesStartingWithTwoZeroBytesAreImagesFrom45Bytes) {
    TestMachine machine;
    const std::string text = std::string("\0\0*Name: A\r\n", 12);
    // 44 bytes: read as text, whose zero bytes make it no description.
    EXPECT_EQ(ParseError(WriteDxd(machine, "small.dxd", text + std::string(32, ' '))),
              "C:\\dxd\\small.dxd holds a zero byte: it is no description text (UTF-16 or "
              "binary data)");
    // 45 bytes: taken as an image, which fails its checks and is refused.
    EXPECT_EQ(ParseError(WriteDxd(machine, "image.dxd", text + std::string(33, ' '))),
              "C:\\dxd\\image.dxd is no valid compiled description (truncated or damaged)");
}

// What is not a description is refused with a message naming the file,
// quickly and without reading it whole.
TEST(DxdTree, WhatIsNoDescriptionIsRefused) {
    TestMachine machine;
    auto utf16 = [](const std::string& text, bool bigEndian, bool mark) {
        std::string out;
        if (mark) out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : text) {
            out += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
        }
        return out;
    };
    const std::string feature = Crlf("*Feature: Duplex\n{\n*Option: None\n}\n");
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty.dxd", "", "C:\\dxd\\empty.dxd is empty: it holds no description"},
        {"one.dxd", "x",
         "C:\\dxd\\one.dxd holds no description statement or comment: it is no description "
         "text"},
        {"blank.dxd", "\r\n \t\r\n",
         "C:\\dxd\\blank.dxd holds no description statement or comment"},
        {"le.dxd", utf16(feature, false, true), "C:\\dxd\\le.dxd holds a zero byte"},
        {"be.dxd", utf16(feature, true, true), "C:\\dxd\\be.dxd holds a zero byte"},
        {"nomark.dxd", utf16(feature, false, false), "C:\\dxd\\nomark.dxd holds a zero byte"},
        {"binary.dxd", std::string("*A: 1\r\n\x01\x02\0\x03", 11),
         "C:\\dxd\\binary.dxd holds a zero byte"},
        {"levels257.dxd", std::string(257, '{') + std::string(257, '}'),
         "blocks nest deeper than the 256 levels a description may have"},
    };
    for (const auto& c : cases) {
        const std::string error = ParseError(WriteDxd(machine, c.name, c.bytes));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.name << ": " << error;
    }
    // 256 levels are a description; a block in an include is checked as well.
    CDxdTree deep(WriteDxd(machine, "levels256.dxd",
                           "*A: 1\r\n" + std::string(256, '{') + std::string(256, '}')));
    EXPECT_EQ(Dump(deep), "*A:=1\n");
    WriteDxd(machine, "deep.dxdi", std::string(257, '{') + std::string(257, '}'));
    EXPECT_EQ(ParseError(WriteDxd(machine, "outer.dxd", Crlf("*INCLUDE: deep.dxdi\n"))),
              "blocks nest deeper than the 256 levels a description may have");
    // A comment alone is description text that declares nothing.
    CDxdTree comment(WriteDxd(machine, "comment.dxd", Crlf("*% nothing yet\n")));
    EXPECT_EQ(Dump(comment), "");
}

// A tree holds at most kMaxEntries entries, all its files together: the
// entry past them is refused as it is made, naming the limit.
TEST(DxdTree, EntriesAreBoundedAsTheyAreMade) {
    TestMachine machine;
    // The root node is the first of them.
    const DWORD fit = CDxdTree::kMaxEntries - 1;
    std::string text;
    text.reserve(static_cast<size_t>(fit) * 14);
    for (DWORD i = 0; i < fit; ++i) text += "*K" + std::to_string(i) + ": 1\r\n";
    CDxdTree full(WriteDxd(machine, "full.dxd", text));
    EXPECT_NE(full.GetRootNode()->GetNext(), nullptr);
    try {
        full.LoadFile(WriteDxd(machine, "one.dxd", "*Last: 1\r\n"));
        ADD_FAILURE() << "an entry past the limit was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "the description has more than 524288 entries (blocks counted), more than a "
                     "description may have");
    }
}

// A macro's text stands in for every part of a value that names it: a
// value that grows past kMaxTextLength so is refused as it grows, not built.
TEST(DxdTree, ValuesGrownByTheirMacrosAreBounded) {
    TestMachine machine;
    const std::string define = "#DEFINE M " + std::string(1u << 20, 'x') + "\r\n";
    auto parts = [](int n) {
        std::string value = "M";
        for (int i = 1; i < n; ++i) value += ".M";
        return value;
    };
    CDxdTree fits(WriteDxd(machine, "fits.dxd", define + "*K: " + parts(15) + "\r\n"));
    ASSERT_NE(fits.GetRootNode()->GetNext(), nullptr);
    EXPECT_EQ(fits.GetRootNode()->GetNext()->GetValue().size(), 15u * (1u << 20) + 14u);
    EXPECT_EQ(ParseError(WriteDxd(machine, "grows.dxd", define + "*K: " + parts(100000) + "\r\n")),
              "a keyword or value is longer than 16 MiB, as read or with its macros expanded");
}

// 100,000 levels are refused as soon as the limit is passed: the parse stops
// there, and no tree that deep is ever built or dumped.
TEST(DxdTree, NestingIsCheckedAsItIsRead) {
    TestMachine machine;
    const std::u16string path = WriteDxd(
        machine, "levels.dxd", "*A: 1\r\n" + std::string(100000, '{') + std::string(100000, '}'));
    EXPECT_EQ(ParseError(path), "blocks nest deeper than the 256 levels a description may have");
}

// A file above the limit is refused from its directory entry, before a byte
// is read (the file here is sparse: 1 GB that takes no room).
TEST(DxdTree, AFileAboveTheSizeLimitIsRefusedBeforeItIsRead) {
    TestMachine machine;
    for (const char* name : {"huge.dxd", "included.dxdi"}) {
        WriteDxd(machine, name, "*A: 1\r\n");
        std::filesystem::resize_file(dxdtest::HostPath(machine, name), 1ull << 30);
    }
    EXPECT_EQ(ParseError(u"C:\\dxd\\huge.dxd"),
              "C:\\dxd\\huge.dxd is 1073741824 bytes, more than the 64 MiB a description file "
              "may have");
    EXPECT_EQ(ParseError(WriteDxd(machine, "outer.dxd", Crlf("*INCLUDE: included.dxdi\n"))),
              "C:\\dxd\\included.dxdi is 1073741824 bytes, more than the 64 MiB a description "
              "file may have");
    // The limit itself is still read.
    WriteDxd(machine, "limit.dxd", "*A: 1\r\n");
    std::filesystem::resize_file(dxdtest::HostPath(machine, "limit.dxd"), CDxdTree::kMaxFileSize);
    EXPECT_NE(ParseError(u"C:\\dxd\\limit.dxd").find("holds a zero byte"), std::string::npos);
}

TEST(DxdTree, LoadFileStartsAtTheTopLevel) {
    TestMachine machine;
    CDxdTree tree(WriteDxd(machine, "a.dxd", Crlf("*F: x\n{\n*A: 1\n}\n")));
    tree.LoadFile(WriteDxd(machine, "b.dxd", Crlf("*A: 2\n")));
    EXPECT_EQ(Dump(tree), "*F:=x\n  *A:=1\n*A:=2\n");
}

TEST(ParseNode, DestroyingALevelsFirstNodeClearsTheOwnersBlock) {
    TestMachine machine;
    CDxdTree tree(WriteDxd(machine, "a.dxd", Crlf("*F: x\n{\n*A: 1\n*B: 2\n{\n*C: 3\n}\n}\n")));
    Zqpf::CParseNode* feature = tree.GetRootNode()->GetNext();
    ASSERT_NE(feature->GetFirstChild(), nullptr);
    delete feature->GetFirstChild();
    EXPECT_EQ(feature->GetFirstChild(), nullptr);
    EXPECT_EQ(Dump(tree), "*F:=x\n");
}

}  // namespace
