#pragma once

#include <array>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>

/// IPv4 and IPv6 address texts, binary forms and IPv4 subnet masks. No
/// state; every function is reentrant. Only the binary conversions throw.
namespace tarvel::system::iphelper {

/// Dotted text of an IPv4 address whose bytes are in network order in
/// memory (an in_addr's s_addr).
std::string toString(const unsigned int& address);

/// Binary form of a dotted IPv4 text. Throws std::invalid_argument
/// "Can not convert <text> to binary!".
unsigned int toBinary(const std::string& text);

/// inet_pton of `family` into a zeroed Addr, returned byte for byte as
/// Result. Throws std::invalid_argument "Can not convert <text> to binary!".
template <typename Addr, typename Result>
Result convertToBinary(const std::string& text, unsigned int family)
{
    static_assert(sizeof(Addr) == sizeof(Result), "address and result differ in size");
    Addr address;
    std::memset(&address, 0, sizeof address);
    if (::inet_pton(static_cast<int>(family), text.c_str(), &address) != 1) {
        throw std::invalid_argument("Can not convert " + text + " to binary!");
    }
    Result result;
    std::memcpy(&result, &address, sizeof result);
    return result;
}

/// Prefix length → dotted mask for 1 to 32 ("255.255.255.0" for 24); built
/// anew on each call.
std::map<int, std::string> createLookupTable();

/// The mask of `bits`, or "" when bits is not 1 to 32.
std::string subnetBitsToMask(int bits);

/// Whether bits is 1 to 32.
bool isValidMask(int bits);

/// Prefix length of a mask text after cleanupIP ("255.255.255.000" is 24),
/// or -1 for an empty text or a text that is no contiguous mask.
int subnetMaskToBits(const std::string& mask);

/// Whether subnetMaskToBits(mask) is not -1.
bool isValidMask(const std::string& mask);

/// Rewrites a dotted text with each part as a plain decimal number
/// ("010.000.000.001" → "10.0.0.1"). Values are not limited to 0..255,
/// signs stay, fewer parts stay fewer, and after a fourth dot the text ends
/// with that dot ("1.2.3.4.5" → "1.2.3.4."). Empty text, a part without
/// digits or a number beyond int give "0.0.0.0".
std::string cleanupIP(const std::string& ip);

/// Whether the text is exactly four dot-separated decimal parts of one to
/// three digits, each 0..255 (leading zeros allowed).
bool isValidIp(const std::string& ip);

namespace ipv6 {

/// The platform's canonical text ("fe80::1").
std::string toString(const std::array<unsigned short, 8>& address);

/// Binary form (network byte order in memory) of an IPv6 text. Throws
/// std::invalid_argument "Can not convert <text> to binary!".
std::array<unsigned short, 8> toBinary(const std::string& text);

} // namespace ipv6

} // namespace tarvel::system::iphelper
