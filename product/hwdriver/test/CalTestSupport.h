#pragma once

// What the calibration tests share: images built by eepimage.py, parsed back
// with the board that decides the layout of block 16002, and the bytes of
// packed records.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <json/value.h>

#include "LinkFixture.h"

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

/// An image built from its description at build time
/// (tools/mbsim/scenarios/images/<name>.json).
std::vector<std::uint8_t> boardImage(const std::string& name);

/// The simulator with one module and its EEPROM, the link to it, and what
/// the typeplate tests read back: EEPROM writes served and the stored
/// blocks as eepimage.py parses them.
class CalTypeplateFixture : public LinkFixture
{
protected:
    /// Starts the simulator with a board at `slot` of hardware type
    /// `hwType` and `eeprom` (nothing: erased). Typeplates of an earlier
    /// start must be gone.
    void startWith(const kxmbsim::BoardSlot& slot, unsigned hwType, std::vector<std::uint8_t> eeprom);

    /// The EEPROM write commands served so far.
    std::size_t writeCount();
    /// Block `id` of the simulated EEPROM, 16002 in the layout of `board`;
    /// null when absent.
    Json::Value storedBlock(unsigned id, const std::string& board = "");
    /// The parsed simulated EEPROM.
    Json::Value storedImage(const std::string& board = "");

    kxmbsim::BoardSlot m_slot;
};

} // namespace businesslogic::vtx::hw::test
