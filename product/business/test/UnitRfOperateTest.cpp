// The local unit's new-generation RF operate object over a recording
// sequence: the RF-operate states and the unit's error around the steps,
// the limit checker re-armed at RF on, the arguments the sequence gets
// (copied maps, mute, preamplifier slots, the supplies' standby setting),
// step 2 through its virtual voltages part, exceptions turned into failed
// steps; and the calibration's view of it.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/TestBusiness.h"
#include "kit/TestModules.h"
#include "kit/TestSettings.h"
#include "kit/TestUnit.h"
#include "kit/TestUnitHw.h"
#include "kit/UnitCallLog.h"
#include "kit/UnitRecorders.h"
#include "rfOperate/IRfOperate.h"
#include "tarvel/system/Exception.h"
#include "unit/RfOperateBiasCurrentCal.h"
#include "unit/UnitRfOperate.h"
#include "unit/limits/ILimitsChecker.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::OperatingClass;
using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::StateRfOperate;

/// Every step recorded in the log under unit 0 with its arguments as text,
/// answering the log's script; step 2's parameters kept as given.
class RecordingSequence : public IRfOperate
{
public:
    // Holds a reference, so the log must outlive the sequence. The fixture declares its log before
    // the object that owns the sequence.
    explicit RecordingSequence(UnitCallLog& log) : m_log(log) {}

    // The answer comes from the log's script, which can also make the call throw. With two values
    // the recorded text reads "0 onStep1(0:895 1:437)".
    bool onStep1(std::vector<BusPotiValue> const& values) override
    {
        return m_log.call(0, "onStep1", busPotiText(values));
    }
    bool onStep2() override { return m_log.call(0, "onStep2", ""); }
    bool onStep2ProtectionAndCurrents(IRfOperateAmps::OnStep2Par const& amps, IRfOperatePds::OnStep2Par const& pds,
                                      bool mute) override
    {
        // Stored before the log is asked, so the parameters are kept even when the script makes
        // the call fail or throw.
        ampPar = amps;
        pdPar = pds;
        return m_log.call(0, "onStep2ProtectionAndCurrents", mute ? "mute" : "no mute");
    }
    bool onStep3(std::set<hw::BusModule> const& preAmps, RfOnPreAmps const& configuration) override
    {
        std::string slots;
        // Addresses are joined as bus.module with a space between. A set iterates in sorted order,
        // so the text does not depend on the order in which the preamplifiers were added.
        for (auto const& address : preAmps) {
            slots += (slots.empty() ? "" : " ") + std::to_string(address.bus) + "." + std::to_string(address.module);
        }
        return m_log.call(0, "onStep3", "{" + slots + "}, " + preAmpsText(configuration));
    }
    bool offStep1() override { return m_log.call(0, "offStep1", ""); }
    bool offStep2() override { return m_log.call(0, "offStep2", ""); }
    bool offStep3(bool psOff) override { return m_log.call(0, "offStep3", psOff ? "psOff" : "ps stays on"); }

    // Empty until the second part of step 2 has been reached, which tells "never called" apart
    // from "called with default values".
    std::optional<IRfOperateAmps::OnStep2Par> ampPar;
    std::optional<IRfOperatePds::OnStep2Par> pdPar;

private:
    UnitCallLog& m_log;
};

// Accepts whatever it is asked to check and counts the resets, which is how the tests see the
// checker being re-armed.
struct CountingLimitsChecker : ILimitsChecker
{
    bool operator()(bool, ILimitsGet const&) override { return true; }
    void reset() override { ++resets; }

    int resets = 0;
};

class UnitRfOperateSteps : public ::testing::Test
{
protected:
    // The unit gets its hardware, business and limit checker before the object under test is built
    // on it.
    UnitRfOperateSteps() : settings(business), pres(log, 0)
    {
        hw.setAmps(pres);
        unit.setBusiness(business);
        unit.setHw(hw);
        unit.setLimitsChecker(checker);
        auto recording = std::make_unique<RecordingSequence>(log);
        // Taken before the ownership moves into `parts`. The pointer stays good as long as
        // `rfOperate` lives, since the sequence belongs to it from then on.
        sequence = recording.get();
        UnitRfOperate::Parts parts;
        // The other parts stay empty; a recording sequence does not work through them.
        parts.sequence = std::move(recording);
        rfOperate = std::make_unique<UnitRfOperate>(unit, settings, std::move(parts));
        // An active preamplifier at 1.1 with minimum gain -20 and gain 3, which the log shows as
        // "true, 1.1, -20.00, 3.00".
        preAmps.hasActivePreAmp = true;
        preAmps.activePreAmp = {1, 1};
        preAmps.gainMin = -20.0;
        preAmps.gain = 3.0;
    }

