// The host's side of the built-in network library: name lookups and
// interface addresses through the host's resolver, in neutral records.  Kept
// apart from ws2.cpp because the host's socket headers define macros
// (AF_INET, s6_addr ...) that clash with the platform names of winsock.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pfws2 {

struct HostAddress {
    bool v6 = false;
    std::uint8_t bytes[16] = {};  // 4 used for IPv4
    std::uint32_t scopeId = 0;    // IPv6 interface index, 0 when none
};

enum class LookupStatus { Ok, NoName, Family, Memory, Again, Fail };

// Which families a lookup answers.
enum class Family { Any, V4, V6 };

// The host's own name (gethostname), empty when it cannot be read.
std::string HostName();

// Addresses of the host's interfaces that are up, in the host's order,
// loopback addresses of a family only when the family has no other.
std::vector<HostAddress> InterfaceAddresses(Family family);

// Resolves a name through the host's resolver.  With `numericOnly` the name
// must be an address text.  Addresses are answered once each, in the
// resolver's order.
LookupStatus Resolve(const std::string& name, bool numericOnly, Family family,
                     std::vector<HostAddress>& out);

// The numeric text of an address ("192.0.2.1", "fe80::1%eth0").
bool NumericText(const HostAddress& address, std::string& out);

}  // namespace pfws2
