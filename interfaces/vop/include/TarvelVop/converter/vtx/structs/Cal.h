#pragma once

namespace tarvel::vop::vtx::structs {

/// A detector calibration point.
struct Cal
{
    double slope{};
    double dBm{};
    double mVolt{};

    bool operator==(const Cal&) const = default;
};

} // namespace tarvel::vop::vtx::structs
