#pragma once

#include "TarvelVop/converter/vtx/structs/VoltageCurrent.h"

namespace tarvel::vop::vtx::structs::amp {

/// A transistor of an FG main-amplifier board.
struct Transistor
{
    VoltageCurrent gate{};
    double drainCurr{};
    double temperature{};

    bool operator==(const Transistor&) const = default;
};

} // namespace tarvel::vop::vtx::structs::amp
