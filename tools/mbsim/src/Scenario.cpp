/*
 * Turns JSON text into scenarios, faults, answers and process values, and gives up at the first
 * member it does not accept. Each parse function builds a short-lived Reader, which parses the
 * text strictly and then walks the values from the outside in, handing the path of each member
 * down so that a failure can name it. loadScenario reads the file first and passes on its folder,
 * from which relative image paths start. Content refused by fail throws LogicError, a file that
 * cannot be opened RuntimeError.
 */
#include "kxmbsim/Scenario.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <memory>
#include <sstream>

#include <json/json.h>

#include "StrictJson.h"
#include "tarvel/system/Exception.h"

namespace kxmbsim {

namespace {

/// Reads the members of one scenario document; every message names the
/// origin (file) and the member's path in it.
class Reader
{
public:
    Reader(std::string origin, std::string baseDir) : m_origin(std::move(origin)), m_baseDir(std::move(baseDir)) {}

    // Joins origin, place and reason with colons and throws. The checks rely on it not returning,
    // since the code after them uses the value without testing again. An empty path stands for the
    // whole document and leaves the place out.
    [[noreturn]] void fail(const std::string& path, const std::string& what) const
    {
        // A member of a single object read on its own (a fault from the
        // control socket) has a path that starts with its ".".
        const std::string place = path.starts_with('.') ? path.substr(1) : path;
        TARVEL_THROW(tarvel::system::LogicError, m_origin + ": " + (place.empty() ? "" : place + ": ") + what);
    }

    Json::Value parse(std::string_view text) const
    {
        std::string errors;
        auto root = parseStrictJson(text, &errors);
        if (!root) {
            fail("", "not JSON: " + errors);
        }
        return *root;
    }

    // Refuses member names outside the list, so a misspelt optional member such as "delayMS" is an
    // error and does not silently leave a default in force. Required members are for the caller to
    // check. A newly supported member must be added to the caller's list as well as read there.
    void object(const Json::Value& value, const std::string& path, std::initializer_list<const char*> members) const
    {
        if (!value.isObject()) {
            fail(path, "expected an object");
        }
        for (const auto& name : value.getMemberNames()) {
            bool known = false;
            for (const char* member : members) {
                known = known || name == member;
            }
            if (!known) {
                fail(path, "unknown member \"" + name + "\"");
            }
        }
    }

    // The result refers into the given value, so it lives only as long as that document.
    const Json::Value& array(const Json::Value& value, const std::string& path) const
    {
        if (!value.isArray()) {
            fail(path, "expected an array");
        }
        return value;
    }

    // Takes what jsoncpp counts as integral: 3.0 passes as 3, while 3.5 and "3" fail. The sign is
    // tested before the unsigned read, which jsoncpp refuses for a negative value. With a max of
    // 3, -1 fails the second test and 4 the third.
    unsigned number(const Json::Value& value, const std::string& path,
                    unsigned max = std::numeric_limits<unsigned>::max()) const
    {
        if (!value.isIntegral() || value.asLargestInt() < 0 || value.asLargestUInt() > max) {
            fail(path, "expected a whole number from 0 to " + std::to_string(max));
        }
        return static_cast<unsigned>(value.asLargestUInt());
    }

    double real(const Json::Value& value, const std::string& path) const
    {
        if (!value.isNumeric()) {
            fail(path, "expected a number");
        }
        return value.asDouble();
    }

    bool boolean(const Json::Value& value, const std::string& path) const
    {
        if (!value.isBool()) {
            fail(path, "expected true or false");
        }
        return value.asBool();
    }

    std::string text(const Json::Value& value, const std::string& path) const
    {
        if (!value.isString()) {
            fail(path, "expected a text");
        }
        return value.asString();
    }

    std::vector<std::string> texts(const Json::Value& value, const std::string& path) const
    {
        std::vector<std::string> result;
        // The array check sits in the loop condition, so it runs before any element is touched. An
        // empty array gives an empty list.
        for (Json::ArrayIndex i = 0; i < array(value, path).size(); ++i) {
            result.push_back(text(value[i], path + "[" + std::to_string(i) + "]"));
        }
        return result;
    }

    // parseSlot knows neither the document nor the member, so its message is caught here and
    // thrown again with both in front.
    BoardSlot slot(const Json::Value& value, const std::string& path) const
    {
        const std::string written = text(value, path);
        try {
            return parseSlot(written);
        } catch (const tarvel::system::LogicError& e) {
            fail(path, tarvel::system::extractErrorMessage(e));
        }
    }

