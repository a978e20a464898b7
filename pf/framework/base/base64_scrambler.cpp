#include "framework/base/base64_scrambler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/machine.h"
#include "platform/registry.h"

namespace Zqpf {
namespace {

// The scrambler's key.  It is one setting of the whole machine, so that both
// plug-ins (and the devices that receive scrambled job-control values) agree:
// HKEY_LOCAL_MACHINE\Software\KelPlatform\Driver "ScramblerKey", four bytes
// of REG_BINARY, read once per machine; the machine is made with it.  No key
// is built in: without a valid value nothing is scrambled.  The key is a
// secret: it never goes into a log or a message.
using Key = std::array<BYTE, 4>;

struct MachineKey {
    Key key{};
    bool valid = false;
};

MachineKey ReadKey() {
    MachineKey found;
    BYTE stored[4] = {};
    DWORD size = sizeof(stored);
    DWORD type = REG_NONE;
    const LONG rc = RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\KelPlatform\\Driver",
                                 u"ScramblerKey", RRF_RT_REG_BINARY, &type, stored, &size);
    if (rc == ERROR_SUCCESS && type == REG_BINARY && size == sizeof(stored)) {
        for (int i = 0; i < 4; ++i) found.key[static_cast<size_t>(i)] = stored[i];
        found.valid = true;
    }
    std::fill(std::begin(stored), std::end(stored), BYTE{0});
    return found;
}

// Read once per machine: a process that moves to another machine root (each
// machine is made with a key of its own) uses that machine's key.
MachineKey ScramblerKey() {
    static std::mutex lock;
    static std::string root;
    static MachineKey key;
    std::lock_guard<std::mutex> guard(lock);
    const std::string now = PfGetMachineRoot();
    if (now != root || !key.valid) {
        key = ReadKey();
        root = now;
    }
    return key;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each 7-bit character code; 0xFF for every code outside the
// alphabet, "=" included.
constexpr std::array<BYTE, 128> MakeReverseTable() {
    std::array<BYTE, 128> table{};
    for (auto& v : table) v = 0xFF;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<BYTE>(i);
    return table;
}
constexpr std::array<BYTE, 128> kReverse = MakeReverseTable();

// Bytes of 0x80 and above have no place in the table; they count as outside
// the alphabet, like every other stray character.
BYTE Value(unsigned char c) { return c < 128 ? kReverse[c] : 0xFF; }

bool IsWhite(unsigned char c) { return (c >= 9 && c <= 13) || c == 32; }

}  // namespace

int ScrambleBytes(const BYTE* input, int length, BYTE* output, int* count, int capacity) {
    if (!input || !output || !count) return -1;
    if (length < 1 || capacity < 1) return -2;
    const MachineKey machine = ScramblerKey();
    if (!machine.valid) return -4;
    const Key& key = machine.key;
    *count = 0;
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        if (*count + 4 > capacity) return -3;
        for (int j = 0; j < 4; ++j)
            output[i + j] = static_cast<BYTE>(input[i + j] ^ key[static_cast<size_t>(j)]);
        *count += 4;
    }
    const int rest = length - i;
    if (rest > 0) {
        if (*count + rest > capacity) return -3;
        for (int j = 0; j < rest; ++j)
            output[i + j] = static_cast<BYTE>(input[i + j] ^ key[static_cast<size_t>(j)]);
        *count += rest;
    }
    return 0;
}

int Base64Encode(const BYTE* input, int length, char* output, int* count, int capacity) {
    if (!input || !output || !count) return -1;
    if (length < 1 || capacity < 1) return -2;
    const std::int64_t needed = 4 * ((static_cast<std::int64_t>(length) + 2) / 3);
    if (needed > capacity) return -3;
    int out = 0;
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = (static_cast<unsigned>(input[i]) << 16) |
                           (static_cast<unsigned>(input[i + 1]) << 8) | input[i + 2];
        output[out++] = kAlphabet[(v >> 18) & 63];
        output[out++] = kAlphabet[(v >> 12) & 63];
        output[out++] = kAlphabet[(v >> 6) & 63];
        output[out++] = kAlphabet[v & 63];
    }
    const int rest = length - i;
    if (rest == 1) {
        const unsigned v = static_cast<unsigned>(input[i]) << 16;
        output[out++] = kAlphabet[(v >> 18) & 63];
        output[out++] = kAlphabet[(v >> 12) & 63];
        output[out++] = '=';
        output[out++] = '=';
    } else if (rest == 2) {
        const unsigned v =
            (static_cast<unsigned>(input[i]) << 16) | (static_cast<unsigned>(input[i + 1]) << 8);
        output[out++] = kAlphabet[(v >> 18) & 63];
        output[out++] = kAlphabet[(v >> 12) & 63];
        output[out++] = kAlphabet[(v >> 6) & 63];
        output[out++] = '=';
    }
    *count = out;
    return 0;
}

int Base64Decode(const char* text, int length, BYTE* output, int* count, int capacity) {
    if (!text || !output || !count) return -1;
    if (length < 1 || capacity < 1) return -2;
    const std::int64_t groups = (static_cast<std::int64_t>(length) + 3) / 4;
    if (3 * groups > capacity) return -3;
    const std::int64_t limit = 4 * groups;

    // The text is read only inside its length: a position at or past the end
    // reads as the terminating zero.
    auto at = [&](int pos) -> unsigned char {
        return pos < length ? static_cast<unsigned char>(text[pos]) : 0;
    };
    auto nextNonWhite = [&](int pos) {
        do {
            ++pos;
        } while (pos < length && at(pos) != 0 && IsWhite(at(pos)));
        return pos;
    };

    int written = 0;
    auto emit = [&](unsigned v) {
        if (written < capacity) output[written++] = static_cast<BYTE>(v & 0xFF);
    };

    int pos = 0;
    while (pos < length && at(pos) != 0 && IsWhite(at(pos))) ++pos;
    while (at(pos) != 0 && pos < limit) {
        const unsigned char c0 = at(pos);
        const int p1 = nextNonWhite(pos);
        const unsigned char c1 = at(p1);
        if (c1 == 0) break;
        const int p2 = nextNonWhite(p1);
        const unsigned char c2 = at(p2);
        if (c2 == 0) break;
        emit((static_cast<unsigned>(Value(c0)) << 2) | (Value(c1) >> 4));
        const int p3 = nextNonWhite(p2);
        const unsigned char c3 = at(p3);
        if (c3 == 0 || c2 == '=') break;
        emit((static_cast<unsigned>(Value(c1)) << 4) | (Value(c2) >> 2));
        pos = nextNonWhite(p3);
        if (c3 == '=') break;
        emit((static_cast<unsigned>(Value(c2)) << 6) | Value(c3));
    }
    *count = written;
    return 0;
}

}  // namespace Zqpf
