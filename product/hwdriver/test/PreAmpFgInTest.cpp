// The FG preamplifier's process values from the simulated module's records:
// the detector's fixed characteristic, the drain currents in mA with their
// 2 mA threshold, the channel map of voltages and temperatures, the status
// inputs, and a bad channel emptying only its own group.

#include "PreAmpFixture.h"
#include "amps/fg/pre/PreAmpFgIn.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::structs::fg::PreAmpTemperature;
using tarvel::vop::vtx::structs::fg::PreAmpVoltage;
using namespace kxmbsim::models;

// The 1e-9 tolerance pins the rounding as well as the slope. A straight line through the first two
// points rises 10 dB over 0.29 V, which gives about -0.0138 at 0.5 V and 24.1241 at 1.2 V, so the
// expected -0.01 and 24.12 are that line rounded to two decimals.
TEST(RfInVoltToDbm, FollowsTheDetectorCharacteristic)
{
    const std::pair<double, double> table[] = {{1.15, 22.4}, {0.86, 12.4}, {0.5, -0.01}, {1.2, 24.12}};
    for (const auto& [volt, dBm] : table) {
        SCOPED_TRACE(volt);
        EXPECT_NEAR(rfInVoltToDbm(volt), dBm, 1e-9);
    }
}

class PreAmpFgInTest : public PreAmpFixture
{
protected:
    void SetUp() override
    {
        // The base class builds the engine, the interpreter and the service logger, so it must run
        // before the input part is made and routed.
        PreAmpFixture::SetUp();
        m_in = std::make_unique<PreAmpFgIn>(kPreFg, serviceLogger());
        route(kPreFg, *m_in);
    }

    void TearDown() override
    {
        // The route holds a reference to the input part. The rig is stopped first so that no
        // record is delivered to an object already destroyed.
        stop();
        m_in.reset();
    }

    std::unique_ptr<PreAmpFgIn> m_in;
};

TEST_F(PreAmpFgInTest, DrainCurrentsAreMilliamperesWithATwoMilliampereThreshold)
{
    // The rows depend on their order, because each reading is compared with the value stored
    // before it. 124.4 mA is too near 123 and is dropped, and 125.4 is stored as 125. Then 123.6
    // is too near 125, while 122.6 is far enough and is stored as 123, which also shows rounding
    // instead of truncation.
    const std::pair<double, double> table[] = {{0.1234, 123.0}, {0.1244, 123.0}, {0.1254, 125.0}, {0.1236, 125.0},
                                               {0.1226, 123.0}};
    for (const auto& [amperes, milliamperes] : table) {
        SCOPED_TRACE(amperes);
        setAdc(kPreFg, 2, amperes);
        ASSERT_TRUE(m_in->curr().value());
        EXPECT_DOUBLE_EQ(m_in->curr().value()->d1Hmc998Mon, milliamperes);
    }
    // No row sets this current, so 250 mA is the simulated module's own start value, unaffected by
    // the changes on channel 2.
    EXPECT_DOUBLE_EQ(m_in->curr().value()->d1Hmc994Mon, 250.0);
}

TEST_F(PreAmpFgInTest, DetectorHasNoCalibrationPoint)
{
    setAdc(kPreFg, kPreAmpFgRfInAverage, 1.15);
    auto det = m_in->rfInDet().value();
    ASSERT_TRUE(det);
    EXPECT_DOUBLE_EQ(det->average.volt, 1.15);
    EXPECT_DOUBLE_EQ(det->average.dBm, 22.4);
    EXPECT_DOUBLE_EQ(det->peak.volt, 0.5);
    EXPECT_NEAR(det->peak.dBm, -0.01, 1e-9);
    // Under 10 mV from the stored reading: kept, and its dBm with it.
    setAdc(kPreFg, kPreAmpFgRfInPeak, 0.505);
    det = m_in->rfInDet().value();
    EXPECT_DOUBLE_EQ(det->peak.volt, 0.5);
    // 0.86 V is 360 mV away from the stored 0.5 V, so voltage and dBm are both replaced.
    setAdc(kPreFg, kPreAmpFgRfInPeak, 0.86);
    det = m_in->rfInDet().value();
    EXPECT_DOUBLE_EQ(det->peak.volt, 0.86);
    EXPECT_DOUBLE_EQ(det->peak.dBm, 12.4);
}

