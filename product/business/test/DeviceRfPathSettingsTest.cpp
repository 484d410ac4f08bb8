// The RF path's settings: output mode, operating class, user gain and its
// limits, nominal power; the gain calculation and the path operations
// across units; and the settings' share of the device's RF mutex.

#include "device/paths/DeviceRfPath.h"
#include "device/paths/GainCalculation.h"
#include "device/paths/PathOperations.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "config/Config.h"
#include "device/paths/DeviceRfPathSignals.h"
#include "device/paths/IDeviceRfPathPds.h"
#include "helper/LgbIfInterlock.h"
#include "kit/LogLines.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"
#include "kx/testing/Wait.h"
#include "lgb/Params.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/IAmpBase.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::OperatingClass;
using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeDevice;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::LogbookEntry;
using tarvel::vop::vtx::structs::Power;
using ::testing::HasSubstr;

/// A configured path 0 named "user" on a device of `type`, with the
/// device's logbook entries and the path's mode, class and nominal power
/// emissions recorded.
struct SettingsPath
{
    // The path is made by the device's master and only referred to here. The cast to a reference
    // throws std::bad_cast if the master should create another type.
    explicit SettingsPath(TypeUnit type = TypeUnit::VTA930FG50, unsigned extraUnits = 0)
        : device(type, extraUnits), path(dynamic_cast<DeviceRfPath&>(*device.master().PathCreate(0)))
    {
        device.equip(path);
        path.Init(device.master().Type());
        path.Name("user");
        // Entries are added under the mutex and read through entriesSeen(), which returns a copy
        // made under the same mutex.
        device.master().SetFuncLogbook([this](LogbookEntry const& entry) {
            std::lock_guard lock(mutex);
            entries.push_back(entry);
        });
        // Connected after Init, so that the lists hold what a test causes and not what the setup
        // does.
        auto& signals = path.GetSignals();
        signals.outputMode.connect([this](OutputMode const& mode) { modes.push_back(mode); });
        signals.operatingClass.connect([this](OperatingClass const& c) { classes.push_back(c); });
        signals.nomPower.connect([this](Power const& power) { nomPowers.push_back(power); });
        // Setup may leave calls in the logs; clearing them last lets a test compare with the
        // complete list of calls.
        device.log().clear();
        device.unit0.clearCalls();
    }

    /// Selected, with the local unit's RF on.
    void rfOn()
    {
        // Tests that expect hardware calls need both: the path selected and the unit's RF on.
        path.Select(true);
        device.unit0.RfOperateState(StateRfOperate::on);
        // Drops the calls caused by switching on. The recorded entries and emissions stay, so a
        // test that counts those clears them itself.
        device.log().clear();
        device.unit0.clearCalls();
    }

    std::vector<LogbookEntry> entriesSeen()
    {
        std::lock_guard lock(mutex);
        return entries;
    }

    // Declared before the path, because members are built in this order and the path is created
    // through the device.
    TestDevice device;
    DeviceRfPath& path;
    std::mutex mutex;
    std::vector<LogbookEntry> entries;
    std::vector<OutputMode> modes;
    std::vector<OperatingClass> classes;
    std::vector<Power> nomPowers;
};

