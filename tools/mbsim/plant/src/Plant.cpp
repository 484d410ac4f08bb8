#include "kxmbsim/plant/Plant.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <random>

#include "Channels.h"
#include "tarvel/system/Exception.h"

namespace kxmbsim::plant {

namespace {

using TimePoint = IClock::TimePoint;

/// Where a signal goes: from `from` to `to`, starting at `start` (at once,
/// or in `ramp`).
struct Track
{
    double from = 0.0;
    double to = 0.0;
    TimePoint start{};
    Milliseconds ramp{0};
    /// Moved by a rule: a delay fault shifts it.
    bool byRule = false;
};

/// One signal the plant drives or faults.
struct Driven
{
    unsigned dataType = kPvAdc;
    /// None: the model's own value goes out (only faults act).
    std::optional<Track> track;
    /// The signal's rules (its levels, in order) in Impl::m_rules.
    std::vector<std::size_t> rules;
    /// The rule that holds now; none: the signal is off.
    std::optional<std::size_t> level;
    /// The rule that held last, whose off value and delay apply.
    std::size_t lastLevel = 0;
    std::optional<Milliseconds> delayFault;
    std::optional<double> stuck;
    bool missing = false;
    /// The plant sent the channel invalid; it turns valid again once the
    /// fault is gone, also when the model's value goes out.
    bool invalidated = false;
    /// The value last sent out.
    std::optional<double> seen;
};

ChannelValue channelValue(unsigned dataType, double value)
{
    switch (dataType) {
    case kPvAdc:
        // A plausible raw reading, as the models give theirs: hundredths.
        return {value, static_cast<std::uint16_t>(static_cast<int>(value * 100.0) & 0xffff), true};
    case kPvGpio: return {value != 0.0 ? 1.0 : 0.0, 0, true};
    default: return {value, 0, true};
    }
}

const BoardSpec* findBoard(const std::vector<BoardSpec>& boards, const BoardSlot& slot)
{
    const auto found =
        std::find_if(boards.begin(), boards.end(), [&](const BoardSpec& spec) { return spec.slot == slot; });
    return found == boards.end() ? nullptr : &*found;
}

// The ACB's channels the built-in coupling drives, by name.
struct NamedValue
{
    const char* table;
    const char* channel;
    double value;
};

// Nominal values, each well inside its window (the driver republishes only
// moves beyond its hysteresis, so tests step away from these by more).
constexpr NamedValue kAcbDefaults[] = {
    {"adc", "TEMP_ACB", 35.0},
    {"adc", "P5V", 5.0},
    {"adc", "P5V_FPGA", 5.0},
    {"adc", "P3V5", 3.5},
    {"adc", "P12V_SWITCHED", 12.0},
    {"adc", "P6V", 6.0},
    {"adc", "P1V8_PL", 1.8},
    {"adc", "M6V", -6.0},
    {"gpio", "INTERLOCK_GR0_CNTR", 1.0},
    {"gpio", "INTERLOCK_GR1_CNTR", 1.0},
    {"gpio", "OPERATE_STANDBY_CONT", 1.0},
    {"gpio", "MUTE_ENABLE_CONT", 0.0},
    {"gpio", "PWR_OK1", 1.0},
    {"gpio", "EXCREG_RF_INHIBIT_MOD", 0.0},
    {"gpio", "EXCREG_RF_INHIBIT_EXT_SYSTEM_ERROR", 0.0},
    {"gpio", "EXCREG_CNTR_ACTIV_SYSTEM", 0.0},
    {"gpio", "EXCREG_SW_SYSTEM_ERROR", 0.0},
    {"gpio", "EXCREG_ERRORSTATE_ACTIV", 0.0},
    {"gpio", "EXCREG_EXCEPTION_OCCURED", 0.0},
    {"gpio", "EXCSTAT_RF_INHIBIT_01", 0.0},
    {"gpio", "EXCSTAT_RF_INHIBIT_23", 0.0},
};

// The supply voltage once the relay is on: the middle of 20-24 V, of
// 35.1-45.7 V for AB.
constexpr double kSupplyOn = 22.0;
constexpr double kSupplyOnAb = 40.4;

// ACB outputs of the fans and the PAB's relay.
constexpr unsigned kAcbFanSupply = 10;
constexpr unsigned kAcbFanPoti = 2;
constexpr double kAcbFanPotiStopped = 1023.0;
constexpr unsigned kPabRelay = 2;
constexpr unsigned kPabDrainSwitch = 0;

// The FG boards: the main amplifier's hardware type and its Vdd switch
// (GPIO output 0, set: Vdd off), the preamplifiers' types (F and FG are
// one board).
constexpr unsigned kMainAmpFg = 7;
constexpr unsigned kMainAmpFgVdd1Off = 0;
constexpr unsigned kPreAmpF = 5;
constexpr unsigned kPreAmpFg = 6;

// An FG main amplifier's filtered rails, each in the middle of the window
// the RF sequence checks, once its supply's relay is on.
constexpr NamedValue kFgMainRails[] = {
    {"adc", "m5V_FILT_MON", -5.0},
    {"adc", "m3V5_FILT_MON", -3.5},
    {"adc", "p5V_FILT_MON", 5.0},
    {"adc", "p3V5_MON", 3.5},
};

// With the relay and the drain switch on and Vdd switched on: Vdd, the
// switched supply just below it (inside its tracking window of 0.5 V) and
// the pre-driver supply.
constexpr NamedValue kFgMainVdd[] = {
    {"adc", "VDD_MON", 28.0},
    {"adc", "VDD_SW_MON", 27.9},
    {"adc", "V_PRE_MON", 15.0},
};
constexpr Milliseconds kFgVddOnDelay{40};
// Vdd's capacitors discharge slowly once it is switched off.
constexpr Milliseconds kFgVddOffDelay{1000};

// An FG preamplifier's drain supply: the unit's supply voltage with the
// relay on, the main amplifier's Vdd once that is on.
constexpr double kFgPreSupply = 22.0;
constexpr double kFgPreVdd = 28.0;

} // namespace

class Plant::Impl
{
public:
    Impl(const Scenario& scenario, std::shared_ptr<IClock> clock);

