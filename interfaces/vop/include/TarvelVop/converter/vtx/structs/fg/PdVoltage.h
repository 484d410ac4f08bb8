#pragma once

namespace tarvel::vop::vtx::structs::fg {

/// Voltages of an FG power detector.
struct PdVoltage
{
    double detHeater{};
    double detVddMon{};
    double p6VPermMon{};
    double m6VPermMon{};
    double p3v5FiltMon{};
    double p5VFiltMon{};
    double detVRegFMon{};

    bool operator==(const PdVoltage&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
