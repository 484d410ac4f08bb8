// The old generation's binding on the unit rig: the business objects made
// for the boards of the CDE unit (and of the unit with CDE and FG lines),
// the amplifiers' commands reaching the simulated boards and the plant
// answering through their readings, refused commands, a stuck reading,
// the detector bias calibration and drain currents on their way to the
// slots.

#include "rig/UnitRig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/amps/IAmps.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCde.h"
#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "kit/LogLines.h"
#include "kit/TestBusiness.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Faults.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/models/MainAmpModels.h"
#include "kxmbsim/models/PreAmpModels.h"
#include "kxmbsim/plant/Plant.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;

// Keeps the info lines that begin with CreateAmp or createPab, in the order they were logged, so a
// test can compare which objects were made and in what order. rfind with position 0 can match only
// at the start of the text, so a line that merely mentions the word later is left out.
std::vector<std::string> createLines(LogLines const& logs)
{
    std::vector<std::string> lines;
    for (auto const& text : logs.texts("info")) {
        if (text.rfind("CreateAmp", 0) == 0 || text.rfind("createPab", 0) == 0) {
            lines.push_back(text);
        }
    }
    return lines;
}

class OldBinding : public ::testing::Test
{
protected:
    // The address is {bus, module}. On the fixture's unit 0.0 and 1.0 are the main amplifiers and
    // 0.1 is the preamplifier.
    AmpOld& amp(unsigned bus, unsigned module)
    {
        AmpOld* const found = rig.hwOld().GetAmps().GetAmp({bus, module});
        EXPECT_NE(found, nullptr);
        return *found;
    }

    PabOld& pab() { return *rig.hwOld().pabs_.GetPab(0); }

    // Resolves channels of the board's "adc" group only. The AC OK line in the first test belongs
    // to "gpio" and is therefore resolved there directly.
    kxmbsim::plant::Signal signal(std::string const& board, std::string const& channel)
    {
        return kxmbsim::plant::resolveSignal(rig.plant().boards(), board, "adc", channel);
    }

    // Reads the output state held by the simulated board itself, not the trace of calls, so it
    // shows that a command got as far as the board. The model is handed to the callback, and the
    // value is copied out through the captured flag.
    bool mainGpio(unsigned bus, std::size_t output)
    {
        bool on = false;
        rig.engine().withModel<kxmbsim::models::MainAmpCdeModel>(kxmbsim::BoardSlot::amp(bus, 0),
                                                                 [&](auto& model) { on = model.gpioOutputs[output]; });
        return on;
    }

    // Declared before the rig, so it is built first and destroyed last. The creation lines are
    // logged while the rig is being constructed; with the two members swapped, createLines would
    // miss them.
    LogLines logs;
    UnitRig rig;
};

TEST_F(OldBinding, EveryCdeBoardGetsItsObjectTheMainAmplifiersFirstAndThePabItsCommands)
{
    // This is creation order, not address order: 1.0 comes before 0.1 because the main amplifiers
    // are made first and the preamplifier after them.
    EXPECT_EQ(createLines(logs), (std::vector<std::string>{"CreateAmp 0.0 mainAmpCDE", "CreateAmp 1.0 mainAmpCDE",
                                                          "CreateAmp 0.1 preAmpCDE", "createPab .0.0"}));
    auto const amps = rig.hwOld().GetAmps().Get();
    ASSERT_EQ(amps.size(), 3u);
    EXPECT_EQ(amps.at({0, 1})->Type(), AmpType::preAmpCDE);
    // The preamplifier's attenuation for 0 dB gain came from its type plate
    // at once.
    EXPECT_EQ(amps.at({0, 1})->RfAttFor0dBGain(), 12u);
    ASSERT_TRUE(rig.hwOld().pabs_.PabExists(0));

    // The supply's power-good line reaches the PAB as the driver reads it
    // (the model's status lines follow the relay).
    ASSERT_TRUE(rig.start());
    rig.sleep(40ms);
    // The slot's argument and the PAB's flag have opposite senses: with the relay off the slot
    // gets false and powerGood is true, with the relay on the slot gets true and powerGood is
    // false.
    EXPECT_EQ(rig.trace().calls("pab 0", "SlotPowerGood").back().argument, "false");
    EXPECT_TRUE(pab().powerGood);
    ASSERT_TRUE(pab().RelayOn(true));
    rig.sleep(40ms);
    // A TracedCall lists the call, its argument, its answer and its target. Comparing the whole
    // vector also shows that the relay was commanded exactly once. Slot calls have an empty
    // answer.
    EXPECT_EQ(rig.trace().calls("pab 0", "relayOn"), (std::vector<TracedCall>{{"relayOn", "true", "true", "pab 0"}}));
    EXPECT_EQ(rig.trace().calls("pab 0", "SlotPowerGood").back().argument, "true");
    EXPECT_FALSE(pab().powerGood);

    // AC OK is not passed on: without it the power-good line still reaches
    // the PAB as it is.
    rig.trace().clear();
    rig.plant().set(kxmbsim::plant::resolveSignal(rig.plant().boards(), "pab 0", "gpio", "NT_AC_OK"), 0.0);
    rig.sleep(40ms);
    ASSERT_FALSE(rig.hardware().pabs().getPabs().empty());
    // The trace was cleared before AC OK was set to 0, so this one call came after the change, and
    // it still carries true.
    EXPECT_EQ(rig.trace().calls("pab 0", "SlotPowerGood"),
              (std::vector<TracedCall>{{"SlotPowerGood", "true", "", "pab 0"}}));
    EXPECT_FALSE(pab().powerGood);
    EXPECT_EQ(rig.workerFailures(), std::vector<std::string>{});
}

