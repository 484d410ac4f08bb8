#pragma once

namespace tarvel::vop::vtx::structs::fg {

/// Temperatures of an FG preamplifier board.
struct PreAmpTemperature
{
    double preRef{};
    double preSense{};
    double preOven{};

    bool operator==(const PreAmpTemperature&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
