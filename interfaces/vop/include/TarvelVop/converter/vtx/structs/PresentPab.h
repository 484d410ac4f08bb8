#pragma once

#include "TarvelVop/converter/vtx/enums/PabType.h"

namespace tarvel::vop::vtx::structs {

/// What occupies one power-supply slot.
struct PresentPab
{
    bool present{};
    enums::PabType type{};

    bool operator==(const PresentPab&) const = default;
};

} // namespace tarvel::vop::vtx::structs
