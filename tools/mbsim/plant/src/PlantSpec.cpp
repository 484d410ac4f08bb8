/*
 * Turns the plant's JSON into typed values and rejects what does not fit the boards present. Each
 * parse function puts a Reader over the board list, parses the text strictly and checks the member
 * names before it reads the members. Signals pass through resolveSignal, which turns a channel's
 * number or name into a channel number that the board's table really has. The first error ends the
 * parse with an exception, so the caller gets a complete result or none.
 */
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include <json/json.h>

#include "Channels.h"
#include "kxmbsim/plant/Plant.h"
#include "tarvel/system/Exception.h"

namespace kxmbsim::plant {

namespace {

// Never returns, which lets callers end a branch with it and need no return value. With a path the
// text reads like "plant: rules[0].when[1]: ..."; an empty path leaves out that middle part.
[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    TARVEL_THROW(tarvel::system::LogicError, "plant: " + (path.empty() ? "" : path + ": ") + what);
}

// The result refers into the given list and is valid only as long as that list is unchanged.
const BoardSpec& presentBoard(const std::vector<BoardSpec>& boards, const BoardSlot& slot)
{
    const auto found =
        std::find_if(boards.begin(), boards.end(), [&](const BoardSpec& spec) { return spec.slot == slot; });
    if (found == boards.end()) {
        TARVEL_THROW(tarvel::system::LogicError, "no board at " + toString(slot));
    }
    return *found;
}

// The tables depend on the slot's major and the board's hardware type, so the board has to be
// found before the table can be looked up.
channels::ChannelTable tableOf(const std::vector<BoardSpec>& boards, const BoardSlot& slot, const std::string& table)
{
    const BoardSpec& spec = presentBoard(boards, slot);
    const auto found = channels::find(slot.major, spec.hwType, table);
    if (!found) {
        TARVEL_THROW(tarvel::system::LogicError, toString(slot) + " has no process-value table \"" + table + "\"");
    }
    return *found;
}

/// Reads one document of the plant's members; messages name the member's
/// path.
class Reader
{
public:
    // Keeps a reference to the board list, which must outlive the reader.
    explicit Reader(const std::vector<BoardSpec>& boards) : m_boards(boards) {}

    Json::Value parse(std::string_view text) const
    {
        Json::CharReaderBuilder builder;
        // Strict mode makes JsonCpp refuse comments, repeated keys and text after the document,
        // which its default settings let through or do not all report.
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
            // JsonCpp ends its messages with a line break, which would otherwise end up in the
            // exception's text.
            while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) {
                errors.pop_back();
            }
            fail("", "not JSON: " + errors);
        }
        return root;
    }

    // Call this before reading members: JsonCpp's isMember is meant for objects and throws on a
    // number or a list. Refusing unknown names also catches a misspelt optional member, such as
    // "offDelay" for "offDelayMs", which would otherwise quietly leave the default in place.
    void object(const Json::Value& value, const std::string& path, std::initializer_list<const char*> members) const
    {
        if (!value.isObject()) {
            fail(path, "expected an object");
        }
        for (const auto& name : value.getMemberNames()) {
            if (std::none_of(members.begin(), members.end(), [&](const char* m) { return name == m; })) {
                fail(path, "unknown member \"" + name + "\"");
            }
        }
    }

    // The test is needed because JsonCpp's const lookup gives a null value for an absent name, and
    // later checks would then complain about the type and not about the missing member.
    const Json::Value& member(const Json::Value& value, const std::string& path, const char* name) const
    {
        if (!value.isMember(name)) {
            fail(path, std::string("\"") + name + "\" is missing");
        }
        return value[name];
    }

    std::string text(const Json::Value& value, const std::string& path, const char* name) const
    {
        const Json::Value& item = member(value, path, name);
        if (!item.isString()) {
            fail(path, std::string("\"") + name + "\" must be a text");
        }
        return item.asString();
    }

    double real(const Json::Value& value, const std::string& path, const char* name) const
    {
        const Json::Value& item = member(value, path, name);
        if (!item.isNumeric() || !std::isfinite(item.asDouble())) {
            fail(path, std::string("\"") + name + "\" must be a number");
        }
        return item.asDouble();
    }

    // The default limit is the largest 32-bit number, so the final cast loses nothing.
    unsigned whole(const Json::Value& value, const std::string& path, const char* name,
                   unsigned max = 0xffffffffu) const
    {
        const Json::Value& item = member(value, path, name);
        // A number such as 5.0 counts as whole, since JsonCpp's isIntegral accepts a real without
        // a fraction. The sign is tested first because asLargestUInt throws on a negative number.
        // With a limit of 0xffff, 65535 passes and 65536 fails.
        if (!item.isIntegral() || item.asLargestInt() < 0 || item.asLargestUInt() > max) {
            fail(path, std::string("\"") + name + "\" must be a whole number from 0 to " + std::to_string(max));
        }
        return static_cast<unsigned>(item.asLargestUInt());
    }

