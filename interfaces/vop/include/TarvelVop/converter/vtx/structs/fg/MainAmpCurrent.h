#pragma once

namespace tarvel::vop::vtx::structs::fg {

/// Monitored currents of an FG main-amplifier board.
struct MainAmpCurrent
{
    double maxMonGate{};
    double maxMonDrain{};
    double maxOffsetDrain{};

    bool operator==(const MainAmpCurrent&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
