#pragma once

#include <cstdint>

namespace tarvel::vop::vtx::structs::fg {

/// Bias settings of the driver and pre-driver of an FG main-amplifier board.
struct MainAmpDrivers
{
    std::uint64_t drv{};
    std::uint64_t preDrv{};

    bool operator==(const MainAmpDrivers&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
