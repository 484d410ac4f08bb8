// The CDE preamplifier's process values from the simulated module's
// records: the RF-input detector from a zero start through the calibration
// point, the temperature, the twelve voltages and the eight status inputs,
// and a bad channel emptying only its own group.

#include "PreAmpFixture.h"
#include "amps/cde/pre/PreAmpCdeIn.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::structs::CalRfIn;
using namespace kxmbsim::models;

// Feeds channel readings of the simulated module into one PreAmpCdeIn and reads back the groups it
// publishes. Tests load channels with setProcessValue and then deliver a record with emit(),
// setAdc() or setGpio(), so the delivering call has to come last. Each group is an optional value
// that is empty when one of its channels is invalid, which is why its presence is asserted before
// its fields are read. The object is created and routed in SetUp, and the records must stop before
// it is destroyed.
class PreAmpCdeInTest : public PreAmpFixture
{
protected:
    void SetUp() override
    {
        PreAmpFixture::SetUp();
        m_in = std::make_unique<PreAmpCdeIn>(kPreCde, serviceLogger());
        route(kPreCde, *m_in);
    }

    void TearDown() override
    {
        // Stops the module first: a record arriving after the reset would reach an object that no
        // longer exists.
        stop();
        m_in.reset();
    }

    std::unique_ptr<PreAmpCdeIn> m_in;
};

TEST_F(PreAmpCdeInTest, PublishesTheModuleDefaults)
{
    emit(kPreCde);
    const auto volt = m_in->volt().value();
    ASSERT_TRUE(volt);
    EXPECT_DOUBLE_EQ(volt->reg, 5.0);
    EXPECT_DOUBLE_EQ(volt->extAtt, 3.3);
    EXPECT_DOUBLE_EQ(volt->vddInt, 12.0);
    // The three amplifier voltages are equal by default, as are reg and p5vOsc, so this test
    // cannot reveal swapped channels; the next one can.
    EXPECT_EQ(volt->amp, (std::array<double, 3>{8.0, 8.0, 8.0}));
    EXPECT_DOUBLE_EQ(volt->p6vInt, 6.0);
    EXPECT_DOUBLE_EQ(volt->p5v25, 5.25);
    EXPECT_DOUBLE_EQ(volt->p3v6, 3.6);
    EXPECT_DOUBLE_EQ(volt->m5v, -5.0);
    EXPECT_DOUBLE_EQ(volt->p5vOsc, 5.0);
    EXPECT_DOUBLE_EQ(volt->p3v3Osc, 3.3);
    ASSERT_TRUE(m_in->temp().value());
    EXPECT_DOUBLE_EQ(m_in->temp().value()->tempPre, 35.0);
    const auto gpio = m_in->gpio().value();
    ASSERT_TRUE(gpio);
    EXPECT_TRUE(gpio->present);
    EXPECT_FALSE(gpio->ldOsc);
}

TEST_F(PreAmpCdeInTest, VoltagesComeFromTheirOwnChannels)
{
    // One distinct reading per channel: a swapped channel shows at once.
    const std::pair<unsigned, double> readings[] = {{3, 1.0}, {4, 2.0},  {5, 3.0},  {6, 4.0},     {7, 5.0},   {8, 6.0},
                                                    {9, 7.0}, {10, 8.5}, {11, 9.0}, {12, 10.25}, {13, 11.0}, {14, 12.0}};
    for (const auto& [channel, value] : readings) {
        engine().setProcessValue(preSlot(kPreCde), kPreAmpAdcTable, channel, {value, 0, true});
    }
    emit(kPreCde);
    const auto volt = m_in->volt().value();
    ASSERT_TRUE(volt);
    EXPECT_DOUBLE_EQ(volt->reg, 1.0);
    EXPECT_DOUBLE_EQ(volt->extAtt, 2.0);
    // The amplifier channels do not follow the array order: the first element comes from channel
    // 10, the second from 6 and the third from 5.
    EXPECT_EQ(volt->amp, (std::array<double, 3>{8.5, 4.0, 3.0}));
    EXPECT_DOUBLE_EQ(volt->p3v3Osc, 5.0);
    EXPECT_DOUBLE_EQ(volt->p5vOsc, 6.0);
    EXPECT_DOUBLE_EQ(volt->vddInt, 7.0);
    EXPECT_DOUBLE_EQ(volt->p6vInt, 9.0);
    EXPECT_DOUBLE_EQ(volt->p5v25, 10.25);
    EXPECT_DOUBLE_EQ(volt->p3v6, 11.0);
    // The reading is passed on with its sign unchanged, so a positive 12.0 stays positive even in
    // this field.
    EXPECT_DOUBLE_EQ(volt->m5v, 12.0);
}

