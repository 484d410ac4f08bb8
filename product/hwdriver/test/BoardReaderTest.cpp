// Board discovery against the simulated MicroBlaze: the hardware-state
// answer into the present-board tables, its failures, comparison and the
// text form.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BoardReader.h"
#include "LinkFixture.h"
#include "businesslogic/vtx/hw/PresentBoards.h"
#include "kxmbsim/Scenario.h"

namespace businesslogic::vtx::hw::test {
namespace {

using kxmbsim::BoardSlot;
using kxmbsim::FaultKind;
using tarvel::vop::vtx::enums::AmpRole;
using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::PabType;
using tarvel::vop::vtx::enums::PdType;
using tarvel::vop::vtx::structs::PresentAmp;
using tarvel::vop::vtx::structs::PresentPd;

// Shared by the tests that expect this log line and the one that expects none, so both look for
// the same text.
constexpr const char* kNoHardware = "error while reading the present hw! No hardware will be published";

// Goes through the stream operator, which the text tests check and the other tests use for their
// failure messages.
std::string textOf(const PresentBoards& boards)
{
    std::ostringstream os;
    os << boards;
    return os.str();
}

// Tests call start() before discover(), which dereferences the fixture's m_link.
class BoardReaderTest : public LinkFixture
{
protected:
    // Each call uses a new BoardReader, so no result can come from a reader's earlier call.
    PresentBoards discover() { return BoardReader().presentBoards(*m_link); }