    /// "amp 1.2", or {"major": 3, "hwType": 7, "bus": 1, "module": 2} with
    /// any of the members.
    BoardMatch boardMatch(const Json::Value& value, const std::string& path) const
    {
        // The text form must name a real board place, as slot validates it. The object form checks
        // the range of each member but not whether they fit together, and a member left out keeps
        // the value of a fresh BoardMatch.
        if (value.isString()) {
            return BoardMatch::of(slot(value, path));
        }
        object(value, path, {"major", "hwType", "bus", "module"});
        BoardMatch match;
        if (value.isMember("major")) {
            match.major = number(value["major"], path + ".major", 0xff);
        }
        if (value.isMember("hwType")) {
            match.hwType = number(value["hwType"], path + ".hwType", 0xff);
        }
        if (value.isMember("bus")) {
            match.bus = number(value["bus"], path + ".bus", 3);
        }
        if (value.isMember("module")) {
            match.module = number(value["module"], path + ".module", 3);
        }
        return match;
    }

    /// "01 02 ff" or "0102ff".
    std::vector<std::uint8_t> hexBytes(const Json::Value& value, const std::string& path) const
    {
        const std::string written = text(value, path);
        std::string digits;
        // Blanks are dropped before the digits are paired, so they need not fall between bytes: "0
        // 1f f" becomes 01 ff. Other white space is refused, and an empty text gives no bytes.
        for (const char c : written) {
            if (c == ' ') {
                continue;
            }
            // isxdigit is undefined for negative values other than EOF, and char may be signed,
            // hence the cast.
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                fail(path, "\"" + written + "\" is not hexadecimal");
            }
            digits += c;
        }
        if (digits.size() % 2 != 0) {
            fail(path, "\"" + written + "\" has an odd number of hexadecimal digits");
        }
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            // Only an even count of hexadecimal digits gets here, so stoul cannot throw and each
            // pair fits in a byte.
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        }
        return bytes;
    }

    // Reads the file's bytes unchanged, without checking their number. A relative path starts from
    // the base folder. A file that cannot be opened throws RuntimeError and bypasses fail, which
    // keeps file trouble apart from a wrong document.
    std::vector<std::uint8_t> imageFile(const Json::Value& value, const std::string& path) const
    {
        const std::filesystem::path written = text(value, path);
        const std::filesystem::path file = written.is_absolute() ? written : std::filesystem::path(m_baseDir) / written;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            TARVEL_THROW(tarvel::system::RuntimeError, m_origin + ": " + path + ": cannot read EEPROM image " +
                                                           file.string() + ": " + std::strerror(errno));
        }
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The image is read at once, so an unreadable one stops the whole load here. Duplicate places
    // are left to scenario, which sees the full list.
    BoardSpec board(const Json::Value& value, const std::string& path) const
    {
        object(value, path, {"board", "type", "eeprom"});
        if (!value.isMember("board") || !value.isMember("type")) {
            fail(path, "a board needs \"board\" and \"type\"");
        }
        BoardSpec spec;
        spec.slot = slot(value["board"], path + ".board");
        spec.hwType = number(value["type"], path + ".type", 0xff);
        if (value.isMember("eeprom")) {
            spec.eeprom = imageFile(value["eeprom"], path + ".eeprom");
        }
        return spec;
    }

    // Value, raw and valid are independent: a setting may carry several or none of them, and one
    // left out keeps its default. Table and channel are not checked against the board here.
    ProcessValueSetting processValue(const Json::Value& value, const std::string& path) const
    {
        object(value, path, {"board", "table", "channel", "value", "raw", "valid"});
        if (!value.isMember("board") || !value.isMember("table") || !value.isMember("channel")) {
            fail(path, "a process value needs \"board\", \"table\" and \"channel\"");
        }
        ProcessValueSetting setting;
        setting.board = slot(value["board"], path + ".board");
        setting.table = text(value["table"], path + ".table");
        setting.channel = number(value["channel"], path + ".channel");
        if (value.isMember("value")) {
            setting.value.value = real(value["value"], path + ".value");
        }
        if (value.isMember("raw")) {
            setting.value.raw = static_cast<std::uint16_t>(number(value["raw"], path + ".raw", 0xffff));
        }
        if (value.isMember("valid")) {
            setting.value.valid = boolean(value["valid"], path + ".valid");
        }
        return setting;
    }

