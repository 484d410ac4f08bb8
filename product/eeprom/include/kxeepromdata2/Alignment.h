#pragma once

#include <cstdint>

namespace kxeepromdata2 {

/// Layout flavour of an image, taken from the alignment word of ident block 2:
/// 32 makes a 32-bit image, every other stored value a 16-bit one.
enum class Alignment : std::uint16_t
{
    Bit16 = 16,
    Bit32 = 32,
};

} // namespace kxeepromdata2
