// The plant's signals by the driver's channel names, its scenario member
// read strictly, and its control commands on a plant of their own.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxmbsim/Clock.h"
#include "kxmbsim/models/BuiltinModels.h"
#include "kxmbsim/plant/PlantModels.h"
#include "tarvel/system/Exception.h"

namespace kxmbsim::plant {
namespace {

using namespace std::chrono_literals;

/// The CDE unit's boards.
std::vector<BoardSpec> cdeBoards()
{
    // The tests below depend on what is absent as well: pab 1 and amp 2.2 are well-formed names
    // without a board here, which gives the "no board at" errors. amp 0.0 and amp 1.0 share type
    // 4, while amp 0.1 is type 3.
    return {{BoardSlot::acb(), 1, std::nullopt},    {BoardSlot::pab(0), 1, std::nullopt},
            {BoardSlot::amp(0, 0), 4, std::nullopt}, {BoardSlot::amp(0, 1), 3, std::nullopt},
            {BoardSlot::amp(1, 0), 4, std::nullopt}, {BoardSlot::pd(0, 0), 2, std::nullopt}};
}

// Turns a refusal into text that EXPECT_EQ can compare. Only LogicError is caught; another
// exception leaves the function and fails the test through GoogleTest. A call that does not throw
// gives "no error", which matches none of the expected messages, so a missing refusal shows as a
// difference.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const tarvel::system::LogicError& e) {
        return tarvel::system::extractErrorMessage(e);
    }
    return "no error";
}

TEST(PlantSignals, AreNamedAsTheDriverNamesTheChannels)
{
    struct Case
    {
        const char* board;
        const char* table;
        const char* channel;
        unsigned index;
    };
    const std::vector<Case> cases = {
        {"acb", "adc", "VDD_NT0", 10},           {"acb", "gpio", "INTERLOCK_GR0_CNTR", 6},
        {"acb", "register", "FAN_SPEED_0", 4},   {"acb", "switchPort1", "SWITCH_SIG_POS_2", 1},
        {"pab 0", "gpio", "NT_POWER_GOOD", 0},   {"amp 0.0", "adc", "M5V_ADC_MESS", 12},
        {"amp 0.1", "adc", "RFIN_DET_AVG", 1},   {"pd 0.0", "gpio", "PRESENT", 0},
        {"amp 1.0", "adc", "12", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.board) + " " + c.table + " " + c.channel);
        const Signal signal = resolveSignal(cdeBoards(), c.board, c.table, c.channel);
        EXPECT_EQ(signal.board, parseSlot(c.board));
        EXPECT_EQ(signal.channel, c.index);
        // Skipped for the case that passes its index as text, because channelName gives the
        // channel's name and not the digits it was asked by.
        if (std::string(c.channel) != "12") {
            EXPECT_EQ(channelName(cdeBoards(), signal), c.channel);
        }
    }
}

// Checks the channel names against the models' own tables by their length: the last index must
// resolve and have a name, and the one after it must be refused.
TEST(PlantSignals, EveryModelTableHasOneNameForEachOfItsChannels)
{
    struct Kind
    {
        BoardSlot slot;
        unsigned type;
    };
    const std::vector<Kind> kinds = {{BoardSlot::acb(), 1},     {BoardSlot::pab(0), 1},     {BoardSlot::pab(0), 2},
                                     {BoardSlot::pab(0), 3},    {BoardSlot::amp(0, 0), 3},  {BoardSlot::amp(0, 0), 4},
                                     {BoardSlot::amp(0, 0), 5}, {BoardSlot::amp(0, 0), 6},  {BoardSlot::amp(0, 0), 7},
                                     {BoardSlot::pd(0, 0), 1},  {BoardSlot::pd(0, 0), 2},   {BoardSlot::pd(0, 0), 3}};
    for (const Kind& kind : kinds) {
        const std::vector<BoardSpec> boards = {{kind.slot, kind.type, std::nullopt}};
        const auto model = builtinModels()->create(kind.slot, kind.type);
        // Stops the test before a null model would be dereferenced in the loop below; the kinds
        // after it are then not run.
        ASSERT_NE(model, nullptr);
        for (const PvTable& table : model->pvTables()) {
            SCOPED_TRACE(toString(kind.slot) + " type " + std::to_string(kind.type) + " " + table.name);
            const auto count = static_cast<unsigned>(table.defaults.size());
            // Indices start at 0, so a table of 23 channels ends at 22, and asking for 23 is
            // answered with "has 23 channels, not 24", the count that index would need. A table
            // needs at least one default: count is unsigned, and 0 - 1 would wrap to the largest
            // value.
            const Signal last = resolveSignal(boards, toString(kind.slot), table.name, std::to_string(count - 1));
            EXPECT_NE(channelName(boards, last), "");
            EXPECT_EQ(errorOf([&] { resolveSignal(boards, toString(kind.slot), table.name, std::to_string(count)); }),
                      toString(kind.slot) + " table \"" + table.name + "\" has " + std::to_string(count) +
                          " channels, not " + std::to_string(count + 1));
        }
    }
}

