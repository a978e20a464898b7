// The job types kept on the printer's hard disk, as a user meets them on the
// sample: refused by the rules while the printer has no disk, and a job
// that asks for one anyway prints as a normal job with a word saying so.

#include <gtest/gtest.h>

#include <string>

#include "print_job_support.h"
#include "support/sample_printer_test.h"

namespace {

using printjob::kPrinter;

class PrintJobTypeTest : public SamplePrinterTest {
  protected:
    // Prints one page to a file; answers the run and the job's text lines.
    ProcessResult Print(std::string* lines) {
        const std::string script = machine_.root() + "/type.kds";
        const std::string out = machine_.root() + "/type.prn";
        printjob::WriteFile(script, "page\nrectangle 10 10 500 500\n");
        ProcessResult r = Kelhost({"print", kPrinter, script, "-o", out});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        const ProcessResult dump = Kelhost({"pxl", "dump", out});
        EXPECT_EQ(dump.exitCode, 0) << Said(dump);
        *lines = dump.out;
        return r;
    }
};

TEST_F(PrintJobTypeTest, KeptJobTypesNeedTheDisk) {
    struct Case {
        const char* option;
        const char* message;
    } const cases[] = {
        {"SecurePrint", "WARNING_213"},
        {"DelayedPrint", "WARNING_214"},
        {"SamplePrint", "WARNING_215"},
        {"SaveToMailBox", "WARNING_216"},
    };
    for (const Case& c : cases) {
        const std::string change = std::string("JobType=") + c.option;
        ProcessResult r = Kelhost({"set", kPrinter, change});
        EXPECT_EQ(r.exitCode, 2) << Said(r);
        EXPECT_NE(r.err.find(change + " refused: the printer's rules dim out the option " +
                             c.option + " of JobType (DIMOUT) while HardDisk=False"),
                  std::string::npos)
            << Said(r);
        r = Kelhost({"check", kPrinter, change});
        EXPECT_NE(r.out.find(change + ": DIMOUT, refused\n  message: " + c.message),
                  std::string::npos)
            << Said(r);
    }
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "JobType"), "NormalPrint");
    // With the disk the same settings are taken.
    ProcessResult r = Kelhost({"set", kPrinter, "HardDisk=True", "JobType=SaveToMailBox"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "JobType"), "SaveToMailBox");
}

TEST_F(PrintJobTypeTest, AStoredJobTypeIsKeptWithTheDiskAndTurnsNormalWithoutIt) {
    ProcessResult r =
        Kelhost({"set", kPrinter, "HardDisk=True", "JobType=SamplePrint", "SecurePrintUserID=u42"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::string lines;
    r = Print(&lines);
    EXPECT_NE(lines.find("text: @PJL SET HOLD=PROOF\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("ZQJOBINFO STOREDJOBTYPE=PROOF\n"), std::string::npos) << lines;
    EXPECT_EQ(r.err.find("note:"), std::string::npos) << Said(r);

    // The disk taken out afterwards: the sample job cannot be kept, so the
    // settings turn to a normal print with it, and the job says the same.
    r = Kelhost({"set", kPrinter, "HardDisk=False"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("JobType = NormalPrint  (changed by the printer's rules)\n"),
              std::string::npos)
        << Said(r);
    EXPECT_EQ(ListedSetting(machine_.root(), kPrinter, "JobType"), "NormalPrint");
    r = Print(&lines);
    EXPECT_EQ(lines.find("HOLD="), std::string::npos) << lines;
    EXPECT_NE(lines.find("ZQJOBINFO STOREDJOBTYPE=IMMEDIATE\n"), std::string::npos) << lines;
}

}  // namespace
