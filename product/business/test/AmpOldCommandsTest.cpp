// The commands of an old-generation amplifier module bound to a recorder:
// names and value texts in the log, missing and failing functions, Reset;
// the bias maxima of the unit's type, the bias percentage and Init.

#include "unit/hw/old/AmpOld.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/AmpOldRecorder.h"
#include "kit/LogLines.h"
#include "kit/TestUnit.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;
using tarvel::vop::vtx::enums::TypeUnit;

// The expected log texts embed this identifier, so a test that uses it has to build its amplifier
// as bus module {0, 1} of type mainAmpCDE.
std::string const kId = "amp.0.0.1\"mainAmpCDE\"";

// One row drives three tests: the same call is made on a bound amplifier, on one whose functions
// answer false, and on one without functions. Only the ending of the expected log line differs
// between them.
struct Command
{
    char const* name;
    std::function<bool(AmpOld&)> call;
    // The part before the bracket is also the key under which the recorder is told to answer
    // false, so it has to be the function's name exactly.
    char const* recorded;
    std::string line; // after "Output "/"OutV " and the identifier
};

// CalStore is left out because its log line starts with "OutV " and it has its own text when
// disconnected; the tests check it separately after the loop.
std::vector<Command> allCommands()
{
    // The value texts differ by command: most switches add (on) or (off), OnOffM6V and OnOffP6V
    // log the bare bool, and gains are written with two decimals, so 12.345 becomes 12.35dB.
    // OpState, GainInit and GainSet return a callable, hence the second pair of brackets in their
    // rows.
    return {
        {"EnableSplitter", [](AmpOld& a) { return a.EnableSplitter(true); }, "EnableSplitter(true)",
         ":EnableSplitter true(on)"},
        {"RfOff", [](AmpOld& a) { return a.RfOff(false); }, "RfOff(false)", ":RfOff false(off)"},
        {"PkReset", [](AmpOld& a) { return a.PkReset(true); }, "PkReset(true)", ":PkReset true(on)"},
        {"Vdd0Off", [](AmpOld& a) { return a.Vdd0Off(true); }, "Vdd0Off(true)", ":Vdd0Off true(on)"},
        {"Vdd1Off", [](AmpOld& a) { return a.Vdd1Off(false); }, "Vdd1Off(false)", ":Vdd1Off false(off)"},
        {"OnOffM6V", [](AmpOld& a) { return a.OnOffM6V(true); }, "OnOffM6V(true)", ":OnOffM6V true"},
        {"OnOffP6V", [](AmpOld& a) { return a.OnOffP6V(false); }, "OnOffP6V(false)", ":OnOffP6V false"},
        {"AttCtrl", [](AmpOld& a) { return a.AttCtrl(42); }, "AttCtrl(42)", ":AttCtrl 42"},
        {"ThrPwrLim", [](AmpOld& a) { return a.ThrPwrLim(1023); }, "ThrPwrLim(1023)", ":ThrPwrLim 1023"},
        {"PotiThrCntrl", [](AmpOld& a) { return a.PotiThrCntrl(1); }, "PotiThrCntrl(1)", ":PotiThrCntrl 1"},
        {"PotiCurrDrain", [](AmpOld& a) { return a.PotiCurrDrain(128); }, "PotiCurrDrain(128)",
         ":PotiCurrDrain 128"},
        {"PotiCurrGate", [](AmpOld& a) { return a.PotiCurrGate(0); }, "PotiCurrGate(0)", ":PotiCurrGate 0"},
        {"PotiVoltPreDrv", [](AmpOld& a) { return a.PotiVoltPreDrv(255); }, "PotiVoltPreDrv(255)",
         ":PotiVoltPreDrv 255"},
        {"PotiEepCurrDrain", [](AmpOld& a) { return a.PotiEepCurrDrain(7); }, "PotiEepCurrDrain(7)",
         ":PotiEepCurrDrain 7"},
        {"PotiEepThrCntrl", [](AmpOld& a) { return a.PotiEepThrCntrl(8); }, "PotiEepThrCntrl(8)",
         ":PotiEepThrCntrl 8"},
        {"PotiEepVoltPreDrv", [](AmpOld& a) { return a.PotiEepVoltPreDrv(9); }, "PotiEepVoltPreDrv(9)",
         ":PotiEepVoltPreDrv 9"},
        {"CalDetBias", [](AmpOld& a) { return a.CalDetBias(4095); }, "CalDetBias(4095)", ":CalDetBias 4095"},
        {"OpState", [](AmpOld& a) { return a.OpState()(OpStateAmpOut::operate); }, "OpState(operate)",
         ":opState 2(operate)"},
        {"GainInit", [](AmpOld& a) { return a.GainInit()(-3.5); }, "GainInit(-3.50)", ":initGain -3.50dB"},
        {"GainSet", [](AmpOld& a) { return a.GainSet()(12.345); }, "GainSet(12.35)", ":gain 12.35dB"},
    };
}

