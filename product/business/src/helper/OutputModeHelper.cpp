/*
 * Describes an output mode as text and interpolates between two settings by it.
 * valueProportionalToOutputMode relies on tenthOfOutputMode to reject unknown modes before it
 * calculates, and both use outputModeStr for their messages.
 */
#include "helper/OutputModeHelper.h"

#include <cmath>
#include <stdexcept>

#include "BusinessLog.h"
#include "businesslogic/vtx/StringUtils.h"
#include "lgb/Params.h"

namespace businesslogic::vtx {

namespace {

constexpr unsigned tenths = 10;

} // namespace

std::string OutputModeHelper::outputModeStr(OutputMode mode)
{
    return createStr("outpMode=", static_cast<std::uint32_t>(mode), "(\"", lgb::params::OutputModeStr(mode), "\")");
}

unsigned OutputModeHelper::tenthOfOutputMode(OutputMode mode)
{
    auto const tenth = static_cast<std::uint32_t>(mode);
    // Ten itself is valid. A larger value would make the unsigned subtraction in
    // valueProportionalToOutputMode wrap around.
    if (tenth > tenths) {
        throw std::out_of_range("tenthOfOutputMode: unknown " + outputModeStr(mode));
    }
    return tenth;
}

std::int64_t OutputModeHelper::valueProportionalToOutputMode(OutputMode mode, unsigned value, unsigned base)
{
    unsigned const remaining = tenths - tenthOfOutputMode(mode);
    // Both operands become double before the subtraction, so a value below the base gives a
    // negative difference instead of wrapping: mode 4, value 100 and base 200 give -100 * 6 / 10 +
    // 200 = 140.
    double const exact = (static_cast<double>(value) - static_cast<double>(base)) * remaining / tenths + base;
    // std::llround rounds halves away from zero.
    auto const result = static_cast<std::int64_t>(std::llround(exact));
    KX_BL_LOG(info, "valueProportionalToOutputMode " << outputModeStr(mode) << ": (" << value << "-" << base << ") * "
                                                     << remaining << " / " << tenths << " + " << base << " = "
                                                     << result);
    return result;
}

} // namespace businesslogic::vtx
