// Version records: kelres writes them from a VERSION statement, and the
// platform reads them back from the module file, walking every length
// checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelres_compile.h"
#include "platform/files.h"
#include "platform/version.h"
#include "resfile.h"
#include "support/test_machine.h"

namespace {

// Compiles the source into a library at C:\Mods\mod.dll of the machine.
void Install(const std::string& source) {
    pfres::ResourceContent content;
    std::string error;
    ASSERT_TRUE(kelres::CompileSource(source, "v.krc", ".", content, error)) << error;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(pfres::WriteResourceFile(content, bytes, &error)) << error;
    // A second Install in the same test finds the folder already there, so the result is not
    // looked at. Opening the stream truncates the file, so the newer library replaces the older
    // one.
    CreateDirectoryW(u"C:\\Mods", nullptr);
    std::ofstream(PfHostPath(u"C:\\Mods\\mod.dll"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Asks for the size first and then reads that many bytes; a size of 0 gives an empty vector. The
// handle starts at 7 so that finding 0 shows the call wrote it.
std::vector<BYTE> Record() {
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW(u"C:\\Mods\\mod.dll", &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> record(size);
    if (size > 0) {
        EXPECT_TRUE(GetFileVersionInfoW(u"C:\\Mods\\mod.dll", 0, size, record.data()));
    }
    return record;
}

TEST(VersionResource, WrittenByKelresAndReadByTheVersionFunctions) {
    TestMachine machine;
    Install(
        "LANGUAGE 0x0411\n"
        "VERSION 1 FILEVERSION 2 1 0 7 PRODUCTVERSION 2 1 0 9 {\n"
        "  VALUE \"ProductVersion\" \"2.1.0.9\"\n"
        "  VALUE \"LegalCopyRight\" \"(C) Larkfield \" \"& Co.\"\n"
        "}\n");
    std::vector<BYTE> record = Record();
    ASSERT_FALSE(record.empty());

    // The queries return pointers into the record, so it has to stay alive while value is used.
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(record.data(), u"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each half packs two numbers, the first in the high word: 2 and 1 give 0x00020001, 0 and 7
    // give 0x00000007.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000007u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000009u);

    ASSERT_TRUE(VerQueryValueW(record.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const auto* pair = static_cast<const WORD*>(value);
    EXPECT_EQ(pair[0], 0x0411);
    // 1200 is 0x04B0; language and code page together, in hex, make the block name 041104b0
    // queried below.
    EXPECT_EQ(pair[1], 1200);

    // Names compare without case; the length counts the terminator.
    ASSERT_TRUE(VerQueryValueW(record.data(), u"\\StringFileInfo\\041104b0\\LegalCopyright", &value,
                               &length));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"(C) Larkfield & Co.");
    EXPECT_EQ(length, 20u);
    EXPECT_FALSE(VerQueryValueW(record.data(), u"\\StringFileInfo\\040904b0\\ProductVersion",
                                &value, &length));
    EXPECT_FALSE(
        VerQueryValueW(record.data(), u"\\StringFileInfo\\041104b0\\Comments", &value, &length));
    // A failed query clears the pointer left by the one before. The damage loop in the next test
    // relies on this to tell an answer from a refusal.
    EXPECT_EQ(value, nullptr);
}

TEST(VersionResource, MissingAndDamagedRecordsAreRefused) {
    TestMachine machine;
    Install("STRINGTABLE { 1 \"no version here\" }\n");
    DWORD handle = 0;
    EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Mods\\mod.dll", &handle), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\Mods\\missing.dll", &handle), 0u);

    // Lengths that do not hold together: the queries fail, never reading
    // past the record.
    pfres::ResourceContent content;
    std::string error;
    ASSERT_TRUE(kelres::CompileSource("VERSION 1 FILEVERSION 1 0 0 0 { VALUE \"A\" \"b\" }\n",
                                      "v.krc", ".", content, error))
        << error;
    const std::vector<BYTE> record = content.resources[0].data;
    const std::u16string text = u"\\StringFileInfo\\040904b0\\A";
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(record.data(), text.c_str(), &value, &length));
    struct Damage {
        size_t at;
        WORD word;
    };
    // The root cut short; the first child (at 92) longer than the root; the
    // string's value (its length at 154) longer than its block; a
    // zero-length child.
    const size_t child = 92;
    // The offsets follow from the layout. The root has 6 bytes of lengths and type, 32 of name, 2
    // of padding and 52 of fixed information, so its first child is at 92. StringFileInfo takes 36
    // bytes and the table header 24, so the string starts at 152 and its value length is at 154.
    for (Damage d : {Damage{0, 40}, Damage{child, 0xF000}, Damage{154, 0x7FFF}, Damage{child, 0}}) {
        std::vector<BYTE> damaged = record;
        ASSERT_LT(d.at + 1, damaged.size());
        damaged[d.at] = static_cast<BYTE>(d.word);
        damaged[d.at + 1] = static_cast<BYTE>(d.word >> 8);
        // The result is not checked: a damaged record may still answer, as long as the text lies
        // inside the buffer. The length counts characters, hence the doubling below.
        VerQueryValueW(damaged.data(), text.c_str(), &value, &length);
        if (value != nullptr) {
            const auto* begin = damaged.data();
            const auto* at = static_cast<const BYTE*>(value);
            EXPECT_LE(at + length * 2, begin + damaged.size()) << d.at;
        }
    }
    // A copy cut by its caller walks only what was copied.
    Install("VERSION 1 FILEVERSION 1 0 0 0 { VALUE \"A\" \"b\" }\n");
    // A buffer shorter than the record is no error for the read, which succeeds; the query on the
    // cut copy is what fails.
    std::vector<BYTE> half(record.size() / 2);
    ASSERT_TRUE(
        GetFileVersionInfoW(u"C:\\Mods\\mod.dll", 0, static_cast<DWORD>(half.size()), half.data()));
    EXPECT_FALSE(VerQueryValueW(half.data(), text.c_str(), &value, &length));
    EXPECT_FALSE(kelres::CompileSource("VERSION 1 { }\n", "v.krc", ".", content, error));
    EXPECT_NE(error.find("FILEVERSION"), std::string::npos) << error;
}

}  // namespace
