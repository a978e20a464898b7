#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/spooler.h"
#include "render/frontend/special_settings.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

class SpecialSettingsTest : public ::testing::Test {
  protected:
    void TearDown() override { PfClearFaults(); }

    std::string SpoolFile(DWORD job) {
        char name[128];
        std::snprintf(name, sizeof name, "%s/c/Windows/System32/spool/PRINTERS/%05u.SPL",
                      machine.root().c_str(), job);
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    DWORD StartJob(HANDLE* printer) {
        std::u16string name = machine.InstallPrinter();
        EXPECT_TRUE(OpenPrinterW(name.data(), printer, nullptr));
        std::u16string doc = u"doc", raw = u"RAW";
        DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
        return StartDocPrinterW(*printer, 1, reinterpret_cast<LPBYTE>(&info));
    }

    TestMachine machine;
};

TEST_F(SpecialSettingsTest, SpoolTempNamesFallBackFolderByFolder) {
    WCHAR name[MAX_PATH] = {};
    ASSERT_EQ(CreateSpoolTempFile(name), 1);
    const std::u16string temp(name);
    EXPECT_NE(temp.find(u"\\AppData\\Local\\Temp\\ZQP"), std::u16string::npos);
    EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);

    CreateDirectoryW(u"C:\\Windows", nullptr);
    PfInjectFault("GetTempFileNameW", ERROR_ACCESS_DENIED, 1);
    ASSERT_EQ(CreateSpoolTempFile(name), 1);
    EXPECT_EQ(std::u16string(name).rfind(u"C:\\Windows\\ZQP", 0), 0u);

    PfInjectFault("GetTempFileNameW", ERROR_ACCESS_DENIED, 4);
    ASSERT_EQ(CreateSpoolTempFile(name), 1);
    EXPECT_EQ(std::u16string(name), u"c:\\zqgwl.tmp");
}

TEST_F(SpecialSettingsTest, ChunkedWritesArriveWhole) {
    HANDLE printer = nullptr;
    const DWORD job = StartJob(&printer);
    ASSERT_NE(job, 0u);
    std::string data(2500000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 >> 3);
    DWORD written = 7;
    EXPECT_EQ(WritePrinterChunked(printer, nullptr, 0, &written), 1);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(WritePrinterChunked(printer, nullptr, 5, &written), 0);
    ASSERT_EQ(WritePrinterChunked(printer, data.data(), static_cast<DWORD>(data.size()), &written),
              1);
    EXPECT_EQ(written, 2500000u);
    EXPECT_EQ(SpoolFile(job), data);

    PfInjectFault("WritePrinter", ERROR_PRINT_CANCELLED);
    EXPECT_EQ(WritePrinterChunked(printer, data.data(), static_cast<DWORD>(data.size()), &written),
              0);
    EXPECT_EQ(written, 0u);
    EndDocPrinter(printer);
    ClosePrinter(printer);
}

TEST_F(SpecialSettingsTest, RawJobOnTheSamePrinter) {
    EXPECT_EQ(OpenRawPrintJob(nullptr, u"x"), nullptr);
    HANDLE printer = nullptr;
    const DWORD job = StartJob(&printer);
    const HANDLE own = OpenRawPrintJob(printer, u"engine job");
    ASSERT_NE(own, nullptr);
    DWORD written = 0;
    ASSERT_EQ(WritePrinterChunked(own, "raw", 3, &written), 1);
    EXPECT_TRUE(EndPagePrinter(own));  // a page was started for it
    EXPECT_TRUE(EndDocPrinter(own));
    ClosePrinter(own);
    EXPECT_EQ(SpoolFile(job + 1), "raw");

    PfInjectFault("OpenPrinterW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(OpenRawPrintJob(printer, u"y"), nullptr);
    EndDocPrinter(printer);
    ClosePrinter(printer);
}

}  // namespace
