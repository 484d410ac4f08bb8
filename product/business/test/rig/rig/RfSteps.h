#pragma once

// A unit's RF steps as named functions, run in the owner's or the device
// layer's order: the sequences' tests, the unit demo and the bench drive
// either generation one step at a time through them.

#include <functional>
#include <string>
#include <vector>

namespace businesslogic::vtx::test {

/// One step, named as its owner names it.
struct RfStep
{
    std::string name;
    std::function<bool()> run;
};

struct RfStepResult
{
    std::string name;
    bool result = false;

    bool operator==(RfStepResult const&) const = default;
};

using RfStepObserver = std::function<void(RfStepResult const&)>;

/// Runs `steps` in order, `after` after each; on stops at the first false
/// (`stopAtFalse`), off runs them all. The results in order.
std::vector<RfStepResult> runSteps(std::vector<RfStep> const& steps, bool stopAtFalse,
                                   RfStepObserver const& after = {});

/// The device layer's switch-on over three on steps (power supplies, main
/// amplifiers, preamplifiers) and the three off steps in the off order
/// (preamplifiers, main amplifiers, power supplies): the on steps until one
/// fails, then the off steps of what it had begun: after the power
/// supplies the last off step, after the main amplifiers the last two,
/// after the preamplifiers all three. The results of every step run.
std::vector<RfStepResult> runDeviceOn(std::vector<RfStep> const& on, std::vector<RfStep> const& off,
                                      RfStepObserver const& after = {});

} // namespace businesslogic::vtx::test
