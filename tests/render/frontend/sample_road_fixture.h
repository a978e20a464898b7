// The fixture of the tests that print through the whole road on the sample
// printer: a fresh machine root with the printer installed, the built render
// plug-in registered as the printer's rendering core driver, and the job's
// bytes read back from its spool file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/coredriver_render.h"
#include "platform/gdi_print.h"
#include "platform/machine.h"
#include "platform/msgbox.h"
#include "support/run_process.h"
#include "support/test_machine.h"

class SampleRoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ProcessResult r = RunKelhost(machine_.root(), {"install", "--model", BuiltSampleModel()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        std::string error;
        ASSERT_TRUE(PfRegisterRenderingCoreDriver(KEL_RENDER_LIBRARY_PATH, &error)) << error;
        PfResetMessageBoxes();
    }
    void TearDown() override {
        PfUnregisterRenderingCoreDriver();
        PfClearFaults();
        EXPECT_EQ(PfRenderingCoreDriverPdevCount(), 0u);
    }
    // The bytes of a job, read from its spool file.
    std::string JobBytes(DWORD job) {
        char name[32];
        std::snprintf(name, sizeof name, "%05u.SPL", static_cast<unsigned>(job));
        std::ifstream in(machine_.root() + "/c/Windows/System32/spool/PRINTERS/" + name,
                         std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static DWORD JobOf(HDC dc) {
        PfPrinterDcState state{};
        return PfGetPrinterDcState(dc, &state) ? state.jobId : 0;
    }

    TestMachine machine_;
};
