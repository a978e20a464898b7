// The answers of each capability index, computed from a written-down device
// model (mode 1, no store unless a case needs one).

#include "ui/devcaps/devcaps_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devcaps_test_support.h"
#include "platform/devcaps_query.h"
#include "platform/devmode.h"

namespace {

using namespace Zqpf;
using dctest::FakeOption;
using dctest::Paper;

// The fixture's paper list mixes two complete papers, A4 and Letter, with three that each lack one
// thing. Paper lists should therefore count 2 until a test adds entries. Tests change model_
// through list positions, so the order of the options matters: A4 is at 0 and NoId at 1.
class DevCapsAnswersTest : public dctest::PrinterFixture {
  protected:
    DevCapsAnswersTest() {
        FakeOption noFormId = Paper("NoId", "x", 100000, 100000, u"No id", u"NoId");
        noFormId.described.erase("FormID");
        FakeOption noDimension = Paper("NoDim", "70", 0, 0, u"No dim", u"NoDim");
        noDimension.attributes["PaperDimension"] = dctest::Dimension(1, 2);
        // Dropping the last element makes the stored dimension too short to read. Both the paper
        // list and the extents must pass over this option; its tiny 1 by 2 would otherwise become
        // the minimum extent.
        noDimension.attributes["PaperDimension"].pop_back();
        // Only the display name is empty here. The paper stays out of the lists but still counts
        // for the extents, where its 1000 by 1000 is the minimum.
        FakeOption noName = Paper("NoName", "71", 1000, 1000, u"", u"NoName");
        model_.features["PaperSize"] = {
            Paper("A4", "9", 210000, 297000, u"A4 (210 x 297 mm)", u"A4"),
            noFormId,
            Paper("Letter", "1", 215900, 279400, u"Letter", u"Letter"),
            noDimension,
            noName,
        };
        // The paper without a form number is the largest one of the extents.
        model_.features["PaperSize"][1].attributes["PaperDimension"] =
            dctest::Dimension(300000, 431800);
    }

    // Asks twice, as a caller of the capability query would: first without a buffer for the count,
    // then with one of exactly count * elementSize bytes. elementSize is the size of one entry in
    // bytes, not of T: DC_PAPERSIZE uses 8 with LONG, so each paper yields two values. The checks
    // are EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    template <typename T>
    std::vector<T> List(CDevCaps& answer, WORD index, DWORD elementSize, DWORD* count) {
        EXPECT_TRUE(answer.Answer(index, kDevCapsCompute, nullptr, 0, 0, count));
        // The extra element keeps data() on real storage when the count is zero. It is not
        // included in the size passed to Answer, so the list has to fit its exact size, and the
        // resize below removes it again.
        std::vector<T> out(*count * elementSize / sizeof(T) + 1);
        DWORD again = 0;
        EXPECT_TRUE(answer.Answer(index, kDevCapsCompute, out.data(),
                                  static_cast<DWORD>(*count * elementSize), 0, &again));
        EXPECT_EQ(again, *count);
        out.resize(*count * elementSize / sizeof(T));
        return out;
    }