TEST(PlantSpec, ReadsEveryMemberAndRefusesWhatIsMalformedByItsPlace)
{
    // Names are resolved while parsing, against the boards passed in, so the spec holds indices
    // only: M5V_ADC_MESS becomes channel 12 and VDD on amp 1.0 becomes channel 15.
    const PlantSpec spec = parsePlant(R"({
        "options": {"ab": true, "supplyDelayMs": 80, "fanSpinUpMs": 500, "noise": {"seed": 3, "amplitude": 0.1},
                    "switchPorts": ["latching", "mirrored"]},
        "defaults": [{"board": "amp 0.0", "table": "adc", "channel": "M5V_ADC_MESS", "value": -5.0}],
        "rules": [{"when": [{"board": "pab 0", "output": "gpio", "index": 0}, {"board": "acb", "output": "poti",
                  "index": 2}], "board": "amp 1.0", "table": "adc", "channel": "VDD", "on": 48, "off": 1,
                  "delayMs": 30, "offDelayMs": 10, "shape": "ramp", "rampMs": 90}],
        "events": [{"atMs": 1200, "board": "acb", "table": "gpio", "channel": "INTERLOCK_GR0_CNTR", "value": 0}]})",
                                      cdeBoards());
    EXPECT_TRUE(spec.options.ab);
    EXPECT_EQ(spec.options.supplyDelay, 80ms);
    EXPECT_EQ(spec.options.fanSpinUp, 500ms);
    EXPECT_EQ(spec.options.noiseSeed, 3u);
    EXPECT_EQ(spec.options.switchPorts,
              (std::array{Options::SwitchPort::Latching, Options::SwitchPort::Mirrored}));
    EXPECT_EQ(parsePlant("{}", cdeBoards()).options.switchPorts,
              (std::array{Options::SwitchPort::Mirrored, Options::SwitchPort::Mirrored}));
    // ASSERT and not EXPECT, because indexing an empty vector is undefined; the same holds for the
    // rules and events below.
    ASSERT_EQ(spec.defaults.size(), 1u);
    EXPECT_EQ(spec.defaults[0].first, (Signal{BoardSlot::amp(0, 0), "adc", 12}));
    ASSERT_EQ(spec.rules.size(), 1u);
    const Rule& rule = spec.rules[0];
    EXPECT_EQ(rule.when, (std::vector<Output>{{BoardSlot::pab(0), "gpio", 0}, {BoardSlot::acb(), "poti", 2}}));
    EXPECT_EQ(rule.signal, (Signal{BoardSlot::amp(1, 0), "adc", 15}));
    EXPECT_EQ(rule.shape, Shape::Ramp);
    EXPECT_EQ(rule.ramp, 90ms);
    EXPECT_EQ(rule.offDelay, 10ms);
    ASSERT_EQ(spec.events.size(), 1u);
    EXPECT_EQ(spec.events[0].at, 1200ms);

    struct Case
    {
        const char* json;
        const char* error;
    };
    // A message gives the path to the object at fault, such as rules[0].when[0], and then what is
    // wrong with it. Boards and channels are checked against cdeBoards(): pab 1 is well formed but
    // has no board, and channel 23 is one past the end of the ACB's 23 adc channels. atMs ends at
    // 4294967295, which is 2^32 - 1.
    const std::vector<Case> cases = {
        {R"({"colour": 1})", R"(plant: unknown member "colour")"},
        {R"({"rules": [{"board": "acb", "table": "adc", "channel": 10, "on": 1}]})",
         R"(plant: rules[0]: "when" is missing)"},
        {R"({"rules": [{"when": [{"board": "pab 0", "output": "led", "index": 0}], "board": "acb",
             "table": "adc", "channel": 10, "on": 1}]})",
         R"(plant: rules[0].when[0]: "output" must be gpio, register, poti or dac)"},
        {R"({"rules": [{"when": [{"board": "pab 1", "output": "gpio", "index": 2}], "board": "acb",
             "table": "adc", "channel": 11, "on": 22}]})",
         R"(plant: rules[0].when[0]: no board at pab 1)"},
        {R"({"rules": [{"when": [{"board": "pab 0", "output": "gpio", "index": 2}], "board": "acb",
             "table": "adc", "channel": 10, "on": 22, "shape": "zigzag"}]})",
         R"(plant: rules[0]: "shape" must be step or ramp)"},
        {R"({"defaults": [{"board": "acb", "table": "adc", "channel": "VDD_NT9", "value": 1}]})",
         R"(plant: defaults[0]: acb table "adc" has no channel "VDD_NT9")"},
        {R"({"defaults": [{"board": "amp 2.2", "table": "adc", "channel": 0, "value": 1}]})",
         R"(plant: defaults[0]: no board at amp 2.2)"},
        {R"({"defaults": [{"board": "acb", "table": "adc", "channel": 23, "value": 1}]})",
         R"(plant: defaults[0]: acb table "adc" has 23 channels, not 24)"},
        {R"({"defaults": [{"board": "acb", "table": "dac", "channel": 0, "value": 1}]})",
         R"(plant: defaults[0]: acb has no process-value table "dac")"},
        {R"({"defaults": [{"board": "acb", "table": "adc", "channel": 10, "value": "high"}]})",
         R"(plant: defaults[0]: "value" must be a number)"},
        {R"({"events": [{"atMs": -5, "board": "acb", "table": "gpio", "channel": 6, "value": 0}]})",
         R"(plant: events[0]: "atMs" must be a whole number from 0 to 4294967295)"},
        {R"({"options": {"noise": {"seed": 1}}})", R"(plant: options.noise: "amplitude" is missing)"},
        {R"({"options": {"ab": 1}})", R"(plant: options: "ab" must be true or false)"},
        {R"({"defaults": {}})", R"(plant: defaults: expected a list)"},
        {R"({"options": {"switchPorts": ["latching"]}})", R"(plant: options: "switchPorts" must be a list of two texts)"},
        {R"({"options": {"switchPorts": ["mirrored", "sticky"]}})",
         R"(plant: options.switchPorts[1]: must be mirrored or latching)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(errorOf([&] { parsePlant(c.json, cdeBoards()); }), c.error);
    }
}

