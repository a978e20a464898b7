// UUIDs: random version-4 identities from the kernel's random source.
#include "platform/rpc.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/machine.h"

namespace {

// Fills all size bytes or returns false. getrandom may deliver fewer bytes than asked, so got
// counts what has arrived and each call asks for the rest.
bool RandomBytes(BYTE* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(out + got, size - got, 0);
        // A call interrupted by a signal is retried; another error, or zero bytes, ends the loop
        // so that it cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == size) return true;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // got carries over, so the device supplies just the bytes that getrandom left missing.
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == size;
}

// Returns -1 for a character that is no hex digit, the terminating zero included; UuidFromStringW
// relies on that to stop inside a short string.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

RPC_STATUS UuidCreate(UUID* uuid) {
    DWORD fault = 0;
    if (PfTakeFault("UuidCreate", &fault)) return static_cast<RPC_STATUS>(fault);
    if (uuid == nullptr) return RPC_S_INVALID_ARG;
    BYTE bytes[16];
    // Without a good random source no UUID is made: a predictable one would
    // not be unique.
    if (!RandomBytes(bytes, sizeof bytes)) return RPC_S_UUID_NO_ADDRESS;
    bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // Bytes are joined high byte first, as in UuidFromStringW, so the text form shows them in
    // array order.
    uuid->Data1 =
        (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
    uuid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    uuid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(uuid->Data4, bytes + 8, 8);
    return RPC_S_OK;
}

RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* stringUuid) {
    DWORD fault = 0;
    if (PfTakeFault("UuidToStringW", &fault)) return static_cast<RPC_STATUS>(fault);
    if (uuid == nullptr || stringUuid == nullptr) return RPC_S_INVALID_ARG;
    static const char16_t digits[] = u"0123456789abcdef";
    char16_t text[37];
    std::size_t at = 0;
    // Writes count hex digits, highest first: put(0x4B12, 4) appends "4b12". The groups take 32
    // digits and four hyphens, and the 37th place holds the terminator.
    auto put = [&](std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) text[at++] = digits[(value >> (4 * i)) & 0xF];
    };
    put(uuid->Data1, 8);
    text[at++] = u'-';
    put(uuid->Data2, 4);
    text[at++] = u'-';
    put(uuid->Data3, 4);
    text[at++] = u'-';
    put(uuid->Data4[0], 2);
    put(uuid->Data4[1], 2);
    text[at++] = u'-';
    for (int i = 2; i < 8; ++i) put(uuid->Data4[i], 2);
    text[at] = 0;
    // The caller owns this copy and releases it with RpcStringFreeW, whose delete[] matches this
    // new[].
    auto* out = new (std::nothrow) WCHAR[37];
    if (out == nullptr) return RPC_S_OUT_OF_MEMORY;
    std::memcpy(out, text, sizeof text);
    *stringUuid = out;
    return RPC_S_OK;
}

RPC_STATUS UuidFromStringW(RPC_WSTR stringUuid, UUID* uuid) {
    if (uuid == nullptr) return RPC_S_INVALID_ARG;
    if (stringUuid == nullptr) {  // the nil UUID, as the platform answers
        std::memset(uuid, 0, sizeof *uuid);
        return RPC_S_OK;
    }
    BYTE bytes[16];
    std::size_t pos = 0;
    int b = 0;
    // The digit groups all have even lengths, so a pair never straddles a hyphen, and 32 digits
    // fill exactly the 16 bytes.
    for (; pos < 36; ++pos) {
        const char16_t c = stringUuid[pos];
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
            if (c != u'-') return RPC_S_INVALID_STRING_UUID;
            continue;
        }
        const int hi = HexValue(c);
        // The next character is read only after a valid digit, so the read never passes the
        // terminator.
        const int lo = hi < 0 ? -1 : HexValue(stringUuid[pos + 1]);
        if (hi < 0 || lo < 0) return RPC_S_INVALID_STRING_UUID;
        bytes[b++] = static_cast<BYTE>((hi << 4) | lo);
        ++pos;
    }
    // Longer text is refused here, before anything is written to *uuid.
    if (stringUuid[36] != 0) return RPC_S_INVALID_STRING_UUID;
    uuid->Data1 =
        (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
    uuid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    uuid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(uuid->Data4, bytes + 8, 8);
    return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(RPC_WSTR* string) {
    if (string == nullptr) return RPC_S_INVALID_ARG;
    // Deleting null does nothing, and the pointer is cleared afterwards, so a second call on the
    // same variable is harmless.
    delete[] * string;
    *string = nullptr;
    return RPC_S_OK;
}