/// Init of `amp` in a test unit of `unitType`.
void initIn(AmpOld& amp, TypeUnit unitType)
{
    // The unit lives only for this call. The bias maxima that Init sets stay in the amplifier,
    // which is what the later bias calls work on.
    TestUnit unit;
    // The type has to be set before Init, because the maxima are chosen from it.
    unit.InitType(unitType);
    amp.Init(unit);
}

// The amplifier starts unbound for each test; a recorder is deliberately not a member, since one
// test needs the state before anything was bound.
class AmpOldCommandsTest : public ::testing::Test
{
protected:
    AmpOld m_amp{hw::BusModule{0, 1}, AmpType::mainAmpCDE};
    LogLines m_logs;
};

TEST_F(AmpOldCommandsTest, EachCommandReachesItsFunctionAndIsLoggedWithItsNameAndValueText)
{
    AmpOldRecorder recorder(m_amp);
    for (Command const& command : allCommands()) {
        SCOPED_TRACE(command.name);
        // Both captures are compared as whole lists, so leftovers of the previous command would
        // fail the next one. The exact comparison also proves that a command calls one function
        // and writes one info line.
        m_logs.clear();
        recorder.clear();
        EXPECT_TRUE(command.call(m_amp));
        EXPECT_EQ(recorder.calls(), (std::vector<std::string>{command.recorded}));
        EXPECT_EQ(m_logs.texts("info"), (std::vector<std::string>{"Output " + kId + command.line}));
    }

    m_logs.clear();
    recorder.clear();
    EXPECT_TRUE(m_amp.CalStore());
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"CalStore()"}));
    EXPECT_EQ(m_logs.texts("info"), (std::vector<std::string>{"OutV " + kId + ":CalStore"}));
}

TEST_F(AmpOldCommandsTest, AFunctionAnsweringFalseMakesTheCommandFalseAndFailed)
{
    AmpOldRecorder recorder(m_amp);
    for (Command const& command : allCommands()) {
        SCOPED_TRACE(command.name);
        // Cuts the key out of the recorded text: "AttCtrl(42)" has its bracket at position 7,
        // which leaves "AttCtrl". The answer stays false for the rest of the test, which is
        // harmless as each function is used by one row.
        recorder.answer(std::string(command.recorded).substr(0, std::string(command.recorded).find('(')), false);
        m_logs.clear();
        EXPECT_FALSE(command.call(m_amp));
        // The failed line repeats the complete success text, value included, and only appends "
        // failed".
        EXPECT_EQ(m_logs.texts("error"), (std::vector<std::string>{"Output " + kId + command.line + " failed"}));
    }
    recorder.answer("CalStore", false);
    m_logs.clear();
    EXPECT_FALSE(m_amp.CalStore());
    EXPECT_EQ(m_logs.texts("error"), (std::vector<std::string>{"OutV " + kId + ":CalStore failed"}));
}

