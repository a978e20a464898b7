/*
 * Checks how a binary list of special pages (covers, inserted sheets and page exceptions) becomes
 * an XML job ticket. Small builders lay out the records byte by byte, a fake settings object
 * serves the finished list together with the tables that turn its codes into ticket words, and the
 * tests compare the XML that comes out. Some faults cost a single element and others the whole
 * ticket, and many tests are there to fix which is which. The last ones call the parser and the
 * escaping directly and build a complete job header.
 */
#include "render/pagecontrol/xml_job_ticket.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "render/frontend/fake_settings.h"
#include "render/frontend/settings_doors.h"

namespace {

using Bytes = std::vector<BYTE>;

// The fake settings with the summary and option lists the ticket reads.
class TicketSettings : public rendertest::FakeSettings {
  public:
    Bytes summary;
    // When false, the list cannot be read at all, which differs from a list that is present but
    // empty.
    bool summaryKnown = true;

    HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* size) override {
        if (feature != "SpecialPagesSummary" || !summaryKnown) return E_FAIL;
        if (buffer == nullptr) {
            // As the real settings answer a size query: the size, and the
            // answer of a buffer too small.
            *size = static_cast<DWORD>(summary.size());
            return E_OUTOFMEMORY;
        }
        // A buffer that is too small gets neither bytes nor an updated size.
        if (*size < summary.size()) return E_FAIL;
        std::copy(summary.begin(), summary.end(), buffer);
        *size = static_cast<DWORD>(summary.size());
        return S_OK;
    }
    HRESULT GetOptionNameVector(const std::string& feature, std::list<std::string>& names,
                                DWORD) override {
        const auto it = optionLists.find(feature);
        if (it == optionLists.end()) return E_FAIL;
        // Names are added to the caller's list without clearing it.
        names.insert(names.end(), it->second.begin(), it->second.end());
        return S_OK;
    }

    // The triple of feature, option and attribute is the key, so setting one again replaces its
    // value. Tests use this to spoil a single entry of the tables made in SetUp.
    void Option(const std::string& feature, const std::string& option, const std::string& name,
                const std::string& value) {
        optionAttributes[{feature, option, name}] = {value};
    }
    // An option of a job feature with its code in the code feature.
    void Mapped(const std::string& jobFeature, const std::string& codeFeature,
                const std::string& option, const std::string& code, const std::string& syntax,
                const std::string& value) {
        // The option name links two features: its code is stored under one and its ticket word
        // under the other. Paper type code 2, for example, belongs to "Thick" in SPPaperType, and
        // "Thick" in PaperType gives "cardstock".
        optionLists[jobFeature].push_back(option);
        Option(codeFeature, option, "*Value:", code);
        // An empty syntax leaves the attribute unset, so a lookup finds nothing rather than an
        // empty text.
        if (!syntax.empty()) Option(jobFeature, option, "*JTIKSyntax:", syntax);
        Option(jobFeature, option, "*JTIKValue:", value);
    }
    // For features that keep their list and codes in one place. No ticket value is set; an option
    // that needs one gets it through Option.
    void Named(const std::string& feature, const std::string& option, const std::string& code) {
        optionLists[feature].push_back(option);
        Option(feature, option, "*Value:", code);
    }
};

// Low byte first: 300, which is 0x012C, is stored as 2C 01. Bits above the sixteenth are lost.
void Put16(Bytes& bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<BYTE>(value & 0xFF);
    bytes[at + 1] = static_cast<BYTE>(value >> 8);
}

// Paper of one record. The defaults are codes that SetUp maps, so an untouched Media yields a
// complete paper description. The order of the fields matters, since one test fills them by
// position, with height before width.
struct Media {
    unsigned size = 9;  // A4
    unsigned color = 1;
    unsigned type = 1;
    unsigned inserter = 0;
    unsigned height = 0;
    unsigned width = 0;
};

// Builds a cover record of 14 bytes, kind 1 for the front and 2 for the back. Byte 1 holds the
// record's length, by which a reader finds the next one; bytes 2 and 9 stay zero.
Bytes Cover(BYTE kind, unsigned coverPrint, Media media = {}) {
    Bytes r(14, 0);
    r[0] = kind;
    r[1] = 14;
    Put16(r, 3, media.size);
    r[5] = static_cast<BYTE>(media.color);
    r[6] = static_cast<BYTE>(media.type);
    r[7] = static_cast<BYTE>(coverPrint);
    r[8] = static_cast<BYTE>(media.inserter);
    Put16(r, 10, media.height);
    Put16(r, 12, media.width);
    return r;
}