    AnswerOverride answer(const Json::Value& value, const std::string& path) const
    {
        object(value, path, {"command", "dataType", "board", "words", "payload", "hex"});
        AnswerOverride answer;
        if (value.isMember("command")) {
            answer.command = number(value["command"], path + ".command");
        }
        if (value.isMember("dataType")) {
            answer.dataType = number(value["dataType"], path + ".dataType", 0xffff);
        }
        if (value.isMember("board")) {
            answer.board = boardMatch(value["board"], path + ".board");
        }
        if (value.isMember("words")) {
            answer.words = texts(value["words"], path + ".words");
        }
        if (value.isMember("payload")) {
            answer.payload = text(value["payload"], path + ".payload");
        }
        if (value.isMember("hex")) {
            answer.bytes = hexBytes(value["hex"], path + ".hex");
        }
        // Counts the forms given: none makes 0, "words" with "hex" makes 2, and both are refused.
        // The members are already parsed by now, so a malformed one is reported before this rule.
        if ((answer.words ? 1 : 0) + (answer.payload ? 1 : 0) + (answer.bytes ? 1 : 0) != 1) {
            fail(path, "an answer needs exactly one of \"words\", \"payload\" and \"hex\"");
        }
        return answer;
    }

    // Only "kind" is required. The other members are read alike for every kind, and whether they
    // suit it is not checked here. Scenario lists and parseFault share this method, so both accept
    // the same members.
    Fault fault(const Json::Value& value, const std::string& path) const
    {
        object(value, path,
               {"kind", "command", "dataType", "board", "table", "transistor", "persistent", "times", "delayMs",
                "offsets", "words", "value"});
        if (!value.isMember("kind")) {
            fail(path, "a fault needs \"kind\"");
        }
        Fault fault;
        const std::string kind = text(value["kind"], path + ".kind");
        const auto known = faultKindFromName(kind);
        if (!known) {
            fail(path + ".kind", "unknown fault kind \"" + kind + "\"");
        }
        fault.kind = *known;
        if (value.isMember("command")) {
            fault.command = number(value["command"], path + ".command");
        }
        if (value.isMember("dataType")) {
            fault.dataType = number(value["dataType"], path + ".dataType", 0xffff);
        }
        if (value.isMember("board")) {
            fault.board = boardMatch(value["board"], path + ".board");
        }
        if (value.isMember("table")) {
            fault.table = text(value["table"], path + ".table");
        }
        if (value.isMember("transistor")) {
            fault.transistor = number(value["transistor"], path + ".transistor", 0xff);
        }
        if (value.isMember("persistent")) {
            fault.persistent = boolean(value["persistent"], path + ".persistent");
        }
        if (value.isMember("times")) {
            fault.times = number(value["times"], path + ".times");
            // Zero lies within number's range and so needs its own refusal.
            if (fault.times == 0) {
                fail(path + ".times", "a fault applies at least once");
            }
        }
        if (value.isMember("delayMs")) {
            fault.delay = std::chrono::milliseconds(number(value["delayMs"], path + ".delayMs"));
        }
        if (value.isMember("offsets")) {
            const Json::Value& offsets = array(value["offsets"], path + ".offsets");
            for (Json::ArrayIndex i = 0; i < offsets.size(); ++i) {
                fault.offsets.push_back(number(offsets[i], path + ".offsets[" + std::to_string(i) + "]"));
            }
        }
        if (value.isMember("words")) {
            fault.words = texts(value["words"], path + ".words");
        }
        if (value.isMember("value")) {
            fault.value = number(value["value"], path + ".value");
        }
        return fault;
    }

    DebugScript debug(const Json::Value& value, const std::string& path) const
    {
        object(value, path, {"text", "answer"});
        if (!value.isMember("text") || !value.isMember("answer")) {
            fail(path, "a debug script needs \"text\" and \"answer\"");
        }
        return {text(value["text"], path + ".text"), texts(value["answer"], path + ".answer")};
    }

