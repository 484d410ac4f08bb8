/*
 * Runs the business object against an in-process simulator and lets a test drive both through one
 * joined time. The constructor builds the simulator, joins its clock, its engine and a worker to
 * that time, creates the business object on it and binds the driver's boards to the business side.
 * startUp then initializes the hardware, sets up one device and starts the business. Readings
 * reach the business side as tasks of the worker, so the bindings go first at shutdown, then the
 * worker, then the business object. Accessors that lead into the business object need it alive;
 * the records stay readable afterwards.
 */
#include "rig/BusinessRig.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "Business.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"
#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "helper/Sleeper.h"
#include "device/DeviceMaster.h"
#include "device/paths/DeviceRfPathGroup.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/ManualTime.h"
#include "kit/TestSystem.h"
#include "kxmbsim/Clock.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/plant/Plant.h"
#include "rig/InProcessHardware.h"
#include "rig/OldBinding.h"
#include "rig/RigWorker.h"
#include "rig/SwitchPortBinding.h"
#include "rig/UnitRig.h"
#include "rig/UnitRigTime.h"
#include "system/SystemMaster.h"
#include "unit/Unit.h"
#include "unit/UnitFactory.h"
#include "unit/hw/UnitHw.h"

namespace businesslogic::vtx::test {

// Everything but the scenario name keeps its default, so a caller can change single options before
// constructing the rig.
BusinessRigOptions businessRigOptions(std::string const& scenarioName)
{
    BusinessRigOptions options;
    options.scenarioName = scenarioName;
    return options;
}

namespace {

// Lets the business object, which owns its sleeper, sleep through any function. The rig passes one
// that calls back into Impl, so Impl has to outlive the business object.
class FunctionSleeper : public helper::ISleeper
{
public:
    explicit FunctionSleeper(std::function<void(std::chrono::milliseconds)> sleep) : m_sleep(std::move(sleep)) {}
    void operator()(std::chrono::milliseconds const& duration) const override { m_sleep(duration); }

private:
    std::function<void(std::chrono::milliseconds)> m_sleep;
};

// The default factory's unit; the representatives from the rig's options
// when it has some.
class RigUnitFactory : public IUnitFactory
{
public:
    explicit RigUnitFactory(std::shared_ptr<IUnitFactory const> unitReqs) : m_unitReqs(std::move(unitReqs)) {}

    // Units come from the default factory even when the options bring a factory of their own; that
    // one is asked only for the IUnitReq objects.
    std::unique_ptr<IUnit> createUnit(IBusiness& business, ISystemUnitSettings& settings,
                                      DeviceIndexFunction deviceIndex, hw::HardwareFactory const& hardwareFactory,
                                      std::unique_ptr<IUnitHw> unitHw) const override
    {
        return m_units.createUnit(business, settings, std::move(deviceIndex), hardwareFactory, std::move(unitHw));
    }
    std::unique_ptr<IUnitReq> createUnitReq(unsigned unitNo, unsigned secondNo,
                                            tarvel::vop::vtx::enums::TypeUnit type) const override
    {
        return m_unitReqs ? m_unitReqs->createUnitReq(unitNo, secondNo, type)
                          : m_units.createUnitReq(unitNo, secondNo, type);
    }

private:
    UnitFactory const m_units;
    std::shared_ptr<IUnitFactory const> const m_unitReqs;
};

} // namespace

// Member order matters here. The trace, the faults and the record vectors are declared before the
// business object and so outlive it, because bound functions and sinks refer to them until it is
// destroyed.
struct BusinessRig::Impl
{
    // A scenario given in the options wins over the scenario name. Likewise a time from the
    // options is shared with whoever else holds it, and only without one does the rig make its
    // own.
    explicit Impl(BusinessRigOptions const& options)
        : slice(options.slice),
          simulated(options.scenario ? *options.scenario : rigScenario(options.scenarioName)),
          time(options.time ? options.time : makeUnitRigTime()),
          configureDevice(options.configureDevice)
    {
        // The test clock is the product's clock before the driver's first
        // reading.
        testClock();
        // The product's sleeps (time-out checkers, the ACB's alarm pulse)
        // move the simulator too.
        time->join({simulated.clock.get(), simulated.engine.get(), &worker}, slice);
        InProcessHardwareFactory const factory(simulated.engine);
        business.emplace(std::make_unique<FunctionSleeper>([this](std::chrono::milliseconds d) { sleep(d); }),
                         factory, std::make_unique<RigUnitFactory>(options.unitReqs));
        // Both casts are unchecked. They hold as long as the default factory makes a Unit whose
        // hardware is a UnitHw; unit() and unitHw() rely on the same.
        Unit& unit = static_cast<Unit&>(business->GetUnit());
        UnitHw& unitHw = static_cast<UnitHw&>(unit.hw());
        hw::IHardware& hardware = unitHw.hwDriver();
        // Both sinks take the mutex that the reading and clearing methods take, so a test may read
        // the records while entries still arrive.
        hardware.serviceLogger().setSink([this](tarvel::vop::vtx::logbook::Entry const& entry) {
            std::lock_guard lock(mutex);
            serviceEntries.push_back(entry);
        });
        unit.SetFuncLogbookOut([this](tarvel::vop::vtx::structs::LogbookEntry const& entry) {
            std::lock_guard lock(mutex);
            logbook.push_back(entry);
        });
        Acb& acb = unitHw.acb();
        HwOld& hwOld = unitHw.hwOld();
        // Moves work to the worker's queue. The bindings below post the current readings while
        // they are being constructed, so the worker must exist before them.
        PostFunction const post = [this](std::function<void()> work) { worker.post(std::move(work)); };
        bindAcbOut(acb.out(), hardware.acb().out(), trace, faults);
        bindMuteMode(acb.out(), hardware, trace, faults);
        feed.emplace(hardware.acb().in(), acb.in(), post, trace);
        ampsBinding.emplace(hardware.amps(), hwOld.GetIAmps(), post, trace, faults);
        pabsBinding.emplace(hardware.pabs(), hwOld.pabs_, post, trace, faults);
        switchPortBinding.emplace(hardware.switchPorts(), unitHw.switchPorts(), post, trace, faults);
    }

