// The narrow loader and debugger output that "Kernel32" exports by name, the
// narrow message box, and stand-ins for companion libraries of a maker.

#include "platform/ansi_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/msgbox.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Registered below by address as a FARPROC, so its signature has to match the type the test casts
// back to before calling.
int Answer() { return 42; }

const std::u16string kToolPath = u"C:\\Vendor Tools\\tool.dll";

class AnsiLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override { PfResetMessageBoxes(); }
    void TearDown() override {
        // Runs after every test, including those that registered nothing.
        PfUnregisterStandInLibrary(kToolPath);
        PfSetDebugOutputSink({});
        PfResetMessageBoxes();
    }
    // Writes the tool's file (its bytes are never read).
    void WriteTool() {
        // The "c" folder under the machine's root serves as drive C:, which makes this the file
        // that kToolPath names.
        const fs::path path = fs::path(machine_.root()) / "c" / "Vendor Tools" / "tool.dll";
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are written
        // before any load looks for the file.
        std::ofstream(path, std::ios::binary) << "not a module";
    }

    TestMachine machine_;
};

TEST_F(AnsiLoaderTest, StandInLoadsAsItsFileWithCountedReferences) {
    PfRegisterStandInLibrary(kToolPath, {{"Answer", reinterpret_cast<FARPROC>(&Answer)}});
    // The file must be there, as for any library.
    EXPECT_EQ(LoadLibraryExA("C:\\Vendor Tools\\tool.dll", nullptr, 0), nullptr);
    // The name is registered by now, yet without a file the load fails as it would for a missing
    // library.
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    WriteTool();
    // Other letter case and no extension still reach the registered path: matching ignores case
    // and ".dll" is supplied.
    HMODULE module =
        LoadLibraryExA("c:\\VENDOR TOOLS\\TOOL", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module, nullptr);
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "Answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    // A second load returns the same handle and raises the count to 2, while GetModuleHandleW adds
    // nothing. The first FreeLibrary leaves 1 and the module is still found; the second leaves 0
    // and it is gone, so the third fails.
    EXPECT_EQ(LoadLibraryExW(kToolPath.c_str(), nullptr, 0), module);
    EXPECT_EQ(GetModuleHandleW(kToolPath.c_str()), module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(kToolPath.c_str()), module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(kToolPath.c_str()), nullptr);
    EXPECT_FALSE(FreeLibrary(module));

    // As data it exports nothing.
    HMODULE data = LoadLibraryExW(kToolPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(GetProcAddress(data, "Answer"), nullptr);
    EXPECT_TRUE(FreeLibrary(data));

    // Without its registration the file is what it is: no module.
    PfUnregisterStandInLibrary(u"C:\\VENDOR TOOLS\\tool.dll");
    // Unregistering under another letter case worked too, so the loader now judges the file's own
    // bytes and reports a bad format, not a missing module.
    EXPECT_EQ(LoadLibraryExW(kToolPath.c_str(), nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
}

TEST_F(AnsiLoaderTest, Kernel32AndUser32ExportTheNarrowCalls) {
    HMODULE kernel32 = GetModuleHandleW(u"KERNEL32");
    ASSERT_NE(kernel32, nullptr);
    // Comparing addresses shows that a lookup by name yields the very function this program links
    // to.
    EXPECT_EQ(GetProcAddress(kernel32, "LoadLibraryExA"),
              reinterpret_cast<FARPROC>(&LoadLibraryExA));
    EXPECT_EQ(GetProcAddress(kernel32, "FreeLibrary"), reinterpret_cast<FARPROC>(&FreeLibrary));
    EXPECT_EQ(GetProcAddress(kernel32, "GetProcAddress"),
              reinterpret_cast<FARPROC>(&GetProcAddress));
    EXPECT_EQ(GetProcAddress(kernel32, "OutputDebugStringA"),
              reinterpret_cast<FARPROC>(&OutputDebugStringA));
    // The system entry points are still there beside them.
    EXPECT_NE(GetProcAddress(kernel32, "GetNativeSystemInfo"), nullptr);
    HMODULE user32 = LoadLibraryW(u"user32.dll");
    ASSERT_NE(user32, nullptr);
    EXPECT_EQ(GetProcAddress(user32, "MessageBoxA"), reinterpret_cast<FARPROC>(&MessageBoxA));
    EXPECT_NE(GetProcAddress(user32, "MessageBoxW"), nullptr);
}

TEST_F(AnsiLoaderTest, LoadLibraryExARefusesANullName) {
    EXPECT_EQ(LoadLibraryExA(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(AnsiLoaderTest, NarrowMessageBoxConvertsFromTheAnsiCodePage) {
    // Has to come before the calls, since the byte strings below only read as Japanese under code
    // page 932.
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"932"));
    // Only the first box uses this answer; the second finds none queued and returns IDOK.
    PfQueueMessageBoxAnswer(IDCANCEL);
    // The text "確認" and the caption "警告" in code page 932.
    EXPECT_EQ(
        MessageBoxA(nullptr, "\x8A\x6D\x94\x46\nline", "\x8C\x78\x8D\x90", MB_OKCANCEL | 0x30),
        IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
    // Type 9 is refused before anything is recorded, which is why three calls leave two boxes.
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", 9), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    const std::vector<PfMessageBox> shown = PfTakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 2u);
    // Each pair of bytes becomes one character, 8A 6D giving U+78BA and 94 46 giving U+8A8D; the
    // newline passes through unchanged.
    EXPECT_EQ(shown[0].text, u"\u78ba\u8a8d\nline");
    EXPECT_EQ(shown[0].caption, u"\u8b66\u544a");
    EXPECT_EQ(shown[0].type, UINT(MB_OKCANCEL | 0x30));
    EXPECT_EQ(shown[1].text, u"");
    // A null caption turns into "Error", while a null text is just empty.
    EXPECT_EQ(shown[1].caption, u"Error");
}

TEST_F(AnsiLoaderTest, DebugOutputGoesToTheSink) {
    std::vector<std::string> lines;
    PfSetDebugOutputSink([&lines](const std::string& text) { lines.push_back(text); });
    OutputDebugStringA("first\n");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("");
    // Null never reaches the sink but an empty string does, so three calls give two entries.
    EXPECT_EQ(lines, (std::vector<std::string>{"first\n", ""}));
    lines.clear();
    OutputDebugStringW(u"wide \u00e9\U0001F600\n");
    OutputDebugStringW(nullptr);
    // Wide text arrives as UTF-8: U+00E9 takes two bytes, and the surrogate pair of U+1F600 joins
    // into four.
    EXPECT_EQ(lines, (std::vector<std::string>{"wide \xc3\xa9\xf0\x9f\x98\x80\n"}));
    // The sink holds a reference to lines, which is destroyed before TearDown runs, so it has to
    // be removed here.
    PfSetDebugOutputSink({});
}

}  // namespace
