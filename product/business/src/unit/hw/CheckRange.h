#pragma once

// Range checks of measured values: a value against a lower and an upper
// limit with a text naming the failure, failures counted in a row before
// they are reported, checks repeated until a time limit, and reported
// failures written as logbook entries of the board. The checks keep no
// state of their own apart from the once-a-minute gate of the "not
// available" line (one for every range, thread-safe: at worst a line is
// lost); they run on the caller's thread and are as thread-safe as the
// value functions, counters and logbook handed in.
//
// These live in the driver's namespace businesslogic::vtx::hw, whose
// classes share names with the unit layer's: qualify there.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helper/CheckRepetition.h"
#include "helper/Out.h"
#include "helper/Texts.h"
#include "helper/TimeoutChecker.h"
#include "lgb/code/Code.h"
#include "unit/hw/HwLogbook.h"

namespace businesslogic::vtx {

namespace detail {

/// The formatter's text, or the six-decimal "%f" form without one.
template <typename T>
std::string formatted(std::type_identity_t<Formatter<T>> const& formatter, T const& value)
{
    return formatter ? formatter(value) : std::to_string(value);
}

} // namespace detail

/// "" when value <= max (so a NaN value or a NaN maximum fails), else
/// "<name>=<value> is > max(<max>)".
template <typename T>
std::string checkMaxStr(T const& value, std::string const& name, T const& max,
                        std::type_identity_t<Formatter<T>> const& formatter)
{
    if (value <= max) {
        return {};
    }
    return name + "=" + detail::formatted<T>(formatter, value) + " " +
           textAndSupplement("is > max", detail::formatted<T>(formatter, max));
}

/// "" when value >= min, else "<name>=<value> is < min(<min>)".
template <typename T>
std::string checkMinStr(T const& value, std::string const& name, T const& min,
                        std::type_identity_t<Formatter<T>> const& formatter)
{
    if (value >= min) {
        return {};
    }
    return name + "=" + detail::formatted<T>(formatter, value) + " " +
           textAndSupplement("is < min", detail::formatted<T>(formatter, min));
}

/// "" when value lies between the two limits, given in either order, both
/// included (a NaN value is not outside and passes), else
/// "<name>=<value> out of range(<smaller>..<larger>)".
template <typename T>
std::string checkRangeStr(T const& value, std::string const& name, std::pair<T, T> const& limits,
                          std::type_identity_t<Formatter<T>> const& formatter)
{
    auto const [lower, upper] =
        limits.second < limits.first ? std::pair<T, T>(limits.second, limits.first) : limits;
    if (!(value < lower) && !(value > upper)) {
        return {};
    }
    Formatter<T> const format = [&formatter](T v) { return detail::formatted<T>(formatter, v); };
    return name + "=" + format(value) + " " + outOfRangeStr<T>(std::pair<T, T>(lower, upper), format);
}

namespace hw {

/// A quantity under test. A NaN limit is "none" when the other one is a
/// number; with both NaN every value fails the maximum.
struct Range
{
    std::string name;
    double min;
    double max;
};

struct CheckRange : Range
{
    /// Written for a value below the minimum, and for every failure of the
    /// time-limited check.
    lgb::code::Code codeMin;
    /// Written for a value above the maximum.
    lgb::code::Code codeMax;
};

struct ToCheckRange : CheckRange
{
    /// The present value; empty while the quantity is not available (no
    /// reading yet). Must be set.
    std::function<std::optional<double>()> value;
};

struct ToCheckRangeRepetition : ToCheckRange
{
    /// The counter of failures in a row; belongs to the module that builds
    /// the check list and outlives it.
    helper::CheckRepetition& repetition;
};

struct CheckResult
{
    /// Empty when the value passed, else why not.
    std::string text;
    /// The value failed the minimum.
    bool belowMin = false;

    bool operator==(CheckResult const&) const = default;
};

using TimePoint = std::chrono::steady_clock::time_point;
using DoubleFormatter = Formatter<double>;

/// The maximum first, then the minimum; a value equal to a limit passes.
CheckResult checkDouble(Range const& range, double value, DoubleFormatter const& formatter);

/// The range check of the present value; a missing value gives "<name> not
/// available", or with `logOnly` only an error line once a minute (and a
/// debug line) and a pass. An empty value function throws
/// std::bad_function_call.
CheckResult checkDouble(ToCheckRange const& check, DoubleFormatter const& formatter, bool logOnly);

/// Repeats the check in the checker's slices until it passes or the
/// checker's time-out counted from `start` has passed; a failure is
/// written with `codeMin` and the last text, and answers false whatever the
/// code's type. Blocks the caller for at most the time-out and a slice.
bool checkDouble(TimePoint start, ToCheckRange const& check, helper::TimeoutChecker const& checker,
                 HwLogbook& logbook, DoubleFormatter const& formatter);

/// Every element as above with the same start, in order; false when an
/// element with an error `codeMin` failed.
bool checkDoubles(TimePoint start, std::vector<ToCheckRange> const& checks, helper::TimeoutChecker const& checker,
                  HwLogbook& logbook, DoubleFormatter const& formatter);

/// The check counted in a row (a missing value counts as a pass): a text
/// (with " counter=<n>") only on the failure that reaches the counter's
/// limit; the counter writes the service entries before it.
CheckResult checkRepetition(ToCheckRangeRepetition const& check, DoubleFormatter const& formatter);

/// As above, a reported failure written with its code (codeMin below the
/// minimum, else codeMax) and the text; false only when that code is an
/// error code.
bool checkRepetition(ToCheckRangeRepetition const& check, HwLogbook& logbook, DoubleFormatter const& formatter);

/// Every element in order, none skipped; false when one gave false.
bool checkRepetition(std::vector<ToCheckRangeRepetition> const& checks, HwLogbook& logbook,
                     DoubleFormatter const& formatter);

} // namespace hw

} // namespace businesslogic::vtx
