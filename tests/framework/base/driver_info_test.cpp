/*
 * Checks a file extension test and the classes that read printer, driver and job information from
 * the spooler into a buffer they own. The fixture installs a printer with five dependent files on
 * a test machine and keeps an open handle, through which the tests read. A load asks for one
 * information level, and the result may be viewed only as the structure of that level. Unreadable
 * information appears as a missing buffer or an empty string, and a failed load also drops what an
 * earlier one had read.
 */
#include "framework/base/system/driver_info.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/spooler.h"
#include "support/test_machine.h"

namespace Zqpf {
namespace {

TEST(HasFileExtensionTest, ComparesFromTheFirstDotOfTheFileName) {
    struct Case {
        std::u16string path;
        std::u16string extension;
        bool expected;
    };
    // The extension runs from the first dot after the last slash or backslash to the end and must
    // match as a whole. So "model.dxd.bak" has ".dxd.bak" and not ".dxd", and a dot in a folder
    // name does not count.
    const Case cases[] = {
        {u"C:\\drv\\model.dxd", u".dxd", true},
        {u"C:\\drv.v2\\model.dxd", u".dxd", true},  // a dot in the folder name
        {u"C:/drv.v2/model.dxd", u".dxd", true},
        {u"MODEL.DXD", u".dxd", true},
        {u"model.dxd", u".DXD", true},
        {u"model.dxd.bak", u".dxd", false},
        {u"model.dxd.bak", u".dxd.bak", true},
        {u"C:\\drv.v2\\model", u".v2\\model", false},  // no dot in the file name
        {u"C:\\drv\\model.dxdt", u".dxd", false},
        {u"C:\\drv\\model.dx", u".dxd", false},
        {u"model.\u00c4", u".\u00e4", false},  // only A to Z fold
        {u"", u".dxd", false},
        {u"C:\\drv\\.cfg", u".cfg", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasFileExtension(c.path, c.extension), c.expected)
            << std::string(c.path.begin(), c.path.end());
}

class DriverInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The order of the files matters: "Model.CFG" stands before "second.cfg" and must win for
        // ".cfg". "model.dxd" and "model.dxdt" show that one extension is not taken for the
        // beginning of the other.
        name_ = machine_.InstallPrinter(
            u"Info Printer", u"Info Driver",
            {u"model.dxd", u"model.dxdt", u"Model.CFG", u"second.cfg", u"strings.dll"});
        ASSERT_FALSE(name_.empty());
        ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, nullptr));
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and then the handle may still
        // be null.
        if (printer_ != nullptr) ClosePrinter(printer_);
    }

    std::u16string DriverFolderPath(const std::u16string& file) const {
        return u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" + file;
    }

    // Needed because the expected path may differ from the reported one in case. Only A to Z are
    // folded, by adding 32, so 'M' (77) equals 'm' (109).
    static bool SamePathIgnoringCase(const std::u16string& a, const std::u16string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
            if (lower(a[i]) != lower(b[i])) return false;
        }
        return true;
    }

    TestMachine machine_;
    std::u16string name_;
    HANDLE printer_ = nullptr;
};

TEST_F(DriverInfoTest, ReadsDriverNameAndDependentFiles) {
    EXPECT_EQ(GetDriverName(printer_), u"Info Driver");

    CDriverInfo3 info(printer_);
    ASSERT_NE(info.GetBuffer(), nullptr);
    // pName points into the buffer of info, so it is good only as long as info holds that buffer.
    EXPECT_EQ(std::u16string(info.GetBuffer()->pName), u"Info Driver");

    // The first matching file in the driver's order, as a full path.
    EXPECT_TRUE(SamePathIgnoringCase(GetDependentFilePath(printer_, u".cfg"),
                                     DriverFolderPath(u"Model.CFG")));
    EXPECT_TRUE(SamePathIgnoringCase(GetDependentFilePath(printer_, u".dxdt"),
                                     DriverFolderPath(u"model.dxdt")));
    // No dependent file has this extension; the answer is an empty path, not an error.
    EXPECT_EQ(GetDependentFilePath(printer_, u".dxdc"), u"");
}

TEST_F(DriverInfoTest, UnreadableInformationGivesNothing) {
    CDriverInfo1 none;
    EXPECT_EQ(none.GetBuffer(), nullptr);
    EXPECT_FALSE(none.Load(nullptr, 1));
    EXPECT_EQ(none.GetBuffer(), nullptr);
    EXPECT_EQ(GetDriverName(nullptr), u"");
    EXPECT_EQ(GetDependentFilePath(nullptr, u".cfg"), u"");

    // A level the spooler does not answer leaves no buffer.
    CDriverInfo info;
    EXPECT_FALSE(info.Load(printer_, 99));
    EXPECT_EQ(info.Data(), nullptr);
}

TEST_F(DriverInfoTest, DriverWithoutDependentFiles) {
    const std::u16string plain = machine_.InstallPrinter(u"Plain Printer", u"Plain Driver");
    ASSERT_FALSE(plain.empty());
    // OpenPrinterW takes a pointer to writable text, which the constant string cannot give.
    std::u16string name = plain;
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    EXPECT_EQ(GetDependentFilePath(printer, u".cfg"), u"");
    EXPECT_EQ(GetDriverName(printer), u"Plain Driver");
    // TearDown knows only the fixture's handle, so this one has to be closed here.
    ClosePrinter(printer);
}

TEST_F(DriverInfoTest, PrinterAndJobInformation) {
    PrinterInfoBuffer printerInfo(printer_, 2);
    ASSERT_TRUE(printerInfo.Load());
    // The type has to fit the level 2 requested above, since the cast itself checks nothing about
    // it. Its strings lie in the same buffer and end with Free.
    const auto* info2 = printerInfo.As<PRINTER_INFO_2W>();
    ASSERT_NE(info2, nullptr);
    EXPECT_EQ(std::u16string(info2->pPrinterName), name_);
    EXPECT_EQ(std::u16string(info2->pDriverName), u"Info Driver");
    printerInfo.Free();
    EXPECT_EQ(printerInfo.Data(), nullptr);
    // A failed load frees what was held.
    ASSERT_TRUE(printerInfo.Load(printer_, 4));
    // The load of level 4 just before makes sure that there is a buffer to lose.
    EXPECT_FALSE(printerInfo.Load(printer_, 99));
    EXPECT_EQ(printerInfo.Data(), nullptr);

    std::u16string document = u"Report";
    DOC_INFO_1W doc{document.data(), nullptr, nullptr};
    // The 1 is the level that belongs to DOC_INFO_1W. The job stays open until it has been read
    // below, so that the spooler still knows it.
    const DWORD jobId = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(jobId, 0u);
    JobInfoBuffer job(printer_, jobId, 1);
    ASSERT_TRUE(job.Load());
    const auto* job1 = job.As<JOB_INFO_1W>();
    ASSERT_NE(job1, nullptr);
    EXPECT_EQ(job1->JobId, jobId);
    EXPECT_EQ(std::u16string(job1->pDocument), u"Report");
    EndDocPrinter(printer_);

    // No job has this number. The failure also frees the buffer behind job1, which must not be
    // used from here on.
    EXPECT_FALSE(job.Load(printer_, jobId + 1000, 1));
    EXPECT_EQ(job.Data(), nullptr);
}

}  // namespace
}  // namespace Zqpf