TEST(PlantSpec, RulesTakeExceptionsAndThresholds)
{
    const std::vector<BoardSpec> boards = cdeBoards();
    const PlantSpec spec = parsePlant(R"({"rules": [{"when": [{"board": "amp 0.1", "output": "dac", "index": 2,
        "atLeast": 1150}], "unless": [{"board": "pab 0", "output": "gpio", "index": 0}], "board": "amp 0.1",
        "table": "adc", "channel": "RFIN_DET_PK", "on": 0.6, "off": 0.3}]})",
                                      boards);
    ASSERT_EQ(spec.rules.size(), 1u);
    // atLeast arrives as the fourth member of Output. The unless entry checked next has no atLeast
    // and equals an Output built from three members, so both are left at the same default.
    EXPECT_EQ(spec.rules[0].when, (std::vector<Output>{{BoardSlot::amp(0, 1), "dac", 2, 1150.0}}));
    EXPECT_EQ(spec.rules[0].unless, (std::vector<Output>{{BoardSlot::pab(0), "gpio", 0}}));

    struct Case
    {
        const char* json;
        const char* error;
    };
    // atMost is refused rather than ignored, so a bound the parser does not know cannot silently
    // change when a rule holds.
    const std::vector<Case> cases = {
        {R"({"rules": [{"when": [{"board": "pab 0", "output": "gpio", "index": 2}], "unless": {},
             "board": "acb", "table": "adc", "channel": 10, "on": 1}]})",
         R"(plant: rules[0]: "unless" must be a list of outputs)"},
        {R"({"rules": [{"when": [{"board": "pab 0", "output": "gpio", "index": 2, "atLeast": "high"}],
             "board": "acb", "table": "adc", "channel": 10, "on": 1}]})",
         R"(plant: rules[0].when[0]: "atLeast" must be a number)"},
        {R"({"rules": [{"when": [{"board": "pab 0", "output": "gpio", "index": 2}], "unless": [{"board":
             "pab 0", "output": "gpio", "index": 0, "atMost": 3}], "board": "acb", "table": "adc", "channel": 10,
             "on": 1}]})",
         R"(plant: rules[0].unless[0]: unknown member "atMost")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(errorOf([&] { parsePlant(c.json, boards); }), c.error);
    }
}

