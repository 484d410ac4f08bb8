#include "helper/LimitsHelper.h"

#include "BusinessLog.h"
#include "unit/limits/ILimitsCurrentGet.h"
#include "unit/limits/ILimitsTempGet.h"

namespace businesslogic::vtx::helper {

namespace {

/// The getter's value; its error, when it has one, in the log.
double valueOf(tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage const& result)
{
    if (!result.errorMessage.empty()) {
        // One site, so both overloads share the gate.
        KX_BL_LOG_1MIN(error, "getLimit " << result.errorMessage);
        KX_BL_LOG(debug, "src/helper/LimitsHelper:getLimit " << result.errorMessage);
    }
    return static_cast<double>(result.value);
}

} // namespace

double getLimit(ILimitsTempGet const& limits, tarvel::vop::vtx::enums::limits::Temps type)
{
    return valueOf(limits.tempGet(type));
}

double getLimit(ILimitsCurrentGet const& limits, tarvel::vop::vtx::enums::limits::Currents type)
{
    return valueOf(limits.currGet(type));
}

} // namespace businesslogic::vtx::helper