    const std::vector<BoardSpec>& boards() const { return m_boards; }
    const Options& options() const { return m_options; }

    void set(const Signal& signal, double value);
    void addEvent(const Event& event);
    void addFault(const SignalFault& fault);
    void clearFaults(const std::optional<Signal>& signal);
    std::vector<SignalState> dump() const;
    std::optional<ChannelValue> value(const Signal& signal) const;
    Milliseconds sinceStart() const
    {
        return std::chrono::duration_cast<Milliseconds>(m_clock->now() - m_start);
    }
    void outputs(const BoardSlot& board, const std::vector<OutputValues>& values, std::optional<TimePoint> now);
    void apply(const BoardSlot& board, TimePoint now, IBoardContext& ctx);

private:
    Driven& _driven(const Signal& signal);
    void _builtIn(std::map<Signal, double>& defaults, std::map<Signal, std::vector<Rule>>& rules) const;
    void _builtInFg(std::map<Signal, std::vector<Rule>>& rules) const;
    Signal _named(const BoardSlot& board, const char* table, const char* channel) const;
    /// Applies the events due at `now` (each at its own time).
    void _advance(TimePoint now);
    double _at(const Driven& driven, TimePoint t) const;
    double _output(const Output& output) const;
    bool _holds(const Output& output) const;
    bool _holds(const Rule& rule) const;
    void _evaluate(Driven& driven, TimePoint t);
    SignalState _state(const Signal& signal, const Driven& driven, TimePoint now) const;
    /// The signals with the events due at `now` applied, the plant as it
    /// stands left alone.
    std::map<Signal, Driven> _due(TimePoint now) const;

    const std::vector<BoardSpec> m_boards;
    const std::shared_ptr<IClock> m_clock;
    const TimePoint m_start;
    Options m_options;

