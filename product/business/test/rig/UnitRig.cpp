#include "rig/UnitRig.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Hardware.h"
#include "HardwareBuilder.h"
#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"
#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "kit/AcbRecorders.h"
#include "kit/ManualTime.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "kxmbsim/Clock.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/plant/Plant.h"
#include "kxmbsim/plant/PlantModels.h"
#include "rig/InProcessHardware.h"
#include "rig/OldBinding.h"
#include "rig/RigWorker.h"
#include "rig/UnitRigTime.h"
#include "rig/SwitchPortBinding.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AcbOut.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/UnitHw.h"
#include "unit/hw/acb/Acb.h"
#include "unit/hw/old/AmpOld.h"
#include "unit/hw/pds/Pds.h"
#include "unit/switchPort/SwitchPorts.h"
#include "unit/switchPort/UnitSwPrtCfg.h"

namespace businesslogic::vtx::test {

kxmbsim::Scenario rigScenario(std::string const& name)
{
    char const* base = std::getenv("KX_BINARY_DIR");
    return kxmbsim::loadScenario(std::string(base != nullptr && *base != '\0' ? base : ".") +
                                 "/tools/mbsim/scenarios/" + name + ".json");
}

UnitRigOptions rigOptions(std::string const& scenarioName)
{
    UnitRigOptions options;
    options.scenarioName = scenarioName;
    return options;
}

InProcessUnit::InProcessUnit(kxmbsim::Scenario const& scenario)
{
    kxmbsim::EngineOptions engineOptions;
    engineOptions.scenario = scenario;
    clock = std::make_shared<kxmbsim::ManualClock>();
    engineOptions.clock = clock;
    auto models = kxmbsim::scenarioModels(engineOptions.scenario, clock);
    engineOptions.models = std::move(models.models);
    plant = std::move(models.plant);
    engine = std::make_shared<kxmbsim::Engine>(std::move(engineOptions));
}

std::unique_ptr<hw::IHardware> InProcessHardwareFactory::create() const
{
    return std::make_unique<hw::Hardware>(std::make_unique<kxmbsim::FakeShmConnection>(m_engine),
                                          hw::HardwareBuilder());
}

struct UnitRig::Impl
{
    explicit Impl(UnitRigOptions const& options) : process(options.process), time(options.time)
    {
        if (process && time) {
            throw std::logic_error("a unit rig against the mbsim process runs on real time, shared with none");
        }
        if (!process && !time) {
            time = makeUnitRigTime();
        }
        std::unique_ptr<hw::HardwareFactory> factory;
        if (!process) {
            // The test clock is the process's monotonic clock before the
            // first reading (the driver's rate limits read it too); against
            // the simulator process the rig runs on real time.
            testClock();
            InProcessUnit simulated(options.scenario ? *options.scenario : rigScenario(options.scenarioName));
            engineClock = std::move(simulated.clock);
            plant = std::move(simulated.plant);
            engine = std::move(simulated.engine);
            factory = std::make_unique<InProcessHardwareFactory>(engine);
        } else {
            // Real time: the test business installed the binary's stepped
            // clock as the product clock, on which the deadlines of the
            // unit's checks would never come while the rig sleeps for real.
            setMonotonicClock(nullptr);
            factory = std::make_unique<hw::HardwareFactory>();
        }

        if (options.systemMaster) {
            master.emplace();
        }
        business.setUnit(unit);
        // The business object's waits (a calibration's steps) move the
        // simulator too.
        business.setSleepFunction([this](std::chrono::milliseconds const& duration) { sleep(duration); });
        unit.setBusiness(business);
        AcbOptions acbOptions;
        acbOptions.systemMaster = master ? master->lookup() : AcbSystemMasterLookup([](IBusiness&) {
            return static_cast<IAcbSystemMaster*>(nullptr);
        });
        acbOptions.alarmSleep = [this](std::chrono::milliseconds const& duration) { sleep(duration); };
        // The unit hardware builds the hardware model: the boards are
        // discovered here.
        unitHw.emplace(business, unit.lgbIfInterlockFunctions(), *factory, std::move(acbOptions));
        hw::IHardware& hardware = unitHw->hwDriver();
        if (!process) {
            // The product clock's sleep (the modules' time-out checkers)
            // moves the simulator too; sleep() advances the test clock.
            time->join({engineClock.get(), engine.get(), &worker}, options.slice);
        }
        // As the business process's adapters do; the sink runs under the
        // logger's lock, so it only records.
        hardware.serviceLogger().setSink([this](tarvel::vop::vtx::logbook::Entry const& entry) {
            std::lock_guard lock(mutex);
            serviceEntries.push_back(entry);
        });

        unit.setHw(*unitHw);
        unit.setHwOld(unitHw->hwOld());
        unit.setPds(unitHw->pds());
        limitsOld.emplace();
        unit.setLimitsOld(*limitsOld);
        unit.SetFuncLogbookOut([this](tarvel::vop::vtx::structs::LogbookEntry const& entry) {
            std::lock_guard lock(mutex);
            logbook.push_back(entry);
        });

        // The bindings, before the hardware model initialises and before
        // the unit's Init.
        Acb& acb = unitHw->acb();
        HwOld& hwOld = unitHw->hwOld();
        PostFunction const post = [this](std::function<void()> work) { worker.post(std::move(work)); };
        bindAcbOut(acb.out(), hardware.acb().out(), trace, faults);
        bindMuteMode(acb.out(), hardware, trace, faults);
        feed.emplace(hardware.acb().in(), acb.in(), post, trace);
        ampsBinding.emplace(hardware.amps(), hwOld.GetIAmps(), post, trace, faults);
        pabsBinding.emplace(hardware.pabs(), hwOld.pabs_, post, trace, faults);
        // The switch-port configuration pauses through sleep(): the
        // simulator moves with it.
        swPrtCfg.emplace(unit.Name(), unit.Index(), UnitSwPrtCfg::DeviceNoFunction{}, unitHw->switchPorts(),
                         [this](std::chrono::milliseconds duration) { sleep(duration); });
        unit.setSwPrtCfg(*swPrtCfg);
        switchPortBinding.emplace(hardware.switchPorts(), unitHw->switchPorts(), post, trace, faults);
        // Before the unit hardware's init, which starts the routes.
        hardware.registerMeasurmentsUpdatedCb([this] {
            worker.post([this] {
                std::vector<std::function<void()>> current;
                {
                    std::lock_guard lock(mutex);
                    current = hooks;
                }
                for (auto& hook : current) {
                    hook();
                }
                // As the business object's check of the measured values;
                // nothing until the limits are initialised.
                limitsOld->checkMeasuredValues();
            });
        });
    }

