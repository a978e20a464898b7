#include "platform/system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/winsock.h"
#include "support/test_machine.h"

namespace {

class SystemTest : public ::testing::Test {
  protected:
    // googletest builds a new fixture object for each test, so settings are made on that test's
    // own machine.
    TestMachine machine;
};

TEST_F(SystemTest, VersionComesFromTheMachine) {
    OSVERSIONINFOEXW info{};
    // The caller states the structure's size before the call, and the function uses it to tell the
    // plain record from the extended one. That is also why the cast below works: both begin with
    // the same fields.
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)));
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwBuildNumber, 19045u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);

    // The setting changes after a version has already been read, so this also shows that the
    // answer is not kept from the first call.
    ASSERT_TRUE(PfSetMachineSetting(u"OSVersion", u"6.1.7601"));
    OSVERSIONINFOA narrow{};
    narrow.dwOSVersionInfoSize = sizeof(narrow);
    ASSERT_TRUE(GetVersionExA(&narrow));
    EXPECT_EQ(narrow.dwMajorVersion, 6u);
    EXPECT_EQ(narrow.dwMinorVersion, 1u);
    EXPECT_EQ(narrow.dwBuildNumber, 7601u);

    // Four bytes short of the plain record matches no known layout, so the call must refuse it
    // instead of writing past the size it was told.
    OSVERSIONINFOW wrong{};
    wrong.dwOSVersionInfoSize = sizeof(wrong) - 4;
    EXPECT_FALSE(GetVersionExW(&wrong));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // The size is valid again here, so the failure can come only from the injected fault and not
    // from the size check above.
    PfInjectFault("GetVersionExW", ERROR_ACCESS_DENIED);
    info.dwOSVersionInfoSize = sizeof(info);
    EXPECT_FALSE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)));
    PfClearFaults();
}

// Each case asks whether the machine is at least major.minor. Minor numbers count only when the
// majors are equal: 10.0 passes 6.1 because 10 > 6, but fails 10.1 because the majors tie and 0 <
// 1.
TEST_F(SystemTest, VerifyComparesMajorAndMinorTogether) {
    struct Case {
        const char16_t* machineVersion;
        DWORD major, minor;
        bool atLeast;
    } cases[] = {
        {u"10.0.19045", 6, 1, true},  // minor 0 < 1, but the major decides
        {u"10.0.19045", 10, 0, true},
        {u"10.0.19045", 10, 1, false},
        {u"6.2.9200", 6, 2, true},
        {u"6.1.7601", 6, 2, false},
        {u"5.1.2600", 6, 0, false},
        {u"garbage", 10, 0, true},  // unreadable settings keep the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        ASSERT_TRUE(PfSetMachineSetting(u"OSVersion", c.machineVersion));
        OSVERSIONINFOEXW info{};
        info.dwOSVersionInfoSize = sizeof(info);
        info.dwMajorVersion = c.major;
        info.dwMinorVersion = c.minor;
        // The mask is built up in steps. The second call takes the first one's result, so both
        // conditions end up in one value; starting again from 0 would lose the one for the major
        // version.
        ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
        mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
        EXPECT_EQ(VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE,
                  c.atLeast);
        // The last error is looked at only after a refusal, as a successful call promises nothing
        // about it.
        if (!c.atLeast) {
            EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
        }
    }

    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwBuildNumber = 19045;
    // The loop above left an unreadable version in the setting, so a known one is set before
    // builds are compared.
    ASSERT_TRUE(PfSetMachineSetting(u"OSVersion", u"10.0.19045"));
    EXPECT_TRUE(VerifyVersionInfoW(&info, VER_BUILDNUMBER,
                                   VerSetConditionMask(0, VER_BUILDNUMBER, VER_EQUAL)));
    // The condition reads from the machine's side: is its build less than the given one? 19045 <
    // 19045 is false, so the same record that passed VER_EQUAL fails here.
    EXPECT_FALSE(VerifyVersionInfoW(&info, VER_BUILDNUMBER,
                                    VerSetConditionMask(0, VER_BUILDNUMBER, VER_LESS)));
    // A type without a condition is an error of the caller.
    EXPECT_FALSE(VerifyVersionInfoW(&info, VER_MAJORVERSION, 0));
    EXPECT_EQ(GetLastError(), ERROR_BAD_ARGUMENTS);
}

