#pragma once

namespace tarvel::vop::vtx::structs::cde {

/// Temperatures and over-temperature flag of a CDE main-amplifier board.
struct MainAmpTemperature
{
    double bl0{};
    double bl1{};
    double bl01{};
    double lbr{};
    bool over{};

    bool operator==(const MainAmpTemperature&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
