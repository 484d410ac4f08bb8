/*
 * Carries plain doubles that start at 0.0, so an unset field looks like a measured zero.
 */
#pragma once

namespace tarvel::vop::vtx::structs::fg {

/// Voltages of an FG preamplifier board.
struct PreAmpVoltage
{
    double g1Hmc998Mon{};
    double g1Hmc994Mon{};
    double g1ChaMon{};
    double p6vAcbMon{};
    double m6vAcbMon{};
    double p5vFiltMon{};
    double p3v5FiltMon{};
    double vddPre10vMon{};
    double vddPre15vMon{};
    double regFMon{};
    double refMon{};
    double vddPreMon{};
    double preDacVref{};
    double preOdrVref{};
    double preAcgAdjust{};
    double heater{};
    double pwrInC{};

    // Compares exactly, without tolerance: 5.0 and 5.0001 differ, and a NaN field makes a value
    // unequal even to itself.
    bool operator==(const PreAmpVoltage&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
