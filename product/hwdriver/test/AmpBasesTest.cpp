// The amplifier bases on a test preamplifier: the ramp start, the gain
// range and its calibrated-range warning, the requested gain applied at
// operate, and the operating states; the transistor modes and time-outs of
// the states.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "amps/AmpsHelper.h"
#include "amps/PreAmpBase.h"
#include "businesslogic/vtx/hw/amps/IAmp.h"
#include "tarvel/system/test/LoggingFixture.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;

struct TestTp
{
    bool read() { return true; }
};
struct TestIn
{
};
struct TestOut
{
};

using ITestPreAmp = IPreAmp<TestTp, TestIn, TestOut>;

// One call of doSetGainRamped as the base made it. Equality compares the doubles exactly, which
// works here because the expected values, such as -15.5 and 0.5, have exact binary forms.
struct Ramp
{
    double start;
    double end;
    double step;

    friend bool operator==(const Ramp&, const Ramp&) = default;
};

// Lets a failed comparison print the recorded ramps in readable form instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Ramp& ramp)
{
    return os << ramp.start << " -> " << ramp.end << " step " << ramp.step;
}

/// A preamplifier whose limits come from its "typeplate" (min/max below),
/// whose calibration covers `calibrated`, and whose ramps are recorded.
class TestPreAmp : public PreAmpBase<ITestPreAmp>
{
public:
    // The address 1.2 and the type show up in the base's messages as "preAmpCDE.1.2", which the
    // failed-ramp test looks for.
    TestPreAmp()
        : PreAmpBase(BusModule{1, 2}, AmpType::preAmpCDE,
                     {std::make_unique<TestTp>(), std::make_unique<TestIn>(), std::make_unique<TestOut>()})
    {
    }

    // Asking for the limit also stores it in the base. Until this has been called, gain() is
    // checked against the base's initial lower limit, so merely setting typeplateMin changes
    // nothing.
    double gainMin() const override
    {
        storeGainMin(typeplateMin);
        return typeplateMin;
    }
    double gainMax() const override
    {
        storeGainMax(typeplateMax);
        return typeplateMax;
    }
    double gain0dB() const override { return 0.0; }
    // Records the ramp before giving the result, so a ramp made to fail through rampOk is in the
    // list as well.
    bool doSetGainRamped(double start, double end, double step) override
    {
        ramps.push_back({start, end, step});
        return rampOk;
    }

    double typeplateMin = -10.0;
    double typeplateMax = 20.0;
    // Empty unless a test sets it; the base reads it through calibratedGainRange().
    std::optional<GainRange> calibrated;
    bool rampOk = true;
    std::vector<Ramp> ramps;

protected:
    std::optional<GainRange> calibratedGainRange() const override { return calibrated; }
};

TEST(CalcStartValdB, StartsAtTheFloorOrHalfAStepBelowATargetUnderIt)
{
    struct Case
    {
        double current;
        double target;
        double start;
    };
    // With the floor at -12, a target under the floor starts half a dB below itself, whatever the
    // current gain: 10 to -20 starts at -20.5. Any other target starts at the current gain, raised
    // to the floor if it lies lower: -20 to 5 starts at -12, 10 to 0 at 10. A target equal to the
    // floor does not count as under it.
    const std::vector<Case> cases = {
        {-12, 10, -12}, {10, 0, 10}, {10, -20, -20.5}, {-20, 5, -12}, {0, -12, 0}, {-12, -12, -12}, {-15, -20, -20.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.target));
        EXPECT_DOUBLE_EQ(calcStartValdB(c.current, c.target, -12.0), c.start);
    }
}

