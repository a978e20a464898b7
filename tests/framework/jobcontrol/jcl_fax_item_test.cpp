/*
 * Checks the lines a fax job adds to the job header: settings read from the manager's features
 * come first, then the destination lines stored in the block. Most tests ask the item for its
 * lines directly and name the PDL kind themselves, which decides the line end. The last one runs
 * CJclMaker to check where the lines land in a whole header. The job type in the block must be
 * "Fax", or the item writes nothing.
 */
#include "framework/jobcontrol/header_items/jcl_fax_item.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/jobcontrol/jcl_maker.h"
#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

// Makes a new item for each call, so two calls over the same manager and block differ only in the
// kind passed.
std::string Fax(FakeManager& manager, CJobInfoBlock& block, LONG kind) {
    CJclItem_FAX item(&manager, &block);
    return item.MakeLine(kind);
}

}  // namespace

// The order is fixed: resolution, report, send marker, then the stored destinations. The one
// resolution feature makes two lines, so "Fine" gives both RESOLUTION=200 and FARE=FINE.
TEST(JclFaxItem, SettingsInOrderThenDestinations) {
    TestMachine machine;
    FakeManager manager;
    manager.AddFeature("FaxResolution", {}, "Fine");
    manager.AddFeature("FaxPrintReport", {}, "OnError");
    manager.AddFeature("FaxSendMarker", {}, "Off");
    CJobInfoBlock block;
    ASSERT_TRUE(block.SetString(kJobItemJobType, "Fax"));
    // The destinations are stored with bare line feeds. The item has to end each line anew for the
    // PDL kind, or a PostScript header would mix two line ends.
    ASSERT_TRUE(block.SetString(kJobItemFaxJclText,
                                "@PJL SET FAXNUMBER=\"0123\"\n@PJL SET FAXNAME=\"Desk\"\n"));
    EXPECT_EQ(Fax(manager, block, kPdlPclXl),
              "@PJL SET RESOLUTION=200\n"
              "@PJL SET JOBATTR=\"@FARE=FINE\"\n"
              "@PJL SET JOBATTR=\"@TRRE=ONERROR\"\n"
              "@PJL SET JOBATTR=\"@TXHE=OFF\"\n"
              "@PJL SET FAXNUMBER=\"0123\"\n"
              "@PJL SET FAXNAME=\"Desk\"\n");
    // PostScript headers end every line, the stored ones included, with CR LF.
    EXPECT_EQ(Fax(manager, block, kPdlPostScript),
              "@PJL SET RESOLUTION=200\r\n"
              "@PJL SET JOBATTR=\"@FARE=FINE\"\r\n"
              "@PJL SET JOBATTR=\"@TRRE=ONERROR\"\r\n"
              "@PJL SET JOBATTR=\"@TXHE=OFF\"\r\n"
              "@PJL SET FAXNUMBER=\"0123\"\r\n"
              "@PJL SET FAXNAME=\"Desk\"\r\n");
}

// Each row sets a single feature, so the other settings cannot be read and add nothing. An option
// that is not known writes no line; there is no default. "Standard" shares RESOLUTION=200 with
// "Fine" and differs only in FARE, while "Superfine600dpi" changes both, to 600 and ULTRAFINE.
TEST(JclFaxItem, OptionValues) {
    TestMachine machine;
    const struct {
        const char* feature;
        const char* option;  // nullptr: the feature cannot be read
        std::string lines;
    } cases[] = {
        {"FaxResolution", "Standard",
         "@PJL SET RESOLUTION=200\n@PJL SET JOBATTR=\"@FARE=NORMAL\"\n"},
        {"FaxResolution", "Superfine400dpi",
         "@PJL SET RESOLUTION=400\n@PJL SET JOBATTR=\"@FARE=SUPERFINE\"\n"},
        {"FaxResolution", "Superfine600dpi",
         "@PJL SET RESOLUTION=600\n@PJL SET JOBATTR=\"@FARE=ULTRAFINE\"\n"},
        {"FaxResolution", "fine", ""},  // comparisons are case-sensitive
        {"FaxResolution", nullptr, ""},
        {"FaxPrintReport", "Always", "@PJL SET JOBATTR=\"@TRRE=ON\"\n"},
        {"FaxPrintReport", "NoReport", "@PJL SET JOBATTR=\"@TRRE=OFF\"\n"},
        {"FaxPrintReport", "Never", ""},
        {"FaxSendMarker", "On", "@PJL SET JOBATTR=\"@TXHE=ON\"\n"},
        {"FaxSendMarker", "Auto", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + "=" + (c.option ? c.option : "(unreadable)"));
        FakeManager manager;
        if (c.option != nullptr) manager.AddFeature(c.feature, {}, c.option);
        CJobInfoBlock block;
        ASSERT_TRUE(block.SetString(kJobItemJobType, "Fax"));
        EXPECT_EQ(Fax(manager, block, kPdlGwl), c.lines);
    }
}