TEST(DeviceRfPathOutputMode, WithRfOffTheModeIsStoredPublishedAndEnteredOnAChange)
{
    LogLines logs;
    SettingsPath test(TypeUnit::VTA930CDE100);
    auto& path = test.path;

    // VSWR is the mode the path already has. It is published and the nominal power with it, but
    // without a change there is no logbook entry, and the log line names one mode only.
    EXPECT_TRUE(path.OutputModeSet(OutputMode::VSWR));
    EXPECT_EQ(logs.count("SetOutputMode rfPath.0\"deviceMaster.0.RfPath0\": \"High VSWR\""), 1u) << logs.output();
    EXPECT_EQ(test.modes, std::vector<OutputMode>{OutputMode::VSWR});
    EXPECT_TRUE(test.entriesSeen().empty());
    // 100 W is 100000 mW, and 10 * log10(100000) gives 50 dBm.
    EXPECT_EQ(test.nomPowers, (std::vector<Power>{{100, 50.0}}));

    EXPECT_TRUE(path.OutputModeSet(OutputMode::Power));
    EXPECT_EQ(logs.count("SetOutputMode rfPath.0\"deviceMaster.0.RfPath0\": changed from \"High VSWR\" to \"High "
                         "Power\""),
              1u)
        << logs.output();
    ASSERT_EQ(test.entriesSeen().size(), 1u);
    EXPECT_EQ(test.entriesSeen()[0].code, 200u);
    // The entry carries the path's given name and the new mode, not the old one.
    EXPECT_EQ(test.entriesSeen()[0].details.params, lgb::params::createPathAndOutputMode("user", OutputMode::Power));
    // 10 * log10(125000) is 50.97, which is rounded to 51.0.
    EXPECT_EQ(test.nomPowers.back(), (Power{125, 51.0}));
    EXPECT_EQ(path.GetOutputMode(), OutputMode::Power);
    EXPECT_TRUE(test.device.log().calls().empty()) << "no hardware with RF off";

    EXPECT_TRUE(path.InitOutputMode(OutputMode::increased5));
    EXPECT_EQ(test.entriesSeen().size(), 1u) << "the init form writes no entry";
    // Halfway between 100 W and 125 W lies 112.5 W, which is rounded up.
    EXPECT_EQ(test.nomPowers.back().watt, 113u) << "halfway, rounded";
}

TEST(DeviceRfPathOutputMode, WithRfOnEveryDetectorTakesTheModeOrTheChangeIsRefused)
{
    SettingsPath test(TypeUnit::VTA930FG50);
    auto& path = test.path;
    auto const detectors = path.pds().get(0);
    // Without detectors the comparisons below would prove nothing, and begin() could not be read.
    ASSERT_FALSE(detectors.empty());
    test.rfOn();

    EXPECT_TRUE(path.OutputModeSet(OutputMode::Power));
    auto const calls = test.device.log().callsOf("changeOutputMode");
    ASSERT_EQ(calls.size(), detectors.size());
    auto const& [slot, values] = *detectors.begin();
    // The call carries the detector's slot, the mode and the six values stored for it in the path,
    // here still the defaults of a new entry.
    EXPECT_EQ(calls[0].arguments, createStr(slot, ", Power, 0 0 1023 1023 0 0"));

    // Cleared so that the check below sees an emission of the refused change only.
    test.modes.clear();
    // One refusing detector is enough to fail the whole change. The path keeps Power and publishes
    // nothing.
    test.device.parts0.pds.at(slot).setAnswer(false);
    EXPECT_FALSE(path.OutputModeSet(OutputMode::VSWR));
    EXPECT_EQ(path.GetOutputMode(), OutputMode::Power);
    EXPECT_TRUE(test.modes.empty());
    // The unit's calls were last cleared in rfOn(), so this also shows that the accepted change
    // before left the unit's state alone.
    EXPECT_EQ(test.device.unit0.calls(), std::vector<std::string>{"SetStateWarning()"});
}

TEST(DeviceRfPathOperatingClass, WithRfOffTheChangeIsEnteredWithoutTheNominalPower)
{
    LogLines logs;
    SettingsPath test;
    auto& path = test.path;
    // Emptied so that the check below shows that a change of class, unlike one of the output mode,
    // does not publish the nominal power.
    test.nomPowers.clear();
    EXPECT_TRUE(path.OperatingClassSet(OperatingClass::AB));
    EXPECT_EQ(logs.count("SetOperatingClass rfPath.0\"deviceMaster.0.RfPath0\" from A to AB"), 1u) << logs.output();
    ASSERT_EQ(test.entriesSeen().size(), 1u);
    EXPECT_EQ(test.entriesSeen()[0].code, 201u);
    EXPECT_EQ(test.entriesSeen()[0].details.params,
              lgb::params::createPathAndOperatingClass("user", OperatingClass::AB));
    EXPECT_EQ(test.classes, std::vector<OperatingClass>{OperatingClass::AB});
    EXPECT_TRUE(test.nomPowers.empty());
    // The class does change back to A here, yet the init form adds no entry, so the count stays at
    // 1.
    EXPECT_TRUE(path.InitOperatingClass(OperatingClass::A));
    EXPECT_EQ(test.entriesSeen().size(), 1u);
}