TEST(AmpStates, GiveTheTransistorModesAndTimeouts)
{
    struct Case
    {
        OpStateAmpOut state;
        unsigned mode;
        long timeoutS;
        const char* name;
    };
    // Bias current calibration is the state with a long time-out, 60 s against 1 s for the rest.
    // The last row casts a bare number to the enumeration: it gets mode 0, the short time-out and
    // its number as the name.
    const std::vector<Case> cases = {
        {OpStateAmpOut::off, 1, 1, "off"},
        {OpStateAmpOut::standby, 4, 1, "standby"},
        {OpStateAmpOut::operate, 9, 1, "operate"},
        {OpStateAmpOut::biasCurrentCal, 11, 60, "biasCurrentCal"},
        {static_cast<OpStateAmpOut>(4), 0, 1, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getTransMode(c.state), c.mode);
        EXPECT_EQ(getTimeout(c.state).count(), c.timeoutS);
        EXPECT_EQ(opStateName(c.state), c.name);
    }
}

// The log capture is declared before the amplifier, so it is constructed first and destroyed last
// and also covers what the amplifier logs in its constructor and destructor.
class PreAmpBaseTest : public ::testing::Test
{
protected:
    std::string logs() const { return m_logs.output(); }

    tarvel::system::test::LoggingFixture m_logs;
    TestPreAmp m_amp;
};

