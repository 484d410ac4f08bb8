#include "tarvel/system/IpHelper.h"

#include <cstdint>
#include <regex>
#include <stdexcept>

#include <netinet/in.h>

namespace tarvel::system::iphelper {

// The address is in network byte order: inet_ntop reads its bytes as they lie in memory, so the
// first byte becomes the first number.
std::string toString(const unsigned int& address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) {
        return {};
    }
    return text;
}

unsigned int toBinary(const std::string& text)
{
    return convertToBinary<in_addr, unsigned int>(text, AF_INET);
}

std::map<int, std::string> createLookupTable()
{
    std::map<int, std::string> table;
    for (int bits = 1; bits <= 32; ++bits) {
        // A 32-bit value must not be shifted by 32, so the full mask is spelled out. For 20 bits,
        // 0xffffffff >> 20 is 0xfff, and its complement 0xfffff000 gives 255.255.240.0.
        const std::uint32_t mask = bits == 32 ? 0xffffffffu : ~(0xffffffffu >> bits);
        table.emplace(bits, std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 0xff) + "." +
                                std::to_string((mask >> 8) & 0xff) + "." + std::to_string(mask & 0xff));
    }
    return table;
}

std::string subnetBitsToMask(int bits)
{
    const auto table = createLookupTable();
    const auto it = table.find(bits);
    return it == table.end() ? std::string() : it->second;
}

bool isValidMask(int bits)
{
    return !subnetBitsToMask(bits).empty();
}

int subnetMaskToBits(const std::string& mask)
{
    if (mask.empty()) {
        return -1;
    }
    const std::string cleaned = cleanupIP(mask);
    for (const auto& [bits, text] : createLookupTable()) {
        if (text == cleaned) {
            return bits;
        }
    }
    return -1;
}

bool isValidMask(const std::string& mask)
{
    return subnetMaskToBits(mask) != -1;
}

std::string cleanupIP(const std::string& ip)
{
    const std::string failed = "0.0.0.0";
    if (ip.empty()) {
        return failed;
    }
    std::string result;
    std::string::size_type position = 0;
    try {
        for (int part = 0; part < 4; ++part) {
            const auto dot = ip.find('.', position);
            if (dot != std::string::npos) {
                result += std::to_string(std::stoi(ip.substr(position, dot - position))) + ".";
                position = dot + 1;
            } else if (part == 3) {
                result += std::to_string(std::stoi(ip.substr(position)));
            }
        }
    } catch (const std::logic_error&) {
        // std::invalid_argument for a part without digits, std::out_of_range
        // for a number beyond int: both are texts that are no address.
        return failed;
    }
    return result;
}

bool isValidIp(const std::string& ip)
{
    static const std::regex pattern(
        "^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$",
        std::regex::ECMAScript);
    return std::regex_match(ip, pattern);
}

namespace ipv6 {

std::string toString(const std::array<unsigned short, 8>& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET6, address.data(), text, sizeof text) == nullptr) {
        return {};
    }
    return text;
}

std::array<unsigned short, 8> toBinary(const std::string& text)
{
    return convertToBinary<in6_addr, std::array<unsigned short, 8>>(text, AF_INET6);
}

} // namespace ipv6

} // namespace tarvel::system::iphelper
