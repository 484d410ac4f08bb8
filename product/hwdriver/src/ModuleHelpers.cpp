/*
 * Writes the two log lines for a record without a board, the error line under the caller's limiter
 * and the debug line outside it.
 */
#include "ModuleHelpers.h"

namespace businesslogic::vtx::hw::detail {

void logInvalidPv(MinuteLimiter& limiter, const BusModule& address)
{
    // The level is tested first, so a switched-off error level does not use up the limiter's pass.
    if (tarvel::system::log::detail::isEnabled(tarvel::system::log::detail::logLevel::error) && limiter.pass()) {
        KX_HW_LOG(error, "(1min) pv invalid pv for " << address);
    }
    KX_HW_LOG(debug, "src/ModuleHelpers:pv invalid pv for " << address);
}

} // namespace businesslogic::vtx::hw::detail
