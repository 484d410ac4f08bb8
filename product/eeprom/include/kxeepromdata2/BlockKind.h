#pragma once

#include "kxeepromdata2/Alignment.h"

#include <cstddef>

namespace kxeepromdata2 {

/// lower <= id < upper.
constexpr bool isBetween(unsigned int id, unsigned int lower, unsigned int upper)
{
    return lower <= id && id < upper;
}

constexpr bool isIdentId(unsigned int id) { return isBetween(id, 2, 100); }
constexpr bool isModificationId(unsigned int id) { return isBetween(id, 100, 200); }
constexpr bool isServiceId(unsigned int id) { return isBetween(id, 200, 300); }
constexpr bool isStatisticId(unsigned int id) { return isBetween(id, 300, 400); }
constexpr bool isUserId(unsigned int id) { return isBetween(id, 10000, 32768); }
constexpr bool isEndId(unsigned int id) { return id == 0xFFFF; }

/// Offset of the data inside a block when it is read or updated: 8 for
/// modification, service and statistic blocks in both alignments and for user
/// blocks of 32-bit images, 6 otherwise. New blocks get a header of exactly
/// this length, so creating and reading agree.
constexpr std::size_t getOffsetToData(unsigned int id, Alignment alignment)
{
    if (isModificationId(id) || isServiceId(id) || isStatisticId(id)) {
        return 8;
    }
    if (isUserId(id) && alignment == Alignment::Bit32) {
        return 8;
    }
    return 6;
}

} // namespace kxeepromdata2
