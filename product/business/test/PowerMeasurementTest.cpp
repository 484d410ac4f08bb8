// The power measurement: the watts and the VSWR text of a detector's
// readings, what a run publishes for selected and unselected paths, the
// error reports, the once-a-minute warnings and the events that start a
// run.

#include "device/PowerMeasurement.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "device/paths/DeviceRfPathSignals.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IDeviceRfPathPds.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::Power;
using ::testing::HasSubstr;

/// Path 0 of an FG device with its detector, measured by the device
/// master's power measurement after Init, selected and with RF on.
struct Measured
{
    // Selection and RF state are set before Init, and the recorders are connected last. The setup
    // itself starts no run, so the tests count from zero.
    Measured()
    {
        path.Select(true);
        device.unit0.RfOperateState(StateRfOperate::on);
        device.master().Init();
        // Takes the first detector of unit 0 from the path's own table, so the path must have been
        // given one before; begin() is used without a check for an empty table.
        auto const [slot, values] = *path.pds().get(0).begin();
        pd = &device.parts0.pds.at(slot);
        // The recorders capture this, so a Measured must stay where it was built: a copy's signals
        // would still fill the vectors of the original.
        path.GetSignals().vswr.connect([this](std::string const& text) { vswrs.push_back(text); });
        path.GetSignals().forwardPower.connect([this](Power const& power) { forwards.push_back(power); });
    }

    // Runs as the initializer of path, which is why it is static and why device has to be declared
    // before path.
    static IDeviceRfPath& configured(TestDevice& device)
    {
        auto& path = *device.master().PathCreate(0);
        device.equip(path);
        path.InitConfig({}, {}, {});
        return path;
    }

    TestDevice device;
    IDeviceRfPath& path = configured(device);
    TestPd* pd = nullptr;
    std::vector<std::string> vswrs;
    std::vector<Power> forwards;
};

TEST(PowerMeasurement, WattsAndVswrFollowTheDetectorsReadings)
{
    struct Row
    {
        double forwardDbm;
        double reflectedDbm;
        Power forward;
        Power reflected;
        std::string vswr;
    };
    // Watts are 10^((dBm - 30) / 10), rounded. For 40 and 30 dBm that is 10 W and 1 W; the VSWR is
    // (1 + sqrt(0.1)) / (1 - sqrt(0.1)) = 1.925, rounded to 2:1. Forward 34.9 dBm is too weak for
    // a VSWR. Reflected 45 is cut to 40, and equal powers give no ratio. At 80.5 dBm both watts
    // become 0, while the dBm values stay.
    for (auto const& row : {Row{40, 30, {10, 40}, {1, 30}, "2:1"}, Row{50, 30, {100, 50}, {1, 30}, "1:1"},
                            Row{47, 20, {50, 47}, {0, 20}, "1:1"}, Row{60, 59, {1000, 60}, {794, 59}, "> 10:1"},
                            Row{34.9, 20, {3, 34.9}, {0, 20}, "---"}, Row{34.9, 34, {3, 34.9}, {3, 34}, "---"},
                            Row{40, 45, {10, 40}, {10, 40}, "---"}, Row{80.5, 30, {0, 80.5}, {0, 30}, "---"}}) {
        SCOPED_TRACE(std::to_string(row.forwardDbm) + " " + std::to_string(row.reflectedDbm));
        // A new device for each row, so that values left by the previous row cannot satisfy the
        // expectations.
        Measured test;
        test.pd->setPowers(row.forwardDbm, row.reflectedDbm);
        auto const& signals = test.path.GetSignals();
        EXPECT_EQ(signals.forwardPower.value(), row.forward);
        EXPECT_EQ(signals.reflectedPower.value(), row.reflected);
        EXPECT_EQ(signals.vswr.value(), row.vswr);
    }
}

