#pragma once

namespace tarvel::vop::vtx::structs::fg {

/// Oven temperature of an FG power detector.
struct PdTemperature
{
    double detOven{};

    bool operator==(const PdTemperature&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
