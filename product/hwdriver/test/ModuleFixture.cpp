/*
 * Builds the simulated rig for the PAB and detector tests: the board models go into a registry,
 * registry and boards into the engine options, and these with the time-out into startRig().
 * start() has to come first, since the other methods work on the running engine.
 */
#include "ModuleFixture.h"

#include "LinkFixture.h"
#include "kxmbsim/models/PdModels.h"

namespace businesslogic::vtx::hw::test {

void ModuleFixture::start(ModuleOptions options)
{
    auto models = std::make_shared<kxmbsim::BoardModelRegistry>();
    kxmbsim::models::addPabModel(*models, options.pab);
    kxmbsim::models::addPdModels(*models);
    kxmbsim::EngineOptions engineOptions;
    engineOptions.scenario.boards = std::move(options.boards);
    engineOptions.models = models;
    startRig(std::move(engineOptions), options.timeout);
}

std::vector<std::vector<std::uint8_t>> ModuleFixture::hwAccesses()
{
    std::vector<std::vector<std::uint8_t>> result;
    for (auto& command : loggedCommands(*m_engine, 4)) {
        result.push_back(std::move(command.data));
    }
    return result;
}

void ModuleFixture::emit(const kxmbsim::BoardSlot& slot)
{
    m_engine->emitProcessValues(slot);
    ASSERT_TRUE(m_engine->sync());
}

} // namespace businesslogic::vtx::hw::test
