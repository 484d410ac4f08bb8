#pragma once

// What the calibration tests share: images built by eepimage.py, parsed back
// with the board that decides the layout of block 16002, and the bytes of
// packed records.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <json/value.h>

namespace businesslogic::vtx::hw::test {

/// A 512-byte module image of `blocks` (JSON objects, comma-separated).
std::vector<std::uint8_t> moduleImage(const std::string& blocks);

/// eepimage.py parse --json of `image`; with `board` ("preAmpCde",
/// "preAmpFg") block 16002 is decoded in that board's layout.
Json::Value parseWithBoard(const std::vector<std::uint8_t>& image, const std::string& board = "");

/// Block `id` of a parsed image; null when absent.
Json::Value blockOf(const Json::Value& parsed, unsigned id);

/// The data bytes of a parsed block.
std::vector<std::uint8_t> dataOf(const Json::Value& block);

template <typename Packed>
std::vector<std::uint8_t> bytesOf(const Packed& packed)
{
    const auto* first = reinterpret_cast<const std::uint8_t*>(&packed);
    return {first, first + sizeof(Packed)};
}

/// The record at the start of `bytes`; the bytes must hold it whole.
template <typename Packed>
Packed packedFrom(const std::vector<std::uint8_t>& bytes)
{
    Packed packed{};
    if (bytes.size() >= sizeof(Packed)) {
        std::memcpy(&packed, bytes.data(), sizeof(Packed));
    }
    return packed;
}

/// The image's identity block with `name` and `hwCode`.
std::string identBlock(const std::string& name, unsigned hwCode = 0);

} // namespace businesslogic::vtx::hw::test
