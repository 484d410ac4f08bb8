#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs::cde {

/// Potentiometer settings of a CDE main-amplifier board.
struct MainAmpPoti
{
    std::uint64_t thrCntrl{};
    std::uint64_t currDrain{};
    std::uint64_t currGate{};
    std::uint64_t voltPreDrv{};

    bool operator==(const MainAmpPoti&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