// The members a fault may carry depend on its kind: stuck takes a value, delay requires delayMs,
// and missing refuses a value.
TEST(PlantSpec, FaultsTakeTheMembersOfTheirKindOnly)
{
    const SignalFault stuck = parseSignalFault(
        R"({"board": "amp 0.0", "table": "adc", "channel": "M5V_ADC_MESS", "kind": "stuck", "value": -3.0})",
        cdeBoards());
    EXPECT_EQ(stuck.kind, FaultKind::Stuck);
    EXPECT_EQ(stuck.value, -3.0);
    EXPECT_EQ(parseSignalFault(R"({"board": "acb", "table": "adc", "channel": 10, "kind": "delay", "delayMs": 90})",
                               cdeBoards())
                  .delay,
              90ms);
    EXPECT_EQ(errorOf([] {
                  parseSignalFault(R"({"board": "acb", "table": "adc", "channel": 10, "kind": "missing", "value": 1})",
                                   cdeBoards());
              }),
              R"(plant: a missing fault takes no "value")");
    EXPECT_EQ(errorOf([] {
                  parseSignalFault(R"({"board": "acb", "table": "adc", "channel": 10, "kind": "delay"})", cdeBoards());
              }),
              R"(plant: "delayMs" is missing)");
    EXPECT_EQ(errorOf([] {
                  parseSignalFault(R"({"board": "acb", "table": "adc", "channel": 10, "kind": "noisy"})", cdeBoards());
              }),
              R"(plant: "kind" must be delay, stuck or missing)");
}

TEST(PlantSpec, TheScenarioKeepsItsPlantMemberAsTextAndChecksItsMembers)
{
    // The plant member is written out again in compact form, so the text expected below lacks the
    // blanks of this input.
    const Scenario scenario =
        parseScenario(R"({"boards": [{"board": "acb", "type": 1}], "plant": {"options": {"ab": true}}})", ".");
    ASSERT_TRUE(scenario.plant.has_value());
    EXPECT_EQ(*scenario.plant, R"({"options":{"ab":true}})");
    EXPECT_FALSE(parseScenario(R"({"boards": []})", ".").plant.has_value());
    // The misspelt member is refused while the scenario is read, with "scenario: " put before the
    // plant's own message, and not only once a Plant is built from it.
    EXPECT_EQ(errorOf([] { parseScenario(R"({"plant": {"rule": []}})", "."); }),
              R"(scenario: plant: unknown member "rule")");
}

// Holds the commands next to the plant they act on, so a test can send a request as JSON text and
// check its effect through the dump or directly through Plant::value.
class PlantCommands : public ::testing::Test
{
protected:
    PlantCommands()
    {
        Scenario scenario;
        scenario.boards = cdeBoards();
        m_plant = std::make_shared<Plant>(scenario, m_clock);
        for (auto& command : plantCommands(m_plant)) {
            // The name is copied before the move, after which command.name has no specified value.
            // m_names keeps the order in which plantCommands lists the commands, and the test
            // compares that order.
            m_names.push_back(command.name);
            m_commands.push_back(std::move(command));
        }
    }

    // An unknown name is recorded as a failure. The empty string returned then is also what a
    // successful plantSet answers, so the result alone does not tell the two apart.
    std::string run(const std::string& name, const std::string& request)
    {
        for (const auto& command : m_commands) {
            if (command.name == name) {
                return command.run(request);
            }
        }
        ADD_FAILURE() << "no command " << name;
        return {};
    }

