// The old generation's RF sequence on recorded commands: the system
// master's state and interlock tests, the bias-current calibration's state
// test, the error policy of both classes, and the building blocks whose
// rules no simulated unit shows (PAB 0's relay, a port shared by two
// preamplifiers, unused buses, configurations without a module or a
// detector, the PAB supply ranges of the families).

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RfOperateBase.h"
#include "RfOperateOld.h"
#include "kit/AcbRecorders.h"
#include "kit/AmpOldRecorder.h"
#include "kit/LogLines.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "kit/TestUnitHw.h"
#include "lgb/Entry.h"
#include "lgb/code/Codes.h"
#include "tarvel/system/Exception.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/PabOld.h"
#include "unit/hw/acb/Acb.h"
#include "unit/hw/old/AmpOld.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;
using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;

/// A detector that records its step-2 settings and answers true.
class RecordingPd : public IPd
{
public:
    explicit RecordingPd(hw::BusModule address) : m_address(address) {}

    // OnePd compares this address to decide whether a configuration has a detector.
    hw::BusModule const& addr() const override { return m_address; }
    bool init() override { return true; }
    void reset() override {}
    bool checkTemperatures(ILimitsTempGet const&) override { return true; }
    bool checkVoltages() override { return true; }
    double temperatureAverage() override { return 0.0; }
    double temperatureMax() override { return 0.0; }
    // Keeps the mode and the values as they arrive, so a test can see which configuration reached
    // the detector and in what order. The other setters answer true without leaving a trace.
    bool onStep2(OutputMode mode, PotiValues const& values) override
    {
        steps.emplace_back(mode, values);
        return true;
    }
    bool changeOutputMode(OutputMode, PotiValues const&) override { return true; }
    bool potiRfl(unsigned int) override { return true; }
    bool potiFwd(unsigned int) override { return true; }
    // Returns a reference, so the value has to be a member that lives as long as the detector.
    ProbesValue const& probes() const override { return m_probes; }
    PdType type() const override { return PdType{}; }
    std::string idStr() const override { return "pd"; }
    bool isFwdPoti0() const override { return true; }
    bool setPotiFwd(unsigned int) override { return true; }
    bool setPotiRfl(unsigned int) override { return true; }

    std::vector<std::pair<OutputMode, PotiValues>> steps;

private:
    hw::BusModule m_address;
    ProbesValue m_probes;
};

class OnePd : public IPds
{
public:
    // Keeps a reference and owns nothing: the detector must outlive this object, so a test
    // declares it first.
    explicit OnePd(RecordingPd& pd) : m_pd(pd) {}
    std::vector<IPd const*> get() const override { return {&m_pd}; }
    std::vector<IPd*> get() override { return {&m_pd}; }
    // Null for any address but the detector's own; this is how a test gets a configuration without
    // a detector.
    IPd* get(hw::BusModule const& address) const override { return address == m_pd.addr() ? &m_pd : nullptr; }

private:
    RecordingPd& m_pd;
};

/// A unit with recorded ACB outputs and old-generation amplifiers and
/// PABs whose commands are recorded; no simulator.
class RfOldRecorded : public ::testing::Test
{
protected:
    RfOldRecorded()
    {
        // The business and the unit refer to each other, so both links are made before anything
        // that uses them.
        business.setUnit(unit);
        unit.setBusiness(business);
        unit.setHw(unitHw);
        unit.setHwOld(hwOld);
        // The test unit records this call. Lists of expected calls therefore begin with
        // InitType(VTA930CDE200) unless the test has cleared them.
        unit.InitType(TypeUnit::VTA930CDE200);
        // Entries are stored as text under the lock, so that a test can compare them with plain
        // strings. They come in the order in which they were written.
        unit.SetFuncLogbookOut([this](tarvel::vop::vtx::structs::LogbookEntry const& entry) {
            std::lock_guard lock(mutex);
            logbook.push_back(lgb::entryStr(entry));
        });
        // Built in the body and not in the initialiser list, because it takes the unit's interlock
        // functions and is to be set up after the unit. This is why the member is an optional.
        acb.emplace(business, unit.lgbIfInterlockFunctions());
        unitHw.setAcb(*acb);
        unitHw.setHwOld(hwOld);
        // From here on the outputs of the ACB go to the recorder, whose answer a test can change.
        acbOut.bind(acb->out());
    }

