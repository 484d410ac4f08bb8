#pragma once

// The supervision tables of the new-generation modules: records of a value
// to check (name, range or limit selector, logbook codes, a getter that
// picks the value out of the board's reading, and the record's own
// repetition counter), their conversion into the entries the range checks
// run on, and the texts of the values the modules log.
//
// A table lives as long as its module; the entries converted from it live
// for one check only, refer to the record's counter without owning it and
// to the caller's copy of the reading, which must stay in place for the
// whole check. Nothing here locks: a table belongs to the one check that
// runs it.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/limits/Currents.h"
#include "TarvelVop/converter/vtx/enums/limits/Temps.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpDrivers.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpTemperature.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpTransistors.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/CheckRepetition.h"
#include "lgb/code/Code.h"
#include "unit/hw/CheckRange.h"

namespace businesslogic::vtx {

/// Picks one value out of a reading of type T.
template <class T>
using ValueGetter = std::function<double(T const&)>;

/// A temperature checked against an upper limit that the unit's limits
/// give at each check.
template <class T>
struct TempToCheckTmpl
{
    std::string name;
    /// Written when the limit is exceeded.
    lgb::code::Code code;
    ValueGetter<T> getter;
    /// Failures in a row; created with the module.
    std::unique_ptr<helper::CheckRepetition> repetition;
    tarvel::vop::vtx::enums::limits::Temps limit;
};

/// A value with a fixed range (a NaN bound is not tested) and its codes
/// below the minimum and above the maximum.
template <class T>
struct VoltToCheckTmpl : hw::CheckRange
{
    ValueGetter<T> getter;
};

/// As VoltToCheckTmpl, counted in a row.
template <class T>
struct VoltToCheckRepTmpl : VoltToCheckTmpl<T>
{
    std::unique_ptr<helper::CheckRepetition> repetition;
};

/// A value whose bounds the unit's current limits give at each check (the
/// fixed range is normally unset), counted in a row.
template <class T>
struct CurrToCheckTmpl : VoltToCheckTmpl<T>
{
    tarvel::vop::vtx::enums::limits::Currents lowerLimit;
    tarvel::vop::vtx::enums::limits::Currents upperLimit;
    std::unique_ptr<helper::CheckRepetition> repetition;
};

namespace hw {

/// The value function of a check entry: empty while `reading` is empty,
/// else `getter` of it (an empty getter throws std::bad_function_call when
/// called). Refers to `reading`, which must outlive the function.
template <class T>
std::function<std::optional<double>()> valueFromOpt(std::optional<T> const& reading, ValueGetter<T> getter)
{
    return [&reading, getter = std::move(getter)]() -> std::optional<double> {
        if (!reading) {
            return std::nullopt;
        }
        return getter(*reading);
    };
}

namespace detail {

template <class Record>
businesslogic::vtx::hw::ToCheckRangeRepetition toCheckEntry(Record const& record, auto const& reading)
{
    if (!record.repetition) {
        throw std::invalid_argument("makeToCheckRange " + record.name + " has no repetition counter");
    }
    return {{static_cast<businesslogic::vtx::hw::CheckRange const&>(record), valueFromOpt(reading, record.getter)},
            *record.repetition};
}

} // namespace detail

/// Appends one entry per record, in table order: its name, range and
/// codes, a value function over `reading` and the record's counter. A
/// record without a counter throws std::invalid_argument, nothing of it
/// appended. The entries refer to `reading` and the records.
template <class T, std::size_t N>
void makeToCheckRange(std::vector<businesslogic::vtx::hw::ToCheckRangeRepetition>& entries,
                      std::array<VoltToCheckRepTmpl<T>, N> const& table, std::optional<T> const& reading)
{
    for (auto const& record : table) {
        entries.push_back(detail::toCheckEntry(record, reading));
    }
}

/// As above; the entries carry the records' fixed ranges, which the caller
/// replaces with the limits of the records' selectors.
template <class T, std::size_t N>
void makeToCheckRange(std::vector<businesslogic::vtx::hw::ToCheckRangeRepetition>& entries,
                      std::array<CurrToCheckTmpl<T>, N> const& table, std::optional<T> const& reading)
{
    for (auto const& record : table) {
        entries.push_back(detail::toCheckEntry(record, reading));
    }
}

} // namespace hw

/// The temperatures of an FG main amplifier in one list: pixi[0] and
/// pixi[1] when there is a temperature reading, then the six power
/// transistors and the driver when there is a transistor reading (0, 2, 7
/// or 9 values).
std::vector<double> getTempsAsVector(
    std::optional<tarvel::vop::vtx::structs::fg::MainAmpTemperature> const& temps,
    std::optional<tarvel::vop::vtx::structs::fg::MainAmpTransistors> const& transistors);

/// Six set points: "{1, 2, 3, 4, 5, 6}".
template <>
std::string toStringFixed<std::array<unsigned long long, 6>, 3, true>(std::array<unsigned long long, 6> const& values);

/// The driver set points: "drv: 4000 - preDrv: 500".
template <>
std::string toStringFixed<tarvel::vop::vtx::structs::fg::MainAmpDrivers, 3, true>(
    tarvel::vop::vtx::structs::fg::MainAmpDrivers const& drivers);

} // namespace businesslogic::vtx
