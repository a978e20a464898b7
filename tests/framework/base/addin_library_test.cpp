#include "framework/base/system/addin_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/library.h"
#include "resfile.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

namespace fs = std::filesystem;

const std::u16string kAddinPath = u"C:\\Addins\\PrnAddin.qjf";

int Oupm() { return 1; }

class AddinLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetCoreSettings(); }
    void TearDown() override {
        if (HMODULE addin = GetAddinLibrary()) FreeLibrary(addin);
        // The core settings were given the handle in resources_, so they are reset before that
        // module is freed.
        ResetCoreSettings();
        if (resources_ != nullptr) FreeLibrary(resources_);
        PfUnregisterStandInLibrary(kAddinPath);
    }

    // A resource module whose string 2 names the add-in library.
    void UseResourceModule(const std::u16string& baseName) {
        // The ASSERT macros in this helper end only the helper; the calling test goes on after a
        // failure here.
        pfres::ResourceContent content;
        content.strings.push_back(pfres::StringItem{2, 0, baseName});
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(pfres::WriteResourceFile(content, bytes));
        WriteHostFile("Driver/res.dll",
                      std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        resources_ = LoadLibraryExW(u"C:\\Driver\\res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(resources_, nullptr);
        SetCoreResourceModule(resources_);
        SetAddinFolder(u"C:\\Addins\\");
    }
    void WriteHostFile(const std::string& relative, const std::string& content) {
        const fs::path path = fs::path(machine_.root()) / "c" / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    std::string TempFolder() {
        WCHAR folder[MAX_PATH] = {};
        const DWORD length = GetTempPathW(MAX_PATH, folder);
        return PfHostPath(std::u16string(folder, length));
    }
    // A file that does not exist also reads as empty, so an empty result does not tell the two
    // apart.
    std::string LogText(const std::string& name) {
        std::ifstream in(fs::path(TempFolder()) / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool AnyLogFile() {
        for (const auto& entry : fs::directory_iterator(TempFolder()))
            if (entry.path().extension() == ".log") return true;
        return false;
    }

    TestMachine machine_;
    HMODULE resources_ = nullptr;
};

}  // namespace

TEST_F(AddinLibraryTest, DefaultSettingsNeverWriteTheLog) {
    for (int level = 0; level <= 6; ++level)
        EXPECT_EQ(CoreLogWrite(level, "x\\y.cpp", 1, "F", "level %d", level), 0);
    EXPECT_FALSE(LoadAddinLibrary()) << "no resource module names the library";
    UseResourceModule(u"PrnAddin");
    EXPECT_FALSE(LoadAddinLibrary());
    EXPECT_FALSE(AnyLogFile());
    // A null format is refused with -1 even though nothing would be logged; a null file and
    // function alone are accepted in LogLinesAreComposedAndCut.
    EXPECT_EQ(CoreLogWrite(4, nullptr, 0, nullptr, nullptr), -1);
}

TEST_F(AddinLibraryTest, FailedLoadLogsOneErrorLineFromThreshold1To4) {
    UseResourceModule(u"PrnAddin");
    SetCoreLogFileName(u"core");
    SetCoreLogThreshold(5);
    EXPECT_FALSE(LoadAddinLibrary());
    EXPECT_EQ(LogText("core.log"), "") << "an error line is below threshold 5";

    SetCoreLogThreshold(4);
    EXPECT_FALSE(LoadAddinLibrary());
    // Error 126 is ERROR_MOD_NOT_FOUND: no library was placed at the path. regex_match has to
    // cover the whole file, so a second line, such as one from the call at threshold 5, would fail
    // the test.
    const std::regex line(
        "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ZQPS\\[ERROR\\]: coremain\\(609\\): Cannot "
        "load the Printer DLL \\[name = C:\\\\Addins\\\\PrnAddin\\.qjf, err = 126\\]\\.\r\n");
    EXPECT_TRUE(std::regex_match(LogText("core.log"), line)) << LogText("core.log");
}

TEST_F(AddinLibraryTest, LibraryWithItsEntryIsLoadedOnce) {
    UseResourceModule(u"PrnAddin");
    WriteHostFile("Addins/PrnAddin.qjf", "stand-in");
    PfRegisterStandInLibrary(kAddinPath, {});
    EXPECT_FALSE(LoadAddinLibrary()) << "without \"OupmFunction\"";

    // The next call tries the library afresh.
    PfRegisterStandInLibrary(kAddinPath, {{"OupmFunction", reinterpret_cast<FARPROC>(&Oupm)}});
    EXPECT_TRUE(LoadAddinLibrary());
    const HMODULE loaded = GetAddinLibrary();
    ASSERT_NE(loaded, nullptr);

    // Once loaded it is kept: the file and its registration may go.
    PfUnregisterStandInLibrary(kAddinPath);
    // With both gone a fresh load could not succeed, so the next call shows that the first handle
    // is still used.
    fs::remove(fs::path(machine_.root()) / "c" / "Addins" / "PrnAddin.qjf");
    EXPECT_TRUE(LoadAddinLibrary());
    EXPECT_EQ(GetAddinLibrary(), loaded);
}

TEST_F(AddinLibraryTest, LogLinesAreComposedAndCut) {
    SetCoreLogFileName(u"trace");
    SetCoreLogThreshold(2);
    EXPECT_EQ(CoreLogWrite(1, "a.cpp", 1, nullptr, "below"), 0);
    EXPECT_EQ(CoreLogWrite(2, "C:\\src\\part.cpp", 12, "Func", "n=%d\n", 5), 0);
    EXPECT_EQ(CoreLogWrite(5, nullptr, 0, nullptr, "%s", std::string(400, 'z').c_str()), 0);
    std::istringstream lines(LogText("trace.log"));
    std::string first, second, rest;
    std::getline(lines, first);
    std::getline(lines, second);
    std::getline(lines, rest);
    // The date and time with their blanks take 20 characters (10 + 1 + 8 + 1). getline removes
    // only the line feed, hence the carriage return at the end.
    EXPECT_EQ(first.substr(20), "ZQPS[NOTICE]: part.cpp(12): Func: n=5\r");
    // The cut counts the tag but not the time: "ZQPS[ASSERT]: " takes 14 of the 255 characters, so
    // 241 of the 400 letters remain.
    EXPECT_EQ(second.substr(20), "ZQPS[ASSERT]: " + std::string(255 - 14, 'z') + "\r");
    EXPECT_TRUE(rest.empty());
}
