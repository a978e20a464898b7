/*
 * Checks the block of PJL comment lines that CJclItem_PSJOBINFO writes for a PostScript job.
 * FullPrintJob supplies a complete set of options, a test changes or removes some of them, and
 * Block turns the result into text. Value and Keys read that text back, so a case can look at one
 * line or at the order of the keys. The job type comes from the JobType option here, and the job
 * block stays empty.
 */
#include "framework/jobcontrol/header_items/jcl_job_info_comment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

using Options = std::map<std::string, std::string>;

// A print job with every option the block reads.
Options FullPrintJob() {
    return {{"OutputPSLevel", "3"},       {"JobType", "NormalPrint"},  {"Copies", "3"},
            {"Collate", "Off"},           {"DeviceCollate", "True"},   {"BookletLayout", "Off"},
            {"Duplex", "DuplexLongEdge"}, {"OutputColor", "Auto"},     {"MultipleUp", "4Up"},
            {"PageLayout", "Normal"},     {"StapleInMenu", "Staple1"}, {"PunchHoleInMenu", "None"}};
}

std::string Block(const Options& options, LONG kind = kPdlPostScript) {
    FakeManager manager;
    for (const auto& [feature, option] : options) manager.AddFeature(feature, {}, option);
    CJobInfoBlock block;
    CJclItem_PSJOBINFO item(&manager, &block);
    return item.MakeLine(kind);
}

// The value of one key in the block, "" when the key has no line.
std::string Value(const std::string& text, const std::string& key) {
    // The equals sign is part of the search text, so a key does not match a longer one that begins
    // with it. BEGIN and END have no equals sign and cannot be looked up this way.
    const std::string lead = "@PJL COMMENT ZQJOBINFO " + key + "=";
    const size_t at = text.find(lead);
    if (at == std::string::npos) return "";
    const size_t from = at + lead.size();
    return text.substr(from, text.find("\r\n", from) - from);
}

std::vector<std::string> Keys(const std::string& text) {
    std::vector<std::string> keys;
    const std::string lead = "@PJL COMMENT ZQJOBINFO ";
    for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        const size_t from = at + lead.size();
        // The markers have no value, so a key ends at the equals sign or, without one, at the
        // carriage return.
        keys.push_back(text.substr(from, text.find_first_of("=\r", from) - from));
    }
    return keys;
}

}  // namespace

// With Collate Off the three copies count as page copies, so JOBCOPIES is 1 and PAGECOPIES is 3.
// The whole text is compared, which also fixes the order of the lines.
TEST(JclJobInfoComment, WholeBlockOfAPrintJob) {
    TestMachine machine;
    EXPECT_EQ(Block(FullPrintJob()),
              "@PJL COMMENT ZQJOBINFO VERSION=1.3.0\r\n"
              "@PJL COMMENT ZQJOBINFO BEGIN\r\n"
              "@PJL COMMENT ZQJOBINFO PDLTYPE=PDL[POSTSCRIPT]:VERSION[3]\r\n"
              "@PJL COMMENT ZQJOBINFO JOBTYPE=PRINT\r\n"
              "@PJL COMMENT ZQJOBINFO JOBCOPIES=1\r\n"
              "@PJL COMMENT ZQJOBINFO PAGECOPIES=3\r\n"
              "@PJL COMMENT ZQJOBINFO DUPLEXTYPE=DUPLEX\r\n"
              "@PJL COMMENT ZQJOBINFO COLORMODE=COLOR\r\n"
              "@PJL COMMENT ZQJOBINFO NUP=4\r\n"
              "@PJL COMMENT ZQJOBINFO BOOKLETTYPE=TYPE[NOBOOKLET]\r\n"
              "@PJL COMMENT ZQJOBINFO STAPLE=ON\r\n"
              "@PJL COMMENT ZQJOBINFO PUNCH=OFF\r\n"
              "@PJL COMMENT ZQJOBINFO END\r\n");
}