TEST(DeviceRfPathOperatingClass, WithRfOnThePreAmplifiersPauseWhileTheMainAmplifiersTakeTheBias)
{
    SettingsPath test(TypeUnit::VTA930CDE200);
    auto& path = test.path;
    // The expected slots come from the configuration of the same unit type. Two are required,
    // because the text below is built from exactly two.
    auto const mains = Config::GetAmpsOfRole(TypeUnit::VTA930CDE200, amp::Role::main);
    ASSERT_EQ(mains.size(), 2u);
    test.rfOn();

    EXPECT_TRUE(path.OperatingClassSet(OperatingClass::AB));
    auto const percent = std::to_string(AmpHelper::Percent(OperatingClass::AB));
    auto const slots = createStr(mains.begin()->busModule(), " ", std::next(mains.begin())->busModule());
    auto const preAmps = PathOperations(path).GetRfOnPreAmps(0);
    // The order is the point: pre-amplifiers off, then the bias for both main amplifiers in one
    // call, then the pre-amplifiers on again. The leading 0 is the unit's number.
    EXPECT_EQ(test.device.log().texts(),
              (std::vector<std::string>{"0 RfOffPreAmps()", "0 SetAmpsBiasCurr(" + slots + ", " + percent + ", false)",
                                        "0 RfOnPreAmps(" + preAmpsText(preAmps) + ")"}));
    EXPECT_EQ(path.GetOperatingClass(), OperatingClass::AB);

    test.device.log().clear();
    // Makes the unit refuse the new bias, so that the way back can be seen.
    test.device.log().answers(0, "SetAmpsBiasCurr", {false});
    EXPECT_FALSE(path.OperatingClassSet(OperatingClass::A));
    auto const restore = std::to_string(AmpHelper::Percent(OperatingClass::AB));
    // After the refusal the percentage of the old class is set again, this time with true as the
    // last argument, before the pre-amplifiers come back on. Their return must not depend on
    // success, or a refused change would leave the path without them.
    EXPECT_EQ(test.device.log().texts(),
              (std::vector<std::string>{
                  "0 RfOffPreAmps()", "0 SetAmpsBiasCurr(" + slots + ", " + std::to_string(AmpHelper::Percent(OperatingClass::A)) + ", false)",
                  "0 SetAmpsBiasCurr(" + slots + ", " + restore + ", true)", "0 RfOnPreAmps(" + preAmpsText(preAmps) + ")"}));
    EXPECT_EQ(path.GetOperatingClass(), OperatingClass::AB);
}

