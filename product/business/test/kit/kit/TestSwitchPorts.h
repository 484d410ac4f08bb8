#pragma once

// A unit's switch ports with recording output setters and an input model,
// and the unit's switch-port configuration over them with recorded pauses,
// for tests of the switch-port configuration and the device's switch-port
// service without hardware.

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "unit/switchPort/SwitchPorts.h"
#include "unit/switchPort/UnitSwPrtCfg.h"

namespace businesslogic::vtx::test {

/// SwitchPorts whose setters record "<prefix>SwitchPort<p>.Out<k> <true|false>"
/// and answer true unless a failure was asked for. Inputs: a port that
/// follows (the default) behaves as a latching switch: switching output k
/// on reports input k alone; switching off changes nothing. A stuck port
/// keeps its inputs. Any thread.
class TestSwitchPorts : public SwitchPorts
{
public:
    /// `prefix` starts every record (e.g. "unit1 ").
    explicit TestSwitchPorts(std::string prefix = {});

    /// The records, oldest first, and the pauses of the configuration.
    std::vector<std::string> calls() const;
    void clearCalls();
    /// Output `output` of port `port` answers `result` (true again on true).
    void answer(unsigned port, unsigned output, bool result);
    /// Port `port`'s inputs stop (true) or again follow (false) its outputs.
    void stuck(unsigned port, bool stuck);
    /// Installs the recording setters again (after reset()).
    void install();

    /// Records "sleep <n>ms"; for UnitSwPrtCfg's pause.
    UnitSwPrtCfg::SleepFunction sleeper();

private:
    bool set(unsigned port, unsigned output, bool on);

    std::string const m_prefix;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::set<std::pair<unsigned, unsigned>> m_failing;
    std::set<unsigned> m_stuck;
};

/// A unit's switch ports and its switch-port configuration over them
/// (device-number function empty unless given, pauses recorded).
struct TestSwPrtCfg
{
    TestSwPrtCfg(std::string const& name, unsigned unitNo, std::string const& prefix = {});

    TestSwitchPorts ports;
    UnitSwPrtCfg cfg;
};

} // namespace businesslogic::vtx::test