    // The fallback is used only when the member is absent. One that is present must be a valid
    // whole number, even if it equals the default.
    Milliseconds ms(const Json::Value& value, const std::string& path, const char* name, Milliseconds otherwise) const
    {
        return value.isMember(name) ? Milliseconds(whole(value, path, name)) : otherwise;
    }

    BoardSlot board(const Json::Value& value, const std::string& path) const
    {
        try {
            // A slot text that does not parse is reported again through fail, so that the message
            // tells which member held it.
            return parseSlot(text(value, path, "board"));
        } catch (const tarvel::system::LogicError& e) {
            fail(path, tarvel::system::extractErrorMessage(e));
        }
    }

    /// "board", "table" and "channel" (a number or a name).
    Signal signal(const Json::Value& value, const std::string& path) const
    {
        Signal signal;
        signal.board = board(value, path);
        signal.table = text(value, path, "table");
        const Json::Value& channel = member(value, path, "channel");
        try {
            if (channel.isString()) {
                // A text may hold a name or digits, so "3" and 3 mean the same channel: the number
                // below is turned into digits and takes the same way through resolveSignal.
                return resolveSignal(m_boards, toString(signal.board), signal.table, channel.asString());
            }
            if (!channel.isIntegral() || channel.asLargestInt() < 0) {
                fail(path, "\"channel\" must be a name or a whole number");
            }
            return resolveSignal(m_boards, toString(signal.board), signal.table,
                                 std::to_string(channel.asLargestUInt()));
        } catch (const tarvel::system::LogicError& e) {
            // The messages of resolveSignal name the board and table but not the place in the
            // document, so the path is added here.
            fail(path, tarvel::system::extractErrorMessage(e));
        }
    }

