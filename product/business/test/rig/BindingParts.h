#pragma once

// What the rig's bindings share: the argument texts of the trace, the
// connection with an immediate first call, and the traced, faultable
// binding of one business function to the driver.

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "helper/Texts.h"
#include "rig/AcbBinding.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx::test::binding {

inline std::string text(bool value)
{
    return value ? "true" : "false";
}

inline std::string text(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

inline std::string text(unsigned long long value)
{
    return std::to_string(value);
}

inline std::string text(int value)
{
    return std::to_string(value);
}

inline std::string text(unsigned int value)
{
    return std::to_string(value);
}

/// An interface enumeration by its enumerator's text.
template <InterfaceEnum E>
std::string text(E value)
{
    return fixedText<E, 3>(value);
}

/// "{800, 800, ...}".
template <typename T, std::size_t N>
std::string text(std::array<T, N> const& values)
{
    std::string out = "{";
    for (std::size_t i = 0; i < N; ++i) {
        out += (i == 0 ? "" : ", ") + text(values[i]);
    }
    return out + "}";
}

/// A driver number of 32 bits from the business logic's 64: its low bits.
inline unsigned int low32(unsigned long long value)
{
    return static_cast<unsigned int>(value & 0xFFFFFFFFull);
}

/// A reading cut toward zero into `Whole`; NaN and what lies beyond the
/// type's range end at 0 or at its nearer limit instead of being undefined.
template <typename Whole>
Whole truncated(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    double const cut = std::trunc(value);
    if (cut <= static_cast<double>(std::numeric_limits<Whole>::min())) {
        return std::numeric_limits<Whole>::min();
    }
    if (cut >= static_cast<double>(std::numeric_limits<Whole>::max())) {
        return std::numeric_limits<Whole>::max();
    }
    return static_cast<Whole>(cut);
}

/// Connects `observe` to `value` and calls it once with the current value,
/// as the adapters' connect with an immediate first call does.
template <typename Value, typename Observe>
void connectNow(tarvel::system::ConnectionGuard& connections, Value const& value, Observe observe)
{
    connections.addConnection(value.connect(observe));
    observe(value.value());
}

/// A bound function of row `row`: traced as the driver operation `name` of
/// `board` with its argument and result; a fault of the row answers or
/// throws instead of the driver.
template <typename Argument, typename Call>
std::function<bool(Argument)> bound(BindingTrace& trace, BindingFaults const& faults, std::string row,
                                    std::string name, std::string board, Call call)
{
    return [&trace, &faults, row = std::move(row), name = std::move(name), board = std::move(board),
            call](Argument value) {
        std::string const argument = text(value);
        bool result = false;
        try {
            result = faults.pass(row) && call(value);
        } catch (...) {
            trace.add({name, argument, "threw", board});
            throw;
        }
        trace.add({name, argument, text(result), board});
        return result;
    };
}

/// The same for a function without argument.
template <typename Call>
std::function<bool()> boundNullary(BindingTrace& trace, BindingFaults const& faults, std::string row,
                                   std::string name, std::string board, Call call)
{
    return [&trace, &faults, row = std::move(row), name = std::move(name), board = std::move(board), call]() {
        bool result = false;
        try {
            result = faults.pass(row) && call();
        } catch (...) {
            trace.add({name, "", "threw", board});
            throw;
        }
        trace.add({name, "", text(result), board});
        return result;
    };
}

} // namespace businesslogic::vtx::test::binding
