/*
 * Tests measured values against their limits in layers. The plain range test yields a text and the
 * side that failed; a second form fetches the value first and handles a missing one. On top of
 * that sit a form that retries until a time-out and a form that counts failures in a row, both of
 * which write to the logbook. An empty text means there is nothing to report.
 */
#include "unit/hw/CheckRange.h"

#include <cmath>

#include "BusinessLog.h"

namespace businesslogic::vtx::hw {

namespace {

bool isError(lgb::code::Code const& code)
{
    return code.type() == tarvel::vop::vtx::enums::LogbookEntryType::error;
}

lgb::code::Code const& codeOf(CheckRange const& range, bool belowMin)
{
    return belowMin ? range.codeMin : range.codeMax;
}

/// "error(s)" after "no " when all passed.
char const* errorsStr(bool ok)
{
    return ok ? "no error(s)" : "error(s)";
}

} // namespace

CheckResult checkDouble(Range const& range, double value, DoubleFormatter const& formatter)
{
    // A NaN limit means "none" only beside a numeric one: with both NaN the
    // maximum test runs and fails every value.
    bool const testMax = !(std::isnan(range.max) && !std::isnan(range.min));
    // With min NaN and max 5 this is false, so a value of 3 passes on the maximum alone; if
    // tested, 3 >= NaN would be false and fail it.
    bool const testMin = !(std::isnan(range.min) && !std::isnan(range.max));
    // A NaN value fails the first test that runs, so it is reported as above the maximum unless
    // only a minimum is set.
    if (testMax) {
        if (std::string text = checkMaxStr<double>(value, range.name, range.max, formatter); !text.empty()) {
            return {std::move(text), false};
        }
    }
    if (testMin) {
        if (std::string text = checkMinStr<double>(value, range.name, range.min, formatter); !text.empty()) {
            return {std::move(text), true};
        }
    }
    return {};
}

CheckResult checkDouble(ToCheckRange const& check, DoubleFormatter const& formatter, bool logOnly)
{
    std::optional<double> const value = check.value();
    if (value) {
        return checkDouble(static_cast<Range const&>(check), *value, formatter);
    }
    std::string text = check.name + " not available";
    if (!logOnly) {
        return {std::move(text), false};
    }
    KX_BL_LOG_1MIN(error, "checkDouble " << text);
    KX_BL_LOG(debug, "src/unit/hw/CheckRange:checkDouble " << text);
    return {};
}

bool checkDouble(TimePoint start, ToCheckRange const& check, helper::TimeoutChecker const& checker,
                 HwLogbook& logbook, DoubleFormatter const& formatter)
{
    // The missing value must come back as a text here: with logOnly true it would count as a pass
    // and end the wait at once.
    std::string const text = checker.check(
        start, std::function<std::string()>([&check, &formatter] { return checkDouble(check, formatter, false).text; }));
    if (text.empty()) {
        return true;
    }
    logbook.write(check.codeMin, text);
    return false;
}

bool checkDoubles(TimePoint start, std::vector<ToCheckRange> const& checks, helper::TimeoutChecker const& checker,
                  HwLogbook& logbook, DoubleFormatter const& formatter)
{
    bool ok = true;
    for (ToCheckRange const& check : checks) {
        // The check stands left of the && so that it runs for each element. Time spent waiting on
        // one element is lost to the later ones, as the time-out counts from the shared start.
        if (!checkDouble(start, check, checker, logbook, formatter) && isError(check.codeMin)) {
            ok = false;
        }
    }
    KX_BL_LOG(debug, "src/unit/hw/CheckRange:checkDoubles " << errorsStr(ok));
    return ok;
}

CheckResult checkRepetition(ToCheckRangeRepetition const& check, DoubleFormatter const& formatter)
{
    CheckResult const result = checkDouble(static_cast<ToCheckRange const&>(check), formatter, true);
    lgb::code::Code const& code = codeOf(check, result.belowMin);
    std::string text = result.text;
    // Called on a pass too, because the counter must see passes to count failures in a row.
    // Failures on either side share this one counter.
    if (!check.repetition.onNextResult(text.empty(), text, isError(code))) {
        return {};
    }
    KX_BL_LOG(debug, "src/unit/hw/CheckRange:checkRepetition " << text << " min=" << result.belowMin
                                                                << " code=" << code);
    return {std::move(text), result.belowMin};
}

bool checkRepetition(ToCheckRangeRepetition const& check, HwLogbook& logbook, DoubleFormatter const& formatter)
{
    CheckResult const result = checkRepetition(check, formatter);
    if (result.text.empty()) {
        return true;
    }
    lgb::code::Code const& code = codeOf(check, result.belowMin);
    logbook.write(code, result.text);
    return !isError(code);
}

bool checkRepetition(std::vector<ToCheckRangeRepetition> const& checks, HwLogbook& logbook,
                     DoubleFormatter const& formatter)
{
    bool ok = true;
    for (ToCheckRangeRepetition const& check : checks) {
        // The call stands before ok on purpose: the other way round, the first failure would
        // short-circuit the later checks and their counters would miss this round.
        ok = checkRepetition(check, logbook, formatter) && ok;
    }
    KX_BL_LOG(debug, "src/unit/hw/CheckRange:checkRepetition " << errorsStr(ok));
    return ok;
}

} // namespace businesslogic::vtx::hw
