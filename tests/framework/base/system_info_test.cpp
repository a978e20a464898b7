/*
 * Exercises the system queries against a test machine: the class of the system version, the
 * library and string that hold the print preferences caption, and the default data folders. The
 * fixture gives each test its own machine, and the helpers change its version, registry or files
 * before the function under test is called. Settings build up within a test, so a later
 * expectation often depends on what an earlier step left in place. Injected faults stand for
 * failing platform calls, and a small resource handler supplies the folder names.
 */
#include "framework/base/system/system_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/base/description/resource_handler.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "resfile.h"
#include "support/test_machine.h"

namespace Zqpf {
namespace {

// The machine member is constructed before SetUp runs and destroyed after TearDown, so the modules
// are registered and the faults cleared while it exists. Clearing the faults keeps an injected
// failure from reaching the next test.
class SystemInfoTest : public ::testing::Test {
  protected:
    void SetUp() override { PfRegisterSystemModules(); }
    void TearDown() override { PfClearFaults(); }

    // A failed ASSERT in this helper, as in the two below, returns from the helper alone; the
    // calling test is marked as failed but goes on.
    static void SetVersion(const char16_t* version) {
        ASSERT_TRUE(PfSetMachineSetting(u"OSVersion", version));
    }

    static void SetMultiUiLanguage(const char16_t* value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  static_cast<LONG>(ERROR_SUCCESS));
        // The registry takes the size in bytes with the terminator included: "0411" gives (4 + 1)
        // * 2 = 10.
        const auto size =
            static_cast<DWORD>((std::char_traits<char16_t>::length(value) + 1) * sizeof(char16_t));
        ASSERT_EQ(RegSetValueExW(key, u"MultiUILanguageID", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value), size),
                  static_cast<LONG>(ERROR_SUCCESS));
        RegCloseKey(key);
    }