TEST_F(SystemTest, ProcessorAndCounter) {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    // The setting holds the architecture as a decimal number in text, and 12 is the value of
    // PROCESSOR_ARCHITECTURE_ARM64.
    ASSERT_TRUE(PfSetMachineSetting(u"ProcessorArchitecture", u"12"));
    GetSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_ARM64);

    LARGE_INTEGER frequency{}, first{}, second{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // Ten million counts a second make one count 100 nanoseconds.
    EXPECT_EQ(frequency.QuadPart, 10000000);
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    // Two readings in a row may fall within the same count, so equal values are allowed; only
    // going backwards is an error.
    EXPECT_GE(second.QuadPart, first.QuadPart);
}

// The profile folders contain the user's name, so the expected paths are built from GetUserNameW
// instead of a fixed name. One case adds CSIDL_FLAG_CREATE to the folder number, which must not
// change the path that is found.
TEST_F(SystemTest, KnownFoldersAreMadeUnderTheMachine) {
    WCHAR user[64] = {};
    DWORD size = 64;
    ASSERT_TRUE(GetUserNameW(user, &size));
    struct Case {
        int csidl;
        std::u16string path;
    } cases[] = {
        {CSIDL_PERSONAL, u"C:\\Users\\" + std::u16string(user) + u"\\Documents"},
        {CSIDL_APPDATA, u"C:\\Users\\" + std::u16string(user) + u"\\AppData\\Roaming"},
        {CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE,
         u"C:\\Users\\" + std::u16string(user) + u"\\AppData\\Local"},
        {CSIDL_COMMON_DOCUMENTS, u"C:\\Users\\Public\\Documents"},
        {CSIDL_WINDOWS, u"C:\\Windows"},
        {CSIDL_SYSTEM, u"C:\\Windows\\System32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csidl);
        WCHAR path[MAX_PATH] = {};
        ASSERT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
        EXPECT_EQ(std::u16string(path), c.path);
        // The returned path is a Windows path; PfHostPath turns it into the host's path, where the
        // folder must really exist, even for the cases that do not ask for creation.
        EXPECT_TRUE(std::filesystem::is_directory(PfHostPath(path)));
    }
    // The buffer starts with a letter so that the check after the call proves the failing call
    // emptied it.
    WCHAR path[MAX_PATH] = {u'x'};
    EXPECT_EQ(SHGetFolderPathW(nullptr, 999, nullptr, 0, path), E_INVALIDARG);
    EXPECT_EQ(path[0], 0);
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, nullptr), E_INVALIDARG);
}

