#pragma once

#include "TarvelVop/converter/vtx/enums/limits/Temps.h"
#include "TarvelVop/converter/vtx/structs/ValueUnsignedWithErrorMessage.h"

namespace businesslogic::vtx {

/// Reads one temperature limit of the unit (degrees Celsius). The unit's
/// limits implement it; the temperature checks receive it.
class ILimitsTempGet
{
public:
    virtual ~ILimitsTempGet() = default;

    /// The limit of `type`; on failure the value 0 and why in errorMessage
    /// (empty when the limit was found).
    virtual tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage
    tempGet(tarvel::vop::vtx::enums::limits::Temps type) const = 0;
};

} // namespace businesslogic::vtx
