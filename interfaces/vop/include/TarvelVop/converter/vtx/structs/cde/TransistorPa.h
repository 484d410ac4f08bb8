#pragma once

#include "TarvelVop/converter/vtx/structs/VoltageCurrent.h"

namespace tarvel::vop::vtx::structs::cde {

/// A power transistor of a CDE main-amplifier board.
struct TransistorPa
{
    VoltageCurrent gate{};
    double drainCurr{};

    bool operator==(const TransistorPa&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