    AmpOld& addAmp(unsigned bus, unsigned module, AmpType type)
    {
        // The sequence's list is filled directly, without a configuration being read. The sequence
        // and the recorders get the amplifier in the same order, so a recorder's index is the
        // order of the addAmp calls, not a bus or module number.
        AmpOld& amp = *hwOld.GetAmps().CreateAmp({bus, module}, type);
        recorders.push_back(std::make_unique<AmpOldRecorder>(amp));
        sequence.amps_.push_back(&amp);
        return amp;
    }

    // Uses at(), so an index without an amplifier throws instead of reading past the end.
    AmpOldRecorder& recorder(std::size_t index) { return *recorders.at(index); }

    /// A PAB whose switches record "<pab> RelayOn(true)" into pabCalls.
    PabOld& addPab(unsigned index)
    {
        PabOld& pab = *hwOld.pabs_.createPab({index, 0});
        // Copied into both functions below, which are called after this method has returned.
        std::string const name = pab.IdStr();
        // Records the call and answers true. A test that needs a refusal replaces the function
        // afterwards, and the replaced switch then leaves no line in pabCalls.
        pab.SetFuncRelayOn([this, name](bool on) {
            pabCalls.push_back(name + " RelayOn(" + (on ? "true" : "false") + ")");
            return true;
        });
        pab.SetFuncDrainSwOn([this, name](bool on) {
            pabCalls.push_back(name + " DrainSwOn(" + (on ? "true" : "false") + ")");
            return true;
        });
        // Entered under its own number, so a test can leave gaps and have PAB 1 without PAB 0.
        sequence.pabs_[index] = &pab;
        return pab;
    }

    std::vector<std::string> entries() const
    {
        // Copies under the lock, so the caller can compare the result while further entries
        // arrive.
        std::lock_guard lock(mutex);
        return logbook;
    }

    LogLines logs;
    TestBusiness business;
    TestUnit unit;
    TestUnitHw unitHw;
    HwOld hwOld;
    std::optional<Acb> acb;
    RecordingAcbOutFunctions acbOut;
    std::vector<std::unique_ptr<AmpOldRecorder>> recorders;
    std::vector<std::string> pabCalls;
    // Mutable, so that the const entries() can lock it.
    mutable std::mutex mutex; // guards logbook
    std::vector<std::string> logbook;
    // Declared after the unit it is built on, since members are constructed in the order of their
    // declaration.
    RfOperateOld sequence{unit};
};

// --- The system master's tests -------------------------------------------------------

