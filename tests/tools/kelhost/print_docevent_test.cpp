// kelhost print with the user-interface plug-in answering the job's document
// events: the print-time checks of the start of the document, with their
// messages answered as every message box of the host, and the job
// information the plug-in hands the render side.  The printer is a copy of
// the sample whose model has the user of secure and sample jobs, which the
// sample leaves out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "print_job_support.h"
#include "support/pclxl_reader.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

using printjob::kPrinter;

class PrintDocEventTest : public SamplePrinterTest {
  protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        if (HasFatalFailure()) return;
        // A sample job: it needs the hard disk.
        ProcessResult r = Kelhost({"set", kPrinter, "HardDisk=True", "JobType=SamplePrint"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    ProcessResult Print() {
        return Kelhost({"--answer", "ok", "print", kPrinter,
                        std::string(KEL_SOURCE_DIR) + "/samples/documents/shapes.kds", "--json"});
    }
    size_t JobCount() {
        ProcessResult r = Kelhost({"jobs", kPrinter, "--json"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '{')) - 1;
    }
};

TEST_F(PrintDocEventTest, ASampleJobWithoutItsUserIsRefusedWithTheModelsMessage) {
    const ProcessResult r = Print();
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.out.find("message box: Secure Print\n"
                         "  | Enter a user ID for secure or sample print.\n"),
              std::string::npos)
        << Said(r);
    EXPECT_NE(r.out.find("answered: OK"), std::string::npos) << Said(r);
    EXPECT_NE(r.err.find("the document could not be started: the driver stopped the job"),
              std::string::npos)
        << Said(r);
    // The refused document left nothing in the spooler.
    EXPECT_EQ(JobCount(), 0u);
}

// A secure job whose passcode is shorter than the printer's minimum: Cancel
// in the driver's message stops the print, and the host says so, not
// whatever call inside the checks failed last.
TEST_F(PrintDocEventTest, ACancelledShortPasscodeIsReportedAsTheDriverStoppingTheJob) {
    ProcessResult r = Kelhost({"set", kPrinter, "MinDigitPasscode=4"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost({"set", kPrinter, "JobType=SecurePrint", "SecurePrintUserID=u7",
                 "SecurePrintPasscode=123"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost({"--answer", "cancel", "print", kPrinter,
                 std::string(KEL_SOURCE_DIR) + "/samples/documents/shapes.kds"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.out.find("The passcode is too short for secure print."), std::string::npos)
        << Said(r);
    EXPECT_NE(r.err.find("the driver stopped the job"), std::string::npos) << Said(r);
    EXPECT_EQ(r.err.find("not found"), std::string::npos) << Said(r);
    EXPECT_EQ(JobCount(), 0u);
}

TEST_F(PrintDocEventTest, TheJobInformationOfThePlugInIsInTheJobsHeader) {
    ProcessResult r = Kelhost({"set", kPrinter, "SecurePrintUserID=alice"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Print();
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // No message was needed.
    EXPECT_EQ(r.out.find("message box:"), std::string::npos) << Said(r);
    pclxl_test::Job job;
    ASSERT_NO_FATAL_FAILURE(printjob::DecodePrintedJob(machine_.root(), r, &job));

    // The job type and its user, as the plug-in resolved them at the start
    // of the document and handed them over, in the job-control header and
    // in the job-information lines of the job's end.
    std::vector<std::string> head;
    for (const auto& line : job.LeadingTextLines()) head.push_back(line.text);
    EXPECT_NE(std::find(head.begin(), head.end(), "@PJL SET HOLD=PROOF"), head.end());
    EXPECT_NE(std::find(head.begin(), head.end(), "@PJL SET USERNAME=\"alice\""), head.end());
    const std::vector<std::string> tail = job.TrailingLines();
    EXPECT_NE(std::find(tail.begin(), tail.end(), "@PJL COMMENT ZQJOBINFO STOREDJOBTYPE=PROOF"),
              tail.end());
    EXPECT_EQ(JobCount(), 1u);
}

TEST_F(PrintDocEventTest, AModuleThatIsNoUserInterfacePlugInStopsThePrint) {
    for (const std::string& path :
         {std::string(KEL_UI_NOT_A_PLUGIN_PATH), machine_.root() + "/missing.so"}) {
        setenv("KEL_UI_PLUGIN", path.c_str(), 1);
        const ProcessResult r = Print();
        unsetenv("KEL_UI_PLUGIN");
        EXPECT_EQ(r.exitCode, 1) << Said(r);
        EXPECT_NE(r.err.find("user-interface plug-in " + path), std::string::npos) << r.err;
    }
    EXPECT_EQ(JobCount(), 0u);
}

}  // namespace
