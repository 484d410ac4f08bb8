#pragma once

namespace tarvel::vop::vtx::structs {

/// The ACB's temperatures.
struct AcbxTemperature
{
    double xadc{};
    double board{};
    double device{};

    bool operator==(const AcbxTemperature&) const = default;
};

} // namespace tarvel::vop::vtx::structs
