// The built-in network library "Ws2_32" over the host's sockets.
#include <atomic>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/library.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/winsock.h"
#include "ws2_host.h"

namespace {

// MAKEWORD puts the major number in the low byte and the minor in the high byte, so WsStartup
// splits a request with LOBYTE and HIBYTE.
constexpr WORD kHighestVersion = MAKEWORD(2, 2);

// Starts of the library in this process; every start is undone by one
// cleanup, so concurrent users in one process never stop each other.
std::atomic<int> g_starts{0};
// Kept per thread, so a failure on one thread does not disturb another's error. Success does not
// reset it; it means something only straight after a failed call.
thread_local int t_lastError = 0;

// Gate for the calls that need a started library. It sets the thread's error itself, so callers
// only have to return their own failure value.
bool Started() {
    if (g_starts.load() > 0) return true;
    t_lastError = WSANOTINITIALISED;
    return false;
}

// A pending injected fault of `function`; its error is the thread's last
// network error.
bool Faulted(const char* function, int* error) {
    // `error` is for functions that return their error code directly; those that report through
    // WsGetLastError pass null.
    DWORD e = 0;
    if (!PfTakeFault(function, &e)) return false;
    t_lastError = static_cast<int>(e);
    if (error) *error = static_cast<int>(e);
    return true;
}

// Translates the neutral lookup status into the platform's EAI_ codes, whose numbers need not
// match the host's. Fail leaves the switch and shares the final return, so a status without a case
// also becomes EAI_FAIL.
int ToWsaError(pfws2::LookupStatus status) {
    switch (status) {
        case pfws2::LookupStatus::Ok:
            return 0;
        case pfws2::LookupStatus::NoName:
            return EAI_NONAME;
        case pfws2::LookupStatus::Family:
            return EAI_FAMILY;
        case pfws2::LookupStatus::Memory:
            return EAI_MEMORY;
        case pfws2::LookupStatus::Again:
            return EAI_AGAIN;
        case pfws2::LookupStatus::Fail:
            break;
    }
    return EAI_FAIL;
}

// Folds only the ASCII letters; other bytes, such as those of UTF-8 characters, must match
// exactly. The unsigned char cast keeps bytes above 0x7F from turning negative in the comparison.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The name this machine answers to: its computer name, as the platform's
// host name is.
std::string MachineHostName() {
    WCHAR name[256] = {};
    // In: the room in WCHARs. Out: the length of the name without its terminator, which is why it
    // can be passed on as the length to convert.
    DWORD size = 256;
    if (GetComputerNameW(name, &size) && size > 0) {
        char narrow[1024] = {};
        // With an explicit length no terminator is converted, so n counts just the name's bytes.
        // At most 255 UTF-16 units come in, and at three UTF-8 bytes each that is 765, well within
        // the buffer.
        const int n = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), narrow,
                                          sizeof(narrow) - 1, nullptr, nullptr);
        if (n > 0) return std::string(narrow, static_cast<size_t>(n));
    }
    // Reached when the computer name cannot be read, is empty or does not convert.
    return pfws2::HostName();
}

// Decides whether a lookup is answered from the machine's own interfaces instead of the resolver.
// A null or empty name means this machine, and both the computer name and the host's own name
// count, since the two can differ.
bool IsLocalName(const char* name) {
    if (!name || !*name) return true;
    const std::string n(name);
    if (SameNameIgnoringCase(n, MachineHostName())) return true;
    const std::string host = pfws2::HostName();
    return !host.empty() && SameNameIgnoringCase(n, host);
}

// ---- entry points ---------------------------------------------------------

int WsStartup(WORD versionRequested, LPWSADATA data) {
    int error = 0;
    // Tested before anything is counted, so a start that fails by injection needs no matching
    // cleanup.
    if (Faulted("WSAStartup", &error)) return error;
    if (!data) return WSAEFAULT;
    const BYTE major = LOBYTE(versionRequested);
    const BYTE minor = HIBYTE(versionRequested);
    std::memset(data, 0, sizeof(*data));
    data->wHighVersion = kHighestVersion;
    std::strcpy(data->szDescription, "Kel platform sockets");
    std::strcpy(data->szSystemStatus, "Running");
    // The record is already filled here, so a refused caller can still read the highest version
    // from wHighVersion. The start is not counted.
    if (major < 1) return WSAVERNOTSUPPORTED;
    // Requests of 2.2 or above are answered with 2.2, lower ones with the version asked for: 3.0
    // gives 2.2, while 1.1 and 2.0 come back unchanged.
    const bool atLeastHighest = major > 2 || (major == 2 && minor >= 2);
    data->wVersion = atLeastHighest ? kHighestVersion : versionRequested;
    data->iMaxSockets = 0;
    data->iMaxUdpDg = 0;
    g_starts.fetch_add(1);
    return 0;
}