    /// The dump's entry of `name`, compact.
    std::string dumped(const std::string& name)
    {
        const std::string dump = run("plantDump", "{}");
        // Finds the first entry with this name, whichever board it belongs to. The search text has
        // no blanks, so it depends on the dump being compact.
        const auto at = dump.find("\"name\":\"" + name + "\"");
        if (at == std::string::npos) {
            return "not dumped";
        }
        // The dump writes an entry's members in alphabetical order, so "board" opens it and lies
        // before the name; rfind walks back to that start. An object in the faults list, such as
        // {"kind":"stuck","value":-3.0}, opens differently and is passed over.
        const auto begin = dump.rfind("{\"board\"", at);
        // The closing brace is looked for after "valid", where only the value follows. With begin
        // at 100 and the brace at 190 the length is 190 - 100 + 1 = 91, which includes the brace.
        return dump.substr(begin, dump.find('}', dump.find("\"valid\"", at)) - begin + 1);
    }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<Plant> m_plant;
    std::vector<std::string> m_names;
    std::vector<ControlCommand> m_commands;
};

TEST_F(PlantCommands, SetFaultClearAndEventShowInTheDump)
{
    EXPECT_EQ(m_names, (std::vector<std::string>{"plantSet", "plantFault", "plantClear", "plantEvent", "plantDump"}));
    EXPECT_EQ(dumped("INTERLOCK_GR0_CNTR"),
              R"({"board":"acb","channel":6,"faults":[],"name":"INTERLOCK_GR0_CNTR","table":"gpio","valid":true,"value":1.0})");
    EXPECT_EQ(run("plantSet", R"({"board": "acb", "table": "gpio", "channel": "INTERLOCK_GR0_CNTR", "value": 0})"), "");
    EXPECT_EQ(dumped("INTERLOCK_GR0_CNTR"),
              R"({"board":"acb","channel":6,"faults":[],"name":"INTERLOCK_GR0_CNTR","table":"gpio","valid":true,"value":0.0})");

    run("plantFault", R"({"board": "amp 0.0", "table": "adc", "channel": "M5V_ADC_MESS", "kind": "stuck", "value": -3.0})");
    run("plantFault", R"({"board": "acb", "table": "adc", "channel": "VDD_NT0", "kind": "missing"})");
    EXPECT_EQ(dumped("M5V_ADC_MESS"),
              R"({"board":"amp 0.0","channel":12,"faults":[{"kind":"stuck","value":-3.0}],"name":"M5V_ADC_MESS","table":"adc","valid":true,"value":-3.0})");
    EXPECT_EQ(m_plant->value({BoardSlot::acb(), "adc", 10}), (ChannelValue{0.0, 0, false}));
    // Clears by number what was faulted by name: VDD_NT0 is channel 10, so both requests reach the
    // same signal. The third member, false under the missing fault, returns to true.
    run("plantClear", R"({"board": "acb", "table": "adc", "channel": 10})");
    EXPECT_EQ(m_plant->value({BoardSlot::acb(), "adc", 10}), (ChannelValue{0.0, 0, true}));
    // A request that names no signal also lifts the fault left on M5V_ADC_MESS.
    run("plantClear", "{}");
    // Not driven, only faulted, and no record seen: the plant knows no value.
    EXPECT_EQ(dumped("M5V_ADC_MESS"),
              R"({"board":"amp 0.0","channel":12,"faults":[],"name":"M5V_ADC_MESS","table":"adc","valid":true,"value":null})");

    // The clock has not moved yet, so atMs 500 is reached by advancing 500 ms. Until then the
    // channel keeps 1.0, and the change already holds at exactly 500 ms.
    run("plantEvent", R"({"board": "acb", "table": "gpio", "channel": 7, "value": 0, "atMs": 500})");
    EXPECT_EQ(m_plant->value({BoardSlot::acb(), "gpio", 7})->value, 1.0);
    m_clock->advance(500ms);
    EXPECT_EQ(m_plant->value({BoardSlot::acb(), "gpio", 7})->value, 0.0);
    EXPECT_NE(run("plantDump", "{}").find(R"("timeMs":500)"), std::string::npos);

    // Errors leave run() as exceptions. The message has no place such as defaults[0] in it,
    // because the request is a single object and not part of a list.
    EXPECT_EQ(errorOf([&] { run("plantSet", R"({"board": "pab 1", "table": "gpio", "channel": 0, "value": 1})"); }),
              "plant: no board at pab 1");
    EXPECT_EQ(errorOf([&] { run("plantDump", R"({"all": true})"); }), "plantDump takes no members");
}

} // namespace
} // namespace kxmbsim::plant
