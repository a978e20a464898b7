// The security-marking block and its three stores.

#include "framework/devicemodel/qsb_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device_model_test_support.h"
#include "framework/base/system/zqfile.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace {

using namespace Zqpf;

// A manager that only answers the document-property file name.
class FileNameManager : public CDeviceModelMgr {
  public:
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        if (feature != "DocPropFileName") return E_FAIL;
        option = fileName;
        return S_OK;
    }
    std::u16string fileName;
};

class QsbInfoTest : public ::testing::Test {
  protected:
    std::vector<BYTE> Loaded(int kind) {
        CQsbInfo info(&manager_);
        info.Load(fixture_.printer(), kind);
        return info.GetData();
    }
    // One of the sheets' temporary document-property files.
    std::u16string TempName() const { return GetUserTempFolder() + u"zq1A2B.tmp"; }
    std::string DocPropText() const { return dmtest::ReadFile(PfHostPath(TempName())); }

    dmtest::PrinterFixture fixture_;
    FileNameManager manager_;
    const std::vector<BYTE> block_ = {1, 2, 3, 0, 255, 6, 7, 8, 9, 10, 11, 12};
};

TEST_F(QsbInfoTest, NothingIsWrittenBeforeSetData) {
    CQsbInfo info(&manager_);
    for (int kind : {1, 2, 3, 4}) EXPECT_TRUE(info.Save(fixture_.printer(), kind));
    EXPECT_FALSE(CQsbInfo(&manager_).Load(fixture_.printer(), 1));
    EXPECT_TRUE(Loaded(1).empty());
    EXPECT_TRUE(CQsbInfo(&manager_).Load(fixture_.printer(), 7));  // no such store
}

TEST_F(QsbInfoTest, PrinterDataAndRegistryRoundTrip) {
    CQsbInfo info(&manager_);
    EXPECT_EQ(info.SetData(block_), 12u);
    ASSERT_TRUE(info.Save(fixture_.printer(), 1));
    EXPECT_EQ(Loaded(1), block_);
    // The registry holds nothing yet: its load falls back to printer data.
    EXPECT_EQ(Loaded(2), block_);
    const std::vector<BYTE> other = {9, 9};
    info.SetData(other);
    ASSERT_TRUE(info.Save(fixture_.printer(), 2));
    EXPECT_EQ(Loaded(2), other);
    EXPECT_EQ(Loaded(1), block_);
}

TEST_F(QsbInfoTest, DocumentPropertyFile) {
    manager_.fileName = TempName();
    CQsbInfo info(&manager_);
    info.SetData(block_);
    // Without the file the load falls back to the registry, then printer data.
    ASSERT_TRUE(info.Save(fixture_.printer(), 1));
    EXPECT_EQ(Loaded(3), block_);

    const std::vector<BYTE> inFile = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    info.SetData(inFile);
    ASSERT_TRUE(info.Save(fixture_.printer(), 3));
    const std::string text = DocPropText();
    // "QSBInfoSize" as hexadecimal UTF-16 units, and the size 12 as "00310032".
    EXPECT_NE(text.find("[QSBInfo]"), std::string::npos);
    EXPECT_NE(text.find("0051005300420049006e0066006f00530069007a0065=00310032"), std::string::npos)
        << text;
    EXPECT_EQ(Loaded(3), inFile);
    EXPECT_EQ(Loaded(4), inFile);
    // Kind 4 is for loading only.
    const std::vector<BYTE> notSaved = {1};
    info.SetData(notSaved);
    EXPECT_TRUE(info.Save(fixture_.printer(), 4));
    EXPECT_EQ(Loaded(3), inFile);

    // No file name: the save fails, the load falls back.
    manager_.fileName.clear();
    EXPECT_FALSE(info.Save(fixture_.printer(), 3));
    EXPECT_EQ(Loaded(3), block_);
}

TEST_F(QsbInfoTest, DamagedSizeInFileFallsBack) {
    manager_.fileName = TempName();
    CQsbInfo info(&manager_);
    info.SetData(block_);
    ASSERT_TRUE(info.Save(fixture_.printer(), 1));
    const std::string path = PfHostPath(TempName());
    // Not a number; a size far beyond the file.
    for (const char* value : {"0041", "0039003900390039003900390039"}) {
        std::ofstream(path, std::ios::binary)
            << "[QSBInfo]\r\n0051005300420049006e0066006f00530069007a0065=" << value << "\r\n";
        EXPECT_EQ(Loaded(3), block_) << value;
    }
}

// The file name travels in the DEVMODE an application hands in: a path that
// is not one of the driver's own temporary files is neither read nor
// written, whatever it holds.
TEST_F(QsbInfoTest, OtherFilesAreNeitherReadNorWritten) {
    const std::u16string temp = GetUserTempFolder();
    const std::string planted =
        "[QSBInfo]\r\n0051005300420049006e0066006f00530069007a0065=0031\r\n"
        "0051005300420049006e0066006f=\"58\"\r\n";
    std::filesystem::create_directories(PfHostPath(u"C:\\doc"));
    const std::string outside = PfHostPath(u"C:\\doc\\zq1.tmp");
    std::ofstream(outside, std::ios::binary) << planted;
    // A link of a proper name to the planted file.
    const std::string link = PfHostPath(temp + u"zq2.tmp");
    std::filesystem::create_symlink(outside, link);
    const std::string twin = PfHostPath(temp + u"zq3.tmp");
    std::filesystem::create_hard_link(outside, twin);

    CQsbInfo info(&manager_);
    info.SetData(block_);
    ASSERT_TRUE(info.Save(fixture_.printer(), 2));
    for (const std::u16string& name :
         {std::u16string(u"C:\\doc\\zq1.tmp"), temp + u"..\\..\\..\\..\\..\\doc\\zq1.tmp",
          temp + u"zq2.tmp", temp + u"zq3.tmp", std::u16string(u"zq1.tmp")}) {
        SCOPED_TRACE(WideToUtf8(name));
        manager_.fileName = name;
        // Read: the registry's block, not the planted one.
        EXPECT_EQ(Loaded(3), block_);
        // Written: refused, and the planted file is as it was.
        EXPECT_FALSE(info.Save(fixture_.printer(), 3));
        EXPECT_EQ(dmtest::ReadFile(outside), planted);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::exists(PfHostPath(u"C:\\Windows\\zq1.tmp")));
}

}  // namespace