// Undoes one start. The compare-and-swap loop lowers the count only from the value it has just
// seen, and a failed exchange reloads `current`, so two threads racing for the last start cannot
// push the count below zero.
int WsCleanup() {
    int current = g_starts.load();
    while (current > 0) {
        if (g_starts.compare_exchange_weak(current, current - 1)) return 0;
    }
    t_lastError = WSANOTINITIALISED;
    return SOCKET_ERROR;
}

int WsGetLastError() { return t_lastError; }

int WsGetHostName(char* name, int nameLength) {
    // The order matters: without a started library the injected fault is not asked for, and the
    // error is WSANOTINITIALISED.
    if (!Started() || Faulted("gethostname", nullptr)) return SOCKET_ERROR;
    const std::string host = MachineHostName();
    // The terminator needs room too: a host name of 5 bytes needs a nameLength of at least 6. A
    // negative length is refused before the cast to size_t would make it huge.
    if (!name || nameLength < 0 || host.size() + 1 > static_cast<size_t>(nameLength)) {
        t_lastError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    std::memcpy(name, host.c_str(), host.size() + 1);
    return 0;
}

// The answer of gethostbyname, owned by the calling thread.
struct HostEntry {
    std::string name;
    std::vector<std::vector<char>> addresses;
    std::vector<char*> addressPointers;
    char* aliases[1] = {nullptr};
    // Points into the other members of the same entry, so an entry must stay where it was filled;
    // a copy would still point into the original.
    HOSTENT record{};
};
// Overwritten by the thread's next successful WsGetHostByName, so callers must copy what they want
// to keep and must not free it.
thread_local HostEntry t_hostEntry;

// Answers IPv4 only. Local names get the interface addresses and others go to the resolver; the
// result is then laid out in the thread's HostEntry.
HOSTENT* WsGetHostByName(const char* name) {
    if (!Started() || Faulted("gethostbyname", nullptr)) return nullptr;
    std::vector<pfws2::HostAddress> found;
    if (IsLocalName(name)) {
        found = pfws2::InterfaceAddresses(pfws2::Family::V4);
    } else {
        // `name` cannot be null here, because IsLocalName accepts null and empty names.
        const auto status = pfws2::Resolve(name, false, pfws2::Family::V4, found);
        if (status != pfws2::LookupStatus::Ok) {
            t_lastError = status == pfws2::LookupStatus::Again ? WSATRY_AGAIN : WSAHOST_NOT_FOUND;
            return nullptr;
        }
    }
    // Only the interface branch can get here with nothing, since Resolve reports an empty answer
    // as NoName.
    if (found.empty()) {
        t_lastError = WSANO_DATA;
        return nullptr;
    }
    HostEntry& e = t_hostEntry;
    // The conditional builds a temporary string first, so a `name` that points into the previous
    // answer is read in full before that answer is replaced.
    e.name = name && *name ? name : MachineHostName();
    e.addresses.clear();
    for (const auto& a : found) e.addresses.emplace_back(a.bytes, a.bytes + 4);
    e.addressPointers.clear();
    // Pointers are taken in a second pass, once the address list has stopped growing. The null
    // pushed after them ends h_addr_list.
    for (auto& a : e.addresses) e.addressPointers.push_back(a.data());
    e.addressPointers.push_back(nullptr);
    e.record.h_name = e.name.data();
    e.record.h_aliases = e.aliases;
    e.record.h_addrtype = AF_INET;
    e.record.h_length = 4;
    e.record.h_addr_list = e.addressPointers.data();
    return &e.record;
}

thread_local char t_dottedText[16];

char* WsInetNtoa(IN_ADDR address) {
    BYTE b[4];
    // S_addr is in network order, so its bytes in memory are already in the order they are
    // written.
    std::memcpy(b, &address.S_addr, 4);
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i) text += '.';
        text += std::to_string(b[i]);
    }
    std::memcpy(t_dottedText, text.c_str(), text.size() + 1);
    return t_dottedText;
}

// Four decimal numbers 0 to 255 separated by dots; anything else is
// INADDR_NONE.
ULONG WsInetAddr(const char* text) {
    if (!text) return INADDR_NONE;
    BYTE b[4] = {};
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part) {
            if (*p != '.') return INADDR_NONE;
            ++p;
        }
        if (*p < '0' || *p > '9') return INADDR_NONE;
        unsigned value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            // Checked after each digit, so value stays small and cannot overflow. "256" fails by
            // value and "0001" by its fourth digit, while "010" is read as decimal 10.
            if (++digits > 3 || value > 255) return INADDR_NONE;
            ++p;
        }
        b[part] = static_cast<BYTE>(value);
    }
    if (*p != '\0') return INADDR_NONE;
    ULONG result = 0;
    // Copying the bytes in text order gives network order in memory, the reverse of WsInetNtoa.
    std::memcpy(&result, b, 4);
    return result;
}

