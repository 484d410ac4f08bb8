// The limit checker of the new module generation over the unit's amplifier
// collection: the order and number of the module checks, a failing check
// among others, an empty collection and reset; then over real FG main
// amplifiers on fake boards.

#include "unit/limits/LimitsChecker.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "kit/FakeAmpBoards.h"
#include "kit/FakeLimitsEeprom.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/RecordingLogbook.h"
#include "kit/TestUnitHw.h"
#include "unit/hw/amps/Amps.h"
#include "unit/hw/amps/fg/AmpMainFg.h"
#include "unit/limits/Limits.h"
#include "unit/limits/LimitsCheckerAmps.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::fg::MainAmpVoltage;

/// The texts of the common library's records: executeAll logs there.
std::vector<std::string> commonLines(LogLines const& logs, std::string const& level)
{
    std::vector<std::string> texts;
    for (LogLine const& line : parseLogLines(logs.output())) {
        // Both the tag and the level have to match, so records of the unit's own code do not get
        // into the comparison.
        if (line.tag == "libKxVTxCommon" && line.level == level) {
            texts.push_back(line.text);
        }
    }
    return texts;
}

/// The calls the stand-in modules received, "0.1 checkVoltages".
class CallLog
{
public:
    // The lock allows modules to be called from more than one thread. The calls are kept in the
    // order in which they arrive.
    void add(hw::BusModule const& address, std::string const& call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(createStr(address) + " " + call);
    }
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex; // guards m_calls
    std::vector<std::string> m_calls;
};

/// The supervision of a module, recorded and answered as set; the steps
/// are not the checker's and fail the test.
template <class I>
class RecordingModule : public I
{
public:
    using TimePoint = typename I::TimePoint;
    using BiasCurrents = typename I::BiasCurrents;

    // The log is held by reference and has to outlive the module.
    RecordingModule(hw::BusModule address, CallLog& log) : m_address(address), m_log(log) {}

    /// The answer of `check` ("checkCurrents", ...) from now on.
    void fail(std::string check) { m_failing = std::move(check); }

    hw::BusModule const& addr() const override { return m_address; }
    bool init() override { return true; }
    void reset() override { m_log.add(m_address, "reset"); }
    bool checkTemperatures(ILimitsTempGet const&) override { return record("checkTemperatures"); }
    bool checkVoltages() override { return record("checkVoltages"); }
    double temperatureAverage() override { return 0.0; }
    double temperatureMax() override { return 0.0; }
    bool checkCurrents(bool unmuteCompleted, ILimitsCurrentGet const&) override
    {
        // The flag becomes part of the recorded text, so a test can see which value reached the
        // module.
        return record(unmuteCompleted ? "checkCurrents(true)" : "checkCurrents(false)");
    }
    bool checkGpios() override { return record("checkGpios"); }
    bool onStep2SetConstBiasCurrents(BiasCurrents const&) override { return step(); }
    bool onStep2CheckVoltages(TimePoint const&) override { return step(); }
    bool onStep2CheckBeforeVoltage(TimePoint const&) override { return step(); }
    bool onStep2SetProtectionThresholds(BiasCurrents const&) override { return step(); }
    tarvel::vop::vtx::enums::AmpType type() const override { return AmpType::undefined; }

protected:
    // The failure is recorded without stopping the test, so the caller gets false and goes on. One
    // test may therefore show several such failures.
    bool step()
    {
        ADD_FAILURE() << "a step was called";
        return false;
    }

private:
    bool record(std::string const& call)
    {
        m_log.add(m_address, call);
        // The name is compared as a prefix, so "checkCurrents" also fails "checkCurrents(false)".
        // An empty name is a prefix of everything, hence the second condition: without it a module
        // that was never told to fail would fail each check.
        return call.rfind(m_failing, 0) != 0 || m_failing.empty();
    }

    hw::BusModule const m_address;
    CallLog& m_log;
    std::string m_failing;
};

// The switching steps go to step(), which fails the test if the checker calls one. The calibration
// and the query about the minimum voltage just give fixed answers.
class RecordingMain final : public RecordingModule<IAmpMain>
{
public:
    using RecordingModule::RecordingModule;