TEST_F(PreAmpFgInTest, VoltagesAndTemperaturesComeFromTheirOwnChannels)
{
    struct VoltRow
    {
        unsigned channel;
        double PreAmpVoltage::*field;
    };
    // Together with the temperatures below, the table covers channels 4 to 23 once each. The
    // temperatures sit in between at 13, 21 and 22, so the voltages are not one unbroken range.
    const VoltRow volts[] = {
        {4, &PreAmpVoltage::g1Hmc998Mon},   {5, &PreAmpVoltage::g1Hmc994Mon},   {6, &PreAmpVoltage::g1ChaMon},
        {7, &PreAmpVoltage::p6vAcbMon},     {8, &PreAmpVoltage::m6vAcbMon},     {9, &PreAmpVoltage::p5vFiltMon},
        {10, &PreAmpVoltage::p3v5FiltMon},  {11, &PreAmpVoltage::pwrInC},       {12, &PreAmpVoltage::heater},
        {14, &PreAmpVoltage::vddPre10vMon}, {15, &PreAmpVoltage::vddPre15vMon}, {16, &PreAmpVoltage::regFMon},
        {17, &PreAmpVoltage::refMon},       {18, &PreAmpVoltage::vddPreMon},    {19, &PreAmpVoltage::preDacVref},
        {20, &PreAmpVoltage::preAcgAdjust}, {23, &PreAmpVoltage::preOdrVref},
    };
    const std::pair<unsigned, double PreAmpTemperature::*> temps[] = {
        {13, &PreAmpTemperature::preOven}, {21, &PreAmpTemperature::preRef}, {22, &PreAmpTemperature::preSense}};
    // Channel c reads c + 100: a swapped channel shows at once.
    for (unsigned c = 4; c < 24; ++c) {
        // Values are set on the engine directly, because setAdc would emit the board's records
        // after every single channel.
        engine().setProcessValue(preSlot(kPreFg), kPreAmpAdcTable, c, {c + 100.0, 0, true});
    }
    emit(kPreFg);
    const auto volt = m_in->volt().value();
    const auto temp = m_in->temp().value();
    ASSERT_TRUE(volt);
    ASSERT_TRUE(temp);
    for (const auto& row : volts) {
        EXPECT_DOUBLE_EQ((*volt).*row.field, row.channel + 100.0) << "channel " << row.channel;
    }
    for (const auto& [channel, field] : temps) {
        EXPECT_DOUBLE_EQ((*temp).*field, channel + 100.0) << "channel " << channel;
    }
}

TEST_F(PreAmpFgInTest, InvalidChannelEmptiesOnlyItsGroup)
{
    // Fills all groups with good values first, so that an empty group later can only come from the
    // invalid channel.
    emit(kPreFg);
    ASSERT_TRUE(m_in->curr().value());
    setAdc(kPreFg, 3, 0.3, false);
    EXPECT_FALSE(m_in->curr().value());
    EXPECT_TRUE(m_in->volt().value());
    EXPECT_TRUE(m_in->temp().value());
    EXPECT_TRUE(m_in->rfInDet().value());
    EXPECT_EQ(countInLogs("ADC value was not updated from channel: I_D_HMC994_MON"), 1u) << logs();
    EXPECT_FALSE(entries().empty());
}

TEST_F(PreAmpFgInTest, StatusInputsFeedTheirFields)
{
    // Both inputs must show in the final state, although each call emits on its own. The inputs
    // left alone must stay false, which would reveal a swapped channel.
    setGpio(kPreFg, 6, true);
    setGpio(kPreFg, 3, true);
    auto gpio = m_in->gpio().value();
    ASSERT_TRUE(gpio);
    EXPECT_TRUE(gpio->present);
    EXPECT_FALSE(gpio->preTempFail);
    EXPECT_FALSE(gpio->preVgFail);
    EXPECT_TRUE(gpio->preRfOverdrive);
    EXPECT_FALSE(gpio->fastMute);
    EXPECT_FALSE(gpio->amplOn);
    EXPECT_TRUE(gpio->potRdy);
    // The input is on but marked invalid. One such channel empties the whole status group,
    // including the fields read as true before, and the log names the channel.
    setGpio(kPreFg, 4, true, false);
    EXPECT_FALSE(m_in->gpio().value());
    EXPECT_EQ(countInLogs("GPIO value was not updated from channel: FAST_MUTE"), 1u) << logs();
}

} // namespace
} // namespace businesslogic::vtx::hw::test
