/*
 * Runs lists of named steps in order and records their results; runDeviceOn also undoes a failed
 * switch-on with the matching off steps.
 */
#include "rig/RfSteps.h"

#include <stdexcept>

namespace businesslogic::vtx::test {

std::vector<RfStepResult> runSteps(std::vector<RfStep> const& steps, bool stopAtFalse, RfStepObserver const& after)
{
    std::vector<RfStepResult> results;
    for (auto const& step : steps) {
        results.push_back({step.name, step.run()});
        if (after) {
            after(results.back());
        }
        // Checked after the observer, so the failing step is reported and kept as the last result.
        if (stopAtFalse && !results.back().result) {
            break;
        }
    }
    return results;
}

std::vector<RfStepResult> runDeviceOn(std::vector<RfStep> const& on, std::vector<RfStep> const& off,
                                      RfStepObserver const& after)
{
    if (on.size() != off.size()) {
        throw std::invalid_argument("runDeviceOn: as many off steps as on steps");
    }
    auto results = runSteps(on, true, after);
    if (results.empty() || results.back().result) {
        return results;
    }
    // The failed on step k is undone by the off steps from the k-th last on.
    std::vector<RfStep> const undo(off.end() - static_cast<std::ptrdiff_t>(results.size()), off.end());
    auto const undone = runSteps(undo, false, after);
    results.insert(results.end(), undone.begin(), undone.end());
    return results;
}

} // namespace businesslogic::vtx::test
