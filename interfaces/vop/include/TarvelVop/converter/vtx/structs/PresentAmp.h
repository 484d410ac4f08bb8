/*
 * Ties a slot's presence flag to the type, role and band of its amplifier.
 */
#pragma once

#include "TarvelVop/converter/vtx/enums/AmpRole.h"
#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "TarvelVop/converter/vtx/enums/FreqRange.h"

namespace tarvel::vop::vtx::structs {

/// What occupies one amplifier slot.
struct PresentAmp
{
    bool present{};
    enums::AmpType type{};
    enums::AmpRole role{};
    enums::FreqRange frequencyRange{};

    // All four members count, even when present is false on both sides.
    bool operator==(const PresentAmp&) const = default;
};

} // namespace tarvel::vop::vtx::structs
