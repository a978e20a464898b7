// Shared pieces of the job-control tests: the in-memory manager of the
// constraint tests, running one job-control item over settings, and a
// printer with one started job.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/constraint/fake_manager.h"
#include "framework/jobcontrol/header_items/jcl_item.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace jctest {

using csttest::FakeManager;

// Features and their present options.
using Settings = std::vector<std::pair<std::string, std::string>>;

inline void Apply(FakeManager& manager, const Settings& settings) {
    for (const auto& [feature, option] : settings) manager.AddFeature(feature, {}, option);
}

// What item Item writes for a PDL kind over a manager holding `settings`,
// in a job of `jobType` (a block without one when null).
template <typename Item>
std::string ItemLines(const Settings& settings, LONG kind, const char* jobType = nullptr,
                      LONG* extra = nullptr) {
    FakeManager manager;
    Apply(manager, settings);
    Zqpf::CJobInfoBlock block;
    if (jobType != nullptr) block.SetString(Zqpf::kJobItemJobType, jobType);
    Item item(&manager, &block);
    return item.MakeLine(kind, extra);
}

// What item Item writes over the manager and the block.
template <typename Item>
std::string ItemLines(FakeManager& manager, Zqpf::CJobInfoBlock& block,
                      LONG kind = Zqpf::kPdlPostScript) {
    Item item(&manager, &block);
    return item.MakeLine(kind);
}

// `text` with every line end as "\n", so that one table serves all kinds.
inline std::string Plain(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// Lines with "\n" ends: a PJL variable, and a job attribute.
inline std::string Set(const std::string& variable, const std::string& value) {
    return "@PJL SET " + variable + "=" + value + "\n";
}
inline std::string Attr(const std::string& code, const std::string& value) {
    return "@PJL SET JOBATTR=\"@" + code + "=" + value + "\"\n";
}

// One row of an item's table: the settings, and what the item writes with
// "\n" line ends.
struct LineCase {
    const char* what;
    Settings settings;
    std::string expected;
    LONG kind = Zqpf::kPdlPclXl;
    const char* jobType = nullptr;
};

template <typename Item>
void RunCases(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Plain(ItemLines<Item>(c.settings, c.kind, c.jobType)), c.expected);
    }
}

// Job-owner information texts as the helper library leaves them: the item
// and its bit in the flags of item 26.
inline void SetOwnerInfo(Zqpf::CJobInfoBlock& block, LONG item, const char* text) {
    const DWORD flags = block.GetInt(Zqpf::kJobItemOwnerInfoFlags) | (1u << (item - 27));
    ASSERT_TRUE(block.SetInt16(Zqpf::kJobItemOwnerInfoFlags, static_cast<WORD>(flags)));
    ASSERT_TRUE(block.SetString(item, text));
}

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