TEST_F(AmpOldCommandsTest, WithoutFunctionsOrAfterResetEveryCommandIsFalseAndNotConnected)
{
    // Shared by the two situations that must look alike from outside: never bound, and bound but
    // then Reset. The command still writes its value text, so the log shows what was not sent.
    auto const expectAllDisconnected = [this] {
        for (Command const& command : allCommands()) {
            SCOPED_TRACE(command.name);
            m_logs.clear();
            EXPECT_FALSE(command.call(m_amp));
            EXPECT_EQ(m_logs.texts("error"),
                      (std::vector<std::string>{"Output " + kId + command.line + " -> but not connected!"}));
        }
        m_logs.clear();
        EXPECT_FALSE(m_amp.CalStore());
        EXPECT_EQ(m_logs.texts("error"), (std::vector<std::string>{"OutV " + kId + ":CalStore disconnected"}));
        m_logs.clear();
        // Only the result is checked here, not the log. The amplifier already has its eight maxima
        // at this point, so a wrong number of currents cannot be the cause of the false.
        EXPECT_FALSE(m_amp.SetBiasPercent(50));
    };
    {
        SCOPED_TRACE("never bound");
        // Init gives the amplifier its maxima without binding any function; without it
        // SetBiasPercent would return false for a different reason than the missing connection.
        initIn(m_amp, TypeUnit::VTA930CDE100);
        expectAllDisconnected();
    }

    // Both listeners write into this one list, so it shows the order of the events as well as
    // their values.
    std::vector<std::string> heard;
    // These two listeners are registered before Reset to show that Reset cuts the command
    // functions but leaves the listeners for measured values in place.
    m_amp.AddFuncRfAttFor0dBGain([&heard](unsigned value) { heard.push_back(std::to_string(value)); });
    m_amp.FuncCurrGate([&heard](hw::BusModule const&, amp::Currents, double) { heard.push_back("gate"); });
    AmpOldRecorder recorder(m_amp);
    m_amp.SlotRfAttFor0dBGain(3);
    // 52.0V lies just above the maximum of 51.9V, so the check after Reset has a stored value to
    // complain about.
    m_amp.SlotVdDrv(52.0);
    m_amp.Reset();
    {
        SCOPED_TRACE("after Reset");
        expectAllDisconnected();
    }
    // Neither the two slots nor the commands issued after Reset reached a recorded function.
    EXPECT_TRUE(recorder.calls().empty());

    m_amp.SlotRfAttFor0dBGain(4);
    m_amp.SlotCurrGate(amp::Currents::TRANS2, 0.5);
    // "3" was heard before Reset, "4" and "gate" after it.
    EXPECT_EQ(heard, (std::vector<std::string>{"3", "4", "gate"}));
    EXPECT_EQ(m_amp.RfAttFor0dBGain(), 4u);
    // The drive voltage set before Reset is still there: Reset does not clear measured values, nor
    // the bias maxima compared next.
    EXPECT_EQ(m_amp.CheckVdDrvMax(), kId + " vdDrv=52.0V is > max(51.9V)");
    EXPECT_EQ(m_amp.BiasMax(), std::vector<unsigned>(8, 1600));

    // Bound again, it works again.
    AmpOldRecorder rebound(m_amp);
    EXPECT_TRUE(m_amp.AttCtrl(1));
    EXPECT_TRUE(m_amp.GainSet()(0.0));
}

