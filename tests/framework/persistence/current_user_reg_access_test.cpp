/*
 * Exercises a registry accessor bound to one path below the current user's key: writes that create
 * the key, typed reads, enumeration and deletion. Every test first sets up a TestMachine, then
 * reaches the same key by two routes, through the accessor and through raw registry calls, so what
 * one side stores can be checked from the other. The raw route also plants missing terminators,
 * odd sizes and mismatched types, which the reads must either accept or refuse without touching
 * their output.
 */
#include "framework/persistence/current_user_reg_access.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/test_machine.h"

namespace {

using Zqpf::CCurrentUserRegAccess;

constexpr char16_t kPath[] = u"Software\\Maker\\Model\\Q:1234\\NonDev";

// Writes a value as raw bytes, the way another program could have left it.
void PutRaw(const std::u16string& name, DWORD type, const std::vector<BYTE>& bytes) {
    HKEY key = nullptr;
    // This opens the key if it already exists, so the helper can run before or after the
    // accessor's own writes. A failed ASSERT here leaves only the helper, not the calling test.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, bytes.empty() ? nullptr : bytes.data(),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::vector<BYTE> Utf16Bytes(const std::u16string& text) {
    const auto* p = reinterpret_cast<const BYTE*>(text.data());
    // No terminator is added: u"abc" gives exactly 6 bytes.
    return std::vector<BYTE>(p, p + text.size() * 2);
}

TEST(CurrentUserRegAccess, WritesMakeTheKeyAndValuesComeBackTyped) {
    TestMachine machine;
    CCurrentUserRegAccess access(kPath);
    EXPECT_FALSE(access.KeyExists());
    std::u16string text = u"unchanged";
    EXPECT_FALSE(access.ReadString(u"Name", text));
    EXPECT_FALSE(access.KeyExists()) << "a read never makes the key";

    ASSERT_TRUE(access.WriteString(u"Name", u"Grüße"));
    EXPECT_TRUE(access.KeyExists());
    ASSERT_TRUE(access.WriteDword(u"Count", 0x01020304));
    const BYTE blob[3] = {9, 0, 7};
    ASSERT_TRUE(access.WriteBinary(u"Blob", blob, 3));
    ASSERT_TRUE(access.WriteMultiString(u"List", {u"a", u"b"}));

    // Value names match without regard to case: written as "Name", read as "name".
    EXPECT_TRUE(access.ReadString(u"name", text));
    EXPECT_EQ(text, u"Grüße");
    DWORD value = 0;
    EXPECT_TRUE(access.ReadDword(u"Count", value));
    EXPECT_EQ(value, 0x01020304u);
    EXPECT_TRUE(access.ReadDwordValue(u"Count", value));
    // The old entry shows that a read replaces the list instead of appending to it.
    std::vector<std::u16string> list = {u"old"};
    EXPECT_TRUE(access.ReadMultiString(u"List", list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"b"}));

