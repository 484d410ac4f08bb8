#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs::cde {

/// Potentiometer setting of a CDE preamplifier board.
struct PreAmpPoti
{
    std::uint64_t thrCntrl{};

    bool operator==(const PreAmpPoti&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
