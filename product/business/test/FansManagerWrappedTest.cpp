// The assembled fans manager of the FG unit on the rig, on the test clock:
// the power supply's relay following the speed while RF is off (the PAB
// model, the engine's commands and the unit's logbook), the fan defects
// reported from the plant's tachometers, and the module temperatures that
// set the speed (held in the plant, and for the means of several modules
// amplifier modules over the kit's fake boards, whose readings the test
// sets).

#include "unit/fans/FansManagerWrapped.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FgFansRigFixture.h"
#include "TarvelVop/converter/common/Tristate.h"
#include "kit/FakeAmpBoards.h"
#include "kit/TestBusiness.h"
#include "kit/TestSettings.h"
#include "kit/TestUnit.h"
#include "kxmbsim/Scenario.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AcbOut.h"
#include "unit/hw/UnitHw.h"
#include "unit/hw/UnitHwCallbacks.h"
#include "unit/hw/amps/fg/AmpMainFg.h"
#include "unit/hw/amps/fg/AmpPreFg.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::common::Tristate;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The potentiometer value for 0 %. The other values expected here follow (100 - percent) / 100 *
// 1023, cut to a whole number.
constexpr unsigned int kOff = 1023;

class FansManagerWrappedOnTheRig : public FgFansOnTheRig
{
public:
    // Takes the options so that a derived fixture can hand over a changed scenario before the rig
    // is built; by default it is the complete FG unit.
    explicit FansManagerWrappedOnTheRig(UnitRigOptions options = rigOptions("unit-fg"))
        : FgFansOnTheRig(std::move(options))
    {}

    void cycles(int count)
    {
        // The cycles follow each other without moving the test clock, so time limits such as the
        // 9000 ms do not run out in here.
        for (int i = 0; i < count; ++i) {
            fans->manage();
        }
    }

    std::vector<std::string> unitCalls(std::string const& prefix) { return rig.unit().calls(prefix); }

    /// Mode 1, RF on, the fans running for 10 s: supervision runs.
    void fansSupervised()
    {
        rig.business().settings().fanCtrlMode1 = true;
        rfState(StateRfOperate::on);
        // The first cycle sets a speed and so switches the fans on; the 9000 ms without
        // supervision count from here.
        fans->manage();
        ASSERT_TRUE(rig.acbOut().AreFansOn());
        rig.sleep(10s);
        // This cycle is already supervised and sees both fans turning. A test that then stops a
        // fan therefore checks a change from good to defective.
        fans->manage();
        ASSERT_TRUE(rig.acbIn().TachoFan0() && rig.acbIn().TachoFan1()) << "the plant's fans turn";
        // Drops the unit calls of the preparation, so that a test can compare its own calls
        // completely.
        rig.unit().clearCalls();
    }

    // Held by pointer so that a test can put a manager over other modules or power supplies in its
    // place while the rig stays the same.
    std::unique_ptr<FansManagerWrapped> fans = std::make_unique<FansManagerWrapped>(
        rig.unit(), rig.acbIn(), rig.acbOut(), amps, pabs, rig.business().settings());
};

// ------------------------------------------------------------ power supply

TEST_F(FansManagerWrappedOnTheRig, WhileRfIsOffEveryCycleSwitchesThePabRelayWithTheFans)
{
    // The relay is switched on first; otherwise the open relay checked below could just be its
    // state from the start.
    ASSERT_TRUE(pabs.get({0, 0})->onStep1SetRelayOn());
    // The command above is an access too and must not be counted with the cycles.
    clearPabAccesses();
    rfState(StateRfOperate::off);
    cycles(3);
    // With RF off mode 2 sets 0 % each time. The speed no longer changes after the first cycle,
    // but the relay command is repeated regardless.
    EXPECT_EQ(pabAccesses(), 3u) << "one relay command per cycle";
    EXPECT_FALSE(pabRelay());
    EXPECT_EQ(logs.count("relayOn pab_meanwell4Hu.0.0 false"), 3u) << logs.output();
    EXPECT_THAT(fanEntries(), IsEmpty());

    rig.business().settings().psOnInStandbyValue = true;
    clearPabAccesses();
    cycles(3);
    EXPECT_EQ(pabAccesses(), 0u) << "the supplies stay on in standby";
}

