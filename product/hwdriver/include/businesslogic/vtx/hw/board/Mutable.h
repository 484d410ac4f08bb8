#pragma once

#include <atomic>

namespace businesslogic::vtx::hw {

/// The mute state of a board's input part: while the unit is muted the
/// supplies and drain currents swing more, so their values are taken over
/// only beyond larger thresholds.
///
/// Threads: the business logic sets the flag from its threads while the
/// receive thread reads it; any thread may call.
class Mutable
{
public:
    virtual ~Mutable() = default;

    void muteEnabled(bool enabled) noexcept { m_muted.store(enabled, std::memory_order_relaxed); }

    /// Change threshold of VDD voltages in volts: 0.8 while muted, else 0.2.
    double getVoltVDDCompareVal() const noexcept { return _muted() ? 0.8 : 0.2; }
    /// Change threshold of drain currents: 100.0 while muted, else 5.0.
    double getDrainCurrCompareVal() const noexcept { return _muted() ? 100.0 : 5.0; }

private:
    bool _muted() const noexcept { return m_muted.load(std::memory_order_relaxed); }

    // Orders nothing else: a record read just before or after a change uses
    // either threshold, both are right for that moment.
    std::atomic<bool> m_muted{false};
};

} // namespace businesslogic::vtx::hw