    /// The unit's state, reset and error calls since the last clear.
    std::vector<std::string> stateCalls()
    {
        // Calls outside this group are dropped, so a test can compare the complete list and with
        // it the order of state, reset and error.
        std::vector<std::string> calls;
        for (auto const& call : unit.calls()) {
            if (call.starts_with("RfOperateState(") || call == "ResetError()" || call == "SetError()") {
                calls.push_back(call);
            }
        }
        return calls;
    }

    /// The steps as the device calls them, on and off.
    struct Step
    {
        std::string name;
        // The call of the sequence that a test scripts to make this step fail. For onStep2 it
        // differs from the step's name: the step makes two calls there, and this is the second.
        std::string sequenceCall;
        std::function<bool()> run;
    };
    // The order is fixed, as the tests match the steps by index with their rows. The lambdas
    // capture the fixture and read `amps`, `pds` and `preAmps` when run, so changes made after
    // this call still take effect.
    std::vector<Step> steps()
    {
        return {
            {"onStep1", "onStep1", [this] { return rfOperate->onStep1({{0, 895}, {1, 437}}); }},
            {"onStep2", "onStep2ProtectionAndCurrents",
             [this] { return rfOperate->onStep2(OperatingClass::A, OutputMode::Power, amps, pds); }},
            {"onStep3", "onStep3", [this] { return rfOperate->onStep3(preAmps); }},
            {"offStep1", "offStep1", [this] { return rfOperate->offStep1(); }},
            {"offStep2", "offStep2", [this] { return rfOperate->offStep2(); }},
            {"offStep3", "offStep3", [this] { return rfOperate->offStep3(); }},
        };
    }

    LogLines logs;
    UnitCallLog log;
    // Declared before `settings`, whose constructor takes it.
    TestBusiness business;
    TestSettings settings;
    TestAmps pres;
    TestUnitHw hw;
    CountingLimitsChecker checker;
    TestUnit unit;
    RecordingSequence* sequence = nullptr;
    // Comes after the log, settings and unit it is built on, so it is destroyed before them.
    std::unique_ptr<UnitRfOperate> rfOperate;
    // Two amplifiers, at 0.0 and 1.0, and one detector. The numbers differ from field to field and
    // from amplifier to amplifier (600 against 610), so a mix-up would show in the comparison.
    IUnitRfOperate::AmpValues amps{{{0, 0}, {600, 500, 700, 800, 4000, 3000, 100}},
                                   {{1, 0}, {610, 510, 710, 810, 4001, 3001, 101}}};
    IUnitRfOperate::PdValues pds{{{0, 0}, {1, 2, 3, 4, 5, 6}}};
    tarvel::vop::vtx::structs::RfOnPreAmps preAmps{};
};

