// The CDE stubs of the new-generation amplifier modules: each operation's
// fixed answer and whether it reaches the board.

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/FakeAmpBoards.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/RecordingLogbook.h"
#include "lgb/Entry.h"
#include "helper/Texts.h"
#include "unit/hw/amps/AmpMainCde.h"
#include "unit/hw/amps/AmpPreCde.h"
#include "unit/limits/ILimitsCurrentGet.h"
#include "unit/limits/ILimitsTempGet.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::limits::Currents;
using tarvel::vop::vtx::enums::limits::Temps;
using tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage;

/// Limits the stubs never ask: any question fails the test.
class UnaskedLimits : public ILimitsTempGet, public ILimitsCurrentGet
{
public:
    // ADD_FAILURE records the failure without leaving the function, so a value must still be
    // returned; FAIL could not be used here because it returns void.
    ValueUnsignedWithErrorMessage tempGet(Temps) const override
    {
        ADD_FAILURE() << "a temperature limit was asked";
        return {};
    }
    // Works like tempGet, with its own message so that the output tells which kind of limit was
    // asked.
    ValueUnsignedWithErrorMessage currGet(Currents) const override
    {
        ADD_FAILURE() << "a current limit was asked";
        return {};
    }
};

// Together with the overload for double this covers the answers in the tables. An int argument
// would not compile, because its conversions to bool and to double rank equally.
std::string text(bool value)
{
    return value ? "true" : "false";
}

// std::to_string writes six decimals, so -10.25 becomes "-10.250000". The tables build the
// expected text with the same function instead of spelling it out.
std::string text(double value)
{
    return std::to_string(value);
}

// Gives the type as its name, for example "mainAmpCDE", so that it fits the same answer column as
// the other operations.
std::string typeText(tarvel::vop::vtx::enums::AmpType type)
{
    return fixedText<tarvel::vop::vtx::enums::AmpType, 3>(type);
}

/// One operation of a stub: its answer as text ("-" for none) and the board
/// commands it gave.
struct Operation
{
    char const* name;
    // The call is stored, not made, when the table is built. It runs inside runTable, after the
    // board's log has been cleared.
    std::function<std::string()> call;
    std::string answer;
    std::vector<std::string> boardCalls;
};

// A template because the main and the preamplifier boards are different classes; it needs no more
// of them than log() and calls(). The operations run in table order on one amplifier, so state
// left by one row would be seen by the next.
template <class Board>
void runTable(Board& board, std::vector<Operation> const& operations)
{
    for (Operation const& operation : operations) {
        // Names the row in a failure message, since all rows fail at the same two lines below.
        SCOPED_TRACE(operation.name);
        // Without this the commands of earlier rows would be counted for this one.
        board.log().clear();
        EXPECT_EQ(operation.call(), operation.answer);
        // The whole list is compared, so an empty list in the table means that the board must not
        // be commanded at all.
        EXPECT_EQ(board.calls(), operation.boardCalls);
    }
}

// The order of the members matters, as they are initialised in the order of declaration: callbacks
// takes its functions from logbook, and deadline reads time.
struct AmpCdeTest : ::testing::Test
{
    ManualTime time;
    RecordingLogbook logbook;
    // The functions write into logbook, where the tests read the entries back. The second group of
    // callbacks stays empty.
    AmpCallbacks callbacks{logbook.functions(), {}};
    UnaskedLimits limits;
    // Seven different values, which the stubs accept without passing them on to the board.
    IAmp::BiasCurrents const currents{100, 200, 300, 400, 500, 600, 700};
    // The deadline is the present moment of the test clock, which no test here advances. A step
    // that waited for something would have no time left, yet the stubs answer as usual.
    IAmp::TimePoint const deadline = time.now();
};

