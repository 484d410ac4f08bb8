/*
 * Starts the simulator rig with a single ACB board and gives tests their handles on it. start()
 * has to come first, as the methods that reach the engine need it. A value placed with setPv()
 * reaches a handler only once route() has connected that handler and emitAcb() has sent the
 * records. served() and emitAcb() both wait for the engine to catch up before they return.
 */
#include "BoardFixture.h"

#include "LinkFixture.h"

namespace businesslogic::vtx::hw::test {

void BoardFixture::start(BoardOptions options)
{
    auto models = std::make_shared<kxmbsim::BoardModelRegistry>();
    kxmbsim::models::addAcbModel(*models);
    kxmbsim::EngineOptions engineOptions;
    engineOptions.scenario.version = kVersion;
    engineOptions.scenario.boards.push_back(
        {kxmbsim::BoardSlot::acb(), kxmbsim::models::kAcbType, std::move(options.acbEeprom)});
    engineOptions.models = models;
    startRig(std::move(engineOptions), options.timeout, options.attempts);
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

void BoardFixture::route(IAcbIn& in)
{
    // The handler is held by reference, so `in` must outlive the connections in m_routes.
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
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_TRUE(m_engine->sync());
}

void BoardFixture::withModel(const std::function<void(kxmbsim::models::AcbModel&)>& f)
{
    m_engine->withModel<kxmbsim::models::AcbModel>(kxmbsim::BoardSlot::acb(), f);
}

} // namespace businesslogic::vtx::hw::test