    /// A 46-byte state with the given bytes set.
    static std::vector<std::uint8_t> state(const std::vector<std::pair<std::size_t, std::uint8_t>>& bytes)
    {
        // Bytes not named stay 0, which reads as an absent board. An offset above 45 throws
        // through at() rather than writing outside the answer.
        std::vector<std::uint8_t> answer(46, 0);
        for (const auto& [at, value] : bytes) {
            answer.at(at) = value;
        }
        return answer;
    }
};

// The cases rest on two bytes per entry, first presence, then type code. The ACB is at 0, the
// supplies at 2 and 4, amplifiers at 6 + 8 * bus + 2 * module and detectors at 38 + 4 * bus + 2 *
// module, which ends at byte 45.
TEST_F(BoardReaderTest, EachEntryOfTheStateFillsItsSlotOnly)
{
    // The expected table starts out all absent; a case fills in just the entries it means, so a
    // board that lands in a wrong slot as well fails the comparison.
    struct Case
    {
        std::string name;
        std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
        PresentBoards expected;
    };
    std::vector<Case> cases;
    {
        Case c{"CDE main amplifier at 0.0", {{6, 1}, {7, 4}}, {}};
        c.expected.amps[0][0] = PresentAmp{true, AmpType::mainAmpCDE, AmpRole::main, FreqRange::CDE};
        cases.push_back(c);
    }
    {
        // Bus 3, module 3 gives 6 + 24 + 6 = 36 for the presence byte and 37 for the type code,
        // the last amplifier entry before the detectors.
        Case c{"any non-zero present byte counts", {{6 + 8 * 3 + 2 * 3, 0xFF}, {7 + 8 * 3 + 2 * 3, 6}}, {}};
        c.expected.amps[3][3] = PresentAmp{true, AmpType::preAmpFG, AmpRole::pre, FreqRange::FG};
        cases.push_back(c);
    }
    {
        // Each supply entry belongs to one bus and lands at module 0 of its row.
        Case c{"supply on bus 1", {{4, 1}, {5, 3}}, {}};
        c.expected.pabs[1][0] = {true, PabType::meanwell4Hu};
        cases.push_back(c);
    }
    {
        Case c{"supply on bus 0, present byte 0xFF", {{2, 0xFF}, {3, 1}}, {}};
        c.expected.pabs[0][0] = {true, PabType::lambda};
        cases.push_back(c);
    }
    {
        // An unknown code keeps the board present while its type stays at the default, so only the
        // presence flag is set in the expected table.
        Case c{"supply with a code without a type", {{2, 1}, {3, 7}}, {}};
        c.expected.pabs[0][0].present = true;
        cases.push_back(c);
    }
    {
        // Detector 1.0 is at 38 + 4 = 42 and detector 0.1 at 38 + 2 = 40. Setting both in one
        // state shows that bus and module are not swapped.
        Case c{"FG detector at 1.0, combiner at 0.1", {{42, 1}, {43, 3}, {40, 1}, {41, 2}}, {}};
        c.expected.pds[1][0] = PresentPd{true, PdType::fg};
        c.expected.pds[0][1] = PresentPd{true, PdType::cdeCombiner};
        cases.push_back(c);
    }
    {
        // Bus 2, module 1 gives bytes 24 and 25. Code 2 has no amplifier type, so role and range
        // keep their defaults too.
        Case c{"amplifier with a code without a type", {{6 + 8 * 2 + 2, 1}, {7 + 8 * 2 + 2, 2}}, {}};
        c.expected.amps[2][1].present = true;
        cases.push_back(c);
    }
    {
        // Type codes for amplifier 0.0, the supply of bus 0 and detector 0.0, while their presence
        // bytes 6, 2 and 38 stay 0: the code alone must not make a board appear.
        Case c{"a type code without its present byte", {{7, 4}, {3, 1}, {39, 1}}, {}};
        cases.push_back(c);
    }
    cases.push_back({"the ACB entry is not a board of the tables", {{0, 1}, {1, 1}}, {}});

    // One started link serves all the cases; only the answer is exchanged before each discovery.
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_engine->setAnswer(binaryAnswer(3, state(c.bytes)));
        const PresentBoards boards = discover();
        EXPECT_EQ(boards, c.expected) << textOf(boards);
    }
    // Codes without a type are not read failures, so none of the cases may have logged the error
    // line.
    EXPECT_EQ(countInLogs(kNoHardware), 0u);
}

TEST_F(BoardReaderTest, FindsTheSimulatedBoardsWithOneEmptyHardwareStateRequest)
{
    LinkOptions options;
    // Here the simulator composes the answer from a scenario instead of a prepared byte list. The
    // ACB is included although no expected entry exists for it.
    for (const auto& [slot, type] : std::vector<std::pair<BoardSlot, unsigned>>{{BoardSlot::acb(), 1},
                                                                                {BoardSlot::amp(1, 2), 7},
                                                                                {BoardSlot::amp(3, 0), 5},
                                                                                {BoardSlot::pd(1, 1), 1},
                                                                                {BoardSlot::pab(0), 4}}) {
        kxmbsim::BoardSpec board;
        board.slot = slot;
        board.hwType = type;
        options.scenario.boards.push_back(board);
    }
    start(options);

    const PresentBoards boards = discover();

    PresentBoards expected;
    expected.amps[1][2] = PresentAmp{true, AmpType::mainAmpFG, AmpRole::main, FreqRange::FG};
    expected.amps[3][0] = PresentAmp{true, AmpType::preAmpF, AmpRole::pre, FreqRange::F};
    expected.pds[1][1] = PresentPd{true, PdType::cdeInternal};
    expected.pabs[0][0] = {true, PabType::rsp20005Hu};
    EXPECT_EQ(boards, expected) << textOf(boards);

    const auto commands = served();
    // The whole table must come from a single request, and the fatal check also guards the access
    // to element 0 below.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].dataType, 3u);
    EXPECT_EQ(commands[0].channel, ShmUblaze::kMachineChannel);
    EXPECT_TRUE(commands[0].data.empty());
}

TEST_F(BoardReaderTest, AFailedOrShortAnswerLeavesNothingPresent)
{
    struct Case
    {
        std::string name;
        kxmbsim::Fault fault;
        std::string line;
    };
    // Makes a fault that cuts the hardware-state answer to the given number of bytes.
    auto shortBy = [](unsigned size) {
        kxmbsim::Fault f = fault(FaultKind::HwStateShort, true);
        f.value = size;
        return f;
    };
    // The two short answers also name the received and the expected length. Forty bytes would
    // already cover both supplies, all amplifiers and the first detector, yet none of them may be
    // published; 45 bytes is the limit case, one byte short.
    const std::vector<Case> cases{
        {"no data", fault(FaultKind::HwStateFailure, true), std::string("readPresentHw ") + kNoHardware},
        {"no answer", fault(FaultKind::NoAck, true), std::string("readPresentHw ") + kNoHardware},
        {"40 bytes", shortBy(40),
         std::string("readPresentHw ") + kNoHardware + " (answer of 40 bytes, 46 expected)"},
        {"45 bytes", shortBy(45),
         std::string("readPresentHw ") + kNoHardware + " (answer of 45 bytes, 46 expected)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkOptions options;
        // A short timeout, two attempts and a sleeper that returns at once keep the case without
        // an answer quick.
        options.timeout = std::chrono::milliseconds(300);
        options.attempts = 2;
        options.sleeper = [](std::chrono::milliseconds) {};
        // Every slot full: any byte taken over from a failed answer shows.
        for (unsigned bus = 0; bus < 4; ++bus) {
            for (unsigned module = 0; module < 4; ++module) {
                options.scenario.boards.push_back({BoardSlot::amp(bus, module), 4, std::nullopt});
            }
        }
        options.scenario.boards.push_back({BoardSlot::pab(0), 1, std::nullopt});
        options.scenario.boards.push_back({BoardSlot::pab(1), 1, std::nullopt});
        options.scenario.faults.push_back(c.fault);
        start(options);
        // Cleared after start() so that the count below covers only what the discovery logs.
        m_logs.reset();

        const PresentBoards boards = discover();

        EXPECT_EQ(boards, PresentBoards{}) << textOf(boards);
        // One failed discovery gives one line, even with two attempts allowed.
        EXPECT_EQ(countInLogs(kNoHardware), 1u) << logs();
        EXPECT_NE(record(kNoHardware).find(c.line), std::string::npos) << logs();
        EXPECT_NE(record(kNoHardware).find("error"), std::string::npos) << logs();
        // Called by hand so that the next pass can start a new link with its own fault. The
        // framework calls it again after the test body, so TearDown must cope with a fixture that
        // is already torn down.
        TearDown();
    }
}

/// A unit scenario as the build folder holds it, next to its images.
kxmbsim::Scenario unitScenario(const std::string& name)
{
    // Falls back to the current directory when the variable is unset or empty, giving for example
    // "./tools/mbsim/scenarios/unit-full.json".
    const char* base = std::getenv("KX_BINARY_DIR");
    return kxmbsim::loadScenario(std::string(base != nullptr && *base != '\0' ? base : ".") +
                                 "/tools/mbsim/scenarios/" + name + ".json");
}

TEST_F(BoardReaderTest, TheUnitScenariosShowTheirBoards)
{
    const PresentAmp preCde{true, AmpType::preAmpCDE, AmpRole::pre, FreqRange::CDE};
    const PresentAmp mainCde{true, AmpType::mainAmpCDE, AmpRole::main, FreqRange::CDE};
    const PresentAmp preFg{true, AmpType::preAmpFG, AmpRole::pre, FreqRange::FG};
    const PresentAmp mainFg{true, AmpType::mainAmpFG, AmpRole::main, FreqRange::FG};

    // Bus 0 carries the CDE amplifiers and bus 1 the FG ones, each with the pre-amplifier at
    // module 0. Buses 2 and 3 stay absent.
    PresentBoards full;
    full.amps[0] = {preCde, mainCde, mainCde, mainCde};
    full.amps[1] = {preFg, mainFg, mainFg, mainFg};
    full.pabs[0][0] = {true, PabType::lambda};
    full.pds[0][0] = PresentPd{true, PdType::cdeCombiner};
    full.pds[1][0] = PresentPd{true, PdType::fg};

    // The slot with a code no amplifier type has is reported present; the
    // amplifier collection leaves it out.
    PresentBoards damaged;
    // Unlike an empty slot, module 3 has its presence flag set with all three enums undefined. Bus
    // 1 holds only two amplifiers here, so its modules 2 and 3 must come out absent.
    damaged.amps[0] = {preCde, mainCde, mainCde, PresentAmp{true, AmpType::undefined, AmpRole::undefined,
                                                              FreqRange::undefined}};
    damaged.amps[1][0] = preFg;
    damaged.amps[1][1] = mainFg;
    damaged.pabs = full.pabs;
    damaged.pds = full.pds;

    for (const auto& [name, expected] : std::vector<std::pair<std::string, PresentBoards>>{{"unit-full", full},
                                                                                         {"unit-damaged", damaged}}) {
        SCOPED_TRACE(name);
        LinkOptions options;
        // Replaces the whole scenario of the options, so the boards come from the file alone.
        options.scenario = unitScenario(name);
        start(options);
        const PresentBoards boards = discover();
        EXPECT_EQ(boards, expected) << textOf(boards);
        TearDown();
    }
}

TEST(PresentBoards, ComparesEveryFieldOfEveryEntry)
{
    PresentBoards base;
    // One filled entry in each of the three tables, so that the changes below can touch both
    // filled and absent entries.
    base.amps[2][3] = PresentAmp{true, AmpType::mainAmpFG, AmpRole::main, FreqRange::FG};
    base.pabs[1][0].present = true;
    base.pds[0][1] = PresentPd{true, PdType::fg};
    EXPECT_EQ(base, base);

    // Each case alters a single field; a comparison that skipped that field would still report the
    // tables as equal.
    struct Case
    {
        std::string name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(PresentBoards&);
    };
    const std::vector<Case> cases{
        {"role of one amplifier", [](PresentBoards& b) { b.amps[2][3].role = AmpRole::pre; }},
        {"range of one amplifier", [](PresentBoards& b) { b.amps[2][3].frequencyRange = FreqRange::F; }},
        {"presence of another amplifier", [](PresentBoards& b) { b.amps[0][0].present = true; }},
        {"type of the supply", [](PresentBoards& b) { b.pabs[1][0].type = PabType::lambda; }},
        {"a supply at module 2", [](PresentBoards& b) { b.pabs[0][2].present = true; }},
        {"type of the detector", [](PresentBoards& b) { b.pds[0][1].type = PdType::cdeInternal; }},
        {"presence of the last detector", [](PresentBoards& b) { b.pds[1][1].present = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps the changes from adding up, which could hide a field
        // that is not compared.
        PresentBoards other = base;
        c.change(other);
        // Both operators are checked, so that they cannot give contradicting answers.
        EXPECT_FALSE(base == other);
        EXPECT_TRUE(base != other);
    }
}

TEST(PresentBoards, WritesTheAllAbsentTableInFull)
{
    const std::string amp = "present: 0 - type: undefined - role: undefined - frequencyRange: undefined";
    const std::string ampRow = "{" + amp + ", " + amp + ", " + amp + ", " + amp + "}";
    const std::string entry = "present: 0 - type: undefined";
    // Spells out the shape of the tables: four rows of four amplifiers, two rows of three supplies
    // and two rows of two detectors. A change of the dimensions, separators or order of the tables
    // shows up here.
    const std::string expected = "amps: {" + ampRow + ", " + ampRow + ", " + ampRow + ", " + ampRow + "}" +
                                 " - pabs: {{" + entry + ", " + entry + ", " + entry + "}, {" + entry + ", " +
                                 entry + ", " + entry + "}}" +
                                 " - pds: {{present: 0 - type: undefined, present: 0 - type: undefined}, "
                                 "{present: 0 - type: undefined, present: 0 - type: undefined}}";
    EXPECT_EQ(textOf(PresentBoards{}), expected);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check; any other text gives npos.
    EXPECT_EQ(textOf(PresentBoards{}).rfind("amps: {{present: 0 - type: undefined - role: undefined - frequencyRange: "
                                          "undefined, present: 0",
                                          0),
              0u);
}

TEST(PresentBoards, WritesTypeTextsAndNothingForAValueWithoutOne)
{
    PresentBoards boards;
    boards.amps[0][1] = PresentAmp{true, AmpType::mainAmpCDE, AmpRole::main, FreqRange::CDE};
    // The values 11 and 3 are forced in by casts to get enums without a text. The labels must
    // still be written, with nothing after them: "type:  - role:  - frequencyRange: DE".
    boards.amps[3][3] = PresentAmp{true, static_cast<AmpType>(11), static_cast<AmpRole>(3), FreqRange::DE};
    boards.pabs[1][0] = {true, PabType::rsp20005Hu};
    boards.pds[1][0] = PresentPd{true, PdType::fg};
    const std::string written = textOf(boards);

    // Only the parts around the filled entries are compared. Each includes neighbouring text, such
    // as the closing braces after amplifier 3.3, which ties the entry to its place in the table.
    for (const std::string part : {
             "amps: {{present: 0 - type: undefined - role: undefined - frequencyRange: undefined, "
             "present: 1 - type: mainAmpCDE - role: main - frequencyRange: CDE, present: 0",
             "present: 1 - type:  - role:  - frequencyRange: DE}} - pabs: ",
             " - pabs: {{present: 0 - type: undefined, present: 0 - type: undefined, present: 0 - type: undefined}, "
             "{present: 1 - type: rsp20005Hu, present: 0",
             " - pds: {{present: 0 - type: undefined, present: 0 - type: undefined}, "
             "{present: 1 - type: fg, present: 0 - type: undefined}}",
         }) {
        EXPECT_NE(written.find(part), std::string::npos) << part << "\n in " << written;
    }
}

} // namespace
} // namespace businesslogic::vtx::hw::test
