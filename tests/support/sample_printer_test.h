// The fixture of a test that drives the host program on the sample printer: a
// fresh machine with the built sample model installed, and the host program
// run on it, each call a process of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

class SamplePrinterTest : public ::testing::Test {
  protected:
    void SetUp() override { InstallSamplePrinter(machine_.root()); }
    ProcessResult Kelhost(const std::vector<std::string>& args) const {
        return RunKelhost(machine_.root(), args);
    }

    TestMachine machine_;
};