TEST_F(PreAmpBaseTest, ChecksTheInitialLimitsUntilTheBoardStoresItsOwn)
{
    struct Case
    {
        double gain;
        bool before;
        bool after;
    };
    // Initial ±31.75 (both ends included); after gainMin/gainMax the
    // typeplate's −10 ... 20.
    const std::vector<Case> cases = {
        {31.75, true, false}, {-31.75, true, false}, {40, false, false}, {-32, false, false},
        {20, true, true},     {-10, true, true},     {25, true, false},  {-11, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        // Two new amplifiers for each case, so that a request accepted in an earlier case cannot
        // make requestedGain() look filled.
        TestPreAmp fresh;
        EXPECT_EQ(fresh.gain(c.gain), c.before);
        EXPECT_EQ(fresh.requestedGain().has_value(), c.before);
        TestPreAmp limited;
        // Called for their side effect: they store the typeplate's limits in the base. A gain of
        // 25 shows the difference, being inside ±31.75 but above 20.
        limited.gainMin();
        limited.gainMax();
        EXPECT_EQ(limited.gain(c.gain), c.after);
        EXPECT_EQ(limited.requestedGain().has_value(), c.after);
    }
}

TEST_F(PreAmpBaseTest, RefusedGainWarnsWithTheLimitsAndKeepsTheRequest)
{
    // Neither gainMin() nor gainMax() has run on this amplifier, so the message names the initial
    // ±31.75 and not the typeplate's -10 and 20.
    EXPECT_FALSE(m_amp.gain(40));
    EXPECT_FALSE(m_amp.requestedGain().has_value());
    EXPECT_NE(logs().find("gain gain value is not in range! min: -31.75 max: 31.75 gain: 40"), std::string::npos)
        << logs();
}

TEST_F(PreAmpBaseTest, GainOutsideTheCalibratedRangeWarnsAndIsTakenAllTheSame)
{
    m_amp.calibrated = GainRange{-5.0, 15.0};
    // In operate an accepted gain is applied at once, which the check of currentGain() below
    // relies on; in standby it would only be kept as the request.
    ASSERT_TRUE(m_amp.opState(OpStateAmpOut::operate));

    // 10 lies within -5 to 15. The log is searched before the next gain is set, because the output
    // accumulates and the warning for 18 would then be found too.
    EXPECT_TRUE(m_amp.gain(10));
    EXPECT_EQ(logs().find("outside the calibrated range"), std::string::npos) << logs();

    EXPECT_TRUE(m_amp.gain(18));
    EXPECT_NE(logs().find("gain gain value is outside the calibrated range! min: -5 max: 15 gain: 18"),
              std::string::npos)
        << logs();
    EXPECT_EQ(m_amp.currentGain(), 18);
    // The warning leaves the checked limits as they were.
    EXPECT_TRUE(m_amp.gain(31));
}

TEST_F(PreAmpBaseTest, StandbyKeepsTheGainUntilOperateRampsFromTheFloor)
{
    // Standby takes the gain as a request and ramps nothing; the hardware gain follows at the
    // change to operate.
    ASSERT_TRUE(m_amp.opState(OpStateAmpOut::standby));
    EXPECT_TRUE(m_amp.gain(5));
    EXPECT_TRUE(m_amp.ramps.empty());

    EXPECT_TRUE(m_amp.opState(OpStateAmpOut::operate));
    // The amplifier has had no gain applied yet, so its current gain is the floor. The target 5 is
    // not under it, and the ramp therefore runs from -12 to 5 in steps of 0.5.
    EXPECT_EQ(m_amp.ramps, (std::vector<Ramp>{{-12, 5, 0.5}}));
    EXPECT_EQ(m_amp.opState(), OpStateAmpOut::operate);
    EXPECT_EQ(m_amp.currentGain(), 5);
    EXPECT_NE(logs().find("setGainRamped from -12dB to 5dB"), std::string::npos) << logs();

    // Off forgets the hardware gain, not the request.
    EXPECT_TRUE(m_amp.opState(OpStateAmpOut::off));
    EXPECT_EQ(m_amp.currentGain(), -12);
    // No new gain is set in between. The second ramp goes to the kept request of 5 and starts from
    // -12 again, not from the 5 reached before the amplifier was switched off.
    EXPECT_TRUE(m_amp.opState(OpStateAmpOut::operate));
    EXPECT_EQ(m_amp.ramps.back(), (Ramp{-12, 5, 0.5}));
}

TEST_F(PreAmpBaseTest, OperateWithoutARequestRampsNothing)
{
    // A missing request is no error: the change succeeds, and the log shows the empty value in
    // place of a gain.
    EXPECT_TRUE(m_amp.opState(OpStateAmpOut::operate));
    EXPECT_TRUE(m_amp.ramps.empty());
    EXPECT_NE(logs().find("src/amps/PreAmpBase:setToOperate requested gain empty_optional_value"), std::string::npos)
        << logs();
}

TEST_F(PreAmpBaseTest, InitGainIsTheStartOfTheNextRamp)
{
    ASSERT_TRUE(m_amp.opState(OpStateAmpOut::operate));
    // Sets the known hardware gain without ramping, as the single recorded ramp below shows.
    EXPECT_TRUE(m_amp.initGain(-20));
    EXPECT_TRUE(m_amp.gain(-15));
    // The target -15 is under the floor of -12, so the ramp starts at -15 - 0.5 = -15.5, not at
    // the -20 given to initGain.
    EXPECT_EQ(m_amp.ramps, (std::vector<Ramp>{{-15.5, -15, 0.5}}));
    EXPECT_NE(logs().find("initGain with -20 dB"), std::string::npos) << logs();
}

TEST_F(PreAmpBaseTest, FailedRampKeepsStateAndGain)
{
    ASSERT_TRUE(m_amp.opState(OpStateAmpOut::standby));
    ASSERT_TRUE(m_amp.gain(5));
    // Set after standby and the request have gone through, so that the change to operate is the
    // step that fails.
    m_amp.rampOk = false;

    EXPECT_FALSE(m_amp.opState(OpStateAmpOut::operate));
    // The state moves on after a successful ramp, not before it. The request of 5 also survives,
    // so a later change to operate still has its target.
    EXPECT_EQ(m_amp.opState(), OpStateAmpOut::standby);
    EXPECT_EQ(m_amp.currentGain(), -12);
    EXPECT_EQ(m_amp.requestedGain(), 5);
    EXPECT_NE(logs().find("setGainRamped Failed to set '5' dB for preAmpCDE.1.2"), std::string::npos) << logs();
}

TEST_F(PreAmpBaseTest, BiasCurrentCalIsStoredWithoutACall)
{
    // A request is pending on purpose: it shows that biasCurrentCal, unlike operate, does not ramp
    // to it.
    ASSERT_TRUE(m_amp.gain(3));
    EXPECT_TRUE(m_amp.opState(OpStateAmpOut::biasCurrentCal));
    EXPECT_EQ(m_amp.opState(), OpStateAmpOut::biasCurrentCal);
    EXPECT_TRUE(m_amp.ramps.empty());
}

} // namespace
} // namespace businesslogic::vtx::hw::test