// Builds an insert record of 17 bytes. The paper codes sit where a cover has them, but the
// inserter code is in byte 7, where a cover keeps its printing code, so the layouts cannot be
// swapped.
Bytes Insert(unsigned option, unsigned sheets, unsigned afterPage, Media media = {}) {
    Bytes r(17, 0);
    r[0] = Zqpf::kSpecialPageInsert;
    r[1] = 17;
    r[2] = static_cast<BYTE>(option);
    Put16(r, 3, media.size);
    r[5] = static_cast<BYTE>(media.color);
    r[6] = static_cast<BYTE>(media.type);
    r[7] = static_cast<BYTE>(media.inserter);
    Put16(r, 9, sheets);
    Put16(r, 11, afterPage);
    Put16(r, 13, media.height);
    Put16(r, 15, media.width);
    return r;
}

// Builds a page exception of 16 bytes. The paper size starts at byte 2, one earlier than in the
// other kinds. There is no place for an inserter code, so the one in media is not used.
Bytes Exception(unsigned first, unsigned last, unsigned duplex, Media media = {}) {
    Bytes r(16, 0);
    r[0] = 4;
    r[1] = 16;
    Put16(r, 2, media.size);
    r[4] = static_cast<BYTE>(media.color);
    r[5] = static_cast<BYTE>(media.type);
    r[6] = static_cast<BYTE>(duplex);
    Put16(r, 8, first);
    Put16(r, 10, last);
    Put16(r, 12, media.height);
    Put16(r, 14, media.width);
    return r;
}

// Puts four header bytes, the first of them the record count, before the records and one zero byte
// after them as the end record, which the count leaves out. One cover thus makes 4 + 14 + 1 = 19
// bytes.
Bytes Summary(const std::vector<Bytes>& records, bool withEnd = true) {
    Bytes bytes(4, 0);
    bytes[0] = static_cast<BYTE>(records.size());
    for (const Bytes& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    if (withEnd) bytes.push_back(0);
    return bytes;
}

class JobTicketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.options["pfsst_JTIK_SpecialPages"] = "ON";
        settings.Mapped("PaperType", "SPPaperType", "Plain", "1", "keyword", "stationery");
        settings.Mapped("PaperType", "SPPaperType", "Thick", "2", "keyword", "cardstock");
        settings.Mapped("PaperColor", "SPPaperColor", "White", "1", "keyword", "white");
        settings.Mapped("Duplex", "Duplex", "None", "0", "keyword", "one-sided");
        settings.Mapped("CoverPrintingOptions", "CoverPrintingOptions", "NoPrint", "0", "keyword",
                        "no-print");
        settings.Mapped("CoverPrintingOptions", "CoverPrintingOptions", "PrintFront", "1",
                        "keyword", "print-front");
        // No ticket syntax: a cover that asks for it has no ticket form.
        settings.Mapped("CoverPrintingOptions", "CoverPrintingOptions", "PrintBoth", "2", "",
                        "print-both");
        settings.Named("SPPaperSize", "A4", "9");
        settings.Option("SPPaperSize", "A4", "*JTIKSyntax:", "integer");
        // Width and height as one pair, in hundredths of a millimetre: 210 by 297 mm.
        settings.Option("SPPaperSize", "A4", "*JTIKValue:", "(21000,29700)");
        // Has no ticket value on purpose, as its dimensions come from the record itself.
        settings.Named("SPPaperSize", "SpecifySize", "256");
        settings.Named("SPTray8Inserter", "Off", "0");
        settings.Named("SPTray8Inserter", "On", "1");
        settings.Named("InsertOptions", "After", "0");
        settings.Named("InsertOptions", "Before", "1");
    }

    // What the header builder gets in front of its header text.
    std::string Ticket(const Bytes& summary) {
        settings.summary = summary;
        // Stands for header text already there, which the ticket must follow without changing it.
        std::string header = "HEAD";
        // Success is expected even when no ticket can be made; the sign of that is a header left
        // as it was, which makes the result here empty.
        EXPECT_TRUE(Zqpf::MakeSpecialPagesTicket(&settings, nullptr, header));
        EXPECT_EQ(header.rfind("HEAD", 0), 0u);
        return header.substr(4);
    }

    // The level-2 group lines of a ticket, in order.
    static std::vector<std::string> Groups(const std::string& ticket) {
        std::vector<std::string> groups;
        size_t at = 0;
        // Deeper lines have a third tab before the bracket and so do not match.
        while ((at = ticket.find("\r\n\t\t<", at)) != std::string::npos) {
            // Steps over the line break, two tabs and the bracket, five characters in all, to the
            // tag's name. A slash there marks a closing tag.
            at += 5;
            if (ticket[at] == '/' || ticket[at] == '\t') continue;
            groups.push_back(ticket.substr(at, ticket.find(' ', at) - at));
        }
        return groups;
    }

    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        // Searching on from the next character would also count overlapping matches. A part that
        // begins with "<" and a name leaves closing tags out.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    TicketSettings settings;
};

}  // namespace