TEST(DeviceRfPathUserGain, TheGainIsRoundedAndCheckedAgainstTheLimitsInEitherOrder)
{
    LogLines logs;
    SettingsPath test;
    auto& path = test.path;
    // The limits are swapped on purpose: 5.0 lies between 2.0 and 10.0 and has to pass, so the
    // check may not rely on the minimum being the smaller one. The init forms take such a pair,
    // while the Set forms further down refuse it.
    path.InitUserGainMin(10.0);
    path.InitUserGainMax(2.0);
    EXPECT_TRUE(path.UserGainSet(5.0));
    // Rounded to two decimals before it is stored: 7.456 becomes 7.46, and the logbook entry shows
    // the same value.
    EXPECT_TRUE(path.UserGainSet(7.456));
    EXPECT_DOUBLE_EQ(path.GetSignals().userGain.value(), 7.46);
    ASSERT_EQ(test.entriesSeen().size(), 2u);
    EXPECT_EQ(test.entriesSeen()[1].description, "rfPath.0\"deviceMaster.0.RfPath0\" userGain=7.46dB");

    path.InitUserGainMin(2.0);
    path.InitUserGainMax(10.0);
    // 11.0 is above the maximum of 10.0, so the gain set before stays.
    EXPECT_FALSE(path.UserGainSet(11.0));
    EXPECT_EQ(logs.count("CheckUserGain rfPath.0\"deviceMaster.0.RfPath0\" 11.00dB out of range(2.00dB..10.00dB)"),
              1u)
        << logs.output();
    EXPECT_DOUBLE_EQ(path.GetSignals().userGain.value(), 7.46);
    EXPECT_DOUBLE_EQ(roundGainVals(7.456), 7.46);
    // Rounds to the nearest hundredth also below zero; rounding downwards would give -3.01.
    EXPECT_DOUBLE_EQ(roundGainVals(-3.004), -3.0);
}

TEST(DeviceRfPathUserGain, TheLimitsStayWithinThePreAmplifiersAndEachOther)
{
    LogLines logs;
    SettingsPath test;
    auto& path = test.path;
    // The limits are bounded by the range of the active pre-amplifier, so the test finds that
    // amplifier through the path's signal and gives it a known range of -20 dB to 40 dB.
    auto const active = UnitBusModule(path.GetSignals().activePreAmp.value());
    dynamic_cast<TestAmpPre&>(*test.device.parts0.amps.getPre(active.busModule())).setGainLimits(-20.0, 40.0);
    path.InitUserGainMax(10.0);

    EXPECT_TRUE(path.UserGainMinSet(7.456));
    EXPECT_DOUBLE_EQ(path.GetSignals().userGainMin.value(), 7.456) << "not rounded";
    EXPECT_TRUE(path.UserGainMinSet(10.0)) << "equal to the maximum";
    // Equal limits are allowed, a minimum above the maximum is not: 10.01 fails against 10.0.
    EXPECT_FALSE(path.UserGainMinSet(10.01));
    EXPECT_THAT(logs.texts("error"), ::testing::Contains(HasSubstr(" is too big, is > 10.00dB(max)")));
    // This value passes the check against the maximum but lies below the amplifier's -20 dB. The
    // log line names the amplifier and both values.
    EXPECT_FALSE(path.UserGainMinSet(-20.5));
    EXPECT_EQ(logs.count("UserGainMinSet rfPath.0\"deviceMaster.0.RfPath0\" amp" + active.str() +
                         " min=-20.00dB is > wanted -20.50dB"),
              1u)
        << logs.output();
    // The minimum is 10.0 by now, from the last accepted call above.
    EXPECT_FALSE(path.UserGainMaxSet(9.0)) << "below the minimum";
    EXPECT_FALSE(path.UserGainMaxSet(40.5));
    // Exactly the amplifier's upper end is still accepted, while 40.5 just before was not.
    EXPECT_TRUE(path.UserGainMaxSet(40.0));
    // Neither the refused calls nor the new maximum have moved the minimum.
    EXPECT_DOUBLE_EQ(path.GetSignals().userGainMin.value(), 10.0);
}

