#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "TarvelVop/converter/vtx/enums/Generation.h"
#include "TarvelVop/converter/vtx/enums/SystemConfigRole.h"
#include "connection/DeviceConnectionCallbacks.h"
#include "connection/IDeviceConnections.h"
#include "lgb/code/Code.h"

namespace tarvel::system {
class DelayedFunction;
}

namespace businesslogic::vtx {

/// E279 (system bus interrupted before a device) when `forDevices`, else
/// E278 (before a unit).
lgb::code::Code const& getSysBusNotConnectedLgbId(bool forDevices);

/// The device master's supervision of its units' connections, of the
/// interlock chain through the system bus and of the generations named by
/// the system configuration.
///
/// Threads: every operation may be called from any thread. The interlock
/// states are evaluated on the delayed function's thread, a delay after the
/// last change, on a copy taken under the mutex that guards them. Once a
/// system-bus or configuration error was reported, interlock changes are
/// only recorded.
class DeviceConnections : public IDeviceConnections
{
public:
    /// Builds the delayed function around the evaluation it is given; tests
    /// hand in one they fire themselves.
    using DelayedFunctionFactory =
        std::function<std::unique_ptr<tarvel::system::DelayedFunction>(std::function<void()>)>;

    static constexpr std::chrono::milliseconds kEvaluationDelay{1000};

    /// `forDevices`: the supervised members are devices (the device master
    /// passes false). An empty factory builds a tarvel::system::DelayedFunction.
    DeviceConnections(DeviceConnectionCallbacks callbacks, bool forDevices,
                      std::chrono::milliseconds evaluationDelay = kEvaluationDelay,
                      DelayedFunctionFactory makeDelayedFunction = {});
    /// Stops first, so no evaluation outlives the members.
    ~DeviceConnections() override;

    DeviceConnections(DeviceConnections const&) = delete;
    DeviceConnections& operator=(DeviceConnections const&) = delete;

    /// I277 when `notConnected` is empty; otherwise E275 per unit in
    /// ascending order and one error reaction.
    void unitsConnected(std::set<unsigned> const& notConnected) override;
    /// E276 and the error reaction the first time a unit is reported lost,
    /// never again for that unit.
    void connectionLost(unsigned unit) override;
    void interlockState(unsigned unit, bool open) override;
    /// Units are numbered from 1 here; each unknown generation gets its own
    /// E282.
    bool systemConfCheckUnits(std::vector<tarvel::vop::vtx::structs::UnitConnection> const& units) override;
    /// Devices are numbered from 0; disabled ones are skipped.
    bool systemConfCheckDevices(std::vector<tarvel::vop::vtx::structs::UnitConnection> const& units,
                                std::vector<tarvel::vop::vtx::structs::DeviceConfig> const& devices) override;
    void stop() override;

private:
    void addLgbEntryAndTriggerError(lgb::Entry const& entry, bool system);
    bool checkSystemConfValid(tarvel::vop::vtx::enums::SystemConfigRole role,
                              tarvel::vop::vtx::enums::Generation generation, unsigned nr);
    void checkAllStates();

    const bool m_forDevices;
    const DeviceConnectionCallbacks m_callbacks;
    const std::chrono::milliseconds m_evaluationDelay;

    // Guards m_lostUnits and m_interlocks, written on the callers' threads
    // and read by the evaluation.
    std::mutex m_mutex;
    std::set<unsigned> m_lostUnits;
    std::unordered_map<unsigned, bool> m_interlocks;

    std::atomic<bool> m_errorReported{false};
    std::atomic<bool> m_stopped{false};
    // Held for a whole evaluation, so that stop() can wait for a running one.
    std::mutex m_evaluationMutex;

    // Last: destroyed first, joining its thread while the members above
    // still exist.
    std::unique_ptr<tarvel::system::DelayedFunction> m_checkAll;
};

} // namespace businesslogic::vtx
