/*
 * Checks the conversion of lengths to points, URL encoding, the stored form of secured values, and
 * the search for a local IPv4 or IPv6 address. For the address tests a fake Ws2_32 module takes
 * the place of the registered one: its functions answer from g_fake and pass numeric conversions
 * on to the real functions kept in g_real. The real pointers must therefore be fetched before the
 * fake is installed. The fake also counts starts and cleanups, which lets the tests check that
 * they stay paired.
 */
#include "framework/base/value_encoders.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/base64_scrambler.h"
#include "platform/library.h"
#include "platform/winsock.h"
#include "support/test_machine.h"

namespace Zqpf {
namespace {

TEST(TenthsMmToPointsTest, ConvertsThroughInchesAndRounds) {
    // 254 tenths of a millimetre are one inch, or 72 points, so the result is tenths * 72 / 254,
    // rounded. For 2100 this is 595.28, giving 595; for 2970 it is 841.89, giving 842. At the ends
    // the product exceeds 32 bits, though the result fits.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {254, 72},
        {-254, -72},
        {0, 0},
        {1, 0},
        {2, 1},    // 0.5 point: half-way rounds away from zero
        {-2, -1},
        {9, 3},    // 2.5 points
        {16, 4},   // 4.4 points rounds down
        {100, 28},
        {2100, 595},
        {2970, 842},
        {INT32_MAX, 608735522},
        {INT32_MIN, -608735522},  // no overflow at the ends
    };
    for (const auto& [tenths, points] : cases)
        EXPECT_EQ(TenthsMmToPoints(tenths), points) << tenths;
}

TEST(UrlEncodeTest, KeepsLettersAndDigitsOnly) {
    // Encoding goes byte by byte with upper-case digits. A space becomes "+", and even punctuation
    // such as "-" and "~", which many encoders keep, is escaped.
    const std::pair<std::string, std::string> cases[] = {
        {"Abc123", "Abc123"},          {"a b", "a+b"},
        {"x&y=z", "x%26y%3Dz"},        {"\xE9", "%E9"},
        {"-_.~/", "%2D%5F%2E%7E%2F"},  {"", ""},
        {std::string("\0", 1), "%00"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(UrlEncode(in), out) << in;
}

TEST(SecuredValueTest, RoundTripsAndHidesTheValue) {
    // The lengths cover all remainders modulo 3, and with them each form of Base64 padding.
    const std::vector<std::string> values = {"a",
                                             "ab",
                                             "abc",
                                             "1234",
                                             "passcode-0042",
                                             "p\xC3\xA4sswort mit Leerzeichen",
                                             std::string(100, 'x')};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        const std::string stored = EncodeSecuredValue(value);
        ASSERT_FALSE(stored.empty());
        // Each started group of three bytes gives four characters: 4 bytes make 8 characters and
        // 100 bytes make 136. Scrambling therefore adds no length of its own.
        EXPECT_EQ(stored.size(), 4 * ((value.size() + 2) / 3));
        EXPECT_EQ(stored.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(stored.find(value), std::string::npos);
        EXPECT_EQ(DecodeSecuredValue(stored), value);
    }
}

TEST(SecuredValueTest, EmptyAndBrokenTextsGiveEmptyText) {
    EXPECT_EQ(EncodeSecuredValue(""), "");
    EXPECT_EQ(DecodeSecuredValue(""), "");
    EXPECT_EQ(DecodeSecuredValue("Q"), "");   // room n + 1 = 2 is below one group
    EXPECT_EQ(DecodeSecuredValue("QQ"), "");  // decodes to no byte at all
    // The value ends at its first zero byte.
    EXPECT_EQ(DecodeSecuredValue(EncodeSecuredValue(std::string("ab\0cd", 5))), "ab");
}

TEST(SecuredValueTest, StoredFormIsBase64OfTheScrambledBytes) {
    const std::string value = "secret";
    // Rebuilds the stored form step by step, scrambling first and encoding second. Six bytes stay
    // six when scrambled and become eight Base64 characters; the text buffer has one more, which
    // the comparison leaves out.
    BYTE scrambled[6];
    int count = 0;
    ASSERT_EQ(ScrambleBytes(reinterpret_cast<const BYTE*>(value.data()), 6, scrambled, &count, 6),
              0);
    char text[9];
    ASSERT_EQ(Base64Encode(scrambled, 6, text, &count, 9), 0);
    EXPECT_EQ(EncodeSecuredValue(value), std::string(text, 8));
}

// ---- local addresses over a network library that the test controls -------

struct FakeNetwork {
    // A value other than 0 is returned by FakeStartup at once, before the real library is started
    // or the start is counted.
    int startupResult = 0;
    WORD version = MAKEWORD(2, 2);
    bool hostNameFails = false;
    bool lookupFails = false;
    std::vector<std::array<BYTE, 4>> ipv4;
    std::vector<std::string> addresses;  // answers of getaddrinfo, as numeric texts
    // Counts successful starts only. Equality with cleanups then means that each of them was
    // undone and that no failed start was cleaned up.
    int starts = 0;
    int cleanups = 0;
};
// Global because the exported functions are plain function pointers and have no other way to reach
// the test's state.
FakeNetwork g_fake;

// Entry points of the registered library, fetched in SetUp. The fakes forward to them, and some
// are exported unchanged.
struct RealNetwork {
    LPFN_WSASTARTUP startup;
    LPFN_WSACLEANUP cleanup;
    LPFN_INET_NTOA ntoa;
    LPFN_INET_ADDR addr;
    LPFN_GETADDRINFO getaddrinfo;
    LPFN_GETNAMEINFO getnameinfo;
    LPFN_FREEADDRINFO freeaddrinfo;
    LPFN_GETHOSTNAME gethostname;
    LPFN_GETHOSTBYNAME gethostbyname;
} g_real;

int FakeStartup(WORD, LPWSADATA data) {
    if (g_fake.startupResult) return g_fake.startupResult;
    WSADATA real{};
    g_real.startup(MAKEWORD(2, 2), &real);  // the real one serves the numeric calls
    *data = real;
    // Set after the copy, which would otherwise overwrite it with the version of the real library.
    data->wVersion = g_fake.version;
    ++g_fake.starts;
    return 0;
}
int FakeCleanup() {
    ++g_fake.cleanups;
    // Balances the real start made in FakeStartup.
    return g_real.cleanup();
}
int FakeHostName(char* name, int length) {
    // "fakehost" has eight characters and needs a ninth for the terminator.
    if (g_fake.hostNameFails || length < 9) return SOCKET_ERROR;
    std::strcpy(name, "fakehost");
    return 0;
}
HOSTENT* FakeHostByName(const char*) {
    // The caller receives a pointer to this entry and its list, so both have to outlive the call.
    // The next call overwrites them.
    static HOSTENT entry;
    static std::vector<char*> pointers;
    if (g_fake.lookupFails) return nullptr;
    pointers.clear();
    for (auto& a : g_fake.ipv4) pointers.push_back(reinterpret_cast<char*>(a.data()));
    // The address list ends with a null pointer. Without addresses it holds nothing else, so the
    // lookup succeeds with an empty list, which is a different case from lookupFails.
    pointers.push_back(nullptr);
    entry = HOSTENT{const_cast<char*>("fakehost"), nullptr, AF_INET, 4, pointers.data()};
    return &entry;
}
int FakeGetAddrInfo(const char* node, const char* service, const ADDRINFOA* hints,
                    PADDRINFOA* result) {
    // Requests to parse a numeric address need no lookup and go to the real function, whatever the
    // fake is set to.
    if (hints && (hints->ai_flags & AI_NUMERICHOST))
        return g_real.getaddrinfo(node, service, hints, result);
    if (g_fake.lookupFails) return EAI_FAIL;
    *result = nullptr;
    // Points at the link to be filled next: first the caller's result, later the ai_next of the
    // last node. This joins the separate answers into one chain in the order of the list.
    PADDRINFOA* tail = result;
    for (const auto& text : g_fake.addresses) {
        ADDRINFOA numeric{};
        numeric.ai_flags = AI_NUMERICHOST;
        PADDRINFOA one = nullptr;
        // The real function builds the nodes, so the real freeaddrinfo, which the fake module
        // exports, can release them. One text can yield several nodes, which is why the tail then
        // moves to the end of the chain.
        if (g_real.getaddrinfo(text.c_str(), nullptr, &numeric, &one) != 0) return EAI_FAIL;
        *tail = one;
        while (*tail) tail = &(*tail)->ai_next;
    }
    return 0;
}

// Deduces the signature, so functions of different types fit into one export table. A caller has
// to cast the pointer back to the true type before calling it.
template <typename F>
FARPROC Export(F* f) {
    return reinterpret_cast<FARPROC>(f);
}

class LocalAddressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Registers the standard module first, so that the pointers fetched below come from it and
        // not from a fake.
        PfRegisterWinsockModule();
        HMODULE real = LoadLibraryW(u"Ws2_32");
        ASSERT_NE(real, nullptr);
        auto get = [&](const char* name) { return GetProcAddress(real, name); };
        g_real = RealNetwork{reinterpret_cast<LPFN_WSASTARTUP>(get("WSAStartup")),
                             reinterpret_cast<LPFN_WSACLEANUP>(get("WSACleanup")),
                             reinterpret_cast<LPFN_INET_NTOA>(get("inet_ntoa")),
                             reinterpret_cast<LPFN_INET_ADDR>(get("inet_addr")),
                             reinterpret_cast<LPFN_GETADDRINFO>(get("getaddrinfo")),
                             reinterpret_cast<LPFN_GETNAMEINFO>(get("getnameinfo")),
                             reinterpret_cast<LPFN_FREEADDRINFO>(get("freeaddrinfo")),
                             reinterpret_cast<LPFN_GETHOSTNAME>(get("gethostname")),
                             reinterpret_cast<LPFN_GETHOSTBYNAME>(get("gethostbyname"))};
        FreeLibrary(real);
        // Clears the answers and counters of the previous test, since g_fake outlives the fixture.
        g_fake = FakeNetwork{};
        InstallFake({});
    }
    // Puts the standard module back for later tests, including after a test that has removed the
    // module entirely.
    void TearDown() override { PfRegisterWinsockModule(); }

    // Replaces "Ws2_32" with the fake, without the entry points named.
    void InstallFake(const std::vector<std::string>& missing) {
        const PfBuiltinExports all = {
            {"WSAStartup", Export(&FakeStartup)},
            {"WSACleanup", Export(&FakeCleanup)},
            {"gethostname", Export(&FakeHostName)},
            {"gethostbyname", Export(&FakeHostByName)},
            {"inet_ntoa", Export(g_real.ntoa)},
            {"inet_addr", Export(g_real.addr)},
            {"getaddrinfo", Export(&FakeGetAddrInfo)},
            {"getnameinfo", Export(g_real.getnameinfo)},
            {"freeaddrinfo", Export(g_real.freeaddrinfo)},
        };
        // The listed names are left out of the table, so looking them up in the module finds
        // nothing. The module is then registered under the same name again, which lets a test swap
        // the set of exports midway.
        PfBuiltinExports exports;
        for (const auto& e : all) {
            bool drop = false;
            for (const auto& m : missing) drop = drop || m == e.first;
            if (!drop) exports.push_back(e);
        }
        PfRegisterBuiltinModule(u"Ws2_32", exports);
    }

    TestMachine machine;
};

TEST_F(LocalAddressTest, IPv4PrefersRealAddressesOverLinkLocalAndLoopback) {
    using A = std::array<BYTE, 4>;
    // The order of the list does not matter: an ordinary address wins over 169.254.x.x, which wins
    // over 127.0.0.1. A link-local address alone is a success, a loopback address alone is not,
    // and an empty list has its own code.
    struct Case {
        std::vector<A> addresses;
        bool ok;
        std::string address;
        std::uint16_t code;
    } cases[] = {
        {{A{127, 0, 0, 1}}, false, "", kAddressOnlyLoopback},
        {{A{127, 0, 0, 1}, A{169, 254, 1, 2}}, true, "169.254.1.2", 0},
        {{A{169, 254, 1, 2}, A{192, 168, 1, 5}}, true, "192.168.1.5", 0},
        {{A{127, 0, 0, 1}, A{10, 0, 0, 7}}, true, "10.0.0.7", 0},
        {{A{169, 254, 1, 2}}, true, "169.254.1.2", 0},
        {{}, false, "", kAddressNoneUsable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        g_fake.ipv4 = c.addresses;
        // The preset text and code show that both outputs are written in each case, also on
        // failure.
        std::string address = "stale";
        std::uint16_t code = 99;
        EXPECT_EQ(GetLocalIPv4Address(address, code), c.ok);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(g_fake.starts, g_fake.cleanups);
}

TEST_F(LocalAddressTest, IPv6SkipsLoopbackAndKeepsOneLinkLocalFallback) {
    // Results are 32 hexadecimal digits without colons, so "fe80::2:3" ends in 00020003. Entries
    // of the IPv4 family are skipped and do not count as loopback. "fe80::1" alone is reported
    // like "::1", and "fe80::ffff:ffff:ffff:fffd" is passed over for the address after it.
    struct Case {
        std::vector<std::string> addresses;
        bool ok;
        std::string address;
        std::uint16_t code;
    } cases[] = {
        {{"2001:db8::1"}, true, "20010db8000000000000000000000001", 0},
        {{"192.0.2.1", "::1", "2001:db8::5"}, true, "20010db8000000000000000000000005", 0},
        {{"fe80::2:3", "::1"}, true, "fe800000000000000000000000020003", 0},
        {{"fe80::ffff:ffff:ffff:fffd", "fe80::9"}, true, "fe800000000000000000000000000009", 0},
        {{"::1"}, false, "", kAddressOnlyLoopback},
        {{"fe80::1", "::1"}, false, "", kAddressOnlyLoopback},
        {{"fe80::1"}, false, "", kAddressOnlyLoopback},
        {{"192.0.2.1"}, false, "", kAddressNoneUsable},
        {{}, false, "", kAddressNoneUsable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addresses.empty() ? std::string("none") : c.addresses.front());
        g_fake.addresses = c.addresses;
        std::string address = "stale";
        std::uint16_t code = 99;
        EXPECT_EQ(GetLocalIPv6Address(address, code), c.ok);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(g_fake.starts, g_fake.cleanups);
}

TEST_F(LocalAddressTest, FailuresOfTheLibraryGiveTheirCodes) {
    std::string address;
    std::uint16_t code = 0;
    // Both lists hold a usable address, so each failure below comes from the one switch that is
    // set. Each switch is reset before the next is tried.
    g_fake.ipv4 = {{192, 168, 1, 5}};
    g_fake.addresses = {"2001:db8::1"};

    g_fake.lookupFails = true;
    // The same failing lookup is reported with a different code by each of the two functions.
    EXPECT_FALSE(GetLocalIPv4Address(address, code));
    EXPECT_EQ(code, kAddressLookupFailed);
    EXPECT_FALSE(GetLocalIPv6Address(address, code));
    EXPECT_EQ(code, kAddressIPv6Failed);
    g_fake.lookupFails = false;

    g_fake.hostNameFails = true;
    EXPECT_FALSE(GetLocalIPv4Address(address, code));
    EXPECT_EQ(code, kAddressNoHostName);
    g_fake.hostNameFails = false;

    // Another version is started and cleaned up again; a failed start is not.
    g_fake.version = MAKEWORD(1, 1);
    EXPECT_FALSE(GetLocalIPv6Address(address, code));
    EXPECT_EQ(code, kAddressStartFailed);
    // FakeStartup counted this start because it succeeded with version 1.1, so the counts agree
    // only if the rejected library was cleaned up.
    EXPECT_EQ(g_fake.starts, g_fake.cleanups);
    g_fake.version = MAKEWORD(2, 2);
    g_fake.startupResult = WSASYSNOTREADY;
    EXPECT_FALSE(GetLocalIPv4Address(address, code));
    EXPECT_EQ(code, kAddressStartFailed);
    g_fake.startupResult = 0;

    InstallFake({"inet_addr"});
    EXPECT_FALSE(GetLocalIPv4Address(address, code));
    EXPECT_EQ(code, kAddressNoLibrary);
    EXPECT_TRUE(GetLocalIPv6Address(address, code));  // IPv6 does not need it
    // This replaces the previous set, so inet_addr is back and only freeaddrinfo is missing. One
    // absent function is enough to give up before any lookup.
    InstallFake({"freeaddrinfo"});
    EXPECT_FALSE(GetLocalIPv6Address(address, code));
    EXPECT_EQ(code, kAddressNoLibrary);
    // With the module gone altogether the code is the same as for a missing entry point.
    PfUnregisterBuiltinModule(u"Ws2_32");
    EXPECT_FALSE(GetLocalIPv4Address(address, code));
    EXPECT_EQ(code, kAddressNoLibrary);
    // The successful IPv6 call above had filled the address, so the later failures must have
    // cleared it.
    EXPECT_TRUE(address.empty());
    EXPECT_EQ(g_fake.starts, g_fake.cleanups);
}

TEST_F(LocalAddressTest, RealLibraryAnswersAnInterfaceAddressWhenThereIsOne) {
    // Undoes the fake that SetUp installed. The expected result now depends on the host, so it is
    // worked out first through g_real.
    PfRegisterWinsockModule();
    // What the host's interfaces offer, as the library lists them.
    WSADATA data{};
    ASSERT_EQ(g_real.startup(MAKEWORD(2, 2), &data), 0);
    char name[260];
    ASSERT_EQ(g_real.gethostname(name, 260), 0);
    const HOSTENT* entry = g_real.gethostbyname(name);
    bool routable = false;
    for (char** p = entry ? entry->h_addr_list : nullptr; p && *p; ++p) {
        const auto* b = reinterpret_cast<const BYTE*>(*p);
        // Any address outside 127.x.x.x counts here, link-local ones included, because
        // GetLocalIPv4Address accepts those as well.
        routable = routable || b[0] != 127;
    }
    // Called after the list has been read, since the entry belongs to the library.
    g_real.cleanup();

    std::string address;
    std::uint16_t code = 99;
    const bool ok = GetLocalIPv4Address(address, code);
    if (routable) {
        EXPECT_TRUE(ok);
        EXPECT_NE(address, "127.0.0.1");
        // Parsing the text back shows that it is a well-formed dotted address.
        EXPECT_NE(g_real.addr(address.c_str()), INADDR_NONE);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(code, kAddressOnlyLoopback);
    }

    // Whether the host has an IPv6 address is not known beforehand, so both outcomes are accepted
    // and only their form is checked: 32 lower-case digits other than the loopback address, or one
    // of the two codes for finding none.
    if (GetLocalIPv6Address(address, code)) {
        EXPECT_EQ(address.size(), 32u);
        EXPECT_EQ(address.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_NE(address, "00000000000000000000000000000001");
    } else {
        EXPECT_TRUE(code == kAddressOnlyLoopback || code == kAddressNoneUsable) << code;
    }
}

}  // namespace
}  // namespace Zqpf
