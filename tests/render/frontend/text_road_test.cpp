// Text through the whole road: an application's text on the sample printer,
// the engine's fonts, the render plug-in's text output and font download,
// and the job's stream decoded with the tests' font reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/coredriver_render.h"
#include "platform/docevent.h"
#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/machine.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/winddi.h"
#include "platform/winddi_font.h"
#include "sample_road_fixture.h"
#include "support/pclxl_reader.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

// Prints short jobs through GDI calls on a sample printer, then decodes the spooled bytes into
// operators and font downloads and checks what the text turned into. Most tests go through Print,
// which runs one job in a single face and fills the caller's job and font traffic. Tests that mix
// fonts, send escapes or query the context drive the device context themselves. Either way the job
// id is taken after StartDocW and the bytes are read after EndDoc. The last test puts altered font
// files in the machine's Fonts folder before it prints.
const std::u16string kPrinter = u"Larkfield LC-450";

class TextRoad : public SampleRoadTest {
  protected:
    // Prints the pages (each a list of lines) in `face`; the job's stream
    // and its font traffic, decoded.
    void Print(const std::vector<std::vector<std::u16string>>& pages, const char16_t* face,
               pclxl_test::Job* job, pclxl_test::FontTraffic* fonts, LONG escapement = 0) {
        HDC dc = CreateDCW(nullptr, kPrinter.c_str(), nullptr, nullptr);
        // A fatal assertion in here returns from Print only, not from the test that called it.
        // Callers stop through their own size assertions or by asking HasFatalFailure.
        ASSERT_NE(dc, nullptr);
        const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        LOGFONTW lf{};
        // A negative height asks for the em size rather than the cell height. At 600 dpi ten
        // points give MulDiv(10, 600, 72) = 83, so lfHeight is -83.
        lf.lfHeight = -MulDiv(10, dpi, 72);
        lf.lfEscapement = escapement;
        // The terminator is not copied; the zeroed structure supplies it. The face name must
        // therefore stay shorter than the lfFaceName array.
        for (int i = 0; face[i] != 0; ++i) lf.lfFaceName[i] = face[i];
        HFONT font = CreateFontIndirectW(&lf);
        DOCINFOW info{sizeof(DOCINFOW), u"text", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &info), 0);
        // The id is taken while the context still exists, because the bytes are fetched after
        // DeleteDC.
        const DWORD jobId = JobOf(dc);
        for (const auto& lines : pages) {
            ASSERT_GT(StartPage(dc), 0);
            // Font and background mode are set again on each page, so no page relies on what the
            // context kept from the one before.
            SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            // Lines start half an inch down and step by a sixth of an inch. At 600 dpi that is y =
            // 300, 400, 500, which leaves room for the 83-unit em.
            int y = dpi / 2;
            for (const auto& line : lines) {
                ASSERT_TRUE(ExtTextOutW(dc, dpi / 2, y, 0, nullptr, line.data(),
                                        static_cast<UINT>(line.size()), nullptr));
                y += dpi / 6;
            }
            ASSERT_GT(EndPage(dc), 0);
        }
        ASSERT_GT(EndDoc(dc), 0);
        // The context goes first: a font still selected into a device context must not be deleted.
        DeleteDC(dc);
        DeleteObject(font);
        std::string error;
        // The font decoder reads job->stream, so the job has to be decoded before it.
        ASSERT_TRUE(pclxl_test::DecodeJob(JobBytes(jobId), job, &error)) << error;
        ASSERT_TRUE(pclxl_test::DecodeFonts(job->stream, fonts, &error)) << error;
    }
    static std::size_t Distinct(const std::vector<std::vector<std::u16string>>& pages) {
        // The set spans all pages and lines, so a repeated character counts once. Upper and lower
        // case count apart, and the space counts too.
        std::set<char16_t> chars;
        for (const auto& page : pages)
            for (const auto& line : page) chars.insert(line.begin(), line.end());
        return chars.size();
    }
    // Operators of one page (its BeginPage to its EndPage).
    static std::vector<std::string> PageNames(const pclxl_test::Stream& s, std::size_t page) {
        const auto spans = pclxl_test::Pages(s);
        std::vector<std::string> names;
        // The end index is the EndPage operator itself, hence the inclusive bound. A page number
        // the stream does not have makes at() throw.
        for (std::size_t i = spans.at(page).begin; i <= spans.at(page).end; ++i)
            names.push_back(s.operators[i].Name());
        return names;
    }
    static std::size_t Count(const std::vector<std::string>& names, const std::string& name) {
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
    }
};

