#pragma once

// The unit rig: the driver's hardware model on the simulated unit, the
// unit's business side over it (test business and settings, test unit, the
// unit hardware that builds and owns the hardware model, the ACB views, the
// new-generation modules and the old-generation hardware) and the bindings
// between the two (the ACB's, the switch ports', the old generation's PABs
// and CDE amplifiers), made before the unit hardware initialises. The
// driver's service entries go to a recorder.
//
// In process (the default) the simulator's engine runs on a manual clock
// behind the fake shared-memory connection; the test clock and the
// engine's clock move together through sleep(), which is also the sleep of
// the business object, of the ACB's alarm pulse and, in process, of the
// test clock (setTestClockSleep: the modules' time-out checkers, the ACB's
// drain-voltage check). In-process rigs alive at the same time share one
// time (makeUnitRigTime). In process mode the rig
// builds the hardware model with the default factory against a running
// mbsim (KxRootDir and KxShmSimIrq set) and sleeps for real, with the
// product clock real too (the stepped clock the test business installs is
// taken out again).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/logbook/Entry.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntry.h"
#include "rig/AcbBinding.h"
#include "rig/UnitRigTime.h"

namespace kxmbsim {
class Engine;
struct Scenario;
namespace plant {
class Plant;
}
} // namespace kxmbsim

namespace businesslogic::vtx {
class Acb;
class AcbIn;
class AcbOut;
class Amps;
class HwOld;
class Pabs;
class Pds;
class SwitchPorts;
class UnitHw;
class UnitSwPrtCfg;
namespace hw {
class IHardware;
}
namespace test {
class RecordingAcbSystemMaster;
class RecordingLimitsOld;
class TestBusiness;
class TestUnit;
} // namespace test
} // namespace businesslogic::vtx

namespace businesslogic::vtx::test {

/// The scenario the build copied next to the board images
/// (`<KX_BINARY_DIR>/tools/mbsim/scenarios/<name>.json`).
kxmbsim::Scenario rigScenario(std::string const& name);

// Rigs that run together in one process (the units of one device, each
// with its own simulator) share one time (UnitRigTime): a sleep of any rig
// advances the test clock once and every member's simulator with it, then
// lets the members' workers run what the records brought. Two sleeps on
// different threads follow each other, so the time runs on by both. Hand
// it to each rig through UnitRigOptions::time.

struct UnitRigOptions
{
    /// The scenario's name, or the scenario itself (loaded, maybe with a
    /// board left out).
    std::string scenarioName = "unit-cde";
    std::shared_ptr<kxmbsim::Scenario> scenario{};
    /// A recording system master that leads, or none (the ACB inputs act
    /// as on a unit that is not the system master).
    bool systemMaster = true;
    /// Against a running mbsim, in real time; the scenario is the
    /// simulator's.
    bool process = false;
    /// The period of one slice of a sleep (the scenario's stream period).
    std::chrono::milliseconds slice{20};
    /// In process: the time shared with other rigs (makeUnitRigTime);
    /// empty: a time of the rig's own. Every member takes the slice of the
    /// first. A rig leaves the time when it is destroyed, when no sleep of
    /// the time may run any more.
    std::shared_ptr<UnitRigTime> time{};
};

/// Options for the named scenario, the rest by default.
UnitRigOptions rigOptions(std::string const& scenarioName);

/// One test thread drives the rig; the worker runs the business slots.
class UnitRig
{
public:
    explicit UnitRig(UnitRigOptions options = {});
    /// Disconnects the input feed, lets the worker run what it holds while
    /// the driver still lives (it takes nothing more), then the hardware
    /// model goes, then the business side.
    ~UnitRig();
    UnitRig(UnitRig const&) = delete;
    UnitRig& operator=(UnitRig const&) = delete;

    /// The unit hardware's init (the hardware model's init, the ACB
    /// module's init, the new-generation modules created, the hardware
    /// model's start: measurements flow from now, the modules' init); then,
    /// as the unit's Init, Init of every old-generation amplifier with the
    /// unit. False when the hardware model did not initialise (nothing else
    /// done then).
    bool start(bool enableWatchdog = false);

    /// Advances the test clock and the engine's clock together in slices,
    /// lets the engine deliver every record due after each slice and
    /// returns once the worker has handled them. In process mode: a real
    /// sleep, then the worker drained. On the worker itself it drains the
    /// rest of the queue instead of waiting for it.
    void sleep(std::chrono::milliseconds duration);
    /// sleep() as the sleep function of the business objects.
    std::function<void(std::chrono::milliseconds const&)> sleepFunction();
    /// Everything posted so far has run (the engine's due records first, in
    /// process).
    void settle();

    /// Runs `hook` on the worker after each measurement cycle of the
    /// hardware model, as the business's push-value connector will. Add
    /// before start().
    void addMeasurementHook(std::function<void()> hook);
    /// Runs `work` on the worker.
    void post(std::function<void()> work);
    bool onWorker() const;
    /// Messages of exceptions that ended work items on the worker.
    std::vector<std::string> workerFailures() const;

    // The simulated unit (in process only; throws std::logic_error else).
    kxmbsim::Engine& engine();
    /// The scenario's plant (its faults, events and values); throws
    /// std::logic_error for a scenario without one.
    kxmbsim::plant::Plant& plant();
    /// Holds the plant's value of one channel at `value` (a stuck fault):
    /// `board`, `table` and `channel` as the scenario names them, the
    /// channel by name or number. Delivered with the next records.
    void stuck(std::string const& board, std::string const& table, std::string const& channel, double value);
    /// How far the simulator's clock has moved since the rig was built.
    std::chrono::nanoseconds simulatorTime() const;
    /// The unit hardware's hardware model.
    hw::IHardware& hardware();

    // The business side.
    TestBusiness& business();
    TestUnit& unit();
    /// The unit's hardware root; the accessors below reach into it.
    UnitHw& unitHw();
    /// The new-generation modules, created by start().
    Amps& amps();
    Pabs& pabs();
    Pds& pds();
    Acb& acb();
    /// The ACB module's views.
    AcbIn& acbIn();
    AcbOut& acbOut();
    /// The old-generation PABs and amplifiers, filled by the binding.
    HwOld& hwOld();
    /// Null when the rig was built without one.
    RecordingAcbSystemMaster* systemMaster();
    /// The unit's old-generation limits (the interlock marks). After each
    /// measurement cycle the worker runs their checkMeasuredValues, as the
    /// business object does; start() does not initialise them, a test that
    /// wants the periodic check calls limitsOld().Init(business()).
    RecordingLimitsOld& limitsOld();
    /// The unit hardware's switch ports, bound to the driver's, and the unit's
    /// switch-port configuration over them (its pauses are sleep()s).
    SwitchPorts& switchPorts();
    UnitSwPrtCfg& swPrtCfg();

    // Recorders.
    BindingTrace& trace();
    BindingFaults& faults();
    /// The unit's logbook entries, oldest first.
    std::vector<tarvel::vop::vtx::structs::LogbookEntry> logbook() const;
    /// The driver's service entries, oldest first.
    std::vector<tarvel::vop::vtx::logbook::Entry> serviceEntries() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace businesslogic::vtx::test
