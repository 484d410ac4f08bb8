#pragma once

#include "TarvelVop/converter/vtx/enums/limits/Currents.h"
#include "TarvelVop/converter/vtx/structs/ValueUnsignedWithErrorMessage.h"

namespace businesslogic::vtx {

/// Reads one current limit of the unit (milliampere). The unit's limits
/// implement it; the current checks receive it.
class ILimitsCurrentGet
{
public:
    virtual ~ILimitsCurrentGet() = default;

    /// The limit of `type`; on failure the value 0 and why in errorMessage
    /// (empty when the limit was found).
    virtual tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage
    currGet(tarvel::vop::vtx::enums::limits::Currents type) const = 0;
};

} // namespace businesslogic::vtx