TEST_F(FansManagerWrappedOnTheRig, WhileRfIsOnTheRelayIsLeftAlone)
{
    rfState(StateRfOperate::on);
    cycles(3);
    EXPECT_EQ(pabAccesses(), 0u);
}

TEST_F(FansManagerWrappedOnTheRig, AMissingPabIsOneE82WhileRfStaysOffAndTheSpeedIsWrittenAllTheSame)
{
    Pabs none;
    fans = std::make_unique<FansManagerWrapped>(rig.unit(), rig.acbIn(), rig.acbOut(), amps, none,
                                                rig.business().settings());
    // Away from 1023, so that the value checked at the end must have been written by the manager,
    // although no power supply could be switched.
    rig.acbOut().SetPotiFanAndFanOnOff(300);
    rfState(StateRfOperate::off);
    // Many cycles, to show that the failure is remembered: one logbook entry and one log line, not
    // a hundred.
    cycles(100);
    EXPECT_THAT(fanEntries(), ElementsAre("E82 unit=0"));
    EXPECT_EQ(logs.count("FansManagerWrapped OnSwitchPabOnOff_ pab.0.0 is NULL"), 1u) << logs.output();
    EXPECT_EQ(rig.acbOut().PotiFan(), kOff);
}

TEST_F(FansManagerWrappedOnTheRig, ARefusedRelayIsOneE82OfEachSideAndNotTriedAgainUntilRfWasOnAgain)
{
    ASSERT_TRUE(pabs.get({0, 0})->onStep1SetRelayOn());
    refusePab();
    clearPabAccesses();
    rfState(StateRfOperate::off);
    fans->manage();
    // Taken as the base for the counts below, because a refused command may take more than one
    // access. The checks that follow then compare with this number and not with a fixed one.
    std::size_t const refused = pabAccesses();
    EXPECT_GE(refused, 1u);
    std::vector<std::string> const e82 = fanEntries();
    ASSERT_EQ(e82.size(), 2u) << ::testing::PrintToString(e82);
    EXPECT_NE(e82[0], "E82 unit=0") << "the PAB's own, with its parameters";
    EXPECT_EQ(e82[1], "E82 unit=0") << "the helper's";

    cycles(20);
    EXPECT_EQ(pabAccesses(), refused) << "no new attempt while RF stays off";
    EXPECT_EQ(fanEntries().size(), 2u);

    // A cycle with RF on ends the memory of the refusal without touching the relay itself, hence
    // the unchanged count after it.
    rfState(StateRfOperate::on);
    fans->manage();
    EXPECT_EQ(pabAccesses(), refused);
    acceptPab();
    rfState(StateRfOperate::off);
    fans->manage();
    // The power supply accepts commands again, so the new attempt takes exactly one access.
    EXPECT_EQ(pabAccesses(), refused + 1) << "a new attempt";
    EXPECT_FALSE(pabRelay());
    fans->manage();
    EXPECT_EQ(pabAccesses(), refused + 2) << "a success is repeated every cycle";
    EXPECT_EQ(fanEntries().size(), 2u);
}

// ------------------------------------------------------------ fan defects

TEST_F(FansManagerWrappedOnTheRig, ADefectiveFanIsW78AndTheUnitStateWarningWithoutAPerFanWarningFlag)
{
    fansSupervised();
    // 20 % of 1023 is 204.6, cut to 204. Checking it first makes the change to 0 and back below
    // meaningful.
    ASSERT_EQ(rig.acbOut().PotiFan(), 204u) << "mode 1's 80 % below 45 'C";
    holdTacho(1, false);
    fans->manage();
    EXPECT_THAT(fanEntries(), ElementsAre(R"(W78 unit=0 {"ok":true})"));
    EXPECT_EQ(rig.unit().GetState(), Tristate::warning);
    EXPECT_THAT(unitCalls("SetWarningFan"), IsEmpty());
    EXPECT_FALSE(rig.unit().IsWarningFans());
    // Potentiometer 0 is 100 %.
    EXPECT_EQ(rig.acbOut().PotiFan(), 0u) << "the fan warning's speed in that cycle";

    fans->manage();
    // The fan still stands, but the state has not changed: no second entry, and the speed goes
    // back to mode 1's.
    EXPECT_EQ(fanEntries().size(), 1u);
    EXPECT_EQ(rig.acbOut().PotiFan(), 204u) << "mode 1 again";

    releaseTachos();
    fans->manage();
    // The fan turns again, yet the unit's state is not put back by the fans manager, so the
    // warning outlasts the defect.
    EXPECT_THAT(unitCalls("Reset"), IsEmpty()) << "no fan warning to reset";
    EXPECT_EQ(rig.unit().GetState(), Tristate::warning) << "as the report left it";
}

