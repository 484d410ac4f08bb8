/*
 * Carries twelve monitored voltages as doubles that start at 0.0; equality is exact, and a NaN in
 * one member makes even identical copies unequal.
 */
#pragma once

namespace tarvel::vop::vtx::structs::fg {

/// Voltages of an FG main-amplifier board.
struct MainAmpVoltage
{
    double vddMon{};
    double vddSwMon{};
    double preMon{};
    double regMon{};
    double m3v5FiltMon{};
    double m5FiltMon{};
    double m6vAcbMon{};
    double m6vModMon{};
    double p3v5Mon{};
    double p5FiltMon{};
    double p6vAcbMon{};
    double p7vModMon{};

    bool operator==(const MainAmpVoltage&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
