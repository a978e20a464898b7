// The narrow registry reads and the file-existence test of OpenFile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ansi_loader.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Opens or creates the key for full access and hands the caller a handle to close with
// RegCloseKey. A failure is recorded with EXPECT, because the ASSERT macros cannot be used in a
// function that returns a value.
HKEY CreateKey(const char16_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

// The byte count passed on decides whether the terminator is stored: "abc" takes 8 bytes with it
// and 6 without. The wide call lays down these exact bytes, so the narrow reads below can be
// checked against them.
void SetString(HKEY key, const char16_t* name, const std::u16string& text, bool terminated = true) {
    const size_t units = text.size() + (terminated ? 1 : 0);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(units * 2)),
              ERROR_SUCCESS);
}

}  // namespace

TEST(NarrowRegistry, ValuesAnswerInTheAnsiCodePageWithTheirStoredTerminators) {
    TestMachine machine;
    // Set before any narrow call, so that U+00E9 comes back as the single byte E9.
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"1252"));
    HKEY key = CreateKey(u"Software\\Narrow");
    SetString(key, u"Path", u"C:\\Caf\u00e9\\lib.dll");
    SetString(key, u"Bare", u"abc", false);
    const DWORD number = 7;
    RegSetValueExW(key, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegCloseKey(key);

    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Narrow", 0, KEY_READ, &opened),
              ERROR_SUCCESS);
    char text[32] = {};
    DWORD size = sizeof(text);
    DWORD type = 0;
    // Asked for as "path" but stored as "Path": value names match without regard to case.
    ASSERT_EQ(
        RegQueryValueExA(opened, "path", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The size counts narrow bytes, not the stored UTF-16 ones: 15 characters and the stored
    // terminator make 16.
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(std::string(text, size), std::string("C:\\Caf\xe9\\lib.dll", 16));

    size = 3;
    EXPECT_EQ(
        RegQueryValueExA(opened, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
        ERROR_MORE_DATA);
    // A buffer that is too small still learns the size it needs.
    EXPECT_EQ(size, 16u);

    // The size is both input and output, so it must be set back to the buffer's capacity before
    // the next read.
    size = sizeof(text);
    ASSERT_EQ(
        RegQueryValueExA(opened, "Bare", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(size, 3u) << "stored without a terminator, answered without one";

    DWORD read = 0;
    // A number is not text: its four bytes come back unconverted.
    size = sizeof(read);
    ASSERT_EQ(
        RegQueryValueExA(opened, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(read, 7u);
    RegCloseKey(opened);
}

// RegQueryValueA takes a subkey path and reads that key's unnamed value. Unlike RegQueryValueExA
// it adds a terminator the stored text lacks: the 8 characters stored bare for WithDefault are
// answered as 9 bytes.
TEST(NarrowRegistry, DefaultValueIsTerminatedTextOrEmpty) {
    TestMachine machine;
    HKEY key = CreateKey(u"Software\\WithDefault");
    SetString(key, u"", u"C:\\x.exe", false);
    RegCloseKey(key);
    // The key exists but has no default value, which must read as empty text and not as an error.
    RegCloseKey(CreateKey(u"Software\\NoDefault"));
    key = CreateKey(u"Software\\Binary");
    const BYTE bytes[] = {1, 2};
    RegSetValueExW(key, u"", 0, REG_BINARY, bytes, 2);
    RegCloseKey(key);

    char text[16] = {'z'};
    LONG size = sizeof(text);
    ASSERT_EQ(RegQueryValueA(HKEY_LOCAL_MACHINE, "Software\\WithDefault", text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 9);
    EXPECT_STREQ(text, "C:\\x.exe");

    size = 4;
    EXPECT_EQ(RegQueryValueA(HKEY_LOCAL_MACHINE, "Software\\WithDefault", text, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 9);

    size = sizeof(text);
    ASSERT_EQ(RegQueryValueA(HKEY_LOCAL_MACHINE, "Software\\NoDefault", text, &size),
              ERROR_SUCCESS);
    // One byte, the terminator alone. The buffer was last filled with a path, so the empty text
    // below shows that the call wrote to it.
    EXPECT_EQ(size, 1);
    EXPECT_STREQ(text, "");

    size = sizeof(text);
    // A default value that is not text is an error of its own, distinct from the missing key
    // below.
    EXPECT_EQ(RegQueryValueA(HKEY_LOCAL_MACHINE, "Software\\Binary", text, &size),
              ERROR_INVALID_DATA);
    EXPECT_EQ(RegQueryValueA(HKEY_LOCAL_MACHINE, "Software\\Missing", text, &size),
              ERROR_FILE_NOT_FOUND);
}

TEST(NarrowFiles, OpenFileTestsThatAFileExists) {
    TestMachine machine;
    // The host folder behind C:\Tools: the drive is a lower-case folder under the machine's root.
    const fs::path folder = fs::path(machine.root()) / "c" / "Tools";
    fs::create_directories(folder);
    std::ofstream(folder / "present.exe") << "x";

    OFSTRUCT record{};
    // The case differs from the name on disk and the file is still found; the record keeps the
    // path as the caller spelled it.
    EXPECT_NE(OpenFile("C:\\tools\\PRESENT.exe", &record, OF_EXIST), HFILE_ERROR);
    EXPECT_STREQ(record.szPathName, "C:\\tools\\PRESENT.exe");

    EXPECT_EQ(OpenFile("C:\\Tools\\absent.exe", &record, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(record.nErrCode, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenFile("C:\\Tools", &record, OF_EXIST), HFILE_ERROR) << "a folder";
    // The file exists, but without OF_EXIST the call is refused.
    EXPECT_EQ(OpenFile("C:\\Tools\\present.exe", &record, 0), HFILE_ERROR);
    EXPECT_EQ(OpenFile(nullptr, &record, OF_EXIST), HFILE_ERROR);
    // The prefix and OFS_MAXPATHNAME letters cannot fit in szPathName, so the length is reported
    // as the error instead of a missing file.
    const std::string longName = "C:\\Tools\\" + std::string(OFS_MAXPATHNAME, 'a');
    EXPECT_EQ(OpenFile(longName.c_str(), &record, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(record.nErrCode, ERROR_FILENAME_EXCED_RANGE);
}