    void sleep(std::chrono::milliseconds duration)
    {
        if (process) {
            std::this_thread::sleep_for(duration);
            worker.drain();
            return;
        }
        time->sleep(duration);
    }

    void settle()
    {
        if (time) {
            time->settle();
        } else {
            worker.drain();
        }
    }

    bool const process;
    // In process: the time this rig moves on, maybe with others.
    std::shared_ptr<UnitRigTime> time;
    std::shared_ptr<kxmbsim::ManualClock> engineClock;
    std::shared_ptr<kxmbsim::plant::Plant> plant;
    std::shared_ptr<kxmbsim::Engine> engine;

    mutable std::mutex mutex; // guards the records and hooks
    std::vector<tarvel::vop::vtx::logbook::Entry> serviceEntries;
    std::vector<tarvel::vop::vtx::structs::LogbookEntry> logbook;
    std::vector<std::function<void()>> hooks;

    BindingTrace trace;
    BindingFaults faults;
    std::optional<RecordingAcbSystemMaster> master;
    TestBusiness business;
    TestUnit unit;
    // The destructor takes these down in reverse order, after the bindings
    // and the worker have stopped: the limits' listeners in the old
    // amplifiers and the configuration over the switch ports before the
    // unit hardware, whose hardware model goes last.
    std::optional<UnitHw> unitHw;
    std::optional<RecordingLimitsOld> limitsOld;
    std::optional<UnitSwPrtCfg> swPrtCfg;
    // Outlives the unit hardware: the driver's measurement callback posts
    // to it until the hardware model is gone.
    RigWorker worker;
    std::optional<AcbInFeed> feed;
    std::optional<AmpsCdeBinding> ampsBinding;
    std::optional<PabsBinding> pabsBinding;
    std::optional<SwitchPortBinding> switchPortBinding;
};

UnitRig::UnitRig(UnitRigOptions options) : m_impl(std::make_unique<Impl>(options)) {}

UnitRig::~UnitRig()
{
    // No record and no observer after this; what the worker still holds
    // runs against the live driver, and nothing posted later runs at all.
    m_impl->switchPortBinding.reset();
    m_impl->pabsBinding.reset();
    m_impl->ampsBinding.reset();
    m_impl->feed.reset();
    m_impl->worker.close();
    if (!m_impl->process) {
        m_impl->time->leave(&m_impl->worker);
    }
    m_impl->swPrtCfg.reset();
    m_impl->limitsOld.reset();
    m_impl->unitHw.reset();
}

bool UnitRig::start(bool enableWatchdog)
{
    if (!m_impl->unitHw->init(enableWatchdog)) {
        return false;
    }
    for (auto const& [address, amp] : m_impl->unitHw->hwOld().GetAmps().Get()) {
        amp->Init(m_impl->unit);
    }
    return true;
}

void UnitRig::sleep(std::chrono::milliseconds duration)
{
    m_impl->sleep(duration);
}

std::function<void(std::chrono::milliseconds const&)> UnitRig::sleepFunction()
{
    return [impl = m_impl.get()](std::chrono::milliseconds const& duration) { impl->sleep(duration); };
}

void UnitRig::settle()
{
    m_impl->settle();
}

void UnitRig::addMeasurementHook(std::function<void()> hook)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->hooks.push_back(std::move(hook));
}

