// The set-up of a test that drives a sheet or dialog through `kelhost ui
// --script`: the sample printer installed, and the script written into the
// machine root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

// How many jobs `kelhost jobs PRINTER` lists for the printer.
inline size_t ListedJobCount(const std::string& root, const std::string& printer) {
    const ProcessResult r = RunKelhost(root, {"jobs", printer, "--json"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    size_t records = 0;
    for (char c : r.out) records += c == '{' ? 1 : 0;
    return records == 0 ? 0 : records - 1;
}

// The job header (everything before the page description) of a one-page job
// that `kelhost print` makes for the printer in a process of its own.
inline std::string PrintedJobHeader(const std::string& root, const std::string& printer) {
    const std::filesystem::path page = std::filesystem::path(root) / "page.kds";
    const std::filesystem::path out = std::filesystem::path(root) / "out.pxl";
    std::ofstream(page) << "page\nrectangle 100 100 400 300\n";
    const ProcessResult r = RunKelhost(root, {"print", printer, page.string(), "-o", out.string()});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    std::ifstream in(out, std::ios::binary);
    const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return job.substr(0, job.find("@PJL ENTER LANGUAGE"));
}
