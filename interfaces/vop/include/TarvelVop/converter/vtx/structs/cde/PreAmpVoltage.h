/*
 * Carries twelve voltages as doubles: nine single members and the three elements of amp, which the
 * defaulted equality compares one by one.
 */
#pragma once

#include <array>

namespace tarvel::vop::vtx::structs::cde {

/// Voltages of a CDE preamplifier board.
struct PreAmpVoltage
{
    double reg{};
    double extAtt{};
    double vddInt{};
    std::array<double, 3> amp{};
    double p6vInt{};
    double p5v25{};
    double p3v6{};
    double m5v{};
    double p5vOsc{};
    double p3v3Osc{};

    bool operator==(const PreAmpVoltage&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