TEST_F(TextRoad, ATrueTypeFontIsDownloadedOncePerJobAndGrowsWithNewCharacters) {
    // Page 1 brings 28 distinct characters: the 26 small letters, T and the space. Page 2 adds
    // none and page 3 adds nine, so Distinct gives 37.
    const std::vector<std::vector<std::u16string>> pages = {
        {u"The quick brown fox", u"jumps over the lazy dog"},
        {u"the lazy dog", u"The quick fox"},  // nothing new
        {u"JUMPS 0123"},                      // new characters only
    };
    pclxl_test::Job job;
    pclxl_test::FontTraffic fonts;
    Print(pages, u"Liberation Sans", &job, &fonts);
    // Fatal, because the next line takes a reference to the first download.
    ASSERT_EQ(fonts.downloads.size(), 1u);
    const auto& f = fonts.downloads[0];
    EXPECT_EQ(f.technology, 1);
    EXPECT_EQ(f.symbolSet, 590u);
    EXPECT_EQ(f.name, "Liberation Sans:OL");
    EXPECT_EQ(f.characters, 1024u);
    // The header's tables, every checksum right, gdir empty.
    std::vector<std::string> tags;
    for (const auto& t : f.tables) {
        tags.push_back(t.tag);
        EXPECT_TRUE(t.checksumHolds) << t.tag;
    }
    // Vectors are compared, so the order of the tables counts as well as their presence. Tags are
    // four characters long, which is why "cvt " ends in a blank.
    EXPECT_EQ(tags, (std::vector<std::string>{"cvt ", "fpgm", "gdir", "head", "hhea", "hmtx",
                                              "maxp", "prep"}));
    // Every distinct character once, codes 0..n-1, each a real glyph.
    EXPECT_EQ(f.chars.size() - f.componentChars, Distinct(pages));
    for (const auto& c : f.chars) EXPECT_EQ(c.charClass, 0);
    std::size_t outlines = 0;
    for (const auto& c : f.chars) outlines += c.contours > 0 ? 1 : 0;
    // A lower bound of 36, since component characters in the list may have contours of their own
    // and raise the count.
    EXPECT_GE(outlines, Distinct(pages) - 1);  // the space has no outline
    EXPECT_TRUE(f.removed);                    // at the job's end
    // One Text operator for each line: two, two and one over the three pages.
    EXPECT_EQ(fonts.textOperators, 5u);

    // Page 1 downloads the font; page 2 nothing; page 3 only its new characters.
    const auto page1 = PageNames(job.stream, 0), page2 = PageNames(job.stream, 1),
               page3 = PageNames(job.stream, 2);
    EXPECT_EQ(Count(page1, "BeginFontHeader"), 1u);
    EXPECT_EQ(Count(page2, "BeginFontHeader") + Count(page2, "ReadChar"), 0u);
    EXPECT_EQ(Count(page3, "BeginFontHeader"), 0u);
    // Nine characters, not ten: the space in the line was already sent with page 1.
    EXPECT_EQ(Count(page3, "ReadChar"), std::u16string(u"JUMPS0123").size());
    // Together with f.removed above, this shows that the font is removed outside the span of the
    // three pages and stays usable across them.
    EXPECT_EQ(Count(page1, "RemoveFont") + Count(page2, "RemoveFont") + Count(page3, "RemoveFont"),
              0u);
}

