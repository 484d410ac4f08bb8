// The checks of an old-generation amplifier module on the values fed into
// its slots: the check table at and just beyond its limits, the checks
// that depend on the type or on other values, the listeners of the
// supervised values, and the stored values under concurrent slots and
// checks.

#include "unit/hw/old/AmpOld.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::structs::CalRfIn;
using tarvel::vop::vtx::structs::PreAmpRfInDet;
using tarvel::vop::vtx::structs::cde::MainAmpTemperature;
using tarvel::vop::vtx::structs::cde::MainAmpTransistors;
using tarvel::vop::vtx::structs::cde::PreAmpGpio;
using tarvel::vop::vtx::structs::cde::PreAmpTemperature;

using Slot = void (AmpOld::*)(double);
using CheckFunction = std::string (AmpOld::*)() const;

// Feeds values into an old-generation module through its slots and reads the verdict of its checks
// as text: empty when the value passes, otherwise the module's identifier followed by the value
// and the limit it broke. The checks take no value from the caller, with one exception that is
// given its limit, so a slot has to be fed before its check means anything. Listeners are called
// from the slots, and the last test runs slots and checks on two threads. This constant is the
// identifier of a mainAmpCDE at bus 0, module 1; tests with another address or type spell out
// their own.
std::string const kId = "amp.0.0.1\"mainAmpCDE\"";

// One row of the table: feed the value into the slot, run the check, compare the text. Slot and
// check must belong to the same stored value, otherwise the check would judge a value the row has
// not fed.
struct CheckCase
{
    // Used for the trace message only; the text a check writes may name the value instead, as
    // "vdDrv" for CheckVdDrvMax.
    char const* check;
    CheckFunction function;
    Slot slot;
    double value;
    std::string text; // without the identifier; empty: passes
};

