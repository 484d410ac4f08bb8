#pragma once

#include "TarvelVop/converter/vtx/structs/VoltageCurrent.h"

namespace tarvel::vop::vtx::structs::cde {

/// The pre-driver of a CDE main-amplifier board.
struct TransistorPreDrv
{
    VoltageCurrent drain{};

    bool operator==(const TransistorPreDrv&) const = default;
};

} // namespace tarvel::vop::vtx::structs::cde