TEST_F(TextRoad, PlainHorizontalTextSendsItsAttributesOnce) {
    pclxl_test::Job job;
    pclxl_test::FontTraffic fonts;
    Print({{u"one", u"two words"}}, u"Liberation Mono", &job, &fonts);
    // These pointers lead into job.stream.operators, so the job must stay alive and unchanged
    // while they are used.
    std::vector<const pclxl_test::Operator*> texts;
    std::size_t scales = 0, angles = 0, setFonts = 0;
    for (const auto& op : job.stream.operators) {
        if (op.Name() == "Text") texts.push_back(&op);
        // The comparison adds 0 or 1, so each sum is the number of operators with that name.
        scales += op.Name() == "SetCharScale";
        angles += op.Name() == "SetCharAngle";
        setFonts += op.Name() == "SetFont";
    }
    // Two Text operators against one of each attribute operator below: the second line relies on
    // the state set for the first.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(scales, 1u);
    EXPECT_EQ(angles, 1u);
    EXPECT_EQ(setFonts, 1u);
    // A fixed pitch: one X spacing array of the increment, the last entry 0.
    const auto* x = texts[1]->Find(0xAF);
    ASSERT_NE(x, nullptr);
    // "two words" has nine characters, so the entries run from 0 to 8. The size is checked fatally
    // because entries 7 and 8 are read next.
    ASSERT_EQ(x->value.numbers.size(), 9u);
    EXPECT_GT(x->value.numbers[0], 0);
    EXPECT_EQ(x->value.numbers[0], x->value.numbers[7]);
    EXPECT_EQ(x->value.numbers[8], 0);
    // Horizontal text carries no second spacing array beside the X one.
    EXPECT_EQ(texts[1]->Find(0xB0), nullptr);
}

// Faces, sizes and styles taking turns on a page: each line goes out in its
// own font, under its own name and size, however often the fonts alternate.
TEST_F(TextRoad, FontsTakingTurnsEachKeepTheirOwnNameAndSize) {
    HDC dc = CreateDCW(nullptr, kPrinter.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    struct Face {
        const char16_t* face;
        int points;
        LONG weight;
        const char* name;
    };
    // Entries 0 and 2 share a printed name and differ in size alone, while entry 3 differs from
    // entry 0 by its weight and so by its name. Both name and size are needed to tell the four
    // apart.
    const Face faces[] = {{u"Liberation Sans", 10, FW_NORMAL, "Liberation Sans:OL"},
                          {u"DejaVu Sans", 10, FW_NORMAL, "DejaVu Sans:OL"},
                          {u"Liberation Sans", 14, FW_NORMAL, "Liberation Sans:OL"},
                          {u"Liberation Sans", 10, FW_BOLD, "Liberation Sans Bold:OL:B"}};
    // The fonts are created once and reselected, so a later turn uses the same handle as the first
    // and not a new font of equal description.
    std::vector<HFONT> fonts;
    for (const Face& f : faces) {
        LOGFONTW lf{};
        lf.lfHeight = -MulDiv(f.points, dpi, 72);
        lf.lfWeight = f.weight;
        for (int i = 0; f.face[i] != 0; ++i) lf.lfFaceName[i] = f.face[i];
        fonts.push_back(CreateFontIndirectW(&lf));
    }
    // Font 0 comes back after each of the others, so a size or name left over from the previous
    // font would show. Position 3 is the one line at 14 points.
    const std::vector<int> order = {0, 1, 0, 2, 0, 3, 1, 3, 0};
    DOCINFOW info{sizeof(DOCINFOW), u"text", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &info), 0);
    const DWORD jobId = JobOf(dc);
    ASSERT_GT(StartPage(dc), 0);
    SetBkMode(dc, TRANSPARENT);
    int y = dpi / 2;
    for (int k : order) {
        SelectObject(dc, fonts[k]);
        ASSERT_TRUE(ExtTextOutW(dc, dpi / 2, y, 0, nullptr, u"Turns", 5, nullptr));
        y += dpi / 4;
    }
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    // The last font is still selected, so the context is deleted before the fonts.
    DeleteDC(dc);
    for (HFONT f : fonts) DeleteObject(f);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(JobBytes(jobId), &job, &error)) << error;
    // The font each Text operator is drawn in: the last SetFont before it.
    std::vector<std::pair<std::string, double>> drawn;
    // Stays empty until the first SetFont. A Text before any SetFont would record an empty name
    // and fail the name check.
    std::pair<std::string, double> current;
    for (const auto& op : job.stream.operators) {
        if (op.Name() == "SetFont")
            current = {op.At(0xA8).value.Text(), op.At(0xA6).value.numbers.at(0)};
        if (op.Name() == "Text") drawn.push_back(current);
    }
    ASSERT_EQ(drawn.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // The size is held against the first turn of the same font. For i = 7 the font is 3, first
        // used at position 5, so drawn[7] must equal drawn[5].
        const Face& f = faces[order[i]];
        EXPECT_EQ(drawn[i].first, f.name) << i;
        // The same face at 14 points is drawn bigger than at 10.
        EXPECT_EQ(drawn[i].second,
                  drawn[std::find(order.begin(), order.end(), order[i]) - order.begin()].second)
            << i;
    }
    // At 600 dpi the heights are 117 and 83, a ratio of about 1.41, so 1.3 leaves room for
    // rounding but still tells the sizes apart.
    EXPECT_GT(drawn[3].second, drawn[0].second * 1.3);
}

