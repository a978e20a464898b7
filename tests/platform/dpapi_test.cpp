// Data protection: sealed bytes give nothing without the machine's key, and
// every change to them, to their purpose or to their user is refused.

#include "platform/dpapi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Outcome of one Seal call. On success ok is true, error is 0 and bytes holds a copy of the blob;
// on failure bytes stays empty and error holds the code from GetLastError.
struct Sealed {
    std::vector<BYTE> bytes;
    bool ok = false;
    DWORD error = 0;
};

// Empty entropy is passed on as a null pointer, not as a blob of length 0, so "" here means
// sealing without a purpose. The const_casts are there because DATA_BLOB has no const form of its
// data pointer.
Sealed Seal(const std::string& plain, const std::string& entropy, DWORD flags = 0) {
    DATA_BLOB in{static_cast<DWORD>(plain.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB salt{static_cast<DWORD>(entropy.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(entropy.data()))};
    DATA_BLOB out{0, nullptr};
    Sealed s;
    s.ok = CryptProtectData(&in, nullptr, entropy.empty() ? nullptr : &salt, nullptr, nullptr,
                            flags, &out) != FALSE;
    // The error is read before LocalFree runs, since that call could overwrite the thread's last
    // error.
    s.error = s.ok ? 0 : GetLastError();
    if (s.ok) s.bytes.assign(out.pbData, out.pbData + out.cbData);
    // Reached on both paths: out starts with a null pointer, and LocalFree accepts null.
    LocalFree(out.pbData);
    return s;
}

// The plain bytes, or "" with the error.
std::string Unseal(std::vector<BYTE> sealed, const std::string& entropy, DWORD* error = nullptr) {
    // The sealed bytes come in by value, which gives the blob its non-const pointer and lets
    // callers reuse theirs unchanged.
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), sealed.data()};
    DATA_BLOB salt{static_cast<DWORD>(entropy.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(entropy.data()))};
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, entropy.empty() ? nullptr : &salt, nullptr, nullptr, 0,
                            &out)) {
        if (error) *error = GetLastError();
        // An empty secret would also come back as "", so a caller that must tell failure apart has
        // to look at the error.
        return "";
    }
    std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    if (error) *error = 0;
    return plain;
}

TEST(DataProtectionTest, SealedBytesHoldNoTraceOfTheSecretAndOpenOnlyAsSealed) {
    TestMachine machine;
    const std::string secret = "Okapi9Lantern";
    const Sealed a = Seal(secret, "place A");
    // Same secret and same entropy as the first call, so a difference between the two results can
    // come only from the sealing itself.
    const Sealed b = Seal(secret, "place A");
    ASSERT_TRUE(a.ok && b.ok) << a.error;
    const std::string text(a.bytes.begin(), a.bytes.end());
    EXPECT_EQ(text.find(secret), std::string::npos);
    EXPECT_EQ(text.find("Okapi"), std::string::npos);
    // A fresh nonce each time: the same secret never seals the same way.
    EXPECT_NE(a.bytes, b.bytes);
    EXPECT_EQ(Unseal(a.bytes, "place A"), secret);

    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        const char* entropy;
    };
    std::vector<Case> cases = {
        {"another purpose", a.bytes, "place B"},
        {"no purpose", a.bytes, ""},
        {"cut short", std::vector<BYTE>(a.bytes.begin(), a.bytes.end() - 1), "place A"},
        {"empty", {}, "place A"},
        {"the head only", std::vector<BYTE>(a.bytes.begin(), a.bytes.begin() + 5), "place A"},
    };
    // Each pass flips the lowest bit of one byte in a fresh copy, so one change is tested at a
    // time. Index 20 needs a blob of at least 21 bytes.
    for (size_t at : {size_t{4}, size_t{5}, size_t{20}, a.bytes.size() - 1}) {
        std::vector<BYTE> flipped = a.bytes;
        flipped[at] ^= 0x01;
        cases.push_back({"one bit changed", flipped, "place A"});
    }
    for (const Case& c : cases) {
        DWORD error = 0;
        EXPECT_EQ(Unseal(c.bytes, c.entropy, &error), "") << c.what;
        EXPECT_EQ(error, ERROR_INVALID_DATA) << c.what;
    }
}

TEST(DataProtectionTest, TheKeyIsRandomPerMachineAndReadableByTheMachineAlone) {
    std::vector<BYTE> sealed;
    std::string firstKey;
    {
        // This machine lives in an inner block and is destroyed before the next one is made; just
        // the sealed bytes and the key's content are carried out.
        TestMachine machine;
        const Sealed s = Seal("48151623", "");
        ASSERT_TRUE(s.ok) << s.error;
        sealed = s.bytes;
        const fs::path file = fs::path(machine.root()) / "machine-keys" / "data-protection.key";
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        // The mask drops the file-type bits of st_mode. 0600 lets the owner alone read and write
        // the key, and 0700 below does the same for the folder.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_size, 32);
        ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        std::ifstream in(file, std::ios::binary);
        firstKey.assign(std::istreambuf_iterator<char>(in), {});
    }
    TestMachine other;
    DWORD error = 0;
    EXPECT_EQ(Unseal(sealed, "", &error), "");
    EXPECT_EQ(error, ERROR_INVALID_DATA);
    // Sealing makes the second machine write its key. Without that file the read below would give
    // "", which differs from firstKey and would prove nothing.
    ASSERT_TRUE(Seal("x", "").ok);
    std::ifstream in(fs::path(other.root()) / "machine-keys" / "data-protection.key",
                     std::ios::binary);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}), firstKey);
}

TEST(DataProtectionTest, WhatOneUserSealedAnotherCannotOpenUnlessSealedForTheMachine) {
    TestMachine machine;
    // Both blobs share secret and entropy, so the flag alone decides which one still opens after
    // the user name changes.
    const Sealed mine = Seal("Zebra7Quill", "e");
    const Sealed shared = Seal("Zebra7Quill", "e", CRYPTPROTECT_LOCAL_MACHINE);
    ASSERT_TRUE(mine.ok && shared.ok);
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"second user"));
    EXPECT_EQ(Unseal(mine.bytes, "e"), "");
    EXPECT_EQ(Unseal(shared.bytes, "e"), "Zebra7Quill");
}

TEST(DataProtectionTest, ADamagedKeyFileIsNeverReplaced) {
    TestMachine machine;
    const fs::path folder = fs::path(machine.root()) / "machine-keys";
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the five bytes are in the file
    // before Seal looks for a key.
    std::ofstream(folder / "data-protection.key", std::ios::binary) << "short";
    const Sealed s = Seal("Zebra7Quill", "");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, ERROR_INVALID_DATA);
    // A replacement key would leave everything sealed under the old one unreadable, so the file
    // must still hold the same five bytes after the failure.
    std::ifstream in(folder / "data-protection.key", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "short");
}

}  // namespace
