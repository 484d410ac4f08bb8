#pragma once

namespace tarvel::vop::vtx::structs::fg {

/// The pre-stage of an FG main-amplifier board.
struct TransistorPre
{
    double gateVolt{};
    double drainCurr{};

    bool operator==(const TransistorPre&) const = default;
};

} // namespace tarvel::vop::vtx::structs::fg