TEST_F(TextRoad, AVerticalFaceGoesOutAsABitmapFont) {
    pclxl_test::Job job;
    pclxl_test::FontTraffic fonts;
    // A leading @ in a face name asks Windows for the vertical variant of the font.
    Print({{u"AB"}}, u"@DejaVu Sans", &job, &fonts);
    ASSERT_EQ(fonts.downloads.size(), 1u);
    const auto& f = fonts.downloads[0];
    EXPECT_EQ(f.technology, 254);
    EXPECT_EQ(f.symbolSet, 309u);
    EXPECT_GT(f.xResolution, 0u);
    ASSERT_EQ(f.chars.size(), 2u);
    // A minimum of ink per character catches glyphs that were sent as blank bitmaps.
    for (const auto& c : f.chars) EXPECT_GT(c.inkBits, 20u);
    EXPECT_NE(f.name.find(":BM"), std::string::npos);
    // Each SetCharAttributes overwrites the flag, so it reflects the last one in the stream.
    bool writingMode = false;
    for (const auto& op : job.stream.operators)
        if (op.Name() == "SetCharAttributes") writingMode = op.At(0xAD).value.numbers[0] == 1;
    EXPECT_TRUE(writingMode);
}

TEST_F(TextRoad, PassThroughBytesGoWhereTheyWereGiven) {
    HDC dc = CreateDCW(nullptr, kPrinter.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const WORD passThrough = 19;
    // QUERYESCSUPPORT takes the number of the escape in question as its input. Both answers are
    // accepted here; the end of the test checks that the escape then behaved as answered.
    const int supported = ExtEscape(dc, QUERYESCSUPPORT, sizeof passThrough,
                                    reinterpret_cast<const char*>(&passThrough), 0, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"pass", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &info), 0);
    const DWORD jobId = JobOf(dc);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(TextOutW(dc, 100, 100, u"a", 1));
    // The first two bytes are the length, low byte first: 5, for the five bytes of "RAW!\n" behind
    // it. The count expected back is 5, without those two.
    const char bytes[] = {5, 0, 'R', 'A', 'W', '!', '\n'};
    const int passed = ExtEscape(dc, passThrough, sizeof bytes, bytes, 0, nullptr);
    // A length beyond the input is refused.
    const char lying[] = {50, 0, 'x'};
    EXPECT_LE(ExtEscape(dc, passThrough, sizeof lying, lying, 0, nullptr), 0);
    EXPECT_TRUE(TextOutW(dc, 100, 300, u"b", 1));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(JobBytes(jobId), &job, &error)) << error;
    // Data is appended to the name where an operator has some, so one comparison covers both the
    // bytes and their place between the two texts.
    std::vector<std::string> order;
    for (const auto& op : job.stream.operators)
        if (op.Name() == "Text" || op.Name() == "PassThrough")
            order.push_back(op.Name() + (op.data ? ":" + *op.data : ""));
    ASSERT_GE(supported, 0);
    if (supported == 1) {
        EXPECT_EQ(passed, 5);
        EXPECT_EQ(order, (std::vector<std::string>{"Text", "PassThrough:RAW!\n", "Text"}));
    } else {
        EXPECT_EQ(passed, 0);
        EXPECT_EQ(order, (std::vector<std::string>{"Text", "Text"}));
    }
}