void UnitRig::post(std::function<void()> work)
{
    m_impl->worker.post(std::move(work));
}

bool UnitRig::onWorker() const
{
    return m_impl->worker.onWorker();
}

std::vector<std::string> UnitRig::workerFailures() const
{
    return m_impl->worker.failures();
}

kxmbsim::Engine& UnitRig::engine()
{
    if (!m_impl->engine) {
        throw std::logic_error("the unit rig runs against the mbsim process: no engine in process");
    }
    return *m_impl->engine;
}

kxmbsim::plant::Plant& UnitRig::plant()
{
    if (!m_impl->plant) {
        throw std::logic_error("the unit rig's scenario has no plant (or the rig runs against the mbsim process)");
    }
    return *m_impl->plant;
}

void UnitRig::stuck(std::string const& board, std::string const& table, std::string const& channel, double value)
{
    kxmbsim::plant::SignalFault fault;
    fault.signal = kxmbsim::plant::resolveSignal(plant().boards(), board, table, channel);
    fault.kind = kxmbsim::plant::FaultKind::Stuck;
    fault.value = value;
    plant().addFault(fault);
}

std::chrono::nanoseconds UnitRig::simulatorTime() const
{
    if (!m_impl->engineClock) {
        throw std::logic_error("the unit rig runs against the mbsim process: no simulator clock in process");
    }
    return m_impl->engineClock->now() - kxmbsim::IClock::TimePoint{};
}

hw::IHardware& UnitRig::hardware()
{
    return m_impl->unitHw->hwDriver();
}

UnitHw& UnitRig::unitHw()
{
    return *m_impl->unitHw;
}

Amps& UnitRig::amps()
{
    return m_impl->unitHw->amps();
}

Pabs& UnitRig::pabs()
{
    return m_impl->unitHw->pabs();
}

Pds& UnitRig::pds()
{
    return m_impl->unitHw->pds();
}

TestBusiness& UnitRig::business()
{
    return m_impl->business;
}

TestUnit& UnitRig::unit()
{
    return m_impl->unit;
}

Acb& UnitRig::acb()
{
    return m_impl->unitHw->acb();
}

AcbIn& UnitRig::acbIn()
{
    return m_impl->unitHw->acbIn();
}

AcbOut& UnitRig::acbOut()
{
    return m_impl->unitHw->acbOut();
}

HwOld& UnitRig::hwOld()
{
    return m_impl->unitHw->hwOld();
}

RecordingAcbSystemMaster* UnitRig::systemMaster()
{
    return m_impl->master ? &*m_impl->master : nullptr;
}

SwitchPorts& UnitRig::switchPorts()
{
    return m_impl->unitHw->switchPorts();
}

UnitSwPrtCfg& UnitRig::swPrtCfg()
{
    return *m_impl->swPrtCfg;
}

RecordingLimitsOld& UnitRig::limitsOld()
{
    return *m_impl->limitsOld;
}

BindingTrace& UnitRig::trace()
{
    return m_impl->trace;
}

BindingFaults& UnitRig::faults()
{
    return m_impl->faults;
}

std::vector<tarvel::vop::vtx::structs::LogbookEntry> UnitRig::logbook() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->logbook;
}

std::vector<tarvel::vop::vtx::logbook::Entry> UnitRig::serviceEntries() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->serviceEntries;
}

} // namespace businesslogic::vtx::test
