#pragma once

// Texts of values for the library's log lines and logbook texts. The unit
// layer adds its other formatters here. Nothing here keeps state; any
// thread.

#include <chrono>
#include <functional>
#include <ios>
#include <ratio>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/StringUtils.h"

namespace businesslogic::vtx {

/// An enumeration of the interface package (it has its texts).
template <typename T>
concept InterfaceEnum = std::is_enum_v<T> && requires { tarvel::vop::detail::EnumTexts<T>::texts; };

/// The value's text as toStringFixed<T, Decimals, true> writes it; an
/// interface enumeration as its enumerator's text, nothing for a value
/// outside the enumeration (the package does not stream every one).
template <typename T, int Decimals>
std::string fixedText(T const& value)
{
    if constexpr (InterfaceEnum<T>) {
        return std::string(tarvel::vop::detail::enumText(value).value_or(std::string_view{}));
    } else {
        return toStringFixed<T, Decimals, true>(value);
    }
}

/// A level in decibels with `Decimals` decimals: "-15.00dB".
template <int Decimals>
std::string decibelStr(double value)
{
    return toStringFixed<double, Decimals, true>(value) + "dB";
}

/// A percentage: an integer in decimal, a floating value with one decimal,
/// directly followed by "%": "80%", "12.5%".
template <typename T>
std::string percentStr(T const& value)
{
    if constexpr (std::is_floating_point_v<T>) {
        return toStringFixed<double, 1, true>(value) + "%";
    } else {
        return toStringFixed<T, 3, true>(value) + "%";
    }
}

/// A voltage with `Decimals` decimals directly followed by "V": "24.0V",
/// "-4.2V".
template <typename T, int Decimals = 1>
std::string voltStr(T const& value)
{
    return toStringFixed<T, Decimals, true>(value) + "V";
}

/// A temperature directly followed by "'C": a floating value with
/// `Decimals` decimals ("101.5'C"), an integer without ("100'C").
template <typename T, int Decimals = 1>
std::string celsiusStr(T const& value)
{
    return toStringFixed<T, Decimals, true>(value) + "'C";
}

/// A current directly followed by "mA": a floating value with one decimal
/// ("-2.0mA"), an integer without ("2500mA").
template <typename T>
std::string milliAmpereStr(T const& value)
{
    return toStringFixed<T, 1, true>(value) + "mA";
}

/// An enumerator's number with its text in parentheses: "4(on)"; "11()" for
/// a value outside the enumeration.
template <typename E>
std::string valueAndNameE(E const& value)
{
    return textAndSupplement(toStringFixed<int, 3, true>(static_cast<int>(value)), fixedText<E, 3>(value));
}

/// The text between two double-quote characters, nothing escaped.
template <typename T>
std::string quote(T const& text)
{
    return createStr("\"", text, "\"");
}

/// "out of range(<smaller>..<larger>)"; the bounds in either order; an empty
/// formatter writes them with std::to_string.
template <typename T>
std::string outOfRangeStr(std::pair<T, T> const& bounds,
                          std::type_identity_t<std::function<std::string(T)>> formatter = {})
{
    if (!formatter) {
        formatter = [](T v) { return std::to_string(v); };
    }
    auto const& [lower, upper] = bounds.second < bounds.first ? std::pair<T, T>(bounds.second, bounds.first) : bounds;
    return textAndSupplement("out of range", formatter(lower) + ".." + formatter(upper));
}

namespace detail {

template <typename T>
void streamChanged(std::ostream& os, T const& value)
{
    os << value;
}

/// A duration in milliseconds as its count and "ms": "100ms".
template <typename Rep>
void streamChanged(std::ostream& os, std::chrono::duration<Rep, std::milli> const& value)
{
    os << value.count() << "ms";
}

} // namespace detail

/// "changed from <a> to <b>", booleans as "true"/"false", durations in
/// milliseconds as "100ms".
template <typename T>
std::string changedFromTo(T const& from, T const& to)
{
    std::ostringstream os;
    os << std::boolalpha << "changed from ";
    detail::streamChanged(os, from);
    os << " to ";
    detail::streamChanged(os, to);
    return os.str();
}

} // namespace businesslogic::vtx
