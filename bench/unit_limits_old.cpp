// One round of the old generation's periodic limit check over four CDE
// main amplifiers (eleven drain currents, eight gate currents and six
// temperatures each, every value inside its limits as in normal operation,
// RF on, the ACB's own values checked too), next to a raw baseline
// measured in the same run: the same comparisons over plain vectors.
// Prints both per round and their ratio; the target is a round below 1 ms,
// so that a request never finds the previous round still running ("out of
// sync") at the measurement rate.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchTiming.h"
#include "kit/OldCheckUnit.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/old/AmpOld.h"
#include "unit/limits/old/LimitsCheckerOld.h"
#include "unit/limits/old/LimitsOld.h"

namespace {

using namespace businesslogic::vtx;
using amp::Currents;

constexpr unsigned kMains = 4;
constexpr Currents kChannels[] = {Currents::TRANS0, Currents::TRANS1, Currents::TRANS2, Currents::TRANS3,
                                  Currents::TRANS4, Currents::TRANS5, Currents::TRANS6, Currents::TRANS7,
                                  Currents::DRV0,   Currents::DRV1,   Currents::PRE_DRV};

int drainOf(Currents channel, unsigned main)
{
    return (AmpHelper::IsPreDrv(channel) ? 400 : 1000) + static_cast<int>(main) * 10;
}

/// The raw baseline: the round's comparisons over plain values, without
/// records, counters, texts, logbook or locks.
struct RawValues
{
    std::vector<int> drains;
    std::vector<int> mins;
    std::vector<int> maxs;
    std::vector<double> gates;
    std::vector<double> temps;
    std::vector<double> tempMax;
};

RawValues rawValues()
{
    RawValues raw;
    for (unsigned main = 0; main < kMains; ++main) {
        for (Currents const channel : kChannels) {
            raw.drains.push_back(drainOf(channel, main));
            raw.mins.push_back(AmpHelper::IsPreDrv(channel) ? 360 : 100);
            raw.maxs.push_back(AmpHelper::IsPreDrv(channel) ? 500 : AmpHelper::IsDrv(channel) ? 2200 : 2500);
            if (AmpHelper::IsPower(channel)) {
                raw.gates.push_back(0.5);
            }
        }
        for (int t = 0; t < 6; ++t) {
            raw.temps.push_back(40.0 + t);
            raw.tempMax.push_back(80.0);
        }
    }
    return raw;
}

unsigned rawRound(RawValues const& raw)
{
    unsigned failed = 0;
    for (std::size_t i = 0; i < raw.drains.size(); ++i) {
        failed += raw.drains[i] < raw.mins[i] || raw.drains[i] > raw.maxs[i] ? 1 : 0;
    }
    for (double const gate : raw.gates) {
        failed += gate < -5.0 || gate > 5.0 ? 1 : 0;
    }
    for (std::size_t i = 0; i < raw.temps.size(); ++i) {
        failed += raw.temps[i] > raw.tempMax[i] ? 1 : 0;
    }
    return failed;
}

using kx::bench::microsecondsPerRun;

} // namespace

int main()
{
    using namespace businesslogic::vtx::test;
    using tarvel::vop::vtx::enums::AmpType;

    OldCheckUnit parts;
    TestUnit& unit = parts.unit;
    LimitsOld& limitsOld = *parts.limitsOld;
    unsigned entries = 0;
    unit.SetFuncLogbookOut([&entries](tarvel::vop::vtx::structs::LogbookEntry const&) { ++entries; });
    std::vector<AmpOld*> mains;
    for (unsigned main = 0; main < kMains; ++main) {
        mains.push_back(parts.hwOld.GetAmps().CreateAmp({main / 2, main % 2}, AmpType::mainAmpCDE));
    }
    limitsOld.Init(parts.business);
    for (unsigned main = 0; main < kMains; ++main) {
        for (Currents const channel : kChannels) {
            mains[main]->SlotCurrDrain(channel, drainOf(channel, main));
            if (AmpHelper::IsPower(channel)) {
                mains[main]->SlotCurrGate(channel, 0.5);
            }
        }
        mains[main]->SlotMainTemp({40.0, 41.0, 42.0, 43.0, false});
        IAmpOld::MainAmpTransistors transistors;
        transistors.drvs[0].temperature = 44.0;
        transistors.drvs[1].temperature = 45.0;
        mains[main]->SlotTrans(transistors);
    }
    unit.RfOperateState(tarvel::vop::vtx::enums::StateRfOperate::on);
    limitsOld.ChangedToRfOn();
    parts.business.time().advance(LimitsCheckerOld::window + std::chrono::milliseconds(1));
    RawValues const raw = rawValues();

    unsigned failed = 0;
    constexpr int warmUp = 200;
    constexpr int runs = 5000;
    microsecondsPerRun(warmUp, [&] { limitsOld.checkMeasuredValues(); });
    double const roundUs = microsecondsPerRun(runs, [&] { limitsOld.checkMeasuredValues(); });
    // The baseline is short: more runs for a stable figure.
    double const rawUs = microsecondsPerRun(runs * 100, [&] { failed += rawRound(raw); });
    auto const calls = unit.calls();
    bool const unitError = std::find(calls.begin(), calls.end(), "SetError()") != calls.end();
    if (failed != 0 || entries != 0 || unitError || limitsOld.MeasuredTemps().size() != kMains) {
        std::printf("unit_limits_old: a check failed (raw %u, %u entries, unit error %s)\n", failed, entries,
                    unitError ? "set" : "not set");
        return 1;
    }
    std::printf("limit check round, %u CDE mains (%zu drain, %zu gate currents, %zu temperatures): %.2f us\n", kMains,
                raw.drains.size(), raw.gates.size(), raw.temps.size(), roundUs);
    std::printf("raw baseline, the same comparisons over plain vectors: %.3f us\n", rawUs);
    std::printf("ratio round / raw: %.0f\n", roundUs / rawUs);
    std::printf("target: a round below 1000 us: %s\n", roundUs < 1000.0 ? "met" : "NOT met");
    return roundUs < 1000.0 ? 0 : 1;
}