// A stored line counts only once its line feed is reached. From "A\nB\nC" the lines A and B are
// written, and C is dropped because nothing ends it. No feature is set, so the output holds
// destination lines alone.
TEST(JclFaxItem, DestinationLines) {
    TestMachine machine;
    const struct {
        const char* what;
        const char* text;  // nullptr: item 22 not set
        std::string lines;
    } cases[] = {
        {"not set", nullptr, ""},
        {"empty", "", ""},
        {"no line end", "@PJL SET FAXNUMBER=\"1\"", ""},
        {"last line unterminated", "A\nB\nC", "A\r\nB\r\n"},
        {"empty lines are kept", "A\n\nB\n", "A\r\n\r\nB\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        CJobInfoBlock block;
        ASSERT_TRUE(block.SetString(kJobItemJobType, "Fax"));
        // Null leaves the item unset, which is kept apart from setting it to an empty text. Both
        // give no lines.
        if (c.text != nullptr) {
            ASSERT_TRUE(block.SetString(kJobItemFaxJclText, c.text));
        }
        EXPECT_EQ(Fax(manager, block, kPdlPostScript), c.lines);
    }
}

// A readable feature and a complete destination line are both present, so only the job type can be
// the reason for the empty result.
TEST(JclFaxItem, OtherJobTypesWriteNothing) {
    TestMachine machine;
    FakeManager manager;
    manager.AddFeature("FaxResolution", {}, "Fine");
    for (const char* type : {"NormalPrint", "SecurePrint", "Form", ""}) {
        SCOPED_TRACE(type);
        CJobInfoBlock block;
        // The empty entry stands for a block whose job type is never set by the test.
        if (*type != 0) {
            ASSERT_TRUE(block.SetString(kJobItemJobType, type));
        }
        ASSERT_TRUE(block.SetString(kJobItemFaxJclText, "@PJL SET FAXNUMBER=\"1\"\n"));
        for (LONG kind : {kPdlPostScript, kPdlPclXl, kPdlGwl})
            EXPECT_EQ(Fax(manager, block, kind), "");
    }
}

// Here the maker takes the PDL kind from the "PDLKind" feature, so the item is reached through the
// real sequences.
TEST(JclFaxItem, PlacedInBothSequences) {
    TestMachine machine;
    for (const char* kind : {"PS", "PCL", "GWL"}) {
        SCOPED_TRACE(kind);
        FakeManager manager;
        manager.AddFeature("PDLKind", {}, kind);
        manager.AddFeature("FaxSendMarker", {}, "On");
        CJobInfoBlock block;
        ASSERT_TRUE(block.SetString(kJobItemJobType, "Fax"));
        ASSERT_TRUE(block.SetString(kJobItemFaxJclText, "@PJL SET FAXNUMBER=\"1\"\n"));
        CJclMaker maker(&manager, &block);
        std::string out;
        ASSERT_TRUE(maker.Make(out));
        const std::string lineEnd = std::string(kind) == "PS" ? "\r\n" : "\n";
        const size_t mode = out.find("@PJL JOB MODE=DIRECTFAX");
        // The setting and the destination are searched for as one string, so nothing may stand
        // between them.
        const size_t fax = out.find("@PJL SET JOBATTR=\"@TXHE=ON\"" + lineEnd +
                                    "@PJL SET FAXNUMBER=\"1\"" + lineEnd);
        // This has to come before the comparisons: a failed search gives the largest size_t value,
        // and the check against the JOB line would then pass without a fax line.
        ASSERT_NE(fax, std::string::npos) << out;
        EXPECT_LT(mode, fax);
        EXPECT_LT(fax, out.find("@PJL ENTER LANGUAGE="));
    }
}
