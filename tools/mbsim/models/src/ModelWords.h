#pragma once

// What the board models share to read text-command arguments and to write
// answers and channel values.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "kxmbsim/Types.h"

namespace kxmbsim::models::words {

/// A whole decimal number of at most 32 bits.
inline std::optional<std::uint32_t> decimal(const std::string& word)
{
    if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long long value = std::stoull(word);
    if (value > 0xffffffffull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

/// A decimal index below `count`.
inline std::optional<std::size_t> index(const std::string& word, std::size_t count)
{
    const auto value = decimal(word);
    if (!value || *value >= count) {
        return std::nullopt;
    }
    return *value;
}

/// `value` written with a printf format for one unsigned number.
inline std::string hex(std::uint32_t value, const char* format = "%x")
{
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return text;
}

/// An ADC channel with a plausible raw reading: the value in hundredths.
inline ChannelValue adc(double value)
{
    return {value, static_cast<std::uint16_t>(static_cast<int>(value * 100.0) & 0xffff), true};
}

/// A GPIO channel.
inline ChannelValue level(bool on)
{
    return {on ? 1.0 : 0.0, 0, true};
}

} // namespace kxmbsim::models::words
