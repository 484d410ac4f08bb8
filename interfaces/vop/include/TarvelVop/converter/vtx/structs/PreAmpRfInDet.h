#pragma once

#include "TarvelVop/converter/vtx/structs/CalRfIn.h"

namespace tarvel::vop::vtx::structs {

/// The RF-input detector reading of a preamplifier: average and peak.
struct PreAmpRfInDet
{
    CalRfIn average{};
    CalRfIn peak{};

    bool operator==(const PreAmpRfInDet&) const = default;
};

} // namespace tarvel::vop::vtx::structs