    // The stored forms are the platform's: terminators included.
    DWORD type = 0, size = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // "Grüße" is 5 UTF-16 units; with the terminator that makes 6 units of 2 bytes.
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(RegQueryValueExW(key, u"List", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(size, 10u);  // "a\0b\0\0"
    EXPECT_EQ(RegQueryValueExW(key, u"Count", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    RegCloseKey(key);

    // Binary: the size, then the bytes into a buffer large enough.
    DWORD length = 0;
    EXPECT_TRUE(access.ReadBinary(u"Blob", nullptr, length));
    EXPECT_EQ(length, 3u);
    BYTE buffer[4] = {1, 1, 1, 1};
    // The length goes in as the buffer's capacity and comes out as the value's size, so it has to
    // be set again before each read into a buffer.
    length = 2;
    EXPECT_FALSE(access.ReadBinary(u"Blob", buffer, length)) << "a value larger than the buffer";
    EXPECT_EQ(buffer[0], 1);
    length = 4;
    EXPECT_TRUE(access.ReadBinary(u"Blob", buffer, length));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(buffer[2], 7);
}

TEST(CurrentUserRegAccess, ReadsCheckTypeAndSize) {
    TestMachine machine;
    CCurrentUserRegAccess access(kPath);
    PutRaw(u"Dword", REG_DWORD, {1, 0, 0, 0});
    PutRaw(u"Empty", REG_SZ, {});
    PutRaw(u"NoTerminator", REG_SZ, Utf16Bytes(u"abc"));
    // Three bytes are one whole unit and half of another; the read drops the half and gives "a".
    PutRaw(u"OddSize", REG_SZ, {'a', 0, 'b'});
    PutRaw(u"Short", REG_BINARY, {1, 2});
    PutRaw(u"Long", REG_BINARY, {1, 2, 3, 4, 5});
    PutRaw(u"BinaryWord", REG_BINARY, {0x48, 0, 0, 0});
    PutRaw(u"EmptyList", REG_MULTI_SZ, {});
    // The explicit length 4 keeps the embedded null, where the plain constructor would stop after
    // "a".
    PutRaw(u"OpenList", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0bc", 4)));

    std::u16string text = u"unchanged";
    EXPECT_FALSE(access.ReadString(u"Dword", text));
    EXPECT_EQ(text, u"unchanged");
    EXPECT_TRUE(access.ReadString(u"Empty", text));
    EXPECT_EQ(text, u"");
    EXPECT_TRUE(access.ReadString(u"NoTerminator", text));
    EXPECT_EQ(text, u"abc");
    EXPECT_TRUE(access.ReadString(u"OddSize", text));
    EXPECT_EQ(text, u"a");

    // 32-bit reads take any type but only 4 bytes.
    DWORD value = 77;
    EXPECT_TRUE(access.ReadDword(u"BinaryWord", value));
    EXPECT_EQ(value, 0x48u);
    value = 77;
    EXPECT_FALSE(access.ReadDword(u"Short", value));
    EXPECT_FALSE(access.ReadDword(u"Long", value));
    EXPECT_EQ(value, 77u);

    DWORD length = 0;
    EXPECT_FALSE(access.ReadBinary(u"Dword", nullptr, length));
    std::vector<std::u16string> list;
    // A list without data is a failure, although a string without data reads as empty text. The
    // next line fails on the type, since "Empty" is REG_SZ.
    EXPECT_FALSE(access.ReadMultiString(u"EmptyList", list));
    EXPECT_FALSE(access.ReadMultiString(u"Empty", list));
    EXPECT_TRUE(access.ReadMultiString(u"OpenList", list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"bc"}));
}

TEST(CurrentUserRegAccess, EnumerationsAndDeletes) {
    TestMachine machine;
    CCurrentUserRegAccess access(kPath);
    std::vector<std::u16string> names = {u"stale"};
    EXPECT_FALSE(access.EnumSubKeys(names));
    ASSERT_TRUE(access.WriteString(u"", u"default"));
    ASSERT_TRUE(access.WriteString(u"Text", u"hello"));
    ASSERT_TRUE(access.WriteBinary(u"NoData", nullptr, 0));
    PutRaw(u"Huge", REG_BINARY, std::vector<BYTE>(33162, 'x'));
    PutRaw(std::u16string(261, u'n'), REG_SZ, Utf16Bytes(u"long name"));
    CCurrentUserRegAccess child(std::u16string(kPath) + u"\\Child");
    ASSERT_TRUE(child.WriteDword(u"V", 1));
    CCurrentUserRegAccess grandChild(std::u16string(kPath) + u"\\Child\\Grand");
    ASSERT_TRUE(grandChild.WriteDword(u"V", 1));

    std::map<std::u16string, std::u16string> values = {{u"stale", u"x"}};
    ASSERT_TRUE(access.EnumValues(values));
    // The default value, "Huge" and the 261-character name are absent here. The name listing below
    // still gives the first two, but not the long name.
    EXPECT_EQ(values,
              (std::map<std::u16string, std::u16string>{{u"NoData", u""}, {u"Text", u"hello"}}));
    ASSERT_TRUE(access.EnumValueNames(names));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"Huge", u"NoData", u"Text"}));
    ASSERT_TRUE(access.EnumSubKeys(names));
    EXPECT_EQ(names, std::vector<std::u16string>{u"Child"});

    // Only a key without children is deleted.
    EXPECT_FALSE(access.DeleteKey(u"Child"));
    // The name is relative to the accessor's own path. Once "Grand" is gone, "Child" can be
    // deleted although it still holds the value "V": only subkeys block a delete.
    EXPECT_TRUE(child.DeleteKey(u"Grand"));
    EXPECT_TRUE(access.DeleteKey(u"Child"));
    EXPECT_FALSE(access.DeleteKey(u"Child"));
    EXPECT_TRUE(access.DeleteValue(u"Text"));
    EXPECT_FALSE(access.DeleteValue(u"Text"));
    EXPECT_FALSE(CCurrentUserRegAccess(u"Software\\Nowhere").DeleteValue(u"Text"));
}

}  // namespace
