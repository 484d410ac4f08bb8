// The root object on the simulated unit behind the fake connection, built
// with a test builder whose ACB input notes every record it is handed and
// its own end, and whose connection notes its stop; the unit scenarios with
// a plant on it, their ACB's type and voltages.

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "Hardware.h"
#include "HardwareBuilder.h"
#include "LinkFixture.h"
#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "kx/testing/SandboxRoot.h"
#include "kx/testing/Wait.h"
#include "acb/AcbActors.h"
#include "acb/AcbIn.h"
#include "acb/AcbOut.h"
#include "acb/Acbx.h"
#include "acb/TypePlateAcb.h"
#include "businesslogic/vtx/hw/amps/IAmps.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCde.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFg.h"
#include "businesslogic/vtx/hw/board/Mutable.h"
#include "businesslogic/vtx/hw/pab/IPab.h"
#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "businesslogic/vtx/hw/pd/IPds.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/models/AcbModel.h"
#include "kxmbsim/plant/PlantModels.h"
#include "kxsharedmemory/PlatformCreator.h"

namespace businesslogic::vtx::hw::test {
namespace {

/// What happened, in order, across threads.
class Events
{
public:
    void add(const std::string& event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> events;
        // Swapping under the lock empties the list in the same step, so each call returns just
        // what was added since the previous one and no event is lost or seen twice.
        events.swap(m_events);
        return events;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// Notes each record and then passes it to the real input, so the values still arrive as in normal
// operation. The destructor's note is made before the base class is torn down.
class ProbeAcbIn : public AcbIn
{
public:
    ProbeAcbIn(IServiceLogger& serviceLogger, Events& events) : AcbIn(serviceLogger), m_events(events) {}
    ~ProbeAcbIn() override { m_events.add("acb input destroyed"); }

    void pvAdc(const kxsharedmemory::adcpv::Acbx& record) override
    {
        m_events.add("acb.pvAdc");
        AcbIn::pvAdc(record);
    }
    void pvGpio(const kxsharedmemory::gpiopv::Acbx& record) override
    {
        m_events.add("acb.pvGpio");
        AcbIn::pvGpio(record);
    }
    void pvRegister(const kxsharedmemory::registerpv::Acbx& record) override
    {
        m_events.add("acb.pvRegister");
        AcbIn::pvRegister(record);
    }

private:
    // Held by reference and written to from the destructor, so the event list has to outlive the
    // board.
    Events& m_events;
};

class StopNotingConnection : public TapConnection
{
public:
    StopNotingConnection(std::unique_ptr<kxmbsim::FakeShmConnection> fake, Events& events)
        : TapConnection(std::move(fake)), m_events(events)
    {
    }
    void stop() override
    {
        // Noted before the stop is passed on: a record delivered while the connection is stopping
        // would show up behind this entry.
        m_events.add("connection stopped");
        TapConnection::stop();
    }

private:
    Events& m_events;
};

// Replaces only the creation of the ACB; the other boards come from the inherited builder.
class ProbeBuilder : public HardwareBuilder
{
public:
    explicit ProbeBuilder(Events& events) : m_events(events) {}

    std::unique_ptr<IAcb> createAcb(IServiceLogger& serviceLogger, IUBlaze& ublaze) const override
    {
        Acbx::Internals internals;
        internals.tp = std::make_unique<TypePlateAcb>(ublaze, eHWTYPE_ACB_ACBX_00);
        // The probe takes the place of the plain AcbIn, while typeplate and output are the real
        // classes working on the given link.
        internals.in = std::make_unique<ProbeAcbIn>(serviceLogger, m_events);
        internals.out = std::make_unique<AcbOut>(ublaze, ActorsFactory<IAcbActors>());
        return std::make_unique<Acbx>(std::move(internals));
    }

private:
    Events& m_events;
};

void removeBoards(kxmbsim::Scenario& scenario, const std::vector<kxmbsim::BoardSlot>& slots)
{
    // Drops each board whose slot is listed; a listed slot that the scenario does not have is
    // ignored.
    std::erase_if(scenario.boards, [&](const kxmbsim::BoardSpec& board) {
        return std::find(slots.begin(), slots.end(), board.slot) != slots.end();
    });
}

class HardwareTest : public ::testing::Test
{
protected:
    void build(kxmbsim::Scenario scenario = unitScenario("unit-full"))
    {
        openRateLimits();
        kxmbsim::EngineOptions options;
        // The scenario has to be in the options before the models are made from it, and the models
        // before the options are moved into the engine.
        options.scenario = std::move(scenario);
        // The engine and the models share this clock, so simulated time moves only when a test
        // advances it.
        m_clock = std::make_shared<kxmbsim::ManualClock>();
        options.clock = m_clock;
        // The built-in models, coupled to the plant where the scenario has one.
        options.models = kxmbsim::scenarioModels(options.scenario, m_clock).models;
        m_engine = std::make_shared<kxmbsim::Engine>(std::move(options));
        auto connection =
            std::make_unique<StopNotingConnection>(std::make_unique<kxmbsim::FakeShmConnection>(m_engine), m_events);
        // The builder is a temporary that lives until construction ends; the probes it made keep
        // referring to m_events, which the fixture declares before m_hardware.
        m_hardware = std::make_unique<Hardware>(std::move(connection), ProbeBuilder(m_events));
    }

    void TearDown() override
    {
        // The root goes first, while the fixture still holds the engine its connection talks to.
        // Calling this twice is harmless, because resetting an empty pointer does nothing.
        m_hardware.reset();
        m_engine.reset();
    }

    /// Every board emits its records; returns once they were handled.
    void emitAll()
    {
        m_engine->emitProcessValues();
        // A failed assertion here leaves only this helper; the calling test is marked failed but
        // continues.
        ASSERT_TRUE(m_engine->sync());
    }

    std::string logs() const { return m_logs.output(); }

    tarvel::system::test::LoggingFixture m_logs;
    Events m_events;
    std::shared_ptr<kxmbsim::ManualClock> m_clock;
    std::shared_ptr<kxmbsim::Engine> m_engine;
    std::unique_ptr<Hardware> m_hardware;
};

TEST_F(HardwareTest, BuildsEveryFittedBoardAndRoutesValuesOnlyAfterStart)
{
    build();
    // The eight amplifiers in this line are the six main and two pre-amplifiers counted below.
    EXPECT_EQ(countOf(logs(), "Hardware 2pds 8amps 1pabs"), 1u) << logs();
    EXPECT_TRUE(m_hardware->present().amps[1][3].present);
    EXPECT_EQ(m_hardware->pds().getPds().size(), 2u);
    EXPECT_EQ(m_hardware->amps().mainAmps().size(), 6u);
    EXPECT_EQ(m_hardware->amps().preAmps().size(), 2u);
    EXPECT_EQ(m_hardware->pabs().getPabs().size(), 1u);

    ASSERT_TRUE(m_hardware->init());
    EXPECT_TRUE(m_hardware->acb().tp().isInitialized());
    emitAll();
    // The typeplates are initialised by now, but the records just emitted must not reach the ACB
    // input, as start() has not been called.
    EXPECT_EQ(m_events.take(), std::vector<std::string>{}) << "no route before start";
    // Output 181 is still off after init() and on after start(true), which ties the change to
    // start().
    m_engine->withModel<kxmbsim::models::AcbModel>(kxmbsim::BoardSlot::acb(),
                                                    [](auto& acb) { EXPECT_FALSE(acb.gpioOutputs[181]); });

    std::atomic<int> measurements{0};
    m_hardware->registerMeasurmentsUpdatedCb([&] { ++measurements; });
    m_hardware->start(true);
    EXPECT_EQ(countOf(logs(), "enable ublaze watchdog true"), 1u) << logs();
    m_engine->withModel<kxmbsim::models::AcbModel>(kxmbsim::BoardSlot::acb(),
                                                    [](auto& acb) { EXPECT_TRUE(acb.gpioOutputs[181]); });

    emitAll();
    // The earlier take() emptied the list, so this is exactly one emission: three records, each
    // delivered once and in this order.
    EXPECT_EQ(m_events.take(), (std::vector<std::string>{"acb.pvAdc", "acb.pvGpio", "acb.pvRegister"}));
    // One callback for the whole round, although every board emitted records.
    EXPECT_EQ(measurements.load(), 1);
    EXPECT_TRUE(m_hardware->acb().in().temperature().value().has_value());
    // std::get throws if the slot holds the other kind of main amplifier; the null checks below
    // cover a slot of the right kind without a board.
    auto* cde = std::get<IMainAmpCde*>(m_hardware->amps().mainAmp(BusModule{0, 1}));
    auto* fg = std::get<IMainAmpFg*>(m_hardware->amps().mainAmp(BusModule{1, 3}));
    ASSERT_NE(cde, nullptr);
    ASSERT_NE(fg, nullptr);
    EXPECT_TRUE(cde->in().volt().value().has_value());
    EXPECT_TRUE(fg->in().volt().value().has_value());
}

TEST_F(HardwareTest, LogsTheMicroBlazesTextsWithoutTheirLineEnd)
{
    build();
    // A text that is nothing but a line end must leave no line in the log. It is sent first, so
    // the final count of one would expose it.
    m_engine->emitLogText("\r\n");
    m_engine->emitLogText("ready\r\n");
    ASSERT_TRUE(m_engine->sync());
    // sync() alone is not relied on for the log text, so the line is polled for. The newline
    // directly after "ready" in the pattern shows that the carriage return was removed.
    ASSERT_TRUE(kx::testing::waitUntil([&] { return logs().find("UBLAZE: ready\n") != std::string::npos; },
                                       std::chrono::seconds(10)))
        << logs();
    EXPECT_EQ(countOf(logs(), "UBLAZE: "), 1u) << logs();
}

TEST_F(HardwareTest, AnUnreadableAcbTypeplateFailsInitAndInitialisesNothingElse)
{
    kxmbsim::Scenario scenario = unitScenario("unit-full");
    for (auto& board : scenario.boards) {
        if (board.slot == kxmbsim::BoardSlot::acb()) {
            // Without contents the board stays in the scenario, but its typeplate cannot be read.
            board.eeprom.reset();
        }
    }
    build(std::move(scenario));
    ASSERT_TRUE(m_engine->sync());
    // Construction sends commands of its own, so only those logged from this index on belong to
    // init().
    const std::size_t before = m_engine->commandLog().size();

    EXPECT_FALSE(m_hardware->init());

    ASSERT_TRUE(m_engine->sync());
    const auto log = m_engine->commandLog();
    for (std::size_t i = before; i < log.size(); ++i) {
        // A command of any other type would mean that init() went on to another step after the
        // typeplate had failed.
        EXPECT_EQ(log[i].dataType, 1u) << "only the typeplate's EEPROM reads, command " << i;
    }
}

TEST_F(HardwareTest, MuteModeReachesEveryMainAmplifierAndTheAcb)
{
    kxmbsim::Scenario scenario = unitScenario("unit-full");
    // Taking out module 3 on both buses leaves four of the six main amplifiers, so the expected
    // count follows the boards actually fitted.
    removeBoards(scenario, {kxmbsim::BoardSlot::amp(0, 3), kxmbsim::BoardSlot::amp(1, 3)});
    build(std::move(scenario));
    ASSERT_EQ(m_hardware->amps().mainAmps().size(), 4u);

    // Counts the inputs whose compare value is 0.8, the value mute mode sets: four main amplifiers
    // and the ACB make five. The casts are to references, so an input that is not Mutable throws
    // instead of going uncounted.
    auto muted = [&] {
        unsigned count = 0;
        for (auto& amp : m_hardware->amps().mainAmps()) {
            std::visit(
                [&](auto board) {
                    count += dynamic_cast<Mutable&>(board.get().in()).getVoltVDDCompareVal() == 0.8 ? 1 : 0;
                },
                amp);
        }
        count += dynamic_cast<Mutable&>(m_hardware->acb().in()).getVoltVDDCompareVal() == 0.8 ? 1 : 0;
        return count;
    };
    EXPECT_EQ(muted(), 0u);
    m_hardware->enableMuteMode(true);
    EXPECT_EQ(muted(), 5u);
    EXPECT_EQ(countOf(logs(), "enableMuteMode for hwdriver: true"), 1u) << logs();
    m_hardware->enableMuteMode(false);
    EXPECT_EQ(muted(), 0u);
}

TEST_F(HardwareTest, DestroyingRightAfterConstructionStopsTheConnectionBeforeTheBoardsGo)
{
    build();
    emitAll();
    m_hardware.reset();
    // No record appears although every board emitted, since start() was never called. Exact
    // equality also shows that the connection stops before the ACB input is destroyed.
    EXPECT_EQ(m_events.take(), (std::vector<std::string>{"connection stopped", "acb input destroyed"}));
}

TEST_F(HardwareTest, DestroyingAStartedRootEndsEveryRouteBeforeAnyBoardGoes)
{
    build();
    ASSERT_TRUE(m_hardware->init());
    m_hardware->start(false);
    EXPECT_EQ(countOf(logs(), "enable ublaze watchdog false"), 1u) << logs();

    // Records keep coming while the root goes.
    std::atomic<bool> running{true};
    std::thread stream([&] {
        while (running) {
            m_engine->emitProcessValues(kxmbsim::BoardSlot::acb());
            std::this_thread::yield();
        }
    });
    // Waits until a record has got through, so the destruction below begins with the routes in
    // use.
    while (m_events.take().empty()) {
        std::this_thread::yield();
    }
    m_hardware.reset();
    // The stream runs until the root is completely gone and is joined before the events are
    // examined. It uses only the engine, which the fixture still holds.
    running = false;
    stream.join();

    // Nothing reaches the ACB input once the connection was stopped.
    auto events = m_events.take();
    // Any number of records may precede the stop, depending on thread timing, so the comparison
    // starts at the stop entry.
    const auto stopped = std::find(events.begin(), events.end(), "connection stopped");
    ASSERT_NE(stopped, events.end());
    EXPECT_EQ(std::vector<std::string>(stopped, events.end()),
              (std::vector<std::string>{"connection stopped", "acb input destroyed"}));
}

TEST_F(HardwareTest, TheUnitScenariosNameTheirTypeAndTheirAcbVoltagesLieInTheirWindows)
{
    using tarvel::vop::vtx::enums::TypeUnit;
    for (const auto& [name, type] : {std::pair{"unit-cde", TypeUnit::VTA930CDE200},
                                     std::pair{"unit-fg", TypeUnit::VTA930FG50}}) {
        SCOPED_TRACE(name);
        // Each pass builds its own engine and root; the TearDown() at the end of the loop destroys
        // the root before the next build() replaces the engine.
        build(unitScenario(name));
        ASSERT_TRUE(m_hardware->init());
        EXPECT_EQ(m_hardware->acb().tp().unitConf().type.value(), type);
        m_hardware->start(false);

        // The supply on bus 0 switched on; the plant gives its voltage 60 ms
        // later, the stream every 20 ms.
        auto* pab = std::get<IPabLambda*>(m_hardware->pabs().get(BusModule{0, 0}));
        ASSERT_NE(pab, nullptr);
        ASSERT_TRUE(pab->out().relayOn(true));
        // 100 ms cover the 60 ms until the voltage appears plus one stream period of 20 ms. The
        // records are emitted only afterwards, so they carry the settled values.
        m_clock->advance(std::chrono::milliseconds(100));
        emitAll();

        const auto voltage = m_hardware->acb().in().voltage().value();
        ASSERT_TRUE(voltage.has_value());
        struct Window
        {
            const char* name;
            double value;
            double lower;
            double upper;
        };
        // Both bounds are inclusive. Only the supply on bus 0 was switched on, so vddNt1 has the
        // window 0 to 0 and must read exactly zero.
        for (const Window& w : {Window{"vddNt0", voltage->vddNt0, 20.0, 24.0}, Window{"vddNt1", voltage->vddNt1, 0.0, 0.0},
                                Window{"5V", voltage->p5v, 4.5, 5.5}, Window{"5V_FPGA", voltage->p5vFpga, 4.5, 5.5},
                                Window{"3V5", voltage->p3v5, 3.3, 3.7},
                                Window{"12V_SWITCHED", voltage->p12vSwitched, 10.5, 13.0},
                                Window{"6V", voltage->p6v, 5.5, 6.5}, Window{"1V8_PL", voltage->p1v8Pl, 1.6, 2.0},
                                Window{"-6V", voltage->m6v, -6.5, -5.5}}) {
            SCOPED_TRACE(w.name);
            EXPECT_GE(w.value, w.lower);
            EXPECT_LE(w.value, w.upper);
        }
        TearDown();
    }
}

// Damaged or unknown boards never stop the factory (see the demo's run on
// the damaged unit); a missing platform does.
TEST(HardwareFactory, ThrowsWhenTheSharedMemoryCannotBeOpened)
{
    kx::testing::SandboxRoot emptyRoot;
    // The simulated platform is chosen, but no simulator laid out its device.
    emptyRoot.writeFile("/run/.keep", "");
    ::setenv(kxsharedmemory::kSimIrqEnv, emptyRoot.inside("/run/kxshm-irq.sock").c_str(), 1);
    try {
        // Reaching the next line means that no exception came. A standard exception is caught
        // below, so the environment variable is removed again in either case and does not leak
        // into later tests.
        HardwareFactory().create();
        ADD_FAILURE() << "built without a shared memory";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("failed to open device"), std::string::npos) << e.what();
    }
    ::unsetenv(kxsharedmemory::kSimIrqEnv);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