    // Guards everything below; taken after the engine's lock on the models'
    // side, never the other way round (the plant never calls the engine).
    mutable std::mutex m_mutex;
    std::map<Signal, Driven> m_signals;
    std::vector<Rule> m_rules;
    // Due events by time after the start; equal times keep their order.
    std::multimap<Milliseconds, Event> m_events;
    std::map<BoardSlot, std::map<std::string, std::vector<double>>> m_outputs;
    std::optional<std::mt19937> m_noise;
};

Plant::Impl::Impl(const Scenario& scenario, std::shared_ptr<IClock> clock)
    : m_boards(scenario.boards), m_clock(std::move(clock)), m_start(m_clock->now())
{
    PlantSpec spec;
    if (scenario.plant) {
        spec = parsePlant(*scenario.plant, m_boards);
    }
    m_options = spec.options;
    std::map<Signal, double> defaults;
    std::map<Signal, std::vector<Rule>> rules;
    _builtIn(defaults, rules);
    for (const auto& [signal, value] : spec.defaults) {
        defaults[signal] = value;
    }
    // The scenario's rules of a signal replace all its built-in ones and
    // keep their own order.
    std::map<Signal, std::vector<Rule>> scenarioRules;
    for (const auto& rule : spec.rules) {
        scenarioRules[rule.signal].push_back(rule);
    }
    for (auto& [signal, levels] : scenarioRules) {
        rules[signal] = std::move(levels);
    }
    for (auto& [signal, levels] : rules) {
        Driven& driven = _driven(signal);
        driven.track = Track{levels.front().off, levels.front().off, m_start, Milliseconds(0), false};
        for (auto& rule : levels) {
            driven.rules.push_back(m_rules.size());
            m_rules.push_back(std::move(rule));
        }
    }
    for (const auto& [signal, value] : defaults) {
        _driven(signal).track = Track{value, value, m_start, Milliseconds(0), false};
    }
    for (const auto& event : spec.events) {
        m_events.emplace(event.at, event);
    }
    if (m_options.noiseSeed) {
        m_noise.emplace(*m_options.noiseSeed);
    }
}

Signal Plant::Impl::_named(const BoardSlot& board, const char* table, const char* channel) const
{
    return resolveSignal(m_boards, toString(board), table, channel);
}

void Plant::Impl::_builtIn(std::map<Signal, double>& defaults, std::map<Signal, std::vector<Rule>>& rules) const
{
    const BoardSpec* acb = findBoard(m_boards, BoardSlot::acb());
    if (acb == nullptr || acb->hwType != 1) {
        return;
    }
    for (const auto& named : kAcbDefaults) {
        defaults[_named(BoardSlot::acb(), named.table, named.channel)] = named.value;
    }
    for (const char* tacho : {"TACHO_FAN_0", "TACHO_FAN_1"}) {
        Rule rule;
        // The potentiometer sets the fans' speed from full (0) down to
        // stopped (kAcbFanPotiStopped).
        rule.when = {{BoardSlot::acb(), "gpio", kAcbFanSupply}};
        rule.unless = {{BoardSlot::acb(), "poti", kAcbFanPoti, kAcbFanPotiStopped}};
        rule.signal = _named(BoardSlot::acb(), "gpio", tacho);
        rule.delay = m_options.fanSpinUp;
        rules[rule.signal] = {rule};
    }
    const char* const supplies[] = {"VDD_NT0", "VDD_NT1"};
    for (unsigned bus = 0; bus < 2; ++bus) {
        const Signal signal = _named(BoardSlot::acb(), "adc", supplies[bus]);
        if (findBoard(m_boards, BoardSlot::pab(bus)) == nullptr) {
            defaults[signal] = 0.0;
            continue;
        }
        Rule rule;
        rule.when = {{BoardSlot::pab(bus), "gpio", kPabRelay}};
        rule.signal = signal;
        rule.on = m_options.ab ? kSupplyOnAb : kSupplyOn;
        rule.off = 0.0;
        rule.delay = m_options.supplyDelay;
        rules[signal] = {rule};
    }
    _builtInFg(rules);
}

void Plant::Impl::_builtInFg(std::map<Signal, std::vector<Rule>>& rules) const
{
    // The unit's supply: its first PAB. Without one the FG boards keep their
    // models' values.
    const auto supply = std::find_if(m_boards.begin(), m_boards.end(),
                                     [](const BoardSpec& spec) { return spec.slot.major == kMajorPab; });
    if (supply == m_boards.end()) {
        return;
    }
    const Output relay{supply->slot, "gpio", kPabRelay};
    const Output drain{supply->slot, "gpio", kPabDrainSwitch};
    std::map<unsigned, BoardSlot> mainOnBus;
    for (const BoardSpec& board : m_boards) {
        if (board.slot.major != kMajorAmp || board.hwType != kMainAmpFg) {
            continue;
        }
        mainOnBus.emplace(board.slot.bus, board.slot);
        for (const auto& rail : kFgMainRails) {
            Rule rule;
            rule.when = {relay};
            rule.signal = _named(board.slot, rail.table, rail.channel);
            rule.on = rail.value;
            rule.delay = m_options.supplyDelay;
            rules[rule.signal] = {rule};
        }
        for (const auto& vdd : kFgMainVdd) {
            Rule rule;
            rule.when = {relay, drain};
            rule.unless = {{board.slot, "gpio", kMainAmpFgVdd1Off}};
            rule.signal = _named(board.slot, vdd.table, vdd.channel);
            rule.on = vdd.value;
            rule.delay = kFgVddOnDelay;
            rule.offDelay = kFgVddOffDelay;
            rules[rule.signal] = {rule};
        }
    }
    for (const BoardSpec& board : m_boards) {
        if (board.slot.major != kMajorAmp || (board.hwType != kPreAmpFg && board.hwType != kPreAmpF)) {
            continue;
        }
        const Signal signal = _named(board.slot, "adc", "PRE_VDD_MON");
        std::vector<Rule> levels;
        // Fed by the main amplifier on its bus, when there is one.
        if (const auto main = mainOnBus.find(board.slot.bus); main != mainOnBus.end()) {
            Rule vdd;
            vdd.when = {relay, drain};
            vdd.unless = {{main->second, "gpio", kMainAmpFgVdd1Off}};
            vdd.signal = signal;
            vdd.on = kFgPreVdd;
            vdd.delay = kFgVddOnDelay;
            vdd.offDelay = kFgVddOffDelay;
            levels.push_back(vdd);
        }
        Rule supplied;
        supplied.when = {relay};
        supplied.signal = signal;
        supplied.on = kFgPreSupply;
        supplied.delay = m_options.supplyDelay;
        levels.push_back(supplied);
        rules[signal] = levels;
    }
}

Driven& Plant::Impl::_driven(const Signal& signal)
{
    const auto found = m_signals.find(signal);
    if (found != m_signals.end()) {
        return found->second;
    }
    const BoardSpec* board = findBoard(m_boards, signal.board);
    const auto table = board != nullptr ? channels::find(signal.board.major, board->hwType, signal.table)
                                        : std::nullopt;
    if (!table || signal.channel >= table->names.size()) {
        TARVEL_THROW(tarvel::system::LogicError, toString(signal.board) + " table \"" + signal.table +
                                                     "\" channel " + std::to_string(signal.channel) +
                                                     " is no channel of a present board");
    }
    Driven& driven = m_signals[signal];
    driven.dataType = table->dataType;
    return driven;
}

void Plant::Impl::_advance(TimePoint now)
{
    while (!m_events.empty() && m_start + m_events.begin()->first <= now) {
        const Event& event = m_events.begin()->second;
        Driven& driven = _driven(event.signal);
        driven.track = Track{event.value, event.value, m_start + event.at, Milliseconds(0), false};
        m_events.erase(m_events.begin());
    }
}

double Plant::Impl::_at(const Driven& driven, TimePoint t) const
{
    const Track& track = *driven.track;
    TimePoint start = track.start;
    if (track.byRule && driven.delayFault) {
        start += *driven.delayFault;
    }
    if (t < start) {
        return track.from;
    }
    if (track.ramp.count() > 0 && t < start + track.ramp) {
        const double done = std::chrono::duration<double>(t - start) / std::chrono::duration<double>(track.ramp);
        return track.from + (track.to - track.from) * done;
    }
    return track.to;
}

double Plant::Impl::_output(const Output& output) const
{
    const auto board = m_outputs.find(output.board);
    if (board == m_outputs.end()) {
        return 0.0;
    }
    const auto kind = board->second.find(output.kind);
    if (kind == board->second.end() || output.index >= kind->second.size()) {
        return 0.0;
    }
    return kind->second[output.index];
}

bool Plant::Impl::_holds(const Output& output) const
{
    const double value = _output(output);
    return output.atLeast ? value >= *output.atLeast : value != 0.0;
}

bool Plant::Impl::_holds(const Rule& rule) const
{
    const auto holds = [this](const Output& output) { return _holds(output); };
    return std::all_of(rule.when.begin(), rule.when.end(), holds) &&
           std::none_of(rule.unless.begin(), rule.unless.end(), holds);
}

void Plant::Impl::_evaluate(Driven& driven, TimePoint t)
{
    const auto held = std::find_if(driven.rules.begin(), driven.rules.end(),
                                   [this](std::size_t index) { return _holds(m_rules[index]); });
    const std::optional<std::size_t> level =
        held == driven.rules.end() ? std::nullopt : std::optional<std::size_t>(*held);
    if (level == driven.level) {
        return;
    }
    const Rule& rule = m_rules[level ? *level : driven.lastLevel];
    const double from = driven.track ? _at(driven, t) : rule.off;
    driven.track = Track{from, level ? rule.on : rule.off, t + (level ? rule.delay : rule.offDelay),
                         rule.shape == Shape::Ramp ? rule.ramp : Milliseconds(0), true};
    driven.level = level;
    if (level) {
        driven.lastLevel = *level;
    }
}

void Plant::Impl::set(const Signal& signal, double value)
{
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock->now();
    _advance(now);
    _driven(signal).track = Track{value, value, now, Milliseconds(0), false};
}

void Plant::Impl::addEvent(const Event& event)
{
    std::lock_guard lock(m_mutex);
    _driven(event.signal);
    m_events.emplace(event.at, event);
}

void Plant::Impl::addFault(const SignalFault& fault)
{
    std::lock_guard lock(m_mutex);
    Driven& driven = _driven(fault.signal);
    switch (fault.kind) {
    case FaultKind::Delay: driven.delayFault = fault.delay; break;
    case FaultKind::Stuck: driven.stuck = fault.value; break;
    case FaultKind::Missing: driven.missing = true; break;
    }
}

void Plant::Impl::clearFaults(const std::optional<Signal>& signal)
{
    std::lock_guard lock(m_mutex);
    for (auto& [at, driven] : m_signals) {
        if (!signal || at == *signal) {
            driven.delayFault.reset();
            driven.stuck.reset();
            driven.missing = false;
        }
    }
}

SignalState Plant::Impl::_state(const Signal& signal, const Driven& driven, TimePoint now) const
{
    SignalState state;
    state.signal = signal;
    state.name = channelName(m_boards, signal);
    if (driven.stuck) {
        state.value = *driven.stuck;
    } else if (driven.track) {
        state.value = _at(driven, now);
    } else {
        state.value = driven.seen;
    }
    if (state.value && driven.dataType == kPvGpio) {
        state.value = *state.value != 0.0 ? 1.0 : 0.0;
    }
    state.valid = !driven.missing;
    if (driven.delayFault) {
        state.faults.push_back({signal, FaultKind::Delay, *driven.delayFault, 0.0});
    }
    if (driven.stuck) {
        state.faults.push_back({signal, FaultKind::Stuck, Milliseconds(0), *driven.stuck});
    }
    if (driven.missing) {
        state.faults.push_back({signal, FaultKind::Missing, Milliseconds(0), 0.0});
    }
    return state;
}

std::map<Signal, Driven> Plant::Impl::_due(TimePoint now) const
{
    // Events due but not yet applied show as they will go out.
    auto copy = m_signals;
    for (const auto& [at, event] : m_events) {
        if (m_start + at <= now) {
            copy[event.signal].track = Track{event.value, event.value, m_start + at, Milliseconds(0), false};
        }
    }
    return copy;
}

std::vector<SignalState> Plant::Impl::dump() const
{
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock->now();
    std::vector<SignalState> states;
    for (const auto& [signal, driven] : _due(now)) {
        states.push_back(_state(signal, driven, now));
    }
    return states;
}

std::optional<ChannelValue> Plant::Impl::value(const Signal& signal) const
{
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock->now();
    const auto signals = _due(now);
    const auto found = signals.find(signal);
    if (found == signals.end()) {
        return std::nullopt;
    }
    const SignalState state = _state(signal, found->second, now);
    if (!state.value) {
        return std::nullopt;
    }
    ChannelValue value = channelValue(found->second.dataType, *state.value);
    value.valid = state.valid;
    return value;
}

void Plant::Impl::outputs(const BoardSlot& board, const std::vector<OutputValues>& values,
                          std::optional<TimePoint> now)
{
    std::lock_guard lock(m_mutex);
    const TimePoint t = now ? *now : m_clock->now();
    _advance(t);
    auto& stored = m_outputs[board];
    for (const auto& output : values) {
        stored[output.kind] = output.values;
    }
    const auto watches = [&board](const Rule& rule) {
        const auto onBoard = [&board](const Output& o) { return o.board == board; };
        return std::any_of(rule.when.begin(), rule.when.end(), onBoard) ||
               std::any_of(rule.unless.begin(), rule.unless.end(), onBoard);
    };
    for (auto& [signal, driven] : m_signals) {
        if (std::any_of(driven.rules.begin(), driven.rules.end(),
                        [&](std::size_t index) { return watches(m_rules[index]); })) {
            _evaluate(driven, t);
        }
    }
}

void Plant::Impl::apply(const BoardSlot& board, TimePoint now, IBoardContext& ctx)
{
    std::lock_guard lock(m_mutex);
    _advance(now);
    for (auto it = m_signals.lower_bound(Signal{board, "", 0}); it != m_signals.end() && it->first.board == board;
         ++it) {
        const Signal& signal = it->first;
        Driven& driven = it->second;
        if (driven.stuck && !driven.track) {
            // Keep what the model had, for when the fault is cleared.
            const double model = ctx.processValue(signal.table, signal.channel).value;
            driven.track = Track{model, model, now, Milliseconds(0), false};
        }
        ChannelValue value;
        if (driven.stuck) {
            value = channelValue(driven.dataType, *driven.stuck);
        } else if (driven.track) {
            double v = _at(driven, now);
            if (m_noise && driven.dataType == kPvAdc && m_options.noiseAmplitude > 0.0) {
                // Spelt out rather than a standard distribution, whose
                // numbers differ between library versions.
                const double unit = static_cast<double>((*m_noise)()) / 4294967295.0;
                v += (2.0 * unit - 1.0) * m_options.noiseAmplitude;
            }
            value = channelValue(driven.dataType, v);
        } else {
            value = ctx.processValue(signal.table, signal.channel);
            value.valid = value.valid || driven.invalidated;
        }
        if (driven.missing) {
            value.valid = false;
        }
        driven.invalidated = driven.missing;
        driven.seen = value.value;
        ctx.setProcessValue(signal.table, signal.channel, value);
    }
}

Plant::Plant(const Scenario& scenario, std::shared_ptr<IClock> clock)
    : m_impl(std::make_unique<Impl>(scenario, std::move(clock)))
{
}

Plant::~Plant() = default;

const std::vector<BoardSpec>& Plant::boards() const
{
    return m_impl->boards();
}

const Options& Plant::options() const
{
    return m_impl->options();
}

void Plant::set(const Signal& signal, double value)
{
    m_impl->set(signal, value);
}

void Plant::addEvent(const Event& event)
{
    m_impl->addEvent(event);
}

void Plant::addFault(const SignalFault& fault)
{
    m_impl->addFault(fault);
}

void Plant::clearFaults()
{
    m_impl->clearFaults(std::nullopt);
}

void Plant::clearFaults(const Signal& signal)
{
    m_impl->clearFaults(signal);
}

std::vector<SignalState> Plant::dump() const
{
    return m_impl->dump();
}

std::optional<ChannelValue> Plant::value(const Signal& signal) const
{
    return m_impl->value(signal);
}

Milliseconds Plant::sinceStart() const
{
    return m_impl->sinceStart();
}

void Plant::outputs(const BoardSlot& board, const std::vector<OutputValues>& values,
                    std::optional<IClock::TimePoint> now)
{
    m_impl->outputs(board, values, now);
}

void Plant::apply(const BoardSlot& board, IClock::TimePoint now, IBoardContext& ctx)
{
    m_impl->apply(board, now, ctx);
}

} // namespace kxmbsim::plant
