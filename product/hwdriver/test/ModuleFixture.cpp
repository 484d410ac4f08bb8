#include "ModuleFixture.h"

#include "LinkFixture.h"
#include "kxmbsim/models/PdModels.h"

namespace businesslogic::vtx::hw::test {

void ModuleFixture::start(ModuleOptions options)
{
    limitClock();
    auto models = std::make_shared<kxmbsim::BoardModelRegistry>();
    kxmbsim::models::addPabModel(*models, options.pab);
    kxmbsim::models::addPdModels(*models);
    kxmbsim::EngineOptions engineOptions;
    engineOptions.scenario.boards = std::move(options.boards);
    engineOptions.models = models;
    engineOptions.clock = m_engineClock;
    m_engine = std::make_shared<kxmbsim::Engine>(std::move(engineOptions));
    auto connection = std::make_unique<kxmbsim::FakeShmConnection>(m_engine);
    m_connection = connection.get();
    // Retries go at once: the engine answers at once or, with a fault,
    // never.
    m_link = std::make_unique<ShmUblaze>(std::move(connection), options.timeout, 3, [](std::chrono::milliseconds) {});
    m_connection->initPvAndStart([this](kxsharedmemory::ReceivedBuffer message) { m_interpreter.pv(message); });
    m_serviceLogger.setSink([this](const tarvel::vop::vtx::logbook::Entry& entry) {
        std::lock_guard lock(m_entriesMutex);
        m_entries.push_back(entry);
    });
}

void ModuleFixture::TearDown()
{
    // The link stops the connection: no record arrives after this.
    m_link.reset();
    m_routes.clear();
    m_engine.reset();
}

std::vector<std::vector<std::uint8_t>> ModuleFixture::hwAccesses()
{
    std::vector<std::vector<std::uint8_t>> result;
    for (auto& command : loggedCommands(*m_engine, 4)) {
        result.push_back(std::move(command.data));
    }
    return result;
}

std::vector<std::string> ModuleFixture::texts()
{
    return loggedTexts(*m_engine);
}

void ModuleFixture::emit(const kxmbsim::BoardSlot& slot)
{
    m_engine->emitProcessValues(slot);
    ASSERT_TRUE(m_engine->sync());
}

std::size_t ModuleFixture::countInLogs(const std::string& part) const
{
    return countOf(logs(), part);
}

std::vector<tarvel::vop::vtx::logbook::Entry> ModuleFixture::entries() const
{
    std::lock_guard lock(m_entriesMutex);
    return m_entries;
}

} // namespace businesslogic::vtx::hw::test