TEST(AmpOldIdentity, RolesAndTypeTestsOfTheModule)
{
    // The role and the three type tests are separate expectations because they do not follow from
    // each other, as the preAmpF row shows.
    struct Case
    {
        AmpType type;
        amp::Role role;
        bool prePre;
        bool pre;
        bool main;
    };
    Case const cases[] = {
        {AmpType::preAmpCDE, amp::Role::pre, false, true, false},
        {AmpType::mainAmpCDE, amp::Role::main, false, false, true},
        {AmpType::prePreAmpAB, amp::Role::prePre, true, false, false},
        {AmpType::preAmpAB, amp::Role::pre, false, true, false},
        {AmpType::mainAmpAB, amp::Role::main, false, false, true},
        // preAmpF has the pre role but is not a pre type.
        {AmpType::preAmpF, amp::Role::pre, false, false, false},
        {AmpType::preAmpFG, amp::Role::pre, false, true, false},
        {AmpType::mainAmpFG, amp::Role::main, false, false, true},
        {AmpType::undefined, amp::Role::undefined, false, false, false},
    };
    for (Case const& c : cases) {
        AmpOld amp(hw::BusModule{2, 5}, c.type);
        SCOPED_TRACE(amp.IdStr());
        // Index puts a 0 in front of the bus and module numbers, the same three numbers that
        // appear in the identifier "amp.0.2.5".
        EXPECT_EQ(amp.Index(), UnitBusModule(0, 2, 5));
        EXPECT_EQ(amp.Type(), c.type);
        EXPECT_EQ(amp.GetRole(), c.role);
        EXPECT_TRUE(amp.Is(c.role));
        // Picks a role that surely differs from the expected one: pre for a main amplifier, main
        // for the others, including undefined.
        EXPECT_FALSE(amp.Is(c.role == amp::Role::main ? amp::Role::pre : amp::Role::main));
        EXPECT_EQ(amp.IsTypePrePre(), c.prePre);
        EXPECT_EQ(amp.IsTypePre(), c.pre);
        EXPECT_EQ(amp.IsTypeMain(), c.main);
    }
    EXPECT_EQ(AmpOld(hw::BusModule{2, 5}, AmpType::preAmpAB).IdStr(), "amp.0.2.5\"preAmpAB\"");
}

// --- Bias -------------------------------------------------------------------------

TEST(AmpOldBias, MaximaFollowTheTypeAndTheUnitFamily)
{
    struct Case
    {
        AmpType type;
        TypeUnit unitType;
        // Set together with the unit type: the AB500 row has 5300 per current without it, the
        // AB2000 row 5800 with it.
        bool highPower;
        // One entry per bias current, in milliamperes; the length is also the expected
        // NumberBiasCurrents.
        std::vector<unsigned> maxima;
    };
    // An empty list is a valid result, not an error: these types pass the type check and report
    // zero currents. The types that throw instead are covered by a test of their own.
    Case const cases[] = {
        {AmpType::preAmpAB, TypeUnit::VTA930AB500, false, {800}},
        {AmpType::mainAmpAB, TypeUnit::VTA930AB500, false, {5300, 5300}},
        {AmpType::mainAmpAB, TypeUnit::VTA930AB2000, true, {5800, 5800}},
        {AmpType::mainAmpCDE, TypeUnit::VTA930CDE100, false, std::vector<unsigned>(8, 1600)},
        {AmpType::preAmpCDE, TypeUnit::VTA930CDE100, false, {}},
        {AmpType::prePreAmpAB, TypeUnit::VTA930AB500, false, {}},
        {AmpType::undefined, TypeUnit::VTA930CDE100, false, {}},
    };
    for (Case const& c : cases) {
        AmpOld amp(hw::BusModule{0, 1}, c.type);
        SCOPED_TRACE(amp.IdStr());
        TestUnit unit;
        unit.InitType(c.unitType);
        // Has to come before InitBiasMax, which reads the unit to choose the maxima.
        unit.setAbHighPower(c.highPower);
        EXPECT_TRUE(amp.CheckType(unit));
        // Called directly instead of through Init, which for preamplifiers would also send the
        // power-input threshold.
        amp.InitBiasMax(unit);
        EXPECT_EQ(amp.BiasMax(), c.maxima);
        EXPECT_EQ(amp.NumberBiasCurrents(), c.maxima.size());
    }
}

