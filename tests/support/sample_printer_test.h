// The fixture of a test that drives the host program on the sample printer: a
// fresh machine with the built sample model installed, and the host program
// run on it, each call a process of its own.  It holds what such tests do
// again and again: the documents they hand the host, the sheets they drive by
// script, and the settings and spool files they read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

class SamplePrinterTest : public ::testing::Test {
  protected:
    static inline const std::string kSamplePrinter = "Larkfield LC-450";

    void SetUp() override {
        const ProcessResult r = RunKelhost(machine_.root(), {"install", "--model", ModelFolder()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        docs_ = machine_.root() + "/docs";
        std::filesystem::create_directories(docs_);
    }
    // The model folder the printer is installed from: the built sample
    // model, or a copy of it a fixture makes.
    virtual std::string ModelFolder() { return BuiltSampleModel(); }
    // Runs the host program; what it said is kept in said_ for the tests
    // that search it (for secrets, say).
    ProcessResult Kelhost(const std::vector<std::string>& args) const {
        ProcessResult r = RunKelhost(machine_.root(), args);
        said_ += r.out + r.err;
        return r;
    }
    // Writes a file the test hands the host (a document, a picture, a
    // script) into the machine root's "docs" folder; answers its path.
    std::string Document(const std::string& name, const std::string& bytes) const {
        const std::string path = docs_ + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Runs `text` as a script of the sample printer's sheet (document or
    // device, optionally --from a launch context); message boxes are
    // answered with `answer`.
    ProcessResult UiScript(const std::string& name, const std::string& text,
                           const std::string& answer = "ok", const std::string& sheet = "document",
                           const std::string& from = "") const {
        std::vector<std::string> args = {
            "--answer", answer, "ui", kSamplePrinter, sheet, "--script", Document(name, text)};
        if (!from.empty()) args.insert(args.end(), {"--from", from});
        return Kelhost(args);
    }
    // What `kelhost ui --show` lists of the sheet.
    std::string UiShow(const std::string& sheet = "document") const {
        const ProcessResult r = Kelhost({"ui", kSamplePrinter, sheet, "--show"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return r.out;
    }
    // The value `kelhost settings` lists for the feature.
    std::string SettingOf(const std::string& feature) const {
        return ListedSetting(machine_.root(), kSamplePrinter, feature);
    }
    // The host path of a job's spool file.
    std::string SpoolFile(int job) const {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.SPL", job);
        return machine_.root() + "/c/Windows/System32/spool/PRINTERS/" + name;
    }

    TestMachine machine_;
    // The folder of the files Document writes.
    std::string docs_;
    mutable std::string said_;
};
