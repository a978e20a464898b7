/*
 * Checks the PJL text that frames a print job, first single lines, then whole headers and
 * trailers. The item tests build one item and ask it for its line; the maker tests put features
 * into a manager and strings into a job info block, then let CJclMaker assemble the text. The page
 * language, read from PDLKind, settles the line ending and the closing ENTER LANGUAGE line.
 * Headers are compared as one string, so the order of the lines counts as much as their wording,
 * which is why the clock lines are cut out first.
 */
#include "framework/jobcontrol/jcl_maker.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/devicemodel/manager_over_text.h"
#include "framework/jobcontrol/header_items/jcl_frame_items.h"
#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

// The hex escape ends at the percent sign, which is no hex digit. The sequence has no line end, so
// the next command follows it on the same line.
const std::string kUel = "\x1B%-12345X";

// The header without its date and time comments, which follow the clock
// (the first one stands right behind the universal exit).
std::string WithoutClockLines(std::string header) {
    for (const char* comment : {"@PJL COMMENT DATE=", "@PJL COMMENT TIME="}) {
        // The search starts again from the front after each cut and ends because every pass
        // removes one match.
        for (size_t at = header.find(comment); at != std::string::npos; at = header.find(comment)) {
            // Cutting from the match rather than from the start of its line keeps the universal
            // exit in front of the date comment. The cut runs through the newline, so it takes a
            // CR before it as well; without a newline it takes the rest of the text.
            const size_t end = header.find('\n', at);
            header.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        }
    }
    return header;
}

std::string Header(FakeManager& manager, CJobInfoBlock& block) {
    CJclMaker maker(&manager, &block);
    std::string out;
    EXPECT_TRUE(maker.Make(out));
    return WithoutClockLines(out);
}

}  // namespace

TEST(JclFrameItems, FixedLines) {
    TestMachine machine;
    CJobInfoBlock block;
    CJclItem_UEL uel(nullptr, &block);
    // The exit sequence is the same for all three kinds, with no CR or LF added.
    for (LONG kind : {kPdlPostScript, kPdlPclXl, kPdlGwl}) EXPECT_EQ(uel.MakeLine(kind), kUel);

    // PostScript lines end in CR LF, the other kinds in a bare LF. The same split returns in the
    // headers and the trailers below.
    CJclItem_EOJ eoj(nullptr, &block);
    EXPECT_EQ(eoj.MakeLine(kPdlPostScript), "@PJL EOJ\r\n");
    EXPECT_EQ(eoj.MakeLine(kPdlGwl), "@PJL EOJ\n");

    CJclItem_LANGUAGE language(nullptr, &block);
    EXPECT_EQ(language.MakeLine(kPdlPostScript), "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n");
    EXPECT_EQ(language.MakeLine(kPdlPclXl), "@PJL ENTER LANGUAGE=PCLXL\n");
    EXPECT_EQ(language.MakeLine(kPdlGwl), "@PJL ENTER LANGUAGE=GWL\n");

    const struct {
        const char* jobType;
        const char* line;
    } modes[] = {{"Fax", "@PJL JOB MODE=DIRECTFAX\n"},
                 {"NormalPrint", "@PJL JOB MODE=PRINTER\n"},
                 {"SecurePrint", "@PJL JOB MODE=PRINTER\n"},
                 {"Form", "@PJL JOB MODE=PRINTER\n"}};
    // The block is reused, so each pass overwrites the job type before a new item is built on it.
    // Of these four types just Fax leaves PRINTER mode.
    for (const auto& m : modes) {
        SCOPED_TRACE(m.jobType);
        block.SetString(kJobItemJobType, m.jobType);
        CJclItem_JOBMODE mode(nullptr, &block);
        EXPECT_EQ(mode.MakeLine(kPdlPclXl), m.line);
    }
}