TEST(AmpOldBias, AMainAbAmplifierInAUnitOfAnotherFamilyKeepsItsMaximaAndLogsTheTypeError)
{
    AmpOld amp(hw::BusModule{0, 1}, AmpType::mainAmpAB);
    TestUnit abUnit;
    abUnit.InitType(TypeUnit::VTA930AB500);
    amp.Init(abUnit);
    // An assertion, because the rest of the test only means something if there are maxima to keep.
    ASSERT_EQ(amp.BiasMax(), (std::vector<unsigned>{5300, 5300}));

    TestUnit cdeUnit;
    cdeUnit.InitType(TypeUnit::VTA930CDE100);
    // Created after the first Init so that only messages caused by the unit of the other family
    // are captured.
    LogLines logs;
    EXPECT_FALSE(amp.CheckType(cdeUnit));
    amp.Init(cdeUnit);
    EXPECT_EQ(amp.BiasMax(), (std::vector<unsigned>{5300, 5300}));
    // Two equal lines are expected: one from the direct CheckType call, the other from the check
    // inside Init. Init carries on without throwing but leaves the maxima alone.
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>(2, "CheckType amp.0.0.1\"mainAmpAB\" unitVTA930CDE100")));
}

TEST(AmpOldBias, TypesAboveMainAbHaveNoBiasCurrentsAndInitLetsTheErrorPass)
{
    TestUnit unit;
    unit.InitType(TypeUnit::VTA930FG50);
    // For these types the number of bias currents is not defined, which is reported by an
    // exception rather than by 0.
    for (AmpType type : {AmpType::preAmpF, AmpType::preAmpFG, AmpType::mainAmpFG, AmpType::mainAmpBC}) {
        AmpOld amp(hw::BusModule{0, 1}, type);
        SCOPED_TRACE(amp.IdStr());
        try {
            amp.NumberBiasCurrents();
            // Reached only if nothing was thrown. The try block is used instead of EXPECT_THROW
            // because the message is compared too; it follows the identifier without a space.
            ADD_FAILURE() << "no exception";
        } catch (std::out_of_range const& e) {
            EXPECT_EQ(std::string(e.what()), amp.IdStr() + "NumberBiasCurrents not implemented");
        }
        // Init does not catch the exception, so whoever initialises such a type has to expect it.
        EXPECT_THROW(amp.Init(unit), std::out_of_range);
    }
}

TEST(AmpOldBias, APercentageOfTheEightMaximaIsSentInWholeMilliamperes)
{
    AmpOld amp(hw::BusModule{0, 1}, AmpType::mainAmpCDE);
    // Bound before Init on purpose: a threshold sent during Init would then be recorded and fail
    // the next check.
    AmpOldRecorder recorder(amp);
    initIn(amp, TypeUnit::VTA930CDE100);
    EXPECT_TRUE(recorder.calls().empty()); // a main amplifier has no power-input threshold

    LogLines logs;
    EXPECT_TRUE(amp.SetBiasPercent(50));
    // 50% of 1600 is 800 for each channel, and all eight values go out in a single call.
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"BiasCurrent({800, 800, 800, 800, 800, 800, 800, 800})"}));
    EXPECT_EQ(logs.texts("info"),
              (std::vector<std::string>{"Output SetBiasPercent " + kId +
                                        " 8 currents to 50%  mA: {800, 800, 800, 800, 800, 800, 800, 800}"}));

    // A maximum may be raised above the preset 1600. The two odd values are chosen so that 3% does
    // not come out whole.
    EXPECT_TRUE(amp.SetBiasMax(1, 1601));
    EXPECT_TRUE(amp.SetBiasMax(7, 999));
    recorder.clear();
    EXPECT_TRUE(amp.SetBiasPercent(3));
    // Fractions are cut off, not rounded: 1601 * 3 / 100 = 48.03 gives 48, and 999 * 3 / 100 =
    // 29.97 gives 29.
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"BiasCurrent({48, 48, 48, 48, 48, 48, 48, 29})"}));
    recorder.clear();
    EXPECT_TRUE(amp.SetBiasPercent(0));
    // Zero percent is a real command that sends eight zeros; it is not skipped.
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"BiasCurrent({0, 0, 0, 0, 0, 0, 0, 0})"}));
}