TEST_F(JobTicketTest, FrontCoverTicketIsWholeDocument) {
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "\r\n<jtik version=\"1.0\" vrts-version=\"2.06\" xml:lang=\"en-US\">"
        "\r\n\t<job-template-attributes>"
        "\r\n\t\t<cover-front syntax=\"collection\">"
        "\r\n\t\t\t<cover-type syntax=\"keyword\">print-front</cover-type>"
        "\r\n\t\t\t<media-col syntax=\"collection\">"
        "\r\n\t\t\t\t<media-type syntax=\"keyword\">cardstock</media-type>"
        "\r\n\t\t\t\t<media-color syntax=\"keyword\">white</media-color>"
        "\r\n\t\t\t\t<media-size syntax=\"collection\">"
        "\r\n\t\t\t\t\t<x-dimension syntax=\"integer\">21000</x-dimension>"
        "\r\n\t\t\t\t\t<y-dimension syntax=\"integer\">29700</y-dimension>"
        "\r\n\t\t\t\t</media-size>"
        "\r\n\t\t\t</media-col>"
        "\r\n\t\t</cover-front>"
        "\r\n\t</job-template-attributes>"
        "\r\n</jtik>";
    // Paper type 2 differs from the default, so "cardstock" shows that the code was looked up and
    // not assumed. The comparison covers the whole text, including the order of the elements and
    // the lack of a final line break.
    Media thick;
    thick.type = 2;
    EXPECT_EQ(Ticket(Summary({Cover(1, 1, thick)})), expected);
}

TEST_F(JobTicketTest, PageOverrideValueAndMissingSides) {
    // Pages 3 to 7 become the range of the pages element, while the document range is 1 to 1.
    // Duplex code 0 maps to "one-sided".
    const std::string ticket = Ticket(Summary({Exception(3, 7, 0)}));
    const std::string value =
        "\r\n\t\t<page-overrides syntax=\"1setOf\">"
        "\r\n\t\t\t<value syntax=\"collection\">"
        "\r\n\t\t\t\t<input-documents syntax=\"1setOf\">"
        "\r\n\t\t\t\t\t<value syntax=\"rangeOfInteger\">"
        "\r\n\t\t\t\t\t\t<lower-bound syntax=\"integer\">1</lower-bound>"
        "\r\n\t\t\t\t\t\t<upper-bound syntax=\"integer\">1</upper-bound>"
        "\r\n\t\t\t\t\t</value>"
        "\r\n\t\t\t\t</input-documents>"
        "\r\n\t\t\t\t<pages syntax=\"1setOf\">"
        "\r\n\t\t\t\t\t<value syntax=\"rangeOfInteger\">"
        "\r\n\t\t\t\t\t\t<lower-bound syntax=\"integer\">3</lower-bound>"
        "\r\n\t\t\t\t\t\t<upper-bound syntax=\"integer\">7</upper-bound>"
        "\r\n\t\t\t\t\t</value>"
        "\r\n\t\t\t\t</pages>"
        "\r\n\t\t\t\t<sides syntax=\"keyword\">one-sided</sides>"
        "\r\n\t\t\t\t<media-col syntax=\"collection\">";
    EXPECT_NE(ticket.find(value), std::string::npos) << ticket;

    // An unmapped duplex code loses only its element.
    const std::string unmapped = Ticket(Summary({Exception(3, 7, 5)}));
    EXPECT_NE(unmapped.find("<pages "), std::string::npos);
    EXPECT_EQ(unmapped.find("<sides"), std::string::npos);
}