TEST(PowerMeasurement, ReadingsAboveEightyDbmAreIgnoredWithAWarningOnceAMinute)
{
    LogLines logs;
    Measured test;
    // Moves the manual clock past the minute first, so that a warning given earlier cannot hold
    // back the one expected here.
    testClock().advance(61s);
    std::string const warning = "(1min) Dev0.PwrMsmt: executeOnUnit One of the measured power values "
                                "(forwardPowerDbm: 80.5 dBm, reflectedPowerDbm: 30 dBm) was higher than 80.0 dBm. "
                                "Values will be ignored to avoid sporadic measurement errors";
    // Either direction alone can exceed the limit. The three readings fall into the same minute
    // and only the first is logged; they alternate because an unchanged reading would start no
    // run.
    test.pd->setPowers(80.5, 30);
    test.pd->setPowers(30, 80.5);
    test.pd->setPowers(80.5, 30);
    EXPECT_EQ(logs.count(warning), 1u) << logs.output();
    testClock().advance(61s);
    // The 90 dBm reading uses up the new minute with a text of its own, so the 80.5 dBm text stays
    // at one. The count over the common part of the text finds both warnings.
    test.pd->setPowers(90, 30);
    test.pd->setPowers(80.5, 30);
    EXPECT_EQ(logs.count(warning), 1u) << "the gate opened for the 90 dBm reading";
    auto const warnings = logs.texts("warning");
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](std::string const& w) { return w.find("higher than 80.0 dBm") != std::string::npos; }),
              2);
}

TEST(PowerMeasurement, AReflectedPowerAboveTheForwardIsLimitedToIt)
{
    LogLines logs;
    Measured test;
    testClock().advance(61s);
    test.pd->setPowers(40, 45);
    EXPECT_THAT(logs.texts("warning"),
                ::testing::Contains(HasSubstr("reflectedPowerDbm (45 dBm) was limited to forwardPowerDbm value (40 "
                                              "dBm) to avoid measurement inaccuracies")));
}

TEST(PowerMeasurement, WithoutRfOnASelectedPathShowsNoPowerAndAnUnselectedOneKeepsItsValues)
{
    Measured test;
    test.pd->setPowers(40, 30);
    // The state change starts a run by itself, so the powers drop to zero without a new reading.
    // Here the dBm value becomes 0 too, unlike for a reading above the limit.
    test.device.unit0.RfOperateState(StateRfOperate::offInProgress);
    EXPECT_EQ(test.path.GetSignals().forwardPower.value(), (Power{0, 0.0}));
    EXPECT_EQ(test.path.GetSignals().reflectedPower.value(), (Power{0, 0.0}));
    EXPECT_EQ(test.path.GetSignals().vswr.value(), "---");

    test.device.unit0.RfOperateState(StateRfOperate::on);
    test.pd->setPowers(50, 30);
    test.path.Select(false);
    // Cleared after the path was unselected, so that only the 60 dBm reading could fill it. The
    // path still shows the 100 W of 50 dBm.
    test.forwards.clear();
    test.pd->setPowers(60, 30);
    EXPECT_TRUE(test.forwards.empty());
    EXPECT_EQ(test.path.GetSignals().forwardPower.value(), (Power{100, 50}));
}

TEST(PowerMeasurement, EveryRunRepublishesThePowersButTheVswrOnlyOnAChange)
{
    Measured test;
    test.pd->setPowers(40, 30);
    // 30.2 dBm reflected gives a VSWR of about 1.96, which rounds to 2:1 again, so no second text
    // is signalled. The forward power is the same both times and is signalled twice all the same.
    test.pd->setPowers(40, 30.2);
    EXPECT_EQ(test.forwards.size(), 2u);
    EXPECT_EQ(test.vswrs, std::vector<std::string>{"2:1"});
}

