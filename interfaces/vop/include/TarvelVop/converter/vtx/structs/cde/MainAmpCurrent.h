#pragma once

namespace tarvel::vop::vtx::structs::cde {

/// Control current and gate over-current flag of a CDE main-amplifier board.
struct MainAmpCurrent
{
    double currCntrl{};
    bool gateOver{};

    bool operator==(const MainAmpCurrent&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
