#pragma once

// The unit rig on the business object of the product: a Business made with
// its second constructor (the rig's sleeper and a hardware factory over the
// simulated unit in process), its own Unit with the UnitHw it builds, and
// the rig's bindings of the ACB, the old generation's PABs and CDE
// amplifiers and the switch ports over that unit hardware. startUp() runs
// the business process's start-up order.
//
// Time as in the unit rig: sleep() advances the binary's test clock and the
// engine's clock together in slices; it is the business object's sleeper and
// the test clock's sleep. Rigs alive at once share one time
// (BusinessRigOptions::time, as the unit rig's). The business object's own
// 500 ms timer runs on real time once started.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/AutomaticRfOn.h"
#include "TarvelVop/converter/vtx/enums/LocalRemote.h"
#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "TarvelVop/converter/vtx/logbook/Entry.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntry.h"
#include "rig/AcbBinding.h"

namespace kxmbsim {
class Engine;
struct Scenario;
namespace plant {
class Plant;
}
} // namespace kxmbsim

namespace businesslogic::vtx {
class Business;
class DeviceMaster;
class IUnitFactory;
class Unit;
class UnitHw;
} // namespace businesslogic::vtx

namespace businesslogic::vtx::test {

class UnitRigTime;

struct BusinessRigOptions
{
    std::string scenarioName = "unit-fg";
    /// The scenario itself instead (loaded, maybe changed).
    std::shared_ptr<kxmbsim::Scenario> scenario{};
    std::chrono::milliseconds slice{20};
    /// The time shared with the other rigs of the process (makeUnitRigTime);
    /// empty: a time of its own.
    std::shared_ptr<UnitRigTime> time{};
    /// Makes the device master's representatives of the device's other
    /// units (createUnitReq only; the rig's own unit is the default
    /// factory's Unit). Empty: the default factory's, unbound.
    std::shared_ptr<IUnitFactory const> unitReqs{};
    /// Run by startUp once the path has the type's default configuration,
    /// before the path group, the system master and init: the device's own
    /// set-up (its other units' representatives, each unit's share).
    std::function<void(DeviceMaster&)> configureDevice{};
};

BusinessRigOptions businessRigOptions(std::string const& scenarioName);

/// One test thread drives the rig; the worker runs the business slots.
class BusinessRig
{
public:
    /// The business object with its unit; the bindings over the unit's
    /// hardware (before its init, as the business process binds the old
    /// generation first).
    explicit BusinessRig(BusinessRigOptions options = {});
    /// The feed and bindings end, the worker runs what it holds, then the
    /// business object goes (its checks and timer first) with its unit.
    ~BusinessRig();
    BusinessRig(BusinessRig const&) = delete;
    BusinessRig& operator=(BusinessRig const&) = delete;

    /// The business process's start-up: UnitHw::init, InitType and
    /// InitLocal, the device master (device 0) with one RF path in group 0
    /// (the type's default configuration) and, with `systemMaster`, the
    /// system master with its logbook writers and states, Business::init,
    /// Business::start. False when the hardware model did not initialise
    /// (nothing more done).
    bool startUp(tarvel::vop::vtx::enums::TypeUnit type, bool systemMaster = true,
                 tarvel::vop::vtx::enums::LocalRemote local = tarvel::vop::vtx::enums::LocalRemote::remote,
                 tarvel::vop::vtx::enums::AutomaticRfOn automaticRfOn = tarvel::vop::vtx::enums::AutomaticRfOn::off);
    /// The unit hardware's init alone.
    bool initHw();

    void sleep(std::chrono::milliseconds duration);
    /// Takes the rig down as the destructor does while a thread keeps the
    /// simulator's clock moving (its records stream on), then stops that
    /// thread; the business object (with its checks, timer and unit) goes
    /// while values arrive. The other accessors are dead afterwards.
    void shutDownWhileStreaming();
    /// The engine's due records delivered and the worker drained.
    void settle();

    kxmbsim::Engine& engine();
    kxmbsim::plant::Plant& plant();
    /// Holds the plant's value of one channel at `value`, as the unit
    /// rig's stuck.
    void stuck(std::string const& board, std::string const& table, std::string const& channel, double value);
    Business& business();
    Unit& unit();
    UnitHw& unitHw();

    BindingTrace& trace();
    BindingFaults& faults();
    /// The unit's logbook entries, oldest first.
    std::vector<tarvel::vop::vtx::structs::LogbookEntry> logbook() const;
    void clearLogbook();
    /// The unit's logbook and the system master's entries cleared.
    void clearEntries();
    /// The system master's customer entries, then its service entries, each
    /// as lgb::entryStr writes them ("I229"), oldest first. Once the device
    /// master routes the unit's entries, they arrive here.
    std::vector<std::string> systemEntries() const;
    /// The system master's customer entries alone, then its service
    /// entries alone, as systemEntries writes them.
    std::vector<std::string> customerEntries() const;
    std::vector<std::string> serviceLogbookEntries() const;
    /// The driver's service entries, oldest first.
    std::vector<tarvel::vop::vtx::logbook::Entry> serviceEntries() const;
    std::vector<std::string> workerFailures() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace businesslogic::vtx::test