    // A resource library holding one string, at a platform path.
    static void WriteStringLibrary(const std::u16string& path, UINT id,
                                   const std::u16string& text) {
        pfres::ResourceContent content;
        content.strings.push_back(pfres::StringItem{static_cast<std::uint16_t>(id), 0, text});
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(pfres::WriteResourceFile(content, bytes));
        // The path must hold a backslash, since the last one separates the folder to create from
        // the file name.
        const size_t slash = path.rfind(u'\\');
        // A folder that already exists counts as success, so a test can write a second library to
        // the same path.
        const int made = SHCreateDirectoryExW(nullptr, path.substr(0, slash).c_str(), nullptr);
        ASSERT_TRUE(made == 0 || made == static_cast<int>(ERROR_ALREADY_EXISTS)) << made;
        // Only the folder is translated to a host path. The file name is appended unit by unit as
        // char, so it has to be ASCII.
        const std::string host =
            PfHostPath(path.substr(0, slash)) + "/" +
            std::string(path.begin() + static_cast<std::ptrdiff_t>(slash) + 1, path.end());
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the caller loads it. Opening it truncates an earlier library of that
        // name.
        std::ofstream(host, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    TestMachine machine;
};

TEST_F(SystemInfoTest, VersionClasses) {
    // The 5.x versions are told apart by their minor number, and 5.3 matches none of them, while
    // 6.0, 6.1 and 6.2 share one class.
    const std::pair<const char16_t*, int> cases[] = {
        {u"4.0.1381", kOSVersionUnknown},
        {u"5.0.2195", kOSVersion50},
        {u"5.1.2600", kOSVersion51},
        {u"5.2.3790", kOSVersion52},
        {u"5.3.1", kOSVersionUnknown},
        {u"6.0.6002", kOSVersion6x},
        {u"6.1.7601", kOSVersion6x},
        {u"6.2.9200", kOSVersion6x},  // later versions reporting 6.2
        {u"10.0.19045", kOSVersion10OrLater},
    };
    for (const auto& [version, expected] : cases) {
        SetVersion(version);
        EXPECT_EQ(GetOSVersionClass(), expected) << std::string(version, version + 3);
    }
    // The machine still reports 10.0 from the last case, so the unknown class can only come from
    // the failing call.
    PfInjectFault("GetVersionExW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetOSVersionClass(), kOSVersionUnknown);
}

TEST_F(SystemInfoTest, VersionAtLeast) {
    SetVersion(u"6.1.7601");
    // The major number decides first: 6.1 satisfies 5.2 although its minor number is smaller, and
    // the minor number counts only when the major ones are equal.
    EXPECT_TRUE(IsOSVersionAtLeast(6, 0));
    EXPECT_TRUE(IsOSVersionAtLeast(6, 1));
    EXPECT_FALSE(IsOSVersionAtLeast(6, 2));
    EXPECT_FALSE(IsOSVersionAtLeast(10, 0));
    EXPECT_TRUE(IsOSVersionAtLeast(5, 2));
    // Computed once: a later change of the machine does not reach the cache.
    EXPECT_TRUE(IsOSVersion6OrLater());
    // IsOSVersionAtLeast reads the version again and follows the drop to 5.1, while the other
    // function keeps the answer it gave under 6.1.
    SetVersion(u"5.1.2600");
    EXPECT_FALSE(IsOSVersionAtLeast(6, 0));
    EXPECT_TRUE(IsOSVersion6OrLater());
}

TEST_F(SystemInfoTest, CaptionWordDropsTheInsert) {
    // A lone insert goes together with the space beside it, at either end. With two percent signs
    // the last three characters are dropped instead, the length of "%1 ", so "Preferences" becomes
    // "Preferen".
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"%1 Printing Preferences", u"Printing Preferences"},
        {u"Printing Preferences %1", u"Printing Preferences"},
        {u"%1 100% Preferences", u"%1 100% Preferen"},  // more than one "%": the end is cut
        {u"%1", u""},
        {u"", u""},
    };
    for (const auto& [text, word] : cases) EXPECT_EQ(CaptionWordFromString(text, 15382), word);
    EXPECT_EQ(CaptionWordFromString(u"Printing Preferences", 18026), u"Printing Preferences");
}

TEST_F(SystemInfoTest, CaptionMatchIgnoresTheWordInThePrinterName) {
    // The word occurs once in this caption. If the printer name already contains it, that
    // occurrence proves nothing; with the name "Office" or no name it counts. The last caption has
    // a second "Printing" that remains after the name is discounted.
    const std::u16string caption = u"Office Printing Preferences";
    EXPECT_FALSE(CaptionContainsMatch(caption, u"Printing", u"Office Printing", 7));
    EXPECT_TRUE(CaptionContainsMatch(caption, u"Printing", u"Office", 7));
    EXPECT_TRUE(CaptionContainsMatch(caption, u"Printing", nullptr, 7));
    EXPECT_TRUE(CaptionContainsMatch(u"Office Printing Printing Preferences", u"Printing",
                                     u"Office Printing", 7));
}

TEST_F(SystemInfoTest, CaptionLibraryFollowsLanguageAndVersion) {
    // The same object is passed to each search, so a field left over from an earlier result would
    // show up in the next expectation.
    PrintUiCaptionSource source;
    ASSERT_TRUE(FindPrintUiCaptionSource(source));
    EXPECT_EQ(source.folder, u"C:\\Windows\\System32\\en-US\\");
    EXPECT_EQ(source.fileName, u"printui.dll.mui");
    EXPECT_EQ(source.stringId, 15382u);

    // The setting is a list, and the folder follows its first language.
    ASSERT_TRUE(PfSetMachineSetting(u"UILanguage", u"de-DE;en-US"));
    ASSERT_TRUE(FindPrintUiCaptionSource(source));
    EXPECT_EQ(source.folder, u"C:\\Windows\\System32\\de-DE\\");

    // On 5.1 the language folder and the .mui ending disappear although the German setting is
    // still active, and the caption has another string number.
    SetVersion(u"5.1.2600");
    ASSERT_TRUE(FindPrintUiCaptionSource(source));
    EXPECT_EQ(source.folder, u"C:\\Windows\\System32\\");
    EXPECT_EQ(source.fileName, u"printui.dll");
    EXPECT_EQ(source.stringId, 18026u);

    SetVersion(u"4.0.1381");
    EXPECT_FALSE(FindPrintUiCaptionSource(source));

    // A multilingual installation names its language: it wins over the version.
    SetMultiUiLanguage(u"0411");
    // The version is still 4.0, for which the search has just failed, so this success rests on the
    // registry value alone.
    ASSERT_TRUE(FindPrintUiCaptionSource(source));
    EXPECT_EQ(source.folder, u"C:\\Windows\\MUI\\Fallback\\0411\\");
    EXPECT_EQ(source.fileName, u"printui.dll.mui");
    EXPECT_EQ(source.stringId, 18026u);
}

TEST_F(SystemInfoTest, LoadsTheCaptionFromTheLibrary) {
    WCHAR caption[kPrintUiCaptionSize];
    // Filling the buffer first makes the zero at its start proof that a failed load still leaves a
    // terminated, empty caption.
    std::fill(caption, caption + kPrintUiCaptionSize, u'x');
    EXPECT_FALSE(LoadPrintUiCaption(caption));  // no library on this machine
    EXPECT_EQ(caption[0], 0);

    WriteStringLibrary(u"C:\\Windows\\System32\\en-US\\printui.dll.mui", 15382,
                       u"%1 Printing Preferences");
    ASSERT_TRUE(LoadPrintUiCaption(caption));
    EXPECT_EQ(std::u16string(caption), u"Printing Preferences");

    // Three digits are given here, yet the library is found in folder 0411, so the value is
    // brought to four digits.
    SetMultiUiLanguage(u"411");
    WriteStringLibrary(u"C:\\Windows\\MUI\\Fallback\\0411\\printui.dll.mui", 18026,
                       u"\u5370\u5237\u8a2d\u5b9a");
    ASSERT_TRUE(LoadPrintUiCaption(caption));
    EXPECT_EQ(std::u16string(caption), u"\u5370\u5237\u8a2d\u5b9a");

    // A library without the string gives false.
    WriteStringLibrary(u"C:\\Windows\\MUI\\Fallback\\0411\\printui.dll.mui", 1, u"other");
    EXPECT_FALSE(LoadPrintUiCaption(caption));
}

// Answers string requests from a map and gives fixed replies to the rest. An id missing from the
// map returns false and leaves the text untouched, which is how a test removes a folder name.
class FakeResources : public IResourceHandler {
  public:
    std::map<UINT, std::u16string> strings;
    HMODULE FindModule(const std::u16string&, UINT, LPCWSTR) override { return nullptr; }
    void SetFolder(const std::u16string&) override {}
    bool LoadStringFromStringDll(CDeviceDescription_PlugIn*, UINT id,
                                 std::u16string& text) override {
        const auto it = strings.find(id);
        if (it == strings.end()) return false;
        text = it->second;
        return true;
    }
    bool LoadString(const std::u16string&, UINT, std::u16string&) override { return false; }
};

TEST_F(SystemInfoTest, DefaultDataFolders) {
    // The expected path is built from the machine's own user name, so the test does not depend on
    // a particular account.
    WCHAR user[64] = {};
    DWORD size = 64;
    ASSERT_TRUE(GetUserNameW(user, &size));
    EXPECT_EQ(GetPersonalFolderPath(), u"C:\\Users\\" + std::u16string(user) + u"\\Documents");
    EXPECT_EQ(GetCommonDocumentsPath(), u"C:\\Users\\Public\\Documents");

    FakeResources resources;
    resources.strings = {
        {kDataFolderNameId, u"Kel Data"}, {kPaperFormFolderId, u"Forms"}, {kFaxDataFolderId, u""}};
    // The path is joined from the common documents folder, the data folder name and the name for
    // the given id. Id 0 adds no last part.
    EXPECT_EQ(GetDefaultDataFolder(&resources, nullptr, kPaperFormFolderId),
              u"C:\\Users\\Public\\Documents\\Kel Data\\Forms");
    EXPECT_EQ(GetDefaultDataFolder(&resources, nullptr, kFaxDataFolderId),
              u"C:\\Users\\Public\\Documents\\Kel Data");
    EXPECT_EQ(GetDefaultDataFolder(&resources, nullptr, 0),
              u"C:\\Users\\Public\\Documents\\Kel Data");
    EXPECT_EQ(LoadDataSubFolderName(&resources, nullptr, 0), u"");

    // A missing data folder name drops its whole level, without leaving a doubled separator.
    resources.strings.erase(kDataFolderNameId);
    EXPECT_EQ(GetDefaultDataFolder(&resources, nullptr, kPaperFormFolderId),
              u"C:\\Users\\Public\\Documents\\Forms");

    // Without the public folder the caller sees a relative path.
    resources.strings[kDataFolderNameId] = u"Kel Data";
    // The base path is now empty, but the separator and the name are still appended.
    PfInjectFault("SHGetFolderPathW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetDefaultDataFolder(&resources, nullptr, 0), u"\\Kel Data");
}

}  // namespace
}  // namespace Zqpf
