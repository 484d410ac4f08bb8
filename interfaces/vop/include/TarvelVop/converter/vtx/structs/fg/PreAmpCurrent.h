#pragma once

namespace tarvel::vop::vtx::structs::fg {

/// Monitored currents of an FG preamplifier board.
struct PreAmpCurrent
{
    double d1Hmc998Mon{};
    double d1Hmc994Mon{};

    bool operator==(const PreAmpCurrent&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
