/*
 * Decides whether a current that stays too high is a real over-current or the result of a gate
 * that was too low. StartTooHigh opens a wait, AddGateEvent records gate changes alongside it, and
 * Update reads the verdict once the wait has elapsed, then clears the wait and trims the events. A
 * tooHighEnd equal to the epoch means that there is no wait, and the other methods rely on that.
 * AmpCurrents keeps one such record per module and channel and compares the too-low states of
 * channels of one kind.
 */
#include "unit/hw/amps/AmpCurrents.h"

#include "BusinessLog.h"
#include "businesslogic/vtx/MonotonicClock.h"

#define KX_AC_DEBUG(operation, stream_expr) \
    KX_BL_LOG(debug, "src/unit/hw/amps/AmpCurrents:" operation " " << stream_expr)

namespace businesslogic::vtx {

namespace {

enum class Kind
{
    preDriver,
    driver,
    power,
};

Kind kindOf(amp::Currents channel)
{
    if (AmpHelper::IsPreDrv(channel)) {
        return Kind::preDriver;
    }
    return AmpHelper::IsDrv(channel) ? Kind::driver : Kind::power;
}

} // namespace

void AmpCurrent::StartTooHigh()
{
    // A repeated too-high reading must not push the end back: started at 0 ms the wait ends at 400
    // ms, also when this is called again at 100 ms.
    if (tooHighEnd != TimePoint{}) {
        return;
    }
    KX_AC_DEBUG("StartTooHigh", "for " << tooHighWait.count() << "ms");
    tooHighEnd = monotonicNow() + tooHighWait;
}

bool AmpCurrent::IsTooHighWaiting() const
{
    return tooHighEnd != TimePoint{} && monotonicNow() < tooHighEnd;
}

bool AmpCurrent::TooHighElapsed() const
{
    return tooHighEnd != TimePoint{} && monotonicNow() >= tooHighEnd;
}

bool AmpCurrent::IsCtoor() const
{
    if (!TooHighElapsed()) {
        return false;
    }
    TimePoint const end = tooHighEnd;
    TimePoint const windowStart = end - gateWindow;
    bool result = false;
    std::chrono::milliseconds before{0};
    // Relies on the events being oldest first, so the last one before the window wins. With the
    // end at 10000 ms the window starts at 9000: too low at 8500 and recovered at 8900 gives
    // false, but recovered at 9200 gives true, because a recovery inside the window does not clear
    // the result.
    for (GateEvent const& event : gateEvents) {
        if (event.timePoint < windowStart) {
            // The newest event before the window gives the state at its start.
            result = event.tooLow;
            if (event.tooLow) {
                before = Ms(event.timePoint, end);
            }
        } else if (event.timePoint < end && event.tooLow) {
            result = true;
            before = Ms(event.timePoint, end);
        }
    }
    if (result) {
        KX_AC_DEBUG("IsCtoor", "gate was too low " << before.count() << "ms before end");
    }
    return result;
}

int AmpCurrent::Update()
{
    int result = 0;
    // The verdict comes first: IsCtoor needs tooHighEnd and the events, and both are changed
    // further down.
    if (TooHighElapsed()) {
        result = IsCtoor() ? 2 : 1;
    }
    if (IsTooHighWaiting()) {
        return result;
    }
    // Without a wait the cut is made relative to now, so the queue is also trimmed in rounds
    // without an over-current.
    CleanUpGateEvents(tooHighEnd != TimePoint{} ? tooHighEnd : monotonicNow());
    tooHighEnd = {};
    return result;
}

void AmpCurrent::AddGateEvent(bool tooLow)
{
    if (!gateEvents.empty() && gateEvents.back().tooLow == tooLow) {
        return;
    }
    gateEvents.push_back({monotonicNow(), tooLow});
    KX_AC_DEBUG("AddGateEvent", (tooLow ? "" : "not ") << "too low, size=" << gateEvents.size());
}

void AmpCurrent::CleanUpGateEvents(TimePoint t)
{
    // The front may go only if its successor also lies before the window. For t = 10000 ms and
    // events at 7000, 8500 and 9200, the first is dropped and 8500 stays, as it gives the state at
    // 9000.
    while (gateEvents.size() > 1 && gateEvents[1].timePoint < t - gateWindow) {
        gateEvents.pop_front();
    }
}

void AmpCurrent::Reset()
{
    if (tooLowState == stateTooLow) {
        tooLowState = stateTooLowBeforeReset;
    }
    tooHighEnd = {};
    gateEvents.clear();
    reported = false;
}

std::chrono::milliseconds AmpCurrent::Ms(TimePoint from, TimePoint to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
}

AmpCurrent& AmpCurrents::operator()(hw::BusModule const& module, amp::Currents channel)
{
    // Creates a missing record in stateNormal, which makes AreAllOfTypeTooLow false for its kind
    // until it is set too low.
    return m_modules[module][channel];
}

void AmpCurrents::Reset()
{
    for (auto& [module, channels] : m_modules) {
        for (auto& [channel, record] : channels) {
            record.Reset();
        }
    }
}

bool AmpCurrents::AreAllOfTypeTooLow(amp::Currents channel) const
{
    Kind const kind = kindOf(channel);
    for (auto const& [module, channels] : m_modules) {
        for (auto const& [other, record] : channels) {
            // stateTooLowBeforeReset does not count, so after a Reset each channel of the kind
            // must be reported too low again.
            if (kindOf(other) == kind && record.tooLowState != AmpCurrent::stateTooLow) {
                KX_AC_DEBUG("AreAllOfTypeTooLow", "amp" << module << " " << other << " " << record.tooLowState
                                                        << " not too low");
                return false;
            }
        }
    }
    KX_AC_DEBUG("AreAllOfTypeTooLow", channel << " all too low");
    return true;
}

} // namespace businesslogic::vtx
