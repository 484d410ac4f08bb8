/*
 * Turns the gate and drain readings of one transistor into logbook entries and a pass or fail
 * result, one cycle per checkCurrents call. The gate goes first, because its recorded state
 * changes are the evidence with which a too-high drain current is judged later. A too-low drain
 * current is handled by a repetition counter, a too-high one by the clock: m_tooHighEnd, m_verdict
 * and m_tooHighText carry that episode from cycle to cycle. No lock is taken here, so calls on one
 * object must not overlap.
 */
#include "unit/hw/amps/AmpPowerTransistor.h"

#include <stdexcept>
#include <utility>

#include "BusinessLog.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/CheckRepetition.h"
#include "helper/LimitsHelper.h"
#include "helper/Texts.h"
#include "lgb/code/Codes.h"
#include "unit/hw/CheckRange.h"

namespace businesslogic::vtx {

namespace {

using Currents = tarvel::vop::vtx::enums::limits::Currents;

// `operation` must be a string literal, as it is joined to its neighbours by literal
// concatenation.
#define KX_PT_DEBUG(operation, stream_expr) \
    KX_BL_LOG(debug, "src/unit/hw/amps/AmpPowerTransistor:" operation " " << stream_expr)

/// Below this the gate current is too low (a gate event) and below its range.
constexpr double gateMinMa = -2.0;
constexpr double gateMaxMa = 5.0;
/// How long a too-high drain current is tolerated before it is judged.
constexpr std::chrono::milliseconds tooHighTolerance{400};
/// How far before the end of the tolerance the gate history explains it.
constexpr std::chrono::seconds lookBack{1};

std::string msStr(std::chrono::milliseconds value)
{
    return std::to_string(value.count()) + "ms";
}

} // namespace

std::string AmpPowerTransistor::GateEvent::str() const
{
    return quote(msStr(timeMs(timePoint)) + " " + (tooLow ? "" : "not ") + "tooLow");
}

AmpPowerTransistor::AmpPowerTransistor(unsigned index, LgbWriter lgbWriter,
                                       std::unique_ptr<helper::CheckRepetition> gateRepetition,
                                       std::unique_ptr<helper::CheckRepetition> drainRepetition)
    : m_index(index),
      m_lgbWriter(std::move(lgbWriter)),
      m_gateRepetition(std::move(gateRepetition)),
      m_drainRepetition(std::move(drainRepetition))
{
    // Tests the members, since the parameters have already been moved from. The later methods use
    // all three without a check.
    if (!m_lgbWriter || !m_gateRepetition || !m_drainRepetition) {
        throw std::invalid_argument("AmpPowerTransistor nullptr");
    }
}

// Defaulted here and not in the header, where CheckRepetition is only declared: unique_ptr needs
// the complete type to delete it.
AmpPowerTransistor::~AmpPowerTransistor() = default;

bool AmpPowerTransistor::checkCurrents(bool rfOn, ILimitsCurrentGet const& limits,
                                       std::optional<Transistor> const& currents)
{
    // A missing reading does not stop a running tolerance: that is measured by the clock, so it
    // may have elapsed by the next reading.
    if (!currents) {
        KX_PT_DEBUG("checkCurrents", name() << " not available");
        return true;
    }
    checkGate(currents->gate.current);
    return checkDrain(rfOn, limits, currents->drainCurr);
}

void AmpPowerTransistor::checkGate(double current)
{
    // Recorded in every cycle, whatever the repetition counter says, so even a single low reading
    // can explain a drain current. Exactly -2.0 mA does not count as too low.
    addGateEvent(current < gateMinMa);
    hw::Range limits{nameGate(), gateMinMa, gateMaxMa};
    hw::CheckRange range{std::move(limits), lgb::code::W235(), lgb::code::W235()};
    hw::ToCheckRangeRepetition const check{{std::move(range), [current] { return std::optional<double>(current); }},
                                           *m_gateRepetition};
    if (hw::CheckResult const result = hw::checkRepetition(check, &milliAmpereStr<double>); !result.text.empty()) {
        writeLgb(lgb::code::W235(), result.text);
    }
}

std::string AmpPowerTransistor::checkDrain(bool rfOn, ILimitsCurrentGet const& limits, double current,
                                           bool& low) const
{
    double const min = helper::getLimit(limits, Currents::fgMainTransMin);
    double const max = helper::getLimit(limits, Currents::fgMainTransMax);
    low = false;
    std::string range;
    // Both comparisons are strict: with a maximum of 5600 mA, 5600 is in range and 5601 is too
    // high. The maximum applies with RF off as well.
    if (rfOn && current < min) {
        range = textAndSupplement("is < min", milliAmpereStr<double>(min));
        low = true;
    } else if (current > max) {
        range = textAndSupplement("is > max", milliAmpereStr<double>(max));
    } else {
        return {};
    }
    return nameDrain() + " " + milliAmpereStr<double>(current) + " too " + lowHighStr(low) + ", " + range;
}

bool AmpPowerTransistor::checkDrain(bool rfOn, ILimitsCurrentGet const& limits, double current)
{
    bool low = false;
    std::string const text = checkDrain(rfOn, limits, current, low);
    bool const tooHigh = !text.empty() && !low;
    std::string counted = text;
    // A too-high current counts as a good result here, because this counter is for too-low
    // currents. It works on a copy, so handleDrainTooHigh gets the text as built. W6 alone does
    // not make the check fail.
    if (m_drainRepetition->onNextResult(!low, counted, false)) {
        writeLgb(lgb::code::W6(), counted);
    }
    return handleDrainTooHigh(tooHigh, text);
}

bool AmpPowerTransistor::handleDrainTooHigh(bool tooHigh, std::string const& text)
{
    // Read before anything below clears m_tooHighEnd; a current that falls within the tolerance
    // therefore ends its episode without a judgement.
    bool const elapsed = tooHighElapsed();
    if (!tooHigh) {
        if (isTooHighWaiting()) {
            KX_PT_DEBUG("handleDrainTooHigh", nameDrain() << " no more too high");
            m_tooHighEnd = {};
        }
        cleanUpGateEvents();
        if (!elapsed) {
            return true;
        }
        // The tolerance has elapsed: an episode not judged yet is judged now,
        // although the current has just fallen; then it ends.
        bool const ok = m_verdict == Verdict::none ? judge(m_tooHighText) : true;
        endEpisode();
        return ok;
    }
    m_tooHighText = text;
    if (isNotTooHigh()) {
        m_drainRepetition->log(lgb::code::EService(), text);
        startTooHigh();
        cleanUpGateEvents();
        return true;
    }
    if (!elapsed) {
        cleanUpGateEvents();
        return true;
    }
    // Moves the end to now, so that each judgement looks at the second just past. Example: gate
    // too low at 9.8 s, normal from 10.0 s, drain too high from 10.0 s. At 10.4 s the window
    // starts at 9.4 s and holds the low event: CTOOR. At 11.1 s it starts at 10.1 s, where the
    // gate was already normal: E83.
    shiftEndTooHigh();
    cleanUpGateEvents();
    if (m_verdict == Verdict::e83) {
        // Written once per episode: a lasting over-current would otherwise
        // fill the logbook and fail every cycle.
        KX_BL_LOG_1MIN(error, "handleDrainTooHigh " << text << ", E83 written");
        KX_PT_DEBUG("handleDrainTooHigh", text << ", E83 written");
        return true;
    }
    return judge(text);
}

// Needs m_tooHighEnd still set, as isCtoor derives its window from it. The verdict is stored
// before returning, so that the next cycle knows whether to judge again.
bool AmpPowerTransistor::judge(std::string const& text)
{
    if (isCtoor()) {
        m_verdict = Verdict::ctoor;
        KX_BL_LOG_1MIN(info, "handleDrainTooHigh " << name() << " CTOOR");
        KX_PT_DEBUG("handleDrainTooHigh", name() << " CTOOR");
        return true;
    }
    m_verdict = Verdict::e83;
    writeLgb(lgb::code::E83(), text);
    return false;
}

// The order matters: the log line needs the old m_tooHighEnd, and the clean-up must run after it
// is cleared, to measure its window from now again.
void AmpPowerTransistor::endEpisode()
{
    KX_PT_DEBUG("handleDrainTooHigh", nameDrain() << " back in range after " << msStr(timeMs(m_tooHighEnd)));
    m_tooHighEnd = {};
    m_verdict = Verdict::none;
    m_tooHighText.clear();
    cleanUpGateEvents();
}

void AmpPowerTransistor::reset()
{
    m_gateRepetition->reset();
    m_drainRepetition->reset();
    m_tooHighEnd = {};
    m_verdict = Verdict::none;
    m_tooHighText.clear();
    m_gateEvents.clear();
}

std::string AmpPowerTransistor::name() const
{
    return "pa" + std::to_string(m_index);
}

std::string AmpPowerTransistor::nameGate() const
{
    return name() + "gate";
}

std::string AmpPowerTransistor::nameDrain() const
{
    return name() + "drain";
}

std::chrono::milliseconds AmpPowerTransistor::timeMs(TimePoint timePoint)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(timePoint.time_since_epoch());
}

