#pragma once

namespace tarvel::vop::vtx::structs {

/// A voltage-and-current pair: the gate of a power transistor, the drain of a CDE pre-driver.
struct VoltageCurrent
{
    double voltage{};
    double current{};

    bool operator==(const VoltageCurrent&) const = default;
};

} // namespace tarvel::vop::vtx::structs
