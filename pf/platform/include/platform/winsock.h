// The network library "Ws2_32" as the driver sees it: records, constants and
// the types of its entry points.  The driver never links the library; it loads
// it by name and reaches each function with GetProcAddress, so this header
// declares the functions only as pointer types.
//
// The records and constants are those of the platform, not of the host:
// AF_INET6 is 23 here, and addresses travel in the platform's layouts.  The
// built-in module translates to and from the host's sockets.  This header must
// not be mixed with the host's socket headers in one file (their macros use
// the same names).
#pragma once

#include "platform/types.h"

constexpr WORD MAKEWORD(BYTE low, BYTE high) {
    return static_cast<WORD>(low | (static_cast<WORD>(high) << 8));
}
constexpr BYTE LOBYTE(WORD value) { return static_cast<BYTE>(value & 0xFF); }
constexpr BYTE HIBYTE(WORD value) { return static_cast<BYTE>((value >> 8) & 0xFF); }

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    USHORT iMaxSockets;
    USHORT iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
using LPWSADATA = WSADATA*;

constexpr int SOCKET_ERROR = -1;

// Error codes of the network library (WSAGetLastError and getaddrinfo).
constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;
constexpr int EAI_AGAIN = WSATRY_AGAIN;
constexpr int EAI_BADFLAGS = WSAEINVAL;
constexpr int EAI_FAIL = WSANO_RECOVERY;
constexpr int EAI_FAMILY = WSAEAFNOSUPPORT;
constexpr int EAI_MEMORY = WSA_NOT_ENOUGH_MEMORY;
constexpr int EAI_NONAME = WSAHOST_NOT_FOUND;

constexpr int AF_UNSPEC = 0;
constexpr int AF_INET = 2;
constexpr int AF_INET6 = 23;

constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;

constexpr int AI_PASSIVE = 0x01;
constexpr int AI_CANONNAME = 0x02;
constexpr int AI_NUMERICHOST = 0x04;

constexpr int NI_NOFQDN = 0x01;
constexpr int NI_NUMERICHOST = 0x02;
constexpr int NI_NAMEREQD = 0x04;
constexpr int NI_NUMERICSERV = 0x08;
constexpr int NI_DGRAM = 0x10;
constexpr int NI_MAXHOST = 1025;
constexpr int NI_MAXSERV = 32;

constexpr ULONG INADDR_NONE = 0xFFFFFFFF;

// An IPv4 address in network byte order: S_addr's first byte in memory is
// the first number of the dotted form.
struct IN_ADDR {
    ULONG S_addr;
};
static_assert(sizeof(IN_ADDR) == 4);

struct IN6_ADDR {
    BYTE Byte[16];
};
static_assert(sizeof(IN6_ADDR) == 16);

struct SOCKADDR {
    USHORT sa_family;
    char sa_data[14];
};
static_assert(sizeof(SOCKADDR) == 16);

struct SOCKADDR_IN {
    SHORT sin_family;
    USHORT sin_port;  // network byte order
    IN_ADDR sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(SOCKADDR_IN) == 16);

struct SOCKADDR_IN6 {
    SHORT sin6_family;
    USHORT sin6_port;  // network byte order
    ULONG sin6_flowinfo;
    IN6_ADDR sin6_addr;
    ULONG sin6_scope_id;
};
static_assert(sizeof(SOCKADDR_IN6) == 28);

// One answer of a host lookup by name.  h_addr_list holds h_length-byte
// addresses (4 for AF_INET) and ends with a null pointer.  The record belongs
// to the calling thread and stays valid until its next lookup.
struct HOSTENT {
    char* h_name;
    char** h_aliases;
    SHORT h_addrtype;
    SHORT h_length;
    char** h_addr_list;
};

struct ADDRINFOA {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    SIZE_T ai_addrlen;
    char* ai_canonname;
    SOCKADDR* ai_addr;
    ADDRINFOA* ai_next;
};
using PADDRINFOA = ADDRINFOA*;

// Entry points of "Ws2_32", as GetProcAddress answers them by name.
using LPFN_WSASTARTUP = int (*)(WORD versionRequested, LPWSADATA data);
using LPFN_WSACLEANUP = int (*)();
using LPFN_WSAGETLASTERROR = int (*)();
using LPFN_GETHOSTNAME = int (*)(char* name, int nameLength);
using LPFN_GETHOSTBYNAME = HOSTENT* (*)(const char* name);
using LPFN_INET_NTOA = char* (*)(IN_ADDR address);
using LPFN_INET_ADDR = ULONG (*)(const char* text);
using LPFN_GETADDRINFO = int (*)(const char* nodeName, const char* serviceName,
                                 const ADDRINFOA* hints, PADDRINFOA* result);
using LPFN_GETNAMEINFO = int (*)(const SOCKADDR* address, int addressLength, char* host,
                                 DWORD hostLength, char* service, DWORD serviceLength, int flags);
using LPFN_FREEADDRINFO = void (*)(PADDRINFOA info);

// The layer's own: registers the built-in module "Ws2_32" with the entry
// points above ("WSAStartup", "WSACleanup", "WSAGetLastError", "gethostname",
// "gethostbyname", "inet_ntoa", "inet_addr", "getaddrinfo", "getnameinfo",
// "freeaddrinfo").  Idempotent and thread-safe; the module loader calls it
// before it looks up "Ws2_32", and tests call it to restore the real module
// after replacing it with a fake.
//
// How the module answers:
//  - WSAStartup counts starts per process and answers version 2.2 (or the
//    lower version asked for); WSACleanup undoes one start.  The other
//    functions fail with WSANOTINITIALISED while no start is counted.
//  - gethostname answers the machine's computer name (GetComputerNameW).
//  - A lookup of that name (or of the host's own name) answers the addresses
//    of the host's interfaces that are up, as the platform does: loopback
//    addresses of a family only when the family has no other.  Other names
//    go to the host's resolver.  getnameinfo always answers numeric text.
//  - Fault injection (PfInjectFault) works for "WSAStartup", "gethostname",
//    "gethostbyname" and "getaddrinfo".
void PfRegisterWinsockModule();