TEST(AmpOldBias, OnlyEightMaximaAcceptAPercentage)
{
    AmpOld amp(hw::BusModule{0, 2}, AmpType::preAmpAB);
    AmpOldRecorder recorder(amp);
    initIn(amp, TypeUnit::VTA930AB500);
    // Init has just sent the power-input threshold of this preamplifier; it is dropped so that the
    // list below shows only what SetBiasPercent sends.
    recorder.clear();

    LogLines logs;
    // This type has one maximum where eight are needed, so the call is refused before anything is
    // sent.
    EXPECT_FALSE(amp.SetBiasPercent(50));
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{
                  "SetBiasPercent currents sizes (8 != 1 does not match! Exit here and check code!"}));

    // Neither initialised nor bound, and the percentage is refused as well.
    AmpOld uninitialised(hw::BusModule{0, 1}, AmpType::mainAmpCDE);
    EXPECT_FALSE(uninitialised.SetBiasPercent(50));
}

TEST(AmpOldBias, SetBiasMaxChangesOneChannelAndRefusesAnIndexBeyondTheMaxima)
{
    AmpOld amp(hw::BusModule{0, 1}, AmpType::mainAmpCDE);
    initIn(amp, TypeUnit::VTA930CDE100);

    LogLines logs;
    // Indices count from 0, so 8 is the first one beyond the eight maxima. A refused index changes
    // no entry.
    EXPECT_FALSE(amp.SetBiasMax(8, 100));
    EXPECT_EQ(amp.BiasMax(), std::vector<unsigned>(8, 1600));
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"checkIndex " + kId + "SetBiasMax: index 8>=8"}));

    logs.clear();
    // The log names the channel by its index, so "current2" is the third entry of the list, and it
    // gives the old value along with the new one.
    EXPECT_TRUE(amp.SetBiasMax(2, 1200));
    EXPECT_EQ(amp.BiasMax(), (std::vector<unsigned>{1600, 1600, 1200, 1600, 1600, 1600, 1600, 1600}));
    EXPECT_EQ(logs.texts("info"),
              (std::vector<std::string>{"SetBiasMax " + kId + "current2 changed from 1600mA to 1200mA"}));
}

TEST(AmpOldInit, APreamplifierGetsThePowerInputThresholdOf15Dbm)
{
    for (AmpType type : {AmpType::preAmpCDE, AmpType::prePreAmpAB, AmpType::preAmpAB}) {
        AmpOld amp(hw::BusModule{0, 2}, type);
        SCOPED_TRACE(amp.IdStr());
        AmpOldRecorder recorder(amp);
        TestUnit unit;
        // Each type gets a unit of its own family, so that no type error mixes with the messages
        // checked here.
        unit.InitType(type == AmpType::preAmpCDE ? TypeUnit::VTA930CDE100 : TypeUnit::VTA930AB500);
        LogLines logs;
        amp.Init(unit);
        // The threshold is the only command Init sends; the function receives 15 while the log
        // writes it as 15.00dBm.
        EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"ThrPwrIn(15)"}));
        EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{"Output " + amp.IdStr() + ":InitThrPwrIn 15.00dBm"}));

        // Its failure is only logged.
        recorder.answer("ThrPwrIn", false);
        logs.clear();
        // Init may be repeated and sends the threshold again. It goes on when the function answers
        // false, so the error line is the only sign of it.
        amp.Init(unit);
        EXPECT_EQ(logs.texts("error"),
                  (std::vector<std::string>{"Output " + amp.IdStr() + ":InitThrPwrIn 15.00dBm failed"}));
    }
}

} // namespace
} // namespace businesslogic::vtx::test
