#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "switchControl/ISwitchControlSwitchDriver.h"

namespace businesslogic::vtx {

class ISwitchControlDriver;

/// One RF switch of an external switch unit. Set turns a position into the
/// type's 6-bit drive pattern and queues it (an impulse-driven type's Pos0
/// pattern after every other position); the unit driver's update cycle
/// takes one pattern per cycle through TryGetNextPosition, and a position
/// timer keeps the next pattern back until the switch has had its time.
///
/// Threads: Set from any thread; TryGetNextPosition and IsNextPositionsEmpty
/// from the unit driver's threads; the position timer runs on a short-lived
/// thread of its own, joined by the next timer start and by the destructor.
class SwitchControlSwitchDriver final : public ISwitchControlSwitchDriver
{
public:
    using PositionValues = std::array<unsigned, 7>;

    /// Marks a position the switch type does not have.
    static constexpr unsigned Unused = 255;

    /// The drive patterns of Pos0 to Pos6, one row per switch type; the row
    /// of type t is row t - 1. Bit k drives line k of the switch.
    static constexpr std::array<PositionValues, 8> PositionsArray{{
        {0x00, 0x01, 0x02, Unused, Unused, Unused, Unused},         // SMA_Radiall
        {0x03, 0x02, 0x01, Unused, Unused, Unused, Unused},         // N_Radiall
        {0x00, 0x01, 0x02, Unused, Unused, Unused, Unused},         // Spinner_7div16
        {0x00, 0x01, 0x02, Unused, Unused, Unused, Unused},         // Spinner_7div8
        {0x00, 0x01, 0x02, Unused, Unused, Unused, Unused},         // Spinner_1_5div8
        {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20},                 // SMA_Drum
        {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20},                 // N_Drum
        {Unused, Unused, Unused, Unused, Unused, Unused, Unused},   // N_Epx
    }};

    /// The row of a defined type; std::out_of_range for undefined or a value
    /// outside the enumeration.
    static PositionValues const& PositionValuesOf(tarvel::vop::vtx::enums::SwitchType type);

    /// Switch `index` of `driver`'s unit. Throws std::out_of_range for a
    /// type without a table row (undefined). `driver` is asked only by Get.
    SwitchControlSwitchDriver(ISwitchControlDriver& driver, unsigned index, tarvel::vop::vtx::enums::SwitchType type,
                              tarvel::vop::vtx::enums::SwitchUse use);
    /// Ends and joins a running position timer.
    ~SwitchControlSwitchDriver() override;

    SwitchControlSwitchDriver(SwitchControlSwitchDriver const&) = delete;
    SwitchControlSwitchDriver& operator=(SwitchControlSwitchDriver const&) = delete;

    unsigned Index() const override { return m_index; }
    std::string const& Name() const override { return m_name; }
    std::string FullName(bool withDetails) override;
    SwitchPositions Get() override;
    bool IsNextPositionsEmpty() override;
    bool IsReadable() override { return m_readable; }
    tarvel::vop::vtx::enums::SwitchType SwitchType() const override { return m_switchType; }
    tarvel::vop::vtx::enums::SwitchUse SwitchUse() const override { return m_switchUse; }
    /// A position above Pos6 is refused like one the type does not have.
    void Set(SwitchPositions position) override;
    bool TryGetNextPosition(NextPositionFunction onNextPosition) override;

    /// Index in the row of the last pattern taken for commanding other than
    /// the Pos0 pattern (255 when it is in no row, or before the first).
    unsigned CurrentPosition() const;

private:
    void _Set(SwitchPositions position);
    // Both under m_mutex.
    bool _NextPositionCanBeSet();
    void _TimerNextPositionStart();
    bool _TimerNextPositionIsExpired() const { return !m_timerRunning; }
    // The cycles do not wait for a readable switch's contacts: its position
    // counts as reached at once, and the contacts are only checked after
    // the cycle has written the outputs.
    bool _IsPositionReached() const { return true; }
    void _TimerNextPosition(std::stop_token stop);

    ISwitchControlDriver& m_driver;
    unsigned const m_index;
    std::string const m_name;
    tarvel::vop::vtx::enums::SwitchType const m_switchType;
    tarvel::vop::vtx::enums::SwitchUse const m_switchUse;
    PositionValues const& m_positionValues;
    bool const m_readable;
    bool const m_pulsed;
    unsigned const m_timerMs;
    // The unit's name does not change: taken once, so that the timer thread
    // never asks the unit driver.
    std::string const m_shortName;

    mutable std::mutex m_mutex; // guards the queue, the current position and the timer start
    std::deque<unsigned> m_nextPositions;
    unsigned m_currentPosition = 255;
    unsigned m_currentPositionValue = 255;
    // Written by the timer thread, read by the unit driver's message thread.
    std::atomic<bool> m_timerRunning{false};
    std::jthread m_timer;
};

} // namespace businesslogic::vtx
