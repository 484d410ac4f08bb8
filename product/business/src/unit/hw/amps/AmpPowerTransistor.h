#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TarvelVop/converter/vtx/structs/amp/Transistor.h"
#include "lgb/code/Code.h"

namespace businesslogic::vtx {

class ILimitsCurrentGet;

namespace helper {
class CheckRepetition;
}

/// The supervision of one output power transistor of a new-generation main
/// amplifier: its gate current against -2.0..5.0 mA (W235 after the gate
/// counter's limit), its drain current against the unit's transistor limits
/// (too low, with RF on only: W6 after the drain counter's limit), and a
/// drain current that is too high. A too-high current is tolerated for
/// 400 ms; then the recorded gate events of the last second before the end
/// of the tolerance decide: a gate current below -2 mA in that second
/// explains it ("CTOOR", logged only), else E83 is written and the check
/// fails.
///
/// One E83 per too-high episode: after it nothing more is written while the
/// current stays too high. After CTOOR the judgement is repeated in every
/// cycle while the current stays too high, so an over-current that outlasts
/// its gate explanation still gets its E83. After either judgement the
/// episode ends once the current is back in range; a new too-high current
/// gets a new tolerance.
///
/// "Now" is the product clock (monotonicNow). Threads: none of its own; the
/// owning module calls it under its lock, from one thread at a time.
class AmpPowerTransistor
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    /// Writes a logbook entry with the code and the text for the module.
    using LgbWriter = std::function<void(lgb::code::Code const&, std::string const&)>;
    using Transistor = tarvel::vop::vtx::structs::amp::Transistor;

    /// A change of the gate state.
    struct GateEvent
    {
        TimePoint timePoint;
        /// From `timePoint` on, the gate current was below -2 mA (true) or
        /// not (false).
        bool tooLow;

        /// "\"123456ms tooLow\"", "\"123456ms not tooLow\"".
        std::string str() const;
    };

    /// `index` names it ("pa3"). Takes the writer and both counters; the
    /// drain counter also writes the service entry at the start of a
    /// too-high current. An empty writer or a null counter throws
    /// std::invalid_argument "AmpPowerTransistor nullptr".
    AmpPowerTransistor(unsigned index, LgbWriter lgbWriter, std::unique_ptr<helper::CheckRepetition> gateRepetition,
                       std::unique_ptr<helper::CheckRepetition> drainRepetition);
    ~AmpPowerTransistor();

    AmpPowerTransistor(AmpPowerTransistor const&) = delete;
    AmpPowerTransistor& operator=(AmpPowerTransistor const&) = delete;

    /// One cycle: the gate (its gate.current), then the drain (drainCurr),
    /// both in mA; the drain minimum only when `rfOn`. Without values: true,
    /// nothing recorded. False only when E83 was written in this call.
    bool checkCurrents(bool rfOn, ILimitsCurrentGet const& limits, std::optional<Transistor> const& currents);

    /// Records a change of the gate state and checks the gate range.
    void checkGate(double current);
    /// The drain check of one cycle; false only when E83 was written.
    bool checkDrain(bool rfOn, ILimitsCurrentGet const& limits, double current);
    /// "pa3drain 5700.0mA too high, is > max(5600.0mA)" or "... too low,
    /// is < min(...)"; empty when in range. `low` tells which.
    std::string checkDrain(bool rfOn, ILimitsCurrentGet const& limits, double current, bool& low) const;
    /// The too-high supervision of one cycle (see the class).
    bool handleDrainTooHigh(bool tooHigh, std::string const& text);

    /// Both counts to 0, not too high, no gate events.
    void reset();

    /// "pa3", "pa3gate", "pa3drain".
    std::string name() const;
    std::string nameGate() const;
    std::string nameDrain() const;

    /// The recorded gate events, oldest first.
    std::deque<GateEvent> const& gateEvents() const { return m_gateEvents; }
    /// The end of the tolerance (or the last judgement); the epoch while the
    /// drain current is not too high.
    TimePoint tooHighEnd() const { return m_tooHighEnd; }

    /// The time since the clock's epoch / b - a, in whole milliseconds.
    static std::chrono::milliseconds timeMs(TimePoint timePoint);
    static std::chrono::milliseconds distance(TimePoint a, TimePoint b);

private:
    /// The outcome of the judgement of the present too-high episode.
    enum class Verdict
    {
        none,
        ctoor,
        e83,
    };

    void addGateEvent(bool tooLow);
    void startTooHigh();
    void shiftEndTooHigh();
    void cleanUpGateEvents();
    /// The judgement at the end of the tolerance; false when E83 was
    /// written.
    bool judge(std::string const& text);
    /// Back to "not too high" after a judgement.
    void endEpisode();
    bool isCtoor() const;
    bool isNotTooHigh() const;
    bool isTooHighWaiting() const;
    bool tooHighElapsed() const;
    void writeLgb(lgb::code::Code const& code, std::string const& text) const;

    unsigned m_index;
    LgbWriter m_lgbWriter;
    std::unique_ptr<helper::CheckRepetition> m_gateRepetition;
    std::unique_ptr<helper::CheckRepetition> m_drainRepetition;
    TimePoint m_tooHighEnd{};
    std::deque<GateEvent> m_gateEvents;
    Verdict m_verdict = Verdict::none;
    /// The text of the last cycle with a too-high current: E83 names it
    /// also when the current fell in the cycle of the judgement.
    std::string m_tooHighText;
};

} // namespace businesslogic::vtx