    // Names lie in fixed slots of chars characters, so name i starts at i * chars. The string is
    // read up to the first zero, which means each name must be terminated inside its own slot.
    static std::u16string Slot(const std::vector<char16_t>& names, size_t i, size_t chars) {
        return std::u16string(names.data() + i * chars);
    }
};

TEST_F(DevCapsAnswersTest, UnidrvPapersSkipIncompleteOptionsAndNameByDisplayName) {
    CDevCap_PaperCaps_Uni papers(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT, printer_);
    DWORD count = 0;
    const std::vector<WORD> numbers = List<WORD>(papers, DC_PAPERS, 2, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(numbers, (std::vector<WORD>{9, 1}));
    // Dimensions are kept in thousandths of a millimetre and answered in tenths: 210000 becomes
    // 2100. Width comes before length for each paper.
    const std::vector<LONG> sizes = List<LONG>(papers, DC_PAPERSIZE, 8, &count);
    EXPECT_EQ(sizes, (std::vector<LONG>{2100, 2970, 2159, 2794}));
    const std::vector<char16_t> names = List<char16_t>(papers, DC_PAPERNAMES, 128, &count);
    EXPECT_EQ(Slot(names, 0, 64), u"A4 (210 x 297 mm)");
    EXPECT_EQ(Slot(names, 1, 64), u"Letter");
}

TEST_F(DevCapsAnswersTest, BufferTooSmallGetsTheCountOnly) {
    CDevCap_PaperCaps_Uni papers(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT, printer_);
    // Two names need 2 * 128 = 256 bytes and the buffer has 255. The first name alone would fit,
    // but nothing may be written: the call succeeds, reports 2 and leaves every 0xAB byte in
    // place.
    std::vector<BYTE> buffer(2 * 128 - 1, 0xAB);
    DWORD count = 0;
    ASSERT_TRUE(papers.Answer(DC_PAPERNAMES, kDevCapsCompute, buffer.data(),
                              static_cast<DWORD>(buffer.size()), 0, &count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(buffer, std::vector<BYTE>(2 * 128 - 1, 0xAB));
}

TEST_F(DevCapsAnswersTest, PostScriptPapersUseFormNamesAndAddTheirOwnEntries) {
    // A second entry from the spooler's form 5 ("Legal") after A4, and the
    // custom size last, named like "SpecifySize", sized like the default.
    model_.features["PaperSize"][0].attributes["*dmPaperSize:"] = dctest::Narrow("5");
    model_.features["PaperSize"].push_back(
        Paper("SpecifySize", "256", 0, 0, u"Custom size", u"Custom"));
    // Without a FormID an ordinary paper is dropped, as NoId is. The custom size must still be
    // listed, under number 256.
    model_.features["PaperSize"].back().described.erase("FormID");
    model_.featureAttributes["PaperSize/DefaultOption"] = {"Letter"};
    CDevCap_PaperCaps_PS papers(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT, printer_);
    DWORD count = 0;
    const std::vector<WORD> numbers = List<WORD>(papers, DC_PAPERS, 2, &count);
    EXPECT_EQ(numbers, (std::vector<WORD>{9, 5, 1, 256}));
    // Paper i has its width at 2 * i and its length at 2 * i + 1, so Legal, second in the list, is
    // at 2 and 3, and the custom size, fourth, is at 6 and 7.
    const std::vector<LONG> sizes = List<LONG>(papers, DC_PAPERSIZE, 8, &count);
    EXPECT_EQ(sizes[2], 2159);  // Legal: 215.9 x 355.6 mm
    EXPECT_EQ(sizes[3], 3556);
    EXPECT_EQ(sizes[6], 2159);  // the custom size has the default's size
    EXPECT_EQ(sizes[7], 2794);
    const std::vector<char16_t> names = List<char16_t>(papers, DC_PAPERNAMES, 128, &count);
    // A4 shows its form name here, not the longer display name "A4 (210 x 297 mm)" that the other
    // paper class answers. The custom size keeps its display name.
    EXPECT_EQ(Slot(names, 0, 64), u"A4");
    EXPECT_EQ(Slot(names, 1, 64), u"Legal");
    EXPECT_EQ(Slot(names, 3, 64), u"Custom size");
}

TEST_F(DevCapsAnswersTest, PostScriptWithoutACustomSizeStillAnswersTheNextTime) {
    // Both calls must go to the same object, since the outcome changes between them: with no
    // SpecifySize option the first fails, and the second answers A4 and Letter.
    CDevCap_PaperCaps_PS papers(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT, printer_);
    DWORD count = 0;
    EXPECT_FALSE(papers.Answer(DC_PAPERS, kDevCapsCompute, nullptr, 0, 0, &count));
    EXPECT_TRUE(papers.Answer(DC_PAPERS, kDevCapsCompute, nullptr, 0, 0, &count));
    EXPECT_EQ(count, 2u);
}

TEST_F(DevCapsAnswersTest, UnidrvListEndsWithTheSpoolerFormTheCallerChose) {
    // Forms 119 and 120 of the spooler: the first two added.
    AddForm(u"Label 1", 50000, 30000);
    AddForm(u"Envelope Wide", 250000, 176000);
    DEVMODEW devmode{};
    devmode.dmSize = sizeof(DEVMODEW);
    devmode.dmPaperSize = 120;
    // The model keeps a pointer to this local structure, so the change to dmSize further down is
    // seen without setting it again.
    model_.publicDevmode = &devmode;
    model_.values["PaperSize"] = "A4";
    CDevCap_PaperCaps_Uni papers(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT, printer_);
    DWORD count = 0;
    const std::vector<WORD> numbers = List<WORD>(papers, DC_PAPERS, 2, &count);
    EXPECT_EQ(numbers, (std::vector<WORD>{9, 1, 120}));
    const std::vector<LONG> sizes = List<LONG>(papers, DC_PAPERSIZE, 8, &count);
    EXPECT_EQ(sizes[4], 2500);
    EXPECT_EQ(sizes[5], 1760);
    const std::vector<char16_t> names = List<char16_t>(papers, DC_PAPERNAMES, 128, &count);
    EXPECT_EQ(Slot(names, 2, 64), u"Envelope Wide");
    // The chosen form counts as selected only when answers are computed; in stored-only mode the
    // same DEVMODE gives false.
    EXPECT_TRUE(papers.IsCustomFormSelected(kDevCapsCompute));
    EXPECT_FALSE(papers.IsCustomFormSelected(kDevCapsStoredOnly));

    // A DEVMODE too short to hold its paper number adds nothing.
    devmode.dmSize = 70;
    // In a DEVMODEW dmPaperSize starts at byte 78, so a size of 70 ends before it. The value 120
    // is still in memory, but it must not be read, and the list falls back to its two papers.
    CDevCap_PaperCaps_Uni shortDevmode(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT,
                                       printer_);
    ASSERT_TRUE(shortDevmode.Answer(DC_PAPERS, kDevCapsCompute, nullptr, 0, 0, &count));
    EXPECT_EQ(count, 2u);
}

TEST_F(DevCapsAnswersTest, ExtentsCountEveryDimensionedPaper) {
    CDevCap_xxxExtentCaps extents(&model_, nullptr, S_OK);
    DWORD value = 0;
    ASSERT_TRUE(extents.Answer(DC_MAXEXTENT, kDevCapsCompute, nullptr, 0, 0, &value));
    // Length goes in the high word and width in the low one, in tenths of a millimetre. NoId
    // supplies both, 431800 and 300000, although it has no form number and is missing from the
    // paper list.
    EXPECT_EQ(value, (4318u << 16) | 3000u);
    ASSERT_TRUE(extents.Answer(DC_MINEXTENT, kDevCapsCompute, nullptr, 0, 0, &value));
    EXPECT_EQ(value, (10u << 16) | 10u);  // "NoName", 1 x 1 mm
    // The largest paper A4 alone packs as 0x0B9A0834.
    model_.features["PaperSize"].resize(1);
    // 2970 is 0x0B9A and 2100 is 0x0834, which gives the packed value expected below.
    CDevCap_xxxExtentCaps a4(&model_, nullptr, S_OK);
    ASSERT_TRUE(a4.Answer(DC_MAXEXTENT, kDevCapsCompute, nullptr, 0, 0, &value));
    EXPECT_EQ(value, 0x0B9A0834u);
}

// Bins with the emulation pairs and the hidden bins given by the test.
class TestBins : public CDevCap_InputBinCaps {
  public:
    using CDevCap_InputBinCaps::CDevCap_InputBinCaps;
    // Each pair holds the bin's own number first and then the number applications know it by.
    std::vector<DmePair> pairs;
    std::vector<DWORD> hidden;

  protected:
    // The result tells whether there are pairs at all, so a test that sets none gets false.
    bool LoadDmePairs(std::vector<DmePair>& out) override {
        out = pairs;
        return !out.empty();
    }
    void CollectHiddenBinNumbers(std::vector<DWORD>& out) override { out = hidden; }
};

TEST_F(DevCapsAnswersTest, LongNamesAreCutToTheirSlot) {
    const std::u16string longName(80, u'n');
    model_.features["PaperSize"][0].display = longName;
    FakeOption bin;
    bin.keyword = "Tray1";
    bin.display = longName;
    // 0x101 is 257. This map is written in hexadecimal while the next test uses decimal text, so
    // both notations have to be understood.
    bin.described["*DdmMap:"] = {"0x101"};
    model_.features["InputBin"] = {bin};
    model_.values["PaperTraySelectionMethod"] = "Application";

    CDevCap_PaperCaps_Uni papers(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT, printer_);
    DWORD count = 0;
    const std::vector<char16_t> names = List<char16_t>(papers, DC_PAPERNAMES, 128, &count);
    // A slot of 64 characters holds 63 and the closing zero; the bin names below have 24 and keep
    // 23.
    EXPECT_EQ(Slot(names, 0, 64), longName.substr(0, 63));

    TestBins bins(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    const std::vector<char16_t> binNames = List<char16_t>(bins, DC_BINNAMES, 48, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(Slot(binNames, 0, 24), longName.substr(0, 23));
    const std::vector<WORD> numbers = List<WORD>(bins, DC_BINS, 2, &count);
    EXPECT_EQ(numbers, (std::vector<WORD>{0x101}));
}

TEST_F(DevCapsAnswersTest, BinsFormSourceEmulationPairsAndHiddenBins) {
    // An empty map leaves the *DdmMap: entry out altogether. That is how "Odd" ends up without a
    // number, and it must not appear in any of the expected lists.
    auto bin = [](const std::string& keyword, const std::string& map, const std::u16string& name) {
        FakeOption o;
        o.keyword = keyword;
        o.display = name;
        if (!map.empty()) o.described["*DdmMap:"] = {map};
        return o;
    };
    model_.features["InputBin"] = {bin("Auto", "7", u"Auto"), bin("Tray1", "258", u"Tray 1"),
                                   bin("Tray2", "259", u"Tray 2"), bin("Odd", "", u"Odd"),
                                   bin("Bypass", "260", u"Bypass")};
    FakeOption formSource;
    formSource.keyword = "FormSource";
    formSource.display = u"Form source";
    model_.features["DefaultSource"] = {formSource};

    struct Case {
        const char* method;
        std::vector<DmePair> pairs;
        std::vector<DWORD> hidden;
        std::vector<WORD> numbers;
    };
    // With "Tray" the form source leads the list as 15; with "Application" it is absent. In the
    // third case the pair's 259 is added at the end while the bin's own 259 is removed, turning 7,
    // 258, 259, 260 into 7, 258, 260, 259. Hiding 259 in the last case simply removes it.
    const Case cases[] = {
        {"Tray", {}, {}, {15, 7, 258, 259, 260}},
        {"Application", {}, {}, {7, 258, 259, 260}},
        // Tray 1 is known to applications as 259: the own 259 gives way.
        {"Application", {{258, 259}}, {}, {7, 258, 260, 259}},
        {"Application", {}, {259}, {7, 258, 260}},
    };
    for (const Case& c : cases) {
        model_.values["PaperTraySelectionMethod"] = c.method;
        TestBins bins(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
        bins.pairs = c.pairs;
        bins.hidden = c.hidden;
        DWORD count = 0;
        EXPECT_EQ(List<WORD>(bins, DC_BINS, 2, &count), c.numbers) << c.method;
    }
    model_.values["PaperTraySelectionMethod"] = "Tray";
    TestBins bins(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    DWORD count = 0;
    const std::vector<char16_t> names = List<char16_t>(bins, DC_BINNAMES, 48, &count);
    EXPECT_EQ(Slot(names, 0, 24), u"Form source");
    // Slot 1 belongs to Auto, because the names follow the same order as the numbers in the first
    // case above.
    EXPECT_EQ(Slot(names, 2, 24), u"Tray 1");
}

TEST_F(DevCapsAnswersTest, ResolutionsInOptionOrder) {
    FakeOption dpi300, dpi600, other;
    dpi300.keyword = "DPI300";
    dpi600.keyword = "DPI600";
    other.keyword = "Draft";
    model_.features["Resolution"] = {dpi300, dpi600, other};
    CDevCap_EnumResolutions resolutions(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    DWORD count = 0;
    // Each option gives a horizontal and a vertical value. "Draft" has no number in its keyword
    // and keeps its place as 0, 0, while a model without the feature makes the query fail.
    EXPECT_EQ(List<LONG>(resolutions, DC_ENUMRESOLUTIONS, 8, &count),
              (std::vector<LONG>{300, 300, 600, 600, 0, 0}));
    model_.features.erase("Resolution");
    CDevCap_EnumResolutions none(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    EXPECT_FALSE(none.Answer(DC_ENUMRESOLUTIONS, kDevCapsCompute, nullptr, 0, 0, &count));
}

TEST_F(DevCapsAnswersTest, ScalarAnswers) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> values;
        bool ok;
        DWORD result;  // 77 when left as it was
    };
    // Replaces all model values, so no case inherits settings from the one before. The result
    // starts at 77, which lets a case tell an answer of 0 from one that succeeded without setting
    // anything.
    auto run = [&](CDevCaps& answer, WORD index, const Case& c) {
        model_.values = c.values;
        DWORD result = 77;
        DWORD buffer = 0xEEEEEEEE;
        EXPECT_EQ(answer.Answer(index, kDevCapsCompute, &buffer, sizeof buffer, 0, &result), c.ok)
            << c.name;
        if (c.ok) {
            EXPECT_EQ(result, c.result) << c.name;
        }
        // A scalar answer writes nothing into the caller's buffer.
        EXPECT_EQ(buffer, 0xEEEEEEEEu) << c.name;
    };
    {
        CDevCap_Duplex duplex(&model_, nullptr, S_OK);
        run(duplex, DC_DUPLEX, {"duplex on", {{"DuplexOption", "True"}}, true, 1});
        // The comparison is case-sensitive: "true" counts as off. A missing value is a failure
        // here, unlike the finisher and imager cases below, which succeed and leave the result
        // alone.
        run(duplex, DC_DUPLEX, {"duplex off", {{"DuplexOption", "true"}}, true, 0});
        run(duplex, DC_DUPLEX, {"duplex unknown", {}, false, 0});
    }
    {
        CDevCap_Staple staple(&model_, nullptr, S_OK);
        run(staple, DC_STAPLE, {"no finisher", {{"Finisher", "None"}}, true, 0});
        run(staple, DC_STAPLE, {"finisher", {{"Finisher", "FS1"}}, true, 1});
        run(staple, DC_STAPLE, {"finisher unknown", {}, true, 77});
    }
    {
        CDevCap_ColorDevice color(&model_, nullptr, S_OK);
        run(color, DC_COLORDEVICE, {"mono", {{"pfsst_ImagerType", "Mono"}}, true, 0});
        run(color, DC_COLORDEVICE, {"colour", {{"pfsst_ImagerType", "Color"}}, true, 1});
        run(color, DC_COLORDEVICE, {"imager unknown", {}, true, 77});
    }
    {
        CDevCap_CollateCaps_PS collate(&model_, nullptr, S_OK);
        // All three are set to "False" explicitly because a missing hard disk value counts as
        // present, as the empty case below shows. Turning on the RAM disk alone is then enough for
        // 1.
        const std::map<std::string, std::string> none = {
            {"%MetafileSpooling", "False"}, {"HardDisk", "False"}, {"RamDisk", "False"}};
        run(collate, DC_COLLATE, {"nothing keeps the job", none, true, 0});
        auto ram = none;
        ram["RamDisk"] = "True";
        run(collate, DC_COLLATE, {"RAM disk", ram, true, 1});
        run(collate, DC_COLLATE, {"hard disk taken as present", {}, true, 1});
        DWORD result = 0;
        EXPECT_FALSE(collate.Answer(DC_COLLATE, kDevCapsStoredOnly, nullptr, 0, 0, &result));
    }
    CDevCap_CollateCaps collate(&model_, nullptr, S_OK);
    run(collate, DC_COLLATE, {"collate", {}, true, 1});
    CDevCap_OrientationCaps orientation(&model_, nullptr, S_OK);
    run(orientation, DC_ORIENTATION, {"orientation", {}, true, 90});
    CDevCap_TrueType trueType(&model_, nullptr, S_OK);
    run(trueType, DC_TRUETYPE, {"truetype", {}, true, 7});
    // Without a store these are answered in mode 0 too.
    DWORD result = 0;
    EXPECT_TRUE(trueType.Answer(DC_TRUETYPE, kDevCapsStoredOnly, nullptr, 0, 0, &result));

    CDevCap_NupCaps nup(&model_, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    // There is room for two values but only one is answered, so the 9 must survive.
    DWORD values[2] = {0, 9};
    ASSERT_TRUE(nup.Answer(DC_NUP, kDevCapsCompute, values, sizeof values, 0, &result));
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[1], 9u);
    // Three bytes cannot hold one DWORD. The call still succeeds and leaves the buffer untouched,
    // as with the paper names.
    BYTE tiny[3] = {5, 5, 5};
    ASSERT_TRUE(nup.Answer(DC_NUP, kDevCapsCompute, tiny, sizeof tiny, 0, &result));
    EXPECT_EQ(tiny[0], 5);
}

}  // namespace
