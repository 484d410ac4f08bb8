// The preamplifier boards built by the amplifier factory over the
// simulated modules with readable EEPROMs: start-up commands, gain limits
// from the calibration, the ramps each board sends and the FG board's
// memory of its digital attenuator.

#include <memory>

#include "LinkFixture.h"
#include "PreAmpFixture.h"
#include "PreAmpImages.h"
#include "amps/AmpFactory.h"
#include "amps/cde/pre/PreAmpCde.h"
#include "amps/fg/pre/PreAmpFg.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::OpStateAmpOut;
using kxmbsim::models::PreAmpCdeModel;
using kxmbsim::models::PreAmpFgModel;

// Puts an EEPROM image into a simulated module, lets AmpFactory build the board from it, drives
// the board with opState and gain, and compares what the module was sent. Binary commands are read
// back with hwAccesses() and text commands with texts(), from which this helper keeps the ramps,
// the lines starting with "#59 ". build() empties both records and the logs after construction, so
// later checks see only what the test itself caused. The start-up tests need the construction
// commands and therefore create the board without build(). Two plain tests cover the setting
// arithmetic without a board.
std::vector<std::string> rampTexts(const std::vector<std::string>& texts)
{
    std::vector<std::string> ramps;
    for (const auto& text : texts) {
        if (text.starts_with("#59 ")) {
            ramps.push_back(text);
        }
    }
    return ramps;
}

class PreAmpCdeBoardTest : public PreAmpFixture
{
protected:
    // Skips the base set-up: the image differs from test to test, so each test calls start()
    // itself before it creates a board.
    void SetUp() override {}

    // Returns a board whose start-up traffic and log lines are already discarded. The factory is a
    // local variable, so the board has to work on after the factory is gone.
    std::unique_ptr<IPreAmpCde> build(unsigned g0 = 80, double volt = 1.0, double dBm = 10.0)
    {
        start({{kPreCde, kxmbsim::models::kPreAmpCdeType, preCdeImage(g0, volt, dBm)}});
        AmpFactory factory(serviceLogger(), ublaze());
        auto board = factory.createPreCde(kPreCde);
        clearServed();
        m_logs.reset();
        return board;
    }
};

TEST_F(PreAmpCdeBoardTest, StartUpSendsTheSixSettingsAfterThePotentiometer)
{
    start({{kPreCde, kxmbsim::models::kPreAmpCdeType, preCdeImage(80, 1.0, 10.0)}});
    AmpFactory factory(serviceLogger(), ublaze());
    auto board = factory.createPreCde(kPreCde);
    EXPECT_TRUE(board->isInitialized());
    EXPECT_FALSE(board->error().value());
    const auto commands = hwAccesses();
    const PreAmpBody cde(PreAmpBody::kCde);
    // Each entry starts from a fresh copy of the empty body and so carries only its own setting.
    // The order matters, because the commands are compared index by index.
    const PreAmpBody expected[] = {
        PreAmpBody(cde).poti(0, 0),     PreAmpBody(cde).gpio(2, false),  PreAmpBody(cde).gpio(3, true),
        PreAmpBody(cde).dac(3, 4095),   PreAmpBody(cde).gpio(4, false),  PreAmpBody(cde).gpio(0, false),
        PreAmpBody(cde).dac(0, 4095),
    };
    // Must be an ASSERT: the loop indexes expected by the number of commands, and a longer list
    // would read past its end.
    ASSERT_EQ(commands.size(), std::size(expected));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(i);
        expectPreAmpCommand(commands[i], 3, kPreCde, expected[i]);
    }
    EXPECT_EQ(countInLogs("src/amps/cde/pre/PreAmpCde:init preAmpCDE.0.1"), 1u) << logs();
}

// One dB is four attenuator settings. With 0 dB at setting 80 the maximum is 80 / 4 = 20 dB at
// setting 0, and the minimum is (80 - 127) / 4 = -11.75 dB at setting 127.
TEST_F(PreAmpCdeBoardTest, GainLimitsFollowTheCalibration)
{
    auto board = build(80);
    EXPECT_DOUBLE_EQ(board->gain0dB(), 80.0);
    EXPECT_DOUBLE_EQ(board->gainMax(), 20.0);
    EXPECT_DOUBLE_EQ(board->gainMin(), -11.75);
    // The maximum keeps the fraction, 80.9 / 4 = 20.225, while the minimum stays at the value for
    // a whole 80.
    ASSERT_TRUE(board->tp().ampCalSet().rfAttFor0dBGain(80.9));
    EXPECT_DOUBLE_EQ(board->gainMax(), 20.225);
    EXPECT_DOUBLE_EQ(board->gainMin(), -11.75);
}

