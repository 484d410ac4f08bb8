// The CDE preamplifier's commands as the simulated module received them:
// the construction, one table of GPIO, DAC and potentiometer operations with
// the bodies they send, the text commands of the attenuator, the
// input-power threshold through the calibration point, the potentiometer
// values and the refusals.

#include <memory>
#include <stdexcept>

#include "LinkFixture.h"
#include "PreAmpFixture.h"
#include "amps/cde/pre/PreAmpCdeOut.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::cde::DacAmpPre;
using tarvel::vop::vtx::enums::cde::PotiAmpPre;
using tarvel::vop::vtx::structs::CalRfIn;
using kxmbsim::models::PreAmpCdeModel;

// Calls one PreAmpCdeOut and compares the command that reaches the simulated module, the state the
// model then holds, and what is logged on failure. GPIO, DAC and potentiometer setters send binary
// commands, read with hwAccesses(); ramps, RfAtt and the potentiometer's EEPROM value go out as
// text, read with texts(). The object sends a command as soon as it is constructed, so SetUp
// discards that before a test begins. The last test goes one level lower and drives
// PreAmpCdeActors directly. This constant is the module type expected in the binary commands.
constexpr unsigned kType = 3;

class PreAmpCdeOutTest : public PreAmpFixture
{
protected:
    void SetUp() override
    {
        PreAmpFixture::SetUp();
        m_out = std::make_unique<PreAmpCdeOut>(ublaze(), kPreCde, AmpType::preAmpCDE);
        // Drops the potentiometer command sent by the constructor; otherwise the tests that expect
        // exactly one command would count two.
        clearServed();
    }

    std::unique_ptr<PreAmpCdeOut> m_out;
};

TEST_F(PreAmpCdeOutTest, ConstructionSetsThePotentiometerToZero)
{
    // SetUp has already built an output object, so the module is restarted to observe a
    // construction from a fresh state.
    stop();
    start();
    PreAmpCdeOut out(ublaze(), kPreCde, AmpType::preAmpCDE);
    const auto commands = hwAccesses();
    ASSERT_EQ(commands.size(), 1u);
    expectPreAmpCommand(commands[0], kType, kPreCde, PreAmpBody(PreAmpBody::kCde).poti(0, 0));
    // The name and slot form the prefix that failure messages of the text commands carry.
    EXPECT_EQ(out.client().IdStr(), "preAmpCDE.0.1");
}

TEST_F(PreAmpCdeOutTest, EachSetterSendsItsEntry)
{
    struct Row
    {
        const char* what;
        std::function<bool(PreAmpCdeOut&)> call;
        PreAmpBody body;
    };
    const PreAmpBody cde(PreAmpBody::kCde);
    // The values are chosen to be told apart: 0x1234 has two different bytes, so a swapped byte
    // order shows. It is 4660, and dacSet passes it on without a limit.
    const Row table[] = {
        {"EnableSplitter", [](auto& o) { return o.EnableSplitter(true); }, PreAmpBody(cde).gpio(0, true)},
        {"EnableSpiForDigAtt", [](auto& o) { return o.EnableSpiForDigAtt(true); }, PreAmpBody(cde).gpio(1, true)},
        {"EnableOsc", [](auto& o) { return o.EnableOsc(false); }, PreAmpBody(cde).gpio(2, false)},
        {"PkReset", [](auto& o) { return o.PkReset(true); }, PreAmpBody(cde).gpio(3, true)},
        {"RfOff", [](auto& o) { return o.RfOff(true); }, PreAmpBody(cde).gpio(4, true)},
        {"thrPwrIn", [](auto& o) { return o.dacSet(DacAmpPre::thrPwrIn, 4095); }, PreAmpBody(cde).dac(0, 4095)},
        {"thrPwrLim", [](auto& o) { return o.dacSet(DacAmpPre::thrPwrLim, 1); }, PreAmpBody(cde).dac(1, 1)},
        {"detBias", [](auto& o) { return o.dacSet(DacAmpPre::detBias, 300); }, PreAmpBody(cde).dac(2, 300)},
        {"vAttCtrl", [](auto& o) { return o.dacSet(DacAmpPre::vAttCtrl, 0x1234); }, PreAmpBody(cde).dac(3, 0x1234)},
        {"potiSet", [](auto& o) { return o.potiSet(PotiAmpPre::thrCntrl, 200); }, PreAmpBody(cde).poti(0, 200)},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        clearServed();
        EXPECT_TRUE(row.call(*m_out));
        const auto commands = hwAccesses();
        // Exactly one command per call: a setter that also sent a neighbouring channel would fail
        // here or in the body comparison.
        ASSERT_EQ(commands.size(), 1u);
        expectPreAmpCommand(commands[0], kType, kPreCde, row.body);
    }
    withModel<PreAmpCdeModel>(kPreCde, [](PreAmpCdeModel& m) {
        // The rows share one module, so the outputs add up over the table: only output 2, the one
        // set to false, is low at the end.
        EXPECT_EQ(m.gpioOutputs, (std::array<bool, 5>{true, true, false, true, true}));
        EXPECT_EQ(m.dacs[3].value, 0x1234u);
        EXPECT_EQ(m.poti, 200u);
    });
}