TEST_F(FansManagerWrappedOnTheRig, ADefectiveFanLeavesAUnitInFaultInFault)
{
    fansSupervised();
    // Set after the preparation, whose last step clears the recorded calls. The fault must survive
    // the weaker warning: the entry then carries ok false and SetStateWarning is not called.
    rig.unit().SetError();
    holdTacho(0, false);
    fans->manage();
    EXPECT_THAT(fanEntries(), ElementsAre(R"(W78 unit=0 {"ok":false})"));
    EXPECT_EQ(rig.unit().GetState(), Tristate::fault);
    EXPECT_THAT(unitCalls("SetStateWarning"), IsEmpty());
}

TEST_F(FansManagerWrappedOnTheRig, AllFansStoppedIsE79AndTheUnitErrorOnce)
{
    fansSupervised();
    holdTacho(0, false);
    holdTacho(1, false);
    // Both fans stand in all three cycles, but only the first one sees a change; the report and
    // the unit error are not repeated.
    cycles(3);
    EXPECT_THAT(fanEntries(), ElementsAre("E79 unit=0"));
    EXPECT_THAT(unitCalls("SetError"), ElementsAre("SetError()"));
    EXPECT_EQ(rig.unit().GetState(), Tristate::fault);
}

TEST_F(FansManagerWrappedOnTheRig, NoSupervisionWithin9000MsOfTheFanSwitching)
{
    rig.business().settings().fanCtrlMode1 = true;
    rfState(StateRfOperate::on);
    fans->manage();
    holdTacho(1, false);
    // Holding the tachometer has already taken 60 ms of the test clock, so 8940 ms more make
    // exactly 9000. That is not longer than 9000, and the standing fan is not reported yet.
    rig.sleep(9000ms - 60ms);
    fans->manage();
    EXPECT_THAT(fanEntries(), IsEmpty()) << "9000 ms after the switching";
    // 9001 ms: the first cycle that is supervised again.
    time.advance(1ms);
    fans->manage();
    EXPECT_THAT(fanEntries(), ElementsAre(R"(W78 unit=0 {"ok":true})"));
}

// ------------------------------------------------- temperatures and speed

/// Every temperature channel of the FG main amplifier at 3.0 held at
/// `celsius`; delivered before this returns.
void mainBoardAt(FgFansOnTheRig& fixture, double celsius)
{
    // All six have to be held, because the speed depends on the mean; a channel left to the plant
    // would shift it away from `celsius`.
    for (char const* channel : {"TEMP_PIXI1", "TEMP_PIXI2", "TEMP_PA1", "TEMP_PA2", "TEMP_PA3", "TEMP_DRV"}) {
        fixture.rig.stuck("amp 3.0", "adc", channel, celsius);
    }
    fixture.rig.sleep(60ms);
}

/// The FG unit without its preamplifier.
class FansWithoutPreamplifier : public FansManagerWrappedOnTheRig
{
public:
    FansWithoutPreamplifier() : FansManagerWrappedOnTheRig(withoutPreamplifier()) {}

    // Static because it is called for the base class's argument, before any part of this object
    // has been constructed.
    static UnitRigOptions withoutPreamplifier()
    {
        UnitRigOptions options = rigOptions("unit-fg");
        // A scenario of its own, so that removing a board changes this fixture's rig and no other.
        options.scenario = std::make_shared<kxmbsim::Scenario>(rigScenario("unit-fg"));
        std::erase_if(options.scenario->boards, [](kxmbsim::BoardSpec const& board) {
            return board.slot == kxmbsim::BoardSlot::amp(3, 1);
        });
        return options;
    }
};

