#pragma once

namespace tarvel::vop::vtx::structs::cde {

/// Voltages of a CDE power detector.
struct PdVoltage
{
    double p2v5Ref{};
    double p3v3Ref{};
    double p3v6Int{};
    double p5vRef{};
    double p6v{};
    double voltCntr{};

    bool operator==(const PdVoltage&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