    bool onStep1SetRfControlGateVoltage() override { return step(); }
    bool onStep2SetVoltage() override { return step(); }
    void onStep2CheckAfterVoltageMin(TimePoint const&) override { step(); }
    bool onStep2AllChecksAfterVoltageMinFailed() const override { return true; }
    bool onStep2CheckAfterVoltageMax(TimePoint const&) override { return step(); }
    void onStep2CheckGateCurrents() override { step(); }
    bool onStep2SetBiasPercent(unsigned) override { return step(); }
    bool onStep2SetPower() override { return step(); }
    bool offStep2SetOff() override { return step(); }
    bool offStep2SetConstBiasCurrents0() override { return step(); }
    bool offStep2SetVoltageOff() override { return step(); }
    bool offStep2CheckVoltages(TimePoint const&) override { return step(); }
    bool offStep3SetRfControlGateVoltageOff() override { return step(); }
    std::set<unsigned int> biasCurrentCalibration() override { return {}; }
};

// As for the main amplifier, the switching steps fail the test, while the gain functions answer
// with fixed values and are not recorded.
class RecordingPre final : public RecordingModule<IAmpPre>
{
public:
    using RecordingModule::RecordingModule;

    bool onStep3CheckInputLevel() override { return step(); }
    bool onStep3SetInitialGain(double) override { return step(); }
    void onStep3SetTargetGain(double) override { step(); }
    bool onStep3SetOperate() override { return step(); }
    void offStep1SetPowerOff() override { step(); }
    double gainMin() const override { return 0.0; }
    double gainMax() const override { return 0.0; }
    bool gainSet(double) override { return false; }
    double gain0dB() const override { return 0.0; }
};

/// The test unit hardware with an amplifier collection.
class AmpsUnitHw : public TestUnitHw
{
public:
    // The collection is only referred to, so it has to outlive this object. Both accessors give
    // out the same one, and modules added later are seen through it.
    explicit AmpsUnitHw(IAmps& amps) : m_amps(amps) {}
    IAmps const& amps() const override { return m_amps; }
    IAmps& amps() override { return m_amps; }

private:
    IAmps& m_amps;
};

struct LimitsCheckerTest : ::testing::Test
{
    // The limits are set up for an FG unit before a test hands them to the checker.
    LimitsCheckerTest() { limits.init(TypeUnit::VTA930FG50); }

    /// Adds a stand-in of the kind at bus.module; the collection owns it.
    template <class Module>
    Module& add(unsigned bus, unsigned module)
    {
        auto amp = std::make_unique<Module>(hw::BusModule{bus, module}, log);
        // The reference is taken before the ownership moves. It stays valid afterwards because the
        // module itself stays where it is on the heap, so a test can still call fail() on it.
        Module& added = *amp;
        amps.add(std::move(amp));
        return added;
    }

    // The order of the members matters: the modules in amps write to log, the checker reaches amps
    // through unitHw, and limits uses eeprom. Each is declared after what it refers to and is
    // destroyed before it.
    CallLog log;
    Amps amps;
    AmpsUnitHw unitHw{amps};
    LimitsChecker checker{unitHw};
    FakeLimitsEeprom eeprom;
    Limits limits{eeprom};
};

// The order within a module is part of what is expected: temperatures, voltages, currents, GPIOs.
std::vector<std::string> fourChecks(std::string const& address, bool unmuteCompleted)
{
    return {address + " checkTemperatures", address + " checkVoltages",
            address + (unmuteCompleted ? " checkCurrents(true)" : " checkCurrents(false)"), address + " checkGpios"};
}