    void sleep(std::chrono::milliseconds duration) { time->sleep(duration); }

    void settle() { time->settle(); }

    // Takes the rig down once. The emptied business object marks it as done, so the destructor may
    // call this again after shutDownWhileStreaming.
    void shutDown()
    {
        if (!business) {
            return;
        }
        // The bindings go first, and with them their connections. The worker closes before the
        // business object is destroyed, because posted tasks hold plain pointers and references to
        // its amplifiers and PABs.
        switchPortBinding.reset();
        pabsBinding.reset();
        ampsBinding.reset();
        feed.reset();
        worker.close();
        business.reset();
        // The time may be shared and live longer than this rig, so it must not keep the worker's
        // address. Leaving comes last because the business object's sleeps run through this time
        // until it is gone.
        time->leave(&worker);
    }

    // The step handed to the joined time, and the step by which shutDownWhileStreaming advances
    // both clocks.
    std::chrono::milliseconds const slice;
    InProcessUnit simulated;
    std::shared_ptr<UnitRigTime> const time;
    std::function<void(DeviceMaster&)> const configureDevice;
    mutable std::mutex mutex; // guards the records
    std::vector<tarvel::vop::vtx::logbook::Entry> serviceEntries;
    std::vector<tarvel::vop::vtx::structs::LogbookEntry> logbook;
    BindingTrace trace;
    BindingFaults faults;
    // This writer and the next are handed out only when startUp creates a system master; without
    // one both stay empty.
    RecordingLogbookWriter customer;
    RecordingLogbookWriter service;
    // Optional so that shutDown can destroy it while the worker member still exists, although the
    // worker is declared after it.
    std::optional<Business> business;
    // Outlives the business object: the driver's callbacks post to it until
    // the hardware model is gone.
    RigWorker worker;
    std::optional<AcbInFeed> feed;
    std::optional<AmpsCdeBinding> ampsBinding;
    std::optional<PabsBinding> pabsBinding;
    std::optional<SwitchPortBinding> switchPortBinding;
};

BusinessRig::BusinessRig(BusinessRigOptions options) : m_impl(std::make_unique<Impl>(options)) {}

BusinessRig::~BusinessRig()
{
    m_impl->shutDown();
}

// Shuts down while a second thread keeps advancing the test clock and the simulator clock and
// syncing the engine, so that readings can arrive at any stage of the teardown. The thread uses
// only the slice, the clock and the engine, which shutDown leaves in place.
void BusinessRig::shutDownWhileStreaming()
{
    std::atomic<bool> stop{false};
    std::thread streamer([this, &stop] {
        while (!stop) {
            testClock().advance(m_impl->slice);
            m_impl->simulated.clock->advance(m_impl->slice);
            // Without a connection the engine has nobody to deliver to.
            (void)m_impl->simulated.engine->sync(std::chrono::milliseconds(200));
        }
    });
    m_impl->shutDown();
    // Set only after shutDown has returned, so the stream covers the whole teardown. The join has
    // to follow before this method returns, since the thread reads the local flag by reference.
    stop = true;
    streamer.join();
}

bool BusinessRig::initHw()
{
    return unitHw().init(false);
}

// Brings the rig from constructed to running. When the hardware init fails it returns false at
// once, before unit type, device or logbook are touched; otherwise it returns true.
bool BusinessRig::startUp(tarvel::vop::vtx::enums::TypeUnit type, bool systemMaster,
                          tarvel::vop::vtx::enums::LocalRemote local,
                          tarvel::vop::vtx::enums::AutomaticRfOn automaticRfOn)
{
    if (!initHw()) {
        return false;
    }
    settle();
    unit().InitType(type);
    unit().InitLocal(local);
    Business& b = business();
    DeviceMaster& device = b.CreateDeviceMaster(0);
    device.PathCreate(0);
    b.ConfigureRfPathHw(0);
    // The test's hook runs after path 0 exists and before the group collects the paths, so paths
    // it adds to the device become part of group 0 as well.
    if (m_impl->configureDevice) {
        m_impl->configureDevice(device);
    }
    device.RfPathGroupCreate(0).InitRfPaths(device.Paths().getAll(), {0});
    if (systemMaster) {
        SystemMaster& master = b.CreateSystemMaster();
        // The writers are attached before InitStates so that entries made while the states are set
        // up are recorded too.
        master.SetFuncLogbookCustomer(m_impl->customer.writer());
        master.SetFuncLogbookService(m_impl->service.writer());
        master.InitStates();
    }
    b.InitLogbook();
    b.init();
    b.start(automaticRfOn, false);
    settle();
    return true;
}

void BusinessRig::sleep(std::chrono::milliseconds duration)
{
    m_impl->sleep(duration);
}

void BusinessRig::settle()
{
    m_impl->settle();
}

kxmbsim::Engine& BusinessRig::engine()
{
    return *m_impl->simulated.engine;
}

// Throws std::logic_error for a scenario without a plant, and so does stuck, which goes through
// here.
kxmbsim::plant::Plant& BusinessRig::plant()
{
    if (!m_impl->simulated.plant) {
        throw std::logic_error("the business rig's scenario has no plant");
    }
    return *m_impl->simulated.plant;
}

// Resolves the three names against the plant's boards and adds a fault that holds this signal at
// `value`. Each call adds a further fault; nothing here takes one back.
void BusinessRig::stuck(std::string const& board, std::string const& table, std::string const& channel,
                        double value)
{
    kxmbsim::plant::SignalFault fault;
    fault.signal = kxmbsim::plant::resolveSignal(plant().boards(), board, table, channel);
    fault.kind = kxmbsim::plant::FaultKind::Stuck;
    fault.value = value;
    plant().addFault(fault);
}

// Valid only until the rig is shut down: the optional is dereferenced unchecked, here and in
// unit(), on which unitHw() and initHw() build.
Business& BusinessRig::business()
{
    return *m_impl->business;
}

Unit& BusinessRig::unit()
{
    return static_cast<Unit&>(m_impl->business->GetUnit());
}

UnitHw& BusinessRig::unitHw()
{
    return static_cast<UnitHw&>(unit().hw());
}

BindingTrace& BusinessRig::trace()
{
    return m_impl->trace;
}

BindingFaults& BusinessRig::faults()
{
    return m_impl->faults;
}

std::vector<tarvel::vop::vtx::structs::LogbookEntry> BusinessRig::logbook() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->logbook;
}

void BusinessRig::clearLogbook()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->logbook.clear();
}

// Clears the unit's logbook and the system master's two logbooks. The driver's service logger
// entries, as returned by serviceEntries, are kept.
void BusinessRig::clearEntries()
{
    clearLogbook();
    m_impl->customer.clear();
    m_impl->service.clear();
}

// Customer texts first, then service texts, not merged by time: two customer entries and one
// service entry give three texts with the service one last.
std::vector<std::string> BusinessRig::systemEntries() const
{
    std::vector<std::string> texts = customerEntries();
    for (auto const& text : serviceLogbookEntries()) {
        texts.push_back(text);
    }
    return texts;
}

std::vector<std::string> BusinessRig::customerEntries() const
{
    return m_impl->customer.texts();
}

std::vector<std::string> BusinessRig::serviceLogbookEntries() const
{
    return m_impl->service.texts();
}

// What the driver's service logger reported, as opposed to serviceLogbookEntries, which holds the
// system master's service texts.
std::vector<tarvel::vop::vtx::logbook::Entry> BusinessRig::serviceEntries() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->serviceEntries;
}

std::vector<std::string> BusinessRig::workerFailures() const
{
    return m_impl->worker.failures();
}

} // namespace businesslogic::vtx::test
