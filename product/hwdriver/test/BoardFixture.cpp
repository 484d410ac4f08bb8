#include "BoardFixture.h"

#include "LinkFixture.h"

namespace businesslogic::vtx::hw::test {

void BoardFixture::start(BoardOptions options)
{
    limitClock();
    auto models = std::make_shared<kxmbsim::BoardModelRegistry>();
    kxmbsim::models::addAcbModel(*models);
    kxmbsim::EngineOptions engineOptions;
    engineOptions.scenario.version = kVersion;
    engineOptions.scenario.boards.push_back(
        {kxmbsim::BoardSlot::acb(), kxmbsim::models::kAcbType, std::move(options.acbEeprom)});
    engineOptions.models = models;
    engineOptions.clock = m_engineClock;
    m_engine = std::make_shared<kxmbsim::Engine>(std::move(engineOptions));
    auto connection = std::make_unique<kxmbsim::FakeShmConnection>(m_engine);
    m_connection = connection.get();
    // Retries go at once: the engine answers at once or, with a fault,
    // never.
    m_link = std::make_unique<ShmUblaze>(std::move(connection), options.timeout, options.attempts,
                                         [](std::chrono::milliseconds) {});
    m_connection->initPvAndStart([this](kxsharedmemory::ReceivedBuffer message) { m_interpreter.pv(message); });
    m_serviceLogger.setSink([this](const tarvel::vop::vtx::logbook::Entry& entry) {
        std::lock_guard lock(m_entriesMutex);
        m_entries.push_back(entry);
    });
}

void BoardFixture::TearDown()
{
    // The link stops the connection: no record arrives after this.
    m_link.reset();
    m_routes.clear();
    m_engine.reset();
}

std::vector<kxmbsim::LoggedCommand> BoardFixture::served()
{
    EXPECT_TRUE(m_engine->sync());
    return m_engine->commandLog();
}

std::vector<kxmbsim::LoggedCommand> BoardFixture::hwAccesses()
{
    return loggedCommands(*m_engine, 4);
}

std::vector<std::string> BoardFixture::texts()
{
    return loggedTexts(*m_engine);
}

void BoardFixture::route(IAcbIn& in)
{
    m_routes.addConnection(m_interpreter.adcAcbx.connect([&in](const kxsharedmemory::adcpv::Acbx& r) { in.pvAdc(r); }));
    m_routes.addConnection(
        m_interpreter.gpioAcbx.connect([&in](const kxsharedmemory::gpiopv::Acbx& r) { in.pvGpio(r); }));
    m_routes.addConnection(
        m_interpreter.registerAcbx.connect([&in](const kxsharedmemory::registerpv::Acbx& r) { in.pvRegister(r); }));
}

void BoardFixture::route(SwitchPorts& ports)
{
    m_routes.addConnection(m_interpreter.gpioAcbxSwitch.connect(
        [&ports](const kxsharedmemory::gpiopv::AcbxSwitch& r) { ports.pushValue(r); }));
}

void BoardFixture::setPv(const char* table, unsigned channel, const kxmbsim::ChannelValue& value)
{
    m_engine->setProcessValue(kxmbsim::BoardSlot::acb(), table, channel, value);
}

void BoardFixture::emitAcb()
{
    m_engine->emitProcessValues(kxmbsim::BoardSlot::acb());
    ASSERT_TRUE(m_engine->sync());
}

void BoardFixture::withModel(const std::function<void(kxmbsim::models::AcbModel&)>& f)
{
    m_engine->withModel<kxmbsim::models::AcbModel>(kxmbsim::BoardSlot::acb(), f);
}

std::size_t BoardFixture::countInLogs(const std::string& part) const
{
    return countOf(logs(), part);
}

std::vector<tarvel::vop::vtx::logbook::Entry> BoardFixture::entries() const
{
    std::lock_guard lock(m_entriesMutex);
    return m_entries;
}

} // namespace businesslogic::vtx::hw::test
