#pragma once

#include <cstdint>
#include <optional>

namespace tarvel::system::json::detail {

/// The step of a "multipleOf" keyword. Integer steps keep their exact value
/// so that large integers are checked without rounding.
struct MultipleOfStep
{
    double value = 1.0;
    std::optional<std::int64_t> integer;
};

/// Whether `value` is a whole multiple of `step`, allowing a relative error
/// of 1e-9 of the quotient: binary doubles cannot hold most decimal steps,
/// so 0.3 / 0.1 is 2.9999999999999996 and must still count as 3.
bool isMultipleOf(double value, const MultipleOfStep& step);

/// Exact check for an integer instance against an integer step.
bool isMultipleOf(std::int64_t value, const MultipleOfStep& step);

} // namespace tarvel::system::json::detail