TEST_F(PreAmpCdeOutTest, CommandsNameTheirOperation)
{
    // The name shows where a command fails: the link gives up after its
    // three attempts.
    const std::pair<const char*, std::function<bool(PreAmpCdeOut&)>> table[] = {
        {"can not send after 3 retries the command \"dacSet: detBias\"",
         [](auto& o) { return o.dacSet(DacAmpPre::detBias, 1); }},
        {"can not send after 3 retries the command \"thrCntrl\"",
         [](auto& o) { return o.potiSet(PotiAmpPre::thrCntrl, 1); }},
        {"can not send after 3 retries the command \"RfOff\"", [](auto& o) { return o.RfOff(true); }},
        {"Command preAmpCDE.0.1 gainRamped failed", [](auto& o) { return o.gainRamped(1, 2, 2); }},
        {"Command preAmpCDE.0.1 RfAtt failed", [](auto& o) { return o.RfAtt(3); }},
        {"Command preAmpCDE.0.1 thrCntrl failed", [](auto& o) { return o.potiEepSet(PotiAmpPre::thrCntrl, 3); }},
    };
    for (const auto& [line, call] : table) {
        SCOPED_TRACE(line);
        m_logs.reset();
        // Three refusals use up all attempts of one command. With two the third attempt would
        // succeed, and with more the rest would spill into the next row.
        m_connection->refuseSends(3);
        EXPECT_FALSE(call(*m_out));
        EXPECT_EQ(countInLogs(line), 1u) << logs();
    }
}

TEST_F(PreAmpCdeOutTest, DacOutsideTheMapThrows)
{
    // The table above covers DAC channels 0 to 3, so 4 is the first value without an entry. The
    // lookup throws before anything is sent, unlike the actors, which return false for a bad
    // channel.
    EXPECT_THROW(m_out->dacSet(static_cast<DacAmpPre>(4), 1), std::out_of_range);
    EXPECT_TRUE(hwAccesses().empty());
}

TEST_F(PreAmpCdeOutTest, GainRampCapsSettingsAt127AndTheModelKeepsTheEnd)
{
    EXPECT_TRUE(m_out->gainRamped(92, 60, 2));
    // Start and end are capped separately, 200 and 300 both to 127; the last argument passes
    // through unchanged.
    EXPECT_TRUE(m_out->gainRamped(200, 300, 2));
    EXPECT_EQ(texts(), (std::vector<std::string>{"#59 0 1 92 60 2", "#59 0 1 127 127 2"}));
    withModel<PreAmpCdeModel>(kPreCde, [](PreAmpCdeModel& m) {
        EXPECT_EQ(m.rfAtt, 127u);
        EXPECT_EQ(m.lastRamp, (kxmbsim::models::GainRamp{127, 127, 2}));
    });
}

TEST_F(PreAmpCdeOutTest, RfAttIsSentUnlimitedAndTheModelRefusesAbove127)
{
    EXPECT_TRUE(m_out->RfAtt(40));
    EXPECT_FALSE(m_out->RfAtt(128));
    const auto sent = texts();
    // The number of texts is left open and only the first and last are compared, so a repeated
    // send of the refused command does not matter.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "#54 0 1 0 40");
    EXPECT_EQ(sent.back(), "#54 0 1 0 128");
    // The refused 128 leaves the model at the last accepted setting.
    withModel<PreAmpCdeModel>(kPreCde, [](PreAmpCdeModel& m) { EXPECT_EQ(m.rfAtt, 40u); });
}

TEST_F(PreAmpCdeOutTest, ThrPwrInConvertsThroughTheCalibrationPoint)
{
    struct Row
    {
        CalRfIn point;
        bool sent;
        std::uint32_t dac;
        const char* log;
    };
    // The point is moved along 0.07 V per dB to the requested 20 dBm, which gives v. The DAC
    // voltage u is v / 1.5, at about 1638 counts per volt. A result outside 0 to 2.5 V is refused,
    // not clipped to the nearest end.
    const Row table[] = {
        // v = 1.0 + 10 × 0.07 = 1.7 V, u = 1.1333 V → 1856 counts.
        {{1.0, 10.0}, true, 1856, nullptr},
        // v = 1.4 V from 0 V at 0 dBm, u = 0.9333 V → 1529 counts.
        {{0.0, 0.0}, true, 1529, nullptr},
        // v = 4.0 V, u = 2.6667 V: above the DAC's range.
        {{3.3, 10.0}, false, 0, "Can not set PreAmp ThrPwrIn DAC to 2.666667V! Maximum value is 2.500000V"},
        // v = 0.1 + (20 − 40) × 0.07 = −1.3 V: below it.
        {{0.1, 40.0}, false, 0, "Can not set PreAmp ThrPwrIn DAC to -0.866667V! Minimum value is 0.000000V"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.point.volt << " V at " << row.point.dBm << " dBm");
        clearServed();
        m_logs.reset();
        m_out->setRfInCalInterpolationPoint(row.point);
        EXPECT_EQ(m_out->ThrPwrIn(20), row.sent);
        const auto commands = hwAccesses();
        // Only accepted rows have a DAC value to compare and only refused rows have a log text, so
        // the null pointer is never passed on.
        if (row.sent) {
            ASSERT_EQ(commands.size(), 1u);
            expectPreAmpCommand(commands[0], kType, kPreCde, PreAmpBody(PreAmpBody::kCde).dac(0, row.dac));
        } else {
            EXPECT_TRUE(commands.empty());
            EXPECT_EQ(countInLogs(row.log), 1u) << logs();
        }
    }
}