std::chrono::milliseconds AmpPowerTransistor::distance(TimePoint a, TimePoint b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a);
}

// Stores changes only, so an event holds until the next one, and a gate that stays low for minutes
// takes one entry. The first reading after construction or reset is stored in either state.
void AmpPowerTransistor::addGateEvent(bool tooLow)
{
    if (!m_gateEvents.empty() && m_gateEvents.back().tooLow == tooLow) {
        return;
    }
    m_gateEvents.push_back({monotonicNow(), tooLow});
    KX_PT_DEBUG("addGateEvent", nameGate() << " " << m_gateEvents.back().str() << ", size=" << m_gateEvents.size());
}

void AmpPowerTransistor::startTooHigh()
{
    TimePoint const now = monotonicNow();
    m_tooHighEnd = now + tooHighTolerance;
    KX_PT_DEBUG("startTooHigh", nameDrain() << " now=" << msStr(timeMs(now)) << " end(" << tooHighTolerance.count()
                                            << "ms later)=" << msStr(timeMs(m_tooHighEnd)));
}

void AmpPowerTransistor::shiftEndTooHigh()
{
    TimePoint const old = m_tooHighEnd;
    m_tooHighEnd = monotonicNow();
    KX_PT_DEBUG("shiftEndTooHigh", nameDrain() << " " << changedFromTo(timeMs(old), timeMs(m_tooHighEnd)));
}

