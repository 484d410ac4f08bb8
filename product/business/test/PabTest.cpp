// The power-supply module over a fake PAB: one switching per call with its
// log lines and logbook entry, init switching both off whatever the first
// answer, the identity, and the fixed answers of checks and temperatures.

#include "unit/hw/PabSpi.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/FakePabPdBoards.h"
#include "kit/LogLines.h"
#include "kit/RecordingLogbook.h"
#include "kit/UnaskedLimits.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::PabType;

// The logbook text expected for a refused switching. Bus 0 and module 2 are fixed here and must
// match the address of the fixture's board. For "relayOn false" the entry ends in
// "service":"relayOn false"}.
std::string e82(std::string const& details)
{
    return R"(E82 {"bus":0,"module":2,"service":")" + details + R"("})";
}

// The order of the members matters: the callbacks are made from the logbook, and the module takes
// the board and the callbacks, so each must exist before the one that uses it. Every test gets its
// own set.
struct PabSpiTest : ::testing::Test
{
    RecordingLogbook logbook;
    PabCallbacks callbacks{logbook.functions()};
    FakePabLambda board{{0, 2}};
    PabSpi pab{board, callbacks};
};

TEST_F(PabSpiTest, InitSwitchesTheDrainSwitchOffEvenWhenTheRelayIsRefused)
{
    // Switched on beforehand so that finding it off afterwards proves init did it. Clearing the
    // log then leaves only init's own calls to compare.
    board.outputs().drainSwOn(true);
    board.log().clear();
    board.answer("relayOn", false);
    LogLines logs;

    EXPECT_FALSE(pab.init());
    // The relay is commanded first, and its refusal does not stop the second command. Stopping
    // there would leave the drain switch on.
    EXPECT_EQ(board.calls(), (std::vector<std::string>{"relayOn(false)", "drainSwOn(false)"}));
    EXPECT_FALSE(board.outputs().drainSwitch());
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{e82("relayOn false")});
    EXPECT_EQ(logs.texts("error"), std::vector<std::string>{"relayOn pab_lambda.0.2 false failed"});
    EXPECT_EQ(logs.texts("info"), std::vector<std::string>{"drainSwOn pab_lambda.0.2 false"});

    // Now the refusal is the other way round: the relay's success must not hide the drain switch's
    // failure, and only the refused command is entered in the logbook.
    board.answer("relayOn", true);
    board.answer("drainSwOn", false);
    logbook.clear();
    EXPECT_FALSE(pab.init()) << "either refusal fails it";
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{e82("drainSwOn false")});

    board.answer("drainSwOn", true);
    logbook.clear();
    EXPECT_TRUE(pab.init());
    EXPECT_TRUE(logbook.entries().empty());
}

// Runs the four steps, each accepted and then refused. The board's answer becomes the step's
// result. Acceptance leaves one info line and no logbook entry, refusal one error line and one E82
// entry.
TEST_F(PabSpiTest, EachStepIsOneSwitchingLoggedWithTheIdentityAndARefusalIsEntered)
{
    struct Row
    {
        char const* step;
        std::function<bool()> call;
        // Serves both as the key for the fake's answer and as the first word of the expected call,
        // log line and logbook entry.
        char const* command;
        char const* state;
    };
    std::vector<Row> const rows{
        {"onStep1SetRelayOn", [&] { return pab.onStep1SetRelayOn(); }, "relayOn", "true"},
        {"onStep2SetDrainSwOn", [&] { return pab.onStep2SetDrainSwOn(); }, "drainSwOn", "true"},
        {"offStep2SetDrainSwOff", [&] { return pab.offStep2SetDrainSwOff(); }, "drainSwOn", "false"},
        {"offStep3SetRelayOff", [&] { return pab.offStep3SetRelayOff(); }, "relayOn", "false"},
    };
    for (Row const& row : rows) {
        for (bool const accepted : {true, false}) {
            SCOPED_TRACE(std::string(row.step) + (accepted ? " accepted" : " refused"));
            board.log().clear();
            logbook.clear();
            // Set anew in each round, because an answer stays in force: the refusal of drainSwOn
            // from the second step would otherwise still hold when the third step starts.
            board.answer(row.command, accepted);
            LogLines logs;

            EXPECT_EQ(row.call(), accepted);
            std::string const call = std::string(row.command) + "(" + row.state + ")";
            EXPECT_EQ(board.calls(), std::vector<std::string>{call}) << "one call, no retry";
            std::string const line = std::string(row.command) + " pab_lambda.0.2 " + row.state;
            if (accepted) {
                EXPECT_EQ(logs.texts("info"), std::vector<std::string>{line});
                EXPECT_TRUE(logs.texts("error").empty());
                EXPECT_TRUE(logbook.entries().empty());
            } else {
                EXPECT_EQ(logs.texts("error"), std::vector<std::string>{line + " failed"});
                EXPECT_EQ(logbook.texts(), std::vector<std::string>{e82(std::string(row.command) + " " + row.state)});
            }
        }
    }
}

// The identity is pab_, the type's name, and then bus and module. The type is changed after the
// module was built, so idStr must read it from the board at each call. The number 7 yields no
// name, which leaves that part blank: pab_.0.2.
TEST_F(PabSpiTest, IdentifiesItselfByTheSuppliesTypeAndSlot)
{
    std::vector<std::pair<PabType, std::string>> const rows{
        {PabType::undefined, "pab_undefined.0.2"}, {PabType::lambda, "pab_lambda.0.2"},
        {PabType::lambda4Hu, "pab_lambda4Hu.0.2"}, {PabType::meanwell4Hu, "pab_meanwell4Hu.0.2"},
        {PabType::rsp20005Hu, "pab_rsp20005Hu.0.2"}, {static_cast<PabType>(7), "pab_.0.2"},
    };
    for (auto const& [type, identity] : rows) {
        board.setType(type);
        EXPECT_EQ(pab.idStr(), identity);
    }
    // Compares addresses in memory, so a copy with equal contents would fail.
    EXPECT_EQ(&pab.addr(), &board.addr()) << "the board's own address";
}

// The answers are constants: the voltage check is true, the temperature check false and both
// temperatures 0.0. None of these calls, nor reset, may send a command to the board or enter
// anything in the logbook.
TEST_F(PabSpiTest, ChecksAndTemperaturesAreFixedAndTouchNoBoard)
{
    UnaskedLimits const limits;
    LogLines logs;
    pab.reset();
    EXPECT_FALSE(pab.checkTemperatures(limits));
    EXPECT_TRUE(pab.checkVoltages());
    EXPECT_EQ(pab.temperatureAverage(), 0.0);
    EXPECT_EQ(pab.temperatureMax(), 0.0);
    EXPECT_TRUE(board.calls().empty());
    EXPECT_TRUE(logbook.entries().empty());
    EXPECT_EQ(logs.texts("warning"), (std::vector<std::string>{"!IMPLEMENTED - using default value 0",
                                                               "!IMPLEMENTED - using default value 0"}));
}

} // namespace
} // namespace businesslogic::vtx::test