TEST_F(JobTicketTest, ConsecutiveSetsShareOneGroupAndCoversStandAlone) {
    // The first two inserts share a group, the exception ends it, and the third insert has to open
    // another. Two front covers in a row still get a group each. Three inserts in two groups give
    // the counts checked below.
    const std::string ticket = Ticket(Summary({Insert(0, 1, 2), Insert(0, 2, 5), Exception(1, 2, 0),
                                               Insert(0, 1, 9), Cover(1, 0), Cover(1, 0)}));
    EXPECT_EQ(Groups(ticket),
              (std::vector<std::string>{"insert-sheet", "page-overrides", "insert-sheet",
                                        "cover-front", "cover-front"}));
    EXPECT_EQ(Count(ticket, "<insert-count"), 3u);
    EXPECT_EQ(Count(ticket, "</insert-sheet>"), 2u);
}

TEST_F(JobTicketTest, BookletLeavesOutBackCoverAfterAnotherEntry) {
    struct Case {
        const char* layout;
        const char* finishing;
        std::vector<Bytes> records;
        std::vector<std::string> groups;
    };
    // Either the layout or a folding finish is enough to make the job a booklet. The third case
    // shows that the entry in front of the back cover need not be a front cover; any earlier entry
    // will do.
    const std::vector<Case> cases = {
        {"On", "None", {Cover(1, 0), Cover(2, 0)}, {"cover-front"}},
        {"Off", "Fold", {Cover(1, 0), Cover(2, 0)}, {"cover-front"}},
        {"Off", "FoldAndStaple", {Insert(0, 1, 1), Cover(2, 0)}, {"insert-sheet"}},
        {"Off", "None", {Cover(1, 0), Cover(2, 0)}, {"cover-front", "cover-back"}},
        // A back cover that opens the list is always written.
        {"On", "None", {Cover(2, 0)}, {"cover-back"}},
    };
    for (const Case& c : cases) {
        // Both options are set for each case, so nothing carries over from the one before.
        settings.options["BookletLayout"] = c.layout;
        settings.options["BookletFinishing"] = c.finishing;
        EXPECT_EQ(Groups(Ticket(Summary(c.records))), c.groups) << c.layout << " " << c.finishing;
    }
}

TEST_F(JobTicketTest, InsertBeforeIsWrittenAfterPageZero) {
    // Insert option 1 is "Before". The page number 12 in the record is then not used and 0 is
    // written, while the sheet count of 3 is kept.
    const std::string before = Ticket(Summary({Insert(1, 3, 12)}));
    EXPECT_NE(before.find("\r\n\t\t\t\t<insert-after-page-number syntax=\"integer\">0<"),
              std::string::npos);
    EXPECT_NE(before.find("<insert-count syntax=\"integer\">3<"), std::string::npos);
    const std::string after = Ticket(Summary({Insert(0, 3, 12)}));
    EXPECT_NE(after.find("<insert-after-page-number syntax=\"integer\">12<"), std::string::npos);
}

TEST_F(JobTicketTest, InserterOnGivesOnlyInterposer) {
    Media inserter;
    // Code 1 is "On". The expected text closes the collection right after the media type, so
    // colour and size must be missing although the record has codes for both.
    inserter.inserter = 1;
    const std::string ticket = Ticket(Summary({Cover(1, 0, inserter)}));
    EXPECT_NE(ticket.find("\r\n\t\t\t<media-col syntax=\"collection\">"
                          "\r\n\t\t\t\t<media-type syntax=\"name\">interposer</media-type>"
                          "\r\n\t\t\t</media-col>"),
              std::string::npos)
        << ticket;
}

TEST_F(JobTicketTest, CustomSizeIsWrittenInHundredthsOfMillimetre) {
    Media custom;
    // Code 256 is "SpecifySize", so the record's own dimensions count. They are in tenths of a
    // millimetre and are multiplied by ten: 2100 becomes 21000. Width goes to x and height to y.
    custom.size = 256;
    custom.width = 2100;
    custom.height = 2970;
    const std::string ticket = Ticket(Summary({Cover(1, 0, custom)}));
    EXPECT_NE(ticket.find("<x-dimension syntax=\"integer\">21000</x-dimension>"
                          "\r\n\t\t\t\t\t<y-dimension syntax=\"integer\">29700</y-dimension>"),
              std::string::npos)
        << ticket;
}

