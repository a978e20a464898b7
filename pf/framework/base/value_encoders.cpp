/*
 * Finds the local computer's IPv4 or IPv6 address, converts lengths to points, scrambles values
 * into Base64 text and back, and escapes text for a query. Each address function keeps a
 * NetworkLibrary on its stack and must see Open succeed before it uses an entry point; the
 * destructor undoes as much as Open achieved. Both then walk the host's address list, stop at an
 * ordinary address and set a link-local one aside as a fallback. They leave only through Fail or
 * Succeed, so the address text and the error code are set together on every path.
 */
#include "framework/base/value_encoders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/base/base64_scrambler.h"
#include "platform/library.h"
#include "platform/winsock.h"

namespace Zqpf {
namespace {

constexpr int kHostNameSize = 260;

// The network library, loaded and started for one address query; the
// destructor cleans up and frees it on every path.
class NetworkLibrary {
  public:
    // Loads the library and the entry points the query needs; false with
    // code 8 when something is missing, 5 when it does not start as 2.2.
    bool Open(bool v6, std::uint16_t& code) {
        m_module = LoadLibraryW(u"Ws2_32");
        if (!m_module) {
            code = kAddressNoLibrary;
            return false;
        }
        // The chain stops at the first missing name. Only the entry points of the wanted family
        // are required, so a library without getaddrinfo can still answer an IPv4 query.
        bool all = Find("WSAStartup", m_startup) && Find("WSACleanup", m_cleanup) &&
                   Find("gethostname", m_gethostname);
        if (v6)
            all = all && Find("getaddrinfo", m_getaddrinfo) && Find("getnameinfo", m_getnameinfo) &&
                  Find("freeaddrinfo", m_freeaddrinfo);
        else
            all = all && Find("gethostbyname", m_gethostbyname) && Find("inet_ntoa", m_inet_ntoa) &&
                  Find("inet_addr", m_inet_addr);
        if (!all) {
            code = kAddressNoLibrary;
            return false;
        }
        WSADATA data{};
        if (m_startup(MAKEWORD(2, 2), &data) != 0) {
            code = kAddressStartFailed;
            return false;
        }
        // Set before the version test: a successful WSAStartup has to be paired with WSACleanup
        // even when the version is then refused.
        m_started = true;
        // WSAStartup can succeed with a lower version than the one asked for and reports it here.
        if (data.wVersion != MAKEWORD(2, 2)) {
            code = kAddressStartFailed;
            return false;
        }
        return true;
    }

    bool HostName(char (&name)[kHostNameSize]) {
        // The callers pass an uninitialised array. Taking it by reference keeps its length in the
        // type, so sizeof covers all 260 bytes and not a pointer.
        std::memset(name, 0, sizeof(name));
        return m_gethostname(name, kHostNameSize) == 0;
    }

    ~NetworkLibrary() {
        // Cleanup has to come first, as m_cleanup points into the library that the next line
        // frees.
        if (m_started) m_cleanup();
        if (m_module) FreeLibrary(m_module);
    }

    // Open fills the first three for an IPv4 query and the last three for IPv6. The others stay
    // null, so a caller may use only the group that matches the `v6` it passed.
    LPFN_GETHOSTBYNAME m_gethostbyname = nullptr;
    LPFN_INET_NTOA m_inet_ntoa = nullptr;
    LPFN_INET_ADDR m_inet_addr = nullptr;
    LPFN_GETADDRINFO m_getaddrinfo = nullptr;
    LPFN_GETNAMEINFO m_getnameinfo = nullptr;
    LPFN_FREEADDRINFO m_freeaddrinfo = nullptr;

  private:
    template <typename F>
    bool Find(const char* name, F& function) {
        // The cast takes its type from the member passed in, so the compiler cannot notice a name
        // paired with the wrong member.
        function = reinterpret_cast<F>(GetProcAddress(m_module, name));
        return function != nullptr;
    }

