// The favourite export file: what it holds and in which order, the driver
// check on import, and files that are damaged, too large or hostile.

#include "ui/favorites/favorite_ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "favorites_support.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"

namespace {

using namespace Zqpf;
using favfile::FileFor;
using Settings = std::map<std::string, std::u16string>;

class FavoriteFileTest : public ::testing::Test {
  protected:
    bool Export(const FavoriteEntry& entry, const std::string& name = "out.kfv") {
        const std::u16string path = favfile::Fixture::Path(name);
        return CFavoriteINIFileInfo(path, fixture_.data()).Write(entry);
    }
    // Model check and read of a file; `entry` holds what was read.
    std::pair<bool, bool> Import(const std::string& name, FavoriteEntry& entry) {
        const std::u16string path = favfile::Fixture::Path(name);
        CFavoriteINIFileInfo file(path, fixture_.data());
        const bool accepted = file.CheckModel();
        return {accepted, file.Read(entry)};
    }

    favfile::Fixture fixture_;
};

TEST_F(FavoriteFileTest, ExportWritesHeaderCommentAndOneSectionPerSetting) {
    FavoriteEntry entry;
    entry.name = u"Trip";
    entry.storedName = u"Ignored";
    entry.comment = u"first\r\nsecond";
    entry.settings = {{"Stapling", u"On"}, {"Quality", u"Fine"}, {"Passcode", u"s3cret"}};
    ASSERT_TRUE(Export(entry));

    const std::string text = fixture_.ReadFile("out.kfv");
    // Header keys in their order; the driver version is whatever the
    // printer's default DEVMODE holds, so only its place is checked.
    const size_t model = text.find("Model Name=Test Driver\r\n");
    const size_t version = text.find("DRVVersion=");
    const size_t lang = text.find("Lang=" + std::to_string(GetUserDefaultLangID()) + "\r\n");
    const size_t selName = text.find("Sel Name=Trip\r\n");
    ASSERT_NE(model, std::string::npos) << text;
    EXPECT_LT(model, version);
    EXPECT_LT(version, lang);
    EXPECT_LT(lang, selName);
    EXPECT_EQ(text.find("CustomizeID"), std::string::npos);
    EXPECT_EQ(text.find("Ignored"), std::string::npos);
    // Comment lines, then settings in byte order of their keywords.
    const size_t comment = text.find("[Sel Comment]\r\nString1=first\r\nString2=second\r\n");
    const size_t quality = text.find("[Quality]\r\nKeyword=Fine\r\n");
    const size_t stapling = text.find("[Stapling]\r\nKeyword=On\r\n");
    EXPECT_LT(selName, comment);
    EXPECT_LT(comment, quality);
    EXPECT_LT(quality, stapling);
    EXPECT_NE(stapling, std::string::npos) << text;
    // A secret setting leaves no trace.
    EXPECT_EQ(text.find("Passcode"), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);

    FavoriteEntry read;
    EXPECT_EQ(Import("out.kfv", read), std::make_pair(true, true));
    EXPECT_EQ(read.name, u"Trip");
    EXPECT_EQ(read.storedName, u"Trip");
    EXPECT_EQ(read.comment, entry.comment);
    EXPECT_EQ(read.settings, (Settings{{"Quality", u"Fine"}, {"Stapling", u"On"}}));
    EXPECT_FALSE(read.fromStore);
}

TEST_F(FavoriteFileTest, CommentsRoundTrip) {
    struct Case {
        std::u16string comment;
        const char* lines;
    };
    const Case cases[] = {
        {u"", "[Sel Comment]\r\nString1=\r\n"},
        {u"one", "[Sel Comment]\r\nString1=one\r\n"},
        {u"a\r\nb\r\nc", "String1=a\r\nString2=b\r\nString3=c\r\n"},
        {u"ends\r\n", "String1=ends\r\nString2=\r\n"},
        {u"\r\n\r\nmid", "String1=\r\nString2=\r\nString3=mid\r\n"},
    };
    for (const Case& c : cases) {
        FavoriteEntry entry;
        entry.name = u"C";
        entry.comment = c.comment;
        ASSERT_TRUE(Export(entry));
        EXPECT_NE(fixture_.ReadFile("out.kfv").find(c.lines), std::string::npos) << c.lines;
        FavoriteEntry read;
        EXPECT_EQ(Import("out.kfv", read), std::make_pair(true, true)) << c.lines;
        EXPECT_EQ(read.comment, c.comment) << c.lines;
    }
}

TEST_F(FavoriteFileTest, ExportReplacesTheFileAndKeepsTheHeaderItsOwn) {
    fixture_.WriteFile("out.kfv", "[Old]\r\nKeyword=stale\r\n");
    FavoriteEntry entry;
    entry.name = u"N";
    // Keywords the INI calls would take for the header sections.
    entry.settings = {{"header", u"x"}, {"SEL COMMENT", u"y"}, {"", u"z"}, {"Quality", u"Fine"}};
    ASSERT_TRUE(Export(entry));
    const std::string text = fixture_.ReadFile("out.kfv");
    EXPECT_EQ(text.find("stale"), std::string::npos);
    EXPECT_EQ(text.find("Keyword=x"), std::string::npos);
    EXPECT_EQ(text.find("Keyword=y"), std::string::npos);
    EXPECT_EQ(text.find("Keyword=z"), std::string::npos);
    FavoriteEntry read;
    EXPECT_EQ(Import("out.kfv", read), std::make_pair(true, true));
    EXPECT_EQ(read.comment, u"");
    EXPECT_EQ(read.settings, (Settings{{"Quality", u"Fine"}}));

    // A name the file cannot hold fails the export.
    entry.name = u"two\r\nlines";
    EXPECT_FALSE(Export(entry));
    // So does a folder that does not exist.
    entry.name = u"N";
    EXPECT_FALSE(Export(entry, "missing\\out.kfv"));
}

TEST_F(FavoriteFileTest, ImportTakesValuesInFileOrderWhateverTheirKeys) {
    fixture_.WriteFile("in.kfv", FileFor("Sel Name=Given\r\n"
                                         "[Sel Comment]\r\nZ=last-named\r\nA=second\r\n"
                                         "[Quality]\r\nOther=Fine\r\nKeyword=Normal\r\n"
                                         "[Unknown]\r\nKeyword=kept\r\n"
                                         "[Passcode]\r\nKeyword=in-clear\r\n"));
    FavoriteEntry read;
    EXPECT_EQ(Import("in.kfv", read), std::make_pair(true, true));
    EXPECT_EQ(read.comment, u"last-named\r\nsecond");
    // The first line of a setting counts; features this model lacks are
    // kept, a secret is not.
    EXPECT_EQ(read.settings, (Settings{{"Quality", u"Fine"}, {"Unknown", u"kept"}}));
}

TEST_F(FavoriteFileTest, ANameLongerThanTheNameBoxIsRefusedNotCut) {
    // "*MaxLength:" of the name box is 8: a longer name is no name of this
    // driver, and cutting it would store a favourite nobody named.
    fixture_.WriteFile("in.kfv", FileFor("Sel Name=ABCDEFGHIJKLMNOP\r\n"));
    FavoriteEntry read;
    read.name = u"untouched";
    const std::u16string path = favfile::Fixture::Path("in.kfv");
    CFavoriteINIFileInfo file(path, fixture_.data());
    EXPECT_TRUE(file.CheckModel());
    EXPECT_FALSE(file.Read(read));
    EXPECT_EQ(read.name, u"untouched");
    EXPECT_NE(file.Problem().find(u"longer than 8 characters"), std::u16string::npos);
    // Eight characters are a name.
    fixture_.WriteFile("in.kfv", FileFor("Sel Name=ABCDEFGH\r\n[Quality]\r\nKeyword=Fine\r\n"));
    EXPECT_EQ(Import("in.kfv", read), std::make_pair(true, true));
    EXPECT_EQ(read.name, u"ABCDEFGH");
    EXPECT_EQ(read.storedName, u"ABCDEFGH");
}

// The name box's length limit bounds the name read: a description whose
// box has none, or one past what any name field holds, reads no file.
TEST(FavoriteFileNameLimit, ANameBoxWithoutAUsableLimitReadsNoFile) {
    const std::string kLimit = "    *MaxLength: 8\n";
    const struct {
        const char* limit;
        bool read;
    } cases[] = {{"", false},
                 {"    *MaxLength: 0\n", false},
                 {"    *MaxLength: 1\n", true},
                 {"    *MaxLength: 1025\n", false},
                 {"    *MaxLength: many\n", false},
                 {"    *MaxLength: 1024\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        std::string model = favtest::kFavoriteModel;
        const size_t at = model.find(kLimit);
        ASSERT_NE(at, std::string::npos);
        model.replace(at, kLimit.size(), c.limit);
        favfile::Fixture fixture({}, model.c_str());
        fixture.WriteFile("in.kfv", FileFor("Sel Name=A\r\n[Quality]\r\nKeyword=Fine\r\n"));
        CFavoriteINIFileInfo file(favfile::Fixture::Path("in.kfv"), fixture.data());
        EXPECT_TRUE(file.CheckModel());
        FavoriteEntry read;
        EXPECT_EQ(file.Read(read), c.read);
        EXPECT_EQ(read.name, c.read ? u"A" : u"");
    }
}

TEST_F(FavoriteFileTest, FilesOfAnotherDriverAreRefused) {
    const char* files[] = {
        "[Header]\r\nModel Name=Other Driver\r\nSel Name=X\r\n",
        "[Header]\r\nModel Name=Test Drive\r\nSel Name=X\r\n",
        "[Header]\r\nSel Name=X\r\n",
        "[Header]\r\nModel Name=\r\nSel Name=X\r\n",
        // Written by a customised driver.
        "[Header]\r\nModel Name=Test Driver\r\nCustomizeID=ABC\r\nSel Name=X\r\n",
        "",
    };
    for (const char* file : files) {
        fixture_.WriteFile("in.kfv", file);
        FavoriteEntry read;
        EXPECT_FALSE(Import("in.kfv", read).first) << file;
    }
    FavoriteEntry read;
    EXPECT_FALSE(Import("absent.kfv", read).first);
    EXPECT_FALSE(Import("absent.kfv", read).second);
}

TEST(FavoriteFileCustomized, OnlyFilesOfTheSameCustomisationAreAccepted) {
    favfile::Fixture fixture("*CustomizedDriver: True\n");
    CFavoriteINIFileInfo own(favfile::Fixture::Path("own.kfv"), fixture.data());
    // Without a product identifier the printer's identity stands for it.
    std::u16string id;
    ASSERT_TRUE(own.GetCustomizeID(id));
    std::u16string printerId;
    ASSERT_TRUE(GetPrinterId(fixture.printer(), &printerId));
    EXPECT_EQ(id, printerId);
    FavoriteEntry entry;
    entry.name = u"Own";
    ASSERT_TRUE(own.Write(entry));
    EXPECT_NE(fixture.ReadFile("own.kfv").find("CustomizeID=" + WideToUtf8(id) + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(own.CheckModel());

    const std::string others[] = {
        FileFor("Sel Name=X\r\n"),                                         // not customised
        FileFor("CustomizeID=" + WideToUtf8(id) + "x\r\nSel Name=X\r\n"),  // another one
        FileFor("CustomizeID=\r\nSel Name=X\r\n"),
    };
    for (const std::string& other : others) {
        fixture.WriteFile("other.kfv", other);
        EXPECT_FALSE(
            CFavoriteINIFileInfo(favfile::Fixture::Path("other.kfv"), fixture.data()).CheckModel())
            << other;
    }
}

TEST(FavoriteFileCustomized, ProductIdentifierIsTheCustomizeId) {
    favfile::Fixture fixture("*PDCTID: \"KX77\"\n");
    std::u16string id;
    const std::u16string path = favfile::Fixture::Path("own.kfv");
    ASSERT_TRUE(CFavoriteINIFileInfo(path, fixture.data()).GetCustomizeID(id));
    EXPECT_EQ(id, u"KX77");

    favfile::Fixture plain;
    EXPECT_FALSE(CFavoriteINIFileInfo(path, plain.data()).GetCustomizeID(id));
    EXPECT_TRUE(id.empty());
}

TEST_F(FavoriteFileTest, DamagedFilesAreRefusedWithoutHarm) {
    const std::string longLine(3000, 'v');
    const std::string files[] = {
        FileFor(""),                                                         // no name
        FileFor("Sel Name=\r\n"),                                            // empty name
        FileFor("Sel Name=X\r\n[Quality]\r\n"),                              // empty setting
        FileFor("Sel Name=X\r\n[Sel Comment]\r\n"),                          // empty comment
        FileFor("Sel Name=X\r\n[Quality]\r\nno equals sign\r\n"),            // no pair
        FileFor("Sel Name=X\r\n[Quality]\r\nKeyword=" + longLine + "\r\n"),  // line too long
        FileFor("Sel Name=X\r\n[Sel Comment]\r\n; only a remark\r\n"),
        std::string("\xFF\xFE\x00\xD8[\x00H\x00", 8),  // cut UTF-16
        std::string("\x00\x01\x02\xFF[Header\x00]\r\n==\r\n[\r\n]\r\n", 20),
    };
    for (const std::string& file : files) {
        fixture_.WriteFile("in.kfv", file);
        FavoriteEntry read;
        read.name = u"untouched";
        EXPECT_FALSE(Import("in.kfv", read).second) << file.substr(0, 80);
        EXPECT_EQ(read.name, u"untouched");
    }
}

TEST_F(FavoriteFileTest, OversizedFilesAndListsAreBounded) {
    // A file far beyond anything an export writes is refused unread.
    std::string huge = FileFor("Sel Name=Big\r\n[Quality]\r\nKeyword=Fine\r\n[Pad]\r\n");
    const std::string padLine = "Keyword=" + std::string(1000, 'p') + "\r\n";
    while (huge.size() <= kMaxFavoriteFileBytes) huge += padLine;
    fixture_.WriteFile("big.kfv", huge);
    FavoriteEntry read;
    EXPECT_EQ(Import("big.kfv", read), std::make_pair(false, false));

    // Section names beyond 2048 characters, or a section's lines beyond
    // 2048, cannot all be read: the file is refused with the reason, never
    // read in part.
    std::string many = FileFor("Sel Name=Many\r\n");
    for (int i = 0; i < 200; ++i)
        many += "[Feature" + std::to_string(1000 + i) + "x]\r\nKeyword=v\r\n";
    std::string lines = FileFor("Sel Name=Lines\r\n[Sel Comment]\r\n");
    for (int i = 0; i < 100; ++i)
        lines += "String" + std::to_string(i + 1) + "=" + std::string(40, 'c') + "\r\n";
    const std::pair<const char*, std::string> cut[] = {{"many.kfv", many}, {"lines.kfv", lines}};
    for (const auto& [name, text] : cut) {
        SCOPED_TRACE(name);
        fixture_.WriteFile(name, text);
        CFavoriteINIFileInfo file(favfile::Fixture::Path(name), fixture_.data());
        EXPECT_TRUE(file.CheckModel());
        read = FavoriteEntry();
        EXPECT_FALSE(file.Read(read));
        EXPECT_TRUE(read.settings.empty());
        EXPECT_NE(file.Problem().find(u"2048 characters"), std::u16string::npos);
    }
}

TEST(ParseIniSection, SplitsAtTheFirstEqualsAndStopsAtALineWithout) {
    std::vector<std::pair<std::string, std::u16string>> pairs;
    EXPECT_TRUE(ParseIniSection(std::u16string(u"a=1\0b=x=y\0\0c=3\0", 16), pairs));
    EXPECT_EQ(pairs,
              (std::vector<std::pair<std::string, std::u16string>>{{"a", u"1"}, {"b", u"x=y"}}));
    pairs.clear();
    EXPECT_FALSE(ParseIniSection(std::u16string(u"a=1\0plain\0c=3\0\0", 16), pairs));
    EXPECT_EQ(pairs.size(), 1u);
    // Text cut without its closing line is read as far as it goes.
    pairs.clear();
    EXPECT_TRUE(ParseIniSection(u"=v", pairs));
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::u16string>>{{"", u"v"}}));
}

}  // namespace
