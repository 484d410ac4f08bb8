#pragma once

#include "kxeepromdata2/types/Servicecode.h"

#include <array>
#include <cstddef>

namespace kxeepromdata2::external {

/// A fixed list of N service codes (block 110 holds ten 16-bit ones).
template <typename T, std::size_t N>
using ModificationType = std::array<types::Servicecode<T>, N>;

} // namespace kxeepromdata2::external
