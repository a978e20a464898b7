// The render trace as a user switches it: `kelhost log` in one process, a
// print in the next, and the trace file read afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "print_job_support.h"
#include "support/sample_printer_test.h"

namespace {

using printjob::kPrinter;

class PrintTraceTest : public SamplePrinterTest {
  protected:
    std::string TracePath() const {
        return machine_.root() + "/c/DEBUG_LOG/WIN2000/DDI_UM_TRACE_LOG.txt";
    }
    void Print() {
        const std::string script = machine_.root() + "/trace.kds";
        printjob::WriteFile(script, "page\nrectangle 10 10 500 500\n");
        const ProcessResult r = Kelhost({"print", kPrinter, script});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
};

TEST_F(PrintTraceTest, HookLinesReachTheFileWhenSwitchedOn) {
    // Off (the sample's own word): a print leaves no trace file.
    ASSERT_NO_FATAL_FAILURE(Print());
    EXPECT_FALSE(std::filesystem::exists(TracePath()));

    // Trace on without hook lines: still nothing of the hooks.
    ProcessResult r = Kelhost({"log", kPrinter, "on", "0x1"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ASSERT_NO_FATAL_FAILURE(Print());
    EXPECT_EQ(printjob::ReadFile(TracePath()).find("IN <<"), std::string::npos);

    r = Kelhost({"log", kPrinter, "on", "0x3"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ASSERT_NO_FATAL_FAILURE(Print());
    const std::string text = printjob::ReadFile(TracePath());
    EXPECT_NE(text.find("IN <<DrvEnablePDEV\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OUT>>DrvStartPage RetValue = 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("IN <<DrvEndDoc\n"), std::string::npos) << text;

    // Switched off again: the next print adds nothing.
    r = Kelhost({"log", kPrinter, "off"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ASSERT_NO_FATAL_FAILURE(Print());
    EXPECT_EQ(printjob::ReadFile(TracePath()), text);
}

}  // namespace