TEST_F(PreAmpCdeBoardTest, RampsInAttenuatorSettings)
{
    auto board = build(80);
    ASSERT_TRUE(board->opState(OpStateAmpOut::operate));
    // No gain has been requested yet, so going to operate sends no ramp.
    EXPECT_TRUE(rampTexts(texts()).empty());
    ASSERT_TRUE(board->initGain(-3.0));
    EXPECT_TRUE(board->gain(5.0));
    // A setting beyond the attenuator's end is sent as 127.
    EXPECT_TRUE(board->gain(-31.75));
    // The first ramp runs from the initial gain, 80 + 3 × 4 = 92, to 80 - 5 × 4 = 60. The second
    // does not start at 60, where the first ended: both of its ends are 127, since -31.75 dB works
    // out as 207.
    EXPECT_EQ(rampTexts(texts()), (std::vector<std::string>{"#59 0 1 92 60 2", "#59 0 1 127 127 2"}));
    withModel<PreAmpCdeModel>(kPreCde, [](PreAmpCdeModel& m) { EXPECT_EQ(m.rfAtt, 127u); });
}

TEST_F(PreAmpCdeBoardTest, StoredLimitsApplyOnlyAfterTheyWereAskedFor)
{
    auto board = build(80);
    ASSERT_TRUE(board->opState(OpStateAmpOut::operate));
    // ±31.75 dB until gainMax() stored 20 dB: 25 dB passes and the ramp
    // ends at attenuator 0.
    EXPECT_TRUE(board->gain(25.0));
    const auto ramps = rampTexts(texts());
    ASSERT_EQ(ramps.size(), 1u);
    EXPECT_TRUE(ramps[0].ends_with(" 0 2")) << ramps[0];
    EXPECT_EQ(countInLogs("gain value is outside the calibrated range!"), 1u) << logs();
    // This read has a side effect: it stores 20 dB as the upper limit that gain() checks from now
    // on. The same 25 dB that passed above is refused below, while the lower limit in the log is
    // still -31.75.
    EXPECT_DOUBLE_EQ(board->gainMax(), 20.0);
    clearServed();
    EXPECT_FALSE(board->gain(25.0));
    EXPECT_TRUE(rampTexts(texts()).empty());
    EXPECT_EQ(countInLogs("gain gain value is not in range! min: -31.75 max: 20 gain: 25"), 1u) << logs();
}

// The setting is g0 - 4 × gain with the fraction cut off: 80 - 0.4 = 79.6 gives 79. 25 dB would
// give -20 and stops at 0. There is no upper stop here, so -31.75 dB yields 207, and the cap at
// 127 has to come later.
TEST(DbToRfAtt, TruncatesAndStopsAtZero)
{
    const std::tuple<double, double, unsigned> table[] = {
        {12.5, 80.0, 30}, {25.0, 80.0, 0}, {-31.75, 80.0, 207}, {0.0, 80.9, 80}, {0.1, 80.0, 79}};
    for (const auto& [gain, g0, setting] : table) {
        SCOPED_TRACE(testing::Message() << gain << " dB at " << g0);
        EXPECT_EQ(dbToRfAtt(gain, g0), setting);
    }
}

class PreAmpFgBoardTest : public PreAmpFixture
{
protected:
    void SetUp() override {}

    std::unique_ptr<IPreAmpFg> build(double gain0dB)
    {
        start({{kPreFg, kxmbsim::models::kPreAmpFgType, preFgImage(gain0dB)}});
        AmpFactory factory(serviceLogger(), ublaze());
        auto board = factory.createPreFg(kPreFg);
        clearServed();
        m_logs.reset();
        return board;
    }

    /// The acgAdjust values written, in order.
    std::vector<std::uint32_t> acgAdjusts()
    {
        std::vector<std::uint32_t> values;
        for (const auto& command : hwAccesses()) {
            // The offset comes to 32. A 1 there marks a written value, which follows low byte
            // first at 36 and 37: 199 and 9 make 199 + 9 × 256 = 2503.
            const std::size_t at = 59 + 10 * 1 - 37;
            if (command.body.at(at) == 1) {
                values.push_back(command.body.at(at + 4) | (command.body.at(at + 5) << 8));
            }
        }
        return values;
    }
};

TEST_F(PreAmpFgBoardTest, StartUpDrivesTheAttenuatorToItsEndAndLoadsTheAssemblyCalibration)
{
    start({{kPreFg, kxmbsim::models::kPreAmpFgType, preFgImage(0.0)}});
    AmpFactory factory(serviceLogger(), ublaze());
    auto board = factory.createPreFg(kPreFg);
    EXPECT_TRUE(board->isInitialized());
    const auto commands = hwAccesses();
    const PreAmpBody fg(PreAmpBody::kFg);
    // Several settings can share one command here, so the grouping is checked as well as the
    // order. Outputs 3 to 8 go high together, which the model reads as setting 63, and output 2 is
    // high only in that command.
    const PreAmpBody expected[] = {
        PreAmpBody(fg).gpio(1, false).gpio(9, false).gpio(10, false).gpio(2, false),
        PreAmpBody(fg).gpio(3, true).gpio(4, true).gpio(5, true).gpio(6, true).gpio(7, true).gpio(8, true).gpio(2, true),
        PreAmpBody(fg).gpio(2, false),
        PreAmpBody(fg).dac(1, 2237),
        PreAmpBody(fg).poti(3, 300).poti(0, 512).poti(2, 640).poti(1, 600),
        PreAmpBody(fg).dac(3, 2048).dac(0, 4000).dac(2, 1900),
    };
    ASSERT_EQ(commands.size(), std::size(expected));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(i);
        expectPreAmpCommand(commands[i], 6, kPreFg, expected[i]);
    }
    withModel<PreAmpFgModel>(kPreFg, [](PreAmpFgModel& m) { EXPECT_EQ(m.digital, 63u); });
    // The module stands at 63, but the board does not record this, so the first gain request
    // cannot be taken for a repeat and skip the ramp.
    EXPECT_EQ(dynamic_cast<PreAmpFg&>(*board).lastDigital(), PreAmpFg::kUnknownDigital);
}

