#pragma once

// What the checks of the FG modules share: a temperature row as a check
// entry against the unit's limits, the rows of a step check over a reading
// that is read afresh at every attempt, and a fault line that is written
// when it is seen set. Nothing here locks; the module that owns a FaultLine
// guards it.

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helper/LimitsHelper.h"
#include "lgb/code/Code.h"
#include "unit/hw/CheckRange.h"
#include "unit/hw/HwLogbook.h"
#include "unit/hw/amps/ToCheckTmpl.h"

namespace businesslogic::vtx {

namespace hw {

/// The row as a check entry: no lower limit, the upper limit that `limits`
/// give now, the row's code both ways, a value function over `reading` and
/// the row's counter. Refers to `reading` and the row.
template <class T>
ToCheckRangeRepetition tempCheck(TempToCheckTmpl<T> const& row, std::optional<T> const& reading,
                                 ILimitsTempGet const& limits)
{
    Range range{row.name, std::numeric_limits<double>::quiet_NaN(), helper::getLimit(limits, row.limit)};
    return {{{std::move(range), row.code, row.code}, valueFromOpt(reading, row.getter)}, *row.repetition};
}

/// The rows as checks whose value `read` fetches afresh at every attempt,
/// for a voltage that is still settling: no value while `read` gives none.
/// The checks keep a copy of `read`.
template <class T>
std::vector<ToCheckRange> freshChecks(std::vector<VoltToCheckTmpl<T>> const& rows,
                                      std::function<std::optional<T>()> const& read)
{
    std::vector<ToCheckRange> checks;
    checks.reserve(rows.size());
    for (VoltToCheckTmpl<T> const& row : rows) {
        checks.push_back({static_cast<CheckRange const&>(row), [read, getter = row.getter]() -> std::optional<double> {
                              std::optional<T> const reading = read();
                              if (!reading) {
                                  return std::nullopt;
                              }
                              return getter(*reading);
                          }});
    }
    return checks;
}

} // namespace hw

/// A status line of a board that reports a fault while it is set. Its code
/// is written when the line is seen set: at the first check after start or
/// reset(), or after the line was seen clear. While it stays set a check
/// only logs once a minute: writing the code at every run would fill the
/// logbook and fail every check.
class FaultLine
{
public:
    /// `name` is the line's name in the log ("tempFail").
    FaultLine(lgb::code::Code code, std::string name) : m_code(std::move(code)), m_name(std::move(name)) {}

    /// `set`: the line's state now. Writes the code (without text) through
    /// `logbook` and answers false when the line is newly set; otherwise
    /// true. `id` names the module in the log.
    bool check(bool set, HwLogbook& logbook, std::string const& id);
    /// The next check that sees the line set writes its code again.
    void reset() { m_seen = false; }

private:
    lgb::code::Code m_code;
    std::string m_name;
    /// Set when the last check saw the line set.
    bool m_seen = false;
};

} // namespace businesslogic::vtx
