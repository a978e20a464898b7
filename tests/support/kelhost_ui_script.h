// The set-up of a test that drives a sheet or dialog through `kelhost ui
// --script`: the sample printer installed, and the script written into the
// machine root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
