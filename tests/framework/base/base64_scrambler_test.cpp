/*
 * Exercises Base64 coding and a reversible byte scrambler through a C-style interface that takes
 * input and length, output, a pointer to the written count and the output capacity. Status 0 means
 * success and negative values mean refusal. The helpers size their buffers from the input and
 * expect success, so the text tests compare plain strings, while the status tests call the
 * functions directly with bad arguments. The scrambler tests obtain the key by scrambling zero
 * bytes. Where the key's value itself matters, the registry has to be filled before the first
 * scramble in that process.
 */
#include "framework/base/base64_scrambler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/test_machine.h"

namespace Zqpf {
namespace {

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

std::string Encode(const std::string& s) {
    // Four characters for each started group of three bytes, plus one spare: 4 input bytes get 4 *
    // ((4 + 2) / 3) + 1 = 9. The input must not be empty, because a zero length is refused with -2
    // and leaves the count at -1.
    std::vector<char> out(4 * ((s.size() + 2) / 3) + 1);
    int count = -1;
    EXPECT_EQ(Base64Encode(reinterpret_cast<const BYTE*>(s.data()), static_cast<int>(s.size()),
                           out.data(), &count, static_cast<int>(out.size())),
              0);
    return std::string(out.data(), static_cast<size_t>(count));
}

// Decodes from a buffer of exactly the text's length (no terminator), so the
// sanitizer catches any read past the given length.
std::string Decode(const std::string& text) {
    std::vector<char> in(text.begin(), text.end());
    // Sized from the whole text, white space and padding included: the 10 characters of
    // "Zm9v\r\nYmFy" get 3 * 3 + 1 = 10 bytes although only 6 are decoded. The count cuts off the
    // surplus afterwards.
    std::vector<BYTE> out(3 * ((text.size() + 3) / 4) + 1);
    int count = -1;
    EXPECT_EQ(Base64Decode(in.data(), static_cast<int>(in.size()), out.data(), &count,
                           static_cast<int>(out.size())),
              0);
    return std::string(out.begin(), out.begin() + count);
}

TEST(Base64Test, Rfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        // Both helpers hold expectations of their own, so the trace is what names the vector when
        // one of those fails.
        SCOPED_TRACE(plain);
        EXPECT_EQ(Encode(plain), encoded);
        EXPECT_EQ(Decode(encoded), plain);
    }
    // Every byte value once. As 256 = 85 * 3 + 1, the encoded text also ends in a group with two
    // padding characters.
    const std::string all = [] {
        std::string s;
        for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
        return s;
    }();
    EXPECT_EQ(Decode(Encode(all)), all);
    // The bits 11111011 11111111 split into 62, 63 and, filled up with zeros, 60. This reaches the
    // last two characters of the alphabet, "+" and "/".
    EXPECT_EQ(Encode("\xfb\xff"), "+/8=");
}

TEST(Base64Test, DecodeSkipsWhiteSpaceAndStopsAtTheEnd) {
    EXPECT_EQ(Decode("Zm9v\r\nYmFy"), "foobar");
    // White space inside a group must not disturb the characters already gathered for it.
    EXPECT_EQ(Decode("  Zm 9v\tYm\vFy \f"), "foobar");
    EXPECT_EQ(Decode("QQ=="), "A");
    // A final group without padding loses bytes.
    EXPECT_EQ(Decode("QUJ"), "A");
    // "QU" carries the full 8 bits of "A", yet without padding nothing is written and the status
    // is still 0.
    EXPECT_EQ(Decode("QU"), "");
    // Decoding ends at padding, and at a zero byte inside the length.
    EXPECT_EQ(Decode("Zm8=Zm9v"), "fo");
    // The explicit length 9 keeps the embedded zero; a string built from the bare literal would
    // already end there.
    EXPECT_EQ(Decode(std::string("Zm9v\0YmFy", 9)), "foo");
}

TEST(Base64Test, StrayCharactersDecodeAsOutsideTheAlphabet) {
    // "!" and a byte above 0x7F count as 0xFF: the bytes change, nothing fails.
    const std::string decoded = Decode("Zm9v!mFy");
    ASSERT_EQ(decoded.size(), 6u);
    EXPECT_EQ(decoded.substr(0, 3), "foo");
    // The valid "Y" is 24 and would give 24 << 2 | 2 = 98, the "b" of "foobar". With 0xFF the sum
    // is 0x3FE, of which 0xFE remains.
    EXPECT_EQ(static_cast<BYTE>(decoded[3]), 0xFE);  // (0xFF << 2 | 38 >> 4) cut to 8 bits
    // 0xE9 is negative where char is signed, so a table lookup must convert it to an unsigned
    // value first.
    EXPECT_EQ(Decode("Zm9v\xE9mFy"), decoded);
}

TEST(Base64Test, StatusCodes) {
    const BYTE in[6] = {'f', 'o', 'o', 'b', 'a', 'r'};
    char text[16] = "unchanged";
    BYTE out[16] = {};
    // A refused Base64 call must leave the count and the output as they were, so both start with
    // recognisable contents.
    int count = 42;

    // The code tells the cause: -1 for a null pointer, -2 for a zero length or capacity, -3 for a
    // capacity that is too small but not zero.
    EXPECT_EQ(Base64Encode(nullptr, 3, text, &count, 16), -1);
    EXPECT_EQ(Base64Encode(in, 3, nullptr, &count, 16), -1);
    EXPECT_EQ(Base64Encode(in, 3, text, nullptr, 16), -1);
    EXPECT_EQ(Base64Encode(in, 0, text, &count, 16), -2);
    EXPECT_EQ(Base64Encode(in, 3, text, &count, 0), -2);
    EXPECT_EQ(Base64Encode(in, 4, text, &count, 7), -3);  // needs 8
    EXPECT_EQ(count, 42);
    EXPECT_STREQ(text, "unchanged");

    EXPECT_EQ(Base64Decode(nullptr, 4, out, &count, 16), -1);
    EXPECT_EQ(Base64Decode("Zm9v", 4, nullptr, &count, 16), -1);
    EXPECT_EQ(Base64Decode("Zm9v", 4, out, nullptr, 16), -1);
    EXPECT_EQ(Base64Decode("Zm9v", 0, out, &count, 16), -2);
    EXPECT_EQ(Base64Decode("Zm9v", 4, out, &count, 0), -2);
    EXPECT_EQ(Base64Decode("Zm9vYg", 6, out, &count, 5), -3);  // needs 3 x ceil(6 / 4) = 6
    EXPECT_EQ(count, 42);
    EXPECT_EQ(out[0], 0);
    // Exactly the demanded 6 bytes are enough, although the unpadded "Yg" yields nothing and only
    // 3 bytes are counted.
    EXPECT_EQ(Base64Decode("Zm9vYg", 6, out, &count, 6), 0);
    EXPECT_EQ(count, 3);

    EXPECT_EQ(ScrambleBytes(nullptr, 3, out, &count, 16), -1);
    EXPECT_EQ(ScrambleBytes(in, 3, nullptr, &count, 16), -1);
    EXPECT_EQ(ScrambleBytes(in, 3, out, nullptr, 16), -1);
    EXPECT_EQ(ScrambleBytes(in, 0, out, &count, 16), -2);
    EXPECT_EQ(ScrambleBytes(in, 3, out, &count, 0), -2);
}

TEST(ScramblerTest, ScramblingTwiceRestoresTheBytes) {
    // The lengths 1, 4, 15 and 16 cover whole groups of four and incomplete last ones. The 16 of
    // the last value includes the terminator of its literal.
    for (const std::string& value :
         {std::string("a"), std::string("abcd"), std::string("secret-passcode"),
          std::string("\0\x01\xFF\x80 with zeros", 16)}) {
        const std::vector<BYTE> in = Bytes(value);
        std::vector<BYTE> once(in.size()), twice(in.size());
        int count = 0;
        ASSERT_EQ(ScrambleBytes(in.data(), static_cast<int>(in.size()), once.data(), &count,
                                static_cast<int>(once.size())),
                  0);
        EXPECT_EQ(count, static_cast<int>(in.size()));
        // For the one-byte value this holds only if the first key byte is not zero.
        EXPECT_NE(once, in);
        ASSERT_EQ(
            ScrambleBytes(once.data(), count, twice.data(), &count, static_cast<int>(twice.size())),
            0);
        EXPECT_EQ(twice, in);
    }
}

TEST(ScramblerTest, KeyRepeatsEveryFourBytes) {
    // Zero XOR key is the key, so the output shows the key bytes themselves.
    const BYTE zeros[9] = {};
    BYTE key[9];
    int count = 0;
    ASSERT_EQ(ScrambleBytes(zeros, 9, key, &count, 9), 0);
    for (int i = 4; i < 9; ++i) EXPECT_EQ(key[i], key[i - 4]) << i;  // the fifth byte uses k0 again

    // In place works too.
    BYTE buffer[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(ScrambleBytes(buffer, 5, buffer, &count, 5), 0);
    // The key bytes read above still apply, since the key does not change within a process.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(buffer[i], static_cast<BYTE>((i + 1) ^ key[i]));
}

TEST(ScramblerTest, TooSmallOutputKeepsTheWholeGroupsThatFitted) {
    const BYTE in[6] = {1, 2, 3, 4, 5, 6};
    BYTE out[6] = {};
    int count = -1;
    // Room for 5 of 6 bytes: the first group of four is written and counted, the second is not
    // begun, so out[4] stays 0 despite the free byte. Unlike the Base64 functions, a refusal here
    // does set the count.
    EXPECT_EQ(ScrambleBytes(in, 6, out, &count, 5), -3);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(ScrambleBytes(in, 3, out, &count, 2), -3);
    EXPECT_EQ(count, 0);
}

// The key is read once per process, so this runs in a process of its own.
TEST(ScramblerTest, KeyIsTheMachineSetting) {
    // This style starts the test program anew for the child instead of going on in a forked copy,
    // where an earlier test may already have read the key.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves through _Exit, after its machine is gone.
    auto child = [] {
        // Stays false when the registry key cannot be created, so that failure ends in exit code 1
        // as well.
        bool same = false;
        {
            // The inner block is needed because _Exit runs no destructors; the machine has to be
            // destroyed before it.
            TestMachine machine;
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\KelPlatform\\Driver", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
                const BYTE stored[4] = {0x11, 0x22, 0x33, 0x44};
                RegSetValueExW(key, u"ScramblerKey", 0, REG_BINARY, stored, 4);
                RegCloseKey(key);
                const BYTE zeros[4] = {};
                BYTE out[4] = {};
                int count = 0;
                ScrambleBytes(zeros, 4, out, &count, 4);
                same = out[0] == 0x11 && out[1] == 0x22 && out[2] == 0x33 && out[3] == 0x44;
            }
        }
        std::_Exit(same ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Zqpf