// The document monitor's id wins when UseDocumentMonitor is On and that id is present; otherwise
// JobID is used. With On, DM-1 and J-7 the line carries DM-1, with Off it carries J-7. An empty or
// unreadable JobID then leaves no line at all.
TEST(JclFrameItems, ClientIdentifierPrefersTheDocumentMonitor) {
    TestMachine machine;
    const struct {
        const char* what;
        const char* monitor;  // null: unreadable
        const char* docMonJobId;
        const char* jobId;  // null: unreadable
        const char* expected;
    } cases[] = {
        {"monitor off, no job id", "Off", "DM-1", "", ""},
        {"monitor off", "Off", "DM-1", "J-7", "@PJL SET JOBATTR=\"@JCID=J-7\"\n"},
        {"monitor wins", "On", "DM-1", "J-7", "@PJL SET JOBATTR=\"@JCID=DM-1\"\n"},
        {"monitor without its id", "On", "", "J-7", "@PJL SET JOBATTR=\"@JCID=J-7\"\n"},
        {"nothing readable", nullptr, "DM-1", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        // A null entry leaves the feature out of the manager, which is how the table expresses an
        // unreadable option, as opposed to an empty one.
        if (c.monitor != nullptr) manager.AddFeature("UseDocumentMonitor", {}, c.monitor);
        if (c.jobId != nullptr) manager.AddFeature("JobID", {}, c.jobId);
        CJobInfoBlock block;
        if (*c.docMonJobId != 0) block.SetString(kJobItemDocMonJobId, c.docMonJobId);
        CJclItem_JCID item(&manager, &block);
        std::string out;
        // MakeLine has to run before Write, which puts out the prepared line and reports whether
        // there was one.
        item.MakeLine(kPdlGwl);
        EXPECT_EQ(item.Write(out), *c.expected != 0);
        EXPECT_EQ(out, c.expected);
    }
}

// The three steps share one manager and one block, so settings carry over from step to step: the
// fax job type set for the last one would change the earlier headers if the order were swapped.
TEST(JclMaker, HeaderFrameOfEachKind) {
    TestMachine machine;
    FakeManager manager;
    manager.AddFeature("JobID", {}, "J-7");
    CJobInfoBlock block;
    // Without a user name the frame stands alone.
    block.SetString(kJobItemUserName, "");

    manager.AddFeature("PDLKind", {"PS", "PCL", "GWL"}, "PS");
    EXPECT_EQ(Header(manager, block), kUel +
                                          "@PJL JOB MODE=PRINTER\r\n"
                                          "@PJL SET JOBATTR=\"@JCID=J-7\"\r\n"
                                          "@PJL SET JOBATTR=\"@NLPP=1\"\r\n"
                                          "@PJL COMMENT ZQJOBINFO VERSION=1.3.0\r\n"
                                          "@PJL COMMENT ZQJOBINFO BEGIN\r\n"
                                          "@PJL COMMENT ZQJOBINFO END\r\n"
                                          "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n");

    // With GWL the ZQJOBINFO comments are gone and a RENDERMODE line stands between the job mode
    // and the identifier.
    manager.SetCurrent("PDLKind", "GWL");
    EXPECT_EQ(Header(manager, block), kUel +
                                          "@PJL JOB MODE=PRINTER\n"
                                          "@PJL SET RENDERMODE=GRAYSCALE\n"
                                          "@PJL SET JOBATTR=\"@JCID=J-7\"\n"
                                          "@PJL SET JOBATTR=\"@NLPP=1\"\n"
                                          "@PJL ENTER LANGUAGE=GWL\n");

    // A fax job switches the job mode; the identifier is written all the same.
    block.SetString(kJobItemJobType, "Fax");
    manager.SetCurrent("PDLKind", "PCL");
    EXPECT_EQ(Header(manager, block), kUel +
                                          "@PJL JOB MODE=DIRECTFAX\n"
                                          "@PJL SET JOBATTR=\"@JCID=J-7\"\n"
                                          "@PJL SET JOBATTR=\"@NLPP=1\"\n"
                                          "@PJL ENTER LANGUAGE=PCLXL\n");
}

TEST(JclMaker, TrailerOfEachKind) {
    TestMachine machine;
    const struct {
        const char* kind;
        const char* lineEnd;
    } kinds[] = {{"PS", "\r\n"}, {"PCL", "\n"}, {"GWL", "\n"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        FakeManager manager;
        manager.AddFeature("PDLKind", {}, k.kind);
        CJobInfoBlock block;
        CJclMaker maker(&manager, &block);
        // Starting from text that is already there shows that the trailer is appended and the page
        // data survives.
        std::string out = "page data";
        EXPECT_TRUE(maker.MakeTrailer(out));
        EXPECT_EQ(out, "page data" + kUel + "@PJL EOJ" + k.lineEnd);
    }
}

TEST(JclMaker, WithoutAKnownLanguageNothingIsWritten) {
    TestMachine machine;
    CJobInfoBlock block;
    // PDLKind is matched as a whole word and with its case: "ps" and "PCL6" are as unknown as a
    // missing feature, which the empty entry stands for.
    for (const char* kind : {"", "ps", "PCL6"}) {
        SCOPED_TRACE(kind);
        FakeManager manager;
        if (*kind != 0) manager.AddFeature("PDLKind", {}, kind);
        CJclMaker maker(&manager, &block);
        EXPECT_EQ(maker.GetPdlKind(), kPdlUnknown);
        std::string out;
        EXPECT_FALSE(maker.Make(out));
        // Both calls share one string, so the check after them covers a partial write by either.
        EXPECT_FALSE(maker.MakeTrailer(out));
        EXPECT_EQ(out, "");
    }
    // The base maker differs from a maker with an unknown language: it reports success, yet it
    // writes nothing either.
    CJclMakerBase base;
    std::string out;
    EXPECT_TRUE(base.Make(out));
    EXPECT_TRUE(base.MakeTrailer(out));
    EXPECT_EQ(out, "");
}

TEST(JclMaker, HeaderOverADeviceModelManager) {
    dmtest::SettingsOverText printer;
    printer.Start(dmtest::PickOne("PDLKind", "PCL", {"PS", "PCL", "GWL"}));
    CJobInfoBlock block;
    // The block and the maker are given the same manager, so both work from the same settings.
    block.SetDeviceModelMgr(&printer.manager());
    block.SetString(kJobItemUserName, "");
    CJclMaker maker(&printer.manager(), &block);
    EXPECT_EQ(maker.GetPdlKind(), kPdlPclXl);
    std::string out;
    EXPECT_TRUE(maker.Make(out));
    // The date is looked for before the clock lines are removed, since the comparison below could
    // not tell that it was missing.
    EXPECT_NE(out.find("@PJL COMMENT DATE="), std::string::npos) << out;
    EXPECT_EQ(WithoutClockLines(out), kUel +
                                          "@PJL JOB MODE=PRINTER\n"
                                          "@PJL SET JOBATTR=\"@TRCH=ON\"\n"
                                          "@PJL SET RENDERMODE=GRAYSCALE\n"
                                          "@PJL SET JOBATTR=\"@NLPP=1\"\n"
                                          "@PJL SET SLIPSHEET=OFF\n"
                                          "@PJL ENTER LANGUAGE=PCLXL\n");
}
