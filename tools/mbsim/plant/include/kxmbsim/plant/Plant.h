#pragma once

// The unit around the simulated boards: the supplies, fans, interlock loops
// and rails whose readings the boards report. The plant drives chosen board
// channels (signals) from the boards' outputs (a relay that switches a
// supply on), from values set at start or by hand, and from events at a
// time of the engine's clock; per signal it can add faults (a later
// supply, a stuck reading, a missing one).
//
// One plant serves one engine. The plant's board models (plantModels) tell
// it their outputs while a command is served and take their channels from
// it right before the engine builds their records; tests and the control
// socket use the rest of the API. Deterministic: the same commands at the
// same times give the same records (noise only when the scenario seeds it).
//
// The scenario's member "plant":
//
//   { "options":  {"ab": false, "supplyDelayMs": 60, "fanSpinUpMs": 300,
//                  "noise": {"seed": 7, "amplitude": 0.01},
//                  "switchPorts": ["mirrored", "latching"]},
//     "defaults": [ {"board": "acb", "table": "adc", "channel": "TEMP_ACB",
//                    "value": 35.0} ],
//     "rules":    [ {"when": [{"board": "pab 0", "output": "gpio",
//                              "index": 2}],
//                    "unless": [{"board": "amp 0.0", "output": "gpio",
//                                "index": 0}],
//                    "board": "acb", "table": "adc", "channel": "VDD_NT0",
//                    "on": 22.0, "off": 0.0, "delayMs": 60,
//                    "offDelayMs": 0, "shape": "ramp", "rampMs": 40} ],
//     "events":   [ {"atMs": 1200, "board": "acb", "table": "gpio",
//                    "channel": "INTERLOCK_GR0_CNTR", "value": 0} ] }
//
// Every member is optional; unknown members are errors. A channel is its
// number or its name in the driver's name tables. The built-in coupling of
// the control board and the supplies (see Plant) comes first; defaults and
// rules of the scenario replace it signal by signal.

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kxmbsim/BoardModel.h"
#include "kxmbsim/Clock.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/Types.h"

namespace kxmbsim::plant {

using Milliseconds = std::chrono::milliseconds;

/// One board channel, addressed as Engine::setProcessValue addresses it.
struct Signal
{
    BoardSlot board;
    std::string table;
    unsigned channel = 0;

    friend auto operator<=>(const Signal&, const Signal&) = default;
};

/// One entry of a board model's output state: "gpio" (GPIO outputs),
/// "register" (output registers), "poti" (potentiometers) or "dac" (DAC
/// values), by index. In a rule it holds while it is not 0, or, with
/// `atLeast`, while it is at least that.
struct Output
{
    BoardSlot board;
    std::string kind;
    unsigned index = 0;
    std::optional<double> atLeast{};

