#pragma once

namespace tarvel::vop::vtx::structs::cde {

/// A driver transistor of a CDE main-amplifier board.
struct TransistorDrv
{
    double drainCurr{};
    double gateVolt{};
    double temperature{};

    bool operator==(const TransistorDrv&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
