// One run of the new generation's limit checker over four FG main
// amplifiers and one FG preamplifier on fake boards (twenty checks), with
// every reading inside its limits as in normal operation, next to a raw
// baseline measured in the same run: the same comparisons over plain
// values. Prints both per run and their ratio; the target is a run below
// 1 ms, so the periodic limit check keeps up with the measurement rate.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "BenchTiming.h"
#include "kit/FakeAmpBoards.h"
#include "kit/FakeLimitsEeprom.h"
#include "kit/RecordingLogbook.h"
#include "unit/hw/amps/Amps.h"
#include "unit/hw/amps/fg/AmpMainFg.h"
#include "unit/hw/amps/fg/AmpPreFg.h"
#include "unit/limits/Limits.h"
#include "unit/limits/LimitsCheckerAmps.h"

namespace {

using namespace businesslogic::vtx;
using namespace tarvel::vop::vtx;

// Stands for a bound that does not exist. NaN compares false with everything, itself included, so
// it has to be detected with std::isnan and not with ==.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

/// The raw baseline: the checks' comparisons over plain values, without
/// records, counters, texts or logbook.
struct RawValues
{
    // Paired by index with tempLimits: entry i of one belongs to entry i of the other, so both
    // must grow together.
    std::vector<double> temps;
    std::vector<double> tempLimits;
    // Forms one table with mins and maxs, one row per comparison. A reading with two separate
    // limits takes two rows, so the same value can appear twice.
    std::vector<double> values;
    std::vector<double> mins;
    std::vector<double> maxs;
    // A true flag counts as a failure, whatever the reading behind it.
    std::vector<bool> flags;
};

// Builds the table once, ahead of the timed loop, so its allocations stay out of the baseline
// figure. It ends up with 4 * 6 + 2 = 26 temperatures and 4 * 2 + 3 = 11 flags.
RawValues rawValues()
{
    RawValues raw;
    auto const volts = test::fgMainVoltagesInRange();
    auto const transistors = test::fgMainTransistorsInRange();
    // Appending to all three vectors in one place keeps them equally long, which rawRun relies on
    // when it indexes mins and maxs by the size of values.
    auto const range = [&raw](double value, double min, double max) {
        raw.values.push_back(value);
        raw.mins.push_back(min);
        raw.maxs.push_back(max);
    };
    // The index is not used in the body: the four mains contribute identical rows, just as main()
    // feeds its four boards identical readings.
    for (int main = 0; main < 4; ++main) {
        // 40.0 and 41.0 repeat the board temperatures set in main(); change them together, or the
        // two measurements no longer compare the same readings.
        for (double t : {40.0, 41.0, transistors.pas[0].temperature, transistors.pas[2].temperature,
                          transistors.pas[4].temperature, transistors.drv.temperature}) {
            raw.temps.push_back(t);
            raw.tempLimits.push_back(85.0);
        }
        // Two lower bounds on one reading are two comparisons: 22.0 would pass the first row and
        // fail the second.
        range(volts.vddMon, 20.0, none);
        range(volts.vddMon, 24.0, none);
        range(volts.vddSwMon, 20.0, none);
        range(volts.vddSwMon, 24.0, none);
        range(volts.preMon, 14.0, 16.0);
        range(volts.m5FiltMon, -5.5, -4.5);
        range(volts.m6vModMon, -7.0, -6.0);
        range(volts.m6vAcbMon, -6.5, -5.5);
        range(volts.m3v5FiltMon, -3.8, -3.2);
        range(volts.p5FiltMon, 4.5, 5.5);
        range(volts.p6vAcbMon, 5.5, 6.5);
        range(volts.p3v5Mon, 3.2, 3.8);
        range(volts.p7vModMon, 6.5, 7.5);
        range(transistors.pre.drainCurr, 100.0, none);
        range(transistors.pre.drainCurr, none, 600.0);
        range(transistors.drv.drainCurr, 100.0, none);
        range(transistors.drv.drainCurr, none, 5600.0);
        range(transistors.drv.gate.current, -2.0, none);
        range(transistors.drv.gate.current, none, 5.0);
        for (auto const& pa : transistors.pas) {
            range(pa.gate.current, -2.0, 5.0);
            range(pa.drainCurr, 100.0, 5600.0);
        }
        raw.flags.insert(raw.flags.end(), {false, false});
    }
    auto const pre = test::fgPreVoltagesInRange();
    raw.temps.insert(raw.temps.end(), {50.0, 60.0});
    raw.tempLimits.insert(raw.tempLimits.end(), {90.0, 90.0});
    range(pre.m6vAcbMon, -6.5, -5.5);
    range(pre.p6vAcbMon, 5.5, 6.5);
    range(pre.p3v5FiltMon, 3.2, 3.8);
    range(pre.p5vFiltMon, 4.5, 6.5);
    range(pre.vddPre10vMon, 9.0, 11.0);
    range(pre.vddPre15vMon, 14.0, 16.0);
    range(pre.vddPreMon, 20.0, 35.0);
    // The two currents given to the fake preamplifier in main(), 400.0 and 200.0, entered here by
    // hand.
    range(400.0, 300.0, 550.0);
    range(200.0, 125.0, 450.0);
    raw.flags.insert(raw.flags.end(), {false, false, false});
    return raw;
}

// Returns the number of failed comparisons, 0 for the values built above. It never stops at the
// first failure, so each run costs the same number of steps.
unsigned rawRun(RawValues const& raw)
{
    unsigned failed = 0;
    for (std::size_t i = 0; i < raw.temps.size(); ++i) {
        // Strictly greater: a temperature equal to its limit passes.
        failed += raw.temps[i] > raw.tempLimits[i] ? 1 : 0;
    }
    for (std::size_t i = 0; i < raw.values.size(); ++i) {
        double const v = raw.values[i];
        // A missing bound is skipped, so a row with 100.0 and none fails at 99.0 but at no high
        // value. Values equal to a bound pass.
        failed += (!std::isnan(raw.maxs[i]) && v > raw.maxs[i]) || (!std::isnan(raw.mins[i]) && v < raw.mins[i]) ? 1 : 0;
    }
    for (bool flag : raw.flags) {
        failed += flag ? 1 : 0;
    }
    return failed;
}

using kx::bench::microsecondsPerRun;

} // namespace