TEST_F(JobTicketTest, PaperSizeWithoutUsableTicketValueLosesMediaSize) {
    // The pair needs both brackets and both numbers, and each value here breaks one of these
    // rules. The loss stops at the size: the colour is still written.
    for (const char* value : {"21000,29700", "(21000)", "(21000,29700"}) {
        settings.Option("SPPaperSize", "A4", "*JTIKValue:", value);
        const std::string ticket = Ticket(Summary({Cover(1, 0)}));
        EXPECT_NE(ticket.find("<media-color"), std::string::npos) << value;
        EXPECT_EQ(ticket.find("media-size"), std::string::npos) << value;
    }
    Media unknown;
    // No option has code 77, which must have the same effect as a size without a usable value.
    unknown.size = 77;
    EXPECT_EQ(Ticket(Summary({Cover(1, 0, unknown)})).find("media-size"), std::string::npos);
}

TEST_F(JobTicketTest, CoverWithoutTicketFormDropsWholeTicket) {
    // Code 2 has an option without a ticket syntax, and code 9 has no option at all. Unlike a lost
    // paper size, either one takes the whole ticket with it, even the valid insert written before
    // the cover.
    EXPECT_EQ(Ticket(Summary({Insert(0, 1, 1), Cover(1, 2)})), "");
    EXPECT_EQ(Ticket(Summary({Cover(1, 9)})), "");
}

TEST_F(JobTicketTest, SwitchMustReadExactlyOn) {
    const Bytes summary = Summary({Cover(1, 0)});
    // Shows that the summary does give a ticket, so the empty results below can only come from the
    // switch.
    EXPECT_NE(Ticket(summary), "");
    // The comparison is case-sensitive, and a switch that is not set counts as off.
    settings.options["pfsst_JTIK_SpecialPages"] = "On";
    EXPECT_EQ(Ticket(summary), "");
    settings.options.erase("pfsst_JTIK_SpecialPages");
    EXPECT_EQ(Ticket(summary), "");
}

TEST_F(JobTicketTest, UnreadableOrMalformedSummaryGivesNoTicket) {
    Bytes zeroLength = Summary({Cover(1, 0)});
    // Byte 5 is the length of the first record, one past its kind at 4. A reader that accepted
    // zero would stay on the same record forever.
    zeroLength[5] = 0;
    // The cover is complete and ends exactly where the data ends. Without an end record the list
    // still counts as malformed.
    Bytes reachesEnd = Summary({Cover(1, 0)}, false);
    Bytes truncated = Summary({Insert(0, 1, 1)}, false);
    // A full insert would end at 4 + 17 = 21 bytes, so just its last byte is missing.
    truncated.resize(4 + 16);
    Bytes unknownKind = Summary({Cover(1, 0)});
    // Goes in front of the end byte. The length of 2 is consistent, so kind 5 is the one thing
    // wrong with this record.
    unknownKind.insert(unknownKind.end() - 1, {5, 2});
    Bytes longStep = Summary({Cover(1, 0)});
    // The whole summary has 19 bytes, so a step of 200 would leave it.
    longStep[5] = 200;
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"count only", {1, 0, 0, 0}},
        {"end first", {1, 0, 0, 0, 0, 1, 14}},
        {"zero length", zeroLength},
        {"no end record", reachesEnd},
        {"record cut short", truncated},
        {"unknown kind", unknownKind},
        {"length past end", longStep},
    };
    for (const auto& [name, bytes] : cases) EXPECT_EQ(Ticket(bytes), "") << name;

    settings.summaryKnown = false;
    EXPECT_EQ(Ticket(Summary({Cover(1, 0)})), "");
}

