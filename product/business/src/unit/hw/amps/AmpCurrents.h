#pragma once

#include <chrono>
#include <deque>
#include <map>

#include "businesslogic/vtx/hw/BusModule.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx {

/// What the old generation's limit check keeps for one current channel of
/// one amplifier module: the last value, whether the channel was reported
/// too low, the wait that a too-high current gets before it counts, and the
/// changes of the gate state, by which an over-current caused by a gate
/// that was too low (CTOOR) is told from a real one.
///
/// "Now" is the product clock (monotonicNow). No lock, no logbook: the
/// limit check owns the records and uses them from its round only.
class AmpCurrent
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    /// A change of the gate state: from `timePoint` on the gate was too low
    /// (true) or not.
    struct GateEvent
    {
        TimePoint timePoint;
        bool tooLow;
    };

    /// How long a too-high current is waited for before it counts.
    static constexpr std::chrono::milliseconds tooHighWait{400};
    /// The time before the end of the wait in which a too-low gate explains
    /// the over-current.
    static constexpr std::chrono::milliseconds gateWindow{1000};

    /// Not too low.
    static constexpr int stateNormal = 0;
    /// Reported too low.
    static constexpr int stateTooLow = 1;
    /// Was reported too low when the record was last reset.
    static constexpr int stateTooLowBeforeReset = 2;

    /// Starts the wait unless one is running or has elapsed unread.
    void StartTooHigh();
    /// A wait runs and has not reached its end.
    bool IsTooHighWaiting() const;
    /// A wait was started and has reached its end.
    bool TooHighElapsed() const;
    /// After an elapsed wait: the gate was too low at the start of the last
    /// second before the end (the newest event before it says so) or went
    /// too low within that second.
    bool IsCtoor() const;
    /// 0 while no wait has elapsed (a running wait and its events are
    /// kept); after an elapsed wait 1 (a real over-current) or 2 (CTOOR),
    /// once: the wait ends and the events that no longer matter go.
    int Update();
    /// Records a change of the gate state; the same state again is no
    /// change.
    void AddGateEvent(bool tooLow);
    /// Drops the events older than the one that gives the gate state at
    /// `t` - 1 s; the newest event before that moment always stays.
    void CleanUpGateEvents(TimePoint t);
    /// State 1 becomes 2; the wait, the events and the reported flag go;
    /// the value stays.
    void Reset();

    /// to - from in whole milliseconds, cut toward zero.
    static std::chrono::milliseconds Ms(TimePoint from, TimePoint to);

    /// The last value written by the limit check, mA; -1 before the first.
    int value = -1;
    /// stateNormal, stateTooLow or stateTooLowBeforeReset.
    int tooLowState = stateNormal;
    /// The end of the running or elapsed wait; the epoch while none.
    TimePoint tooHighEnd{};
    /// Oldest first.
    std::deque<GateEvent> gateEvents;
    /// The limit check reported an over-current while its check was not
    /// active.
    bool reported = false;
};

/// The records of every current channel of every module, created on first
/// use; modules by address (bus, then module), channels in their order.
class AmpCurrents
{
public:
    using Channels = std::map<amp::Currents, AmpCurrent>;
    using Modules = std::map<hw::BusModule, Channels>;

    /// The record of the channel, a new one when there is none.
    AmpCurrent& operator()(hw::BusModule const& module, amp::Currents channel);
    Modules const& modules() const { return m_modules; }

    /// Reset of every record, modules and channels in order.
    void Reset();
    /// Whether every record of the channel's kind (pre-driver, driver or
    /// transistor) is in state 1, over all modules; true when there is
    /// none.
    bool AreAllOfTypeTooLow(amp::Currents channel) const;

private:
    Modules m_modules;
};

} // namespace businesslogic::vtx