TEST_F(OldBinding, TheAttenuationForZeroGainIsCutTowardZeroOnEveryAssignment)
{
    // The list holds a variant of board references. std::get throws std::bad_variant_access if the
    // first preamplifier is not a CDE one, which fails the test here.
    auto& board = std::get<std::reference_wrapper<hw::IPreAmpCde>>(rig.hardware().amps().preAmps().front()).get();
    rig.trace().clear();
    // On the assigning thread, not posted.
    ASSERT_TRUE(board.tp().ampCalSet().rfAttFor0dBGain(31.9));
    // 31.9 arrives as 31, where rounding would give 32. The check follows the assignment without a
    // sleep, so it would fail if the slot were called later from another thread.
    EXPECT_EQ(amp(0, 1).RfAttFor0dBGain(), 31u);
    ASSERT_TRUE(board.tp().ampCalSet().rfAttFor0dBGain(31.9));
    EXPECT_EQ(rig.trace().calls("amp 0.1", "SlotRfAttFor0dBGain"),
              (std::vector<TracedCall>{{"SlotRfAttFor0dBGain", "31", "", "amp 0.1"},
                                       {"SlotRfAttFor0dBGain", "31", "", "amp 0.1"}}))
        << "an unchanged value too";
}

// A plain TEST instead of the fixture, because the scenario has to be in the options before the
// rig is constructed. The log is again created ahead of the rig to catch the creation lines.
TEST(OldBindingFull, AnFgUnitGetsNoAmplifierObjects)
{
    LogLines logs;
    UnitRigOptions options;
    options.scenarioName = "unit-fg";
    UnitRig rig(options);
    EXPECT_EQ(createLines(logs), std::vector<std::string>{"createPab .0.0"});
    EXPECT_TRUE(rig.hwOld().GetAmps().GetBase().empty());
}