TEST_F(PreAmpCdeInTest, DetectorReadsFromZeroThroughTheCalibrationPoint)
{
    struct Row
    {
        double average;
        double peak;
        CalRfIn point;
        double averageVolt;
        double averageDbm;
        double peakVolt;
        double peakDbm;
    };
    // A reading counts only when it is far enough from the last one, and that starts at 0 V for
    // every record: 0.19 V is dropped, 0.25 V is taken. Power is (volt - point volt) / 0.07 +
    // point dBm, rounded to two places. From the point at 0 V, 0.25 / 0.07 gives 3.57, and in the
    // last row (0 - 1.2) / 0.07 - 10 gives -27.14.
    const Row table[] = {
        // Within 0.2 V of the zero start: 0 V.
        {0.15, 0.19, {0.0, 0.0}, 0.0, 0.0, 0.0, 0.0},
        {0.25, 0.5, {0.0, 0.0}, 0.25, 3.57, 0.5, 7.14},
        // (0.25 − 1.2) / 0.07 − 10 = −23.571… → −23.57.
        {0.25, 1.2, {1.2, -10.0}, 0.25, -23.57, 1.2, -10.0},
        // Each record starts from zero again: 0.15 after 0.25 reads 0.
        {0.15, 0.15, {1.2, -10.0}, 0.0, -27.14, 0.0, -27.14},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.average << " V / " << row.peak << " V");
        m_in->setRfInCalInterpolationPoint(row.point);
        // The peak is loaded before setAdc, because the record that setAdc delivers carries both
        // channels.
        engine().setProcessValue(preSlot(kPreCde), kPreAmpAdcTable, kPreAmpCdeRfInPeak, {row.peak, 0, true});
        setAdc(kPreCde, kPreAmpCdeRfInAverage, row.average);
        const auto det = m_in->rfInDet().value();
        ASSERT_TRUE(det);
        EXPECT_DOUBLE_EQ(det->average.volt, row.averageVolt);
        EXPECT_DOUBLE_EQ(det->average.dBm, row.averageDbm);
        EXPECT_DOUBLE_EQ(det->peak.volt, row.peakVolt);
        EXPECT_DOUBLE_EQ(det->peak.dBm, row.peakDbm);
    }
}

TEST_F(PreAmpCdeInTest, InvalidChannelEmptiesOnlyItsGroup)
{
    // Fills the group first, so the empty value below is a real change and not just the state
    // before any record.
    emit(kPreCde);
    ASSERT_TRUE(m_in->volt().value());
    constexpr unsigned kVAmp2 = 6;
    // Temperature and detector get new readings in the same record. Finding 40.0 and 0.5
    // afterwards proves that these groups were updated and not merely left with their old values.
    engine().setProcessValue(preSlot(kPreCde), kPreAmpAdcTable, 0, {40.0, 0, true});
    engine().setProcessValue(preSlot(kPreCde), kPreAmpAdcTable, kPreAmpCdeRfInAverage, {0.5, 0, true});
    // The value itself is a normal 8.0; only the false flag makes the channel invalid.
    setAdc(kPreCde, kVAmp2, 8.0, false);
    EXPECT_FALSE(m_in->volt().value());
    ASSERT_TRUE(m_in->temp().value());
    EXPECT_DOUBLE_EQ(m_in->temp().value()->tempPre, 40.0);
    ASSERT_TRUE(m_in->rfInDet().value());
    EXPECT_DOUBLE_EQ(m_in->rfInDet().value()->average.volt, 0.5);
    EXPECT_EQ(countInLogs("ADC value was not updated from channel: V_AMP2"), 1u) << logs();
    const auto logbook = entries();
    ASSERT_FALSE(logbook.empty());

    // Valid again: the group comes back.
    setAdc(kPreCde, kVAmp2, 8.0, true);
    EXPECT_TRUE(m_in->volt().value());
}

TEST_F(PreAmpCdeInTest, StatusInputsFeedTheirFields)
{
    const char* names[] = {"present", "ctrlActive", "pwrLim", "overDrive", "fastMute", "amplOn", "rfOff", "ldOsc"};
    for (unsigned channel = 0; channel < 8; ++channel) {
        SCOPED_TRACE(names[channel]);
        // Exactly one input is high in each round and the other seven are set low again, so an
        // input that feeds a wrong or a second field fails.
        for (unsigned c = 0; c < 8; ++c) {
            engine().setProcessValue(preSlot(kPreCde), kPreAmpGpioTable, c, {c == channel ? 1.0 : 0.0, 0, true});
        }
        emit(kPreCde);
        const auto gpio = m_in->gpio().value();
        ASSERT_TRUE(gpio);
        // The fields stand in channel order, matching names, since the comparison below uses the
        // index as the channel.
        const bool fields[] = {gpio->present, gpio->ctrlActive, gpio->pwrLim, gpio->overDrive,
                               gpio->fastMute, gpio->amplOn, gpio->rfOff, gpio->ldOsc};
        for (unsigned c = 0; c < 8; ++c) {
            EXPECT_EQ(fields[c], c == channel) << names[c];
        }
    }
    // One invalid input empties the whole status group, although the other seven still have valid
    // readings.
    setGpio(kPreCde, 7, true, false);
    EXPECT_FALSE(m_in->gpio().value());
    EXPECT_EQ(countInLogs("GPIO value was not updated from channel: LD_OSC"), 1u) << logs();
}

} // namespace
} // namespace businesslogic::vtx::hw::test
