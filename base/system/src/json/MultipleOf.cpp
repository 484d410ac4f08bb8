/*
 * Decides whether a number is a whole multiple of a step, by remainder for integers and by a
 * tolerant quotient for doubles.
 */
#include "json/MultipleOf.h"

#include <cmath>

namespace tarvel::system::json::detail {

namespace {
constexpr double relativeTolerance = 1e-9;
}

bool isMultipleOf(double value, const MultipleOfStep& step)
{
    if (value == 0.0) {
        return true;
    }
    const double quotient = value / step.value;
    // A tiny step can overflow the quotient to infinity, which has no nearest integer.
    if (!std::isfinite(quotient)) {
        return false;
    }
    const double nearest = std::round(quotient);
    return std::fabs(quotient - nearest) <= relativeTolerance * std::fabs(quotient);
}

bool isMultipleOf(std::int64_t value, const MultipleOfStep& step)
{
    if (step.integer && *step.integer > 0) {
        return value % *step.integer == 0;
    }
    // A fractional step such as 0.5 has no integer form: 3 / 0.5 = 6 passes here.
    return isMultipleOf(static_cast<double>(value), step);
}

} // namespace tarvel::system::json::detail