// The other languages get no text at all, not even the markers. In PostScript a missing option
// costs its own line and leaves the frame of VERSION, BEGIN and END standing.
TEST(JclJobInfoComment, OtherLanguagesAndEmptySettings) {
    TestMachine machine;
    EXPECT_EQ(Block(FullPrintJob(), kPdlPclXl), "");
    EXPECT_EQ(Block(FullPrintJob(), kPdlGwl), "");
    // Nothing readable: the version and the markers only.
    EXPECT_EQ(Block({}),
              "@PJL COMMENT ZQJOBINFO VERSION=1.3.0\r\n"
              "@PJL COMMENT ZQJOBINFO BEGIN\r\n"
              "@PJL COMMENT ZQJOBINFO END\r\n");
}

// Fax and form jobs lose the lines for copies, duplex, booklet, staple and punch, though the
// options for them are still set.
TEST(JclJobInfoComment, FaxAndFormJobsLeaveOutPrintLines) {
    TestMachine machine;
    const std::vector<std::string> short_ = {"VERSION",   "BEGIN", "PDLTYPE", "JOBTYPE",
                                             "COLORMODE", "NUP",   "END"};
    for (const auto& [type, value] :
         std::map<std::string, std::string>{{"Fax", "DIRECTFAX"}, {"Form", "FORMREGISTRATION"}}) {
        SCOPED_TRACE(type);
        Options options = FullPrintJob();
        options["JobType"] = type;
        // In a print job this would give JOBCOPIES=3, because DeviceCollate is True; here the line
        // must stay out even so.
        options["Collate"] = "On";
        const std::string text = Block(options);
        EXPECT_EQ(Keys(text), short_);
        EXPECT_EQ(Value(text, "JOBTYPE"), value);
    }
    // An unreadable job type counts as a print job.
    Options options = FullPrintJob();
    // JOBTYPE itself goes missing, but the lines that fax and form jobs lose are still written.
    options.erase("JobType");
    EXPECT_EQ(Keys(Block(options)),
              (std::vector<std::string>{"VERSION", "BEGIN", "PDLTYPE", "JOBCOPIES", "PAGECOPIES",
                                        "DUPLEXTYPE", "COLORMODE", "NUP", "BOOKLETTYPE", "STAPLE",
                                        "PUNCH", "END"}));
}