TEST(PowerMeasurement, AnInvalidActiveDetectorIsReportedWithThePathNumber)
{
    struct Row
    {
        tarvel::vop::vtx::structs::UnitBusModule address;
        std::string text;
    };
    // Each of the first three rows puts one part just past its limit: units go to 31, bus and
    // module to 1. The last unit is 2^32, which would become a valid 0 if it were cut to 32 bits
    // before the check.
    for (auto const& row : {Row{{32, 0, 0}, "'powerDetector (unit=32, bus=0, module=0)' for rfPathNo=0 is invalid. "
                                            "Execution skipped."},
                            Row{{0, 2, 0}, "'powerDetector (unit=0, bus=2, module=0)' for rfPathNo=0 is invalid. "
                                           "Execution skipped."},
                            Row{{0, 0, 2}, "'powerDetector (unit=0, bus=0, module=2)' for rfPathNo=0 is invalid. "
                                           "Execution skipped."},
                            Row{{4294967296ull, 0, 0}, "'powerDetector (unit=4294967296, bus=0, module=0)' for "
                                                       "rfPathNo=0 is invalid. Execution skipped."}}) {
        SCOPED_TRACE(row.text);
        LogLines logs;
        Measured test;
        std::vector<std::string> reported;
        test.device.master().PowerMeasurementGet().onErrorFuncSet(
            [&reported](std::string text) { reported.push_back(std::move(text)); });
        // Writing the address starts nothing; the reading that follows starts the run that looks
        // at it. The selected path then shows zero power instead of keeping older values.
        test.path.GetSignals().activePd = row.address;
        test.pd->setPowers(40, 30);
        EXPECT_EQ(reported, std::vector<std::string>{row.text});
        EXPECT_EQ(logs.count("Dev0.PwrMsmt: executePathWithPwr " + row.text), 1u) << logs.output();
        EXPECT_EQ(test.path.GetSignals().forwardPower.value(), (Power{0, 0.0}));
        EXPECT_EQ(test.path.GetSignals().vswr.value(), "---");
    }
}

TEST(PowerMeasurement, AnActiveDetectorOnAMissingUnitOrSlotIsReported)
{
    LogLines logs;
    Measured test;
    std::vector<std::string> reported;
    test.device.master().PowerMeasurementGet().onErrorFuncSet(
        [&reported](std::string text) { reported.push_back(std::move(text)); });
    // Both addresses are within the limits, so they pass the address check and fail at the
    // look-up: first there is no unit 3, then unit 0 has no detector at 1.1.
    test.path.GetSignals().activePd = tarvel::vop::vtx::structs::UnitBusModule{3, 0, 0};
    test.pd->setPowers(40, 30);
    test.path.GetSignals().activePd = tarvel::vop::vtx::structs::UnitBusModule{0, 1, 1};
    // 41 instead of 40 dBm, as equal probes would not start a second run.
    test.pd->setPowers(41, 30);
    // A missing unit is reported once in a run, a missing slot twice.
    EXPECT_EQ(reported, (std::vector<std::string>{"'unit3' !found", "'Unit0.pd.1.1' is NULL",
                                                   "'Unit0.pd.1.1' is NULL"}));
}

TEST(PowerMeasurement, ADetectorWithoutProbesReadsZeroDbm)
{
    LogLines logs;
    Measured test;
    test.pd->setProbes(std::nullopt);
    auto const [slot, values] = *test.path.pds().get(0).begin();
    // Asked directly, without a run: the missing reading is answered with 0.0 and a log line, so a
    // caller cannot tell it from a real 0 dBm by the value alone.
    EXPECT_EQ(test.device.master().PowerMeasurementGet().powerForwardDbm(test.device.unit0, slot), 0.0);
    EXPECT_EQ(logs.count(createStr("Dev0.PwrMsmt: powerXxxDbm no probe values on pd ", slot, " of unit.0")), 1u)
        << logs.output();
    // A reading has to be there first, so that taking it away is a change and signals. The first
    // setProbes above changed nothing, hence a single line from the handler.
    test.pd->setPowers(40, 30);
    test.pd->setProbes(std::nullopt);
    EXPECT_EQ(logs.count("Dev0.PwrMsmt: operator() Probes are not available!"), 1u) << logs.output();
}

