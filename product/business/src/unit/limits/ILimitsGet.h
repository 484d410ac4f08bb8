#pragma once

#include "unit/limits/ILimitsCurrentGet.h"
#include "unit/limits/ILimitsTempGet.h"

namespace businesslogic::vtx {

/// Reads the unit's current and temperature limits: what the limit checkers
/// and the amplifier modules receive.
class ILimitsGet : public ILimitsTempGet, public ILimitsCurrentGet
{
};

} // namespace businesslogic::vtx