    Output output(const Json::Value& value, const std::string& path) const
    {
        object(value, path, {"board", "output", "index", "atLeast"});
        Output output;
        output.board = board(value, path);
        output.kind = text(value, path, "output");
        // These are the kinds that the coupled models report. A kind added there must also be
        // added here before a rule can use it.
        static const char* const kinds[] = {"gpio", "register", "poti", "dac"};
        if (std::none_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return output.kind == k; })) {
            fail(path, "\"output\" must be gpio, register, poti or dac");
        }
        // The index is held only to this range; it is not compared with the number of outputs the
        // board has.
        output.index = whole(value, path, "index", 0xffff);
        if (value.isMember("atLeast")) {
            output.atLeast = real(value, path, "atLeast");
        }
        try {
            // Called only for its exception, which stops a rule from waiting on a board that is
            // not there.
            presentBoard(m_boards, output.board);
        } catch (const tarvel::system::LogicError& e) {
            fail(path, tarvel::system::extractErrorMessage(e));
        }
        return output;
    }

    // Reads one rule: "when" needs at least one output, while "unless" may be absent or empty.
    // Left out, "off" is 0, the delays and the ramp time are 0 ms and the shape is a step.
    Rule rule(const Json::Value& value, const std::string& path) const
    {
        object(value, path,
               {"when", "unless", "board", "table", "channel", "on", "off", "delayMs", "offDelayMs", "shape",
                "rampMs"});
        Rule rule;
        const Json::Value& when = member(value, path, "when");
        if (!when.isArray() || when.empty()) {
            fail(path, "\"when\" must be a list of at least one output");
        }
        for (Json::ArrayIndex i = 0; i < when.size(); ++i) {
            // The path grows with each level, so a bad second output of the first rule is reported
            // at rules[0].when[1].
            rule.when.push_back(output(when[i], path + ".when[" + std::to_string(i) + "]"));
        }
        if (value.isMember("unless")) {
            const Json::Value& unless = value["unless"];
            if (!unless.isArray()) {
                fail(path, "\"unless\" must be a list of outputs");
            }
            for (Json::ArrayIndex i = 0; i < unless.size(); ++i) {
                rule.unless.push_back(output(unless[i], path + ".unless[" + std::to_string(i) + "]"));
            }
        }
        rule.signal = signal(value, path);
        rule.on = real(value, path, "on");
        rule.off = value.isMember("off") ? real(value, path, "off") : 0.0;
        rule.delay = ms(value, path, "delayMs", Milliseconds(0));
        rule.offDelay = ms(value, path, "offDelayMs", Milliseconds(0));
        const std::string shape = value.isMember("shape") ? text(value, path, "shape") : "step";
        // "step" assigns nothing and leaves the shape that a new Rule starts with; any text other
        // than these two is refused.
        if (shape == "ramp") {
            rule.shape = Shape::Ramp;
        } else if (shape != "step") {
            fail(path, "\"shape\" must be step or ramp");
        }
        rule.ramp = ms(value, path, "rampMs", Milliseconds(0));
        return rule;
    }

    std::pair<Signal, double> signalValue(const Json::Value& value, const std::string& path) const
    {
        object(value, path, {"board", "table", "channel", "value"});
        return {signal(value, path), real(value, path, "value")};
    }

    Signal signalOnly(const Json::Value& value, const std::string& path) const
    {
        object(value, path, {"board", "table", "channel"});
        return signal(value, path);
    }

    Event event(const Json::Value& value, const std::string& path) const
    {
        object(value, path, {"atMs", "board", "table", "channel", "value"});
        Event event;
        event.at = Milliseconds(whole(value, path, "atMs"));
        event.signal = signal(value, path);
        event.value = real(value, path, "value");
        return event;
    }

    // The kind decides which further member is required: delayMs for a delay, value for a stuck
    // signal and neither for a missing one. The fields that do not belong to the kind keep the
    // defaults of SignalFault.
    SignalFault fault(const Json::Value& value, const std::string& path) const
    {
        object(value, path, {"board", "table", "channel", "kind", "value", "delayMs"});
        SignalFault fault;
        fault.signal = signal(value, path);
        const std::string kind = text(value, path, "kind");
        if (kind == "delay") {
            fault.kind = FaultKind::Delay;
            fault.delay = Milliseconds(whole(value, path, "delayMs"));
        } else if (kind == "stuck") {
            fault.kind = FaultKind::Stuck;
            fault.value = real(value, path, "value");
        } else if (kind == "missing") {
            fault.kind = FaultKind::Missing;
        } else {
            fail(path, "\"kind\" must be delay, stuck or missing");
        }
        // A member of another kind would silently do nothing.
        if ((fault.kind != FaultKind::Delay && value.isMember("delayMs")) ||
            (fault.kind != FaultKind::Stuck && value.isMember("value"))) {
            fail(path, "a " + kind + " fault takes no " + (value.isMember("value") ? "\"value\"" : "\"delayMs\""));
        }
        return fault;
    }

    Options options(const Json::Value& value, const std::string& path) const
    {
        object(value, path, {"ab", "supplyDelayMs", "fanSpinUpMs", "noise", "switchPorts"});
        // Starts from the defaults of Options and replaces just the members that are given, so an
        // empty object yields the defaults.
        Options options;
        if (value.isMember("ab")) {
            if (!value["ab"].isBool()) {
                fail(path, "\"ab\" must be true or false");
            }
            options.ab = value["ab"].asBool();
        }
        options.supplyDelay = ms(value, path, "supplyDelayMs", options.supplyDelay);
        options.fanSpinUp = ms(value, path, "fanSpinUpMs", options.fanSpinUp);
        if (value.isMember("noise")) {
            // Once "noise" is present, both its seed and its amplitude are required. An amplitude
            // of 0 is allowed.
            const Json::Value& noise = value["noise"];
            const std::string at = path + ".noise";
            object(noise, at, {"seed", "amplitude"});
            options.noiseSeed = whole(noise, at, "seed");
            options.noiseAmplitude = real(noise, at, "amplitude");
            if (options.noiseAmplitude < 0.0) {
                fail(at, "\"amplitude\" must not be negative");
            }
        }
        if (value.isMember("switchPorts")) {
            const Json::Value& ports = value["switchPorts"];
            // The size has to match before the loop, which uses the position in the list as the
            // index into the fixed array of ports.
            if (!ports.isArray() || ports.size() != options.switchPorts.size()) {
                fail(path, "\"switchPorts\" must be a list of two texts");
            }
            for (Json::ArrayIndex port = 0; port < ports.size(); ++port) {
                const Json::Value& kind = ports[port];
                // Comparing the JSON value itself also covers an entry that is not a text: it
                // equals neither word and ends in the error below.
                if (kind == "mirrored") {
                    options.switchPorts[port] = Options::SwitchPort::Mirrored;
                } else if (kind == "latching") {
                    options.switchPorts[port] = Options::SwitchPort::Latching;
                } else {
                    fail(path + ".switchPorts[" + std::to_string(port) + "]", "must be mirrored or latching");
                }
            }
        }
        return options;
    }

    // Item cannot be deduced from the arguments, so callers name it. An absent list gives an empty
    // result, but one that is present and not an array is an error. The name doubles as the start
    // of each item's path, as in events[2], which is passed to read along with the item.
    template <typename Item, typename Read>
    std::vector<Item> list(const Json::Value& root, const char* name, Read read) const
    {
        std::vector<Item> items;
        if (!root.isMember(name)) {
            return items;
        }
        const Json::Value& value = root[name];
        if (!value.isArray()) {
            fail(name, "expected a list");
        }
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            items.push_back(read(value[i], std::string(name) + "[" + std::to_string(i) + "]"));
        }
        return items;
    }