    HMODULE m_module = nullptr;
    bool m_started = false;
    LPFN_WSASTARTUP m_startup = nullptr;
    LPFN_WSACLEANUP m_cleanup = nullptr;
    LPFN_GETHOSTNAME m_gethostname = nullptr;
};

// Answers false so that a caller can set both outputs and leave in a single return statement.
bool Fail(std::string& address, std::uint16_t& errorCode, std::uint16_t code) {
    address.clear();
    errorCode = code;
    return false;
}

bool Succeed(std::string& address, std::uint16_t& errorCode, std::string text) {
    address = std::move(text);
    errorCode = kAddressOk;
    return true;
}

// The numeric text of an IPv6 address; false when it cannot be made.
bool NumericText(NetworkLibrary& net, const ADDRINFOA* info, std::string& text) {
    char host[NI_MAXHOST] = {};
    // NI_NUMERICHOST asks for the address itself as text, so no name lookup takes place.
    if (net.m_getnameinfo(info->ai_addr, static_cast<int>(info->ai_addrlen), host, sizeof(host),
                          nullptr, 0, NI_NUMERICHOST) != 0)
        return false;
    text = host;
    return true;
}

bool IsExcludedLinkLocal(const BYTE (&b)[16]) {
    static const BYTE kOne[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const BYTE kFfff[16] = {0xfe, 0x80, 0,    0,    0,    0,    0,    0,
                                   0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfd};
    // All 16 bytes must match; other link-local addresses remain usable as a fallback.
    return std::memcmp(b, kOne, 16) == 0 || std::memcmp(b, kFfff, 16) == 0;
}

// The 16 address bytes of an IPv6 answer, read without trusting its length.
bool AddressBytes(const ADDRINFOA* info, BYTE (&bytes)[16]) {
    // The length is checked before the copy below reads a whole SOCKADDR_IN6. The family test also
    // drops the IPv4 entries that an AF_UNSPEC lookup returns.
    if (info->ai_family != AF_INET6 || !info->ai_addr || info->ai_addrlen < sizeof(SOCKADDR_IN6))
        return false;
    SOCKADDR_IN6 in6;
    std::memcpy(&in6, info->ai_addr, sizeof(in6));
    std::memcpy(bytes, in6.sin6_addr.Byte, 16);
    return true;
}

}  // namespace

bool GetLocalIPv4Address(std::string& address, std::uint16_t& errorCode) {
    NetworkLibrary net;
    std::uint16_t code = 0;
    if (!net.Open(false, code)) return Fail(address, errorCode, code);
    char host[kHostNameSize];
    if (!net.HostName(host)) return Fail(address, errorCode, kAddressNoHostName);
    // The entry belongs to the network library: it is not freed here and must be used before `net`
    // goes out of scope.
    const HOSTENT* entry = net.m_gethostbyname(host);
    if (!entry) return Fail(address, errorCode, kAddressLookupFailed);

    std::string fallback;
    std::string last;
    bool tookText = false;
    // The loop copies 4 bytes from each entry, so any other family or length skips it and ends in
    // kAddressNoneUsable.
    if (entry->h_addrtype == AF_INET && entry->h_length == 4 && entry->h_addr_list) {
        for (char** p = entry->h_addr_list; *p; ++p) {
            IN_ADDR a{};
            std::memcpy(&a.S_addr, *p, 4);
            const auto* b = reinterpret_cast<const BYTE*>(*p);
            // A link-local address serves only when nothing better is there.
            if (b[0] == 169 && b[1] == 254 && fallback.empty()) {
                const char* text = net.m_inet_ntoa(a);
                // Copied at once, because inet_ntoa answers a buffer of its own that the next call
                // overwrites.
                if (text) fallback = text;
                continue;
            }
            const char* text = net.m_inet_ntoa(a);
            if (!text) continue;
            tookText = true;
            last = text;
            // A loopback address is only remembered in `last`, and the search goes on.
            if (last != "127.0.0.1") return Succeed(address, errorCode, last);
        }
    }
    // An ordinary address has already returned, so this chooses between the fallback and an error:
    // 10 when loopback was met, 9 when no address gave any text.
    if (tookText && last == "127.0.0.1") {
        if (!fallback.empty()) return Succeed(address, errorCode, fallback);
        return Fail(address, errorCode, kAddressOnlyLoopback);
    }
    if (!fallback.empty()) return Succeed(address, errorCode, fallback);
    return Fail(address, errorCode, kAddressNoneUsable);
}

bool GetLocalIPv6Address(std::string& address, std::uint16_t& errorCode) {
    NetworkLibrary net;
    std::uint16_t code = 0;
    if (!net.Open(true, code)) return Fail(address, errorCode, code);
    char host[kHostNameSize];
    if (!net.HostName(host)) return Fail(address, errorCode, kAddressNoHostName);

    ADDRINFOA hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    ADDRINFOA* list = nullptr;
    if (net.m_getaddrinfo(host, nullptr, &hints, &list) != 0)
        return Fail(address, errorCode, kAddressIPv6Failed);

    std::string answer;
    std::string fallback;
    std::string last;
    bool tookText = false;
    bool metExcluded = false;
    for (const ADDRINFOA* i = list; i; i = i->ai_next) {
        BYTE b[16];
        if (!AddressBytes(i, b)) continue;
        std::string text;
        if (!(b[0] == 0xfe && b[1] == 0x80)) {
            if (!NumericText(net, i, text)) continue;
            tookText = true;
            last = text;
            if (text != "::1") {
                answer = text;
                // Leaves the loop and not the function, so that the list is still freed below. The
                // texts kept are copies and outlive it.
                break;
            }
        } else if (fallback.empty()) {
            // An excluded address does not become the fallback, so a later link-local one can. The
            // flag matters only when none does.
            if (IsExcludedLinkLocal(b))
                metExcluded = true;
            else if (NumericText(net, i, text))
                fallback = text;
        }
    }
    net.m_freeaddrinfo(list);

    if (answer.empty()) {
        if (tookText && last == "::1") {
            if (fallback.empty()) return Fail(address, errorCode, kAddressOnlyLoopback);
        } else if (fallback.empty()) {
            // With neither an ordinary address nor a fallback, an excluded link-local address
            // counts like loopback and gives 10; an empty harvest gives 9.
            return Fail(address, errorCode,
                        metExcluded ? kAddressOnlyLoopback : kAddressNoneUsable);
        }
        answer = fallback;
    }

    // Back to the 16 bytes through a numeric IPv6 lookup of the text.
    ADDRINFOA numeric{};
    // AI_NUMERICHOST makes this pure text parsing, with no name lookup.
    numeric.ai_flags = AI_NUMERICHOST;
    numeric.ai_family = AF_INET6;
    ADDRINFOA* parsed = nullptr;
    if (net.m_getaddrinfo(answer.c_str(), nullptr, &numeric, &parsed) != 0 || !parsed)
        return Fail(address, errorCode, kAddressIPv6Failed);
    BYTE bytes[16];
    const bool ok = AddressBytes(parsed, bytes);
    // Freed before `ok` is tested, so a failed conversion does not leak the list; the bytes are
    // already copied.
    net.m_freeaddrinfo(parsed);
    if (!ok) return Fail(address, errorCode, kAddressIPv6Failed);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // Two digits per byte without colons or shortening: 2001:db8::1 becomes
    // "20010db8000000000000000000000001".
    for (BYTE v : bytes) {
        hex += kHex[v >> 4];
        hex += kHex[v & 0xF];
    }
    return Succeed(address, errorCode, hex);
}

std::int32_t TenthsMmToPoints(std::int32_t tenthsMm) {
    // 64-bit steps so that the largest lengths (and INT32_MIN) do not overflow.
    const std::int64_t v = tenthsMm < 0 ? -static_cast<std::int64_t>(tenthsMm) : tenthsMm;
    // For 2100: 2100000 / 254 gives 8267, times 72 / 100 gives 5952, and adding 5 before the
    // division by 10 gives 595.
    const std::int64_t p = ((v * 1000 / 254) * 72 / 100 + 5) / 10;
    // The sign returns after rounding, so -2100 gives -595, the mirror of 2100.
    return static_cast<std::int32_t>(tenthsMm < 0 ? -p : p);
}

std::string EncodeSecuredValue(const std::string& value) {
    // The limit of 268435456 bytes keeps the int sizes below in range: the Base64 text for that
    // many bytes needs 357913945 with its terminator.
    if (value.empty() || value.size() > 0x10000000) return {};
    const int n = static_cast<int>(value.size());
    std::vector<BYTE> scrambled(value.size() + 1);
    int count = 0;
    if (ScrambleBytes(reinterpret_cast<const BYTE*>(value.data()), n, scrambled.data(), &count,
                      n + 1) != 0)
        return {};
    // Four characters for each started group of three bytes, plus the terminator: 5 bytes need 9.
    const int textSize = 4 * ((count + 2) / 3) + 1;
    std::vector<char> text(static_cast<size_t>(textSize));
    int length = 0;
    const int rc = Base64Encode(scrambled.data(), count, text.data(), &length, textSize);
    // The scrambled bytes are the secret in another form; do not leave them.
    std::fill(scrambled.begin(), scrambled.end(), BYTE{0});
    // Tested only after the wipe, so a failed encoding clears the scrambled bytes too.
    if (rc != 0) return {};
    return std::string(text.data(), static_cast<size_t>(length));
}

std::string DecodeSecuredValue(const std::string& stored) {
    if (stored.empty() || stored.size() > 0x10000000) return {};
    const int n = static_cast<int>(stored.size());
    std::vector<BYTE> decoded(stored.size() + 1);
    int count = 0;
    // Undoes the steps of EncodeSecuredValue in reverse order. Decoded bytes are fewer than the
    // Base64 characters, so n + 1 is room enough.
    if (Base64Decode(stored.c_str(), n, decoded.data(), &count, n + 1) != 0) return {};
    std::vector<BYTE> plain(static_cast<size_t>(count) + 1, 0);
    int plainCount = 0;
    // The same call that scrambled the value, so the round trip relies on ScrambleBytes undoing
    // itself when applied twice.
    const int rc = ScrambleBytes(decoded.data(), count, plain.data(), &plainCount, count + 1);
    std::fill(decoded.begin(), decoded.end(), BYTE{0});
    if (rc != 0) return {};
    plain[static_cast<size_t>(plainCount)] = 0;
    std::string value(reinterpret_cast<const char*>(plain.data()));
    // Clears the working copy once `value` holds the text; the returned string is the caller's to
    // look after.
    std::fill(plain.begin(), plain.end(), BYTE{0});
    return value;
}

std::string UrlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up; a negative char would
    // index outside kHex.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // A "+" in the text becomes "%2B" and so stays distinct from a space. Multi-byte
            // characters are escaped byte by byte: "é" in UTF-8 gives "%C3%A9".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace Zqpf
