#pragma once

#include <array>

namespace tarvel::vop::vtx::structs::fg {

/// Temperatures of an FG main-amplifier board.
struct MainAmpTemperature
{
    std::array<double, 2> pixi{};
    double test{};

    bool operator==(const MainAmpTemperature&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