int main()
{
    using namespace businesslogic::vtx::test;
    RecordingLogbook logbook;
    AmpCallbacks const callbacks{logbook.functions(), {}};

    std::vector<std::unique_ptr<FakeMainAmpFg>> mains;
    Amps amps;
    for (unsigned module = 0; module < 4; ++module) {
        // Yields the addresses {0,1}, {0,2}, {1,1} and {1,2}, leaving {0,0} free for the
        // preamplifier.
        auto board = std::make_unique<FakeMainAmpFg>(hw::BusModule{module / 2, module % 2 + 1});
        board->inputs().volt(fgMainVoltagesInRange());
        board->inputs().temp(structs::fg::MainAmpTemperature{{40.0, 41.0}, 0.0});
        board->inputs().transistor(fgMainTransistorsInRange());
        board->inputs().gpio(structs::fg::MainAmpGpio{true, false, false, false});
        amps.add(std::make_unique<AmpMainFg>(*board, callbacks));
        // The amplifier was built on a reference to this board. Moving the unique_ptr leaves the
        // board at its address, and the vector keeps it alive through the measurement.
        mains.push_back(std::move(board));
    }
    FakePreAmpFg pre({0, 0});
    pre.inputs().volt(fgPreVoltagesInRange());
    pre.inputs().temp(structs::fg::PreAmpTemperature{40.0, 50.0, 60.0});
    pre.inputs().curr(structs::fg::PreAmpCurrent{400.0, 200.0});
    pre.inputs().gpio(structs::fg::PreAmpGpio{true, false, false, false, false, true, true});
    amps.add(std::make_unique<AmpPreFg>(pre, callbacks));

    FakeLimitsEeprom eeprom;
    Limits limits(eeprom);
    limits.init(enums::TypeUnit::VTA930FG50);
    LimitsCheckerAmps checker(amps);
    RawValues const raw = rawValues();

    bool ok = true;
    unsigned failed = 0;
    constexpr int warmUp = 200;
    constexpr int runs = 5000;
    // The checker stands left of && so that it runs even after ok has become false; the other way
    // round, a failure would turn the remaining runs into empty ones. Failures during warm-up
    // count too.
    microsecondsPerRun(warmUp, [&] { ok = checker(true, limits) && ok; });
    double const checkerUs = microsecondsPerRun(runs, [&] { ok = checker(true, limits) && ok; });
    // The baseline is short: more runs for a stable figure.
    double const rawUs = microsecondsPerRun(runs * 100, [&] { failed += rawRun(raw); });
    // Tested before any figure is printed: a time is only reported if every check passed and
    // nothing reached the logbook.
    if (!ok || failed != 0 || !logbook.entries().empty()) {
        std::printf("unit_limits_fg: a check failed (checker %s, raw %u, %zu entries)\n", ok ? "ok" : "false",
                    failed, logbook.entries().size());
        return 1;
    }
    // Four checks per amplifier: five amplifiers give the twenty.
    std::printf("limit checker run, 4 FG mains + 1 FG pre (%zu checks): %.2f us\n", checker.amps().size() * 4,
                checkerUs);
    std::printf("raw baseline, the same comparisons over plain values: %.3f us\n", rawUs);
    std::printf("ratio checker / raw: %.0f\n", checkerUs / rawUs);
    std::printf("target: a run below 1000 us: %s\n", checkerUs < 1000.0 ? "met" : "NOT met");
    // Decided on the unrounded mean, so 999.999 prints as 1000.00 and still meets the target. A
    // missed target and a failed check both exit with 1; only the printed text tells them apart.
    return checkerUs < 1000.0 ? 0 : 1;
}