TEST_F(AmpCdeTest, TheMainAmplifierAnswersAtOnceAndOnlySwitchesAndCalibratesTheBoard)
{
    FakeMainAmpCde board({0, 1});
    // The set that the board hands out; the biasCurrentCalibration row compares the amplifier's
    // answer with it, so the result must arrive unchanged.
    board.outputs().setCalibrationResult({2, 5});
    AmpMainCde amp(board, callbacks);
    // All calls go through the interface, the way callers that know nothing of the CDE type would
    // make them.
    IAmpMain& main = amp;
    // Stands for "no answer" with void operations. Their lambdas use the comma operator: the
    // operation runs first, then this text is returned, so that every row yields a string.
    std::string const none = "-";

    // Three rows reach the board: onStep2SetPower, offStep2SetOff and biasCurrentCalibration. The
    // temperature check, both current checks and the protection thresholds answer false, the other
    // rows with a bool answer true. Changing a stub into a real operation means changing its row
    // here, in the answer, the board commands or both.
    runTable(board, {
                        {"init", [&] { return text(main.init()); }, "true", {}},
                        {"reset", [&] { return main.reset(), none; }, none, {}},
                        {"checkTemperatures", [&] { return text(main.checkTemperatures(limits)); }, "false", {}},
                        {"checkVoltages", [&] { return text(main.checkVoltages()); }, "true", {}},
                        {"checkCurrents unmuted", [&] { return text(main.checkCurrents(true, limits)); }, "false", {}},
                        {"checkCurrents", [&] { return text(main.checkCurrents(false, limits)); }, "false", {}},
                        {"checkGpios", [&] { return text(main.checkGpios()); }, "true", {}},
                        {"onStep2SetConstBiasCurrents",
                         [&] { return text(main.onStep2SetConstBiasCurrents(currents)); }, "true", {}},
                        {"onStep2CheckVoltages", [&] { return text(main.onStep2CheckVoltages(deadline)); }, "true", {}},
                        {"onStep2CheckBeforeVoltage",
                         [&] { return text(main.onStep2CheckBeforeVoltage(deadline)); }, "true", {}},
                        {"onStep2SetProtectionThresholds",
                         [&] { return text(main.onStep2SetProtectionThresholds(currents)); }, "false", {}},
                        {"onStep1SetRfControlGateVoltage",
                         [&] { return text(main.onStep1SetRfControlGateVoltage()); }, "true", {}},
                        {"onStep2SetVoltage", [&] { return text(main.onStep2SetVoltage()); }, "true", {}},
                        {"onStep2CheckAfterVoltageMin",
                         [&] { return main.onStep2CheckAfterVoltageMin(deadline), none; }, none, {}},
                        {"onStep2AllChecksAfterVoltageMinFailed",
                         [&] { return text(main.onStep2AllChecksAfterVoltageMinFailed()); }, "true", {}},
                        {"onStep2CheckAfterVoltageMax",
                         [&] { return text(main.onStep2CheckAfterVoltageMax(deadline)); }, "true", {}},
                        {"onStep2CheckGateCurrents", [&] { return main.onStep2CheckGateCurrents(), none; }, none, {}},
                        {"onStep2SetBiasPercent", [&] { return text(main.onStep2SetBiasPercent(50)); }, "true", {}},
                        {"onStep2SetPower", [&] { return text(main.onStep2SetPower()); }, "true", {"opState(operate)"}},
                        {"offStep2SetOff", [&] { return text(main.offStep2SetOff()); }, "true", {"opState(off)"}},
                        {"offStep2SetConstBiasCurrents0",
                         [&] { return text(main.offStep2SetConstBiasCurrents0()); }, "true", {}},
                        {"offStep2SetVoltageOff", [&] { return text(main.offStep2SetVoltageOff()); }, "true", {}},
                        {"offStep2CheckVoltages", [&] { return text(main.offStep2CheckVoltages(deadline)); }, "true",
                         {}},
                        {"offStep3SetRfControlGateVoltageOff",
                         [&] { return text(main.offStep3SetRfControlGateVoltageOff()); }, "true", {}},
                        {"biasCurrentCalibration",
                         [&] { return text(main.biasCurrentCalibration() == std::set<unsigned int>{2, 5}); }, "true",
                         {"biasCurrentCalibration()"}},
                        {"type", [&] { return typeText(main.type()); }, "mainAmpCDE", {}},
                    });
    // Even the operations that answer false leave no entry in the logbook; a refused switch,
    // tested further below, does.
    EXPECT_TRUE(logbook.entries().empty());
}

