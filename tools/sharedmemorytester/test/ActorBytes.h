#pragma once

// The six actor test commands of "binaryActors" as the tests expect them on
// the wire, written out here apart from the tester's own table.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kxsharedmemory::test {

struct ExpectedActor
{
    unsigned major;
    unsigned minor;
    /// The selection byte of the addressed module.
    std::size_t selection;
    std::size_t length;
    std::vector<std::pair<std::size_t, unsigned>> set;

    /// The whole command: zeros, the header, the set bytes.
    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> command(length, 0);
        command[0] = static_cast<std::uint8_t>(major);
        command[1] = static_cast<std::uint8_t>(minor);
        command[selection] = 1;
        command[35] = static_cast<std::uint8_t>((length - 37) & 0xff);
        command[36] = static_cast<std::uint8_t>((length - 37) >> 8);
        for (const auto& [offset, value] : set) {
            command[offset] = static_cast<std::uint8_t>(value);
        }
        return command;
    }
};

inline const std::vector<ExpectedActor>& expectedActors()
{
    static const std::vector<ExpectedActor> actors = {
        {1, 1, 2, 498, {{47, 1}, {48, 1}, {428, 0x01}, {429, 0x78}, {430, 0x56}, {431, 0x34}, {432, 0x12}, {478, 1},
                        {482, 0x23}, {483, 0x01}}},
        {2, 1, 2, 43, {{39, 1}, {40, 1}}},
        {3, 3, 3, 107,
         {{41, 1}, {42, 1}, {57, 1}, {61, 0x23}, {62, 1}, {87, 1}, {91, 0x23}, {92, 1}, {97, 1}, {101, 0x59}}},
        {3, 4, 2, 185,
         {{43, 1}, {44, 1}, {55, 1}, {59, 0x34}, {60, 0x12}, {75, 2}, {79, 0x45}, {80, 2}, {83, 1}, {84, 2},
          {145, 1}, {149, 0x23}, {150, 1}}},
        {4, 1, 2, 57, {{37, 1}, {41, 0x23}, {42, 1}}},
        {5, 1, 2, 41, {{39, 1}, {40, 1}}},
    };
    return actors;
}

} // namespace kxsharedmemory::test
