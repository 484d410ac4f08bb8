// The unit hardware destroyed while another thread keeps the in-process
// simulator streaming process values that change at every record: the
// modules, the ACB views, the callbacks and the hardware model go in their
// order, and nothing the unit hardware or its driver calls back (service
// entries, measurement cycles, the modules' logbook entries) runs once the
// destructor has returned.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "kx/testing/Wait.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Scenario.h"
#include "rig/InProcessHardware.h"
#include "rig/UnitRig.h"
#include "unit/hw/UnitHw.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using kxmbsim::BoardSlot;

constexpr int kRounds = 20;
/// The FG main amplifiers' fault line "temperature failed" and their first
/// PIXI temperature: both reach module listeners when they change.
constexpr unsigned kTempFailLine = 2;
constexpr unsigned kPixiTemperature = 20;

/// What reaches the test from the unit hardware, and how much of it came
/// after the destructor returned.
struct Arrivals
{
    void arrive(std::atomic<unsigned>& counter)
    {
        ++counter;
        if (destroyed.load()) {
            ++late;
        }
    }

    std::atomic<bool> destroyed{false};
    std::atomic<unsigned> cycles{0};
    std::atomic<unsigned> serviceEntries{0};
    std::atomic<unsigned> logbookEntries{0};
    std::atomic<unsigned> late{0};
};

/// Emits every board's records over and over, each round with the FG main
/// amplifiers' fault line and temperature changed, until stopped. Each
/// round is delivered before the next (the engine's queue stays short).
class Emitter
{
public:
    explicit Emitter(kxmbsim::Engine& engine) : m_engine(engine), m_thread([this] { _run(); }) {}
    ~Emitter() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    unsigned rounds() const { return m_rounds.load(); }

private:
    void _run()
    {
        bool on = false;
        while (!m_stop.load()) {
            on = !on;
            for (unsigned module = 1; module <= 3; ++module) {
                m_engine.setProcessValue(BoardSlot::amp(1, module), "gpio", kTempFailLine, {on ? 1.0 : 0.0, 0, true});
                m_engine.setProcessValue(BoardSlot::amp(1, module), "adc", kPixiTemperature,
                                         {on ? 45.0 : 40.0, 0, true});
            }
            m_engine.emitProcessValues();
            m_engine.sync(1s);
            ++m_rounds;
        }
    }

    kxmbsim::Engine& m_engine;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_rounds{0};
    std::thread m_thread; // last: runs on the members above
};

TEST(UnitHwShutdown, NothingCallsBackOnceTheDestructorReturnedWhileTheSimulatorStreams)
{
    InProcessUnit simulated(rigScenario("unit-full"));
    InProcessHardwareFactory const factory(simulated.engine);
    TestBusiness business;
    TestUnit unit;
    business.setUnit(unit);
    unit.setBusiness(business);

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        Arrivals arrivals;
        unit.SetFuncLogbookOut([&arrivals](auto const&) { arrivals.arrive(arrivals.logbookEntries); });
        auto unitHw = std::make_unique<UnitHw>(business, unit.lgbIfInterlockFunctions(), factory);
        unitHw->hwDriver().serviceLogger().setSink(
            [&arrivals](auto const&) { arrivals.arrive(arrivals.serviceEntries); });
        unitHw->hwDriver().registerMeasurmentsUpdatedCb([&arrivals] { arrivals.arrive(arrivals.cycles); });
        ASSERT_TRUE(unitHw->init(true));

        Emitter emitter(*simulated.engine);
        // The modules' listeners are busy: the fault line has come and gone.
        ASSERT_TRUE(kx::testing::waitUntil([&] { return arrivals.cycles.load() >= 3 && emitter.rounds() >= 3; }));

        unitHw.reset();
        arrivals.destroyed = true;

        // The stream goes on for a while with nobody listening.
        unsigned const after = emitter.rounds();
        ASSERT_TRUE(kx::testing::waitUntil([&] { return emitter.rounds() >= after + 3; }));
        emitter.stop();
        EXPECT_EQ(arrivals.late.load(), 0u);
        EXPECT_GT(arrivals.logbookEntries.load(), 0u) << "the fault line reached the main amplifiers' modules";
        unit.SetFuncLogbookOut({});
    }
}

} // namespace
} // namespace businesslogic::vtx::test