TEST_F(TextRoad, ADeviceFontStandsInWhereThePairsSaySo) {
    // The printer's pairs: Liberation Sans is printed with the device font
    // "Norvale Sans" of the model's device data.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &all));
    // Each name ends in a null and one more null ends the list: 15 + 1 + 12 + 1 + 1 = 30
    // characters, or 60 bytes.
    const std::u16string table =
        std::u16string(u"Liberation Sans") + u'\0' + u"Norvale Sans" + u'\0' + u'\0';
    // Counts bytes, not characters, and is used twice: as the length of the table and as the value
    // stored under FontSubTableSize. The two must agree.
    DWORD size = static_cast<DWORD>(table.size() * 2);
    SetPrinterDataExW(printer, u"PrinterDriverData", u"FontSubTable", REG_BINARY,
                      reinterpret_cast<LPBYTE>(const_cast<char16_t*>(table.data())), size);
    SetPrinterDataExW(printer, u"PrinterDriverData", u"FontSubTableSize", REG_DWORD,
                      reinterpret_cast<LPBYTE>(&size), 4);
    // The pairs are stored and the handle closed before Print creates its context, so the job
    // starts with them in place.
    ClosePrinter(printer);

    pclxl_test::Job job;
    pclxl_test::FontTraffic fonts;
    // The second line holds a character the device font's code page lacks;
    // the third goes back to the device font.
    Print({{u"Hello", u"\u03A9mega", u"Hello"}}, u"Liberation Sans", &job, &fonts);
    std::vector<std::string> setFonts;
    std::vector<std::vector<double>> texts;
    for (const auto& op : job.stream.operators) {
        if (op.Name() == "SetFont")
            setFonts.push_back(op.At(0xA8).value.Text() + "/" +
                               std::to_string(static_cast<int>(op.At(0xAA).value.numbers[0])));
        if (op.Name() == "Text") texts.push_back(op.At(0xAB).value.numbers);
    }
    ASSERT_EQ(setFonts.size(), 3u);
    // The device font's name arrives padded with blanks to 16 characters, so the four trailing
    // blanks belong to the comparison.
    EXPECT_EQ(setFonts[0], "Norvale Sans    /1252");
    EXPECT_EQ(setFonts[1], "Liberation Sans:OL/590");
    EXPECT_EQ(setFonts[2], setFonts[0]);
    ASSERT_EQ(texts.size(), 3u);
    // Text in the device font carries the character codes themselves. The middle line is not
    // compared, as its codes belong to the downloaded font.
    EXPECT_EQ(texts[0], (std::vector<double>{'H', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(texts[2], texts[0]);
    // Only the second line's font was downloaded.
    ASSERT_EQ(fonts.downloads.size(), 1u);
    // The Greek capital and the letters m, e, g and a. A letter of "Hello" that the middle line
    // lacks, such as H, must not have been downloaded.
    EXPECT_EQ(fonts.downloads[0].chars.size() - fonts.downloads[0].componentChars, 5u);
}

TEST_F(TextRoad, TheDriversDeviceFontsAreListedAndPrintedAsPrinterText) {
    // The printer context lists the model's device fonts beside the
    // machine's TrueType fonts.
    HDC dc = CreateDCW(nullptr, kPrinter.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    struct Seen {
        std::vector<std::u16string> device;
        BYTE monoPitch = 0;
    } seen;
    // It captures nothing, so that it converts to the plain callback pointer GDI takes; the result
    // travels through the LPARAM instead.
    auto collect = [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM data) -> int {
        auto* s = reinterpret_cast<Seen*>(data);
        if (type == DEVICE_FONTTYPE) {
            s->device.push_back(lf->lfFaceName);
            // The low two bits hold the pitch and the rest the family, so the mask makes the value
            // comparable with FIXED_PITCH.
            if (s->device.back() == u"Kestrel Mono") s->monoPitch = lf->lfPitchAndFamily & 3;
        }
        // A nonzero answer keeps the enumeration going; zero would end it after the first font.
        return 1;
    };
    EnumFontFamiliesW(dc, nullptr, collect, reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(seen.device,
              (std::vector<std::u16string>{u"Norvale Sans", u"Norvale Serif", u"Kestrel Mono"}));
    EXPECT_EQ(seen.monoPitch, FIXED_PITCH);
    Seen one;
    LOGFONTW wanted{};
    // Asked for in small letters and expected back as "Kestrel Mono": the match ignores case, and
    // the listed name keeps the font's own spelling.
    std::u16string mono = u"kestrel mono";
    std::copy(mono.begin(), mono.end(), wanted.lfFaceName);
    wanted.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &wanted, collect, reinterpret_cast<LPARAM>(&one), 0);
    EXPECT_EQ(one.device, (std::vector<std::u16string>{u"Kestrel Mono"}));
    // Another character set than the face's lists nothing.
    Seen other;
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    EnumFontFamiliesExW(dc, &wanted, collect, reinterpret_cast<LPARAM>(&other), 0);
    EXPECT_TRUE(other.device.empty());
    // The screen has no device fonts.
    Seen screen;
    EnumFontFamiliesW(GetDC(nullptr), nullptr, collect, reinterpret_cast<LPARAM>(&screen));
    EXPECT_TRUE(screen.device.empty());
    // A device font's kerning pairs come from the driver, in logical units.
    LOGFONTW sans{};
    // An em of 500 logical units. The kerning amounts checked below hold for this size.
    sans.lfHeight = -500;
    const std::u16string sansName = u"Norvale Sans";
    std::copy(sansName.begin(), sansName.end(), sans.lfFaceName);
    HFONT sansFont = CreateFontIndirectW(&sans);
    HGDIOBJ previous = SelectObject(dc, sansFont);
    // With no array the call answers the number of pairs. It is asserted first so that the array
    // of two fits.
    ASSERT_EQ(GetKerningPairsW(dc, 0, nullptr), 2u);
    KERNINGPAIR pairs[2]{};
    ASSERT_EQ(GetKerningPairsW(dc, 2, pairs), 2u);
    EXPECT_EQ(pairs[0].wFirst, u'A');
    EXPECT_EQ(pairs[0].wSecond, u'V');
    EXPECT_EQ(pairs[0].iKernAmount, -40);
    EXPECT_EQ(pairs[1].iKernAmount, -30);
    // Puts the former font back, since sansFont may not be deleted while it is selected.
    SelectObject(dc, previous);
    DeleteObject(sansFont);
    DeleteDC(dc);

    // Text in the device font reaches the printer as its own text: no font
    // is downloaded, the characters go as they are, at a fixed pitch.
    pclxl_test::Job job;
    pclxl_test::FontTraffic fonts;
    Print({{u"Hello", u"World 42"}, {u"Hello"}}, u"Kestrel Mono", &job, &fonts);
    EXPECT_TRUE(fonts.downloads.empty());
    std::vector<std::string> setFonts;
    std::vector<const pclxl_test::Operator*> texts;
    for (const auto& op : job.stream.operators) {
        if (op.Name() == "SetFont")
            setFonts.push_back(op.At(0xA8).value.Text() + "/" +
                               std::to_string(static_cast<int>(op.At(0xAA).value.numbers[0])));
        if (op.Name() == "Text") texts.push_back(&op);
        // Checked over the whole stream, so a download before or between the pages would fail too.
        EXPECT_NE(op.Name(), "BeginFontHeader");
        EXPECT_NE(op.Name(), "ReadChar");
    }
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->At(0xAB).value.numbers, (std::vector<double>{'H', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(texts[1]->At(0xAB).value.numbers,
              (std::vector<double>{'W', 'o', 'r', 'l', 'd', ' ', '4', '2'}));
    ASSERT_FALSE(setFonts.empty());
    // The number of SetFont operators is left open, for instance one per page; they must merely
    // all name the same font.
    for (const auto& f : setFonts) EXPECT_EQ(f, setFonts[0]);
    EXPECT_EQ(setFonts[0].find("Kestrel"), 0u) << setFonts[0];
    // Ten points at the printer's resolution: the em of the device font.
    const auto* size = [&]() -> const pclxl_test::Attribute* {
        for (const auto& op : job.stream.operators)
            if (op.Name() == "SetFont") return op.Find(0xA6);
        return nullptr;
    }();
    ASSERT_NE(size, nullptr);
    // 600 * 10 / 72 is 83.33, while the height asked for was rounded to 83, hence the tolerance of
    // one unit. The expectation assumes a 600 dpi printer.
    EXPECT_NEAR(size->value.numbers[0], 600.0 * 10 / 72, 1.0);
    // A fixed pitch: one X spacing array of one increment.
    const auto* x = texts[1]->Find(0xAF);
    ASSERT_NE(x, nullptr);
    // "World 42" has eight characters: entries 0 to 6 hold the increment and entry 7 is 0.
    ASSERT_EQ(x->value.numbers.size(), 8u);
    EXPECT_GT(x->value.numbers[0], 0);
    EXPECT_EQ(x->value.numbers[0], x->value.numbers[6]);
    EXPECT_EQ(x->value.numbers[7], 0);
}

TEST_F(TextRoad, APaperOffsetPlacesThePageAgain) {
    HDC dc = CreateDCW(nullptr, kPrinter.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"offset", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &info), 0);
    const DWORD jobId = JobOf(dc);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(TextOutW(dc, 100, 100, u"a", 1));
    const int32_t offset[2] = {50, -20};
    // Seven bytes are one short of the two 32-bit values. The call still answers 1, just as the
    // full eight bytes do below.
    EXPECT_EQ(ExtEscape(dc, 0x5004, 7, reinterpret_cast<const char*>(offset), 0, nullptr), 1);
    EXPECT_EQ(
        ExtEscape(dc, 0x5004, sizeof offset, reinterpret_cast<const char*>(offset), 0, nullptr), 1);
    EXPECT_TRUE(TextOutW(dc, 100, 100, u"b", 1));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    pclxl_test::Job job;
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(JobBytes(jobId), &job, &error)) << error;
    // Between the two texts: a new placement of the page (the clip to the
    // page is already in force, so the state cache sends none).
    std::vector<std::string> between;
    // Turns true at the first Text; the second Text ends the loop, so operators before, after or
    // outside the pair are left out.
    bool inside = false;
    for (const auto& op : job.stream.operators) {
        if (op.Name() == "Text") {
            if (inside) break;
            inside = true;
            continue;
        }
        if (inside) between.push_back(op.Name());
    }
    EXPECT_NE(std::find(between.begin(), between.end(), "SetPageOrigin"), between.end());
}

// ---- Hostile fonts in the machine's Fonts folder -------------------------------------

unsigned Be32At(const std::string& s, size_t at) {
    // Reads four bytes, highest first. The cast to unsigned char matters where char is signed: a
    // byte of 0x80 or more would otherwise spread ones over the higher bits. The caller ensures
    // that at + 3 lies inside the string.
    return (static_cast<unsigned>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<unsigned char>(s[at + 3]);
}
// Writes the lowest byte last and works backwards, so 64 becomes 00 00 00 40. It overwrites in
// place and never lengthens the string.
void PutBe32(std::string& s, size_t at, unsigned v) {
    for (int k = 3; k >= 0; --k, v >>= 8)
        s[at + static_cast<size_t>(k)] = static_cast<char>(v & 0xFF);
}
// Gives the position of a table's directory entry, not of the table. The entries follow a 12-byte
// header, 16 bytes each: tag at 0, checksum at 4, offset at 8, length at 12. An absent tag gives
// npos, and the callers below add to the result directly, so they must ask for a table the font
// has.
size_t DirectoryEntry(const std::string& font, const char* tag) {
    const unsigned tables =
        (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
    for (unsigned i = 0; i < tables; ++i)
        if (font.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
    return std::string::npos;
}

TEST_F(TextRoad, HostileFontsPrintWithoutReadingPastTheirTables) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A font file that cannot be opened gives an empty string; stopping here keeps the edits below
    // off it.
    ASSERT_GT(good.size(), 1000u);
    std::string shortLoca = good;
    PutBe32(shortLoca, DirectoryEntry(shortLoca, "loca") + 12, 64);  // 31 glyphs of 6000
    std::string noCvt = good;
    // Only the tag changes, so the directory keeps its size and its count of tables, but a search
    // for "cvt " finds nothing.
    noCvt.replace(DirectoryEntry(noCvt, "cvt "), 4, "zzzz");
    // The font as the only member of a collection: its offsets move behind the header.
    std::string collection = "ttcf";
    // The explicit length is needed because the literal holds null bytes. With "ttcf" the header
    // is 16 bytes long: the version, a count of one member, and that member's offset, 16.
    collection += std::string("\x00\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x10", 12);
    std::string member = good;
    const unsigned tables =
        (static_cast<unsigned char>(good[4]) << 8) | static_cast<unsigned char>(good[5]);
    for (unsigned i = 0; i < tables; ++i) {
        const size_t at = 12 + 16 * i + 8;
        // Table offsets in a collection count from the start of the file, not of the member, so
        // each one grows by the 16 bytes of the header.
        PutBe32(member, at, Be32At(member, at) + 16);
    }
    collection += member;
    struct Case {
        const char* what;
        std::string bytes;
        const char* file;
    } cases[] = {{"short loca", shortLoca, "short.ttf"},
                 {"no cvt", noCvt, "nocvt.ttf"},
                 {"collection", collection, "one.ttc"}};
    const std::string folder = machine_.root() + "/c/Windows/Fonts";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that the folder holds just this case's font and not the one
        // from the round before.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        {
            // The inner block closes the stream, so the file is complete on disk before Print
            // looks for the font.
            std::ofstream out(folder + "/" + c.file, std::ios::binary);
            out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        }
        pclxl_test::Job job;
        pclxl_test::FontTraffic fonts;
        // Glyphs of the first 31 and far beyond them.
        Print({{u"!\"#$ Hello \u0416\u05D0"}}, u"DejaVu Sans", &job, &fonts);
        // Print's fatal assertions do not leave this test by themselves, and without this the loop
        // would go on with a job that was not decoded.
        if (HasFatalFailure()) return;
        ASSERT_EQ(fonts.downloads.size(), 1u);
        const auto& f = fonts.downloads[0];
        EXPECT_EQ(f.technology, 1);
        if (std::string(c.what) == "no cvt") {
            // The header still counts eight tables, as for an intact font, while the reader finds
            // seven with contents to list.
            EXPECT_EQ(f.numTables, 8u);
            EXPECT_EQ(f.tables.size(), 7u);
        }
        if (std::string(c.what) == "collection") {
            // The bytes of "ttcf" read highest first: the downloaded header keeps the collection's
            // opening tag in its version field.
            EXPECT_EQ(f.sfntVersion, 0x74746366u);
        }
        // The line has eleven distinct characters, one of them the blank. An intact font may thus
        // show one without glyph data, while the shortened table must leave at least five.
        std::size_t empty = 0;
        for (const auto& ch : f.chars) empty += ch.glyphBytes == 0 ? 1 : 0;
        if (std::string(c.what) == "short loca") {
            EXPECT_GE(empty, 5u);  // every glyph past the loca goes out empty
        } else {
            EXPECT_LE(empty, 1u);  // the blank
        }
    }
}

}  // namespace
