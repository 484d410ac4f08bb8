/*
 * Simulates two switch ports with two outputs each: a command is recorded, answered as scripted
 * and, if it succeeds, reflected in the reported position. The call list and the scripted failures
 * and stuck ports share one mutex. The installed callbacks capture this, so the object must stay
 * at its address.
 */
#include "kit/TestSwitchPorts.h"

namespace businesslogic::vtx::test {

TestSwitchPorts::TestSwitchPorts(std::string prefix) : m_prefix(std::move(prefix))
{
    install();
}

void TestSwitchPorts::install()
{
    for (unsigned p = 0; p < 2; ++p) {
        port(p).positionSet([this, p](bool on) { return set(p, 0, on); }, [this, p](bool on) { return set(p, 1, on); });
    }
}

bool TestSwitchPorts::set(unsigned p, unsigned output, bool on)
{
    bool result = true;
    bool follows = false;
    {
        std::lock_guard lock(m_mutex);
        // With the prefix "unit0 ", switching on output 1 of port 0 gives "unit0 SwitchPort0.Out1
        // true".
        m_calls.push_back(m_prefix + "SwitchPort" + std::to_string(p) + ".Out" + std::to_string(output) + " " +
                          (on ? "true" : "false"));
        result = !m_failing.contains({p, output});
        follows = !m_stuck.contains(p);
    }
    // Runs after the lock is released, so code reacting to a position can call back into this
    // object. A stuck port still answers true but does not move, and switching off leaves the
    // position alone.
    if (result && follows && on) {
        port(p).positionUpdate(output, true);
        port(p).positionUpdate(1 - output, false);
    }
    return result;
}

std::vector<std::string> TestSwitchPorts::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void TestSwitchPorts::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void TestSwitchPorts::answer(unsigned p, unsigned output, bool result)
{
    std::lock_guard lock(m_mutex);
    if (result) {
        m_failing.erase({p, output});
    } else {
        m_failing.insert({p, output});
    }
}

void TestSwitchPorts::stuck(unsigned p, bool stuck)
{
    std::lock_guard lock(m_mutex);
    if (stuck) {
        m_stuck.insert(p);
    } else {
        m_stuck.erase(p);
    }
}

UnitSwPrtCfg::SleepFunction TestSwitchPorts::sleeper()
{
    return [this](std::chrono::milliseconds ms) {
        std::lock_guard lock(m_mutex);
        // Recorded instead of waited for, in the same list as the port commands, so their order
        // can be compared.
        m_calls.push_back(m_prefix + "sleep " + std::to_string(ms.count()) + "ms");
    };
}

TestSwPrtCfg::TestSwPrtCfg(std::string const& name, unsigned unitNo, std::string const& prefix)
    : ports(prefix), cfg(name, unitNo, {}, ports, ports.sleeper())
{
}

} // namespace businesslogic::vtx::test
