#include "kxeepromdata2/helper/StringHelper.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>

namespace kxeepromdata2::helper {

unsigned long strToUl(const std::string& text)
{
    // strtoul on the 32-bit target: its unsigned long is 32 bits wide, so a
    // negative number wraps to 2^32 - n and only magnitudes beyond 32 bits
    // overflow.
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) {
        throw std::invalid_argument("conversion error from string to unsigned type!");
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        magnitude = magnitude * 10 + static_cast<unsigned int>(text[pos] - '0');
        if (magnitude > 0xFFFFFFFFull) {
            overflow = true;
            magnitude = 0xFFFFFFFFull + 1; // keep it bounded while the digits run on
        }
    }
    if (overflow) {
        throw std::out_of_range("stoul");
    }
    const std::uint32_t value = negative ? static_cast<std::uint32_t>(0x100000000ull - magnitude)
                                         : static_cast<std::uint32_t>(magnitude);
    if (value >= 0x80000000u) {
        throw std::out_of_range("value must be positive!");
    }
    return value;
}

std::string toStringWithWidth(unsigned long long number, unsigned int width)
{
    std::string text = std::to_string(number);
    if (text.size() < width) {
        text.insert(0, width - text.size(), '0');
    }
    return text;
}

} // namespace kxeepromdata2::helper