TEST(PowerMeasurement, EachProbeSelectionAndRfStateChangeStartsOneRun)
{
    LogLines logs;
    Measured test;
    // Counts runs by the line that executeAllPaths writes once per run. The count is cumulative,
    // so each step below is compared with the one before.
    auto const runs = [&logs] { return logs.count("Dev0.PwrMsmt: executeAllPaths paths.size=1"); };
    test.pd->setPowers(40, 30);
    EXPECT_EQ(runs(), 1u);
    test.pd->setPowers(40, 30);
    EXPECT_EQ(runs(), 1u) << "unchanged probes signal nothing";
    // Unselecting starts a run just as a new reading does, although an unselected path gets no new
    // values from it.
    test.path.Select(false);
    EXPECT_EQ(runs(), 2u);
    test.device.unit0.RfOperateState(StateRfOperate::offInProgress);
    EXPECT_EQ(runs(), 3u);
    // After stop a changed reading no longer starts a run.
    test.device.master().PowerMeasurementGet().stop();
    test.pd->setPowers(50, 30);
    EXPECT_EQ(runs(), 3u);
}

TEST(PowerMeasurement, WithoutUnitsNothingIsMeasured)
{
    LogLines logs;
    TestDevice device;
    // The measurement gets an empty set of units but the paths of a real device, so each look-up
    // of unit 0 must fail without a crash. The name Dev5 keeps its lines apart from those of the
    // device's own measurement.
    DeviceUnits const none;
    PowerMeasurement measurement("Dev5", none, device.master().Paths());
    auto* path = device.master().PathCreate(0);
    // The detector is added before init, which tries to connect to the probes of the detectors it
    // finds; without one the two look-up lines below would not appear.
    path->pds().add({0, 0, 0}, tarvel::vop::vtx::enums::PdType::fg);
    path->Select(true);
    measurement.init();
    EXPECT_EQ(logs.count("Dev5.PwrMsmt: connectStateRfOperate no unit is found!"), 1u) << logs.output();
    EXPECT_EQ(logs.count("Dev5.PwrMsmt: getPdFromUnit 'unit0' !found"), 1u);
    EXPECT_EQ(logs.count("Dev5.PwrMsmt: connectProbeXxDbm 'probe .0.0.0' !found"), 1u);
    measurement.executeAllPaths();
    EXPECT_EQ(logs.count("Dev5.PwrMsmt: executePath unit is not found to check operate on!"), 1u);
    EXPECT_EQ(measurement.name(), "Dev5.PwrMsmt");
}

TEST(PowerMeasurement, TheVswrTextsAndRounding)
{
    // A ratio below 1 cannot occur physically and shows as dashes, as does NaN. 10 is still
    // written out, anything above it becomes "> 10:1".
    EXPECT_EQ(getVswrStr(0.5), "---");
    EXPECT_EQ(getVswrStr(1.0), "1:1");
    EXPECT_EQ(getVswrStr(1.5), "1.5:1");
    EXPECT_EQ(getVswrStr(10.0), "10:1");
    EXPECT_EQ(getVswrStr(10.5), "> 10:1");
    EXPECT_EQ(getVswrStr(std::nan("")), "---");
    // Rounds to the nearest half, with a tie going up: 1.25 is 2.5 halves, rounded to 3, so 1.5;
    // 1.2222 is 2.44 halves, rounded to 2, so 1.0.
    EXPECT_DOUBLE_EQ(roundToOneDigit0p5Steps(1.92495), 2.0);
    EXPECT_DOUBLE_EQ(roundToOneDigit0p5Steps(1.25), 1.5);
    EXPECT_DOUBLE_EQ(roundToOneDigit0p5Steps(1.2222), 1.0);
    // The highest address that is accepted; one module further is refused.
    EXPECT_TRUE(isValidAddress({31, 1, 1}));
    EXPECT_FALSE(isValidAddress({31, 1, 2}));
}

} // namespace
} // namespace businesslogic::vtx::test