TEST_F(UnitRfOperateSteps, TheSixStepsSetTheStatesOfTheTableAndReArmTheLimitCheckerOnceAtRfOn)
{
    // Added out of order on purpose for the check below, where step 3 lists them as "0.1 1.1".
    pres.addPre({1, 1});
    pres.addPre({0, 1});
    struct Row
    {
        std::vector<std::string> calls;
        StateRfOperate state;
        // A running total over the steps, unlike `calls`, which is cleared before each one.
        int resets;
        std::string logLine;
    };
    // The counts in the log lines come from the fixed arguments: two potentiometer values in step
    // 1, two amplifiers and one detector in step 2.
    std::vector<Row> const rows = {
        {{"RfOperateState(onInProgress)", "ResetError()"}, StateRfOperate::onInProgress, 0, "onStep1 2acbPoti(s)"},
        {{}, StateRfOperate::onInProgress, 0, "onStep2 2ampEeprom(s) 1pdEeprom(s)"},
        {{"RfOperateState(on)"}, StateRfOperate::on, 1, "onStep3"},
        {{"RfOperateState(offInProgress)"}, StateRfOperate::offInProgress, 1, "offStep1"},
        {{}, StateRfOperate::offInProgress, 1, "offStep2"},
        {{"RfOperateState(off)"}, StateRfOperate::off, 1, "offStep3"},
    };
    auto const all = steps();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        unit.clearCalls();
        EXPECT_TRUE(all[i].run());
        EXPECT_EQ(stateCalls(), rows[i].calls);
        EXPECT_EQ(unit.RfOperateState(), rows[i].state);
        EXPECT_EQ(checker.resets, rows[i].resets);
        EXPECT_EQ(logs.count(rows[i].logLine), 1u) << logs.output();
    }
    // Seven calls for six steps, because step 2 first runs the voltages part and then sets
    // protection and currents.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "0 onStep1(0:895 1:437)",
                               "0 onStep2()",
                               "0 onStep2ProtectionAndCurrents(no mute)",
                               "0 onStep3({0.1 1.1}, true, 1.1, -20.00, 3.00)",
                               "0 offStep1()",
                               "0 offStep2()",
                               // The supplies stay on in standby (the setting's default).
                               "0 offStep3(ps stays on)",
                           }));
    EXPECT_EQ(logs.texts("error"), std::vector<std::string>{});
}

/// What a failing step of steps() does to a unit that was off: its calls
/// and the state it leaves.
struct FailedStepRow
{
    // For the on steps the state is set to onInProgress by the first step before the sequence is
    // asked, but to on by the third step after it has succeeded.
    std::vector<std::string> calls;
    StateRfOperate state;
};
// By index with steps(). Rows that end in off with nothing but SetError() are steps that leave the
// state alone: the tests put the unit to off before each step.
std::vector<FailedStepRow> const failedStepRows = {
    {{"RfOperateState(onInProgress)", "ResetError()", "SetError()"}, StateRfOperate::onInProgress},
    {{"SetError()"}, StateRfOperate::off},
    {{"SetError()"}, StateRfOperate::off},
    {{"RfOperateState(offInProgress)", "SetError()"}, StateRfOperate::offInProgress},
    {{"SetError()"}, StateRfOperate::off},
    // Off first, then the failure reported.
    {{"RfOperateState(off)", "SetError()"}, StateRfOperate::off},
};

TEST_F(UnitRfOperateSteps, AFailedStepSetsTheUnitErrorAndOnlyTheStatesOfTheTable)
{
    // Each step refused by the sequence in turn, the others passing.
    auto const& rows = failedStepRows;
    auto const all = steps();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        // Each step starts from off whatever the last one left behind, so the rows hold
        // independently of each other.
        unit.signalsToSet().rfOperate = StateRfOperate::off;
        // Takes away the refusal scripted for the step before, so that one step at a time fails.
        log.reset();
        log.answer(0, all[i].sequenceCall, false);
        unit.clearCalls();
        EXPECT_FALSE(all[i].run());
        EXPECT_EQ(stateCalls(), rows[i].calls);
        EXPECT_EQ(unit.RfOperateState(), rows[i].state);
    }
    // Re-arming belongs to a successful step 3, and in this loop step 3 is refused like the
    // others.
    EXPECT_EQ(checker.resets, 0);
}

// An open interlock does not keep the error back: the calls are the same as for a failure with the
// interlock closed.
TEST_F(UnitRfOperateSteps, AFailedStepSetsTheUnitErrorAlsoWhileTheInterlockIsOpen)
{
    unit.setInterlockOpen(true);
    log.answer(0, "onStep1", false);
    EXPECT_FALSE(rfOperate->onStep1({{0, 895}}));
    EXPECT_EQ(stateCalls(),
              (std::vector<std::string>{"RfOperateState(onInProgress)", "ResetError()", "SetError()"}));
}