TEST(RfOldCheckState, OnlyTheStateARequestLeavesPassesAndTheOthersAreLoggedAsTheyDiffer)
{
    // An empty level means that nothing may be logged at all; otherwise line is the one text
    // expected at that level.
    struct Case
    {
        StateRfOperate state;
        bool on;
        bool result;
        std::string level;
        std::string line;
    };
    // A request for on needs the state off, and a request for off needs on. If the requested state
    // is already there, the refusal is mere information; any other state is an error that names
    // the state needed. With state selfTest and on requested, the line ends in "is not off".
    Case const cases[] = {
        {StateRfOperate::off, true, true, "", ""},
        {StateRfOperate::on, false, true, "", ""},
        {StateRfOperate::on, true, false, "info", "CheckState current state is on -> nothing to do"},
        {StateRfOperate::off, false, false, "info", "CheckState current state is off -> nothing to do"},
        {StateRfOperate::selfTest, true, false, "error", "CheckState current state is selfTest, is not off"},
        {StateRfOperate::onInProgress, false, false, "error", "CheckState current state is onInProgress, is not on"},
        {StateRfOperate::biasCurrCal, true, false, "error", "CheckState current state is biasCurrCal, is not off"},
        {StateRfOperate::offInProgress, true, false, "error",
         "CheckState current state is offInProgress, is not off"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line.empty() ? "passes" : c.line);
        // A new collector for each case, so that lines of earlier cases do not count.
        LogLines logs;
        EXPECT_EQ(RfOperateOld::CheckState(c.state, c.on), c.result);
        if (c.level.empty()) {
            EXPECT_EQ(logs.texts(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(logs.texts(c.level), std::vector<std::string>{c.line});
        }
    }
}

// The action is called with true to switch on and with false to undo that. The answer, the calls,
// the entries and the interlock flag are checked separately, because a case can be right in one
// and wrong in another.
TEST_F(RfOldRecorded, CheckInterlockAndDoRunsTheActionUnlessTheStopSettingForbidsItAndUndoesWhatAnOpeningSpoilt)
{
    struct Case
    {
        std::string name;
        bool stop;
        bool openBefore;
        bool openDuring; // the action finds the interlock open
        bool actionAnswer;
        bool result;
        std::vector<std::string> actions;
        std::vector<std::string> logbook;
        bool interlockOk;
    };
    // Two conditions decide about the undoing: the stop setting and a successful action. With
    // both, an opening during the action gives the calls on and off and the answer false. A failed
    // action has nothing to take back, and without the stop setting the result is kept. In each
    // case with an open interlock W19 is written once.
    Case const cases[] = {
        {"closed: the action's answer", true, false, false, true, true, {"on"}, {}, true},
        {"closed, the action fails", true, false, false, false, false, {"on"}, {}, true},
        {"open with the stop setting: not run", true, true, false, true, false, {}, {"W19"}, false},
        {"open without the stop setting: run, W19", false, true, false, true, true, {"on"}, {"W19"}, false},
        {"opening during the action: undone", true, false, true, true, false, {"on", "off"}, {"W19"}, false},
        {"opening during a failed action: nothing to undo", true, false, true, false, false, {"on"}, {"W19"}, false},
        {"opening without the stop setting: kept", false, false, true, true, true, {"on"}, {"W19"}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The unit and the business are shared by all cases, so each case sets both the stop
        // setting and the interlock again.
        business.settings().rfOnOffStopInCaseOfError = c.stop;
        unit.setInterlockOpen(c.openBefore);
        bool interlockOk = !c.openBefore;
        std::vector<std::string> actions;
        std::vector<std::string> written;
        // Changes the flag while the function under test is running, which must therefore look at
        // it again after the action. Only the switching on does this; the undoing call leaves the
        // flag as it is.
        auto const action = [&](bool on) {
            actions.push_back(on ? "on" : "off");
            if (on && c.openDuring) {
                // As the system master's action sees an opened interlock.
                interlockOk = false;
            }
            return c.actionAnswer;
        };
        // Takes the entries in place of the fixture's logbook and keeps just the code, for example
        // W19.
        auto const logbookFunction = [&](lgb::code::Code const& code) {
            std::ostringstream text;
            text << code;
            written.push_back(text.str());
        };
        EXPECT_EQ(RfOperateOld::CheckInterlockAndDo(unit, interlockOk, action, logbookFunction), c.result);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(written, c.logbook);
        // The flag ends false if the interlock was open before or opened during the action; the
        // function must not set it back to true.
        EXPECT_EQ(interlockOk, c.interlockOk);
    }
}

TEST(RfOldCheckStateForBiasCurrCal, OnlyOffAllowsACalibrationAndTheRefusalsSayWhy)
{
    struct Case
    {
        StateRfOperate state;
        bool result;
        std::string level;
        std::string line;
        std::vector<std::string> logbook;
    };
    // A calibration that is already running is refused as information and without an entry. A self
    // test has its own code, W104, while on and the two states in progress share W103.
    Case const cases[] = {
        {StateRfOperate::off, true, "", "", {}},
        {StateRfOperate::biasCurrCal, false, "info",
         "CheckStateForBiasCurrCal current state is biasCurrCal, is not off -> nothing to do", {}},
        {StateRfOperate::selfTest, false, "error", "CheckStateForBiasCurrCal current state is selfTest, is not off",
         {"W104"}},
        {StateRfOperate::on, false, "error", "CheckStateForBiasCurrCal current state is on, is not off", {"W103"}},
        {StateRfOperate::onInProgress, false, "error",
         "CheckStateForBiasCurrCal current state is onInProgress, is not off", {"W103"}},
        {StateRfOperate::offInProgress, false, "error",
         "CheckStateForBiasCurrCal current state is offInProgress, is not off", {"W103"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line.empty() ? "off" : c.line);
        LogLines logs;
        std::vector<std::string> written;
        auto const logbook = [&](lgb::code::Code const& code) {
            std::ostringstream text;
            text << code;
            written.push_back(text.str());
        };
        // The line and the entry are separate results: the state biasCurrCal gives a line without
        // an entry.
        EXPECT_EQ(RfOperateBase::CheckStateForBiasCurrCal(c.state, logbook), c.result);
        EXPECT_EQ(written, c.logbook);
        if (c.level.empty()) {
            EXPECT_EQ(logs.texts(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(logs.texts(c.level), std::vector<std::string>{c.line});
        }
        // Without a logbook function only the line remains.
        EXPECT_EQ(RfOperateBase::CheckStateForBiasCurrCal(c.state, {}), c.result);
    }
}

TEST(RfOldIdForAmpOp, EachOperatingStateHasTheCodeOfItsFailure)
{
    // Turns the code into its text, so that the expectations show the code as it appears in the
    // logbook.
    auto const text = [](OpStateAmpOut state) {
        std::ostringstream out;
        out << idForAmpOp(state);
        return out.str();
    };
    EXPECT_EQ(text(OpStateAmpOut::off), "E10");
    EXPECT_EQ(text(OpStateAmpOut::standby), "E12");
    EXPECT_EQ(text(OpStateAmpOut::operate), "E13");
    // The calibration has no code of its own and shares E13 with operate.
    EXPECT_EQ(text(OpStateAmpOut::biasCurrentCal), "E13");
}

// --- The error policy ----------------------------------------------------------------

TEST_F(RfOldRecorded, TheBasePolicyFollowsEveryErrorAndTheSequenceFollowsItsSetting)
{
    // A second object on the same unit: its entries and unit calls land in the same lists as those
    // of the fixture's sequence, so the order of the calls below matters.
    RfOperateBase base(unit);
    // The inputs never reported: the interlocks are not initialised.
    EXPECT_TRUE(base.FollowError());
    // A followed error makes the answer false, while a success passes through unchanged.
    EXPECT_FALSE(base.EvalError(false));
    EXPECT_TRUE(base.EvalError(true));
    // Writes the entry and sets the unit error even though the state of the interlocks is unknown;
    // that is only noted in the log.
    base.ErrorHandling(lgb::code::E82(), "{\"value\":\"1\"}");
    EXPECT_EQ(unit.calls(), (std::vector<std::string>{"InitType(VTA930CDE200)", "SetError()"}));
    EXPECT_EQ(logs.count("ErrorHandling interlocks not initialized"), 1u);

    unit.clearCalls();
    // Without the stop setting the sequence still writes the entry, but it leaves the unit error
    // alone and turns a failure into success.
    business.settings().rfOnOffStopInCaseOfError = false;
    EXPECT_FALSE(sequence.FollowError());
    EXPECT_TRUE(sequence.EvalError(false)) << "an error not followed counts as success";
    sequence.ErrorHandling(lgb::code::E82(), "{\"value\":\"1\"}");
    EXPECT_EQ(unit.calls(), std::vector<std::string>{}) << "no unit error";
    business.settings().rfOnOffStopInCaseOfError = true;
    EXPECT_TRUE(sequence.FollowError());
    EXPECT_FALSE(sequence.EvalError(false));
    EXPECT_TRUE(base.EvalError(false) == sequence.EvalError(false));

    // Open interlock: no entry, no unit error, still false.
    unit.setInterlockOpen(true);
    sequence.ErrorHandling(lgb::code::E82(), "{\"value\":\"1\"}");
    // An open interlock silences the entry and the unit error but does not turn a failed task into
    // a success, so the caller still learns of it.
    EXPECT_FALSE(sequence.ExecuteAndHandleErrors({[] { return false; }}));
    EXPECT_EQ(unit.calls(), std::vector<std::string>{});
    EXPECT_EQ(entries(), (std::vector<std::string>{"E82 unit=0 {\"value\":\"1\"}",
                                                   "E82 unit=0 {\"value\":\"1\"}"}))
        << "the two written while the interlock was closed";
}

TEST_F(RfOldRecorded, ExecuteAndHandleErrorsRunsEveryTaskAndWritesEachFailureWithItsText)
{
    std::vector<std::string> ran;
    // The name and the answer are captured by value, because the task runs after this function has
    // returned. The list of runs is captured by reference, so all tasks write to the same one.
    auto const task = [&ran](std::string name, bool answer) {
        return RfOperateBase::TaskWithText{[&ran, name, answer] {
                                               ran.push_back(name);
                                               return answer;
                                           },
                                           "{\"value\":\"" + name + "\"}"};
    };
    // Tasks 1 and 3 fail and task 2 succeeds. A failure does not stop the tasks after it, and one
    // is enough to make the answer false.
    EXPECT_FALSE(sequence.ExecuteAndHandleErrors({task("1", false), task("2", true), task("3", false)},
                                                 lgb::code::E203()));
    EXPECT_EQ(ran, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"E203 unit=0 {\"value\":\"1\"}", "E203 unit=0 {\"value\":\"3\"}"}));
    // The unit error is set once for each failure, so two failures give two calls.
    EXPECT_EQ(unit.calls(), (std::vector<std::string>{"InitType(VTA930CDE200)", "SetError()", "SetError()"}));
    // An empty list succeeds. The types are written out because empty braces alone would not say
    // which of the two kinds of task is meant.
    EXPECT_TRUE(sequence.ExecuteAndHandleErrors(std::vector<RfOperateBase::TaskWithText>{}, lgb::code::E203()));
    EXPECT_TRUE(sequence.ExecuteAndHandleErrors(std::vector<RfOperateBase::Task>{}));
}

// --- Building blocks -------------------------------------------------------------------

TEST_F(RfOldRecorded, RelaysOffLeavePabZeroAloneNotTheFirstPab)
{
    // PAB 1 is the first one here and is still switched off: the exception goes by the number 0
    // and not by the position in the list.
    addPab(1);
    addPab(2);
    EXPECT_TRUE(sequence.SetPabsRelay(false));
    EXPECT_EQ(pabCalls, (std::vector<std::string>{"pab.1 RelayOn(false)", "pab.2 RelayOn(false)"}));

    pabCalls.clear();
    addPab(0);
    // A number without a PAB is stepped over and does not count as a failure.
    sequence.pabs_[3] = nullptr;
    EXPECT_TRUE(sequence.SetPabsRelay(false));
    EXPECT_EQ(pabCalls, (std::vector<std::string>{"pab.1 RelayOn(false)", "pab.2 RelayOn(false)"}));
    pabCalls.clear();
    // The exception holds for switching off only; switching on includes PAB 0.
    EXPECT_TRUE(sequence.SetPabsRelay(true));
    EXPECT_EQ(pabCalls,
              (std::vector<std::string>{"pab.0 RelayOn(true)", "pab.1 RelayOn(true)", "pab.2 RelayOn(true)"}));
}

TEST_F(RfOldRecorded, AFailingPabSwitchIsE82WithThePabsNumberAndTheOthersStillSwitch)
{
    addPab(0);
    PabOld& failing = addPab(1);
    // Replaces the recording function, so PAB 1 is missing from the calls below although it was
    // asked. The value 1 in the entry is its number.
    failing.SetFuncDrainSwOn([](bool) { return false; });
    addPab(2);
    EXPECT_FALSE(sequence.SetPabsDrain(true));
    EXPECT_EQ(pabCalls, (std::vector<std::string>{"pab.0 DrainSwOn(true)", "pab.2 DrainSwOn(true)"}));
    EXPECT_EQ(entries(), std::vector<std::string>{"E82 unit=0 {\"value\":\"1\"}"});
}

TEST_F(RfOldRecorded, OnlyBusesZeroAndOneHaveASupplyPotentiometer)
{
    // Buses 2 and 3 are passed over without an entry. The rest is set in the order given, with no
    // sorting by bus.
    sequence.SetPabPotis({{2, 100}, {0, 895}, {3, 200}, {1, 900}});
    EXPECT_EQ(acbOut.calls(), (std::vector<std::string>{"PotiPs0(895)", "PotiPs1(900)"}));
}

TEST_F(RfOldRecorded, TwoPreamplifiersOnOneBusSwitchTheirModulePortTwice)
{
    // Two preamplifiers on bus 1 around a main amplifier on bus 0. The port follows the bus of
    // each preamplifier, so port 1 is switched twice and port 0 not at all.
    addAmp(1, 1, AmpType::preAmpCDE);
    addAmp(0, 0, AmpType::mainAmpCDE);
    addAmp(1, 2, AmpType::preAmpCDE);
    acbOut.clear();
    EXPECT_TRUE(sequence.SetAcbModulePorts(true));
    EXPECT_EQ(acbOut.calls(), (std::vector<std::string>{"Moduleport1AmplOn(true)", "Moduleport1AmplOn(true)"}));

    // With both switches refused, the second is still tried, and each writes its own E203 with the
    // number of the port.
    acbOut.setAnswer(false);
    acbOut.clear();
    EXPECT_FALSE(sequence.SetAcbModulePorts(false));
    EXPECT_EQ(acbOut.calls(), (std::vector<std::string>{"Moduleport1AmplOn(false)", "Moduleport1AmplOn(false)"}));
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"E203 unit=0 {\"value\":\"1\"}", "E203 unit=0 {\"value\":\"1\"}"}));
}

TEST_F(RfOldRecorded, ConfigurationsWithoutAModuleAreSkippedSilentlyAndTheMaximaIgnoreTheirResults)
{
    addAmp(0, 0, AmpType::mainAmpCDE);
    addAmp(0, 1, AmpType::preAmpCDE);
    // Makes the preamplifier refuse its threshold, to show that the maxima set at the start do not
    // decide the answer.
    recorder(1).answer("ThrPwrLim", false);
    // The values stand in the order drain current, gate current, pre-driver voltage, threshold,
    // but the threshold is sent before the pre-driver voltage: 600, 500, 700, 800 go out as 600,
    // 500, 800, 700. Bus 2, module 3 has no amplifier and is skipped. The empty last list leaves
    // the preamplifier with its maximum.
    EXPECT_TRUE(sequence.ProtectionThresholds(OutputMode::VSWR,
                                              {{2, 3, {1, 2, 3, 4, 0, 0, 0}}, {0, 0, {600, 500, 700, 800, 0, 0, 0}}},
                                              {}));
    // The potentiometers for drain, gate and threshold first go to 1023 and then to their
    // configured values. The pre-driver voltage has no such first step.
    EXPECT_EQ(recorder(0).calls(),
              (std::vector<std::string>{"PotiCurrDrain(1023)", "PotiCurrGate(1023)", "PotiThrCntrl(1023)",
                                        "PotiCurrDrain(600)", "PotiCurrGate(500)", "PotiThrCntrl(800)",
                                        "PotiVoltPreDrv(700)"}));
    EXPECT_EQ(recorder(1).calls(), std::vector<std::string>{"ThrPwrLim(4095)"});
    EXPECT_EQ(entries(), std::vector<std::string>{}) << "neither the missing address nor the refused maximum";
    // The configuration is kept as it was given, including the one whose amplifier does not exist.
    EXPECT_EQ(sequence.MainAmpsConfig().size(), 2u);
}

TEST_F(RfOldRecorded, ADetectorConfigurationGoesToItsDetectorAndOneWithoutADetectorFailsWithoutACode)
{
    RecordingPd pd({0, 0});
    OnePd pds(pd);
    unitHw.setPds(pds);
    RfOperateOld::PdConfig const found{0, 0, {1, 2, 3, 4, 5, 6}};
    // The mode and the six values must arrive unchanged and in the same order.
    EXPECT_TRUE(sequence.SetPdsPotis(OutputMode::increased3, {found}));
    ASSERT_EQ(pd.steps.size(), 1u);
    EXPECT_EQ(pd.steps[0].first, OutputMode::increased3);
    EXPECT_EQ(pd.steps[0].second, (IPd::PotiValues{1, 2, 3, 4, 5, 6}));

    // The configuration without a detector comes first, so the second recorded step proves that
    // the loop goes on after a failure.
    EXPECT_FALSE(sequence.SetPdsPotis(OutputMode::Power, {{1, 1, {}}, found}));
    EXPECT_EQ(pd.steps.size(), 2u) << "the other configurations still run";
    EXPECT_EQ(entries(), std::vector<std::string>{});
    // The failure sets the unit error once, although there is no entry that would explain it.
    EXPECT_EQ(unit.calls(), (std::vector<std::string>{"InitType(VTA930CDE200)", "SetError()"}));
}

TEST_F(RfOldRecorded, WithoutAnActivePreamplifierEveryPreamplifierGetsZeroDecibels)
{
    addAmp(0, 1, AmpType::preAmpCDE);
    addAmp(1, 1, AmpType::preAmpCDE);
    RfOperateOld::RfOnPreAmps settings;
    settings.hasActivePreAmp = false;
    // The address and the gains are filled in on purpose: without an active preamplifier they must
    // have no effect, so both preamplifiers get 0.00.
    settings.activePreAmp = {0, 1};
    settings.gainMin = -12.0;
    settings.gain = 4.0;
    EXPECT_TRUE(sequence.PreAmpsOn(settings));
    for (std::size_t i : {0u, 1u}) {
        // The order counts: the initial gain comes first, RF is switched off before the gain is
        // set, and operate is the last command.
        EXPECT_EQ(recorder(i).calls(), (std::vector<std::string>{"GainInit(0.00)", "EnableSplitter(true)",
                                                                 "RfOff(true)", "GainSet(0.00)", "OpState(operate)"}));
    }
    EXPECT_EQ(logs.count("PreAmpsOn no active preAmp"), 1u);

    // Active: a minimum above -15 dB is its own initial gain.
    settings.hasActivePreAmp = true;
    // Cleared, so that the indices below count from the first command of the second run: 0 is the
    // initial gain and 3 the gain.
    recorder(0).clear();
    recorder(1).clear();
    EXPECT_TRUE(sequence.PreAmpsOn(settings));
    // Only the active preamplifier 0.1 gets the settings, -12.00 as its initial gain and 4.00 as
    // its gain. Preamplifier 1.1 stays at 0.00.
    EXPECT_EQ(recorder(0).calls()[0], "GainInit(-12.00)");
    EXPECT_EQ(recorder(0).calls()[3], "GainSet(4.00)");
    EXPECT_EQ(recorder(1).calls()[0], "GainInit(0.00)");
    EXPECT_EQ(logs.count("PreAmpsOn has active preAmp 0.1"), 1u);
}

TEST_F(RfOldRecorded, WithoutMainAmplifiersTheMainAmplifierTestsPass)
{
    // No reading is supplied for this preamplifier, so a test that wrongly included it would have
    // no good values to pass on.
    addAmp(0, 1, AmpType::preAmpCDE);
    EXPECT_TRUE(sequence.CheckAmpsVddMin(business.time().now()));
    EXPECT_TRUE(sequence.CheckAmpsForDrainSwOn());
    EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(RfOldRecorded, ThePabSupplyLiesInTheRangeOfTheUnitsFamilyLimitsIncluded)
{
    struct Case
    {
        TypeUnit type;
        double volts;
        std::string text;
    };
    // Units of the AB family need 35.1 to 45.7 V, the others listed 20.0 to 24.0 V. Both limits
    // belong to the range: 20.0 V passes and 19.9 V does not.
    Case const cases[] = {
        {TypeUnit::VTA930CDE200, 20.0, ""},
        {TypeUnit::VTA930CDE200, 24.0, ""},
        {TypeUnit::VTA930CDE200, 19.9, "vddPs0=19.9V min=20.0V max=24.0V for \"VTA930CDE200\""},
        {TypeUnit::VTA930DE400, 24.1, "vddPs0=24.1V min=20.0V max=24.0V for \"VTA930DE400\""},
        {TypeUnit::VTA930FG50, 20.0, ""},
        {TypeUnit::VTA930F50, 18.0, "vddPs0=18.0V min=20.0V max=24.0V for \"VTA930F50\""},
        {TypeUnit::VTA930AB500, 35.1, ""},
        {TypeUnit::VTA930AB500, 45.7, ""},
        {TypeUnit::VTA930AB1000, 30.0, "vddPs0=30.0V min=35.1V max=45.7V for \"VTA930AB1000\""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // The type is set again for each case on the same unit, so the range must be chosen at the
        // time of the check.
        unit.InitType(c.type);
        acb->in().SlotVddPs0(c.volts);
        // An empty text means that the supply is in range; otherwise the text holds the reading,
        // the limits and the type.
        EXPECT_EQ(sequence.CheckPabVdd(0), c.text);
    }
    // PAB 1 reads the other supply.
    acb->in().SlotVddPs1(21.0);
    EXPECT_EQ(sequence.CheckPabVdd(1), "vddPs1=21.0V min=35.1V max=45.7V for \"VTA930AB1000\"");

    // A type without a range throws instead of returning a text, so it cannot be mistaken for a
    // supply that is out of range.
    unit.InitType(TypeUnit::undefined);
    try {
        sequence.CheckPabVdd(0);
        // Without this the test would pass if nothing were thrown.
        FAIL() << "no range for the undefined type";
    } catch (tarvel::system::OutOfRange const& e) {
        EXPECT_EQ(tarvel::system::extractErrorMessage(e),
                  "CheckPabVdd for " + unit.TypeStrQuoted() + " no vddPs min/max specified");
    }
}

} // namespace
} // namespace businesslogic::vtx::test