TEST_F(PreAmpCdeOutTest, PotiValuesFollowAcceptedWritesOnly)
{
    unsigned notified = 0;
    auto guard = m_out->potis().connect([&](const auto&) { ++notified; });
    EXPECT_TRUE(m_out->potiSet(PotiAmpPre::thrCntrl, 200));
    EXPECT_TRUE(m_out->potiSet(PotiAmpPre::thrCntrl, 200));
    EXPECT_EQ(m_out->potis().value().thrCntrl, 200u);
    // Both writes are accepted, but only the change from 0 to 200 notifies; writing the same value
    // again stays silent.
    EXPECT_EQ(notified, 1u);

    EXPECT_TRUE(m_out->potiEepSet(PotiAmpPre::thrCntrl, 77));
    // The EEPROM value is kept apart from the working value: storing 77 here leaves potis() at
    // 200, as the check after the refusals confirms.
    EXPECT_EQ(m_out->potisEep().value().thrCntrl, 77u);
    EXPECT_EQ(texts(), std::vector<std::string>{"#53 0 1 0 77"});
    withModel<PreAmpCdeModel>(kPreCde, [](PreAmpCdeModel& m) { EXPECT_EQ(m.potiEeprom, 77u); });

    // Refused by the module: the stored values stay.
    engine().addFault(LinkFixture::fault(kxmbsim::FaultKind::ResultBitZero, true));
    engine().addFault(LinkFixture::fault(kxmbsim::FaultKind::NotOk, true));
    EXPECT_FALSE(m_out->potiSet(PotiAmpPre::thrCntrl, 5));
    EXPECT_FALSE(m_out->potiEepSet(PotiAmpPre::thrCntrl, 6));
    engine().clearFaults();
    EXPECT_EQ(m_out->potis().value().thrCntrl, 200u);
    EXPECT_EQ(m_out->potisEep().value().thrCntrl, 77u);
    // The callback refers to a local counter, while m_out lives on after the test body, so the
    // connection is closed here.
    guard.disconnect();
}

TEST_F(PreAmpCdeOutTest, UpdatePotisRefusesAnotherPotentiometer)
{
    IPreAmpCdeOut::PotiValue potis;
    // Value 1 names no potentiometer: the update reports false and leaves thrCntrl at 0 instead of
    // writing 9 into it.
    EXPECT_FALSE(updatePotis(potis, static_cast<PotiAmpPre>(1), 9));
    EXPECT_EQ(potis.value().thrCntrl, 0u);
    EXPECT_EQ(countInLogs("Invalid poti value! "), 1u) << logs();
}

TEST_F(PreAmpCdeOutTest, ActorsRefuseAChannelAtTheLimit)
{
    UBlazeClientModule client("preAmpCDE", ublaze(), kPreCde);
    PreAmpCdeActors actors(client, kType);
    // Each call uses the first channel past the end. With a limit of 5 the valid channels are 0 to
    // 4, so the check has to refuse equality as well. A refusal happens before sending, which the
    // empty record below shows.
    EXPECT_FALSE(actors.setGpios("x", {{ePREAMP_CDE_00_GPIO_OUT_CH(5), true}}));
    EXPECT_FALSE(actors.setPotis("x", {{ePREAMP_CDE_00_POTI_CH(1), 1u}}));
    EXPECT_FALSE(actors.setDacs("x", {{ePREAMP_CDE_00_DAC_CH(4), 1u, {}}}));
    EXPECT_FALSE(actors.setRfAtts("x", {{ePREAMP_CDE_00_RFATT_CH(1), 1u}}));
    EXPECT_TRUE(hwAccesses().empty());
    EXPECT_EQ(countInLogs("setGpios Invalid channel 5 max: 5"), 1u) << logs();
    EXPECT_EQ(countInLogs("setRfAtts Invalid channel 1 max: 1"), 1u) << logs();

    // The attenuator entry, which the output part itself never sends.
    EXPECT_TRUE(actors.setRfAtts("x", {{ePREAMP_CDE_00_RFATT_CH(0), 33u}}));
    const auto commands = hwAccesses();
    ASSERT_EQ(commands.size(), 1u);
    expectPreAmpCommand(commands[0], kType, kPreCde, PreAmpBody(PreAmpBody::kCde).rfAtt(33));
    withModel<PreAmpCdeModel>(kPreCde, [](PreAmpCdeModel& m) { EXPECT_EQ(m.rfAtt, 33u); });
}

} // namespace
} // namespace businesslogic::vtx::hw::test