// The call with arguments goes on to the thresholds just when the voltages part returns true. Here
// the log ends after "0 onStep2()", and the unit gets its error but no new state.
TEST_F(UnitRfOperateSteps, StepTwoWithArgumentsStopsBeforeTheThresholdsWhenTheVoltagesFail)
{
    log.answer(0, "onStep2", false);
    EXPECT_FALSE(rfOperate->onStep2(OperatingClass::A, OutputMode::Power, amps, pds));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"0 onStep2()"});
    EXPECT_EQ(stateCalls(), std::vector<std::string>{"SetError()"});
}

// The form without arguments is tried with a refusal, an exception and a success. None of them
// touches the unit; reporting the error is left to the caller.
TEST_F(UnitRfOperateSteps, StepTwoAloneChangesNoStateAndSetsNoError)
{
    log.answer(0, "onStep2", false);
    EXPECT_FALSE(rfOperate->onStep2());
    log.fail(0, "onStep2", "voltages lost");
    EXPECT_FALSE(rfOperate->onStep2());
    // Clears the scripted exception, so the third call passes.
    log.reset();
    EXPECT_TRUE(rfOperate->onStep2());
    EXPECT_EQ(stateCalls(), std::vector<std::string>{});
    // One line for two failed calls: the exception is logged, a plain false is not.
    EXPECT_EQ(logs.texts("error"), std::vector<std::string>{"onStep2 unit.0 exception: voltages lost"});
    EXPECT_EQ(logs.texts("info"), std::vector<std::string>{}) << "no line of its own";
}

TEST_F(UnitRfOperateSteps, StepTwoGivesTheSequenceCopiesOfTheMapsAndTheUnitsMuteReady)
{
    // The same object serves both rounds, so the mute flag has to be read from the unit at each
    // call and not when the object is built.
    for (bool const muteReady : {false, true}) {
        SCOPED_TRACE(muteReady);
        log.clear();
        unit.ActivateMuteReady(muteReady);
        EXPECT_TRUE(rfOperate->onStep2(OperatingClass::step3, OutputMode::increased2, amps, pds));
        // In the second round the stored parameters could be left over from the first; this line
        // shows that the call was made again with the present mute flag.
        EXPECT_EQ(log.texts().back(),
                  std::string("0 onStep2ProtectionAndCurrents(") + (muteReady ? "mute" : "no mute") + ")");
        // An ASSERT, since dereferencing an empty optional below would be undefined.
        ASSERT_TRUE(sequence->ampPar && sequence->pdPar);
        EXPECT_EQ(*sequence->ampPar,
                  (IRfOperateAmps::OnStep2Par{OperatingClass::step3,
                                              {{{0, 0}, {600, 500, 700, 800, 4000, 3000, 100}},
                                               {{1, 0}, {610, 510, 710, 810, 4001, 3001, 101}}}}));
        EXPECT_EQ(*sequence->pdPar, (IRfOperatePds::OnStep2Par{OutputMode::increased2, {{{0, 0}, {1, 2, 3, 4, 5, 6}}}}));
    }
}

TEST_F(UnitRfOperateSteps, StepTwoWithArgumentsRunsAnOverriddenVoltagesPart)
{
    // Declaring onStep2() here hides the base's overloads of that name. The second
    // using-declaration brings the form with arguments back, so that the test can call it on this
    // type.
    struct Overridden : UnitRfOperate
    {
        using UnitRfOperate::UnitRfOperate;
        using UnitRfOperate::onStep2;
        // The base's step with arguments must reach this through the virtual call. `calls` counts
        // the visits, `answer` decides whether the step goes on.
        bool onStep2() override
        {
            ++calls;
            return answer;
        }
        int calls = 0;
        bool answer = false;
    };
    UnitRfOperate::Parts parts;
    parts.sequence = std::make_unique<RecordingSequence>(log);
    Overridden overridden(unit, settings, std::move(parts));

    EXPECT_FALSE(overridden.onStep2(OperatingClass::A, OutputMode::Power, amps, pds));
    overridden.answer = true;
    EXPECT_TRUE(overridden.onStep2(OperatingClass::A, OutputMode::Power, amps, pds));
    EXPECT_EQ(overridden.calls, 2);
    // One entry for two runs: the first stopped at the false answer. There is no "0 onStep2()"
    // because the override replaces the base's call to the sequence.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"0 onStep2ProtectionAndCurrents(no mute)"});
}