TEST_F(LimitsCheckerTest, RunsTheFourChecksOfEachMainAmplifierThenOfEachPreamplifier)
{
    // The modules are added in an order that is not the expected one. The mains have to come out
    // by address, 0.2 before 1.1, and the preamplifier last although 0.0 is the lowest address.
    add<RecordingPre>(0, 0);
    add<RecordingMain>(1, 1);
    add<RecordingMain>(0, 2);
    LogLines logs;
    EXPECT_TRUE(checker(true, limits));
    std::vector<std::string> expected;
    for (auto const& part : {fourChecks("0.2", true), fourChecks("1.1", true), fourChecks("0.0", true)}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(log.calls(), expected);
    // Each check of each module is an item of its own, so three modules with four checks make 12.
    EXPECT_EQ(commonLines(logs, "debug"), (std::vector<std::string>{"amps measured all 12 items ok"}));
    EXPECT_EQ(checker.amps().amps().size(), 3u);
}

TEST_F(LimitsCheckerTest, OneFailingCheckFailsTheRunAndEveryOtherCheckStillRuns)
{
    // Only the currents check of this module fails, and it is neither the first nor the last of
    // the 12, so a run that stopped early would show in the number of calls.
    add<RecordingMain>(0, 1).fail("checkCurrents");
    add<RecordingMain>(0, 2);
    add<RecordingPre>(1, 0);
    LogLines logs;
    EXPECT_FALSE(checker(false, limits));
    EXPECT_EQ(log.calls().size(), 12u);
    // Index 2 is the third check of the first module.
    EXPECT_EQ(log.calls()[2], "0.1 checkCurrents(false)") << "the bool passed on unchanged";
    EXPECT_EQ(commonLines(logs, "error"), (std::vector<std::string>{"amps measured 1 of 12 items failed"}));
}

TEST_F(LimitsCheckerTest, NoModulesPass)
{
    // With no module there is no check that could fail, so the run counts as passed.
    EXPECT_TRUE(checker(true, limits));
    EXPECT_TRUE(log.calls().empty());
}

TEST_F(LimitsCheckerTest, ResetResetsEveryModuleMainsFirst)
{
    // The preamplifier is added first and has the lower address, so the expected order can only
    // come from mains being reset first.
    add<RecordingPre>(0, 0);
    add<RecordingMain>(0, 3);
    LogLines logs;
    checker.reset();
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"0.3 reset", "0.0 reset"}));
    // The line is written once for the whole reset, not once for each module.
    EXPECT_EQ(logs.count("src/unit/limits/LimitsCheckerAmps:reset amps"), 1u);
}

TEST_F(LimitsCheckerTest, ModulesAddedLaterAreCheckedFromTheNextRun)
{
    // This run takes place with the collection still empty. The checker must not keep a list from
    // it, or the module added next would be missed.
    EXPECT_TRUE(checker(true, limits));
    add<RecordingMain>(0, 1);
    EXPECT_TRUE(checker(true, limits));
    EXPECT_EQ(log.calls(), fourChecks("0.1", true));
}

TEST(LimitsCheckerOverFgMains, AFaultOfOneModuleFailsTheRunAndResetReArmsIt)
{
    ManualTime time;
    RecordingLogbook logbook;
    AmpCallbacks const callbacks{logbook.functions(), {}};
    // The fake boards, the logbook and the callbacks are declared before the collection, so they
    // are still there when the amplifiers that use them are destroyed.
    FakeMainAmpFg first({0, 1});
    FakeMainAmpFg second({0, 2});
    Amps amps;
    amps.add(std::make_unique<AmpMainFg>(first, callbacks));
    amps.add(std::make_unique<AmpMainFg>(second, callbacks));
    LimitsCheckerAmps checker(amps);
    FakeLimitsEeprom eeprom;
    Limits limits(eeprom);
    limits.init(TypeUnit::VTA930FG50);

    MainAmpVoltage volts;
    // Only the second module gets these voltages, so the failure of the run has to come from one
    // module among two.
    volts.vddMon = 22.0; // every other supply at 0 V: warnings only
    volts.vddSwMon = 28.0;
    volts.preMon = 15.0;
    second.inputs().volt(volts);
    // The fault needs three runs in a row. The first two pass, the third returns false, and the
    // fourth passes again although the voltage has not changed, because the fault has been
    // reported already.
    EXPECT_TRUE(checker(true, limits));
    EXPECT_TRUE(checker(true, limits));
    EXPECT_FALSE(checker(true, limits)) << "E302 of the second module";
    EXPECT_TRUE(checker(true, limits));
    // After the reset the same unchanged voltage is counted from the start, so the third run from
    // here fails once more.
    checker.reset();
    EXPECT_TRUE(checker(true, limits));
    EXPECT_TRUE(checker(true, limits));
    EXPECT_FALSE(checker(true, limits)) << "written again after reset";
    std::size_t e302 = 0;
    for (std::string const& text : logbook.texts()) {
        // The space after the number belongs to the prefix, so a longer code that begins with the
        // same digits is not counted.
        e302 += text.rfind("E302 ", 0) == 0 ? 1 : 0;
    }
    // Seven runs saw the fault, but it is written once before the reset and once after it.
    EXPECT_EQ(e302, 2u);
}

} // namespace
} // namespace businesslogic::vtx::test
