#pragma once

namespace tarvel::vop::vtx::structs::cde {

/// Voltages of a CDE main-amplifier board.
struct MainAmpVoltage
{
    double vdDrv{};
    double voltCntrl{};
    double p3v6{};
    double p6vInt{};
    double p6vIntSwitched{};
    double m5vAdcMess{};
    double vdd{};
    double vdd1{};
    double vdd2{};

    bool operator==(const MainAmpVoltage&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
