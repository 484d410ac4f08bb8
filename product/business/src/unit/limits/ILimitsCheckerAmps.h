#pragma once

#include "unit/limits/ILimitsChecker.h"

namespace businesslogic::vtx {

/// The limit check of the unit's new-generation amplifier modules.
class ILimitsCheckerAmps : public ILimitsChecker
{
};

} // namespace businesslogic::vtx
