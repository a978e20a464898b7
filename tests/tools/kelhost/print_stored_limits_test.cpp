// A setting kept outside the job's DEVMODE whose stored value lies outside
// its feature's limits, as a user meets it: written into the printer's data
// in one process, listed by a second, printed by a third.  It is read as
// the feature's default, and every process that reads it says so.

#include <gtest/gtest.h>

#include <string>

#include "print_job_support.h"
#include "support/sample_printer_test.h"

namespace {

using printjob::kPrinter;

class StoredLimitsTest : public SamplePrinterTest {
  protected:
    // Prints one page; answers the run and the dump of its job.
    ProcessResult Print(std::string* dump) {
        const std::string script = machine_.root() + "/zoom.kds";
        const std::string out = machine_.root() + "/zoom.prn";
        printjob::WriteFile(script, "page\nrectangle 10 10 500 500\nline 0 0 100 100\n");
        ProcessResult r = Kelhost({"print", kPrinter, script, "-o", out});
        const ProcessResult d = Kelhost({"pxl", "dump", out});
        *dump = d.out;
        return r;
    }
};

TEST_F(StoredLimitsTest, AStoredValueOutsideItsLimitsIsReadAsTheDefault) {
    struct Case {
        const char* stored;
        const char* scale;
        const char* note;  // empty: the value is taken as it is
    } const cases[] = {
        {"401", "(1,1)", "the stored value \"401\" is outside its limits from 25 to 400"},
        {"24", "(1,1)", "the stored value \"24\" is outside its limits from 25 to 400"},
        {"abc", "(1,1)",
         "the stored value \"abc\" is not a whole number within its limits from 25 to 400"},
        {"", "(1,1)", "the stored value \"\" is not a whole number within its limits"},
        {"25", "(0.25,0.25)", ""},
        {"400", "(4,4)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ProcessResult r = Kelhost({"printer-data", kPrinter, "set", "SpecifyZoomValue", "string",
                                   c.stored, "--key", "NonDev"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const std::string note = std::string(c.note).empty()
                                     ? std::string()
                                     : std::string("note: SpecifyZoomValue: ") + c.note;
        r = Kelhost({"settings", kPrinter});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        if (note.empty()) {
            EXPECT_EQ(r.err.find("note:"), std::string::npos) << Said(r);
        } else {
            EXPECT_NE(r.out.find("SpecifyZoomValue                      100\n"), std::string::npos)
                << r.out;
            EXPECT_NE(r.err.find("kelhost settings: " + note), std::string::npos) << Said(r);
            EXPECT_NE(r.err.find("; it is read as the default 100\n"), std::string::npos)
                << Said(r);
        }
        std::string dump;
        r = Print(&dump);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_NE(dump.find(std::string("SetPageScale PageScale=") + c.scale + "\n"),
                  std::string::npos)
            << dump;
        EXPECT_EQ(r.err.find("kelhost print: " + note) != std::string::npos, !note.empty())
            << Said(r);
    }
}

}  // namespace