// One element of a getaddrinfo answer with its address in the same block.
// Standard layout, so a pointer to `info` is a pointer to the node.
struct AddrInfoNode {
    ADDRINFOA info{};
    SOCKADDR_IN6 address{};  // large enough for either family
};
// WsFreeAddrInfo casts an ADDRINFOA pointer back to its node, which is valid only while `info` is
// the first member of a standard layout type.
static_assert(std::is_standard_layout_v<AddrInfoNode>);
static_assert(sizeof(SOCKADDR_IN6) >= sizeof(SOCKADDR_IN));

// Frees a whole list made by WsGetAddrInfo; null is an empty list. The next pointer is read before
// its element is deleted, and ai_addr needs no delete because it points inside the node.
void WsFreeAddrInfo(PADDRINFOA info) {
    while (info) {
        PADDRINFOA next = info->ai_next;
        // Every element was made by WsGetAddrInfo as the first member of an
        // AddrInfoNode.
        delete[] info->ai_canonname;
        delete reinterpret_cast<AddrInfoNode*>(info);
        info = next;
    }
}

// Accepts decimal ports from 0 to 65535. A null service gives port 0, while an empty text or a
// service name such as "http" is refused. Port 80 is 0x0050 and is stored as 0x5000.
bool ParsePort(const char* service, USHORT* port) {
    *port = 0;
    if (!service) return true;
    unsigned value = 0;
    const char* p = service;
    if (!*p) return false;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > 65535) return false;
    }
    *port = static_cast<USHORT>(((value & 0xFF) << 8) | (value >> 8));  // network order
    return true;
}

// Returns its error instead of leaving it only to WsGetLastError. Once `result` has been checked
// it is set to null and changes again only on success, so a failed call leaves nothing to free.
int WsGetAddrInfo(const char* nodeName, const char* serviceName, const ADDRINFOA* hints,
                  PADDRINFOA* result) {
    if (!Started()) return WSANOTINITIALISED;
    int error = 0;
    if (Faulted("getaddrinfo", &error)) return error;
    if (!result) return WSAEINVAL;
    *result = nullptr;
    if (!nodeName && !serviceName) return EAI_NONAME;
    const int family = hints ? hints->ai_family : AF_UNSPEC;
    const int flags = hints ? hints->ai_flags : 0;
    pfws2::Family wanted = pfws2::Family::Any;
    if (family == AF_INET)
        wanted = pfws2::Family::V4;
    else if (family == AF_INET6)
        wanted = pfws2::Family::V6;
    else if (family != AF_UNSPEC)
        return EAI_FAMILY;
    USHORT port = 0;
    if (!ParsePort(serviceName, &port)) return EAI_NONAME;

    std::vector<pfws2::HostAddress> found;
    if (!nodeName) {
        // No node: the wildcard address for a passive socket, else loopback.
        const bool passive = (flags & AI_PASSIVE) != 0;
        if (wanted != pfws2::Family::V4) {
            pfws2::HostAddress a;
            a.v6 = true;
            if (!passive) a.bytes[15] = 1;
            found.push_back(a);
        }
        if (wanted != pfws2::Family::V6) {
            pfws2::HostAddress a;
            if (!passive) {
                a.bytes[0] = 127;
                a.bytes[3] = 1;
            }
            found.push_back(a);
        }
    } else if (!(flags & AI_NUMERICHOST) && IsLocalName(nodeName)) {
        // An empty node name also lands here, as IsLocalName accepts it. AI_NUMERICHOST skips this
        // branch, so a host name is then refused by the resolver even if it is this machine's.
        found = pfws2::InterfaceAddresses(wanted);
        if (found.empty()) return WSANO_DATA;
    } else {
        const auto status = pfws2::Resolve(nodeName, (flags & AI_NUMERICHOST) != 0, wanted, found);
        if (status != pfws2::LookupStatus::Ok) return ToWsaError(status);
    }

    PADDRINFOA head = nullptr;
    // Refers to the link to fill next, first `head` and then the last node's ai_next, so nodes are
    // appended in the order found.
    PADDRINFOA* tail = &head;
    for (const auto& a : found) {
        auto* node = new AddrInfoNode();
        node->info.ai_flags = flags;
        // One node is made for each address; the socket type and protocol are handed back as
        // asked, and 0 is not expanded into one node per type.
        node->info.ai_socktype = hints ? hints->ai_socktype : 0;
        node->info.ai_protocol = hints ? hints->ai_protocol : 0;
        if (a.v6) {
            node->info.ai_family = AF_INET6;
            node->address.sin6_family = AF_INET6;
            node->address.sin6_port = port;
            std::memcpy(node->address.sin6_addr.Byte, a.bytes, 16);
            node->address.sin6_scope_id = a.scopeId;
            node->info.ai_addrlen = sizeof(SOCKADDR_IN6);
        } else {
            node->info.ai_family = AF_INET;
            auto* in = reinterpret_cast<SOCKADDR_IN*>(&node->address);
            in->sin_family = AF_INET;
            in->sin_port = port;
            std::memcpy(&in->sin_addr.S_addr, a.bytes, 4);
            node->info.ai_addrlen = sizeof(SOCKADDR_IN);
        }
        node->info.ai_addr = reinterpret_cast<SOCKADDR*>(&node->address);
        // `head` is still null only for the first node, so just that one carries the canonical
        // name, which is the node name as given.
        if ((flags & AI_CANONNAME) && head == nullptr && nodeName) {
            const size_t length = std::strlen(nodeName);
            node->info.ai_canonname = new char[length + 1];
            std::memcpy(node->info.ai_canonname, nodeName, length + 1);
        }
        *tail = &node->info;
        tail = &node->info.ai_next;
    }
    *result = head;
    return 0;
}

