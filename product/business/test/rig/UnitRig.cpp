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
#include "kit/TestUnitHw.h"
#include "kxmbsim/Clock.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/plant/PlantModels.h"
#include "rig/InProcessHardware.h"
#include "rig/OldBinding.h"
#include "rig/RigWorker.h"
#include "rig/SwitchPortBinding.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AcbOut.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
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
    explicit Impl(UnitRigOptions const& options) : process(options.process), slice(options.slice)
    {
        if (!process) {
            // The test clock is the process's monotonic clock before the
            // first reading (the driver's rate limits read it too); against
            // the simulator process the rig runs on real time.
            testClock();
            InProcessUnit simulated(options.scenario ? *options.scenario : rigScenario(options.scenarioName));
            engineClock = std::move(simulated.clock);
            plant = std::move(simulated.plant);
            engine = std::move(simulated.engine);
            hardware = InProcessHardwareFactory(engine).create();
            // The product clock's sleep (the modules' time-out checkers)
            // moves the simulator too; sleep() advances the test clock.
            setTestClockSleep([this](std::chrono::nanoseconds duration) {
                sleep(std::chrono::ceil<std::chrono::milliseconds>(duration));
            });
        } else {
            // Real time: the test business installed the binary's stepped
            // clock as the product clock, on which the deadlines of the
            // unit's checks would never come while the rig sleeps for real.
            setMonotonicClock(nullptr);
            hardware = hw::HardwareFactory().create();
        }
        hardware->serviceLogger().setSink([this](tarvel::vop::vtx::logbook::Entry const& entry) {
            std::lock_guard lock(mutex);
            serviceEntries.push_back(entry);
        });

        if (options.systemMaster) {
            master.emplace();
        }
        business.setUnit(unit);
        // The business object's waits (a calibration's steps) move the
        // simulator too.
        business.setSleepFunction([this](std::chrono::milliseconds const& duration) { sleep(duration); });
        unit.setBusiness(business);
        unit.setHw(unitHw);
        unit.setLimitsOld(limitsOld);
        unit.SetFuncLogbookOut([this](tarvel::vop::vtx::structs::LogbookEntry const& entry) {
            std::lock_guard lock(mutex);
            logbook.push_back(entry);
        });
        AcbOptions acbOptions;
        acbOptions.systemMaster = master ? master->lookup() : AcbSystemMasterLookup([](IBusiness&) {
            return static_cast<IAcbSystemMaster*>(nullptr);
        });
        acbOptions.alarmSleep = [this](std::chrono::milliseconds const& duration) { sleep(duration); };
        acb.emplace(business, unit.lgbIfInterlockFunctions(), std::move(acbOptions));
        unitHw.setAcb(*acb);
        unitHw.setHwOld(hwOld);
        unitHw.setPds(pds);
        unit.setHwOld(hwOld);
        unitHw.setHwDriver(*hardware);

        // The bindings, before the hardware model initialises and before
        // the unit's Init.
        PostFunction const post = [this](std::function<void()> work) { worker.post(std::move(work)); };
        bindAcbOut(acb->out(), hardware->acb().out(), trace, faults);
        bindMuteMode(acb->out(), *hardware, trace, faults);
        feed.emplace(hardware->acb().in(), acb->in(), post, trace);
        ampsBinding.emplace(hardware->amps(), hwOld.GetIAmps(), post, trace, faults);
        pabsBinding.emplace(hardware->pabs(), hwOld.pabs_, post, trace, faults);
        // The switch-port configuration pauses through sleep(): the
        // simulator moves with it.
        swPrtCfg.emplace(unit.Name(), unit.Index(), UnitSwPrtCfg::DeviceNoFunction{}, switchPorts,
                         [this](std::chrono::milliseconds duration) { sleep(duration); });
        unit.setSwPrtCfg(*swPrtCfg);
        switchPortBinding.emplace(hardware->switchPorts(), switchPorts, post, trace, faults);
        hardware->registerMeasurmentsUpdatedCb([this] {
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
                limitsOld.checkMeasuredValues();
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
        while (duration.count() > 0) {
            auto const step = std::min(duration, slice);
            duration -= step;
            testClock().advance(step);
            engineClock->advance(step);
            if (!engine->sync()) {
                throw std::runtime_error("the simulator did not deliver its records in time");
            }
        }
        worker.drain();
    }

    void settle()
    {
        if (engine && !engine->sync()) {
            throw std::runtime_error("the simulator did not deliver its records in time");
        }
        worker.drain();
    }

    bool const process;
    std::chrono::milliseconds const slice;
    std::shared_ptr<kxmbsim::ManualClock> engineClock;
    std::shared_ptr<kxmbsim::plant::Plant> plant;
    std::shared_ptr<kxmbsim::Engine> engine;
    std::unique_ptr<hw::IHardware> hardware;

    mutable std::mutex mutex; // guards the records and hooks
    std::vector<tarvel::vop::vtx::logbook::Entry> serviceEntries;
    std::vector<tarvel::vop::vtx::structs::LogbookEntry> logbook;
    std::vector<std::function<void()>> hooks;

    BindingTrace trace;
    BindingFaults faults;
    std::optional<RecordingAcbSystemMaster> master;
    TestBusiness business;
    TestUnit unit;
    TestUnitHw unitHw;
    // No detector is bound: the unit hardware's collection stays empty.
    Pds pds;
    // Before the limits: the old-generation limit check installs its
    // listeners in these amplifiers and clears them when it goes.
    HwOld hwOld;
    RecordingLimitsOld limitsOld;
    std::optional<Acb> acb;
    SwitchPorts switchPorts;
    std::optional<UnitSwPrtCfg> swPrtCfg;
    // Destroyed before the business side: its posted work reaches it.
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
        setTestClockSleep({});
    }
    m_impl->hardware.reset();
}

bool UnitRig::start(bool enableWatchdog)
{
    if (!m_impl->hardware->init()) {
        return false;
    }
    m_impl->acb->init();
    m_impl->hardware->start(enableWatchdog);
    for (auto const& [address, amp] : m_impl->hwOld.GetAmps().Get()) {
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

hw::IHardware& UnitRig::hardware()
{
    return *m_impl->hardware;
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
    return *m_impl->acb;
}

AcbIn& UnitRig::acbIn()
{
    return m_impl->acb->in();
}

AcbOut& UnitRig::acbOut()
{
    return m_impl->acb->out();
}

HwOld& UnitRig::hwOld()
{
    return m_impl->hwOld;
}

RecordingAcbSystemMaster* UnitRig::systemMaster()
{
    return m_impl->master ? &*m_impl->master : nullptr;
}

SwitchPorts& UnitRig::switchPorts()
{
    return m_impl->switchPorts;
}

UnitSwPrtCfg& UnitRig::swPrtCfg()
{
    return *m_impl->swPrtCfg;
}

RecordingLimitsOld& UnitRig::limitsOld()
{
    return m_impl->limitsOld;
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
