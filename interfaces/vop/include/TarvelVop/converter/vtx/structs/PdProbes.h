#pragma once

#include "TarvelVop/converter/vtx/structs/PdProbe.h"

namespace tarvel::vop::vtx::structs {

/// The forward (vl) and reflected (rl) probe of a power detector.
struct PdProbes
{
    PdProbe vl{};
    PdProbe rl{};

    bool operator==(const PdProbes&) const = default;
};

} // namespace tarvel::vop::vtx::structs
