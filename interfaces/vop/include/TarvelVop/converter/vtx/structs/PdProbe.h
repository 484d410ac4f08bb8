#pragma once

namespace tarvel::vop::vtx::structs {

/// One probe of a power detector: value, level (dBm), peak and peak level (dBm).
struct PdProbe
{
    double val{};
    double dBm{};
    double peak{};
    double peakdBm{};

    bool operator==(const PdProbe&) const = default;
};

} // namespace tarvel::vop::vtx::structs