TEST_F(UnitRfOperateSteps, StepThreeOnAUnitWithoutPreamplifiersPassesAnEmptySet)
{
    // No preamplifier was added to the hardware, so the set is empty, and the cleared
    // configuration is passed on with its zeros.
    preAmps = {};
    EXPECT_TRUE(rfOperate->onStep3(preAmps));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"0 onStep3({}, false, 0.0, 0.00, 0.00)"});
}

TEST_F(UnitRfOperateSteps, StepThreeOffSwitchesTheRelaysOffOnlyWhenTheSuppliesGoOffInStandby)
{
    for (bool const psOnInStandby : {true, false}) {
        SCOPED_TRACE(psOnInStandby);
        log.clear();
        // Changed on an object that already exists, so the setting is read at each offStep3. The
        // sense turns round on the way: supplies on in standby gives psOff = false.
        settings.psOnInStandbyValue = psOnInStandby;
        EXPECT_TRUE(rfOperate->offStep3());
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{psOnInStandby ? "0 offStep3(ps stays on)" : "0 offStep3(psOff)"});
    }
}

// Exceptions have the same effect on the unit as refusals, so the same rows apply; what comes on
// top is the error line, and the exception must not leave the step.
TEST_F(UnitRfOperateSteps, AnExceptionOfTheSequenceIsAFailedStepWithItsErrorLine)
{
    auto const& rows = failedStepRows;
    pres.addPre({0, 1});
    auto const all = steps();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        unit.signalsToSet().rfOperate = StateRfOperate::off;
        log.reset();
        logs.clear();
        // The platform's exceptions carry their message apart from what().
        if (i % 2 == 0) {
            log.script(0, all[i].sequenceCall,
                       {true, [] { TARVEL_THROW(tarvel::system::OutOfRange, "class out of range"); }});
        } else {
            log.fail(0, all[i].sequenceCall, "class out of range");
        }
        unit.clearCalls();
        // Starts as true, so the check below also fails when the step throws and never assigns a
        // result.
        bool result = true;
        EXPECT_NO_THROW(result = all[i].run());
        EXPECT_FALSE(result);
        EXPECT_EQ(stateCalls(), rows[i].calls);
        EXPECT_EQ(unit.RfOperateState(), rows[i].state);
        // The line carries the name of the unit's step, not of the sequence's call: step 2 reads
        // "onStep2" although onStep2ProtectionAndCurrents threw.
        EXPECT_EQ(logs.texts("error"),
                  std::vector<std::string>{all[i].name + " unit.0 exception: class out of range"});
    }
    EXPECT_EQ(checker.resets, 0);
}

// The checker is reset after the sequence has succeeded and the state is on. A throwing reset
// therefore returns false and sets the error while the state stays on.
TEST_F(UnitRfOperateSteps, AnExceptionOfTheLimitCheckerAfterRfOnIsAFailedStep)
{
    struct ThrowingChecker : ILimitsChecker
    {
        bool operator()(bool, ILimitsGet const&) override { return true; }
        void reset() override { throw std::runtime_error("no limits"); }
    } throwing;
    unit.setLimitsChecker(throwing);
    EXPECT_FALSE(rfOperate->onStep3(preAmps));
    EXPECT_EQ(stateCalls(), (std::vector<std::string>{"RfOperateState(on)", "SetError()"}));
}

/// A part that writes its name into `order` when it goes.
template <typename Interface>
struct Recorded : Interface
{
    // The arguments after the name go on to the constructor of the base. The sequence needs the
    // log there, the plain interfaces need nothing.
    template <typename... Args>
    Recorded(std::vector<std::string>& order, std::string name, Args&&... args)
        : Interface(std::forward<Args>(args)...), order(order), name(std::move(name))
    {
    }
    // A derived destructor's body runs before the base is destroyed, so the name is noted at the
    // start of the part's destruction.
    ~Recorded() override { order.push_back(name); }
    // Refers to the test's own list, which must outlive the part.
    std::vector<std::string>& order;
    std::string name;
};

// The overrides in this and the next two types are there to make them concrete. The test builds
// and destroys the objects and runs none of their steps.
struct RecordedPds : Recorded<IRfOperatePds>
{
    using Recorded::Recorded;
    bool onStep2(OnStep2Par const&) override { return true; }
};

