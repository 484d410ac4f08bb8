/*
 * Carries ten supply voltages as plain doubles, each 0.0 until filled.
 */
#pragma once

namespace tarvel::vop::vtx::structs {

/// The ACB's supply voltages.
struct AcbxVoltage
{
    double vddNt0{};
    double vddNt1{};
    double p5vFpga{};
    double p3v5{};
    double p12vSwitched{};
    double p6v{};
    double p1v8Pl{};
    double m6v{};
    double p5v{};
    double p12vGInOut{};

    // Doubles compare exactly, without tolerance, so two measurements of a steady supply can
    // differ.
    bool operator==(const AcbxVoltage&) const = default;
};

} // namespace tarvel::vop::vtx::structs