// The first path mixes both kinds of slash and ends in one, and none of its folders exists yet.
// One call has to make a, then b, then c.
TEST_F(SystemTest, CreatesFoldersWithTheirParents) {
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\a\\b/c\\", nullptr),
              static_cast<int>(ERROR_SUCCESS));
    // Drive C: lies in the folder "c" under the machine's root.
    EXPECT_TRUE(std::filesystem::is_directory(machine.root() + "/c/a/b/c"));
    // The same folder in capitals counts as existing, so names are compared without regard to
    // case. The error is both returned and set as the last error.
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\A\\B\\C", nullptr),
              static_cast<int>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // The file is written straight to the host's disk, so the next two calls meet it as the last
    // part of a path and as a parent, which give different errors.
    std::ofstream(machine.root() + "/c/a/file.txt") << "x";
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\a\\file.txt", nullptr),
              static_cast<int>(ERROR_FILE_EXISTS));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\a\\file.txt\\sub", nullptr),
              static_cast<int>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"relative\\dir", nullptr),
              static_cast<int>(ERROR_BAD_PATHNAME));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, nullptr, nullptr),
              static_cast<int>(ERROR_BAD_PATHNAME));
    // The path has 3 + 250 = 253 characters. That is still under MAX_PATH (260), yet it is too
    // long for a folder.
    const std::u16string tooLong = u"C:\\" + std::u16string(250, u'x');
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, tooLong.c_str(), nullptr),
              static_cast<int>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(SystemTest, PreferredLanguagesAsAMultiString) {
    ULONG count = 0, size = 0;
    // With no buffer and a size of 0 the call succeeds and only reports the size needed, counted
    // in characters.
    ASSERT_TRUE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(size, 7u);  // "en-US\0\0"
    WCHAR buffer[32];
    // The size still holds the 7 from the query, so this also proves that an exact fit is enough.
    ASSERT_TRUE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer, &size));
    // Both strings are given a length, because the text contains nulls and a comparison up to the
    // first one would miss the end of the list.
    EXPECT_EQ(std::u16string(buffer, 7), std::u16string(u"en-US\0\0", 7));

    ASSERT_TRUE(PfSetMachineSetting(u"UILanguage", u"ja-JP;en-US"));
    size = 5;
    EXPECT_FALSE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The failing call reports the size needed: 5 + 1 for "ja-JP", 5 + 1 for "en-US" and 1 for the
    // closing null make 13.
    EXPECT_EQ(size, 13u);
    size = 32;
    ASSERT_TRUE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer, &size));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::u16string(buffer, 13), std::u16string(u"ja-JP\0en-US\0\0", 13));
    EXPECT_FALSE(GetUserPreferredUILanguages(MUI_LANGUAGE_ID, &count, buffer, &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SystemTest, Kernel32OffersTheLookedUpEntryPoints) {
    // The modules are registered first so that LoadLibraryW can find the library by name.
    PfRegisterSystemModules();
    HMODULE kernel = LoadLibraryW(u"Kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    auto native =
        reinterpret_cast<void (*)(LPSYSTEM_INFO)>(GetProcAddress(kernel, "GetNativeSystemInfo"));
    ASSERT_NE(native, nullptr);
    SYSTEM_INFO info{};
    // The call goes through the looked-up pointer, which shows that the entry is the working
    // function and not merely a non-null address.
    native(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_NE(GetProcAddress(kernel, "GetUserPreferredUILanguages"), nullptr);
    FreeLibrary(kernel);
}

// ---- the network library ------------------------------------------------------

class WinsockTest : public SystemTest {
  protected:
    // Loads the library by a name without its extension and fills the pointers below. If loading
    // fails, the assertion ends the setup and googletest skips the test body, so nothing is called
    // through an empty pointer.
    void SetUp() override {
        PfRegisterWinsockModule();
        module = LoadLibraryW(u"Ws2_32");
        ASSERT_NE(module, nullptr);
        startup = Get<LPFN_WSASTARTUP>("WSAStartup");
        cleanup = Get<LPFN_WSACLEANUP>("WSACleanup");
        lastError = Get<LPFN_WSAGETLASTERROR>("WSAGetLastError");
        gethostname = Get<LPFN_GETHOSTNAME>("gethostname");
        gethostbyname = Get<LPFN_GETHOSTBYNAME>("gethostbyname");
        ntoa = Get<LPFN_INET_NTOA>("inet_ntoa");
        inetAddr = Get<LPFN_INET_ADDR>("inet_addr");
        getaddrinfo = Get<LPFN_GETADDRINFO>("getaddrinfo");
        getnameinfo = Get<LPFN_GETNAMEINFO>("getnameinfo");
        freeaddrinfo = Get<LPFN_FREEADDRINFO>("freeaddrinfo");
    }
    void TearDown() override {
        // TearDown runs even after a failed SetUp, when there is no module to free.
        if (module) FreeLibrary(module);
    }
    template <typename F>
    F Get(const char* name) {
        // GetProcAddress returns one general function type, so the caller names the real one. The
        // cast is unchecked: the type must match the function of that name.
        auto f = reinterpret_cast<F>(GetProcAddress(module, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    HMODULE module = nullptr;
    LPFN_WSASTARTUP startup = nullptr;
    LPFN_WSACLEANUP cleanup = nullptr;
    LPFN_WSAGETLASTERROR lastError = nullptr;
    // Several pointers carry the names of the library's functions. Inside the tests the members
    // hide the global names, so a plain call such as gethostname(name, 64) goes through the loaded
    // module.
    LPFN_GETHOSTNAME gethostname = nullptr;
    LPFN_GETHOSTBYNAME gethostbyname = nullptr;
    LPFN_INET_NTOA ntoa = nullptr;
    LPFN_INET_ADDR inetAddr = nullptr;
    LPFN_GETADDRINFO getaddrinfo = nullptr;
    LPFN_GETNAMEINFO getnameinfo = nullptr;
    LPFN_FREEADDRINFO freeaddrinfo = nullptr;
};

TEST_F(WinsockTest, StartsCountsAndCleansUp) {
    char name[64];
    EXPECT_EQ(gethostname(name, 64), SOCKET_ERROR);
    EXPECT_EQ(lastError(), WSANOTINITIALISED);

    WSADATA data{};
    ASSERT_EQ(startup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    WSADATA older{};
    // Asking for 1.1 is granted as 1.1, while the high version still tells that 2.2 is available.
    ASSERT_EQ(startup(MAKEWORD(1, 1), &older), 0);
    EXPECT_EQ(older.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(older.wHighVersion, MAKEWORD(2, 2));
    // A refused startup does not count. Two startups have succeeded so far, so the two cleanups
    // below succeed and the third has nothing left to end.
    EXPECT_EQ(startup(MAKEWORD(0, 0), &older), WSAVERNOTSUPPORTED);

    ASSERT_EQ(gethostname(name, 64), 0);
    ASSERT_TRUE(PfSetMachineSetting(u"ComputerName", u"PRINTHOST"));
    ASSERT_EQ(gethostname(name, 64), 0);
    EXPECT_STREQ(name, "PRINTHOST");
    // "PRINTHOST" needs 9 characters and a null, so 5 bytes are too few.
    EXPECT_EQ(gethostname(name, 5), SOCKET_ERROR);
    EXPECT_EQ(lastError(), WSAEFAULT);

    EXPECT_EQ(cleanup(), 0);
    EXPECT_EQ(cleanup(), 0);
    EXPECT_EQ(cleanup(), SOCKET_ERROR);
    EXPECT_EQ(lastError(), WSANOTINITIALISED);

    PfInjectFault("WSAStartup", WSASYSNOTREADY);
    // The startup error is the return value itself, since lastError is not usable before a startup
    // succeeds.
    EXPECT_EQ(startup(MAKEWORD(2, 2), &data), WSASYSNOTREADY);
    PfClearFaults();
}

// The conversions run without a startup. Invalid texts cover a number above 255, too few and too
// many parts, a letter and an empty text.
TEST_F(WinsockTest, DottedTextBothWays) {
    struct Case {
        const char* text;
        BYTE bytes[4];
        bool valid;
    } cases[] = {
        {"192.168.1.20", {192, 168, 1, 20}, true},
        {"0.0.0.0", {0, 0, 0, 0}, true},
        {"256.1.1.1", {}, false},
        {"1.2.3", {}, false},
        {"1.2.3.4.5", {}, false},
        {"1.2.3.x", {}, false},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ULONG a = inetAddr(c.text);
        if (!c.valid) {
            EXPECT_EQ(a, INADDR_NONE);
            continue;
        }
        BYTE b[4];
        // The address is in network byte order, so its bytes in memory follow the text: 192, 168,
        // 1, 20. Copying them out keeps the check independent of the host's byte order.
        std::memcpy(b, &a, 4);
        EXPECT_EQ(std::memcmp(b, c.bytes, 4), 0);
        IN_ADDR in{a};
        EXPECT_STREQ(ntoa(in), c.text);
    }
}

TEST_F(WinsockTest, LooksUpTheLocalHostAndNumericAddresses) {
    WSADATA data{};
    ASSERT_EQ(startup(MAKEWORD(2, 2), &data), 0);
    char name[260];
    ASSERT_EQ(gethostname(name, 260), 0);

    const HOSTENT* entry = gethostbyname(name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->h_addrtype, AF_INET);
    EXPECT_EQ(entry->h_length, 4);
    ASSERT_NE(entry->h_addr_list[0], nullptr);
    // Loopback is answered only when the host has no other address.
    bool loopback = false, other = false;
    // The list ends with a null pointer. A first byte of 127 marks a loopback address.
    for (char** p = entry->h_addr_list; *p; ++p)
        (static_cast<BYTE>((*p)[0]) == 127 ? loopback : other) = true;
    EXPECT_FALSE(loopback && other);

    PADDRINFOA list = nullptr;
    ADDRINFOA hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
    ASSERT_EQ(getaddrinfo("2001:db8::1", nullptr, &hints, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ai_family, AF_INET6);
    // The length is checked before the copy, which reads a whole SOCKADDR_IN6.
    ASSERT_EQ(list->ai_addrlen, sizeof(SOCKADDR_IN6));
    SOCKADDR_IN6 in6;
    std::memcpy(&in6, list->ai_addr, sizeof(in6));
    EXPECT_EQ(in6.sin6_family, AF_INET6);
    // The "::" stands for as many zero bytes as are missing: 4 bytes before it and the final 1
    // leave 11 zeros of the 16.
    const BYTE expected[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(in6.sin6_addr.Byte, expected, 16), 0);
    char text[NI_MAXHOST];
    ASSERT_EQ(getnameinfo(list->ai_addr, static_cast<int>(list->ai_addrlen), text, sizeof(text),
                          nullptr, 0, NI_NUMERICHOST),
              0);
    EXPECT_STREQ(text, "2001:db8::1");
    EXPECT_EQ(getnameinfo(list->ai_addr, static_cast<int>(list->ai_addrlen), text, 4, nullptr, 0,
                          NI_NUMERICHOST),
              WSAEFAULT);
    // Here the text buffer is large enough, but 8 bytes are too few for an IPv6 address record.
    EXPECT_EQ(getnameinfo(list->ai_addr, 8, text, sizeof(text), nullptr, 0, NI_NUMERICHOST),
              WSAEFAULT);
    // The list belongs to the caller and goes back through the library's own function. It is last
    // read by the calls above.
    freeaddrinfo(list);

    EXPECT_EQ(getaddrinfo("not an address", nullptr, &hints, &list), EAI_NONAME);
    // The address text is valid this time, so only the unknown family can be the cause of the
    // error.
    hints.ai_family = 99;
    EXPECT_EQ(getaddrinfo("::1", nullptr, &hints, &list), EAI_FAMILY);

    // The local name with any family: each answer is one of the two families.
    ADDRINFOA passive{};
    passive.ai_flags = AI_PASSIVE;
    ASSERT_EQ(getaddrinfo(name, nullptr, &passive, &list), 0);
    for (PADDRINFOA i = list; i; i = i->ai_next)
        EXPECT_TRUE(i->ai_family == AF_INET || i->ai_family == AF_INET6);
    freeaddrinfo(list);
    EXPECT_EQ(cleanup(), 0);
}

}  // namespace