TEST_F(FansWithoutPreamplifier, TheMainAmplifierAt50DegreesOnAverageGives55PercentInMode2)
{
    // Makes sure that the board was really left out. With a preamplifier present, its mean could
    // set the speed instead.
    ASSERT_THAT(amps.getPres(), IsEmpty());
    mainBoardAt(*this, 50.0);
    rfState(StateRfOperate::on);
    fans->manage();
    // 45 % of 1023 is 460.35, cut to 460.
    EXPECT_EQ(rig.acbOut().PotiFan(), 460u) << "55 %";
    EXPECT_EQ(logs.count("FansManagerWrapped OnFanSpeedMode2AverageMax_ tempAverageMax = 50"), 1u) << logs.output();
}

TEST_F(FansManagerWrappedOnTheRig, ModulesReportingNoTemperatureAboveZeroRunTheFansAtFullSpeed)
{
    // Zero and, for the preamplifier, below zero: neither counts as a temperature. With nothing
    // left to judge by, the fans run at full speed and the error line gives the number of modules
    // asked.
    mainBoardAt(*this, 0.0);
    for (char const* channel : {"PRE_TEMP_REF", "PRE_TEMP_SENSE", "PRE_OVEN_TEMP"}) {
        rig.stuck("amp 3.1", "adc", channel, -5.0);
    }
    rig.sleep(60ms);
    rfState(StateRfOperate::on);
    fans->manage();
    EXPECT_EQ(rig.acbOut().PotiFan(), 0u) << "mode 2's top band";
    EXPECT_THAT(logs.texts("error"),
                ElementsAre("FansManagerWrapped OnHighestTemperatureFromUsedAmplifiers_ no temperatures available "
                            "for 2 amps"));
}


/// Amplifier modules over the kit's fake FG boards.
class FansOverFakeModules : public FansManagerWrappedOnTheRig
{
public:
    FansOverFakeModules()
    {
        // Replaces the manager of the base fixture by one over `modules`. The collection is still
        // empty here; the tests add their amplifiers afterwards, before the first cycle.
        fans = std::make_unique<FansManagerWrapped>(rig.unit(), rig.acbIn(), rig.acbOut(), modules, pabs,
                                                    rig.business().settings());
    }

    /// A main amplifier whose every temperature is `celsius`.
    static void mainAt(FakeMainAmpFg& board, double celsius)
    {
        // Starts from readings that are in range and changes only the temperatures, so that no
        // other value of the transistors stands out.
        auto transistors = fgMainTransistorsInRange();
        for (auto& pa : transistors.pas) {
            pa.temperature = celsius;
        }
        transistors.drv.temperature = celsius;
        board.inputs().transistor(transistors);
        board.inputs().temp(tarvel::vop::vtx::structs::fg::MainAmpTemperature{{celsius, celsius}, 0.0});
    }

    void addMain(FakeMainAmpFg& board) { modules.add(std::make_unique<AmpMainFg>(board, ampCallbacks)); }
    void addPre(FakePreAmpFg& board) { modules.add(std::make_unique<AmpPreFg>(board, ampCallbacks)); }

    unsigned int cycleInMode2()
    {
        // RF must be on, as mode 2 would otherwise set 0 %. The mode itself comes from the
        // settings, so the same cycle serves mode 1 once a test has selected it.
        rfState(StateRfOperate::on);
        fans->manage();
        return rig.acbOut().PotiFan();
    }

    AmpCallbacks const& ampCallbacks = rig.unitHw().callbacks().ampCallbacks();
    // The boards are declared before `modules`, so they are destroyed after the amplifier objects
    // built over them.
    FakeMainAmpFg main0{{0, 0}};
    FakeMainAmpFg main1{{0, 1}};
    FakePreAmpFg pre{{1, 0}};
    Amps modules;
};

