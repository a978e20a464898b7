// Shared pieces of the job-control tests: the in-memory manager of the
// constraint tests, and a printer with one started job.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/constraint/fake_manager.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace jctest {

using csttest::FakeManager;

// An installed printer, opened, with one job whose document name is given.
class PrinterWithJob {
  public:
    explicit PrinterWithJob(TestMachine& machine, const std::u16string& document = u"Report") {
        name_ = machine.InstallPrinter();
        EXPECT_TRUE(OpenPrinterW(name_.data(), &printer_, nullptr));
        NewJob(document);
    }
    // Ends the job and starts another one.
    void NewJob(const std::u16string& document) {
        if (jobId_ != 0) EndDocPrinter(printer_);
        DOC_INFO_1W doc{};
        doc.pDocName = const_cast<LPWSTR>(document.c_str());
        jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
        EXPECT_NE(jobId_, 0u);
    }
    ~PrinterWithJob() {
        if (printer_ == nullptr) return;
        if (jobId_ != 0) EndDocPrinter(printer_);
        ClosePrinter(printer_);
    }
    PrinterWithJob(const PrinterWithJob&) = delete;
    PrinterWithJob& operator=(const PrinterWithJob&) = delete;

    HANDLE printer() const { return printer_; }
    DWORD jobId() const { return jobId_; }
    const std::u16string& name() const { return name_; }

  private:
    std::u16string name_;
    HANDLE printer_ = nullptr;
    DWORD jobId_ = 0;
};

}  // namespace jctest
