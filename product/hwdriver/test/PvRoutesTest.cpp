// The process-value routes on the simulated full unit: every record the
// board models stream reaches exactly the handler of its kind, at its
// board's address, and nothing is routed before the routes are made or
// after they were cleared.

#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BoardReader.h"
#include "LinkFixture.h"
#include "ModuleHelpers.h"
#include "PvRoutes.h"
#include "acb/AcbIn.h"
#include "amps/AmpFactory.h"
#include "amps/Amps.h"
#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "businesslogic/vtx/hw/switchport/SwitchPorts.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/models/BuiltinModels.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "pab/PabFactory.h"
#include "pab/Pabs.h"
#include "pd/PdFactory.h"
#include "pd/Pds.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx::hw::test {
namespace {

/// The handler calls, as "target.handler bus.module", on the receive thread.
class Calls
{
public:
    // Runs inside the handlers the macro below generates, once per record. The text, such as
    // "pds.pvAdcFg 1.0", is finished before the lock is taken, so the mutex covers only the push.
    template <typename Record>
    void note(const char* handler, const Record& record)
    {
        std::ostringstream call;
        call << handler << ' ' << addressOf(record);
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call.str());
    }

    /// The calls so far, sorted; forgets them.
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> calls;
        // The swap empties m_calls under the same lock that reads it, so a call noted meanwhile
        // lands either in this result or in the next one, not in both and not in neither.
        calls.swap(m_calls);
        // Sorting makes the comparison independent of the order in which the records arrive, so
        // expected lists must be written in sorted order too.
        std::sort(calls.begin(), calls.end());
        return calls;
    }

