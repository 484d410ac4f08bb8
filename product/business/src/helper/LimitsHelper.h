#pragma once

#include "TarvelVop/converter/vtx/enums/limits/Currents.h"
#include "TarvelVop/converter/vtx/enums/limits/Temps.h"

namespace businesslogic::vtx {
class ILimitsCurrentGet;
class ILimitsTempGet;
} // namespace businesslogic::vtx

namespace businesslogic::vtx::helper {

/// The limit that `limits` answers for `type`, also when it answers an error
/// (its value then, 0): checks against a 0 limit are the caller's to guard.
/// An error is logged at debug level every time and at error level at most
/// once a minute, one gate for both overloads, so a missing limit does not
/// flood the log from the periodic checks. Any thread; exceptions of the
/// getter pass.
double getLimit(ILimitsTempGet const& limits, tarvel::vop::vtx::enums::limits::Temps type);
double getLimit(ILimitsCurrentGet const& limits, tarvel::vop::vtx::enums::limits::Currents type);

} // namespace businesslogic::vtx::helper
