#pragma once

// The five phases of a unit's bias-current calibration as the device runs
// them and the unit's calls they lead to, for the calibration's tests of
// both generations.

#include <string>
#include <vector>

#include "kit/TestUnit.h"
#include "unit/IUnitBiasCurrentCal.h"

namespace businesslogic::vtx::test {

struct PhaseResult
{
    std::string phase;
    bool result = false;

    bool operator==(PhaseResult const&) const = default;
};

/// The phases in the device's order: after a failed preparation of the
/// supplies only their finish, after a failed preparation of the main
/// amplifiers or execute both finish phases. The results of those run.
inline std::vector<PhaseResult> deviceOrder(IUnitBiasCurrentCal& calibration,
                                            IUnitBiasCurrentCal::BusPotiValues const& potis)
{
    std::vector<PhaseResult> results;
    auto const run = [&results](char const* phase, bool result) {
        results.push_back({phase, result});
        return result;
    };
    if (run("preparePowerSupplies", calibration.preparePowerSupplies(potis)) &&
        run("prepareMainAmps", calibration.prepareMainAmps())) {
        run("execute", calibration.execute());
    }
    if (results.size() > 1) {
        run("finishMainAmps", calibration.finishMainAmps());
    }
    run("finishPowerSupplies", calibration.finishPowerSupplies());
    return results;
}

/// Every phase run and passed.
inline std::vector<PhaseResult> allPassed()
{
    return {{"preparePowerSupplies", true},
            {"prepareMainAmps", true},
            {"execute", true},
            {"finishMainAmps", true},
            {"finishPowerSupplies", true}};
}

/// The unit's state, reset and error calls since its last clearCalls.
inline std::vector<std::string> unitStateCalls(TestUnit const& unit)
{
    std::vector<std::string> kept;
    for (auto const& call : unit.calls()) {
        if (call.starts_with("RfOperateState(") || call == "ResetError()" || call == "SetError()" ||
            call == "setErrorState()") {
            kept.push_back(call);
        }
    }
    return kept;
}

} // namespace businesslogic::vtx::test
