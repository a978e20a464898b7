// TrueType download: the table parser over hostile files, the reduced font
// header, characters and components, and the list's codes, decoded back
// with the tests' font reader.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <string>
#include <vector>

#include "encoder_fixture.h"
#include "platform/winddi_font.h"
#include "render/pagecontrol/job_settings.h"
#include "render/pagecontrol/page_placement.h"
#include "render/pclxl/font_download.h"
#include "render/pclxl/font_substitution.h"
#include "render/pclxl/text_output.h"

using namespace Zqpf;

namespace {

// Writes the low 16 bits of v high byte first, as TrueType stores its numbers. Higher bits are
// dropped by the masks, so 0xFFFF for -1 goes out as FF FF.
void Put16(std::string& s, unsigned v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
}
void Put32(std::string& s, unsigned v) {
    Put16(s, v >> 16);
    Put16(s, v & 0xFFFF);
}

// A TrueType file of the given tables (tag -> bytes), the directory in tag order.
std::string Sfnt(const std::map<std::string, std::string>& tables, unsigned version = 0x00010000) {
    // Table offsets count from the start of the file, so they begin after the 12-byte header and
    // one 16-byte entry per table: nine tables put the first one at 156. The directory entry keeps
    // the unpadded length, while the data is filled up to a multiple of four so that the next
    // table starts aligned. Search fields and checksums stay zero. The map's ordering is what
    // sorts the tags.
    std::string out;
    Put32(out, version);
    Put16(out, static_cast<unsigned>(tables.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    unsigned offset = 12 + 16 * static_cast<unsigned>(tables.size());
    std::string data;
    for (const auto& [tag, bytes] : tables) {
        out += tag;
        Put32(out, 0);
        Put32(out, offset + static_cast<unsigned>(data.size()));
        Put32(out, static_cast<unsigned>(bytes.size()));
        data += bytes;
        while (data.size() % 4 != 0) data += '\0';
    }
    return out + data;
}

// A simple glyph: one contour, its header and a few bytes.
std::string SimpleGlyph() {
    // Makes 18 bytes: the contour count, four zero box values and eight filler bytes. MakeFont
    // pads this to 20, which is the length the tests expect back.
    std::string g;
    Put16(g, 1);
    for (int i = 0; i < 4; ++i) Put16(g, 0);
    g += std::string(8, '\x11');
    return g;
}

// A composite glyph naming the components.
std::string CompositeGlyph(const std::vector<unsigned>& components) {
    std::string g;
    Put16(g, 0xFFFF);  // -1 contours
    for (int i = 0; i < 4; ++i) Put16(g, 0);
    for (size_t i = 0; i < components.size(); ++i) {
        // 0x0001 says the arguments are words, 0x0008 that a scale follows, and 0x0020 that
        // another component comes after this one. The last component must lack 0x0020, or a reader
        // would run on past the glyph. The bytes written below have to agree with these flags: ten
        // per component.
        const unsigned flags = 0x0001 | 0x0008 | (i + 1 < components.size() ? 0x0020 : 0);
        Put16(g, flags);
        Put16(g, components[i]);
        Put32(g, 0);       // word arguments
        Put16(g, 0x4000);  // scale
    }
    return g;
}

// Describes a test font, including inconsistent ones. The counts can be set apart from the real
// glyph list to make tables that are too short or too long; zero asks for the consistent value.
struct FontContents {
    std::vector<std::string> glyphs;
    unsigned numGlyphs = 0;    // 0: the glyph count
    // A value below numGlyphs + 1 cuts the table short while maxp still claims the full glyph
    // count.
    unsigned locaEntries = 0;  // 0: numGlyphs + 1
    bool cvt = true;
    // A total size in bytes, not a count; MakeFont cuts or fills the table to it.
    unsigned hmtxBytes = 0;  // 0: one pair per glyph
};

// Builds the tables from the contents and hands them to Sfnt. The number of glyphs goes into both
// hhea and maxp, so each glyph has its own metrics pair.
std::string MakeFont(const FontContents& contents) {
    const unsigned n = contents.numGlyphs != 0 ? contents.numGlyphs
                                               : static_cast<unsigned>(contents.glyphs.size());
    // Bytes 50 and 51 of head, the loca format, stay zero. That selects the short form, which is
    // why the loca entries below are written as halved offsets.
    std::string head(54, '\0');
    head[18] = 0x08;  // 2048 units per em
    std::string hhea(36, '\0');
    hhea[34] = static_cast<char>((n >> 8) & 0xFF);
    hhea[35] = static_cast<char>(n & 0xFF);
    std::string maxp;
    Put32(maxp, 0x00005000);
    Put16(maxp, n);
    std::string glyf, loca;
    std::vector<unsigned> offsets;
    for (const auto& g : contents.glyphs) {
        offsets.push_back(static_cast<unsigned>(glyf.size()));
        glyf += g;
        while (glyf.size() % 4 != 0) glyf += '\0';
    }
    // One more offset than there are glyphs, because a glyph's length is the difference between
    // its entry and the next. Glyphs that are claimed but not supplied repeat the last offset and
    // so have length zero.
    offsets.push_back(static_cast<unsigned>(glyf.size()));
    while (offsets.size() < n + 1) offsets.push_back(offsets.back());
    const unsigned entries = contents.locaEntries != 0 ? contents.locaEntries : n + 1;
    // Halving loses nothing since glyphs are padded to four bytes. Being 16 bits wide, an entry
    // can reach 131070 bytes of glyf at most; a bigger test font would need the long form.
    for (unsigned i = 0; i < entries && i < offsets.size(); ++i) Put16(loca, offsets[i] / 2);
    std::string hmtx;
    for (unsigned i = 0; i < n; ++i) {
        // Advance 1000 + i and left side bearing 10 + i differ for each glyph, so a test can tell
        // whose metrics it got: glyph 2 has 1002 and 12.
        Put16(hmtx, 1000 + i);
        Put16(hmtx, 10 + i);
    }
    if (contents.hmtxBytes != 0) hmtx.resize(contents.hmtxBytes, '\x01');
    std::map<std::string, std::string> tables = {{"fpgm", std::string(6, '\x22')},
                                                 {"glyf", glyf},
                                                 {"head", head},
                                                 {"hhea", hhea},
                                                 {"hmtx", hmtx},
                                                 {"loca", loca},
                                                 {"maxp", maxp},
                                                 {"prep", std::string(5, '\x33')}};
    if (contents.cvt) tables["cvt "] = std::string(8, '\x44');
    return Sfnt(tables);
}

// Borrows the string's storage without copying, so the string must stay alive and unchanged while
// the pointer is in use.
const BYTE* Raw(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

// Runs a download the way the text path does, font first and characters second, and reads the
// result back from the encoder's output. Successive calls within a test share pdev, so later
// downloads see the fonts and codes left by earlier ones.
class FontDownload : public EncoderTest {
  protected:
    // The glyph list is taken by value because DownloadCharacters overwrites it in place with the
    // character codes, which are then copied to codes. If the font itself cannot be set up the
    // result is -1 and codes keeps its former content.
    int Download(const ParsedTrueType& font, std::vector<DWORD> glyphs,
                 const std::string& name = "Test:OL", std::vector<DWORD>* codes = nullptr) {
        TextAttributes a;
        a.fontName = name;
        const DWORD n = static_cast<DWORD>(glyphs.size());
        if (EnsureFontDownloaded(&pdev, nullptr, nullptr, n, kFontKindTrueType, a, &font) != 0)
            return -1;
        const int r = DownloadCharacters(&pdev, nullptr, nullptr, n, nullptr, kFontKindTrueType, a,
                                         &font, glyphs.data());
        if (codes != nullptr) *codes = glyphs;
        return r;
    }
    // Decodes the output written so far, not just the last download, so counts taken from it add
    // up over a test.
    pclxl_test::FontTraffic Traffic() {
        pclxl_test::FontTraffic traffic;
        std::string error;
        EXPECT_TRUE(pclxl_test::DecodeFonts(Decoded(), &traffic, &error)) << error;
        return traffic;
    }
};

TEST(TrueTypeParser, HostileFilesAreRefusedOrReadWithinTheirBounds) {
    const std::string good = MakeFont({{SimpleGlyph(), SimpleGlyph()}});
    ParsedTrueType parsed;
    ASSERT_EQ(ParseTrueTypeBytes(Raw(good), static_cast<DWORD>(good.size()), u"", &parsed), 0);
    EXPECT_EQ(parsed.numGlyphs, 2);
    EXPECT_EQ(parsed.numberOfHMetrics, 2);

    std::string noMaxp = good;
    // The first occurrence of a tag is its directory entry, as the directory precedes the table
    // data. Renaming it to another four-letter tag keeps all offsets intact, so the missing table
    // is the one difference.
    const size_t maxpTag = noMaxp.find("maxp");
    noMaxp.replace(maxpTag, 4, "mxxp");
    std::string farTable = good;  // glyf's offset far outside the file
    const size_t glyfEntry = farTable.find("glyf");
    // An entry is tag, checksum, offset and length, four bytes each, so the offset sits at +8. The
    // explicit length of 4 is needed because the last byte is a NUL, at which a plain literal
    // would end.
    farTable.replace(glyfEntry + 8, 4, std::string("\x7F\xFF\xFF\x00", 4));
    std::string badLocFormat = good;
    const size_t head = badLocFormat.find("head");
    // Reads just the low half of the offset, which suffices because this file is far smaller than
    // 64 KB. The casts stop bytes above 0x7F from being sign-extended.
    const unsigned headOffset = (static_cast<unsigned char>(badLocFormat[head + 10]) << 8) |
                                static_cast<unsigned char>(badLocFormat[head + 11]);
    // The low byte of the loca format, for which 0 (short) and 1 (long) are the defined values.
    badLocFormat[headOffset + 51] = 7;
    std::string hugeDirectory = good;
    // The table count's high byte: nine tables become 0x7F09, or 32521, whose directory would need
    // over 500 KB.
    hugeDirectory[4] = '\x7F';
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    } cases[] = {
        {"cut short", good.substr(0, 8), -1},
        {"directory past the end", hugeDirectory, -1},
        {"no maxp", noMaxp, -1},
        {"loca format 7", badLocFormat, -1},
        {"head cut", good.substr(0, headOffset + 20), -1},
        {"glyf outside the file", farTable, 0},
    };
    for (const Case& c : cases) {
        ParsedTrueType p;
        EXPECT_EQ(ParseTrueTypeBytes(Raw(c.bytes), static_cast<DWORD>(c.bytes.size()), u"", &p),
                  c.result)
            << c.what;
    }
    // A table outside the file is not there: its glyphs cannot be located.
    ParsedTrueType far;
    ASSERT_EQ(ParseTrueTypeBytes(Raw(farTable), static_cast<DWORD>(farTable.size()), u"", &far), 0);
    DWORD offset = 0, length = 0;
    // Parsing accepts the font without usable glyf data, so a caller learns of the gap here and
    // must check this result before using offset and length.
    EXPECT_EQ(LocateGlyph(far, 0, &offset, &length), -1);
}

TEST(TrueTypeParser, AShortLocaTableGivesEmptyGlyphsBeyondIt) {
    FontContents contents;
    contents.glyphs = {SimpleGlyph(), SimpleGlyph()};
    contents.numGlyphs = 40;
    // Three entries describe two glyphs. Glyph 1 uses entries 1 and 2, at 20 and 40, and has 20
    // bytes; glyph 2 would need entry 3, which is beyond the table even though maxp claims 40
    // glyphs.
    contents.locaEntries = 3;
    const std::string font = MakeFont(contents);
    ParsedTrueType p;
    ASSERT_EQ(ParseTrueTypeBytes(Raw(font), static_cast<DWORD>(font.size()), u"", &p), 0);
    DWORD offset = 0, length = 0;
    EXPECT_EQ(LocateGlyph(p, 1, &offset, &length), 0);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(LocateGlyph(p, 2, &offset, &length), -1);
    EXPECT_EQ(LocateGlyph(p, 39, &offset, &length), -1);
    const std::vector<BYTE> empty = BuildTrueTypeChar(p, 39, false);
    // An unlocatable glyph still yields a valid character without outline data: format 1, class 0,
    // a size of 4 that counts its own two bytes and the glyph id, then id 39.
    EXPECT_EQ(empty, (std::vector<BYTE>{1, 0, 0, 4, 0, 39}));
}

TEST(TrueTypeParser, ACollectionMemberIsFoundByItsFullName) {
    // A name table with a single record: platform 3, encoding 1, language 0x409, name id 4 for the
    // full name. The strings start at 18, after the 6-byte header and the 12-byte record, and hold
    // two big-endian bytes per character.
    auto nameTable = [](const std::u16string& full) {
        std::string t;
        Put16(t, 0);
        Put16(t, 1);
        Put16(t, 6 + 12);
        Put16(t, 3);
        Put16(t, 1);
        Put16(t, 0x409);
        Put16(t, 4);
        Put16(t, static_cast<unsigned>(full.size() * 2));
        Put16(t, 0);
        for (char16_t c : full) Put16(t, c);
        return t;
    };
    std::string head(54, '\0'), hhea(36, '\0');
    // Members have no glyf, loca or hmtx and must parse all the same. Their different glyph counts
    // show which one was picked.
    auto member = [&](unsigned glyphs, const std::u16string& name) {
        std::string maxp;
        Put32(maxp, 0x5000);
        Put16(maxp, glyphs);
        return std::map<std::string, std::string>{
            {"head", head}, {"hhea", hhea}, {"maxp", maxp}, {"name", nameTable(name)}};
    };
    // Two members laid out one after the other behind the collection header.
    const std::string a = Sfnt(member(5, u"Alpha")), b = Sfnt(member(9, u"Beta Bold"));
    // Sfnt counts offsets from the member's own start, but in a collection they count from the
    // start of the whole file, so each is raised by the member's position. The first member's head
    // moves from 76 to 96.
    auto rebase = [](std::string sfnt, unsigned by) {
        const unsigned tables =
            (static_cast<unsigned char>(sfnt[4]) << 8) | static_cast<unsigned char>(sfnt[5]);
        for (unsigned i = 0; i < tables; ++i) {
            const size_t at = 12 + 16 * i + 8;
            unsigned v = 0;
            for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(sfnt[at + k]);
            v += by;
            for (int k = 3; k >= 0; --k, v >>= 8) sfnt[at + k] = static_cast<char>(v & 0xFF);
        }
        return sfnt;
    };
    std::string ttc = "ttcf";
    Put32(ttc, 0x00010000);
    Put32(ttc, 2);
    // The collection header takes 20 bytes: tag, version, member count and two offsets of four
    // bytes each.
    const unsigned first = 20, second = first + static_cast<unsigned>(a.size());
    Put32(ttc, first);
    Put32(ttc, second);
    ttc += rebase(a, first) + rebase(b, second);
    ParsedTrueType p;
    // The leading at-sign, which marks a vertical face, must not take part in the comparison: the
    // stored name is plain "Beta Bold".
    ASSERT_EQ(ParseTrueTypeBytes(Raw(ttc), static_cast<DWORD>(ttc.size()), u"@Beta Bold", &p), 0);
    EXPECT_EQ(p.numGlyphs, 9);
    // The version reports the collection's tag, not the 0x00010000 of the member that was found.
    EXPECT_EQ(p.version, TrueTypeTag('t', 't', 'c', 'f'));
    EXPECT_EQ(ParseTrueTypeBytes(Raw(ttc), static_cast<DWORD>(ttc.size()), u"Gamma", &p), -1);
    // A member count that runs past the file.
    std::string lying = ttc;
    // Turns the count of 2 into 127, whose offset list would end at byte 520, past the end of this
    // file. It is refused even though "Alpha" really is the first member.
    lying[11] = '\x7F';
    EXPECT_EQ(ParseTrueTypeBytes(Raw(lying), static_cast<DWORD>(lying.size()), u"Alpha", &p), -1);
}

TEST_F(FontDownload, TenNewGlyphsThenTheSameRunAgain) {
    const std::string file = MakeFont({std::vector<std::string>(12, SimpleGlyph())});
    ParsedTrueType font;
    ASSERT_EQ(ParseTrueTypeBytes(Raw(file), static_cast<DWORD>(file.size()), u"", &font), 0);
    std::vector<DWORD> codes;
    ASSERT_EQ(Download(font, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "Test:OL", &codes), 0);
    EXPECT_EQ(codes, (std::vector<DWORD>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(Download(font, {11, 2}, "Test:OL", &codes), 0);
    // Codes go by first use, not by glyph order: glyph 11 was the tenth sent and keeps code 9,
    // glyph 2 keeps 0.
    EXPECT_EQ(codes, (std::vector<DWORD>{9, 0}));
    const auto names = Decoded().Names();
    std::vector<std::string> expected = {"BeginFontHeader", "ReadFontHeader", "EndFontHeader",
                                         "BeginChar"};
    expected.insert(expected.end(), 10, "ReadChar");
    expected.push_back("EndChar");
    // The stream holds both downloads at this point. One header and ten characters in a single
    // BeginChar group show that the second run added nothing.
    EXPECT_EQ(names, expected);
    const auto traffic = Traffic();
    ASSERT_EQ(traffic.downloads.size(), 1u);
    EXPECT_EQ(traffic.downloads[0].chars[0].glyphId, 2u);
    EXPECT_EQ(traffic.downloads[0].chars[0].glyphBytes, 20u);
    EXPECT_EQ(traffic.downloads[0].chars[0].contours, 1);

    // Handles far beyond the font's glyphs (each its missing glyph) keep
    // codes of their own, mixed with known ones; known again, none is sent.
    ASSERT_EQ(Download(font, {5000, 70000, 5000, 2}, "Test:OL", &codes), 0);
    EXPECT_EQ(codes, (std::vector<DWORD>{10, 11, 10, 0}));
    ASSERT_EQ(Download(font, {70000, 5000, 11}, "Test:OL", &codes), 0);
    EXPECT_EQ(codes, (std::vector<DWORD>{11, 10, 9}));
    const auto later = Decoded().Names();
    // Ten characters from the first run plus one for each of the two new handles; the 5000
    // repeated within its own run is sent once.
    EXPECT_EQ(std::count(later.begin(), later.end(), "ReadChar"), 12);
}

// A page store that plays its pages again or out of order (copies, posters,
// booklets) cannot rely on a font an earlier page left in the printer: each
// stored page's fonts are dropped at its end, so that the next page sends
// what it uses.  The one-page store of automatic colour plays each page once
// and in order and keeps them.
TEST_F(FontDownload, AReplayingStoreDropsThePagesFontsAtItsEnd) {
    const std::string file = MakeFont({std::vector<std::string>(4, SimpleGlyph())});
    ParsedTrueType font;
    ASSERT_EQ(ParseTrueTypeBytes(Raw(file), static_cast<DWORD>(file.size()), u"", &font), 0);
    // Counts the font headers in the whole output so far, so the checks compare against an earlier
    // count rather than against one.
    auto headers = [&] {
        size_t n = 0;
        for (const std::string& name : Decoded().Names()) n += name == "BeginFontHeader";
        return n;
    };
    // With the store active but none of the replaying job settings on, the fonts are expected to
    // survive the page end.
    pdev.page.storeControl |= kStoreActive;
    ASSERT_EQ(Download(font, {2, 3}), 0);
    EndPageDownloadedFonts(&pdev);  // the colour store keeps them
    EXPECT_EQ(GetDownloadStatistics(&pdev).fonts, 1u);
    ASSERT_EQ(Download(font, {2}), 0);
    EXPECT_EQ(headers(), 1u);

    struct Case {
        const char* name;
        DWORD JobSettings::*field;
    };
    for (const Case& c :
         {Case{"copies", &JobSettings::storeForCopies}, Case{"poster", &JobSettings::poster},
          Case{"booklet", &JobSettings::booklet}}) {
        SCOPED_TRACE(c.name);
        // Resetting the settings leaves one field on per case, so each is shown to be enough by
        // itself. The download that ends a pass also provides the font the next pass drops.
        pdev.jobSettings = JobSettings{};
        pdev.jobSettings.*c.field = 1;
        const size_t before = headers();
        EndPageDownloadedFonts(&pdev);
        EXPECT_EQ(GetDownloadStatistics(&pdev).fonts, 0u);
        // The next page sends the font again.
        ASSERT_EQ(Download(font, {2}), 0);
        EXPECT_EQ(headers(), before + 1);
    }
    // Without a store the pages go out in order and the fonts stay.
    pdev.page.storeControl &= ~kStoreActive;
    EndPageDownloadedFonts(&pdev);
    EXPECT_EQ(GetDownloadStatistics(&pdev).fonts, 1u);
}

TEST_F(FontDownload, AFullSmallTableStartsAgainAndALongRunGetsItsOwn) {
    FontContents contents;
    contents.glyphs = std::vector<std::string>(2000, SimpleGlyph());
    const std::string file = MakeFont(contents);
    ParsedTrueType font;
    ASSERT_EQ(ParseTrueTypeBytes(Raw(file), static_cast<DWORD>(file.size()), u"", &font), 0);
    std::vector<DWORD> first;
    for (DWORD g = 0; g < 1000; ++g) first.push_back(g);
    ASSERT_EQ(Download(font, first), 0);
    std::vector<DWORD> codes;
    std::vector<DWORD> thirty;
    // None of these glyphs was among the first thousand, so thirty new codes are needed where the
    // table of 1024 has 24 left.
    for (DWORD g = 1500; g < 1530; ++g) thirty.push_back(g);
    ASSERT_EQ(Download(font, thirty, "Test:OL", &codes), 0);
    // The codes start at 0 again because the full font was removed and sent anew; the earlier
    // thousand codes no longer hold.
    EXPECT_EQ(codes.front(), 0u);
    EXPECT_EQ(codes.back(), 29u);
    std::vector<DWORD> longRun;
    // 1200 glyphs cannot fit a table of 1024, so this font is sized by the font's own 2000 glyphs.
    for (DWORD g = 0; g < 1200; ++g) longRun.push_back(g);
    ASSERT_EQ(Download(font, longRun, "Other:OL"), 0);
    const auto traffic = Traffic();
    ASSERT_EQ(traffic.downloads.size(), 3u);
    EXPECT_TRUE(traffic.downloads[0].removed);
    EXPECT_EQ(traffic.downloads[1].characters, 1024u);
    EXPECT_EQ(traffic.downloads[1].chars.size(), 30u);
    EXPECT_EQ(traffic.downloads[2].characters, 2000u);  // numGlyphs
}

TEST_F(FontDownload, CompositesSendTheirComponentsOnceEvenWhenTheyReferToThemselves) {
    FontContents contents;
    contents.glyphs = {SimpleGlyph(), CompositeGlyph({1, 2}), SimpleGlyph(), CompositeGlyph({4}),
                       CompositeGlyph({3})};
    const std::string file = MakeFont(contents);
    ParsedTrueType font;
    ASSERT_EQ(ParseTrueTypeBytes(Raw(file), static_cast<DWORD>(file.size()), u"", &font), 0);
    EXPECT_EQ(GlyphComponents(font, 1), (std::vector<WORD>{1, 2}));
    // 1 refers to itself and to 2; 3 and 4 refer to each other.
    ASSERT_EQ(Download(font, {1, 3}), 0);
    const auto traffic = Traffic();
    ASSERT_EQ(traffic.downloads.size(), 1u);
    const auto& chars = traffic.downloads[0].chars;
    std::vector<std::pair<unsigned, unsigned>> sent;  // code, glyph
    for (const auto& c : chars) sent.emplace_back(c.code, c.glyphId);
    // Requested glyphs get codes 0 and 1; components carry 0xFFFF since text never addresses them
    // directly. Glyph 1's reference to itself adds nothing. The loop from 3 to 4 and back sends 3
    // once more as a component and stops there, as 4 has already gone out.
    EXPECT_EQ(sent, (std::vector<std::pair<unsigned, unsigned>>{
                        {0, 1}, {0xFFFF, 2}, {1, 3}, {0xFFFF, 4}, {0xFFFF, 3}}));
}

TEST_F(FontDownload, AMissingCvtLeavesAZeroEntryAndLongHeadersGoInPieces) {
    FontContents contents;
    contents.glyphs = {SimpleGlyph()};
    contents.cvt = false;
    // Makes the font header longer than 65535 bytes, the most that one piece holds.
    contents.hmtxBytes = 70000;
    const std::string file = MakeFont(contents);
    ParsedTrueType font;
    ASSERT_EQ(ParseTrueTypeBytes(Raw(file), static_cast<DWORD>(file.size()), u"", &font), 0);
    const std::vector<BYTE> header = BuildTrueTypeFontHeader(font, 1024, false);
    // numTables 8, seven entries, the eighth all zero.
    EXPECT_EQ((header[18] << 8) | header[19], 8);
    // The tables begin after 14 bytes of header data, then come the 12-byte file header and seven
    // 16-byte entries, which puts the eighth entry at 138.
    const size_t lastEntry = 14 + 12 + 16 * 7;
    EXPECT_EQ(std::vector<BYTE>(header.begin() + lastEntry, header.begin() + lastEntry + 16),
              std::vector<BYTE>(16, 0));
    ASSERT_EQ(Download(font, {0}), 0);
    const auto traffic = Traffic();
    const auto& f = traffic.downloads.at(0);
    EXPECT_EQ(f.numTables, 8u);
    // The reader leaves out the zero entry, while numTables still counts it; the space for eight
    // entries is kept either way.
    EXPECT_EQ(f.tables.size(), 7u);
    EXPECT_EQ(f.headerPieces, 2u);
    EXPECT_GT(f.headerBytes, 70000u);
    std::vector<size_t> pieces;
    for (const auto& op : Decoded().operators)
        if (op.Name() == "ReadFontHeader") pieces.push_back(op.data->size());
    EXPECT_EQ(pieces, (std::vector<size_t>{65535, f.headerBytes - 65535}));
}

TEST_F(FontDownload, WithoutMetricsCharactersCarryTheirHorizontalMetrics) {
    FontContents contents;
    contents.glyphs = {SimpleGlyph(), SimpleGlyph(), SimpleGlyph()};
    const std::string file = MakeFont(contents);
    ParsedTrueType font;
    ASSERT_EQ(ParseTrueTypeBytes(Raw(file), static_cast<DWORD>(file.size()), u"", &font), 0);
    // With the last argument true the character is class 1 and has bearing and advance between the
    // size and the glyph id; with false it is class 0 and the id follows the size directly.
    const std::vector<BYTE> c = BuildTrueTypeChar(font, 2, true);
    // Guards the fixed indexes below; stopping here avoids reading past a character that came out
    // too short.
    ASSERT_GE(c.size(), 10u);
    EXPECT_EQ(c[1], 1);                   // class 1
    EXPECT_EQ((c[4] << 8) | c[5], 12);    // left side bearing of glyph 2
    EXPECT_EQ((c[6] << 8) | c[7], 1002);  // its advance
    EXPECT_EQ((c[8] << 8) | c[9], 2);     // glyph id
    // The size field counts itself and what follows, but not the format and class bytes, hence the
    // 2.
    EXPECT_EQ((c[2] << 8) | c[3], static_cast<int>(c.size()) - 2);
    // A glyph handle beyond the font's count goes out as its missing glyph.
    std::vector<DWORD> codes;
    ASSERT_EQ(Download(font, {70000}, "Test:OL", &codes), 0);
    EXPECT_EQ(Traffic().downloads.at(0).chars.at(0).glyphId, 0u);
}

// In the rows below the height equals the determinant divided by the length of (m11, m12), so it
// keeps the sign of a mirroring. For the quarter turn that is 0.0025 / 0.05 = 0.05. A zero
// determinant gives height and shear 0 instead of a division that runs away.
TEST(TextGeometry, TheFontTransformBecomesAngleScaleAndShear) {
    struct Case {
        float m11, m12, m21, m22;
        WORD angle;
        float height, shear;
    } cases[] = {
        {0.05f, 0, 0, 0.05f, 0, 0.05f, 0},    // plain
        {0.05f, 0, 0, -0.05f, 0, -0.05f, 0},  // mirrored
        {0, -0.05f, 0.05f, 0, 90, 0.05f, 0},  // turned a quarter
        {0.05f, 0, 0.05f, 0, 0, 0, 0},        // degenerate: no height
    };
    for (const Case& c : cases) {
        const TextGeometry g = ComputeTextGeometry(c.m11, c.m12, c.m21, c.m22);
        EXPECT_EQ(g.charAngle, c.angle) << c.m11 << "," << c.m12;
        EXPECT_NEAR(g.height, c.height, 1e-5) << c.m11 << "," << c.m12;
        EXPECT_NEAR(g.shearX, c.shear, 1e-5);
    }
    // Sheared by 45 degrees: the shear is the tangent, leaning back in device space.
    const TextGeometry s = ComputeTextGeometry(1, 0, 1, 1);
    EXPECT_EQ(s.charAngle, 0);
    EXPECT_NEAR(s.shearX, -1.0f, 2e-3);
    EXPECT_NEAR(s.height, 1.0f, 2e-3);

    EXPECT_EQ(IntHypot(0, -7), 7);
    EXPECT_EQ(IntHypot(3, 4), 5);
    // The root of 2 is 1.41, so the result is rounded up rather than to the nearest number.
    EXPECT_EQ(IntHypot(1, 1), 2);
    // The true length is about 1.41 times the largest int; the result stops at that limit instead
    // of wrapping.
    EXPECT_EQ(IntHypot(-0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);
}

}  // namespace

namespace {

using Zqpf::DeviceFontName;
using Zqpf::SubstitutionFace;

// The upper four bits of pitchAndFamily are the Windows font family: 0x10 roman, 0x20 swiss, 0x30
// modern. Fields not set here keep their defaults.
DeviceFontName Candidate(const char16_t* face, BYTE charSet, BYTE pitchAndFamily, WORD weight,
                         WORD italic = 0) {
    DeviceFontName f;
    f.face = face;
    f.charSet = charSet;
    f.pitchAndFamily = pitchAndFamily;
    f.weight = weight;
    f.italic = italic;
    return f;
}

TEST(FontSubstitution, NamesGroupsPitchAndWeightDecide) {
    // The checks below refer to these fonts by position, so adding or reordering entries changes
    // the expected indexes. The two Helv entries differ in weight alone, and the last two in their
    // names alone.
    const std::vector<DeviceFontName> fonts = {
        Candidate(u"Courier", 0, 0x30, 400),   Candidate(u"Helv", 0, 0x21, 400),
        Candidate(u"Helv", 0, 0x21, 700),      Candidate(u"Dutch", 0, 0x11, 400),
        Candidate(u"@Mincho", 128, 0x11, 400), Candidate(u"Kanji", 128, 0x11, 400)};
    // Two NULs form a pair list that ends at once, leaving the decision to the scores.
    const std::u16string noPairs(2, u'\0');
    auto score = [&](SubstitutionFace face, const WCHAR* pairs = nullptr) {
        WORD index = 0;
        EXPECT_EQ(
            Zqpf::MatchByScoring(fonts, pairs != nullptr ? pairs : noPairs.data(), face, &index),
            0);
        return index;
    };
    SubstitutionFace narrow;
    narrow.face = u"Helvetica Narrow";  // the "Arial" group, through "Helv"
    narrow.pitchAndFamily = 0x22;
    EXPECT_EQ(score(narrow), 1);
    SubstitutionFace bold = narrow;
    bold.weight = 700;
    EXPECT_EQ(score(bold), 2);  // no weight difference
    SubstitutionFace times;
    times.face = u"Times New Roman";
    times.pitchAndFamily = 0x12;
    EXPECT_EQ(score(times), 3);
    SubstitutionFace vertical;
    vertical.face = u"@Gothic";
    vertical.charSet = 128;
    EXPECT_EQ(score(vertical), 4);  // only an at-sign name gains name points

    // The pair table: a target of another character-set class is no match.
    const std::u16string pairs = std::u16string(u"Arial") + u'\0' + u"Kanji" + u'\0' + u"Times" +
                                 u'\0' + u"Dutch" + u'\0' + u'\0';
    SubstitutionFace arial;
    arial.face = u"Arial";
    WORD index = 0;
    // Finding no match is still a success: the call returns 0 and says so through kNoDeviceFont,
    // which a caller must test before using the index.
    ASSERT_EQ(Zqpf::MatchByNameTable(fonts, pairs.data(), arial, &index), 0);
    EXPECT_EQ(index, Zqpf::kNoDeviceFont);
    SubstitutionFace timesKey;
    timesKey.face = u"Times";
    ASSERT_EQ(Zqpf::MatchByNameTable(fonts, pairs.data(), timesKey, &index), 0);
    EXPECT_EQ(index, 3);
}

TEST(FontSubstitution, CoverageFollowsTheCodePageAndTheWidths) {
    DeviceFontName font;
    font.first = 0x20;
    font.last = 0x7E;
    // One width per code from 0x20 to 0x7E, 95 in all, indexed by code minus first; 'q' is entry
    // 81.
    font.widths.assign(0x7E - 0x20 + 1, 500);
    font.widths['q' - 0x20] = 0x8000;  // no glyph
    std::u16string plain = u"Hello?";
    EXPECT_TRUE(Zqpf::DeviceFontCovers(font, &plain));
    std::u16string missing = u"quick";
    EXPECT_FALSE(Zqpf::DeviceFontCovers(font, &missing));
    std::u16string beyond = u"caf\u00E9";  // in the code page, past the widths
    EXPECT_FALSE(Zqpf::DeviceFontCovers(font, &beyond));
    std::u16string greek = u"\u03A9";
    // Without widths the code page alone decides: the Greek letter is outside it and fails, while
    // the accented word refused above now passes.
    font.widths.clear();
    EXPECT_FALSE(Zqpf::DeviceFontCovers(font, &greek));
    EXPECT_TRUE(Zqpf::DeviceFontCovers(font, &beyond));
}

}  // namespace

namespace {

TEST(RedText, OnlyASaturatedRedOnOneLineIsACandidate) {
    GLYPHPOS line[2] = {{1, nullptr, {0, 100}}, {2, nullptr, {40, 100}}};
    GLYPHPOS diagonal[2] = {{1, nullptr, {0, 100}}, {2, nullptr, {40, 140}}};
    WCHAR text[] = u"ab";
    WCHAR blanks[] = u" \u3000";
    // The horizontal flag is not set, so the equal y of 100 in both glyph positions has to show
    // that the text is on one line.
    STROBJ s{2, 0, 0, RECTL{0, 0, 80, 120}, line, text};
    struct Case {
        ULONG colour;  // red in the high byte
        bool candidate;
    } cases[] = {{0xFF0000, true},  {0xF00A0A, true},  {0x800000, false},
                 {0xFF8080, false}, {0x00FF00, false}, {0x808080, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Zqpf::IsRedTextCandidate(c.colour, &s), c.candidate) << c.colour;
    STROBJ slanted{2, 0, 0, RECTL{}, diagonal, text};
    EXPECT_FALSE(Zqpf::IsRedTextCandidate(0xFF0000, &slanted));
    // The flag and the colour would both qualify here, so the refusal comes from the text: a space
    // and an ideographic space leave nothing visible to mark.
    STROBJ empty{2, SO_HORIZONTAL, 0, RECTL{}, line, blanks};
    EXPECT_FALSE(Zqpf::IsRedTextCandidate(0xFF0000, &empty));
}

TEST_F(EncoderTest, RedTextGetsABarUnderItsBox) {
    LOGFONTW lf{};
    lf.lfHeight = -100;
    std::u16string face = u"DejaVu Sans";
    // The structure was zeroed and the name is shorter than the field, so it stays NUL-terminated.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    const XFORM identity{1, 0, 0, 1, 0, 0};
    PfRealisedFont* font = PfRealiseFont(lf, identity);
    ASSERT_NE(font, nullptr);
    GLYPHPOS glyphs[1] = {{1, nullptr, {10, 90}}};
    WCHAR text[] = u"a";
    STROBJ s{1, SO_HORIZONTAL, 0, RECTL{10, 0, 70, 101}, glyphs, text};
    ASSERT_EQ(Zqpf::DrawRedTextMarking(&pdev, 3, 0, &s, PfFontObject(font)), 0);
    // Released only after the drawing call, which works with the font object obtained from it.
    PfReleaseFont(font);
    const auto ops = Decoded().operators;
    ASSERT_FALSE(ops.empty());
    // The bar has to be the last thing drawn. ops is a copy of its own, so this reference stays
    // valid.
    const auto& r = ops.back();
    EXPECT_EQ(r.Name(), "Rectangle");
    // Height 101: a bar 5 units thick, 3 above the bottom and 2 below.
    EXPECT_EQ(r.At(0x42).value.numbers, (std::vector<double>{10, 98, 70, 103}));
}

}  // namespace
