/*
 * Checks how a JSON scenario becomes a Scenario and how an Engine takes it over. The tests write
 * scenario and image files into a temporary directory, load them from there and compare the parsed
 * members; one test then starts the engine on the same text and looks at the messages it delivers.
 * Errors are checked by type and text: mistakes in the content raise LogicError, files that cannot
 * be read raise RuntimeError.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "SimFixture.h"
#include "kx/testing/SandboxRoot.h"
#include "kxmbsim/Scenario.h"

using namespace kxmbsim;
using namespace kxmbsim::test;
using namespace std::chrono_literals;

namespace {

// Binary mode keeps the bytes as given, and the stream closes on return, so a load right after
// sees everything. The directory must exist already, because an ofstream creates none.
void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Exception cannot be deduced and is named at the call. An exception of another type passes
// through and fails the test by itself; when nothing is thrown, the fallback sentence comes back,
// equals no expected message and so fails the caller's comparison.
template <typename Exception>
std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return tarvel::system::extractErrorMessage(e);
    }
    return "no exception of the expected type";
}

// Shared by the parsing test and the engine test, so a change has to fit the expectations of both.
// The image path is relative and needs images/acb.bin beside the scenario file.
const char* const kFullScenario = R"({
  "version": "KX-MB 2.4.1",
  "boards": [
    {"board": "acb", "type": 1, "eeprom": "images/acb.bin"},
    {"board": "amp 1.2", "type": 66},
    {"board": "pd 0.1", "type": 3}
  ],
  "processValues": {"periodMs": 250, "paused": true,
                    "values": [{"board": "amp 1.2", "table": "adc", "channel": 3, "value": 1.25,
                                "raw": 4000, "valid": true}]},
  "answers": [{"command": 28, "words": ["1f"]},
              {"dataType": 4, "board": {"major": 3, "bus": 0}, "hex": "01 02 ff"}],
  "faults": [{"kind": "delayAck", "command": 6, "delayMs": 200, "persistent": true},
             {"kind": "splitParts", "offsets": [3, 9], "times": 2},
             {"kind": "pvInvalidChannel", "board": "amp 1.2", "table": "adc", "value": 2}],
  "debug": [{"text": "ver", "answer": ["line 1\r\n", "line 2\r\n"]}]
})";

TEST(Scenario, FileIsReadWithItsImages)
{
    kx::testing::TempDir dir;
    std::filesystem::create_directories(dir.file("images"));
    writeFile(dir.file("images/acb.bin"), "ACB!");
    writeFile(dir.file("full.json"), kFullScenario);

    const Scenario scenario = loadScenario(dir.file("full.json"));
    EXPECT_EQ(scenario.version, "KX-MB 2.4.1");
    ASSERT_EQ(scenario.boards.size(), 3u);
    EXPECT_EQ(scenario.boards[0].slot, BoardSlot::acb());
    EXPECT_EQ(scenario.boards[0].eeprom, (std::vector<std::uint8_t>{'A', 'C', 'B', '!'}));
    EXPECT_EQ(scenario.boards[1].slot, BoardSlot::amp(1, 2));
    EXPECT_EQ(scenario.boards[1].hwType, 66u);
    // A board without "eeprom" has no image at all, which differs from an empty image.
    EXPECT_FALSE(scenario.boards[1].eeprom.has_value());
    EXPECT_EQ(scenario.boards[2].slot, BoardSlot::pd(0, 1));
    EXPECT_EQ(scenario.pvPeriod, 250ms);
    EXPECT_TRUE(scenario.pvPaused);
    ASSERT_EQ(scenario.processValues.size(), 1u);
    EXPECT_EQ(scenario.processValues[0].value, (ChannelValue{1.25, 4000, true}));
    ASSERT_EQ(scenario.answers.size(), 2u);
    EXPECT_EQ(scenario.answers[0].words, (std::vector<std::string>{"1f"}));
    EXPECT_EQ(scenario.answers[1].bytes, (std::vector<std::uint8_t>{1, 2, 0xff}));
    // The members stand in the order major, minor, bus, module; those the JSON leaves out stay
    // empty.
    EXPECT_EQ(scenario.answers[1].board, (BoardMatch{3u, std::nullopt, 0u, std::nullopt}));
    ASSERT_EQ(scenario.faults.size(), 3u);
    EXPECT_EQ(scenario.faults[0].kind, FaultKind::DelayAck);
    EXPECT_EQ(scenario.faults[0].delay, 200ms);
    EXPECT_TRUE(scenario.faults[0].persistent);
    EXPECT_EQ(scenario.faults[1].offsets, (std::vector<std::size_t>{3, 9}));
    EXPECT_EQ(scenario.faults[1].times, 2u);
    EXPECT_EQ(scenario.faults[2].board, BoardMatch::of(BoardSlot::amp(1, 2)));
    ASSERT_EQ(scenario.debug.size(), 1u);
    EXPECT_EQ(scenario.debug[0].parts, (std::vector<std::string>{"line 1\r\n", "line 2\r\n"}));
}

class ScenarioEngine : public SimFixture
{
};

TEST_F(ScenarioEngine, ServesWhatTheFileSays)
{
    kx::testing::TempDir dir;
    std::filesystem::create_directories(dir.file("images"));
    writeFile(dir.file("images/acb.bin"), "ACB!");
    writeFile(dir.file("full.json"), kFullScenario);
    start(loadScenario(dir.file("full.json")));

    const auto image = m_engine->eeprom(BoardSlot::acb());
    // The image file has only 4 bytes; the engine fills the rest, from byte 4 on, with 0xff.
    ASSERT_EQ(image.size(), 49152u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "ACB!");
    EXPECT_EQ(image[4], 0xffu) << "filled up as erased";

    // Answer override for 28, split in parts by the two-times fault.
    const auto overridden = acksOf(send("#28"));
    // The cuts at 3 and 9 give "OK ", then "1f " with the first three checksum digits, then the
    // rest.
    EXPECT_EQ(overridden.size(), 3u);
    EXPECT_EQ(joinedText(overridden), "OK 1f " + crcHex("OK 1f ") + "\r\n");
    // The persistent delay holds back every "#6".
    const unsigned version = send("#6");
    // acksOf() waits for the engine but moves no time, so the answer stays out until the manual
    // clock has advanced by the full 200 ms.
    EXPECT_TRUE(acksOf(version).empty());
    m_clock->advance(200ms);
    EXPECT_EQ(joinedText(acksOf(version)), "OK KX-MB 2.4.1 " + crcHex("OK KX-MB 2.4.1 ") + "\r\n");

    // Paused stream: nothing after a period; explicit emission carries the
    // scenario's value and the invalid channel of the fault.
    m_clock->advance(250ms);
    EXPECT_TRUE(statusMessages().empty());
    m_engine->emitProcessValues(BoardSlot::amp(1, 2));
    const auto status = statusMessages();
    ASSERT_EQ(status.size(), 2u);
    // Channel records of 7 bytes follow 14 leading bytes. Channel 2 starts at 28, and its first
    // byte is 0 for invalid; channel 3 starts at 35, and its raw value is the little-endian pair
    // at 36.
    EXPECT_EQ(status[0].data[14 + 7 * 2], 0u);
    EXPECT_EQ(le16(&status[0].data[14 + 7 * 3 + 1]), 4000u);

    const auto parts = acksOf(send("ver", 5));
    EXPECT_EQ(joinedText(parts), "line 1\r\nline 2\r\n");
}

TEST(Scenario, MistakesAreNamedWithTheirPlace)
{
    struct Case
    {
        const char* json;
        const char* message;
    };
    // Each case holds one mistake, so the message can only come from that. The place is a path
    // into the JSON with indexes from 0, as boards[1] for the second of two equal boards; an
    // unknown member at the top level has only the file name before it.
    const std::vector<Case> cases = {
        {R"({"boards": [{"board": "amp 4.0", "type": 3}]})",
         "test.json: boards[0].board: amp 4.0 is no board place (acb 0.0, pab bus 0-1, amp 0-3.0-3, pd 0-1.0-1)"},
        {R"({"boards": [{"board": "fan 1", "type": 3}]})",
         "test.json: boards[0].board: \"fan 1\" is no board: expected \"acb\", \"pab <bus>\", \"amp <bus>.<module>\" "
         "or \"pd <bus>.<module>\""},
        {R"({"boards": [{"board": "pd 0.1", "type": 3}, {"board": "pd 0.1", "type": 1}]})",
         "test.json: boards[1].board: pd 0.1 is listed twice"},
        {R"({"boards": [{"board": "acb", "type": 256}]})",
         "test.json: boards[0].type: expected a whole number from 0 to 255"},
        {R"({"boards": [{"board": "acb"}]})", "test.json: boards[0]: a board needs \"board\" and \"type\""},
        {R"({"bords": []})", "test.json: unknown member \"bords\""},
        {R"({"faults": [{"kind": "noAcks"}]})", "test.json: faults[0].kind: unknown fault kind \"noAcks\""},
        {R"({"faults": [{"kind": "noAck", "times": 0}]})", "test.json: faults[0].times: a fault applies at least once"},
        {R"({"answers": [{"command": 6}]})",
         "test.json: answers[0]: an answer needs exactly one of \"words\", \"payload\" and \"hex\""},
        {R"({"answers": [{"command": 6, "hex": "0g"}]})", "test.json: answers[0].hex: \"0g\" is not hexadecimal"},
        {R"({"processValues": {"periodMs": -5}})",
         "test.json: processValues.periodMs: expected a whole number from 0 to 4294967295"},
        {R"({"version": 5})", "test.json: version: expected a text"},
        {R"([1, 2])", "test.json: expected an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(messageOf<tarvel::system::LogicError>([&] { parseScenario(c.json, ".", "test.json"); }), c.message);
    }
    // Only the start of this message is compared: rfind() with position 0 finds the prefix at the
    // very beginning or not at all.
    const std::string notJson =
        messageOf<tarvel::system::LogicError>([] { parseScenario("{\"version\": ", ".", "x"); });
    EXPECT_EQ(notJson.rfind("x: not JSON: ", 0), 0u) << notJson;
}

TEST(Scenario, UnreadableFilesAreRuntimeErrors)
{
    kx::testing::TempDir dir;
    EXPECT_EQ(messageOf<tarvel::system::RuntimeError>([&] { loadScenario(dir.file("missing.json")); }),
              "cannot read scenario " + dir.file("missing.json") + ": No such file or directory");
    writeFile(dir.file("s.json"), R"({"boards": [{"board": "acb", "type": 1, "eeprom": "none.bin"}]})");
    // The scenario itself is readable, so the message gives its path and the member's place first,
    // then the image path, resolved against the scenario's directory.
    EXPECT_EQ(messageOf<tarvel::system::RuntimeError>([&] { loadScenario(dir.file("s.json")); }),
              dir.file("s.json") + ": boards[0].eeprom: cannot read EEPROM image " + dir.file("none.bin") +
                  ": No such file or directory");
}

TEST(Scenario, EngineRefusesWhatDoesNotFitItsBoards)
{
    // Takes the scenario by value, so moving it into the options leaves the caller's object alone.
    // Only the constructor is run, so the refusal has to come from there and not from a later
    // command.
    const auto engineError = [](Scenario scenario) {
        return messageOf<tarvel::system::LogicError>([&] {
            EngineOptions options;
            options.scenario = std::move(scenario);
            options.models = demoRegistry();
            Engine engine(std::move(options));
        });
    };
    Scenario big;
    big.boards.push_back({BoardSlot::amp(0, 0), 3, std::vector<std::uint8_t>(513, 0)});
    EXPECT_EQ(engineError(big), "amp 0.0: an EEPROM image of 513 bytes does not fit into its 512-byte EEPROM");

    Scenario unknownTable = demoScenario();
    // The demo scenario has a board at amp 1.2, so only the table name is wrong.
    unknownTable.processValues.push_back({BoardSlot::amp(1, 2), "temperature", 0, {}});
    EXPECT_EQ(engineError(unknownTable), "amp 1.2 has no process-value table \"temperature\"");

    Scenario noBoard = demoScenario();
    noBoard.processValues.push_back({BoardSlot::amp(0, 0), "adc", 0, {}});
    EXPECT_EQ(engineError(noBoard), "no board at amp 0.0");
}

TEST(Scenario, SingleMembersParseForTheControlSocket)
{
    const Fault fault = parseFault(R"({"kind": "transistorLate", "board": "amp 2.1", "transistor": 3,
                                      "delayMs": 40})");
    EXPECT_EQ(fault.kind, FaultKind::TransistorLate);
    EXPECT_EQ(fault.transistor, 3u);
    EXPECT_EQ(fault.delay, 40ms);
    EXPECT_EQ(parseAnswer(R"({"command": 6, "payload": "OK 12  7"})").payload, "OK 12  7");
    EXPECT_EQ(parseProcessValue(R"({"board": "pab 1", "table": "gpio", "channel": 1, "value": 1})").board,
              BoardSlot::pab(1));
    // With no file around it, the message starts with "fault" instead of a file name and index.
    EXPECT_EQ(messageOf<tarvel::system::LogicError>([] { parseFault(R"({"kind": "noAck", "colour": 1})"); }),
              "fault: unknown member \"colour\"");
}

TEST(BoardSlots, TextFormsGoBothWays)
{
    for (const auto& slot : {BoardSlot::acb(), BoardSlot::pab(1), BoardSlot::amp(3, 0), BoardSlot::pd(1, 1)}) {
        SCOPED_TRACE(toString(slot));
        EXPECT_EQ(parseSlot(toString(slot)), slot);
    }
    EXPECT_EQ(toString(BoardSlot::amp(1, 2)), "amp 1.2");
    // Major 7 is none of the named board kinds, so the text falls back to the numbers major, bus
    // and module.
    EXPECT_EQ(toString(BoardSlot{7, 1, 2}), "board 7 1.2");
    EXPECT_EQ(hwStateOffset(BoardSlot::pab(1)), 4u);
    // The offsets fit two bytes for each place: amp places begin at 6, a bus of four modules takes
    // 8, so bus 3 adds 24 and module 3 adds 6.
    EXPECT_EQ(hwStateOffset(BoardSlot::amp(3, 3)), 6u + 24 + 6);
    // The 16 amp places take 32 bytes from 6 on, so pd places begin at 38; pd 1.1 is the fourth,
    // at 38 + 3 * 2.
    EXPECT_EQ(hwStateOffset(BoardSlot::pd(1, 1)), 44u);
}

} // namespace