// Host texts are always numeric: the machine keeps no reverse names.
int WsGetNameInfo(const SOCKADDR* address, int addressLength, char* host, DWORD hostLength,
                  char* service, DWORD serviceLength, int flags) {
    if (!Started()) return WSANOTINITIALISED;
    // At least the family field must be present before sa_family may be read; the full size is
    // checked once the family is known.
    if (!address || addressLength < static_cast<int>(sizeof(USHORT))) return WSAEFAULT;
    if (!host && !service) return EAI_NONAME;
    // A required name cannot be supplied, as only numeric texts are produced. With NI_NUMERICHOST
    // also set the numeric text is accepted.
    if ((flags & NI_NAMEREQD) && !(flags & NI_NUMERICHOST)) return EAI_NONAME;
    pfws2::HostAddress a;
    USHORT port = 0;
    if (address->sa_family == AF_INET) {
        if (addressLength < static_cast<int>(sizeof(SOCKADDR_IN))) return WSAEFAULT;
        SOCKADDR_IN in;
        // Copied to a local because the caller's buffer need not be aligned for the larger
        // structure.
        std::memcpy(&in, address, sizeof(in));
        std::memcpy(a.bytes, &in.sin_addr.S_addr, 4);
        port = in.sin_port;
    } else if (address->sa_family == AF_INET6) {
        if (addressLength < static_cast<int>(sizeof(SOCKADDR_IN6))) return WSAEFAULT;
        SOCKADDR_IN6 in6;
        std::memcpy(&in6, address, sizeof(in6));
        a.v6 = true;
        std::memcpy(a.bytes, in6.sin6_addr.Byte, 16);
        a.scopeId = in6.sin6_scope_id;
        port = in6.sin6_port;
    } else {
        return EAI_FAMILY;
    }
    if (host && hostLength > 0) {
        std::string text;
        if (!pfws2::NumericText(a, text)) return EAI_FAIL;
        // The size counts the terminator. A text that does not fit is refused whole, not cut.
        if (text.size() + 1 > hostLength) return WSAEFAULT;
        std::memcpy(host, text.c_str(), text.size() + 1);
    }
    if (service && serviceLength > 0) {
        // Swaps the port back from network order: 0x5000 becomes 0x0050 and is written as "80".
        const std::string text = std::to_string(((port & 0xFF) << 8) | (port >> 8));
        if (text.size() + 1 > serviceLength) return WSAEFAULT;
        std::memcpy(service, text.c_str(), text.size() + 1);
    }
    return 0;
}

// Drops the function's type so that differing signatures fit one table. A caller must cast back to
// the exact signature before calling.
template <typename F>
FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

}  // namespace

// Each name must be paired with a function of the signature its callers expect; Export erases the
// type, so the compiler cannot catch a mismatch.
void PfRegisterWinsockModule() {
    PfRegisterBuiltinModule(u"Ws2_32", {
                                           {"WSAStartup", Export(&WsStartup)},
                                           {"WSACleanup", Export(&WsCleanup)},
                                           {"WSAGetLastError", Export(&WsGetLastError)},
                                           {"gethostname", Export(&WsGetHostName)},
                                           {"gethostbyname", Export(&WsGetHostByName)},
                                           {"inet_ntoa", Export(&WsInetNtoa)},
                                           {"inet_addr", Export(&WsInetAddr)},
                                           {"getaddrinfo", Export(&WsGetAddrInfo)},
                                           {"getnameinfo", Export(&WsGetNameInfo)},
                                           {"freeaddrinfo", Export(&WsFreeAddrInfo)},
                                       });
}