// The limits themselves still pass. The rows just beyond lie one step of 0.1 V further, except for
// CheckP5V25, whose limits have two decimals and are therefore tested 0.01 V beyond.
TEST(AmpOldChecks, EachRowPassesAtItsLimitsAndNamesTheValueJustBeyond)
{
    // A check with one limit answers "is < min" or "is > max", a check with two answers "out of
    // range" with both. For example 3.3 V fed to SlotP3V6 is below 3.4 V and gives "CheckP3V6=3.3V
    // out of range(3.4V..3.8V)".
    CheckCase const cases[] = {
        {"CheckM5VOff", &AmpOld::CheckM5VOff, &AmpOld::SlotM5V, -4.2, ""},
        {"CheckM5VOff", &AmpOld::CheckM5VOff, &AmpOld::SlotM5V, -4.3, "CheckM5VOff=-4.3V is < min(-4.2V)"},
        {"CheckP6VIntSwitchedOff", &AmpOld::CheckP6VIntSwitchedOff, &AmpOld::SlotP6VIntSwitched, 0.5, ""},
        {"CheckP6VIntSwitchedOff", &AmpOld::CheckP6VIntSwitchedOff, &AmpOld::SlotP6VIntSwitched, 0.6,
         "CheckP6VIntSwitchedOff=0.6V is > max(0.5V)"},
        {"CheckVdDrvMax", &AmpOld::CheckVdDrvMax, &AmpOld::SlotVdDrv, 51.9, ""},
        {"CheckVdDrvMax", &AmpOld::CheckVdDrvMax, &AmpOld::SlotVdDrv, 52.0, "vdDrv=52.0V is > max(51.9V)"},
        {"CheckVdPreDrvMax", &AmpOld::CheckVdPreDrvMax, &AmpOld::SlotVdPreDrv, 16, ""},
        {"CheckVdPreDrvMax", &AmpOld::CheckVdPreDrvMax, &AmpOld::SlotVdPreDrv, 16.1,
         "vdPreDrv=16.1V is > max(16.0V)"},
        {"CheckVddDrainSwOnMax", &AmpOld::CheckVddDrainSwOnMax, &AmpOld::SlotVdd, 24, ""},
        {"CheckVddDrainSwOnMax", &AmpOld::CheckVddDrainSwOnMax, &AmpOld::SlotVdd, 24.1, "vdd=24.1V is > max(24.0V)"},
        {"CheckP3V6", &AmpOld::CheckP3V6, &AmpOld::SlotP3V6, 3.4, ""},
        {"CheckP3V6", &AmpOld::CheckP3V6, &AmpOld::SlotP3V6, 3.8, ""},
        {"CheckP3V6", &AmpOld::CheckP3V6, &AmpOld::SlotP3V6, 3.3, "CheckP3V6=3.3V out of range(3.4V..3.8V)"},
        {"CheckP3V6", &AmpOld::CheckP3V6, &AmpOld::SlotP3V6, 3.9, "CheckP3V6=3.9V out of range(3.4V..3.8V)"},
        {"CheckP5V25", &AmpOld::CheckP5V25, &AmpOld::SlotP5V25, 5.05, ""},
        {"CheckP5V25", &AmpOld::CheckP5V25, &AmpOld::SlotP5V25, 5.45, ""},
        {"CheckP5V25", &AmpOld::CheckP5V25, &AmpOld::SlotP5V25, 5.04, "CheckP5V25=5.04V out of range(5.05V..5.45V)"},
        {"CheckP5V25", &AmpOld::CheckP5V25, &AmpOld::SlotP5V25, 5.46, "CheckP5V25=5.46V out of range(5.05V..5.45V)"},
        {"CheckP6VInt", &AmpOld::CheckP6VInt, &AmpOld::SlotP6VInt, 5.5, ""},
        {"CheckP6VInt", &AmpOld::CheckP6VInt, &AmpOld::SlotP6VInt, 6.5, ""},
        {"CheckP6VInt", &AmpOld::CheckP6VInt, &AmpOld::SlotP6VInt, 5.4, "CheckP6VInt=5.4V out of range(5.5V..6.5V)"},
        {"CheckP6VInt", &AmpOld::CheckP6VInt, &AmpOld::SlotP6VInt, 6.6, "CheckP6VInt=6.6V out of range(5.5V..6.5V)"},
        {"CheckP6VIntSwitched", &AmpOld::CheckP6VIntSwitched, &AmpOld::SlotP6VIntSwitched, 5.5, ""},
        {"CheckP6VIntSwitched", &AmpOld::CheckP6VIntSwitched, &AmpOld::SlotP6VIntSwitched, 6.5, ""},
        {"CheckP6VIntSwitched", &AmpOld::CheckP6VIntSwitched, &AmpOld::SlotP6VIntSwitched, 5.4,
         "CheckP6VIntSwitched=5.4V out of range(5.5V..6.5V)"},
        {"CheckP6VIntSwitched", &AmpOld::CheckP6VIntSwitched, &AmpOld::SlotP6VIntSwitched, 6.6,
         "CheckP6VIntSwitched=6.6V out of range(5.5V..6.5V)"},
        {"CheckVdd0Off", &AmpOld::CheckVdd0Off, &AmpOld::SlotVdd0, 0, ""},
        {"CheckVdd0Off", &AmpOld::CheckVdd0Off, &AmpOld::SlotVdd0, 1, ""},
        {"CheckVdd0Off", &AmpOld::CheckVdd0Off, &AmpOld::SlotVdd0, -0.1, "CheckVdd0Off=-0.1V out of range(0.0V..1.0V)"},
        {"CheckVdd0Off", &AmpOld::CheckVdd0Off, &AmpOld::SlotVdd0, 1.1, "CheckVdd0Off=1.1V out of range(0.0V..1.0V)"},
        {"CheckVdd1Off", &AmpOld::CheckVdd1Off, &AmpOld::SlotVdd1, 0, ""},
        {"CheckVdd1Off", &AmpOld::CheckVdd1Off, &AmpOld::SlotVdd1, 1, ""},
        {"CheckVdd1Off", &AmpOld::CheckVdd1Off, &AmpOld::SlotVdd1, 1.1, "CheckVdd1Off=1.1V out of range(0.0V..1.0V)"},
        {"CheckVddOff", &AmpOld::CheckVddOff, &AmpOld::SlotVdd, 0, ""},
        {"CheckVddOff", &AmpOld::CheckVddOff, &AmpOld::SlotVdd, 1.5, ""},
        {"CheckVddOff", &AmpOld::CheckVddOff, &AmpOld::SlotVdd, 1.6, "CheckVddOff=1.6V out of range(0.0V..1.5V)"},
        {"CheckVddRelayOn", &AmpOld::CheckVddRelayOn, &AmpOld::SlotVdd, 12, ""},
        {"CheckVddRelayOn", &AmpOld::CheckVddRelayOn, &AmpOld::SlotVdd, 17, ""},
        {"CheckVddRelayOn", &AmpOld::CheckVddRelayOn, &AmpOld::SlotVdd, 11.9,
         "CheckVddRelayOn=11.9V out of range(12.0V..17.0V)"},
        {"CheckVddRelayOn", &AmpOld::CheckVddRelayOn, &AmpOld::SlotVdd, 17.1,
         "CheckVddRelayOn=17.1V out of range(12.0V..17.0V)"},
        {"CheckVdDrvMin", &AmpOld::CheckVdDrvMin, &AmpOld::SlotVdDrv, 45.9, ""},
        {"CheckVdDrvMin", &AmpOld::CheckVdDrvMin, &AmpOld::SlotVdDrv, 45.8, "vdDrv=45.8V is < min(45.9V)"},
        {"CheckVdPreDrvMin", &AmpOld::CheckVdPreDrvMin, &AmpOld::SlotVdPreDrv, 14, ""},
        {"CheckVdPreDrvMin", &AmpOld::CheckVdPreDrvMin, &AmpOld::SlotVdPreDrv, 13.9,
         "vdPreDrv=13.9V is < min(14.0V)"},
        {"CheckVdd0OnMin", &AmpOld::CheckVdd0OnMin, &AmpOld::SlotVdd0, 20, ""},
        {"CheckVdd0OnMin", &AmpOld::CheckVdd0OnMin, &AmpOld::SlotVdd0, 19.9, "vdd0=19.9V is < min(20.0V)"},
        {"CheckVdd1OnMin", &AmpOld::CheckVdd1OnMin, &AmpOld::SlotVdd1, 20, ""},
        {"CheckVdd1OnMin", &AmpOld::CheckVdd1OnMin, &AmpOld::SlotVdd1, 19.9, "vdd1=19.9V is < min(20.0V)"},
        {"CheckVddDrainSwOnMin", &AmpOld::CheckVddDrainSwOnMin, &AmpOld::SlotVdd, 20, ""},
        {"CheckVddDrainSwOnMin", &AmpOld::CheckVddDrainSwOnMin, &AmpOld::SlotVdd, 19.9, "vdd=19.9V is < min(20.0V)"},
        {"CheckVdd0OnMax", &AmpOld::CheckVdd0OnMax, &AmpOld::SlotVdd0, 24, ""},
        {"CheckVdd0OnMax", &AmpOld::CheckVdd0OnMax, &AmpOld::SlotVdd0, 24.1, "vdd0=24.1V is > max(24.0V)"},
        {"CheckVdd1OnMax", &AmpOld::CheckVdd1OnMax, &AmpOld::SlotVdd1, 24, ""},
        {"CheckVdd1OnMax", &AmpOld::CheckVdd1OnMax, &AmpOld::SlotVdd1, 24.1, "vdd1=24.1V is > max(24.0V)"},
    };
    for (CheckCase const& c : cases) {
        SCOPED_TRACE(std::string(c.check) + " of " + std::to_string(c.value));
        // A new module for each row, so a value stored by an earlier row cannot influence the
        // check.
        AmpOld amp(hw::BusModule{0, 1}, AmpType::mainAmpCDE);
        (amp.*c.slot)(c.value);
        // The identifier and a space are put in front only when a failure is expected; a passing
        // check answers an entirely empty text, without the identifier.
        EXPECT_EQ((amp.*c.function)(), c.text.empty() ? "" : kId + " " + c.text);
    }
}