TEST_F(AmpCdeTest, ThePreamplifierAnswersAtOnceAndOnlySwitchesAndHandsOnTheGain)
{
    FakePreAmpCde board({1, 0});
    // Three different values, so that mixing up the minimum, the maximum and the 0 dB gain would
    // show in the gain rows.
    board.setGainLimits(-10.25, 20.5);
    board.setGain0dB(3.5);
    AmpPreCde amp(board, callbacks);
    IAmpPre& pre = amp;
    std::string const none = "-";

    // Unlike with the main amplifier, checkCurrents answers true here. The gains given to
    // onStep3SetInitialGain and onStep3SetTargetGain do not reach the board; gainSet does send its
    // value, so -3.5 appears as "gain(-3.50)".
    runTable(board, {
                        {"init", [&] { return text(pre.init()); }, "true", {}},
                        {"reset", [&] { return pre.reset(), none; }, none, {}},
                        {"checkTemperatures", [&] { return text(pre.checkTemperatures(limits)); }, "false", {}},
                        {"checkVoltages", [&] { return text(pre.checkVoltages()); }, "true", {}},
                        {"checkCurrents", [&] { return text(pre.checkCurrents(true, limits)); }, "true", {}},
                        {"checkGpios", [&] { return text(pre.checkGpios()); }, "true", {}},
                        {"onStep2SetConstBiasCurrents", [&] { return text(pre.onStep2SetConstBiasCurrents(currents)); },
                         "true", {}},
                        {"onStep2CheckVoltages", [&] { return text(pre.onStep2CheckVoltages(deadline)); }, "true", {}},
                        {"onStep2CheckBeforeVoltage", [&] { return text(pre.onStep2CheckBeforeVoltage(deadline)); },
                         "true", {}},
                        {"onStep2SetProtectionThresholds",
                         [&] { return text(pre.onStep2SetProtectionThresholds(currents)); }, "false", {}},
                        {"onStep3CheckInputLevel", [&] { return text(pre.onStep3CheckInputLevel()); }, "true", {}},
                        {"onStep3SetInitialGain", [&] { return text(pre.onStep3SetInitialGain(-3.5)); }, "true", {}},
                        {"onStep3SetPower", [&] { return pre.onStep3SetPower(), none; }, none, {}},
                        {"onStep3SetTargetGain", [&] { return pre.onStep3SetTargetGain(12.0), none; }, none, {}},
                        {"onStep3SetOperate", [&] { return text(pre.onStep3SetOperate()); }, "true",
                         {"opState(operate)"}},
                        {"offStep1SetPowerOff", [&] { return pre.offStep1SetPowerOff(), none; }, none, {}},
                        {"gainMin", [&] { return text(pre.gainMin()); }, text(-10.25), {}},
                        {"gainMax", [&] { return text(pre.gainMax()); }, text(20.5), {}},
                        {"gain0dB", [&] { return text(pre.gain0dB()); }, text(3.5), {}},
                        {"gainSet", [&] { return text(pre.gainSet(-3.5)); }, "true", {"gain(-3.50)"}},
                        {"type", [&] { return typeText(pre.type()); }, "preAmpCDE", {}},
                    });

    // From here on the board refuses gain commands, which separates the board's answer from a
    // fixed true of the stub.
    board.answer("gain", false);
    board.log().clear();
    // 40.0 lies above the maximum of 20.5 set on the board. The amplifier neither limits nor
    // rejects it: the command goes out as 40.00 and the false comes from the board.
    EXPECT_FALSE(pre.gainSet(40.0)) << "the board's answer, unchanged";
    EXPECT_EQ(board.calls(), std::vector<std::string>{"gain(40.00)"});
    EXPECT_TRUE(logbook.entries().empty());
}

TEST_F(AmpCdeTest, ARefusedSwitchIsAnErrorWithTheCodeOfTheState)
{
    FakeMainAmpCde mainBoard({0, 1});
    FakePreAmpCde preBoard({1, 0});
    AmpMainCde main(mainBoard, callbacks);
    AmpPreCde pre(preBoard, callbacks);
    // Both boards now refuse to change their state. The amplifiers must pass the false on and also
    // report it through the callbacks.
    mainBoard.answer("opState", false);
    preBoard.answer("opState", false);

    // Switching on is reported as E13 and switching off as E10. The code depends on the wanted
    // state and not on the kind of amplifier, since the preamplifier also gives E13 for operate.
    EXPECT_FALSE(main.onStep2SetPower());
    EXPECT_FALSE(main.offStep2SetOff());
    EXPECT_FALSE(pre.onStep3SetOperate());
    std::vector<std::string> entries;
    // Entries are compared as text, which checks the code and its parameters together.
    for (lgb::Entry const& entry : logbook.entries()) {
        entries.push_back(lgb::entryStr(entry));
    }
    // The entries stand in the order of the three calls. Bus and module come from the board's
    // address, 0 and 1 for the main amplifier and 1 and 0 for the preamplifier.
    EXPECT_EQ(entries, (std::vector<std::string>{R"(E13 {"bus":0,"module":1})", R"(E10 {"bus":0,"module":1})",
                                                 R"(E13 {"bus":1,"module":0})"}));
}

TEST_F(AmpCdeTest, TemperaturesAreZeroWithAWarningThatNothingIsMeasured)
{
    FakeMainAmpCde mainBoard({0, 1});
    FakePreAmpCde preBoard({1, 0});
    AmpMainCde main(mainBoard, callbacks);
    AmpPreCde pre(preBoard, callbacks);
    LogLines logs;

    EXPECT_EQ(main.temperatureAverage(), 0.0);
    EXPECT_EQ(main.temperatureMax(), 0.0);
    EXPECT_EQ(pre.temperatureAverage(), 0.0);
    EXPECT_EQ(pre.temperatureMax(), 0.0);
    // Four readings give four warnings, so the warning is repeated at each call and not held back
    // after the first.
    EXPECT_EQ(logs.texts("warning"), std::vector<std::string>(4, "!IMPLEMENTED - using default value 0"));
    // The zeros are not readings: neither board was asked for anything.
    EXPECT_TRUE(mainBoard.calls().empty());
    EXPECT_TRUE(preBoard.calls().empty());
}

} // namespace
} // namespace businesslogic::vtx::test