TEST(DeviceRfPathUserGain, WithRfOnTheNewGenerationsPreAmplifierTakesTheGainOrWarns)
{
    LogLines logs;
    SettingsPath test;
    auto& path = test.path;
    // Wide limits first, so that the gains below pass the range check and get as far as the
    // amplifier.
    path.InitUserGainMin(-10.0);
    path.InitUserGainMax(20.0);
    test.rfOn();
    auto const slot = UnitBusModule(path.GetSignals().activePreAmp.value()).busModule();

    EXPECT_TRUE(path.UserGainSet(3.5));
    // The only hardware call is the gain for the active pre-amplifier's slot.
    EXPECT_EQ(test.device.log().texts(), (std::vector<std::string>{createStr("0 gainSet(", slot, ", 3.50)")}));

    test.device.log().answer(0, "gainSet", false);
    // The accepted gain has written an entry too; without this the count below would be 2.
    test.entries.clear();
    EXPECT_FALSE(path.UserGainSet(4.0));
    // The hardware is asked before the value is stored, so a refusal leaves 3.5 in place. The one
    // entry names the slot and the gain that was wanted.
    EXPECT_DOUBLE_EQ(path.GetSignals().userGain.value(), 3.5);
    ASSERT_EQ(test.entriesSeen().size(), 1u);
    EXPECT_EQ(test.entriesSeen()[0].code, 14u);
    EXPECT_EQ(test.entriesSeen()[0].details.params, helper::ToParam(slot, "4.00dB"));
    EXPECT_EQ(logs.count("UserGainToHw only unit 0 supported atm!"), 1u);
    EXPECT_EQ(test.device.unit0.calls(), std::vector<std::string>{"SetStateWarning()"});
}

TEST(DeviceRfPathUserGain, WithRfOnTheOldGenerationsPreAmplifierTakesTheGainOrWarns)
{
    SettingsPath test(TypeUnit::VTA930CDE100);
    auto& path = test.path;
    auto const active = UnitBusModule(path.GetSignals().activePreAmp.value());
    IAmpBase* preAmp = test.device.parts0.hwOld.GetAmps().GetAmpBase(active.busModule());
    // Stops the test here if the slot holds no such amplifier, since the pointer is used right
    // after.
    ASSERT_NE(preAmp, nullptr);
    std::vector<double> gains;
    bool answer = true;
    // Replaces what the amplifier does with a gain. The answer is captured by reference, so
    // changing the variable later makes the same function refuse.
    preAmp->GainSet().func_ = [&](double const& gain) {
        gains.push_back(gain);
        return answer;
    };
    path.InitUserGainMin(-10.0);
    path.InitUserGainMax(20.0);
    test.rfOn();

    EXPECT_TRUE(path.UserGainSet(2.25));
    EXPECT_EQ(gains, std::vector<double>{2.25});
    answer = false;
    EXPECT_FALSE(path.UserGainSet(3.0));
    EXPECT_DOUBLE_EQ(path.GetSignals().userGain.value(), 2.25);
    // The entry for the accepted 2.25 dB is still in the list, so only the last one is compared.
    ASSERT_FALSE(test.entriesSeen().empty());
    EXPECT_EQ(test.entriesSeen().back().code, 14u);
    EXPECT_EQ(test.entriesSeen().back().details.params, helper::ToParam(active.busModule(), "3.00dB"));
}

TEST(GainCalculation, TheRangeFollowsTheRegisterValue)
{
    struct Row
    {
        unsigned value;
        double min;
        double max;
    };
    // The values follow a step of 0.25 dB: the minimum is (value - 127) * 0.25 and the maximum
    // value * 0.25. For 255 that gives 32.0 and 63.75, so the range moves with the value but keeps
    // its width of 31.75 dB.
    for (auto const& row : {Row{127, 0.0, 31.75}, Row{0, -31.75, 0.0}, Row{255, 32.0, 63.75}}) {
        SCOPED_TRACE(row.value);
        GainCalculation const range(row.value);
        EXPECT_DOUBLE_EQ(range.min(), row.min);
        EXPECT_DOUBLE_EQ(range.max(), row.max);
    }
}