TEST(SpecialPagesSummaryTest, DecodesFieldsOfEveryKind) {
    // The size, height and width do not fit in one byte, so a field read from one byte or in the
    // wrong order would show.
    Media media{300, 4, 5, 1, 2970, 2100};
    Bytes cover = Cover(2, 7, media);
    // The parser must move on by the length in the record, not by the 14 bytes it uses. Otherwise
    // the filler would be taken for the next record.
    cover[1] = 20;  // a longer record: its tail is not read
    cover.resize(20, 0xEE);
    const Bytes summary =
        Summary({cover, Insert(1, 513, 258, media), Exception(10, 600, 2, media)});
    std::vector<Zqpf::SpecialPageEntry> entries;
    // The returned count leaves out the end record, while the vector includes it: three against
    // four entries.
    ASSERT_EQ(
        Zqpf::ParseSpecialPagesSummary(summary.data(), static_cast<DWORD>(summary.size()), entries),
        3u);
    ASSERT_EQ(entries.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].paperSizeCode, 300) << i;
        EXPECT_EQ(entries[i].paperColorCode, 4) << i;
        EXPECT_EQ(entries[i].paperTypeCode, 5) << i;
        EXPECT_EQ(entries[i].customHeight, 2970) << i;
        EXPECT_EQ(entries[i].customWidth, 2100) << i;
    }
    EXPECT_EQ(entries[0].kind, 2);
    EXPECT_EQ(entries[0].coverPrintCode, 7);
    EXPECT_EQ(entries[0].inserterCode, 1);
    EXPECT_EQ(entries[1].insertOptionCode, 1);
    EXPECT_EQ(entries[1].sheetCount, 513);
    EXPECT_EQ(entries[1].insertAfterPage, 258);
    EXPECT_EQ(entries[1].inserterCode, 1);
    EXPECT_EQ(entries[2].firstPage, 10);
    EXPECT_EQ(entries[2].lastPage, 600);
    EXPECT_EQ(entries[2].duplexCode, 2);
    // An exception has no inserter byte, so a special value marks the code as absent. Zero would
    // not do, since it is a real code, "Off".
    EXPECT_EQ(entries[2].inserterCode, Zqpf::kNoInserterCode);
    EXPECT_EQ(entries[3].kind, Zqpf::kSpecialPageEnd);

    // Bytes after the end record are ignored.
    Bytes trailing = summary;
    trailing.push_back(9);
    EXPECT_EQ(Zqpf::ParseSpecialPagesSummary(trailing.data(), static_cast<DWORD>(trailing.size()),
                                             entries),
              3u);
}

TEST_F(JobTicketTest, DescriptionTextsAreEscapedAndLoseControlCharacters) {
    // The five markup characters become entities, while 0x01, the line break and 0x7F vanish
    // without a replacement.
    EXPECT_EQ(Zqpf::XmlEscape("a&b<c>d\"e'f\x01g\r\n\x7Fh"), "a&amp;b&lt;c&gt;d&quot;e&apos;fgh");
    // Unescaped, this value would close its element early and add another one.
    settings.Option("PaperColor", "White", "*JTIKValue:", "</media-color><evil/>\r\n");
    // The syntax ends up inside a quoted attribute, so the quote has to be escaped too, or the
    // text after it would become a second attribute.
    settings.Option("PaperColor", "White", "*JTIKSyntax:", "k\" x=\"1");
    // The pair is split at the comma and both halves have to come out escaped.
    settings.Option("SPPaperSize", "A4", "*JTIKValue:", "(2&1,<3>)");
    const std::string ticket = Ticket(Summary({Cover(1, 0)}));
    EXPECT_NE(ticket.find("<media-color syntax=\"k&quot; x=&quot;1\">&lt;/media-color&gt;&lt;"
                          "evil/&gt;</media-color>"),
              std::string::npos)
        << ticket;
    EXPECT_NE(ticket.find(">2&amp;1</x-dimension>"), std::string::npos);
    EXPECT_NE(ticket.find(">&lt;3&gt;</y-dimension>"), std::string::npos);
}

TEST_F(JobTicketTest, JobHeaderCarriesTicketInFront) {
    settings.summary = Summary({Cover(1, 0)});
    settings.options["PDLKind"] = "PCL";
    Zqpf::CJobInfoBlock jobInfo;
    rendertest::FakeOwner owner;
    owner.manager = &settings;
    owner.jobInfo = &jobInfo;
    BYTE* buffer = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(Zqpf::BuildJobHeader(&owner, &buffer, &length, 1, nullptr));
    // The length is passed because the buffer is not taken to end in a zero. The copy must be made
    // before the buffer, which the caller owns and frees with delete[], is gone.
    const std::string header(reinterpret_cast<const char*>(buffer), length);
    delete[] buffer;
    // Searching backwards from position 0 can only match at the very start, so nothing may come
    // before the ticket.
    EXPECT_EQ(header.rfind("<?xml ", 0), 0u);
    const size_t end = header.find("</jtik>");
    ASSERT_NE(end, std::string::npos);
    // The closing tag is 7 characters long, so end + 7 is the first position after the ticket.
    EXPECT_GT(header.size(), end + 7);  // the job-control lines follow
}
