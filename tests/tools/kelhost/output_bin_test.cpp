// The bin a job names on the sample printer: when printing starts the
// output-bin rules pick it from the installed finisher and stacker and the
// job's finishing, and the job names it to the printer ("OUTBIN"; nothing
// for the centre tray, the printer's own default).  The device options are
// set in one process, the document's finishing in a second, and a third
// prints the job.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

struct Case {
    const char* name;
    std::vector<std::string> device;    // the printer's installed options
    std::vector<std::string> document;  // the job's finishing
    const char* bin;                    // the OUTBIN the job names; "" for none
};

const Case kCases[] = {
    // Stapling needs the finisher (the rules refuse it without one).
    {"UnfinishedWithoutFinisher", {}, {}, ""},
    {"StapledWithFinisher", {"Finisher=CFinisher"}, {"StapleInMenu=Staple1"}, "OUTBIN104"},
    {"UnfinishedWithFinisher", {"Finisher=CFinisher"}, {}, "OUTBIN101"},
    // A printer without the finisher puts every job on the stacker's top
    // tray once the stacker is there.
    {"UnfinishedWithStacker", {"Stacker=True"}, {}, "MAINTRAY3"},
    {"UnfinishedWithoutStacker", {"Stacker=False"}, {}, ""},
    {"StapledWithFinisherAndStacker",
     {"Finisher=CFinisher", "Stacker=True"},
     {"StapleInMenu=Staple1"},
     "OUTBIN104"},
    // This finisher's rules do not read the offset catch tray.
    {"OffsetWithCatchTray",
     {"Finisher=CFinisher", "OffsetCatchTray=True"},
     {"OffsetStacking=OffsetPerJob"},
     "OUTBIN101"},
    {"OffsetWithoutCatchTray",
     {"Finisher=CFinisher", "OffsetCatchTray=False"},
     {"OffsetStacking=OffsetPerJob"},
     "OUTBIN101"},
};

class OutputBins : public ::testing::TestWithParam<Case> {};

TEST_P(OutputBins, TheJobNamesTheBinItsOptionsPick) {
    const Case& c = GetParam();
    TestMachine machine;
    InstallSamplePrinter(machine.root());
    for (const std::vector<std::string>* settings : {&c.device, &c.document}) {
        if (settings->empty()) continue;
        std::vector<std::string> args = {"set", kPrinter};
        args.insert(args.end(), settings->begin(), settings->end());
        const ProcessResult r = RunKelhost(machine.root(), args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    const fs::path page = fs::path(machine.root()) / "page.kds";
    const fs::path out = fs::path(machine.root()) / "job.pxl";
    std::ofstream(page) << "page\nrectangle 100 100 400 300\n";
    ProcessResult r =
        RunKelhost(machine.root(), {"print", kPrinter, page.string(), "-o", out.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = RunKelhost(machine.root(), {"pxl", "dump", out.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::vector<std::string> bins;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("text: @PJL SET OUTBIN=", 0) == 0) bins.push_back(line.substr(22));
    if (*c.bin == 0) {
        EXPECT_TRUE(bins.empty()) << r.out;
    } else {
        EXPECT_EQ(bins, std::vector<std::string>{c.bin}) << r.out;
        // A bin the printer fills face down keeps the page order.
        EXPECT_NE(r.out.find("@PJL SET JOBATTR=\"@PODR=NORMAL\""), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Sample, OutputBins, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