struct RecordedPabs : Recorded<IRfOperatePabs>
{
    using Recorded::Recorded;
    bool onStep1() override { return true; }
    bool onStep2() override { return true; }
    bool offStep2() override { return true; }
    bool offStep3(bool) override { return true; }
};

struct RecordedAmps : Recorded<IRfOperateAmps>
{
    using Recorded::Recorded;
    bool onStep1() override { return true; }
    bool onStep2CheckVoltages() override { return true; }
    bool onStep2SetVoltage() override { return true; }
    bool onStep2SetProtectionThresholds(OnStep2Par const&) override { return true; }
    bool onStep2SetPower(AmpConfigurations const&) override { return true; }
    bool onStep3InitialGain(RfOnPreAmps const&) override { return true; }
    bool onStep3SetOperate(RfOnPreAmps const&) override { return true; }
    void offStep1() override {}
    bool offStep2SetOff() override { return true; }
    bool offStep2CheckVoltages() override { return true; }
    bool offStep3() override { return true; }
};

TEST(UnitRfOperate, DestroysTheSequenceBeforeThePartsItWorksThrough)
{
    TestBusiness business;
    TestSettings settings(business);
    TestUnit unit;
    UnitCallLog log;
    std::vector<std::string> order;
    {
        // The inner block ends the life of the RF object before the order is checked. The
        // moved-from `parts` hold nothing by then, so a name appears once.
        UnitRfOperate::Parts parts;
        parts.pds = std::make_unique<RecordedPds>(order, "pds");
        parts.pabs = std::make_unique<RecordedPabs>(order, "pabs");
        parts.amps = std::make_unique<RecordedAmps>(order, "amps");
        parts.sequence = std::make_unique<Recorded<RecordingSequence>>(order, "sequence", log);
        UnitRfOperate rfOperate(unit, settings, std::move(parts));
    }
    // The sequence has to go first, because its destructor might still use the other parts. They
    // follow as amps, pabs, pds.
    EXPECT_EQ(order, (std::vector<std::string>{"sequence", "amps", "pabs", "pds"}));
}

TEST(UnitRfOperate, RefusesToBeBuiltWithoutASequence)
{
    TestBusiness business;
    TestSettings settings(business);
    TestUnit unit;
    // Empty braces give parts without a sequence. The fixture above shows that the other parts, in
    // contrast, may be missing.
    EXPECT_THROW(UnitRfOperate(unit, settings, {}), std::invalid_argument);
}

TEST(RfOperateBiasCurrentCal, EachStepIsTheUnitObjectsStepOfTheSameNameWithItsResult)
{
    UnitCallLog log;
    // Stands for the unit's object: it records the calls and gives the scripted answers, while the
    // view under test passes its steps on to it.
    RecordingRfOperate rfOperate(log, 0);
    RfOperateBiasCurrentCal view(rfOperate);
    struct Row
    {
        // `operation` names the call to script, `call` is the full text expected in the log, with
        // unit number and arguments.
        std::string operation;
        std::function<bool()> run;
        std::string call;
    };
    std::vector<Row> const rows = {
        {"onStep1", [&] { return view.onStep1({{0, 895}}); }, "0 onStep1(0:895)"},
        // The argument-free form: voltages only, no thresholds.
        {"onStep2", [&] { return view.onStep2(); }, "0 onStep2()"},
        {"offStep1", [&] { return view.offStep1(); }, "0 offStep1()"},
        {"offStep2", [&] { return view.offStep2(); }, "0 offStep2()"},
        {"offStep3", [&] { return view.offStep3(); }, "0 offStep3()"},
    };
    for (auto const& row : rows) {
        // Both answers are tried, so a view that returned a fixed value would fail one of the two
        // rounds.
        for (bool const answer : {true, false}) {
            SCOPED_TRACE(row.operation + (answer ? " true" : " false"));
            log.clear();
            log.answer(0, row.operation, answer);
            EXPECT_EQ(row.run(), answer);
            // The whole list is compared, so a step that made a further call on the unit's object
            // would be noticed.
            EXPECT_EQ(log.texts(), std::vector<std::string>{row.call});
        }
    }
}

} // namespace
} // namespace businesslogic::vtx::test
