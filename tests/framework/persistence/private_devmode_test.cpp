// The private block's place in a DEVMODE and the packed driver version.

#include "framework/persistence/private_devmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/persistence/core_driver_kind.h"

namespace {

using namespace Zqpf;

TEST(PrivateDevmode, VersionTexts) {
    struct Case {
        const char* text;
        DWORD number;
    };
    const Case cases[] = {
        {"6.6.7.1", 0x66070001},
        {"6.5.0.0", 0x65000000},
        {"6.0.0.0", 0x60000000},
        {"6.2", 0x62000000},
        {"", 0},
        {"1.17.300.70000", 0x112C1170},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionTextToNumber(c.text), c.number) << c.text;
    EXPECT_EQ(kDriverVersion, VersionTextToNumber("6.6.7.1"));
}

// A DEVMODE buffer: the public part, a core-driver part of `coreExtra`
// bytes whose size word says `coreSize`, then a block of `blockSize` bytes
// with the signature.
struct DevmodeBuffer {
    DevmodeBuffer(WORD coreExtra, WORD coreSize, DWORD blockSize, DWORD kind) {
        const WORD publicSize = sizeof(DEVMODEW);
        bytes.assign(publicSize + coreExtra + blockSize, 0);
        DEVMODEW* dm = devmode();
        dm->dmSize = publicSize;
        dm->dmDriverExtra = static_cast<WORD>(coreExtra + blockSize);
        const size_t sizeAt = kind == kCoreDriverPostScript ? 114 : 8;
        if (coreExtra >= sizeAt + 2) std::memcpy(&bytes[publicSize + sizeAt], &coreSize, 2);
        block = publicSize + coreSize;
        if (block + 8 <= bytes.size()) {
            std::memcpy(&bytes[block], &blockSize, 4);
            std::memcpy(&bytes[block + 4], &kPrivateDevmodeSignature, 4);
        }
    }
    DEVMODEW* devmode() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
    BYTE* Find(DWORD kind) {
        return FindPrivateDevmode(devmode(), static_cast<DWORD>(bytes.size()), kind);
    }
    std::vector<BYTE> bytes;
    size_t block = 0;
};

TEST(PrivateDevmode, FoundBehindTheCoreDriversPart) {
    // Unidrv reads its size word only from 11 bytes of driver extra up.
    DevmodeBuffer unidrv(20, 20, 40, kCoreDriverUnidrv);
    EXPECT_EQ(unidrv.Find(kCoreDriverUnidrv), unidrv.bytes.data() + unidrv.block);

    DevmodeBuffer none(0, 0, 40, kCoreDriverUnidrv);
    EXPECT_EQ(none.Find(kCoreDriverUnidrv), none.bytes.data() + sizeof(DEVMODEW));

    DevmodeBuffer postscript(120, 120, 40, kCoreDriverPostScript);
    EXPECT_EQ(postscript.Find(kCoreDriverPostScript), postscript.bytes.data() + postscript.block);
    // The other kind reads its word elsewhere and finds no signature.
    EXPECT_EQ(postscript.Find(kCoreDriverUnidrv), nullptr);
    EXPECT_EQ(unidrv.Find(7), nullptr);
}

TEST(PrivateDevmode, DriverExtraTenLeavesNoRoomForABlock) {
    // With 10 bytes of driver extra the core driver's word is not read and
    // the block would start at dmSize; but it would also end past the
    // DEVMODE's declared extra, so there is none, even with a signed block
    // in the bytes behind.
    DevmodeBuffer buffer(0, 0, 40, kCoreDriverUnidrv);
    buffer.devmode()->dmDriverExtra = 10;
    EXPECT_EQ(buffer.Find(kCoreDriverUnidrv), nullptr);
    buffer.devmode()->dmDriverExtra = 40;
    EXPECT_EQ(buffer.Find(kCoreDriverUnidrv), buffer.bytes.data() + sizeof(DEVMODEW));
}

// The core driver's size word counts from 11 bytes of driver extra (Unidrv)
// and from 117 (PostScript).  Two signed blocks, one at dmSize and one where
// the word points, show which place was taken.  Unidrv leaves no room for a
// block in 10 or 11 bytes either way; there the buffer is exact, so the
// sanitizer sees that the word is read only inside it.
TEST(PrivateDevmode, SizeWordReadFromTheCoreDriversThreshold) {
    enum Found { kNone, kAtPublicEnd, kAtWord };
    struct Case {
        const char* name;
        DWORD kind;
        WORD extra;
        Found found;
    };
    const Case cases[] = {
        {"PostScript 116: word not read", kCoreDriverPostScript, 116, kAtPublicEnd},
        {"PostScript 117: word read", kCoreDriverPostScript, 117, kAtWord},
        {"Unidrv 10: no room", kCoreDriverUnidrv, 10, kNone},
        {"Unidrv 11: word read, no room", kCoreDriverUnidrv, 11, kNone},
        {"Unidrv 88: word read", kCoreDriverUnidrv, 88, kAtWord},
    };
    constexpr WORD kPublic = sizeof(DEVMODEW);
    constexpr WORD kTarget = 48;
    constexpr DWORD kBlock = 40;
    for (const Case& c : cases) {
        std::vector<BYTE> bytes(kPublic + c.extra, 0);
        DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
        dm->dmSize = kPublic;
        dm->dmDriverExtra = c.extra;
        for (size_t at : {size_t{kPublic}, size_t{kPublic} + kTarget}) {
            if (at + kBlock > bytes.size()) continue;
            std::memcpy(&bytes[at], &kBlock, 4);
            std::memcpy(&bytes[at + 4], &kPrivateDevmodeSignature, 4);
        }
        const size_t wordAt = kPublic + (c.kind == kCoreDriverPostScript ? 114 : 8);
        if (wordAt + 2 <= bytes.size()) std::memcpy(&bytes[wordAt], &kTarget, 2);
        BYTE* expected = c.found == kNone     ? nullptr
                         : c.found == kAtWord ? bytes.data() + kPublic + kTarget
                                              : bytes.data() + kPublic;
        EXPECT_EQ(FindPrivateDevmode(dm, static_cast<DWORD>(bytes.size()), c.kind), expected)
            << c.name;
    }
}

// Sizes that disagree with the bytes given: no block, and nothing read past
// the buffer (the sanitizer watches the reads).
TEST(PrivateDevmode, SizesThatDisagreeWithTheBytesGiveNoBlock) {
    struct Case {
        const char* name;
        void (*damage)(DevmodeBuffer&);
        long trim;  // bytes cut from the end of the buffer
    };
    const Case cases[] = {
        {"driver extra past the buffer", [](DevmodeBuffer&) {}, 1},
        {"dmSize past the buffer", [](DevmodeBuffer& b) { b.devmode()->dmSize = 0xFFF0; }, 0},
        {"dmSize too small for the public fields",
         [](DevmodeBuffer& b) { b.devmode()->dmSize = 10; }, 0},
        {"core size past the driver extra",
         [](DevmodeBuffer& b) { std::memcpy(&b.bytes[sizeof(DEVMODEW) + 8], "\xff\x7f", 2); }, 0},
        {"block size larger than the rest",
         [](DevmodeBuffer& b) {
             const DWORD huge = 41;
             std::memcpy(&b.bytes[b.block], &huge, 4);
         },
         0},
        {"block size below its header",
         [](DevmodeBuffer& b) {
             const DWORD small = 31;
             std::memcpy(&b.bytes[b.block], &small, 4);
         },
         0},
        {"no room for the header", [](DevmodeBuffer& b) { b.devmode()->dmDriverExtra = 20 + 31; },
         0},
        {"other signature", [](DevmodeBuffer& b) { b.bytes[b.block + 4] ^= 1; }, 0},
    };
    for (const Case& c : cases) {
        DevmodeBuffer buffer(20, 20, 40, kCoreDriverUnidrv);
        c.damage(buffer);
        // A copy of exactly the bytes the caller has.
        std::vector<BYTE> exact(buffer.bytes.begin(), buffer.bytes.end() - c.trim);
        EXPECT_EQ(FindPrivateDevmode(reinterpret_cast<DEVMODEW*>(exact.data()),
                                     static_cast<DWORD>(exact.size()), kCoreDriverUnidrv),
                  nullptr)
            << c.name;
    }
    EXPECT_EQ(FindPrivateDevmode(nullptr, 1000, kCoreDriverUnidrv), nullptr);
    DevmodeBuffer buffer(20, 20, 40, kCoreDriverUnidrv);
    EXPECT_EQ(FindPrivateDevmode(buffer.devmode(), 71, kCoreDriverUnidrv), nullptr);
}

}  // namespace