void AmpPowerTransistor::cleanUpGateEvents()
{
    // During an episode the window hangs on its end, not on now, so the evidence is kept for a
    // judgement made late.
    TimePoint const reference = isNotTooHigh() ? monotonicNow() : m_tooHighEnd;
    TimePoint const start = reference - lookBack;
    // The newest event before the window stays: it tells the gate state at
    // the window's start.
    while (m_gateEvents.size() > 1 && m_gateEvents[1].timePoint < start) {
        std::string const removed = m_gateEvents.front().str();
        m_gateEvents.pop_front();
        KX_PT_DEBUG("cleanUpGateEvents", nameGate() << " removed " << removed << " timeStart="
                                                    << msStr(timeMs(start)) << " size=" << m_gateEvents.size());
    }
}

// True when the gate was too low at any moment of the window, even if it recovered within it.
// Relies on the events being oldest first; without events the answer is false.
bool AmpPowerTransistor::isCtoor() const
{
    TimePoint const end = m_tooHighEnd;
    TimePoint const start = end - lookBack;
    bool result = false;
    std::optional<TimePoint> lastTooLow;
    for (GateEvent const& event : m_gateEvents) {
        if (event.timePoint < start) {
            KX_PT_DEBUG("isCtoor", nameGate() << " " << event.str() << " before timeStart=" << msStr(timeMs(start)));
            // A later event before the start tells the state at the start.
            result = event.tooLow;
            lastTooLow = event.tooLow ? std::optional(event.timePoint) : std::nullopt;
        } else if (event.timePoint < end) {
            // A "not tooLow" event inside the window does not clear the result, unlike one before
            // it.
            KX_PT_DEBUG("isCtoor", nameGate() << " " << event.str() << " before timeEnd=" << msStr(timeMs(end)));
            if (event.tooLow) {
                result = true;
                lastTooLow = event.timePoint;
            }
        }
    }
    if (result && lastTooLow) {
        KX_PT_DEBUG("isCtoor", name() << " gate was too low " << msStr(distance(*lastTooLow, end)) << " before end");
    }
    return result;
}

bool AmpPowerTransistor::isNotTooHigh() const
{
    // The epoch serves as the "no episode" mark, so every end of an episode must set it back.
    return m_tooHighEnd == TimePoint{};
}

bool AmpPowerTransistor::isTooHighWaiting() const
{
    return !isNotTooHigh() && monotonicNow() < m_tooHighEnd;
}

bool AmpPowerTransistor::tooHighElapsed() const
{
    // The end itself counts as elapsed, matching the strict comparison in isTooHighWaiting.
    return !isNotTooHigh() && monotonicNow() >= m_tooHighEnd;
}

void AmpPowerTransistor::writeLgb(lgb::code::Code const& code, std::string const& text) const
{
    KX_PT_DEBUG("writeLgb", name() << " " << code << " " << text);
    m_lgbWriter(code, text);
}

#undef KX_PT_DEBUG

} // namespace businesslogic::vtx