// 63 steps of 0.5 dB span 31.5 dB. An offset of 2.5 dB shifts that range to -2.5 up to 29 dB.
TEST_F(PreAmpFgBoardTest, GainLimitsFollowTheCalibration)
{
    auto board = build(2.5);
    EXPECT_DOUBLE_EQ(board->gain0dB(), 2.5);
    EXPECT_DOUBLE_EQ(board->gainMax(), 29.0);
    EXPECT_DOUBLE_EQ(board->gainMin(), -2.5);
}

TEST_F(PreAmpFgBoardTest, DigitalAttenuatorIsDrivenOnlyWhenItsSettingChanges)
{
    auto board = build(0.0);
    ASSERT_TRUE(board->opState(OpStateAmpOut::operate));
    // 26.5 dB is digital setting 10, analog 2503; the ramp starts at −12 dB,
    // which is limited to setting 63.
    EXPECT_TRUE(board->gain(26.5));
    // Setting 10 follows from (31.5 - 26.5) / 0.5. For 26.25 dB the same sum gives 10.5, which is
    // cut to 10, so the next request needs no ramp.
    EXPECT_EQ(rampTexts(texts()), std::vector<std::string>{"#59 1 2 63 10 1"});
    EXPECT_EQ(acgAdjusts(), std::vector<std::uint32_t>{2503});
    EXPECT_EQ(countInLogs("Ramp gain from -12 dB (63) to 26.5 dB ( 10) with 0.5 dB steps (1)"), 1u) << logs();

    // 26.25 dB ends on setting 10 as well: only the analog part moves.
    clearServed();
    EXPECT_TRUE(board->gain(26.25));
    EXPECT_TRUE(rampTexts(texts()).empty());
    EXPECT_EQ(acgAdjusts(), std::vector<std::uint32_t>{2370});

    // Off forgets the setting: operate ramps the attenuator again.
    ASSERT_TRUE(board->opState(OpStateAmpOut::off));
    EXPECT_EQ(dynamic_cast<PreAmpFg&>(*board).lastDigital(), PreAmpFg::kUnknownDigital);
    clearServed();
    ASSERT_TRUE(board->opState(OpStateAmpOut::operate));
    // No new gain was requested: operate ramps to the one asked for before switching off.
    EXPECT_EQ(rampTexts(texts()), std::vector<std::string>{"#59 1 2 63 10 1"});
    withModel<PreAmpFgModel>(kPreFg, [](PreAmpFgModel& m) { EXPECT_EQ(m.digital, 10u); });
}

TEST_F(PreAmpFgBoardTest, RefusedRampIsDrivenAgainByTheSameRequest)
{
    auto board = build(0.0);
    ASSERT_TRUE(board->opState(OpStateAmpOut::operate));
    ASSERT_TRUE(board->gain(20.0));
    clearServed();
    kxmbsim::Fault refusal = LinkFixture::fault(kxmbsim::FaultKind::NotOk, true);
    // Limits the fault to ramps, so that any other command the board sends would still be accepted
    // and show up.
    refusal.command = 59;
    engine().addFault(refusal);
    EXPECT_FALSE(board->gain(26.5));
    // After a refusal the board cannot know where the attenuator stands. It keeps neither the old
    // setting nor the requested 10, and that makes the identical request below ramp again.
    EXPECT_EQ(dynamic_cast<PreAmpFg&>(*board).lastDigital(), PreAmpFg::kUnknownDigital);
    // acgAdjust is not written after a refused ramp.
    EXPECT_TRUE(acgAdjusts().empty());
    engine().clearFaults();
    clearServed();
    EXPECT_TRUE(board->gain(26.5));
    const auto ramps = rampTexts(texts());
    ASSERT_EQ(ramps.size(), 1u);
    EXPECT_TRUE(ramps[0].ends_with(" 10 1")) << ramps[0];
    EXPECT_EQ(dynamic_cast<PreAmpFg&>(*board).lastDigital(), 10u);
}

TEST(IsDigitalGainAttNeeded, OnlyForAnotherSetting)
{
    // The comparison is plain inequality: 64 lies beyond the last real setting, 63, and still
    // counts as another one.
    EXPECT_FALSE(isDigitalGainAttNeeded(10, 10));
    EXPECT_TRUE(isDigitalGainAttNeeded(10, 64));
    EXPECT_TRUE(isDigitalGainAttNeeded(0, 63));
}

} // namespace
} // namespace businesslogic::vtx::hw::test
