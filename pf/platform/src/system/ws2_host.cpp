/*
 * Asks the host system for its name, its interface addresses and its resolver's answers. Socket
 * addresses pass through FromSockaddr into neutral records and NumericText turns a record back, so
 * no host type reaches a caller. AddOnce drops repeats while keeping the order. No changing state
 * is held between calls, and the lists the system allocates are freed before the functions return.
 */
#include "ws2_host.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace pfws2 {
namespace {

// V4 passes when v6 is false and V6 when it is true; Any passes both.
bool Wanted(Family family, bool v6) {
    return family == Family::Any || (family == Family::V6) == v6;
}

// For IPv4 the whole 127.x.x.x range counts, for IPv6 only ::1.
bool IsLoopback(const HostAddress& a) {
    if (!a.v6) return a.bytes[0] == 127;
    static const std::uint8_t kLoop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(a.bytes, kLoop, 16) == 0;
}

bool FromSockaddr(const sockaddr* sa, HostAddress& out) {
    // An interface without an address has a null ifa_addr, which is skipped this way.
    if (!sa) return false;
    // Clears the 12 bytes IPv4 leaves unused; Same compares all 16.
    out = HostAddress{};
    if (sa->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
        std::memcpy(out.bytes, &in->sin_addr, 4);
        return true;
    }
    if (sa->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        out.v6 = true;
        std::memcpy(out.bytes, &in6->sin6_addr, 16);
        out.scopeId = in6->sin6_scope_id;
        return true;
    }
    return false;
}

bool Same(const HostAddress& a, const HostAddress& b) {
    // The scope counts: fe80::1 on two interfaces is two addresses.
    return a.v6 == b.v6 && a.scopeId == b.scopeId && std::memcmp(a.bytes, b.bytes, 16) == 0;
}

void AddOnce(std::vector<HostAddress>& list, const HostAddress& a) {
    for (const auto& b : list)
        if (Same(a, b)) return;
    list.push_back(a);
}

}  // namespace

std::string HostName() {
    char name[256] = {};
    // One byte less than the array, so the zeroed last byte always ends the name.
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    return name;
}

std::vector<HostAddress> InterfaceAddresses(Family family) {
    // Indexed by HostAddress::v6: 0 holds IPv4 and 1 holds IPv6.
    std::vector<HostAddress> others[2];
    std::vector<HostAddress> loopback[2];
    ifaddrs* list = nullptr;
    // On failure the lists stay empty and so does the result.
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!(i->ifa_flags & IFF_UP)) continue;
            HostAddress a;
            if (!FromSockaddr(i->ifa_addr, a) || !Wanted(family, a.v6)) continue;
            AddOnce(IsLoopback(a) ? loopback[a.v6] : others[a.v6], a);
        }
        freeifaddrs(list);
    }
    std::vector<HostAddress> result;
    for (int v6 = 0; v6 < 2; ++v6) {
        const auto& chosen = others[v6].empty() ? loopback[v6] : others[v6];
        result.insert(result.end(), chosen.begin(), chosen.end());
    }
    return result;
}

// Appends to `out` and judges success by whether it is empty, so callers pass an empty list.
LookupStatus Resolve(const std::string& name, bool numericOnly, Family family,
                     std::vector<HostAddress>& out) {
    addrinfo hints{};
    hints.ai_family = family == Family::V4 ? AF_INET : family == Family::V6 ? AF_INET6 : AF_UNSPEC;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    // One socket type, so each address comes once and not once per protocol.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
    // On an error the function returns at once, as there is no result list to free.
    switch (rc) {
        case 0:
            break;
        case EAI_NONAME:
        case EAI_NODATA:
            return LookupStatus::NoName;
        case EAI_FAMILY:
        case EAI_ADDRFAMILY:
            return LookupStatus::Family;
        case EAI_MEMORY:
            return LookupStatus::Memory;
        case EAI_AGAIN:
            return LookupStatus::Again;
        default:
            return LookupStatus::Fail;
    }
    for (addrinfo* i = res; i; i = i->ai_next) {
        HostAddress a;
        if (FromSockaddr(i->ai_addr, a)) AddOnce(out, a);
    }
    freeaddrinfo(res);
    return out.empty() ? LookupStatus::NoName : LookupStatus::Ok;
}

bool NumericText(const HostAddress& address, std::string& out) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, address.bytes, 16);
        // Lets the host add the interface suffix to a link-local address.
        in6->sin6_scope_id = address.scopeId;
        length = sizeof(sockaddr_in6);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        std::memcpy(&in->sin_addr, address.bytes, 4);
        length = sizeof(sockaddr_in);
    }
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, host, sizeof(host), nullptr, 0,
                    NI_NUMERICHOST) != 0)
        return false;
    out = host;
    return true;
}

}  // namespace pfws2
