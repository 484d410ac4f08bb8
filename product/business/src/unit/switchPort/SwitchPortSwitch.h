#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>

namespace businesslogic::vtx {

/// Positions of a switch port as a bit set over its two outputs or inputs:
/// bit 0 output (input) 1, bit 1 output (input) 2. 0 none, 1 position 1,
/// 2 position 2, 3 both.
using SwitchPortPositions = unsigned;

/// One switch port of a unit: two control outputs that move an external
/// coaxial RF switch and two position inputs on which a readable switch
/// reports where it stands. The port has no hardware access of its own:
/// the business process's adapter installs the two output setters and
/// forwards every change of the inputs to positionUpdate.
///
/// Threads: positionUpdate may run on the thread that delivers the
/// hardware's signals (the driver's receive thread) while a position set
/// runs elsewhere: the inputs are atomic flags. Setters are installed and
/// reset by their owner outside position sets; a set calls a copy.
class SwitchPortSwitch
{
public:
    /// Switches one output on (true) or off (false); true on success.
    using Setter = std::function<bool(bool)>;

    SwitchPortSwitch() = default;
    SwitchPortSwitch(SwitchPortSwitch const&) = delete;
    SwitchPortSwitch& operator=(SwitchPortSwitch const&) = delete;

    /// The port's number within its unit (0 or 1); 2 until called.
    void Init(unsigned index) { m_index = index; }
    unsigned index() const { return m_index; }

    /// The reported inputs: input 1 counts 1, input 2 counts 2.
    SwitchPortPositions positionGet() const;
    /// Stores the state of input `input` (0 or 1).
    void positionUpdate(unsigned input, bool active);

    /// Installs both setters, replacing earlier ones.
    void positionSet(Setter output1, Setter output2);
    /// Drives both outputs to `positions`, the output that goes off before
    /// the one that comes on; both are always called. True only when both
    /// succeeded. Exceptions of a setter pass to the caller.
    bool positionSet(SwitchPortPositions positions);
    /// Installs the setter of `output`; std::out_of_range for an output
    /// other than 0 or 1.
    void positionSet_(unsigned output, Setter setter);
    /// Switches one output, logged as "Output positionSet_ SwitchPort<n>.Out<k>
    /// <on>"; false when its setter is empty or fails. std::out_of_range for
    /// an output other than 0 or 1.
    bool positionSet_(unsigned output, bool on);
    /// Empties both setters.
    void reset();

private:
    std::array<Setter, 2> m_positionSetters;
    std::array<std::atomic<bool>, 2> m_positions{false, false};
    unsigned m_index = 2;
};

/// The std::out_of_range that std::array::at raises for `n` at `size`.
[[noreturn]] void throwArrayOutOfRange(std::size_t n, std::size_t size);

} // namespace businesslogic::vtx
