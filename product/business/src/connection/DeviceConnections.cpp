/*
 * Turns findings about unit links, interlocks and configured generations into logbook entries and
 * the owner's error reaction. Link results and configuration errors are reported at once on the
 * caller's thread; interlock states are only collected there and judged later by checkAllStates,
 * which m_checkAll runs. m_mutex is held just long enough to touch the shared containers,
 * m_evaluationMutex for a whole evaluation including its callbacks. The flags m_errorReported and
 * m_stopped keep interlockState from arming further evaluations.
 */
#include "connection/DeviceConnections.h"

#include <string>

#include "BusinessLog.h"
#include "helper/Helper.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"
#include "tarvel/system/DelayedFunction.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::Generation;
using tarvel::vop::vtx::enums::SystemConfigRole;

// Both codes are function-local statics, so the returned reference stays valid after the call and
// concurrent first calls initialise them once.
lgb::code::Code const& getSysBusNotConnectedLgbId(bool forDevices)
{
    static const lgb::code::E278 units;
    static const lgb::code::E279 devices;
    if (forDevices) {
        return devices;
    }
    return units;
}

DeviceConnections::DeviceConnections(DeviceConnectionCallbacks callbacks, bool forDevices,
                                     std::chrono::milliseconds evaluationDelay,
                                     DelayedFunctionFactory makeDelayedFunction)
    : m_forDevices(forDevices), m_callbacks(std::move(callbacks)), m_evaluationDelay(evaluationDelay)
{
    std::function<void()> evaluation = [this] { checkAllStates(); };
    m_checkAll = makeDelayedFunction ? makeDelayedFunction(std::move(evaluation))
                                     : std::make_unique<tarvel::system::DelayedFunction>(std::move(evaluation));
}

DeviceConnections::~DeviceConnections()
{
    stop();
}

void DeviceConnections::stop()
{
    // The flag goes up before the cancel: an evaluation that slips past the cancel finds it set
    // and returns without reporting. Never call this from inside an evaluation's callbacks, since
    // that thread already holds m_evaluationMutex.
    m_stopped = true;
    m_checkAll->cancel();
    // A running evaluation holds the lock until it is done.
    std::lock_guard waitForRunning(m_evaluationMutex);
}

void DeviceConnections::addLgbEntryAndTriggerError(lgb::Entry const& entry, bool system)
{
    if (system) {
        m_callbacks.addSystemLgbEntry(entry);
    } else {
        m_callbacks.addLgbEntry(entry);
    }
    m_callbacks.triggerError();
}

void DeviceConnections::unitsConnected(std::set<unsigned> const& notConnected)
{
    if (notConnected.empty()) {
        m_callbacks.addLgbEntry(lgb::Entry(lgb::code::I277()));
        return;
    }
    for (const unsigned unit : notConnected) {
        lgb::Entry entry(lgb::code::E275{});
        entry.details.unit = unit;
        m_callbacks.addLgbEntry(entry);
    }
    m_callbacks.triggerError();
}

void DeviceConnections::connectionLost(unsigned unit)
{
    KX_BL_LOG_1MIN(error, "connectionLost to unit " << unit);
    KX_BL_LOG(debug, "src/connection/DeviceConnections:connectionLost to unit " << unit);
    {
        std::lock_guard lock(m_mutex);
        // The insert tests and records in one step, so two threads reporting the same loss yield
        // one entry. The lock ends before the callbacks run, which may therefore call back into
        // this class.
        if (!m_lostUnits.insert(unit).second) {
            return;
        }
    }
    lgb::Entry entry(lgb::code::E276{});
    entry.details.unit = unit;
    addLgbEntryAndTriggerError(entry, false);
}

void DeviceConnections::interlockState(unsigned unit, bool open)
{
    {
        std::lock_guard lock(m_mutex);
        m_interlocks[unit] = open;
    }
    KX_BL_LOG(info, "interlockState " << open << " for unit " << unit);
    if (m_errorReported || m_stopped) {
        return;
    }
    // Re-arming drops the pending run: a burst of changes is evaluated
    // once, a delay after the last one.
    m_checkAll->executeAfter(m_evaluationDelay);
}

void DeviceConnections::checkAllStates()
{
    std::lock_guard running(m_evaluationMutex);
    if (m_stopped) {
        return;
    }
    std::unordered_map<unsigned, bool> interlocks;
    {
        std::lock_guard lock(m_mutex);
        interlocks = m_interlocks;
    }
    const int odd = helper::interlockStates(interlocks);
    KX_BL_LOG(debug, "src/connection/DeviceConnections:checkAllStates " << odd);
    // Unit 0 is the local unit: the chain breaks before another one.
    if (odd > 0) {
        // With m_forDevices false and a result of 2, the entry is E278 with the value "2".
        lgb::Entry entry(getSysBusNotConnectedLgbId(m_forDevices), lgb::params::createValue(std::to_string(odd)));
        addLgbEntryAndTriggerError(entry, false);
        // This class never clears the flag, so later interlock changes no longer arm an
        // evaluation.
        m_errorReported = true;
    }
}

bool DeviceConnections::checkSystemConfValid(SystemConfigRole role, Generation generation, unsigned nr)
{
    if (generation != Generation::Unknown) {
        return true;
    }
    const lgb::Entry entry(lgb::code::E282{}, lgb::params::createRoleWithNr(role, nr));
    // A device finding concerns another device, so its entry must bypass the stamping with the own
    // device number.
    addLgbEntryAndTriggerError(entry, role == SystemConfigRole::device);
    m_errorReported = true;
    return false;
}

bool DeviceConnections::systemConfCheckUnits(std::vector<tarvel::vop::vtx::structs::UnitConnection> const& units)
{
    bool valid = true;
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The check stands left of && so that it still runs once valid is false: with units 1 and
        // 3 unknown, both get their entry.
        valid = checkSystemConfValid(SystemConfigRole::unit, units[i].generation, static_cast<unsigned>(i + 1)) &&
                valid;
    }
    return valid;
}

bool DeviceConnections::systemConfCheckDevices(std::vector<tarvel::vop::vtx::structs::UnitConnection> const& units,
                                               std::vector<tarvel::vop::vtx::structs::DeviceConfig> const& devices)
{
    bool valid = true;
    for (std::size_t n = 0; n < units.size(); ++n) {
        // The index pairs each connection with its configuration. at() checks only as the loop
        // arrives, so entries for earlier devices may already be written when it throws.
        if (devices.at(n).enabled) {
            valid = checkSystemConfValid(SystemConfigRole::device, units[n].generation, static_cast<unsigned>(n)) &&
                    valid;
        }
    }
    return valid;
}

} // namespace businesslogic::vtx