TEST(AmpOldChecks, TheLowerLimitChecksOfTheSwitchedSuppliesLogTheirValueAtDebugLevel)
{
    AmpOld amp(hw::BusModule{0, 1}, AmpType::mainAmpCDE);
    // 45.8 V is just below the minimum of 45.9 V. The value is fed before the log is captured, so
    // the expected line can only come from the check.
    amp.SlotVdDrv(45.8);
    LogLines logs;
    amp.CheckVdDrvMin();
    EXPECT_EQ(logs.texts("debug"), (std::vector<std::string>{"src/unit/hw/old/AmpOld:CheckVdDrvMin " + kId + " 45.8"}));
}

// The range is worked out from the stored supply at the time of the check: 24 V gives 23.5 V to
// 24.5 V, and 0 V gives -0.5 V to 0.5 V. Both ends pass.
TEST(AmpOldChecks, DrainVoltagesMustLieWithinHalfAVoltOfTheStoredDrainSupply)
{
    struct Case
    {
        double vdd;
        double drain;
        // Only the part after the check's name, because the same row is used for CheckVdd0ForVdd
        // and CheckVdd1ForVdd.
        char const* text;
    };
    Case const cases[] = {
        {24, 23.5, ""},
        {24, 24.5, ""},
        {24, 23.4, "=23.4V out of range(23.5V..24.5V)"},
        {24, 24.6, "=24.6V out of range(23.5V..24.5V)"},
        {0, 0.2, ""},
        {0, 0.6, "=0.6V out of range(-0.5V..0.5V)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.vdd) + " " + std::to_string(c.drain));
        AmpOld amp(hw::BusModule{0, 1}, AmpType::mainAmpCDE);
        amp.SlotVdd(c.vdd);
        // Both drains get the same value, so the two checks must give the same verdict, each under
        // its own name.
        amp.SlotVdd0(c.drain);
        amp.SlotVdd1(c.drain);
        std::string const text(c.text);
        EXPECT_EQ(amp.CheckVdd0ForVdd(), text.empty() ? "" : kId + " CheckVdd0ForVdd" + text);
        EXPECT_EQ(amp.CheckVdd1ForVdd(), text.empty() ? "" : kId + " CheckVdd1ForVdd" + text);
    }
}

TEST(AmpOldChecks, TheMinus5VoltSupplyHasTheLimitsOfTheTypeAndZeroForATypeWithout)
{
    struct Case
    {
        AmpType type;
        double value;
        char const* text;
    };
    Case const cases[] = {
        {AmpType::preAmpCDE, -5.5, ""},
        {AmpType::preAmpCDE, -4.5, ""},
        {AmpType::preAmpCDE, -5.6, "amp.0.0.1\"preAmpCDE\" CheckM5V=-5.6V out of range(-5.5V..-4.5V)"},
        {AmpType::preAmpCDE, -4.4, "amp.0.0.1\"preAmpCDE\" CheckM5V=-4.4V out of range(-5.5V..-4.5V)"},
        {AmpType::mainAmpCDE, -5.8, ""},
        {AmpType::mainAmpCDE, -4.8, ""},
        {AmpType::mainAmpCDE, -4.7, "amp.0.0.1\"mainAmpCDE\" CheckM5V=-4.7V out of range(-5.8V..-4.8V)"},
        {AmpType::mainAmpAB, 0, ""},
        {AmpType::mainAmpAB, -5.0, "amp.0.0.1\"mainAmpAB\" CheckM5V=-5.0V out of range(0.0V..0.0V)"},
        {AmpType::preAmpAB, -0.1, "amp.0.0.1\"preAmpAB\" CheckM5V=-0.1V out of range(0.0V..0.0V)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        AmpOld amp(hw::BusModule{0, 1}, c.type);
        amp.SlotM5V(c.value);
        EXPECT_EQ(amp.CheckM5V(), c.text);
        // The check chosen by channel must answer the same text, including the limits of the type.
        EXPECT_EQ(amp.Check(amp::Voltages::M5V), c.text);
    }
    // The type without limits stays without: a later check of a known type
    // is unaffected, and the unknown one still fails.
    AmpOld unknown(hw::BusModule{0, 2}, AmpType::preAmpAB);
    // -5.0 V lies within the ranges of both preAmpCDE and mainAmpCDE, so the check would pass if
    // this type had picked up the limits of either.
    unknown.SlotM5V(-5.0);
    EXPECT_FALSE(unknown.CheckM5V().empty());
}

// All four values are out of range on purpose: 3.0, 5.0, 7.0 and -6.0 V each break a limit.
// Passing checks all answer the same empty text, so with good values a channel leading to the
// wrong check would go unnoticed.
TEST(AmpOldChecks, CheckByChannelRunsTheSupplyCheckOfTheChannelAndNamesAnUnknownOne)
{
    AmpOld amp(hw::BusModule{0, 1}, AmpType::mainAmpCDE);
    amp.SlotP3V6(3.0);
    amp.SlotP5V25(5.0);
    amp.SlotP6VInt(7.0);
    amp.SlotM5V(-6.0);
    EXPECT_EQ(amp.Check(amp::Voltages::P3V6), amp.CheckP3V6());
    EXPECT_EQ(amp.Check(amp::Voltages::P5V25), amp.CheckP5V25());
    EXPECT_EQ(amp.Check(amp::Voltages::P6VINT), amp.CheckP6VInt());
    EXPECT_EQ(amp.Check(amp::Voltages::M5V), amp.CheckM5V());
    EXPECT_FALSE(amp.CheckP3V6().empty());
    // A number without a named channel is answered with a text of its own, and since that text is
    // not empty, it reads as a failure.
    EXPECT_EQ(amp.Check(static_cast<amp::Voltages>(7)), kId + " 7(unknown voltage)");
}

TEST(AmpOldChecks, TheFirstGateCurrentOutOfRangeInChannelOrderIsNamed)
{
    AmpOld amp(hw::BusModule{0, 1}, AmpType::mainAmpCDE);
    // A module whose gate currents have not been fed passes.
    EXPECT_EQ(amp.CheckCurrGate(), "");

    // These two values lie exactly on the limits of -2.0 mA and 1.0 mA and must pass.
    amp.SlotCurrGate(amp::Currents::TRANS3, -2.0);
    amp.SlotCurrGate(amp::Currents::DRV0, 1.0);
    EXPECT_EQ(amp.CheckCurrGate(), "");

    // PRE_DRV is fed first but TRANS0 is named first, so the order of the channels decides and not
    // the order of arrival.
    amp.SlotCurrGate(amp::Currents::PRE_DRV, 1.5);
    amp.SlotCurrGate(amp::Currents::TRANS0, -2.5);
    EXPECT_EQ(amp.CheckCurrGate(), kId + " GateTRANS0=-2.5mA out of range(-2.0mA..1.0mA)");
    // Once TRANS0 is back in range, the failure of PRE_DRV shows. A caller sees one channel at a
    // time and has to check again after each correction.
    amp.SlotCurrGate(amp::Currents::TRANS0, 0.0);
    EXPECT_EQ(amp.CheckCurrGate(), kId + " GatePRE_DRV=1.5mA out of range(-2.0mA..1.0mA)");
}

// The error and warning checks judge the same stored levels against different limits, so one
// reading can raise a warning without an error. Feeding a new reading replaces average and peak
// together.
TEST(AmpOldChecks, OverDriveAndTheRfInputLevelsAgainstTheirErrorAndWarningLimits)
{
    AmpOld amp(hw::BusModule{0, 2}, AmpType::preAmpCDE);
    std::string const id = "amp.0.0.2\"preAmpCDE\"";
    EXPECT_EQ(amp.CheckOverDrive(), "");
    PreAmpGpio gpio;
    gpio.overDrive = true;
    amp.SlotGpio(gpio);
    EXPECT_EQ(amp.CheckOverDrive(), id + " CheckOverDrive");

    // The first pair is the average and the second the peak, each as volts and then dBm. The
    // average of 8.5 dBm is over its warning limit of 7.00 dBm but not over its error limit; the
    // peak passes both of its checks.
    amp.SlotRfIn(PreAmpRfInDet{CalRfIn{1.2, 8.5}, CalRfIn{0.456, 7.0}});
    EXPECT_EQ(amp.CheckRfInAvgError(), "");
    EXPECT_EQ(amp.CheckRfInAvgWarning(), id + " rfInAvg=8.50dBm(1.20V) is > max(7.00dBm)");
    EXPECT_EQ(amp.CheckRfInPeakError(), "");
    EXPECT_EQ(amp.CheckRfInPeakWarning(), "");
    EXPECT_EQ(amp.RfInPkVoltStr(), "0.46V");

    // The low average ends the warning at once, as no earlier reading is kept. The peak of 10.01
    // dBm is just over its error limit of 10.00 dBm.
    amp.SlotRfIn(PreAmpRfInDet{CalRfIn{0.1, -20.0}, CalRfIn{2.5, 10.01}});
    EXPECT_EQ(amp.CheckRfInAvgWarning(), "");
    EXPECT_EQ(amp.CheckRfInPeakError(), id + " rfInPeak=10.01dBm(2.50V) is > max(10.00dBm)");
    // This check takes its limit from the caller: the same 10.01 dBm that has just failed passes
    // against 12.5.
    EXPECT_EQ(amp.CheckRfInPeak(12.5), "");
    EXPECT_EQ(AmpOld::RfIn_dBmStr(15), "15.00dBm");
    // Rounded to two decimals by size, with the sign kept: -0.256 becomes -0.26.
    EXPECT_EQ(AmpOld::RfInVoltStr(-0.256), "-0.26V");
}

// Each listener gets the module's address along with the value, so one function can serve several
// modules. All of them write to one list, which also fixes the order of the calls.
TEST(AmpOldListeners, SupervisedValuesReachTheirListenersWithTheModulesAddress)
{
    AmpOld amp(hw::BusModule{1, 3}, AmpType::mainAmpCDE);
    std::vector<std::string> heard;
    // Writes an address as bus and module, so module 3 on bus 1 appears as "1.3".
    auto const where = [](hw::BusModule const& address) {
        return std::to_string(address.bus) + "." + std::to_string(address.module);
    };
    amp.SlotCurrDrain(amp::Currents::TRANS1, 900); // no listener yet: dropped
    amp.FuncCurrDrain([&](hw::BusModule const& a, amp::Currents c, int mA) {
        heard.push_back("drain " + where(a) + " " + std::to_string(static_cast<unsigned>(c)) + " " +
                        std::to_string(mA));
    });
    amp.FuncCurrGate([&](hw::BusModule const& a, amp::Currents c, double mA) {
        // std::to_string prints a double with six decimals, hence "-2.500000" in the expected
        // list, while the drain current is an int and prints as "1200".
        heard.push_back("gate " + where(a) + " " + std::to_string(static_cast<unsigned>(c)) + " " +
                        std::to_string(mA));
    });
    amp.FuncTempMain([&](hw::BusModule const& a, MainAmpTemperature const& t) {
        heard.push_back("main " + where(a) + " " + std::to_string(t.bl0));
    });
    amp.FuncTrans([&](hw::BusModule const& a, MainAmpTransistors const&) { heard.push_back("trans " + where(a)); });

    amp.SlotCurrDrain(amp::Currents::DRV1, 1200);
    amp.SlotCurrGate(amp::Currents::PRE_DRV, -2.5);
    MainAmpTemperature temperature;
    temperature.bl0 = 45.5;
    amp.SlotMainTemp(temperature);
    amp.SlotTrans(MainAmpTransistors{});
    // The drain current of 900 fed before the listener was set is missing here. The numbers 9 and
    // 10 are the enumerator values of DRV1 and PRE_DRV.
    EXPECT_EQ(heard, (std::vector<std::string>{"drain 1.3 9 1200", "gate 1.3 10 -2.500000", "main 1.3 45.500000",
                                               "trans 1.3"}));
    EXPECT_FALSE(amp.CheckCurrGate().empty()); // the gate current is stored as well
}

// Without a listener the latest temperature is kept, so of 40.5 and 41.5 only 41.5 is delivered,
// during the call that sets the listener. This differs from the drain current, which is dropped
// when there is no listener.
TEST(AmpOldListeners, APreamplifierTemperatureThatArrivedWithoutAListenerReachesTheNextOneAtOnce)
{
    AmpOld amp(hw::BusModule{0, 2}, AmpType::preAmpCDE);
    std::vector<double> first;
    std::vector<double> second;
    amp.SlotPreTemp(PreAmpTemperature{40.5});
    amp.SlotPreTemp(PreAmpTemperature{41.5});

    amp.FuncTempPre([&](hw::BusModule const& address, PreAmpTemperature const& t) {
        EXPECT_EQ(address, (hw::BusModule{0, 2}));
        first.push_back(t.tempPre);
    });
    EXPECT_EQ(first, (std::vector<double>{41.5}));
    amp.SlotPreTemp(PreAmpTemperature{42.0});
    // From now on a new value goes straight to the listener that is set.
    EXPECT_EQ(first, (std::vector<double>{41.5, 42.0}));

    // The kept value stays kept: a replacing listener hears it too.
    amp.FuncTempPre([&](hw::BusModule const&, PreAmpTemperature const& t) { second.push_back(t.tempPre); });
    // The second listener hears 41.5 and not 42.0: the kept value is the last one that came
    // without a listener, and a value delivered to a listener does not replace it.
    EXPECT_EQ(second, (std::vector<double>{41.5}));

    AmpOld quiet(hw::BusModule{0, 3}, AmpType::preAmpCDE);
    quiet.FuncTempPre([&](hw::BusModule const&, PreAmpTemperature const& t) { second.push_back(t.tempPre); });
    // A module that has not been fed has no kept value, so setting the listener does not call it
    // and the list still has its one element.
    EXPECT_EQ(second.size(), 1u);
}

// One thread feeds every slot while another runs every check; the stored
// values are replaced whole under the module's lock, so ThreadSanitizer
// finds no race and every check answers one of the texts of the values fed.
TEST(AmpOldConcurrency, SlotsFedOnOneThreadWhileAnotherRunsEveryCheck)
{
    constexpr int kRounds = 10000;
    AmpOld amp(hw::BusModule{0, 1}, AmpType::mainAmpCDE);
    // The listeners are all set before the threads start, so none of the fed values can miss its
    // listener and the final count can be exact.
    std::atomic<int> listened{0};
    amp.FuncCurrGate([&](hw::BusModule const&, amp::Currents, double) { ++listened; });
    amp.FuncCurrDrain([&](hw::BusModule const&, amp::Currents, int) { ++listened; });
    amp.FuncTempPre([&](hw::BusModule const&, PreAmpTemperature const&) { ++listened; });
    amp.FuncTempMain([&](hw::BusModule const&, MainAmpTemperature const&) { ++listened; });
    amp.FuncTrans([&](hw::BusModule const&, MainAmpTransistors const&) { ++listened; });
    amp.AddFuncRfAttFor0dBGain([&](unsigned) { ++listened; });

    // RfInPkVoltStr is no check but has the same signature, so it can run in the same loop and
    // read the stored level while it is being replaced.
    std::vector<CheckFunction> const checks{
        &AmpOld::CheckOverDrive,        &AmpOld::CheckM5VOff,          &AmpOld::CheckRfInAvgError,
        &AmpOld::CheckRfInAvgWarning,   &AmpOld::CheckRfInPeakError,   &AmpOld::CheckRfInPeakWarning,
        &AmpOld::CheckP6VIntSwitchedOff, &AmpOld::CheckVdDrvMax,       &AmpOld::CheckVdPreDrvMax,
        &AmpOld::CheckVddDrainSwOnMax,  &AmpOld::CheckP3V6,            &AmpOld::CheckP5V25,
        &AmpOld::CheckP6VInt,           &AmpOld::CheckP6VIntSwitched,  &AmpOld::CheckVdd0Off,
        &AmpOld::CheckVdd1Off,          &AmpOld::CheckVdd0ForVdd,      &AmpOld::CheckVdd1ForVdd,
        &AmpOld::CheckVddOff,           &AmpOld::CheckVddRelayOn,      &AmpOld::CheckM5V,
        &AmpOld::CheckCurrGate,         &AmpOld::CheckVdDrvMin,        &AmpOld::CheckVdPreDrvMin,
        &AmpOld::CheckVdd0OnMin,        &AmpOld::CheckVdd1OnMin,       &AmpOld::CheckVddDrainSwOnMin,
        &AmpOld::CheckVdd0OnMax,        &AmpOld::CheckVdd1OnMax,       &AmpOld::RfInPkVoltStr,
    };

    std::thread feeder([&] {
        for (int n = 0; n < kRounds; ++n) {
            // Alternates between two sets of values, so the checks see the stored values change
            // throughout. 30.0 V fails both CheckVddOff and CheckP3V6, while 0.0 V passes the
            // first and fails the second.
            bool const high = n % 2 == 0;
            double const volts = high ? 30.0 : 0.0;
            PreAmpGpio gpio;
            gpio.overDrive = high;
            amp.SlotGpio(gpio);
            amp.SlotRfIn(PreAmpRfInDet{CalRfIn{volts, volts}, CalRfIn{volts, volts}});
            // The remainder runs through the channel numbers 0 to 10, where 10 is PRE_DRV, so each
            // channel is fed again after eleven rounds.
            amp.SlotCurrDrain(static_cast<amp::Currents>(n % 11), n);
            // 5.0 mA is above the gate limit of 1.0 mA and 0.0 mA is within it, so the gate check
            // has failures to find as well.
            amp.SlotCurrGate(static_cast<amp::Currents>(n % 11), high ? 5.0 : 0.0);
            amp.SlotPreTemp(PreAmpTemperature{volts});
            amp.SlotMainTemp(MainAmpTemperature{});
            amp.SlotTrans(MainAmpTransistors{});
            // The slots for a single voltage share one signature, so one loop can feed them all;
            // their values have no listener in this test and do not add to the count.
            for (Slot slot : {&AmpOld::SlotP3V6, &AmpOld::SlotP5V25, &AmpOld::SlotP6VInt, &AmpOld::SlotP6VIntSwitched,
                              &AmpOld::SlotM5V, &AmpOld::SlotVdDrv, &AmpOld::SlotVdPreDrv, &AmpOld::SlotVdd0,
                              &AmpOld::SlotVdd1, &AmpOld::SlotVdd}) {
                (amp.*slot)(volts);
            }
            amp.SlotRfAttFor0dBGain(static_cast<unsigned>(n));
        }
    });
    // A plain number is enough: only the checker thread writes it, and it is read after that
    // thread has been joined.
    std::size_t failures = 0;
    std::thread checker([&] {
        for (int n = 0; n < kRounds; ++n) {
            for (CheckFunction check : checks) {
                std::string const text = (amp.*check)();
                // Searching backwards from position 0 can match only at the very start, so this
                // tests whether the text begins with the identifier, as the text of a failed check
                // does.
                failures += text.rfind(kId, 0) == 0 ? 1 : 0;
            }
            for (unsigned channel = 0; channel < 5; ++channel) {
                // The answer is ignored; the call is there to read the stored supplies by channel
                // while the feeder replaces them.
                amp.Check(static_cast<amp::Voltages>(channel));
            }
        }
    });
    // Both threads must have ended before the counters are read, and a std::thread destroyed while
    // still joinable would end the program.
    feeder.join();
    checker.join();

    // Six listeners are set and each is called once per round, which makes 60000 calls for 10000
    // rounds.
    EXPECT_EQ(listened.load(), 6 * kRounds);
    // How the two threads interleave differs from run to run, so the number of failures cannot be
    // fixed; it is only required that some were seen.
    EXPECT_GT(failures, 0u);
    // The last round feeds 9999, and that value must remain once the feeder has ended.
    EXPECT_EQ(amp.RfAttFor0dBGain(), static_cast<unsigned>(kRounds - 1));
}

} // namespace
} // namespace businesslogic::vtx::test