TEST_F(FansOverFakeModules, WithoutPreamplifiersTheMainAmplifiersMeanOf50DegreesGives55Percent)
{
    addMain(main0);
    addMain(main1);
    // 45 and 55 'C have a mean of 50 'C, which gives 55 %. Taking the hotter amplifier alone would
    // give another speed.
    mainAt(main0, 45.0);
    mainAt(main1, 55.0);
    EXPECT_EQ(cycleInMode2(), 460u) << "55 %";
    EXPECT_EQ(logs.count("FansManagerWrapped OnFanSpeedMode2AverageMax_ tempAverageMaxPercent = 55"), 1u)
        << logs.output();
}

TEST_F(FansOverFakeModules, TheLargerMeanOfPreamplifiersAndMainAmplifiersSetsTheSpeed)
{
    addMain(main0);
    addPre(pre);
    mainAt(main0, 50.0);
    // The mean is (56 + 58 + 60) / 3 = 58 'C, above the main amplifier's 50 'C. It gives 67 %, and
    // 33 % of 1023 is 337.6, cut to 337; the main amplifier alone would have given 460.
    pre.inputs().temp(tarvel::vop::vtx::structs::fg::PreAmpTemperature{56.0, 58.0, 60.0});
    EXPECT_EQ(cycleInMode2(), 337u) << "58 'C: 67 %";
}

TEST_F(FansOverFakeModules, ModulesWithoutTemperaturesRunTheFansAtFullSpeed)
{
    addMain(main0);
    addPre(pre);
    // The boards exist but no temperature was ever set on them. Potentiometer 0 is full speed.
    EXPECT_EQ(cycleInMode2(), 0u);
    EXPECT_THAT(logs.texts("error"),
                ElementsAre("FansManagerWrapped OnHighestTemperatureFromUsedAmplifiers_ no temperatures available "
                            "for 2 amps"));
    rig.business().settings().fanCtrlMode1 = true;
    // Stops the fans by hand, as the potentiometer is still at 0 from the cycle before and the
    // check below would pass without any write.
    rig.acbOut().SetPotiFanAndFanOnOff(kOff);
    EXPECT_EQ(cycleInMode2(), 0u) << "mode 1 too";
}

TEST_F(FansOverFakeModules, WithoutModulesTheFansStopInMode2AndAreNotSupervised)
{
    // The fans are set running and left for 10 s, longer than the 9000 ms, so that a missing
    // report for fan 0 can only be due to the missing modules.
    rig.acbOut().SetPotiFanAndFanOnOff(300);
    rig.sleep(10s);
    holdTacho(0, false);
    // No modules is a different case from modules without temperatures: there the fans run at full
    // speed, here they stop and no error is logged.
    EXPECT_EQ(cycleInMode2(), kOff);
    EXPECT_THAT(fanEntries(), IsEmpty());
    EXPECT_THAT(logs.texts("error"), IsEmpty());
}

TEST_F(FansOverFakeModules, EveryUnitRunsTheFgRowOfTheSpeedTable)
{
    for (TypeUnit const type : {TypeUnit::VTA930FG50, TypeUnit::VTA930CDE200, TypeUnit::VTA930AB500}) {
        SCOPED_TRACE(static_cast<int>(type));
        // Set before the manager below is built, so that its speed table is chosen with this type
        // already in place.
        rig.unit().InitType(type);
        FansManagerWrapped typed(rig.unit(), rig.acbIn(), rig.acbOut(), modules, pabs, rig.business().settings());
        // Undoes the 204 of the type before; otherwise the second and third type would pass
        // without setting a speed.
        rig.acbOut().SetPotiFanAndFanOnOff(kOff);
        rfState(StateRfOperate::biasCurrCal);
        typed.manage();
        EXPECT_EQ(rig.acbOut().PotiFan(), 204u) << "80 % during a calibration";
    }
    // The fallback to default speeds would be announced by this line; its absence shows that the
    // 80 % came from the table itself.
    EXPECT_EQ(logs.count("FanSpeeds FanSpeeds fan speeds are not defined for current frequency range (FG) - using "
                         "default values"),
              0u);
    EXPECT_THAT(logs.texts("error"), IsEmpty());
}

} // namespace
} // namespace businesslogic::vtx::test
