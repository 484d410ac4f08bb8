/*
 * Builds the business object over a simulated unit in the same process and takes real waiting out
 * of it: the sleeper only records, and the driver's UTC clock jumps ahead when told to sleep. The
 * constructor keeps raw pointers to the unit factory and the sleeper before it hands over their
 * ownership. Starting the hardware and creating the masters are separate steps, which a test takes
 * as it needs them before the business object's own init and start.
 */
#include "BusinessFixture.h"

#include <stdexcept>
#include <utility>

#include "board/Helper.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "config/Config.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kxmbsim/Engine.h"
#include "rig/UnitRig.h"

namespace businesslogic::vtx::test {

void RecordingSleeper::operator()(std::chrono::milliseconds const& duration) const
{
    std::lock_guard lock(m_mutex);
    m_sleeps.push_back(duration);
}

std::vector<std::chrono::milliseconds> RecordingSleeper::sleeps() const
{
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

// Puts itself in as the driver's UTC clock while it lives and restores the one it found. Time
// stands still between sleeps.
class BusinessFixture::UtcClock : public hw::helper::IUtcClock
{
public:
    // m_now is declared before m_previous, so the time is set before setUtcClock makes this clock
    // reachable.
    UtcClock() : m_now(std::chrono::system_clock::now()), m_previous(hw::helper::setUtcClock(this)) {}
    ~UtcClock() override { hw::helper::setUtcClock(m_previous); }
    UtcClock(UtcClock const&) = delete;
    UtcClock& operator=(UtcClock const&) = delete;

    TimePoint now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void sleepFor(std::chrono::nanoseconds duration) const override
    {
        // Moves the time instead of waiting: after a sleep of 300 ms now() is 300 ms later. Parts
        // finer than the clock's tick are cut off.
        std::lock_guard lock(m_mutex);
        m_now += std::chrono::duration_cast<TimePoint::duration>(duration);
    }

private:
    mutable std::mutex m_mutex;
    mutable TimePoint m_now;
    hw::helper::IUtcClock* const m_previous;
};

BusinessFixture::BusinessFixture(BusinessOptions options)
    : m_utcClock(std::make_unique<UtcClock>()),
      m_simulated(options.scenario ? *options.scenario : rigScenario("unit-fg"))
{
    auto factory = options.factory ? std::move(options.factory)
                                   : std::make_unique<BusinessTestUnitFactory>(
                                         BusinessTestUnitFactory::Options{.type = options.type});
    // Taken before the moves below leave the unique_ptr empty.
    m_factory = factory.get();
    auto sleeper = std::make_unique<RecordingSleeper>();
    m_sleeper = sleeper.get();
    m_business = std::make_unique<Business>(std::move(sleeper), InProcessHardwareFactory(m_simulated.engine),
                                            std::move(factory));
}

BusinessFixture::~BusinessFixture()
{
    // Does nothing when destroy() was called before.
    m_business.reset();
}

hw::IHardware& BusinessFixture::hardware()
{
    hw::IHardware* hardware = unit().hardware();
    if (hardware == nullptr) {
        throw std::logic_error("the business test unit holds no hardware model");
    }
    return *hardware;
}

bool BusinessFixture::startHardware()
{
    if (!hardware().init()) {
        return false;
    }
    hardware().start(false);
    return true;
}

void BusinessFixture::announce(unsigned count)
{
    // All cycles are emitted first and waited for together by one sync. A count of 0 only waits.
    for (unsigned n = 0; n < count; ++n) {
        m_simulated.engine->emitProcessValues(kxmbsim::BoardSlot::acb());
    }
    if (!m_simulated.engine->sync()) {
        throw std::runtime_error("the simulator did not deliver its records in time");
    }
}

SystemMaster& BusinessFixture::createSystem()
{
    // The device master comes first: ConfigureRfPathHw only logs an error without it, and
    // CreateSystemMaster throws. Path 0 must exist before it is configured by its index.
    DeviceMaster& device = m_business->CreateDeviceMaster(0);
    device.PathCreate(0);
    m_business->ConfigureRfPathHw(0);
    auto const configs = Config::GetDefaultConfigPath(unit().GetType());
    for (auto const& [slot, pdType] : configs.at(0).pds) {
        unit().parts().pds.add(slot, pdType);
    }
    // A unit type without an active preamplifier simply gets none added.
    if (auto const active = Config::GetActivePreAmpOfDevice(unit().GetType())) {
        unit().parts().amps.addPre(active->first.busModule());
    }
    device.RfPathGroupCreate(0).InitRfPaths(device.Paths().getAll(), {0});
    SystemMaster& system = m_business->CreateSystemMaster();
    system.SetFuncLogbookCustomer(customer.writer());
    system.SetFuncLogbookService(service.writer());
    system.InitStates();
    m_business->InitLogbook();
    return system;
}

} // namespace businesslogic::vtx::test
