#pragma once

// The business object as the business process builds it, over the rig's
// in-process simulator: its hardware factory builds the driver's hardware
// model on the engine, its unit factory the kit's business test unit, and
// its sleeper records what it is asked to sleep.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "Business.h"
#include "helper/Sleeper.h"
#include "kit/BusinessTestUnit.h"
#include "kit/TestSystem.h"
#include "kxmbsim/Scenario.h"
#include "rig/InProcessHardware.h"

namespace businesslogic::vtx::test {

/// Records each duration and returns at once. Any thread.
class RecordingSleeper : public helper::ISleeper
{
public:
    void operator()(std::chrono::milliseconds const& duration) const override;
    std::vector<std::chrono::milliseconds> sleeps() const;

private:
    mutable std::mutex m_mutex;
    mutable std::vector<std::chrono::milliseconds> m_sleeps;
};

struct BusinessOptions
{
    tarvel::vop::vtx::enums::TypeUnit type = tarvel::vop::vtx::enums::TypeUnit::VTA930FG50;
    /// The simulated unit; none: the FG scenario.
    std::shared_ptr<kxmbsim::Scenario> scenario{};
    /// The unit factory; none: a BusinessTestUnitFactory of `type`.
    std::unique_ptr<BusinessTestUnitFactory> factory{};
};

/// One test thread drives it. The simulated unit outlives the business
/// object.
class BusinessFixture
{
public:
    explicit BusinessFixture(BusinessOptions options = {});
    /// The business object first, then the simulated unit.
    ~BusinessFixture();

    Business& business() { return *m_business; }
    /// Destroys the business object (and the unit with it).
    void destroy() { m_business.reset(); }
    BusinessTestUnit& unit() { return m_factory->unit(); }
    hw::IHardware& hardware();
    RecordingSleeper& sleeper() { return *m_sleeper; }
    kxmbsim::Engine& engine() { return *m_simulated.engine; }

    /// The hardware model's init and start, as the unit runs them; false
    /// when init failed.
    bool startHardware();
    /// `count` measurement cycles of the ACB, delivered to the driver
    /// before this returns.
    void announce(unsigned count = 1);

    /// As the business process sets up the system master's unit before
    /// init: the device master with path 0 in group 0 (the unit's detectors
    /// and preamplifier at its slots), the system master with recording
    /// writers and its states, the logbook routing.
    SystemMaster& createSystem();
    RecordingLogbookWriter customer;
    RecordingLogbookWriter service;

private:
    class UtcClock;

    // The wall clock of the driver's ACB init, which waits for the next
    // full second: one that jumps there at once while the fixture lives.
    std::unique_ptr<UtcClock> m_utcClock;
    InProcessUnit m_simulated;
    BusinessTestUnitFactory* m_factory = nullptr;
    RecordingSleeper* m_sleeper = nullptr;
    std::unique_ptr<Business> m_business;
};

} // namespace businesslogic::vtx::test
