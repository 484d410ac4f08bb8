#pragma once

#include "TarvelVop/converter/vtx/enums/PdType.h"

namespace tarvel::vop::vtx::structs {

/// What occupies one power-detector slot.
struct PresentPd
{
    bool present{};
    enums::PdType type{};

    bool operator==(const PresentPd&) const = default;
};

} // namespace tarvel::vop::vtx::structs