private:
    const std::vector<BoardSpec>& m_boards;
};

} // namespace

// Works from plain texts, so it serves the reader and other callers alike. A channel's number is
// its position in the table's list of names: with names {"a","b","c"}, both "b" and "1" give
// channel 1.
Signal resolveSignal(const std::vector<BoardSpec>& boards, const std::string& board, const std::string& table,
                     const std::string& channel)
{
    Signal signal;
    signal.board = parseSlot(board);
    signal.table = table;
    const channels::ChannelTable found = tableOf(boards, signal.board, table);
    // Up to five digits are taken as a number, which keeps stoul well within range. Digits win
    // over a name of the same spelling. Longer digits, such as 100000, are looked up as a name and
    // reported as an unknown channel.
    const bool number = !channel.empty() && channel.size() <= 5 && channel.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
        signal.channel = static_cast<unsigned>(std::stoul(channel));
    } else {
        const auto name = std::find(found.names.begin(), found.names.end(), channel);
        if (name == found.names.end()) {
            TARVEL_THROW(tarvel::system::LogicError,
                         toString(signal.board) + " table \"" + table + "\" has no channel \"" + channel + "\"");
        }
        signal.channel = static_cast<unsigned>(name - found.names.begin());
    }
    // A channel found by name always passes; this is for numbers. In a table of 8 channels the
    // last is 7, and asking for 8 gives "has 8 channels, not 9", as the message counts channels
    // and not indexes.
    if (signal.channel >= found.names.size()) {
        TARVEL_THROW(tarvel::system::LogicError, toString(signal.board) + " table \"" + table + "\" has " +
                                                     std::to_string(found.names.size()) + " channels, not " +
                                                     std::to_string(signal.channel + 1));
    }
    return signal;
}

// The way back from resolveSignal, but without exceptions: an absent board, an unknown table or a
// channel past the end gives an empty name.
std::string channelName(const std::vector<BoardSpec>& boards, const Signal& signal)
{
    const auto found = std::find_if(boards.begin(), boards.end(),
                                    [&](const BoardSpec& spec) { return spec.slot == signal.board; });
    if (found == boards.end()) {
        return {};
    }
    const auto table = channels::find(signal.board.major, found->hwType, signal.table);
    return table && signal.channel < table->names.size() ? table->names[signal.channel] : "";
}

// Each section may be left out, so an empty object is a valid plant with default options and no
// defaults, rules or events. The sections are read in the order options, defaults, rules, events,
// which decides the error reported when several are wrong.
PlantSpec parsePlant(std::string_view json, const std::vector<BoardSpec>& boards)
{
    const Reader reader(boards);
    const Json::Value root = reader.parse(json);
    reader.object(root, "", {"defaults", "rules", "options", "events"});
    PlantSpec spec;
    if (root.isMember("options")) {
        spec.options = reader.options(root["options"], "options");
    }
    spec.defaults = reader.list<std::pair<Signal, double>>(
        root, "defaults", [&](const Json::Value& v, const std::string& p) { return reader.signalValue(v, p); });
    spec.rules = reader.list<Rule>(root, "rules",
                                   [&](const Json::Value& v, const std::string& p) { return reader.rule(v, p); });
    spec.events = reader.list<Event>(root, "events",
                                     [&](const Json::Value& v, const std::string& p) { return reader.event(v, p); });
    return spec;
}

// This and the functions below read a single item that is the whole document. They pass an empty
// path, so their messages name the member alone.
SignalFault parseSignalFault(std::string_view json, const std::vector<BoardSpec>& boards)
{
    const Reader reader(boards);
    return reader.fault(reader.parse(json), "");
}

Event parseEvent(std::string_view json, const std::vector<BoardSpec>& boards)
{
    const Reader reader(boards);
    return reader.event(reader.parse(json), "");
}

Signal parseSignal(std::string_view json, const std::vector<BoardSpec>& boards)
{
    const Reader reader(boards);
    // Goes through signalOnly and not signal, since signal does not check for unknown members
    // itself and would let a stray "value" pass.
    return reader.signalOnly(reader.parse(json), "");
}

std::pair<Signal, double> parseSignalValue(std::string_view json, const std::vector<BoardSpec>& boards)
{
    const Reader reader(boards);
    return reader.signalValue(reader.parse(json), "");
}

} // namespace kxmbsim::plant