    friend auto operator<=>(const Output&, const Output&) = default;
};

/// A model's outputs by kind, as a plant model reads them from its state.
struct OutputValues
{
    std::string kind;
    std::vector<double> values;
};

enum class Shape
{
    Step, ///< the target at once, once the delay has passed
    Ramp, ///< straight from where the signal stood to the target in `ramp`
};

/// "Outputs → signal after a delay": while every output of `when` holds
/// and none of `unless` does, the signal goes to `on` after `delay`,
/// otherwise to `off` after `offDelay`. Outputs of boards not present read
/// 0.
///
/// Several rules on one signal are its levels, in their order: the signal
/// goes to the `on` of the first rule that holds (after that rule's delay,
/// in its shape), and when none holds to the `off` of the rule that held
/// last (after its offDelay); it starts at the first rule's `off`.
struct Rule
{
    std::vector<Output> when;
    std::vector<Output> unless{};
    Signal signal;
    double on = 1.0;
    double off = 0.0;
    Milliseconds delay{0};
    Milliseconds offDelay{0};
    Shape shape = Shape::Step;
    Milliseconds ramp{0};
};

enum class FaultKind
{
    Delay,   ///< the signal's rule acts `delay` later
    Stuck,   ///< the signal reads `value` whatever happens
    Missing, ///< the channel goes out invalid
};

struct SignalFault
{
    Signal signal;
    FaultKind kind = FaultKind::Stuck;
    Milliseconds delay{0};
    double value = 0.0;
};

/// The signal takes `value` at `at` after the plant's start.
struct Event
{
    Milliseconds at{0};
    Signal signal;
    double value = 0.0;
};

struct Options
{
    /// The supplies of an AB unit (35.1-45.7 V instead of 20-24 V).
    bool ab = false;
    /// From the relay switching on to the supply voltage.
    Milliseconds supplyDelay{60};
    /// From the fans' supply and speed to their tachometer signals.
    Milliseconds fanSpinUp{300};
    /// Noise on every ADC signal the plant drives: uniform in
    /// [-amplitude, amplitude], from a generator seeded with `noiseSeed`.
    std::optional<std::uint32_t> noiseSeed;
    double noiseAmplitude = 0.0;
    /// Per ACB switch port: what its position inputs report. Mirrored (the
    /// ACB model alone): input k follows output k. Latching: a pulse on
    /// output k moves the RF switch to position k, and input k alone reports
    /// it until the other output pulses.
    enum class SwitchPort
    {
        Mirrored,
        Latching
    };
    std::array<SwitchPort, 2> switchPorts{SwitchPort::Mirrored, SwitchPort::Mirrored};
};

/// The scenario's "plant" member, read.
struct PlantSpec
{
    Options options;
    std::vector<std::pair<Signal, double>> defaults;
    std::vector<Rule> rules;
    std::vector<Event> events;
};

/// What plantDump shows of one signal.
struct SignalState
{
    Signal signal;
    /// The channel's name ("" when the name table has none).
    std::string name;
    /// The value the plant gives it now; none for a signal the plant only
    /// faults and whose model value it has not seen yet.
    std::optional<double> value;
    bool valid = true;
    std::vector<SignalFault> faults;
};

/// The channel of `board` (a present board of `boards`) named by `channel`,
/// a name of the driver's name table of that board's table or a number.
/// Throws tarvel::system::LogicError naming what is wrong.
Signal resolveSignal(const std::vector<BoardSpec>& boards, const std::string& board, const std::string& table,
                     const std::string& channel);
/// The name of a channel, "" when its table has no names.
std::string channelName(const std::vector<BoardSpec>& boards, const Signal& signal);

/// Reads the member "plant" (JSON text). Throws tarvel::system::LogicError
/// naming the member for anything malformed, an unknown board, table or
/// channel.
PlantSpec parsePlant(std::string_view json, const std::vector<BoardSpec>& boards);
/// One fault, event or signal value as the control socket sends it (board,
/// table, channel and the kind's members). Throws as parsePlant.
SignalFault parseSignalFault(std::string_view json, const std::vector<BoardSpec>& boards);
Event parseEvent(std::string_view json, const std::vector<BoardSpec>& boards);
std::pair<Signal, double> parseSignalValue(std::string_view json, const std::vector<BoardSpec>& boards);
/// Board, table and channel alone.
Signal parseSignal(std::string_view json, const std::vector<BoardSpec>& boards);

/// The plant of one engine.
///
/// Built-in coupling (replaced signal by signal by the scenario's defaults
/// and rules; the scenario's rules of a signal replace all its built-in
/// ones): the ACB's interlock inputs closed, exception register and RF
/// inhibit clear, operate/standby true, mute enable false, its temperature
/// and seven rails at nominal values inside their windows; its
/// tachometer signals follow the fans' supply (GPIO output 10) after
/// `fanSpinUp` while the speed potentiometer (2) is below 1023 (0 is full
/// speed, 1023 stopped) and stop at once with either; VDD_NT0 and
/// VDD_NT1 follow the relay (GPIO output 2) of the PAB on bus 0 and 1: 0 V
/// while it is off, 22.0 V (40.4 V with `ab`) `supplyDelay` after it
/// switched on. The FG boards hang on the scenario's first PAB: an FG main
/// amplifier's filtered rails (m5V_FILT_MON -5.0 V, m3V5_FILT_MON -3.5 V,
/// p5V_FILT_MON 5.0 V, p3V5_MON 3.5 V) follow its relay like the supply
/// voltage, 0 V while it is off; with the relay and the drain switch (GPIO
/// output 0) on and the amplifier's vdd1Off (its GPIO output 0) clear,
/// VDD_MON is 28.0 V, VDD_SW_MON 27.9 V and V_PRE_MON 15.0 V 40 ms after,
/// back to 0 V 1 s after any of them goes; an FG preamplifier's
/// PRE_VDD_MON is 28.0 V while the FG main amplifier on its bus has Vdd on
/// so, else 22.0 V with the relay, else 0 V. Without a PAB the FG boards
/// keep their models' values.
///
/// Threads: every member from any thread; one mutex of its own guards the
/// plant. The model side runs under the engine's lock and takes the plant's
/// after it; the plant never calls the engine.
class Plant
{
public:
    /// The scenario's boards and its "plant" member (none: the built-in
    /// coupling alone). Time 0 of events is `clock`'s time now, which is the
    /// engine's start when both are built together. Throws as parsePlant.
    Plant(const Scenario& scenario, std::shared_ptr<IClock> clock);
    ~Plant();
    Plant(const Plant&) = delete;
    Plant& operator=(const Plant&) = delete;

    const std::vector<BoardSpec>& boards() const;
    const Options& options() const;

    /// The signal takes `value` now; a rule moves it again when its outputs
    /// change.
    void set(const Signal& signal, double value);
    void addEvent(const Event& event);
    /// Faults stay until cleared; a signal may have one of each kind (a
    /// second of a kind replaces the first).
    void addFault(const SignalFault& fault);
    void clearFaults();
    void clearFaults(const Signal& signal);

    /// The signals the plant drives or faults, in signal order.
    std::vector<SignalState> dump() const;
    /// What the plant gives one signal now (value, validity); none for a
    /// signal it does not drive.
    std::optional<ChannelValue> value(const Signal& signal) const;
    /// Milliseconds since the plant's start on its clock.
    Milliseconds sinceStart() const;

    // The models' side, under the engine's lock.

    /// The board's outputs as they stand after a served command or before
    /// its records; a change starts the rules that watch it, at `now` (the
    /// clock's time when none is given).
    void outputs(const BoardSlot& board, const std::vector<OutputValues>& values,
                 std::optional<IClock::TimePoint> now = std::nullopt);
    /// Writes the board's driven channels through `ctx` as they stand at
    /// `now`.
    void apply(const BoardSlot& board, IClock::TimePoint now, IBoardContext& ctx);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kxmbsim::plant
