#pragma once

// Little-endian fields of command bodies and records, read and written at a
// byte offset, for the engine and the board models alike. Reads beyond the
// bytes throw std::out_of_range, so a short command never reads stale
// memory.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxmbsim::bytes {

inline void needs(std::span<const std::uint8_t> data, std::size_t offset, std::size_t width)
{
    if (offset > data.size() || width > data.size() - offset) {
        throw std::out_of_range("field at " + std::to_string(offset) + " of " + std::to_string(width) +
                                " bytes lies beyond " + std::to_string(data.size()) + " bytes");
    }
}

inline unsigned u8(std::span<const std::uint8_t> data, std::size_t offset)
{
    needs(data, offset, 1);
    return data[offset];
}

inline unsigned u16(std::span<const std::uint8_t> data, std::size_t offset)
{
    needs(data, offset, 2);
    return data[offset] | (unsigned{data[offset + 1]} << 8);
}

inline std::uint32_t u32(std::span<const std::uint8_t> data, std::size_t offset)
{
    needs(data, offset, 4);
    return std::uint32_t{data[offset]} | (std::uint32_t{data[offset + 1]} << 8) |
           (std::uint32_t{data[offset + 2]} << 16) | (std::uint32_t{data[offset + 3]} << 24);
}

inline float f32(std::span<const std::uint8_t> data, std::size_t offset)
{
    return std::bit_cast<float>(u32(data, offset));
}

/// Writers grow `data` with zeros when the field lies behind its end.
inline void putU8(std::vector<std::uint8_t>& data, std::size_t offset, unsigned value)
{
    if (data.size() < offset + 1) {
        data.resize(offset + 1);
    }
    data[offset] = static_cast<std::uint8_t>(value & 0xff);
}

inline void putU16(std::vector<std::uint8_t>& data, std::size_t offset, unsigned value)
{
    putU8(data, offset + 1, value >> 8);
    putU8(data, offset, value);
}

inline void putU32(std::vector<std::uint8_t>& data, std::size_t offset, std::uint32_t value)
{
    putU8(data, offset + 3, value >> 24);
    putU8(data, offset, value);
    putU8(data, offset + 1, value >> 8);
    putU8(data, offset + 2, value >> 16);
}

inline void putF32(std::vector<std::uint8_t>& data, std::size_t offset, float value)
{
    putU32(data, offset, std::bit_cast<std::uint32_t>(value));
}

} // namespace kxmbsim::bytes