TEST(DeviceRfPathNominalPower, FollowsTheDeviceTypesTableAndTheOutputMode)
{
    LogLines logs;
    SettingsPath test;
    auto& path = test.path;

    // Built directly, without the master. Its nominal power therefore depends only on the mode and
    // the type given below.
    DeviceRfPath ab("X", 1, test.device.business);
    std::vector<Power> powers;
    ab.GetSignals().nomPower.connect([&powers](Power const& power) { powers.push_back(power); });
    // The mode comes before Init, so that the last emission is the type's power in the Power mode.
    ab.InitOutputMode(OutputMode::Power);
    ab.Init(TypeDevice::VTA930AB500);
    EXPECT_EQ(powers.back(), (Power{0, 0.0})) << "no Power mode, no logarithm of 0";
    ab.InitOutputMode(OutputMode::VSWR);
    // A change of mode is enough to publish the new power. 500 W is 56.99 dBm, rounded to 57.0.
    EXPECT_EQ(powers.back(), (Power{500, 57.0}));

    DeviceRfPath combined("X", 2, test.device.business);
    combined.Init(TypeDevice::VTA930ABCDE250);
    // Init alone writes both lines, since the direct call to WattOfType comes after the count. A
    // type without a value gives 0 W instead of an error.
    EXPECT_EQ(logs.count("WattOfType rfPath.2\"X.RfPath2\" no value for \"VTA930ABCDE250\""), 2u) << logs.output();
    EXPECT_EQ(combined.WattOfType(false), 0u);

    test.nomPowers.clear();
    // Setting the watt values to zero publishes nothing by itself; the single emission comes from
    // Init, which puts the type's 50 W back.
    path.InitNomPowerWatt(0, 0);
    path.Init(TypeDevice::VTA930FG50);
    EXPECT_EQ(test.nomPowers, (std::vector<Power>{{50, 47.0}}));
}

TEST(PathOperations, AUnitWithoutTheActivePreAmplifierGetsNothing)
{
    SettingsPath test(TypeUnit::VTA930CDE400, 2);
    PathOperations const operations(test.path);
    // Unit 0 does not hold the active pre-amplifier, so it gets the default structure even though
    // it is part of the path's device.
    EXPECT_EQ(operations.GetRfOnPreAmps(0), tarvel::vop::vtx::structs::RfOnPreAmps{});
    test.path.InitUserGainMin(-5.0);
    test.path.InitUserGain(3.0);
    // Unit 2 holds the active pre-amplifier, at bus 0 and module 1. The gains come from the path's
    // settings, so they must be set before the structure is read.
    auto const preAmps = operations.GetRfOnPreAmps(2);
    EXPECT_TRUE(preAmps.hasActivePreAmp);
    EXPECT_EQ(preAmps.activePreAmp, (tarvel::vop::vtx::structs::BusModule{0, 1}));
    EXPECT_DOUBLE_EQ(preAmps.gainMin, -5.0);
    EXPECT_DOUBLE_EQ(preAmps.gain, 3.0);
}

TEST(PathOperations, UnknownUnitsAreSkippedWhenThePreAmplifiersSwitch)
{
    SettingsPath test;
    PathOperations operations(test.path);
    // Units the device does not have count as success, and no other unit is switched instead.
    EXPECT_TRUE(operations.SetPreAmpsOff({5, 6}));
    EXPECT_TRUE(test.device.log().calls().empty());
    // The unknown unit 5 does not keep unit 0 from being switched.
    EXPECT_TRUE(operations.SetPreAmpsOff({0, 5}));
    EXPECT_EQ(test.device.log().texts(), std::vector<std::string>{"0 RfOffPreAmps()"});
}

