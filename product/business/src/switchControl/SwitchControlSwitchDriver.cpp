/*
 * Turns requested positions of one RF switch into drive patterns and holds them in a queue until
 * the unit driver fetches them. Set appends, and TryGetNextPosition hands the front pattern to a
 * callback, records the position and starts a timer thread that spaces out the patterns. m_mutex
 * guards the queue, the current position and the timer start. The timer thread reports back only
 * through the atomic m_timerRunning. Get stays apart from the queue and decodes the contacts that
 * the unit driver supplies.
 */
#include "switchControl/SwitchControlSwitchDriver.h"

#include <chrono>
#include <condition_variable>
#include <sstream>

#include "BusinessLog.h"
#include "helper/Texts.h"
#include "switchControl/ISwitchControlDriver.h"
#include "unit/switchPort/SwitchPortSwitch.h"
#include "unit/switchPort/SwitchProperties.h"

namespace businesslogic::vtx {

// The class's getters hide the enumerations' names inside it.
using SwType = tarvel::vop::vtx::enums::SwitchType;
using SwUse = tarvel::vop::vtx::enums::SwitchUse;

namespace {

constexpr unsigned noPosition = 255;
// The two contact bits of a switch as Get extracts them; 0b00 and 0b11 match neither constant and
// become PosUnknown.
constexpr unsigned contactPairPos1 = 0b10;
constexpr unsigned contactPairPos2 = 0b01;
constexpr auto contactPoll = std::chrono::milliseconds(10);

std::string hex(unsigned value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// Sleeps for `duration` unless `stop` is requested first; false then.
bool sleepUnlessStopped(std::stop_token const& stop, std::chrono::milliseconds duration)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is constantly false, so a spurious wake-up does not shorten the sleep.
    // wait_for then returns false for a time-out and for a stop alike, and only stop_requested()
    // tells them apart.
    return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

} // namespace

SwitchControlSwitchDriver::PositionValues const& SwitchControlSwitchDriver::PositionValuesOf(SwType type)
{
    auto const number = static_cast<std::size_t>(type);
    // Zero needs its own test because number - 1 would wrap around to a huge index. Type 6 reads
    // row 5, type 8 the last row.
    if (number == 0 || number > PositionsArray.size()) {
        throwArrayOutOfRange(number - 1, PositionsArray.size());
    }
    return PositionsArray[number - 1];
}

// Members initialise in declaration order: m_name has to come before m_shortName, which is built
// from it. The unit driver must already be able to answer FullName(false) here, and it has to
// outlive this object because Get uses the reference.
SwitchControlSwitchDriver::SwitchControlSwitchDriver(ISwitchControlDriver& driver, unsigned index, SwType type,
                                                     SwUse use)
    : m_driver(driver),
      m_index(index),
      m_name("sw" + std::to_string(index)),
      m_switchType(type),
      m_switchUse(use),
      m_positionValues(PositionValuesOf(type)),
      m_readable(switches::propertiesOf(type).readable),
      m_pulsed(switches::propertiesOf(type).impulsDriven),
      m_timerMs(switches::propertiesOf(type).swTimeMs),
      m_shortName(driver.FullName(false) + ":" + m_name)
{
}

SwitchControlSwitchDriver::~SwitchControlSwitchDriver()
{
    // Joining with the mutex held cannot deadlock, since the timer thread does not take m_mutex.
    // The stop request wakes its sleep, so the join does not last the whole switching time.
    std::lock_guard lock(m_mutex);
    if (m_timer.joinable()) {
        m_timer.request_stop();
        m_timer.join();
    }
}

std::string SwitchControlSwitchDriver::FullName(bool withDetails)
{
    if (!withDetails) {
        return m_shortName;
    }
    return m_shortName + " (" + fixedText<SwType, 3>(m_switchType) + "," + fixedText<SwUse, 3>(m_switchUse) +
           ")";
}

SwitchPositions SwitchControlSwitchDriver::Get()
{
    // Each switch owns two neighbouring contact bits. For index 3 the shift is 6: contacts 0x80
    // give 0b10 and Pos1, 0x40 gives 0b01 and Pos2.
    unsigned const shift = 2 * m_index;
    unsigned const pair = m_driver.PositionGet([shift](unsigned contacts) { return (contacts >> shift) & 3U; });
    KX_BL_LOG(debug, "SwitchControlSwitchDriver Get valueReceived=0x" << hex(pair));
    SwitchPositions const position = pair == contactPairPos1   ? SwitchPositions::Pos1
                                     : pair == contactPairPos2 ? SwitchPositions::Pos2
                                                               : SwitchPositions::PosUnknown;
    KX_BL_LOG(debug, "SwitchControlSwitchDriver Get position=Pos" << static_cast<unsigned>(position));
    return position;
}

// An empty queue does not mean that the switch has settled: the timer of the last pattern taken
// may still be running.
bool SwitchControlSwitchDriver::IsNextPositionsEmpty()
{
    std::lock_guard lock(m_mutex);
    return m_nextPositions.empty();
}

void SwitchControlSwitchDriver::Set(SwitchPositions position)
{
    _Set(position);
}

// Runs once, or twice for a pulsed type: Pos2 with the row 0x00, 0x01, 0x02 queues 0x02 and then
// 0x00, which ends the impulse.
void SwitchControlSwitchDriver::_Set(SwitchPositions position)
{
    for (;;) {
        auto const index = static_cast<unsigned>(position);
        // A position beyond the row is mapped to Unused, so the one test below refuses both cases
        // before anything is queued.
        unsigned const value = index < m_positionValues.size() ? m_positionValues[index] : Unused;
        KX_BL_LOG(debug, "SwitchControlSwitchDriver _Set " << m_shortName << " (required) positionValue = 0x"
                                                           << hex(value) << " (Pos" << index << ")");
        if (value == Unused) {
            KX_BL_LOG(error, "SwitchControlSwitchDriver _Set " << m_shortName
                                                               << " IGNORED - Can't set to unused position value (0x"
                                                               << hex(Unused) << ")");
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            // Only the last queued value: one already taken is queued again.
            if (!m_nextPositions.empty() && m_nextPositions.back() == value) {
                KX_BL_LOG(warning, "SwitchControlSwitchDriver _Set " << m_shortName
                                                                     << " IGNORED - Requested position value ("
                                                                     << hex(value) << ") already commanded");
                return;
            }
            m_nextPositions.push_back(value);
        }
        KX_BL_LOG(info, "SwitchControlSwitchDriver _Set " << m_shortName << " positionValue 0x" << hex(value)
                                                          << " (Pos" << index << ") added");
        // Pos0 ends the loop, both when it was requested itself and when it is the second pass of
        // an impulse.
        if (position == SwitchPositions::Pos0 || !m_pulsed) {
            return;
        }
        position = SwitchPositions::Pos0;
    }
}

// False means only that the queue was empty; true covers a pattern handed over as well as one
// still held back. The callback runs with m_mutex held, so it must not call Set,
// IsNextPositionsEmpty or CurrentPosition of this switch.
bool SwitchControlSwitchDriver::TryGetNextPosition(NextPositionFunction onNextPosition)
{
    std::lock_guard lock(m_mutex);
    if (m_nextPositions.empty()) {
        return false;
    }
    if (!_NextPositionCanBeSet()) {
        return true;
    }
    unsigned const value = m_nextPositions.front();
    // Without a callback the pattern is still removed below, but no position is recorded and no
    // timer starts.
    if (!onNextPosition) {
        KX_BL_LOG(error, "SwitchControlSwitchDriver TryGetNextPosition FAILED - Callback function 'onNextPosition' is "
                         "EMPTY");
    } else {
        onNextPosition(value);
        unsigned index = 0;
        while (index < m_positionValues.size() && m_positionValues[index] != value) {
            ++index;
        }
        // Index 0 is left out on purpose: after an impulse 0x02, 0x00 the current position stays
        // 2, although the outputs were last given the Pos0 pattern.
        if (index == m_positionValues.size()) {
            m_currentPosition = noPosition;
            m_currentPositionValue = value;
        } else if (index > 0) {
            m_currentPosition = index;
            m_currentPositionValue = value;
        }
        _TimerNextPositionStart();
    }
    // Removed only after the callback has returned; if it throws, the pattern stays at the front
    // and is offered again.
    m_nextPositions.pop_front();
    return true;
}

unsigned SwitchControlSwitchDriver::CurrentPosition() const
{
    std::lock_guard lock(m_mutex);
    return m_currentPosition;
}

// A switch that is not readable has to wait until its timer has cleared the flag; a readable one
// goes by its position instead.
bool SwitchControlSwitchDriver::_NextPositionCanBeSet()
{
    return m_readable ? _IsPositionReached() : _TimerNextPositionIsExpired();
}

void SwitchControlSwitchDriver::_TimerNextPositionStart()
{
    // The previous timer first: it clears the running flag when it ends, and
    // must not clear the new timer's.
    if (m_timer.joinable()) {
        m_timer.join();
    }
    // Set before the thread exists, so that a cycle coming before the thread's first instruction
    // already finds the timer running.
    m_timerRunning = true;
    m_timer = std::jthread([this](std::stop_token stop) { _TimerNextPosition(std::move(stop)); });
}

// Must not take m_mutex, because both the next timer start and the destructor join this thread
// while holding it.
void SwitchControlSwitchDriver::_TimerNextPosition(std::stop_token stop)
{
    KX_BL_LOG(info, "SwitchControlSwitchDriver operator() Timer 'NextPostion' (" << m_timerMs << "ms) started");
    if (m_readable) {
        auto const start = std::chrono::steady_clock::now();
        auto const timer = std::chrono::milliseconds(m_timerMs);
        bool reached = false;
        while (sleepUnlessStopped(stop, contactPoll)) {
            // The time limit is tested before the position. With m_timerMs = 5 the first wake-up
            // after 10 ms is already too late and counts as expired; with 50 the position is
            // looked at.
            if (std::chrono::steady_clock::now() - start > timer) {
                break;
            }
            if (_IsPositionReached()) {
                reached = true;
                break;
            }
        }
        m_timerRunning = false;
        if (reached) {
            return;
        }
    } else {
        sleepUnlessStopped(stop, std::chrono::milliseconds(m_timerMs));
        m_timerRunning = false;
    }
    KX_BL_LOG(info, "SwitchControlSwitchDriver operator() Timer 'NextPostion' expired");
}

} // namespace businesslogic::vtx