    // Every top-level member is optional, so {} gives a default Scenario. Lists keep the order of
    // the document.
    Scenario scenario(const Json::Value& root) const
    {
        object(root, "", {"version", "boards", "processValues", "answers", "faults", "debug", "plant"});
        Scenario scenario;
        if (root.isMember("version")) {
            scenario.version = text(root["version"], "version");
        }
        if (root.isMember("boards")) {
            const Json::Value& boards = array(root["boards"], "boards");
            for (Json::ArrayIndex i = 0; i < boards.size(); ++i) {
                const std::string path = "boards[" + std::to_string(i) + "]";
                BoardSpec spec = board(boards[i], path);
                // A slot may be used once. The parsed slots are compared, and the later entry is
                // blamed: "amp 1.2" at indexes 0 and 2 fails as boards[2].board.
                for (const auto& earlier : scenario.boards) {
                    if (earlier.slot == spec.slot) {
                        fail(path + ".board", toString(spec.slot) + " is listed twice");
                    }
                }
                scenario.boards.push_back(std::move(spec));
            }
        }
        if (root.isMember("processValues")) {
            const Json::Value& pv = root["processValues"];
            object(pv, "processValues", {"periodMs", "paused", "values"});
            if (pv.isMember("periodMs")) {
                scenario.pvPeriod = std::chrono::milliseconds(number(pv["periodMs"], "processValues.periodMs"));
            }
            if (pv.isMember("paused")) {
                scenario.pvPaused = boolean(pv["paused"], "processValues.paused");
            }
            if (pv.isMember("values")) {
                const Json::Value& values = array(pv["values"], "processValues.values");
                for (Json::ArrayIndex i = 0; i < values.size(); ++i) {
                    scenario.processValues.push_back(
                        processValue(values[i], "processValues.values[" + std::to_string(i) + "]"));
                }
            }
        }
        if (root.isMember("answers")) {
            const Json::Value& answers = array(root["answers"], "answers");
            for (Json::ArrayIndex i = 0; i < answers.size(); ++i) {
                scenario.answers.push_back(answer(answers[i], "answers[" + std::to_string(i) + "]"));
            }
        }
        if (root.isMember("faults")) {
            const Json::Value& faults = array(root["faults"], "faults");
            for (Json::ArrayIndex i = 0; i < faults.size(); ++i) {
                scenario.faults.push_back(fault(faults[i], "faults[" + std::to_string(i) + "]"));
            }
        }
        if (root.isMember("debug")) {
            const Json::Value& debugs = array(root["debug"], "debug");
            for (Json::ArrayIndex i = 0; i < debugs.size(); ++i) {
                scenario.debug.push_back(debug(debugs[i], "debug[" + std::to_string(i) + "]"));
            }
        }
        if (root.isMember("plant")) {
            // Only the names directly under "plant" are checked; what they hold is not examined
            // here. The section is kept as JSON text, on a single line because the indentation is
            // empty.
            object(root["plant"], "plant", {"defaults", "rules", "options", "events"});
            Json::StreamWriterBuilder writer;
            writer["indentation"] = "";
            scenario.plant = Json::writeString(writer, root["plant"]);
        }
        return scenario;
    }

private:
    std::string m_origin;
    // Read only by imageFile; the parse functions that never reach an image pass ".".
    std::string m_baseDir;
};

} // namespace

Scenario loadScenario(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        TARVEL_THROW(tarvel::system::RuntimeError, "cannot read scenario " + path + ": " + std::strerror(errno));
    }
    std::ostringstream content;
    content << in.rdbuf();
    // "cfg/a.json" gives the folder "cfg", while a bare "a.json" has no parent and gets ".".
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parseScenario(content.str(), parent.empty() ? "." : parent.string(), path);
}

// For text already in memory. The origin only appears in messages, so it need not be a file.
Scenario parseScenario(std::string_view json, const std::string& baseDir, const std::string& origin)
{
    const Reader reader(origin, baseDir);
    return reader.scenario(reader.parse(json));
}

// Reads one fault by the rules of a scenario's list. With an empty path the members' paths start
// with a dot, which fail removes: a zero count reads "fault: times: a fault applies at least
// once".
Fault parseFault(std::string_view json)
{
    const Reader reader("fault", ".");
    return reader.fault(reader.parse(json), "");
}

AnswerOverride parseAnswer(std::string_view json)
{
    const Reader reader("answer", ".");
    return reader.answer(reader.parse(json), "");
}

ProcessValueSetting parseProcessValue(std::string_view json)
{
    const Reader reader("process value", ".");
    return reader.processValue(reader.parse(json), "");
}

// Wraps the text in a JSON string value to reuse hexBytes. No JSON is parsed, so the text carries
// no quotes of its own.
std::vector<std::uint8_t> parseHexBytes(std::string_view text)
{
    const Reader reader("hex", ".");
    return reader.hexBytes(Json::Value(std::string(text)), "");
}

} // namespace kxmbsim
