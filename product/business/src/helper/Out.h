#pragma once

// The wrappers through which the business logic writes to the hardware
// driver and to objects of other processes. The setters are std::functions
// that their owners or the business process's adapters fill in and that may
// be empty; going through these wrappers logs every write in one text,
// reports an unconnected setter instead of calling it, logs a setter that
// answers false as failed and, in the Exec forms, turns a platform exception
// (tarvel::system::Exception and what derives from it, nothing else) into a
// false result. The wrappers keep no state: they are as thread-safe as the
// setter they call.
//
// Texts: `name` is the caller's description of the write (its identity and
// the operation), the value text is the formatter's. Lines:
//   info  "Output <name> <value>"          (debug "src/helper/Out:Output ..."
//                                            with the debug flag)
//   error "Output <name> <value> -> but not connected!"
//   error "Output <name> <value> failed"
//   error "Exec <name> <value>: <message>" (no value text without formatter)
//   info  "OutV <name>", error "OutV <name> disconnected" / "... failed"
//   error "ExecV <name>: <message>"

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "BusinessLog.h"
#include "helper/Texts.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx {

template <typename T>
using Setter = std::function<bool(T)>;
template <typename T>
using VoidSetter = std::function<void(T)>;
template <typename T>
using Formatter = std::function<std::string(T)>;

/// Calls `setter` with `value` and logs the write. The formatter runs once,
/// before the setter, even when the setter is empty; exceptions of either
/// pass to the caller. False when the setter is empty or answers false.
template <typename T>
bool Output(std::string const& name, std::type_identity_t<Setter<T>> const& setter, T const& value, bool debug,
            std::type_identity_t<Formatter<T>> const& formatter)
{
    std::string text = name;
    if (formatter) {
        text += ' ';
        text += formatter(value);
    }
    if (!setter) {
        KX_BL_LOG(error, "Output " << text << " -> but not connected!");
        return false;
    }
    if (!setter(value)) {
        KX_BL_LOG(error, "Output " << text << " failed");
        return false;
    }
    if (debug) {
        KX_BL_LOG(debug, "src/helper/Out:Output " << text);
    } else {
        KX_BL_LOG(info, "Output " << text);
    }
    return true;
}

/// Output at info level with the value's own text (three decimals for a
/// floating value, "true"/"false" for a bool, an enumerator's text).
template <typename T>
bool Out(std::string const& name, std::type_identity_t<Setter<T>> const& setter, T const& value)
{
    return Output<T>(name, setter, value, false, &fixedText<T, 3>);
}

/// Output at info level with the given value text.
template <typename T>
bool Out(std::string const& name, std::type_identity_t<Setter<T>> const& setter, T const& value,
         std::type_identity_t<Formatter<T>> const& formatter)
{
    return Output<T>(name, setter, value, false, formatter);
}

namespace detail {

/// Logs the caught platform exception at error level: "<kind> <name>
/// <valueText>: <message>", without " <valueText>" when there is none.
void logCaught(char const* kind, std::string const& name, std::optional<std::string> const& valueText,
               tarvel::system::Exception const& e);

/// The formatter's text of `value` for the error line of a caught exception:
/// none without a formatter, and none when the formatter itself throws a
/// platform exception (that is the failure being reported then).
template <typename T>
std::optional<std::string> caughtValueText(Formatter<T> const& formatter, T const& value)
{
    if (!formatter) {
        return std::nullopt;
    }
    try {
        return formatter(value);
    } catch (tarvel::system::Exception const&) {
        return std::nullopt;
    }
}

} // namespace detail

/// Output that turns a platform exception into false and an error line;
/// every other exception passes.
template <typename T>
bool Exec(std::string const& name, std::type_identity_t<Setter<T>> const& setter, T const& value,
          std::type_identity_t<Formatter<T>> const& formatter, bool debug)
{
    try {
        return Output<T>(name, setter, value, debug, formatter);
    } catch (tarvel::system::Exception const& e) {
        detail::logCaught("Exec", name, detail::caughtValueText<T>(formatter, value), e);
        return false;
    }
}

/// Exec of a setter without result, which counts as success when it
/// returns; an empty setter stays empty ("not connected").
template <typename T>
bool VExec(std::string const& name, std::type_identity_t<VoidSetter<T>> const& setter, T const& value,
           std::type_identity_t<Formatter<T>> const& formatter, bool debug)
{
    Setter<T> wrapped;
    if (setter) {
        wrapped = [&setter](T v) {
            setter(std::move(v));
            return true;
        };
    }
    return Exec<T>(name, wrapped, value, formatter, debug);
}

/// Calls a value-less `fn`, logged before the call (info); false when `fn`
/// is empty or answers false.
bool OutV(std::string const& name, std::function<bool()> const& fn);

/// OutV that turns a platform exception into false and an error line.
bool ExecV(std::string const& name, std::function<bool()> const& fn);

/// ExecV of a function without result (success when it returns); an empty
/// one stays empty ("disconnected").
bool VExecV(std::string const& name, std::function<void()> const& fn);

/// True when `index` addresses an element of `container` (a vector or a
/// std::array alike); else the error line "checkIndex <name>: index
/// <index>>=<size>" and false.
template <typename Container>
bool checkIndex(std::string const& name, unsigned index, Container const& container)
{
    std::size_t const size = std::size(container);
    if (index < size) {
        return true;
    }
    KX_BL_LOG(error, "checkIndex " << name << ": index " << index << ">=" << size);
    return false;
}

} // namespace businesslogic::vtx