TEST(PathOperations, AMissingUnitOrDetectorFailsWhileTheOthersStillChange)
{
    SettingsPath test(TypeUnit::VTA930FG50, 1);
    auto& path = test.path;
    // The path's table now names units 1 and 3, but the device has only unit 0 and one extra unit.
    // Unit 1 also gets the matching part, so its detector can answer.
    path.pds().add({1, 0, 0}, tarvel::vop::vtx::enums::PdType::fg);
    path.pds().add({3, 0, 0}, tarvel::vop::vtx::enums::PdType::fg);
    test.device.parts(1).pds.add({0, 0}, tarvel::vop::vtx::enums::PdType::fg);
    test.device.log().clear();
    PathOperations operations(path);
    EXPECT_FALSE(operations.SetPdsPotiOffsets(OutputMode::Power)) << "unit 3 is missing";
    // One call for each of unit 0's detectors and one for unit 1; unit 3 adds the failure but no
    // call.
    EXPECT_EQ(test.device.log().callsOf("changeOutputMode").size(), path.pds().get(0).size() + 1);

    test.device.log().clear();
    // Unit 1 has no detector at bus 1, module 1, which fails the call as a whole, while the one at
    // bus 0, module 0 is still set. An empty table succeeds, as nothing can fail.
    EXPECT_FALSE(PathOperations::SetPdsPotiOffsetsUnit(test.device.unit(1), OutputMode::VSWR,
                                                      {{{1, 1}, {}}, {{0, 0}, {}}}));
    EXPECT_EQ(test.device.log().callsOf("changeOutputMode").size(), 1u);
    EXPECT_TRUE(PathOperations::SetPdsPotiOffsetsUnit(test.device.unit(1), OutputMode::VSWR, {}));
}

TEST(DeviceRfPathOutputMode, AChangeDuringAnRfOnWaitsForItAndThenReachesTheDetectors)
{
    SettingsPath test(TypeUnit::VTA930FG50);
    auto& path = test.path;
    path.Select(true);
    test.device.log().clear();
    // Holds the RF on inside its second step, where it owns the RF mutex, until the test lets it
    // go.
    test.device.log().latch(0, "onStep2");
    std::thread rfOn([&] { test.device.master().SetRfOn(true); });
    // The change may start only once the RF on is held in that step. Otherwise it could get the
    // mutex first and the test would check nothing.
    ASSERT_TRUE(kx::testing::waitUntil([&] { return test.device.log().held(0, "onStep2") == 1; }));

    // Atomic, because the second thread writes it while the test is still polling.
    std::atomic<bool> changed{false};
    std::thread change([&] { changed = path.OutputModeSet(OutputMode::Power); });
    // Here the timeout is the expected outcome: the change must still be waiting after 200 ms, and
    // no detector may have been called.
    EXPECT_FALSE(kx::testing::waitUntil([&] { return changed.load(); }, 200ms)) << "waits for the RF mutex";
    EXPECT_TRUE(test.device.log().callsOf("changeOutputMode").empty());
    // The unit reaches RF on in its last step.
    test.device.unit0.RfOperateState(StateRfOperate::on);
    // Released only after the state was set to on, so the waiting change finds RF on when it gets
    // the mutex and goes to the detectors.
    test.device.log().release(0, "onStep2");
    // Both threads have to end before the checks, because the recorded modes are not protected by
    // a mutex.
    rfOn.join();
    change.join();

    EXPECT_TRUE(changed);
    auto const calls = test.device.log().callsOf("changeOutputMode");
    ASSERT_FALSE(calls.empty());
    EXPECT_THAT(calls[0].arguments, HasSubstr(", Power, "));
    EXPECT_EQ(path.GetOutputMode(), OutputMode::Power);
    EXPECT_EQ(test.modes, std::vector<OutputMode>{OutputMode::Power});
    auto const texts = test.device.log().texts();
    auto const step3 = std::find_if(texts.begin(), texts.end(), [](auto const& t) { return t.starts_with("0 onStep3"); });
    auto const detector =
        std::find_if(texts.begin(), texts.end(), [](auto const& t) { return t.starts_with("0 changeOutputMode"); });
    // Compares positions in the log. If the third step were missing, its position would be the end
    // and the check would fail; a detector call is known to exist from the check above.
    EXPECT_LT(step3, detector) << "after the whole RF on";
}

} // namespace
} // namespace businesslogic::vtx::test