// Each case starts from the full job and checks one key. Collate On with DeviceCollate True moves
// the 3 to JOBCOPIES; with DeviceCollate False both counts are 1. BookletLayout On gives TUMBLE
// even when Duplex is None or unreadable. With AutoSubsets the threshold is the part after the
// last underscore, so A_B_15 gives 15, and the keyword 20, which has no underscore, gives a type
// without a threshold.
TEST(JclJobInfoComment, LineValues) {
    TestMachine machine;
    const char* kNone = "";  // the key has no line
    const struct {
        Options changes;  // over FullPrintJob; "" removes the option
        const char* key;
        std::string value;
    } cases[] = {
        {{{"JobType", "SecurePrint"}}, "JOBTYPE", "PRINT"},
        // Copies
        {{{"Collate", "On"}, {"DeviceCollate", "True"}}, "JOBCOPIES", "3"},
        {{{"Collate", "On"}, {"DeviceCollate", "True"}}, "PAGECOPIES", "1"},
        {{{"Collate", "On"}, {"DeviceCollate", "False"}}, "JOBCOPIES", "1"},
        {{{"Collate", "On"}, {"DeviceCollate", "False"}}, "PAGECOPIES", "1"},
        {{{"DeviceCollate", ""}}, "JOBCOPIES", kNone},
        {{{"Copies", ""}}, "PAGECOPIES", kNone},
        // Duplex
        {{{"BookletLayout", "On"}, {"Duplex", "None"}}, "DUPLEXTYPE", "TUMBLE"},
        {{{"BookletLayout", "On"}, {"Duplex", ""}}, "DUPLEXTYPE", "TUMBLE"},
        {{{"BookletLayout", ""}, {"Duplex", "None"}}, "DUPLEXTYPE", "SIMPLEX"},
        {{{"Duplex", "DuplexShortEdge"}}, "DUPLEXTYPE", "TUMBLE"},
        {{{"Duplex", ""}}, "DUPLEXTYPE", kNone},
        // Colour
        {{{"OutputColor", "Gray"}}, "COLORMODE", "GRAYSCALE"},
        {{{"OutputColor", "DualColorRed"}}, "COLORMODE", "BICOLOR"},
        {{{"OutputColor", "DualColorYellow"}}, "COLORMODE", "BICOLOR"},
        {{{"OutputColor", "Black"}}, "COLORMODE", "UNICOLOR"},
        {{{"OutputColor", ""}}, "COLORMODE", kNone},
        // Pages per sheet
        {{{"MultipleUp", "16Up"}}, "NUP", "16"},
        {{{"MultipleUp", "Off"}}, "NUP", "1"},
        {{{"MultipleUp", "8Up"}}, "NUP", "1"},
        // Booklet
        {{{"PageLayout", "Booklet"}, {"Divide", "AutoSubsets"}, {"MaxBookletNumber", "Max_20"}},
         "BOOKLETTYPE",
         "TYPE[AUTODIVIDE]:THRESHOLD[20]"},
        {{{"PageLayout", "Booklet"}, {"Divide", "AutoSubsets"}, {"MaxBookletNumber", "A_B_15"}},
         "BOOKLETTYPE",
         "TYPE[AUTODIVIDE]:THRESHOLD[15]"},
        {{{"PageLayout", "Booklet"}, {"Divide", "AutoSubsets"}, {"MaxBookletNumber", "20"}},
         "BOOKLETTYPE",
         "TYPE[AUTODIVIDE]"},
        {{{"PageLayout", "Booklet"}, {"Divide", "AutoSubsets"}}, "BOOKLETTYPE", "TYPE[AUTODIVIDE]"},
        {{{"PageLayout", "Booklet"}, {"Divide", "CustomSubsets"}, {"SheetsPerSubsets", "7"}},
         "BOOKLETTYPE",
         "TYPE[MANUALDIVIDE]:THRESHOLD[7]"},
        {{{"PageLayout", "Booklet"}, {"Divide", "CustomSubsets"}},
         "BOOKLETTYPE",
         "TYPE[MANUALDIVIDE]"},
        {{{"PageLayout", "Booklet"}, {"Divide", "Off"}}, "BOOKLETTYPE", "TYPE[NONEDIVIDE]"},
        {{{"PageLayout", "Booklet"}}, "BOOKLETTYPE", kNone},
        {{{"PageLayout", ""}}, "BOOKLETTYPE", kNone},
        // Finishing
        {{{"StapleInMenu", "Off"}}, "STAPLE", "OFF"},
        {{{"StapleInMenu", ""}}, "STAPLE", kNone},
        {{{"PunchHoleInMenu", "2Holes"}}, "PUNCH", "ON"},
    };
    for (const auto& c : cases) {
        Options options = FullPrintJob();
        std::string trace = c.key;
        for (const auto& [feature, option] : c.changes) {
            trace += " " + feature + "=" + option;
            // An empty text takes the option out of the map, so the item meets an unreadable
            // feature and not an empty value.
            if (option.empty())
                options.erase(feature);
            else
                options[feature] = option;
        }
        SCOPED_TRACE(trace);
        const std::string text = Block(options);
        EXPECT_EQ(Value(text, c.key), c.value);
        // The block is always closed, whatever was left out.
        EXPECT_EQ(Keys(text).back(), "END");
    }
}

// A booklet without a Divide option loses its BOOKLETTYPE line, which would stand between NUP and
// STAPLE. The last four keys show that the lines after the gap are still written.
TEST(JclJobInfoComment, BookletWithoutDivideStillEndsWithFinishing) {
    TestMachine machine;
    Options options = FullPrintJob();
    options["PageLayout"] = "Booklet";
    const std::vector<std::string> keys = Keys(Block(options));
    EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
              (std::vector<std::string>{"NUP", "STAPLE", "PUNCH", "END"}));
}

// The break would end the comment and turn the rest into a PJL command. PAGECOPIES would carry
// this text, so its line is dropped whole; JOBCOPIES is 1 because Collate is Off and does not
// contain it.
TEST(JclJobInfoComment, LineBreakInAnOptionKeepsItsLineOut) {
    TestMachine machine;
    Options options = FullPrintJob();
    options["Copies"] = "3\r\n@PJL SET HOLD=STORE";
    const std::string text = Block(options);
    EXPECT_EQ(text.find("HOLD"), std::string::npos);
    EXPECT_EQ(Value(text, "JOBCOPIES"), "1");
    EXPECT_EQ(Value(text, "PAGECOPIES"), "");
}
