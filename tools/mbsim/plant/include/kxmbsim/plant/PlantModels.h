#pragma once

// The board models of a unit with its plant: the built-in models, each
// telling the plant its outputs after every command it carried out and
// taking its channels from the plant before its records; the plant's
// control commands; and what a scenario needs to be served with.

#include <memory>
#include <vector>

#include "kxmbsim/BoardModel.h"
#include "kxmbsim/Clock.h"
#include "kxmbsim/ControlServer.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/plant/Plant.h"

namespace kxmbsim {

/// Every built-in board model coupled to `plant`: the same models as
/// builtinModels(), the PAB's status lines following its relay and the main
/// amplifiers' drain currents following their transistor commands.
std::shared_ptr<const BoardModelRegistry> plantModels(std::shared_ptr<plant::Plant> plant);

/// plantSet, plantFault, plantClear, plantEvent and plantDump for the
/// control socket, on `plant`.
std::vector<ControlCommand> plantCommands(std::shared_ptr<plant::Plant> plant);

/// The models a scenario's boards are served with: with its member "plant"
/// a plant on `clock` (the engine's), its models and its commands;
/// otherwise builtinModels() alone.
struct ScenarioModels
{
    std::shared_ptr<const BoardModelRegistry> models;
    /// Null without "plant".
    std::shared_ptr<plant::Plant> plant;
    std::vector<ControlCommand> commands;
};
/// Throws tarvel::system::LogicError for a malformed "plant" member.
ScenarioModels scenarioModels(const Scenario& scenario, std::shared_ptr<IClock> clock);

} // namespace kxmbsim
