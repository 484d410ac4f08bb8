#pragma once

namespace tarvel::vop::vtx::structs {

/// One calibration point of the RF-input detector: voltage (V) and level (dBm).
struct CalRfIn
{
    double volt{};
    double dBm{};

    bool operator==(const CalRfIn&) const = default;
};

} // namespace tarvel::vop::vtx::structs