TEST(OldBindingFull, WithCdeAndFgLinesOnlyTheCdeBoardsGetObjectsMainAmplifiersFirst)
{
    LogLines logs;
    UnitRigOptions options;
    options.scenarioName = "unit-full";
    UnitRig rig(options);
    EXPECT_EQ(createLines(logs), (std::vector<std::string>{"CreateAmp 0.1 mainAmpCDE", "CreateAmp 0.2 mainAmpCDE",
                                                          "CreateAmp 0.3 mainAmpCDE", "CreateAmp 0.0 preAmpCDE",
                                                          "createPab .0.0"}));
    // Walking this container gives address order, unlike the log above: the preamplifier 0.0 was
    // made last of the four amplifiers but comes first here.
    auto const amps = rig.hwOld().GetAmps().GetBase();
    std::vector<hw::BusModule> addresses;
    for (auto const& [address, amp] : amps) {
        addresses.push_back(address);
    }
    EXPECT_EQ(addresses, (std::vector<hw::BusModule>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

TEST_F(OldBinding, TheMinus5VoltSupplyFollowsItsCommandThroughTheBoardAndThePlant)
{
    ASSERT_TRUE(rig.start());
    rig.sleep(40ms);
    AmpOld& main = amp(0, 0);
    // The Check methods answer with an empty string when the reading is as wanted and with a
    // message when it is not, so a non-empty text means the supply is not yet in range.
    EXPECT_NE(main.CheckM5V(), "") << "off at start";
    rig.trace().clear();
    ASSERT_TRUE(main.OnOffM6V(true));
    EXPECT_EQ(rig.trace().calls("amp 0.0", "gpioSet(onOffM6V)"),
              (std::vector<TracedCall>{{"gpioSet(onOffM6V)", "true", "true", "amp 0.0"}}));
    // Output 3 of the main amplifier model is the one OnOffM6V switches. It is checked without a
    // sleep, so the command has to be at the board when OnOffM6V returns.
    EXPECT_TRUE(mainGpio(0, 3));
    EXPECT_FALSE(mainGpio(1, 3)) << "the other main amplifier untouched";
    // The voltage takes the way back through the plant and the board's readings, so the Check
    // methods are asked only after a wait. Without it they could still judge the old reading.
    rig.sleep(60ms);
    EXPECT_EQ(main.CheckM5V(), "");
    ASSERT_TRUE(main.OnOffM6V(false));
    rig.sleep(80ms);
    EXPECT_EQ(main.CheckM5VOff(), "");

    ASSERT_TRUE(main.OnOffP6V(true));
    rig.sleep(60ms);
    EXPECT_EQ(main.CheckP6VIntSwitched(), "");
    ASSERT_TRUE(main.OnOffP6V(false));
    rig.sleep(100ms);
    EXPECT_EQ(main.CheckP6VIntSwitchedOff(), "");
}

TEST_F(OldBinding, ThePabsRelayAndDrainSwitchRaiseTheAmplifiersSuppliesAndTheAcbs)
{
    ASSERT_TRUE(rig.start());
    rig.sleep(40ms);
    ASSERT_TRUE(pab().RelayOn(true));
    rig.sleep(100ms);
    // The relay alone brings the supply to the ACB reading, which has to lie between 20 and 24 V.
    EXPECT_GE(rig.acbIn().VddPs0(), 20.0);
    EXPECT_LE(rig.acbIn().VddPs0(), 24.0);
    for (unsigned bus : {0u, 1u}) {
        SCOPED_TRACE(bus);
        EXPECT_EQ(amp(bus, 0).CheckVddRelayOn(), "");
        // With the relay on but the drain switch still off, the relay check passes while the
        // minimum check behind the drain switch must still fail. This tells the two switches'
        // effects apart.
        EXPECT_NE(amp(bus, 0).CheckVddDrainSwOnMin(), "");
    }

    ASSERT_TRUE(pab().DrainSwOn(true));
    rig.sleep(100ms);
    for (unsigned bus : {0u, 1u}) {
        SCOPED_TRACE(bus);
        AmpOld& main = amp(bus, 0);
        // All fifteen texts are collected before the first comparison. A failing one prints its
        // own message, which names the reading, and SCOPED_TRACE adds the bus.
        for (auto const& text : {main.CheckVddDrainSwOnMin(), main.CheckVddDrainSwOnMax(), main.CheckVdd0OnMin(),
                                 main.CheckVdd0OnMax(), main.CheckVdd1OnMin(), main.CheckVdd1OnMax(),
                                 main.CheckVdd0ForVdd(), main.CheckVdd1ForVdd(), main.CheckVdDrvMin(),
                                 main.CheckVdDrvMax(), main.CheckVdPreDrvMin(), main.CheckVdPreDrvMax(),
                                 main.CheckCurrGate(), main.CheckP3V6(), main.CheckP6VInt()}) {
            EXPECT_EQ(text, "");
        }
    }

    // One drain switched off at its amplifier, the other one and the
    // other amplifier's stay.
    ASSERT_TRUE(amp(0, 0).Vdd0Off(true));
    rig.sleep(60ms);
    EXPECT_EQ(amp(0, 0).CheckVdd0Off(), "");
    EXPECT_EQ(amp(0, 0).CheckVdd1ForVdd(), "");
    EXPECT_EQ(amp(1, 0).CheckVdd0ForVdd(), "");

    // Switched off in the reverse order of switching on, the drain switch before the relay.
    ASSERT_TRUE(pab().DrainSwOn(false));
    ASSERT_TRUE(pab().RelayOn(false));
    // The wait is far longer than the others because the supply has to fall all the way: the ACB
    // reading is compared with exactly 0.0 below.
    rig.sleep(2s);
    for (unsigned bus : {0u, 1u}) {
        EXPECT_EQ(amp(bus, 0).CheckVddOff(), "");
    }
    EXPECT_EQ(rig.acbIn().VddPs0(), 0.0);
    EXPECT_EQ(rig.workerFailures(), std::vector<std::string>{});
}

TEST_F(OldBinding, InOperateTheDrainCurrentsFollowTheBiasSetPoints)
{
    // Guards the map, since the drain current callback may run on a thread other than the test's.
    std::mutex mutex;
    std::map<amp::Currents, int> drain;
    AmpOld& main = amp(0, 0);
    main.FuncCurrDrain([&](hw::BusModule const&, amp::Currents channel, int milliAmpere) {
        std::lock_guard lock(mutex);
        drain[channel] = milliAmpere;
    });
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(pab().RelayOn(true));
    ASSERT_TRUE(pab().DrainSwOn(true));
    rig.sleep(100ms);
    ASSERT_TRUE(main.OpState()(OpStateAmpOut::operate));
    ASSERT_TRUE(main.SetBiasPercent(50));
    rig.sleep(60ms);
    // Held to the end of the test, so no late callback can change the map while it is read. A
    // channel that was never reported is created as 0 by operator[] and so fails against 800.
    std::lock_guard lock(mutex);
    for (unsigned i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drain[static_cast<amp::Currents>(i)], 800) << "50 % of 1600 mA";
    }
    // The set points as the driver received them, one per channel in milliamperes. Together with
    // the map this covers both directions: the command going out and the measured currents coming
    // back.
    EXPECT_EQ(rig.trace().calls("amp 0.0", "setBiasCurrents").back().argument,
              "{800, 800, 800, 800, 800, 800, 800, 800}");
}

TEST_F(OldBinding, ACommandTheBoardRefusesAnswersFalse)
{
    ASSERT_TRUE(rig.start());
    kxmbsim::Fault refusal;
    refusal.kind = kxmbsim::FaultKind::ResultBitZero;
    // The last two fields are bus and module, so the refusal hits amplifier 0.0 alone; 1.0 is used
    // below as the counterexample.
    refusal.board = kxmbsim::BoardMatch{kxmbsim::kMajorAmp, std::nullopt, 0u, 0u};
    refusal.persistent = true;
    rig.engine().addFault(refusal);
    // Drops what start-up logged, so the count of one below belongs to this command.
    logs.clear();
    EXPECT_FALSE(amp(0, 0).OnOffP6V(true));
    EXPECT_EQ(rig.trace().calls("amp 0.0", "gpioSet(onOffP6V)").back(),
              (TracedCall{"gpioSet(onOffP6V)", "true", "false", "amp 0.0"}));
    EXPECT_EQ(logs.count("Output amp.0.0.0\"mainAmpCDE\":OnOffP6V true failed"), 1u) << logs.output();
    EXPECT_TRUE(amp(1, 0).OnOffP6V(true)) << "another module is not refused";
}

TEST_F(OldBinding, AStuckMinus5VoltReadingKeepsCheckM5VFailing)
{
    // The fault is in place before the rig starts, so no correct reading can arrive first. It
    // touches the reading only: OnOffM6V still answers true on the same board.
    kxmbsim::plant::SignalFault stuck;
    stuck.signal = signal("amp 0.0", "M5V_ADC_MESS");
    stuck.kind = kxmbsim::plant::FaultKind::Stuck;
    stuck.value = -3.0;
    rig.plant().addFault(stuck);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(amp(0, 0).OnOffM6V(true));
    ASSERT_TRUE(amp(1, 0).OnOffM6V(true));
    // Asked three times, 100 ms apart, because the message has to persist and not just show up
    // while the voltage is still settling.
    for (int i = 0; i < 3; ++i) {
        rig.sleep(100ms);
        // -3.0 V lies above the upper limit of -4.8 V. The text is searched for as a part, since
        // the message may hold more than this.
        EXPECT_NE(amp(0, 0).CheckM5V().find("CheckM5V=-3.0V out of range(-5.8V..-4.8V)"), std::string::npos)
            << amp(0, 0).CheckM5V();
    }
    EXPECT_EQ(amp(1, 0).CheckM5V(), "");
}

TEST_F(OldBinding, TheDetectorBiasCalibrationStepsMoveThePeakAsTheScenarioSays)
{
    ASSERT_TRUE(rig.start());
    rig.sleep(40ms);
    AmpOld& pre = amp(0, 1);
    rig.trace().clear();
    EXPECT_TRUE(pre.PreAmpDetBiasCal(rig.business()));

    // The scenario raises the peak from a bias of 1150 on: up in steps of
    // 100 to the first bias above, down in steps of 20 to the first below.
    std::vector<std::string> biases;
    for (auto const& call : rig.trace().calls("amp 0.1", "dacSet(detBias)")) {
        biases.push_back(call.argument);
    }
    // Thirteen values lead from 0 up to 1200, the first above 1150. Then 1180 and 1160 are still
    // above it, and 1140 is the first below, where the search ends and which becomes the result.
    EXPECT_EQ(biases, (std::vector<std::string>{"0", "100", "200", "300", "400", "500", "600", "700", "800", "900",
                                                "1000", "1100", "1200", "1180", "1160", "1140"}));
    // As many calibration writes as DAC commands: a step sets the bias at the board and then
    // enters it in the calibration. Storing happens once, after the search.
    EXPECT_EQ(rig.trace().calls("amp 0.1", "ampCalSet.detBias").size(), biases.size());
    EXPECT_EQ(rig.trace().calls("amp 0.1", "ampCalSet.store"),
              (std::vector<TracedCall>{{"ampCalSet.store", "", "true", "amp 0.1"}}));
    unsigned detBias = 0;
    // dacs[2] is the model's detector bias, so this confirms that the board was left at the value
    // found and not at the last one tried on the way up.
    rig.engine().withModel<kxmbsim::models::PreAmpCdeModel>(kxmbsim::BoardSlot::amp(0, 1),
                                                            [&](auto& model) { detBias = model.dacs[2].value; });
    EXPECT_EQ(detBias, 1140u);
    // rfInLast equals rfInStart, which shows the peak back at its starting level at 1140.
    EXPECT_EQ(logs.count("DetBiasCalProcedure finished amp.0.0.1\"preAmpCDE\" rfInStart=0.30V rfInLast=0.30V "
                         "detBias=1140"),
              1u)
        << logs.output();

    // A bias the board refuses is not written to the calibration.
    kxmbsim::Fault refusal;
    refusal.kind = kxmbsim::FaultKind::ResultBitZero;
    refusal.board = kxmbsim::BoardMatch{kxmbsim::kMajorAmp, std::nullopt, 0u, 1u};
    refusal.persistent = true;
    // Added only after the calibration has finished, since a refused bias would already have
    // failed a step of it. CalDetBias is then called alone, as a single step.
    rig.engine().addFault(refusal);
    rig.trace().clear();
    EXPECT_FALSE(pre.CalDetBias(1000));
    EXPECT_EQ(rig.trace().calls("amp 0.1", "dacSet(detBias)"),
              (std::vector<TracedCall>{{"dacSet(detBias)", "1000", "false", "amp 0.1"}}));
    EXPECT_EQ(rig.trace().calls("amp 0.1", "ampCalSet.detBias"), std::vector<TracedCall>{});
}

TEST_F(OldBinding, DrainCurrentsAreCutTowardZeroOnTheirWayToTheSlot)
{
    ASSERT_TRUE(rig.start());
    rig.sleep(40ms);
    rig.trace().clear();
    // The board reports amperes; the driver makes milliamperes of them.
    rig.plant().set(signal("amp 0.0", "I_T1_1_AD"), 0.0129);
    rig.sleep(40ms);
    // 0.0129 A is 12.9 mA and is cut to 12. The argument reads channel, then milliamperes, and
    // front() is the first report after the trace was cleared.
    EXPECT_EQ(rig.trace().calls("amp 0.0", "SlotCurrDrain").front().argument, "0, 12");
    rig.trace().clear();
    // -0.0037 A is -3.7 mA and becomes -3. A negative value tells cutting toward zero from
    // rounding down, which would give -4.
    rig.plant().set(signal("amp 0.0", "I_T1_1_AD"), -0.0037);
    rig.sleep(40ms);
    EXPECT_EQ(rig.trace().calls("amp 0.0", "SlotCurrDrain").front().argument, "0, -3");
}

} // namespace
} // namespace businesslogic::vtx::test
