/*
 * Computes a CRC-32 one byte at a time from a 256-entry table built at compile time.
 */
#include "businesslogic/vtx/Crc32.h"

#include <array>
#include <cstdint>

namespace businesslogic::vtx {

namespace {

constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            // One step per bit, lowest first: 128 shifts down to 1 in seven steps, and the eighth
            // makes entry 128 0xEDB88320.
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr auto table = makeTable();

} // namespace

unsigned int crc32(unsigned char const* data, unsigned int length)
{
    if (length == 0) {
        return 0;
    }
    std::uint32_t crc = 0xFFFFFFFFU;
    for (unsigned int i = 0; i < length; ++i) {
        // The lookup replaces eight single-bit steps.
        crc = table[(crc ^ data[i]) & 0xFFU] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFU;
}

} // namespace businesslogic::vtx
