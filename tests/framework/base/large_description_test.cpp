// A description of four megabytes and 4,000 features, each option with texts
// of its own: far more distinct texts than a cache file can number.  Such a
// printer installs, loads from its text in every process, is described, and
// its settings change as any printer's do.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

// 4,000 stored pick-one features of ten options, each option with a name and
// a command text of its own.
std::string LargeFeatures() {
    std::string out;
    out.reserve(4u << 20);
    char line[160];
    for (int f = 0; f < 4000; ++f) {
        std::snprintf(line, sizeof line,
                      "*Feature: Big%04d\r\n{\r\n*Name: \"Large feature %d\"\r\n"
                      "*OEMDataType: PRINTERDATA\r\n*InputType: PickOne\r\n*DataType: BYTE\r\n"
                      "*DefaultOption: O1\r\n",
                      f, f);
        out += line;
        for (int o = 1; o <= 10; ++o) {
            std::snprintf(line, sizeof line,
                          "*Option: O%d\r\n{\r\n*Name: \"Large feature %d, option %d\"\r\n"
                          "*Note: \"<</Big%04d %d>>setpagedevice\"\r\n}\r\n",
                          o, f, o, f, o);
            out += line;
        }
        out += "}\r\n";
    }
    return out;
}

TEST(LargeDescription, FourMegabytesOfFourThousandFeaturesLoadDescribeAndChange) {
    TestMachine machine;
    // The sample model with the large features added to its main file.
    const fs::path model = fs::path(machine.root()) / "large-model";
    fs::copy(BuiltSampleModel(), model, fs::copy_options::recursive);
    const std::string features = LargeFeatures();
    ASSERT_GE(features.size(), 4u << 20);
    {
        std::ofstream main(model / "lc450.dxd", std::ios::binary | std::ios::app);
        main << "\r\n" << features;
    }
    ProcessResult install = RunKelhost(machine.root(), {"install", "--model", model.string()});
    ASSERT_EQ(install.exitCode, 0) << Said(install);

    ProcessResult describe = RunKelhost(machine.root(), {"describe", kPrinter, "--verbose"});
    ASSERT_EQ(describe.exitCode, 0) << Said(describe);
    EXPECT_NE(describe.err.find("description files parsed"), std::string::npos) << describe.err;
    EXPECT_NE(describe.err.find("too large for a compiled image"), std::string::npos)
        << describe.err;
    EXPECT_NE(describe.out.find("Big0000"), std::string::npos);
    EXPECT_NE(describe.out.find("Big3999"), std::string::npos);
    // No cache file can hold it: the next process parses the text again.
    ProcessResult keyword =
        RunKelhost(machine.root(), {"describe", kPrinter, "--keyword", "Big1234", "--verbose"});
    ASSERT_EQ(keyword.exitCode, 0) << Said(keyword);
    EXPECT_NE(keyword.err.find("description files parsed"), std::string::npos) << keyword.err;
    EXPECT_NE(keyword.out.find("Large feature 1234"), std::string::npos) << keyword.out;

    ProcessResult set = RunKelhost(machine.root(), {"set", kPrinter, "Big3999=O7"});
    ASSERT_EQ(set.exitCode, 0) << Said(set);
    EXPECT_NE(set.out.find("Big3999 = O7"), std::string::npos) << set.out;
    ProcessResult settings = RunKelhost(machine.root(), {"settings", kPrinter});
    ASSERT_EQ(settings.exitCode, 0) << Said(settings);
    EXPECT_NE(settings.out.find("O7"), std::string::npos);
}

}  // namespace
