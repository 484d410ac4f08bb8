#pragma once

#include <chrono>
#include <functional>
#include <mutex>

#include "unit/switchPort/UnitSwPrtCfgBase.h"

namespace businesslogic::vtx {

class ISwitchPorts;
class SwitchPortSwitch;
struct SwitchProperties;

/// The switch-port configuration of the process's own unit: the adapter
/// feeds the stored configuration through Configs; PositionSet drives a
/// port with the timing of its switch type and checks a readable switch's
/// reported position afterwards.
///
/// Threads: Configs from the adapters' worker thread, GetAll and
/// PositionSet from their callers'. The configuration has its own lock,
/// never held while a set sleeps; a set blocks for one or two switching
/// times (at most 400 ms).
class UnitSwPrtCfg : public UnitSwPrtCfgBase
{
public:
    using SwitchConfigs = tarvel::vop::vtx::arrays::ArraySwitchPortConfig2;
    using DeviceNoFunction = std::function<unsigned()>;
    /// Pauses the calling thread.
    using SleepFunction = std::function<void(std::chrono::milliseconds)>;

    /// `switchPorts` must outlive this object; an empty `sleep` is the
    /// platform's sleep.
    UnitSwPrtCfg(std::string const& name, unsigned unitNo, DeviceNoFunction deviceNoFunction,
                 ISwitchPorts& switchPorts, SleepFunction sleep = {});

    /// Replaces the configuration (logged); the ports are not moved.
    void Configs(SwitchConfigs configs);
    SwitchConfigs Configs() const;

    /// One entry; deviceNo 32 without device-number function.
    std::vector<GetAllResult> GetAll() override;
    /// std::out_of_range for a port of 2 or more; every other failure is
    /// the returned text. Exceptions of the output setters pass.
    std::string PositionSet(unsigned port, unsigned position) override;

private:
    std::string typedPositionSet(SwitchPortSwitch& port, tarvel::vop::vtx::enums::SwitchType type,
                                 unsigned position);
    bool timedSet(SwitchPortSwitch& port, unsigned positions, unsigned ms);

    unsigned const m_unitNo;
    DeviceNoFunction const m_deviceNoFunction;
    ISwitchPorts& m_switchPorts;
    SleepFunction const m_sleep;
    mutable std::mutex m_configsMutex;
    SwitchConfigs m_configs{};
};

} // namespace businesslogic::vtx
