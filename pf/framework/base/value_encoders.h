// Small encoders that other subsystems share: the local computer's address
// for the job information, lengths from tenths of a millimetre to points, the
// stored form of settings marked "*Security:" "Encrypt", and escaping for a
// web address's query.
#pragma once

#include <cstdint>
#include <string>

namespace Zqpf {

// Error codes of the address functions.
constexpr std::uint16_t kAddressOk = 0;
constexpr std::uint16_t kAddressStartFailed = 5;   // library not started, or not version 2.2
constexpr std::uint16_t kAddressNoHostName = 6;    // the local host name could not be read
constexpr std::uint16_t kAddressLookupFailed = 7;  // the IPv4 host lookup failed
constexpr std::uint16_t kAddressNoLibrary = 8;     // "Ws2_32" or one of its entry points missing
constexpr std::uint16_t kAddressNoneUsable = 9;    // no usable address
constexpr std::uint16_t kAddressOnlyLoopback =
    10;  // only loopback (or excluded link-local) addresses
constexpr std::uint16_t kAddressIPv6Failed = 113;  // IPv6 lookup or conversion failed

// The network library is loaded by name for each call and freed before the
// call returns; it is started and cleaned up within the call.
// True with the address in dotted form; false with empty text and the code.
bool GetLocalIPv4Address(std::string& address, std::uint16_t& errorCode);
// True with the 16 bytes of the address as 32 lower-case hexadecimal digits;
// false with empty text and the code.
bool GetLocalIPv6Address(std::string& address, std::uint16_t& errorCode);

// Through thousandths of an inch and tenths of a point, truncating at each
// step and rounding at the end: 254 gives 72.
std::int32_t TenthsMmToPoints(std::int32_t tenthsMm);

// Scrambled bytes as Base64 text; empty for an empty value or a failed step.
std::string EncodeSecuredValue(const std::string& value);
// The inverse; the value ends at its first zero byte.  Empty for an empty
// text or a failed step.
std::string DecodeSecuredValue(const std::string& stored);

// ASCII letters and digits stay, a space becomes "+", every other byte
// "%XX" with upper-case hexadecimal digits.
std::string UrlEncode(const std::string& text);

}  // namespace Zqpf
