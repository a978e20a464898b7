/*
 * Compiles small resource scripts held as strings and checks the outcome: the error text, or the
 * resources that come out. Files that a script names are first written to a scratch folder, which
 * is then passed to the compile as the place to look for them. Compiled content is checked in
 * memory or after a trip through the resource-file writer and reader, and dialog records are
 * decoded with the template reader. The command-line tests call the tool's entry function directly
 * with string streams and check its exit code, its messages and the files it leaves.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dlgtemplate.h"
#include "kelres_compile.h"
#include "resfile.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder for the files that a source names.
class ScratchFolder {
  public:
    ScratchFolder() {
        // mkdtemp replaces the six X's inside the string's own buffer, so pattern must be writable
        // and holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "kelres-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    // Returns the full path, which the command-line tests pass as an argument, while scripts name
    // the file by its bare name. The temporary stream is destroyed at the end of its statement, so
    // the bytes are flushed and the file is closed before the compiler opens it.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
        return path_ + "/" + name;
    }
    // A file that cannot be opened reads as an empty string, so callers compare against content
    // that is not empty.
    std::string Read(const std::string& name) const {
        std::ifstream in(path_ + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    std::string path_;
};

// Low byte first, and bits above the sixteenth are dropped. Le32 joins two halves, low half first:
// 0x01020304 becomes the bytes 04 03 02 01.
std::string Le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A two-image icon file: the directory, then the images' bytes.
std::string TwoImageIcon() {
    std::string images[2] = {"IMAGE-ONE", "IMG2"};
    std::string file = Le16(0) + Le16(1) + Le16(2);
    // Image data starts after the 6-byte header and two 16-byte entries, at 6 + 32 = 38. The first
    // image has 9 bytes, so the second one starts at 47.
    unsigned offset = 6 + 2 * 16;
    for (const std::string& image : images) {
        // One 16-byte entry: width, height, colour count and a reserved byte, then planes, bits
        // per pixel, size and offset. The braces build the string from single characters, so the
        // zero bytes are kept.
        file += std::string{16, 16, 0, 0} + Le16(1) + Le16(32) + Le32(unsigned(image.size())) +
                Le32(offset);
        offset += unsigned(image.size());
    }
    return file + images[0] + images[1];
}

// Expects the compile to fail and returns its message. "test.krc" is only the label that messages
// carry; no such file is written. The check does not stop the test, so a source that compiles by
// mistake is reported and the remaining cases still run.
std::string Error(const std::string& source, const ScratchFolder& folder) {
    pfres::ResourceContent content;
    std::string error;
    EXPECT_FALSE(kelres::CompileSource(source, "test.krc", folder.path(), content, error))
        << source;
    return error;
}

TEST(KelresCompile, SourceErrorsNameTheLine) {
    ScratchFolder folder;
    folder.Write("plain.txt", "not a bitmap");
    // One entry that claims 100 bytes at offset 22, in a file of 6 + 8 + 4 + 4 = 22 bytes, so the
    // image would begin exactly where the file ends.
    folder.Write("bad.ico",
                 Le16(0) + Le16(1) + Le16(1) + std::string(8, '\0') + Le32(100) + Le32(22));
    // Messages are compared whole, so a change of wording breaks a case just as a wrong line
    // number does. A missing brace is reported on the line where the text ends and also names the
    // line that opened the block; a duplicate is reported at its second definition and names the
    // first. The two UTF-8 cases differ: C3 28 is a lead byte without its continuation byte, ED A0
    // 80 is an encoded surrogate.
    struct Case {
        std::string source;
        std::string error;
    } cases[] = {
        {"STRINGTABLE {\n 1 \"open\n}", "test.krc:2: unterminated string"},
        {"STRINGTABLE {\n\n 1 \"a\\q\"\n}", "test.krc:3: unknown escape '\\q'"},
        {"// comment\nSTRINGS { }", "test.krc:2: unknown statement 'STRINGS'"},
        {"STRINGTABLE {\n 7 \"a\"\n\n 7 \"b\"\n}",
         "test.krc:4: string 7 defined twice (first on line 2)"},
        {"STRINGTABLE {\n 70000 \"a\"\n}",
         "test.krc:2: a string number out of range (0 to 65535): 70000"},
        {"STRINGTABLE {\n 1 \"a\"\n", "test.krc:3: missing '}' of the STRINGTABLE of line 1"},
        {"STRINGTABLE {\n 1 2\n}",
         "test.krc:2: expected a string after string number 1, found number 2"},
        {"STRINGTABLE {\n 1 \"\xC3\x28\"\n}", "test.krc:2: string is not valid UTF-8"},
        {"STRINGTABLE {\n 1 \"\xED\xA0\x80\"\n}", "test.krc:2: string is not valid UTF-8"},
        {"\n\nRCDATA 12ab \"x\"", "test.krc:3: bad number '12ab'"},
        {"RCDATA 0 \"plain.txt\"",
         "test.krc:1: a resource number or name out of range (1 to 65535): 0"},
        {"\nRCDATA 5 \"missing.bin\"", "test.krc:2: cannot read \"missing.bin\""},
        {"BITMAP 1 \"plain.txt\"", "test.krc:1: \"plain.txt\" is not a BMP file"},
        {"ICON 1 \"bad.ico\"",
         "test.krc:1: image 1 of \"bad.ico\" lies beyond the end of the file"},
        {"ICON 1 \"plain.txt\"", "test.krc:1: \"plain.txt\" is not an icon file"},
        {"RESOURCE 6 1 \"plain.txt\"", "test.krc:1: type 6 is made by STRINGTABLE or ICON"},
        {"RCDATA 5 \"plain.txt\"\nRCDATA 5 \"plain.txt\"",
         "test.krc:2: resource 5 of type 10 defined twice (first on line 1)"},
        {"RCDATA 5 \"plain.txt\" @", "test.krc:1: unexpected '@'"},
        {"LANGUAGE", "test.krc:1: expected a language, found the end of the file"},
    };
    for (const Case& c : cases) EXPECT_EQ(Error(c.source, folder), c.error) << c.source;
}

TEST(KelresCompile, CompiledFileReadsBackAsWritten) {
    ScratchFolder folder;
    // "BM" and twelve filler bytes stand for the 14-byte file header, which a bitmap resource does
    // not carry; only "DIB" should be left.
    folder.Write("logo.bmp", "BM" + std::string(12, 'h') + "DIB");
    folder.Write("printer.ico", TwoImageIcon());
    // The explicit length is needed because the data begins with a zero byte, which would
    // otherwise end the string at once.
    folder.Write("table.bin", std::string("\0\1\2", 3));
    // The script opens with a byte order mark that must not count as text. Its strings are out of
    // numerical order, and LANGUAGE affects only what follows it, so string 1001 can be defined
    // once before it and once after it without being a duplicate. The letter e is written as \x65
    // because a plain e after \x9F would be read as another hex digit.
    std::string source =
        "\xEF\xBB\xBF// sample\n"
        "STRINGTABLE {\n"
        "  1002 \"Letter \\\"US\\\"\\n\\t\\\\\"\n"
        "  1001 \"Gr\xC3\xB6\xC3\x9F\x65 \"  // joined with the next part\n"
        "       \"\xF0\x9F\x96\xA8\"\n"
        "  1003 \"\"\n"
        "}\n"
        "LANGUAGE 0x0409\n"
        "STRINGTABLE { 1001 \"Size\" }\n"
        "BITMAP 101 \"logo.bmp\"\n"
        "ICON 1 \"printer.ico\"\n"
        "RCDATA Table_1 \"table.bin\"\n"
        "RESOURCE LAYOUT 0x20 \"table.bin\"\n";
    pfres::ResourceContent compiled;
    std::string error;
    ASSERT_TRUE(kelres::CompileSource(source, "s.krc", folder.path(), compiled, error)) << error;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(pfres::WriteResourceFile(compiled, bytes, &error)) << error;
    pfres::ResourceContent read;
    ASSERT_TRUE(pfres::ReadResourceFile(bytes.data(), bytes.size(), read, &error)) << error;

    // Strings come sorted by number, then language.
    ASSERT_EQ(read.strings.size(), 4u);
    EXPECT_EQ(read.strings[0].id, 1001);
    EXPECT_EQ(read.strings[0].language, 0);
    // The two quoted parts are joined with nothing between them, so the space comes from the end
    // of the first. The last character lies beyond U+FFFF and takes two UTF-16 units.
    EXPECT_EQ(read.strings[0].text, u"Gr\u00f6\u00dfe \U0001F5A8");
    EXPECT_EQ(read.strings[1].id, 1001);
    EXPECT_EQ(read.strings[1].language, 0x0409);
    EXPECT_EQ(read.strings[1].text, u"Size");
    EXPECT_EQ(read.strings[2].text, u"Letter \"US\"\n\t\\");
    // An empty string is still a defined string and must survive the trip.
    EXPECT_EQ(read.strings[3].text, u"");

    // Bitmap without its file header; two icon images and their group;
    // named resources and types.
    ASSERT_EQ(read.resources.size(), 6u);
    // Resources are expected in script order, not sorted by type: the RCDATA entry (type 10) comes
    // after the icon group (type 14).
    const auto& bitmap = read.resources[0];
    EXPECT_EQ(bitmap.type.number, 2);
    EXPECT_EQ(bitmap.name.number, 101);
    EXPECT_EQ(bitmap.language, 0x0409);
    EXPECT_EQ(std::string(bitmap.data.begin(), bitmap.data.end()), "DIB");
    EXPECT_EQ(read.resources[1].type.number, 3);
    EXPECT_EQ(read.resources[1].name.number, 1);
    EXPECT_EQ(std::string(read.resources[1].data.begin(), read.resources[1].data.end()),
              "IMAGE-ONE");
    EXPECT_EQ(read.resources[2].name.number, 2);
    const auto& group = read.resources[3];
    EXPECT_EQ(group.type.number, 14);
    // A group entry has 14 bytes where the icon file has 16, because a two-byte resource number
    // takes the place of the four-byte file offset. Two entries make 6 + 28 = 34 bytes.
    ASSERT_EQ(group.data.size(), 6u + 2 * 14);
    EXPECT_EQ(group.data[4], 2);            // image count
    EXPECT_EQ(group.data[6 + 12], 1);       // first image's resource number
    EXPECT_EQ(group.data[6 + 14 + 8], 4);   // second image's size
    EXPECT_EQ(group.data[6 + 14 + 12], 2);  // second image's resource number
    EXPECT_EQ(read.resources[4].name.name, u"Table_1");
    EXPECT_EQ(read.resources[4].data.size(), 3u);
    EXPECT_EQ(read.resources[5].type.name, u"LAYOUT");
    EXPECT_EQ(read.resources[5].name.number, 0x20);
}

TEST(KelresCompile, MadePicturesFillARunAroundTheDrawnOnes) {
    ScratchFolder folder;
    folder.Write("drawn.bmp", "BM" + std::string(12, 'h') + "DRAWN");
    // The run covers 10 to 13, but 11 already has a drawn picture and keeps it. That leaves 10, 12
    // and 13 to be made, and with 11 and 20 there are five resources.
    const std::string source =
        "BITMAP 11 \"drawn.bmp\"\n"
        "BITMAPS 10 13 MADE 5 3\n"
        "BITMAP 20 MADE 2 2\n";
    pfres::ResourceContent compiled;
    std::string error;
    ASSERT_TRUE(kelres::CompileSource(source, "s.krc", folder.path(), compiled, error)) << error;
    ASSERT_EQ(compiled.resources.size(), 5u);
    std::vector<std::vector<std::uint8_t>> made;
    for (const auto& r : compiled.resources) {
        EXPECT_EQ(r.type.number, 2);
        if (r.name.number == 11) {
            EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "DRAWN");
            continue;
        }
        // A 16-colour picture of the given size: header, palette, rows of
        // four bytes.
        ASSERT_GE(r.data.size(), 40u + 64u);
        EXPECT_EQ(r.data[4] | r.data[5] << 8, r.name.number == 20 ? 2 : 5);
        EXPECT_EQ(r.data[8] | r.data[9] << 8, r.name.number == 20 ? 2 : 3);
        EXPECT_EQ(r.data[14], 4);
        // A 40-byte header, a palette of 16 four-byte colours, then the rows. At 4 bits a pixel, a
        // row of 5 needs 3 bytes and a row of 2 needs 1, and both are padded to 4. The 5 x 3
        // picture thus has 40 + 64 + 12 = 116 bytes.
        EXPECT_EQ(r.data.size(), 40u + 64u + 4u * (r.name.number == 20 ? 2u : 3u));
        if (r.name.number != 20) made.push_back(r.data);
    }
    // Each picture of the run has a mark of its own.
    ASSERT_EQ(made.size(), 3u);
    EXPECT_NE(made[0], made[1]);
    EXPECT_NE(made[1], made[2]);
    // A run that goes backwards, a run without the word MADE and a height of 300 are refused. Only
    // a part of each message is compared here.
    EXPECT_NE(Error("BITMAPS 5 4 MADE 2 2", folder).find("out of range"), std::string::npos);
    EXPECT_NE(Error("BITMAPS 5 6 2 2", folder).find("expected MADE"), std::string::npos);
    EXPECT_NE(Error("BITMAP 5 MADE 1 300", folder).find("out of range"), std::string::npos);
}

TEST(KelresCommandLine, WritesLibraryAndDependencies) {
    ScratchFolder folder;
    folder.Write("table.bin", "T");
    std::string source = folder.Write("lib.krc", "RCDATA 1 \"table.bin\"\n");
    std::string output = folder.path() + "/lib.dll", depfile = folder.path() + "/lib.d";
    std::ostringstream out, err;
    ASSERT_EQ(kelres::RunKelres({source, "-o", output, "--depfile", depfile}, out, err), 0)
        << err.str();
    std::string bytes = folder.Read("lib.dll");
    pfres::ResourceContent read;
    ASSERT_TRUE(pfres::ReadResourceFile(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size(), read));
    EXPECT_EQ(read.resources.size(), 1u);
    // The whole dependency line is compared: it lists the file that the script names, but not the
    // script itself. The bare name table.bin was looked up in the script's own folder.
    EXPECT_EQ(folder.Read("lib.d"), output + ": " + folder.path() + "/table.bin\n");
    // No temporary file may stay beside the output after a successful run.
    EXPECT_FALSE(fs::exists(output + ".tmp"));
}

// An error in the source gives exit code 1, as opposed to 2 for bad arguments, and the message
// starts with the source path as it was passed. An output file from an earlier run must keep its
// bytes.
TEST(KelresCommandLine, FailureKeepsThePreviousOutput) {
    ScratchFolder folder;
    std::string source = folder.Write("bad.krc", "STRINGTABLE {\n 1 \"a\n}\n");
    std::string output = folder.Write("bad.dll", "previous");
    std::ostringstream out, err;
    EXPECT_EQ(kelres::RunKelres({source, "-o", output}, out, err), 1);
    EXPECT_EQ(err.str(), source + ":2: unterminated string\n");
    EXPECT_EQ(folder.Read("bad.dll"), "previous");
}

TEST(KelresCommandLine, BadArgumentsExitWithUsage) {
    // In order: no arguments, no output, no source, -o without its value, two sources, and an
    // unknown option.
    const std::vector<std::vector<std::string>> cases = {{},
                                                         {"a.krc"},
                                                         {"-o", "x.dll"},
                                                         {"a.krc", "-o"},
                                                         {"a.krc", "b.krc", "-o", "x"},
                                                         {"a.krc", "--bogus", "-o", "x"}};
    for (const auto& args : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(kelres::RunKelres(args, out, err), 2);
        EXPECT_NE(err.str().find("usage: kelres"), std::string::npos);
    }
    std::ostringstream out, err;
    // Asked for, the usage text goes to the output stream with code 0; after a mistake it goes to
    // the error stream with code 2.
    EXPECT_EQ(kelres::RunKelres({"--help"}, out, err), 0);
    EXPECT_NE(out.str().find("usage: kelres"), std::string::npos);
}

}  // namespace

namespace {

TEST(KelresDialog, CompilesTemplatesThatReadBack) {
    ScratchFolder folder;
    // The first dialog uses the optional parts: a name, a numbered caption, a font, control names,
    // a picture number as text and a raw number among the style words. The second leaves out the
    // name, caption and font.
    const std::string source =
        "DIALOG 1052 \"DLG_D052_CustomForm\" 0 0 330 220\n"
        "    STYLE POPUP CAPTION SYSMENU MODALFRAME CENTER\n"
        "    CAPTION STRING 20500\n"
        "    FONT \"MS Shell Dlg\" 8\n"
        "{\n"
        "    CONTROL \"Edit\" 20491 \"\" 60 10 120 12 STYLE TABSTOP BORDER autohscroll\n"
        "            NAME \"EDT_D052_CustomFormName\"\n"
        "    CONTROL \"Static\" 3604 PICTURE 101 4 4 16 16 STYLE ICON NOTIFY\n"
        "    CONTROL \"Button\" 1 \"OK\" 200 196 56 14 STYLE DEFPUSHBUTTON TABSTOP 0x100000\n"
        "}\n"
        "DIALOG 201 0 0 100 50 STYLE CHILD CONTROL {\n"
        "    CONTROL \"Button\" 4001 STRING 7 1 1 50 10 STYLE AUTORADIOBUTTON GROUP\n"
        "}\n";
    pfres::ResourceContent content;
    std::string error;
    ASSERT_TRUE(kelres::CompileSource(source, "ui.krc", folder.path(), content, error)) << error;
    ASSERT_EQ(content.resources.size(), 2u);
    EXPECT_EQ(content.resources[0].type.number, 5);
    EXPECT_EQ(content.resources[0].name.number, 1052);

    pfdlg::Template t;
    const auto& bytes = content.resources[0].data;
    ASSERT_TRUE(pfdlg::ReadTemplate(bytes.data(), bytes.size(), t, &error)) << error;
    EXPECT_EQ(t.name, u"DLG_D052_CustomForm");
    // The script's words give the bits for popup, caption, system menu, modal frame and centre;
    // the last bit, 0x40, is not written there and comes from the FONT clause.
    EXPECT_EQ(t.style, 0x80000000u | 0x00C00000u | 0x00080000u | 0x80u | 0x800u | 0x40u)
        << "FONT sets DS_SETFONT";
    EXPECT_TRUE(t.caption.isNumber);
    EXPECT_EQ(t.caption.number, 20500);
    EXPECT_EQ(t.face, u"MS Shell Dlg");
    EXPECT_EQ(t.points, 8);
    EXPECT_EQ(t.cx, 330);
    ASSERT_EQ(t.items.size(), 3u);
    EXPECT_EQ(t.items[0].className, u"Edit");
    EXPECT_EQ(t.items[0].id, 20491u);
    // 0x50000000 is child plus visible, which the script does not write. The rest are tab stop,
    // border and automatic horizontal scrolling.
    EXPECT_EQ(t.items[0].style, 0x50000000u | 0x10000u | 0x800000u | 0x80u)
        << "child and visible, and the words in any case";
    EXPECT_EQ(t.items[0].name, u"EDT_D052_CustomFormName");
    EXPECT_TRUE(t.items[1].text.isNumber);
    EXPECT_EQ(t.items[1].text.number, 101);
    // ICON and NOTIFY are looked up among the words of the Static class; the low 16 bits of a
    // style have a meaning particular to the control's class.
    EXPECT_EQ(t.items[1].style & 0xFFFFu, 0x3u | 0x100u) << "the class's own words";
    EXPECT_EQ(t.items[2].text.text, u"OK");
    EXPECT_EQ(t.items[2].style & 0x100001u, 0x100001u) << "a number among the words";

    // The same t is filled again, so the checks below rely on the read replacing the first
    // dialog's items.
    ASSERT_TRUE(pfdlg::ReadTemplate(content.resources[1].data.data(),
                                    content.resources[1].data.size(), t, &error));
    EXPECT_EQ(t.exStyle & 0x10000u, 0x10000u) << "DS_CONTROL gives WS_EX_CONTROLPARENT";
    EXPECT_EQ(t.items[0].style & 0x20000u, 0x20000u);
}

TEST(KelresDialog, BrokenStatementsAreNamedInTheError) {
    ScratchFolder folder;
    struct Case {
        std::string source;
        std::string error;
    };
    // Errors inside a dialog name the dialog and, where one is concerned, the control as well as
    // the line. AUTOCHECKBOX is refused because style words are looked up by class and this
    // control is an Edit. Plain RESOURCE may not create type 5, so dialog records come only from
    // DIALOG statements.
    const Case cases[] = {
        {"DIALOG 7 0 0 10 10 STYLE POPUP {\n CONTROL \"Edit\" 5 \"\" 0 0 1 1 STYLE AUTOCHECKBOX\n}",
         "test.krc:2: DIALOG 7 CONTROL 5: unknown style word 'AUTOCHECKBOX' for class \"Edit\""},
        {"DIALOG 7 0 0 10 10 {\n CONTROL \"Button\" 5 \"\" 0 0 1 1\n CONTROL \"Static\" 5 \"\" 0 0 "
         "1 1\n}",
         "test.krc:3: DIALOG 7 CONTROL 5: id used twice (first on line 2)"},
        {"DIALOG 7 0 0 10 {\n}", "test.krc:1: expected DIALOG 7: a height, found '{'"},
        {"DIALOG 7 0 0 10 10 {\n CONTROL \"Button\" 5 \"\" 0 0 1 1\n",
         "test.krc:3: missing '}' of DIALOG 7 of line 1"},
        {"DIALOG 7 0 0 10 10 {\n BUTTON 5\n}",
         "test.krc:2: DIALOG 7: expected CONTROL or '}', found 'BUTTON'"},
        {"DIALOG 7 0 0 10 10 FONT \"X\" 0 {\n}",
         "test.krc:1: DIALOG 7: a font size out of range (1 to 144): 0"},
        {"DIALOG 7 0 0 10 10 SHAPE ROUND {\n}", "test.krc:1: DIALOG 7: unknown word 'SHAPE'"},
        {"RESOURCE 5 1 \"x\"", "test.krc:1: type 5 is made by DIALOG"},
    };
    for (const Case& c : cases) EXPECT_EQ(Error(c.source, folder), c.error) << c.source;
}

}  // namespace
