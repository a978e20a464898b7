// The set-up of a test that drives a sheet or dialog through `kelhost ui
// --script`: the sample printer installed, and the script written into the
// machine root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/run_process.h"

// Installs the built sample model's printer on the machine at `root`.
inline void InstallSamplePrinter(const std::string& root) {
    const ProcessResult r = RunKelhost(root, {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
}

// Writes the script `text` to the file `name` of the machine root; answers
// its path.
inline std::filesystem::path WriteUiScript(const std::string& root, const std::string& name,
                                           const std::string& text) {
    const std::filesystem::path script = std::filesystem::path(root) / name;
    std::ofstream(script) << text;
    return script;
}

// The value `kelhost settings PRINTER` lists for the feature; empty when it
// lists none.
inline std::string ListedSetting(const std::string& root, const std::string& printer,
                                 const std::string& feature) {
    const ProcessResult r = RunKelhost(root, {"settings", printer});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string store, name, value;
        if (words >> store >> name >> value && name == feature) return value;
    }
    return {};
}