private:
    // Guards m_calls, which the receive thread fills while the test thread takes from it.
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// The real targets, each handler noting its call before it hands the record
// on to the board.
#define KX_NOTE(Base, prefix, handler, Record)                                                                         \
    void handler(const Record& record) override                                                                        \
    {                                                                                                                  \
        m_calls.note(prefix #handler, record);                                                                         \
        Base::handler(record);                                                                                         \
    }

// The macro body names m_calls and the base class, so each noting class needs a member of that
// name. Because the base handler still runs, a record for a board the collection does not hold can
// still show up in the log, which the first test checks at its end.
class NotingAmps : public Amps
{
public:
    explicit NotingAmps(Calls& calls) : m_calls(calls) {}
    KX_NOTE(Amps, "amps.", pvMainAdcCde, kxsharedmemory::adcpv::MainAmpCde)
    KX_NOTE(Amps, "amps.", pvPreAdcCde, kxsharedmemory::adcpv::PreAmpCde)
    KX_NOTE(Amps, "amps.", pvMainGpioCde, kxsharedmemory::gpiopv::MainAmpCde)
    KX_NOTE(Amps, "amps.", pvPreGpioCde, kxsharedmemory::gpiopv::PreAmpCde)
    KX_NOTE(Amps, "amps.", pvMainTranStates, kxsharedmemory::statuspv::TransistorStates)
    KX_NOTE(Amps, "amps.", pvMainAdcFg, kxsharedmemory::adcpv::MainAmpFg)
    KX_NOTE(Amps, "amps.", pvPreAdcFg, kxsharedmemory::adcpv::PreAmpFg)
    KX_NOTE(Amps, "amps.", pvMainGpioFg, kxsharedmemory::gpiopv::MainAmpFg)
    KX_NOTE(Amps, "amps.", pvPreGpioFg, kxsharedmemory::gpiopv::PreAmpFg)

private:
    // Only a reference, so the Calls object must outlive the target. The fixture does this by
    // declaring m_calls before the targets.
    Calls& m_calls;
};

class NotingPds : public Pds
{
public:
    explicit NotingPds(Calls& calls) : m_calls(calls) {}
    KX_NOTE(Pds, "pds.", pvAdcCde, kxsharedmemory::adcpv::PdCde)
    KX_NOTE(Pds, "pds.", pvGpioCde, kxsharedmemory::gpiopv::PdCde)
    KX_NOTE(Pds, "pds.", pvAdcFg, kxsharedmemory::adcpv::PdFg)
    KX_NOTE(Pds, "pds.", pvGpioFg, kxsharedmemory::gpiopv::PdFg)

private:
    Calls& m_calls;
};

class NotingPabs : public Pabs
{
public:
    explicit NotingPabs(Calls& calls) : m_calls(calls) {}
    KX_NOTE(Pabs, "pabs.", pvGpio, kxsharedmemory::gpiopv::Pab)

private:
    Calls& m_calls;
};

// Unlike the other three targets it is held by value in the fixture and creates no boards, so it
// exists before SetUp runs.
class NotingAcbIn : public AcbIn
{
public:
    NotingAcbIn(IServiceLogger& serviceLogger, Calls& calls) : AcbIn(serviceLogger), m_calls(calls) {}
    KX_NOTE(AcbIn, "acb.", pvAdc, kxsharedmemory::adcpv::Acbx)
    KX_NOTE(AcbIn, "acb.", pvGpio, kxsharedmemory::gpiopv::Acbx)
    KX_NOTE(AcbIn, "acb.", pvRegister, kxsharedmemory::registerpv::Acbx)

private:
    Calls& m_calls;
};

#undef KX_NOTE

class PvRoutesTest : public LinkFixture
{
protected:
    // Brings up the link first, since reading the present boards needs it, then the targets with
    // their boards. It leaves the routes unmade: each test calls connect() itself, so that the
    // time before it can be tested as well.
    void SetUp() override
    {
        openRateLimits();
        LinkOptions options;
        options.models = kxmbsim::builtinModels();
        options.scenario = unitScenario("unit-full");
        // Messages reach the interpreter from the start of the link on. Until connect() has run
        // they end there, because no handler is connected.
        options.pv = [this](kxsharedmemory::ReceivedBuffer message) { m_interpreter.pv(message); };
        start(options);
        const PresentBoards present = BoardReader().presentBoards(*m_link);
        m_pds = std::make_unique<NotingPds>(m_calls);
        m_pabs = std::make_unique<NotingPabs>(m_calls);
        m_amps = std::make_unique<NotingAmps>(m_calls);
        // A fatal failure here leaves SetUp early, with m_ports still null. The test body is then
        // skipped, but TearDown still runs, where resetting an empty pointer does nothing.
        ASSERT_TRUE(m_pds->createInstances(present.pds, PdFactory(*m_link, m_serviceLogger)));
        ASSERT_TRUE(m_pabs->createInstances(present.pabs, PabFactory(*m_link, m_serviceLogger)));
        ASSERT_TRUE(m_amps->createInstances(present.amps, AmpFactory(m_serviceLogger, *m_link)));
        m_ports = std::make_unique<SwitchPorts>(*m_link);
    }

    void TearDown() override
    {
        // The routes before their targets, the boards before the link.
        m_routes.clear();
        m_ports.reset();
        m_amps.reset();
        m_pabs.reset();
        m_pds.reset();
        LinkFixture::TearDown();
    }

    // Dereferences the targets, so it may be called only after SetUp has made them.
    void connect()
    {
        connectPvCallbacks(m_routes, m_interpreter, *m_amps, *m_ports, m_acbIn, *m_pds, *m_pabs);
    }

    /// Lets every board of the unit emit its records, once they were handled.
    void emitAll()
    {
        m_engine->emitProcessValues();
        // A fatal failure in a helper only returns from the helper; the calling test goes on to
        // its own checks.
        ASSERT_TRUE(m_engine->sync());
    }

    // Declared before m_acbIn, whose initializer binds to it, as it does to m_serviceLogger.
    Calls m_calls;
    kxsharedmemory::PvInterpreter m_interpreter;
    ServiceLogger m_serviceLogger;
    std::unique_ptr<NotingPds> m_pds;
    std::unique_ptr<NotingPabs> m_pabs;
    std::unique_ptr<NotingAmps> m_amps;
    NotingAcbIn m_acbIn{m_serviceLogger, m_calls};
    std::unique_ptr<SwitchPorts> m_ports;
    // Declared last and so destroyed first, before the targets its connections lead to.
    tarvel::system::ConnectionGuard m_routes;
};

TEST_F(PvRoutesTest, EveryRecordReachesExactlyItsHandlerAtItsBoard)
{
    connect();
    // Seventeen of the routes end in a noting handler: nine for the amps, four for the pds, one
    // for the pabs and three for the ACB. The eighteenth goes to the switch ports, which note
    // nothing.
    EXPECT_EQ(m_routes.size(), 18u);

    struct Case
    {
        kxmbsim::BoardSlot slot;
        std::vector<std::string> calls;
    };
    // Bus 0 leads to the Cde handlers and bus 1 to the Fg ones. On the amps module 0 is a
    // pre-amplifier, while modules 2 and 3 of the listed slots are main amplifiers.
    const std::vector<Case> cases{
        {kxmbsim::BoardSlot::acb(), {"acb.pvAdc 0.0", "acb.pvGpio 0.0", "acb.pvRegister 0.0"}},
        {kxmbsim::BoardSlot::pab(0), {"pabs.pvGpio 0.0"}},
        {kxmbsim::BoardSlot::pd(0, 0), {"pds.pvAdcCde 0.0", "pds.pvGpioCde 0.0"}},
        {kxmbsim::BoardSlot::pd(1, 0), {"pds.pvAdcFg 1.0", "pds.pvGpioFg 1.0"}},
        {kxmbsim::BoardSlot::amp(0, 0), {"amps.pvPreAdcCde 0.0", "amps.pvPreGpioCde 0.0"}},
        {kxmbsim::BoardSlot::amp(0, 2), {"amps.pvMainAdcCde 0.2", "amps.pvMainGpioCde 0.2"}},
        {kxmbsim::BoardSlot::amp(1, 0), {"amps.pvPreAdcFg 1.0", "amps.pvPreGpioFg 1.0"}},
        {kxmbsim::BoardSlot::amp(1, 3), {"amps.pvMainAdcFg 1.3", "amps.pvMainGpioFg 1.3"}},
    };
    for (const Case& c : cases) {
        std::ostringstream name;
        name << "board " << c.slot.major << ' ' << c.slot.bus << '.' << c.slot.module;
        SCOPED_TRACE(name.str());
        // One slot at a time, so that a record handed to a second handler or to a wrong address
        // shows as an extra or different entry.
        m_engine->emitProcessValues(c.slot);
        ASSERT_TRUE(m_engine->sync());
        EXPECT_EQ(m_calls.take(), c.calls);
    }

    // The cases above bring no transistor states, so these reports are requested on their own.
    // Both buses share one handler here, without the Cde and Fg split.
    for (const auto& slot : {kxmbsim::BoardSlot::amp(0, 1), kxmbsim::BoardSlot::amp(1, 2)}) {
        SCOPED_TRACE(slot.module);
        kxmbsim::TransistorReportSpec report;
        report.transistors = {1};
        m_engine->emitTransistorReports(slot, report);
        ASSERT_TRUE(m_engine->sync());
        std::ostringstream call;
        call << "amps.pvMainTranStates " << slot.bus << '.' << slot.module;
        EXPECT_EQ(m_calls.take(), std::vector<std::string>{call.str()});
    }
    // Each collection found the board of every record.
    EXPECT_EQ(countInLogs("invalid pv"), 0u) << logs();
}

TEST_F(PvRoutesTest, TheSwitchRouteHandsTheReportedPositionToItsPort)
{
    connect();
    // Setting the position alone is not what is checked: the signal is read back only after the
    // emitted record has passed through the route. Port 1 stays false, which shows that the
    // record's port number selects the target.
    ASSERT_TRUE(m_ports->port(0).setPosE2(true));
    emitAll();
    EXPECT_TRUE(m_ports->port(0).posSigIn(1).value());
    EXPECT_FALSE(m_ports->port(1).posSigIn(1).value());
}

TEST_F(PvRoutesTest, NothingIsRoutedBeforeTheRoutesAreMadeOrAfterTheyAreCleared)
{
    emitAll();
    EXPECT_EQ(m_calls.take(), std::vector<std::string>{});

    connect();
    emitAll();
    // Counts the noted calls of the whole unit. Switch records are not among them, and records
    // emitted before connect() are not delivered later, as they would raise the number.
    EXPECT_EQ(m_calls.take().size(), 24u);

    m_routes.clear();
    emitAll();
    EXPECT_EQ(m_calls.take(), std::vector<std::string>{});
}

} // namespace
} // namespace businesslogic::vtx::hw::test
