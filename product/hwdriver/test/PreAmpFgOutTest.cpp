// The FG preamplifier's commands as the simulated module received them: the
// construction, the latched digital attenuator, the ramp command, one table
// of GPIO, DAC and potentiometer operations, the assembly calibration and
// the refusals. The F module (type 5) is the same board.

#include <memory>
#include <stdexcept>

#include "LinkFixture.h"
#include "PreAmpFixture.h"
#include "amps/fg/pre/PreAmpFgOut.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::fg::DacAmpPre;
using tarvel::vop::vtx::enums::fg::GpioAmpPre;
using tarvel::vop::vtx::enums::fg::PotiAmpPre;
using tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal;
using tarvel::vop::vtx::structs::fg::PreAmpPoti;
using kxmbsim::models::PreAmpFgModel;

// Type code expected in the command header for the FG module. The F module answers to 5 with the
// same body layout.
constexpr unsigned kType = 6;

// Starts with 102 zero bytes: 11 GPIO entries of 2 bytes, then 4 DAC and 4 potentiometer entries
// of 10 bytes each. Entries a test does not add stay zero, so comparing the whole body also proves
// that nothing else was written.
PreAmpBody fgBody()
{
    return PreAmpBody(PreAmpBody::kFg);
}

class PreAmpFgOutTest : public PreAmpFixture
{
protected:
    void SetUp() override
    {
        PreAmpFixture::SetUp();
        m_out = std::make_unique<PreAmpFgOut>(ublaze(), kPreFg, AmpType::preAmpFG);
        // The constructor already sends a command of its own. Dropping it here lets each test
        // count only the commands it causes.
        clearServed();
    }

    std::unique_ptr<PreAmpFgOut> m_out;
};

TEST_F(PreAmpFgOutTest, ConstructionSwitchesFourOutputsOff)
{
    struct Row
    {
        BusModule address;
        AmpType type;
        unsigned code;
        const char* id;
    };
    // The same four outputs are expected for both types. Only the type code, the address and the
    // name in the identifier differ.
    const Row table[] = {{kPreFg, AmpType::preAmpFG, 6, "preAmpFG.1.2"}, {kPreF, AmpType::preAmpF, 5, "preAmpF.2.0"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.id);
        clearServed();
        PreAmpFgOut out(ublaze(), row.address, row.type);
        const auto commands = hwAccesses();
        ASSERT_EQ(commands.size(), 1u);
        expectPreAmpCommand(commands[0], row.code, row.address,
                            fgBody().gpio(1, false).gpio(9, false).gpio(10, false).gpio(2, false));
        EXPECT_EQ(out.client().IdStr(), row.id);
    }
}

TEST_F(PreAmpFgOutTest, DigitalGainIsLatchedWithOnePulse)
{
    // Bit n of the setting drives GPIO 3 + n, so 0b000101 turns on GPIO 3 and 5. GPIO 2 is the
    // latch: it rises in the same command as the data bits and falls in a second one.
    m_out->digitalGainSet(std::bitset<6>(0b000101));
    const auto commands = hwAccesses();
    ASSERT_EQ(commands.size(), 2u);
    expectPreAmpCommand(commands[0], kType, kPreFg,
                        fgBody()
                            .gpio(3, true)
                            .gpio(4, false)
                            .gpio(5, true)
                            .gpio(6, false)
                            .gpio(7, false)
                            .gpio(8, false)
                            .gpio(2, true));
    expectPreAmpCommand(commands[1], kType, kPreFg, fgBody().gpio(2, false));
    withModel<PreAmpFgModel>(kPreFg, [](PreAmpFgModel& m) {
        // The model holds 5 only if the latch pulse really took the data bits over, and the latch
        // must be low again afterwards.
        EXPECT_EQ(m.digital, 5u);
        EXPECT_FALSE(m.gpioOutputs[2]);
    });
}

TEST_F(PreAmpFgOutTest, GainRampCapsSettingsAt63)
{
    // Each call exceeds the limit in a different argument, so both settings are shown to be capped
    // at 63, the largest six-bit value. The third argument passes through unchanged.
    EXPECT_TRUE(m_out->gainRamped(70, 5, 1));
    EXPECT_TRUE(m_out->gainRamped(12, 99, 3));
    // After the command number come bus 1 and module 2, then the two capped settings and the third
    // argument.
    EXPECT_EQ(texts(), (std::vector<std::string>{"#59 1 2 63 5 1", "#59 1 2 12 63 3"}));
    EXPECT_EQ(countInLogs("src/amps/fg/pre/PreAmpFgOut:gainRamped write to uBlaze [63, 5, 1]"), 1u) << logs();
    withModel<PreAmpFgModel>(kPreFg, [](PreAmpFgModel& m) {
        EXPECT_EQ(m.digital, 63u);
        EXPECT_EQ(m.lastRamp, (kxmbsim::models::GainRamp{12, 63, 3}));
    });
}

TEST_F(PreAmpFgOutTest, EachSetterSendsItsEntryWithItsLabel)
{
    // A row pairs a setter call with the body it must produce and the label that a failed send
    // writes to the log.
    struct Row
    {
        const char* label;
        std::function<bool(PreAmpFgOut&)> call;
        PreAmpBody body;
    };
    const Row table[] = {
        {"gpioSet: preGateOffReq", [](auto& o) { return o.gpioSet(GpioAmpPre::preGateOffReq, true); },
         fgBody().gpio(0, true)},
        {"gpioSet: attD5", [](auto& o) { return o.gpioSet(GpioAmpPre::attD5, true); }, fgBody().gpio(8, true)},
        {"gpioSet: preVgFailTest", [](auto& o) { return o.gpioSet(GpioAmpPre::preVgFailTest, true); },
         fgBody().gpio(10, true)},
        {"dacSet: dacVref", [](auto& o) { return o.dacSet(DacAmpPre::dacVref, 11); }, fgBody().dac(0, 11)},
        {"dacSet: acgAdjust", [](auto& o) { return o.dacSet(DacAmpPre::acgAdjust, 2237); }, fgBody().dac(1, 2237)},
        {"dacSet: odrRef", [](auto& o) { return o.dacSet(DacAmpPre::odrRef, 4095); }, fgBody().dac(3, 4095)},
        {"potiSet: vGateHmc998", [](auto& o) { return o.potiSet(PotiAmpPre::vGateHmc998, 300); },
         fgBody().poti(1, 300)},
        {"potiSet: scalePwrInC", [](auto& o) { return o.potiSet(PotiAmpPre::scalePwrInC, 7); }, fgBody().poti(3, 7)},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        // Served commands and captured log are both cleared for each row, otherwise the counts of
        // one below would include earlier rows.
        clearServed();
        m_logs.reset();
        EXPECT_TRUE(row.call(*m_out));
        const auto commands = hwAccesses();
        ASSERT_EQ(commands.size(), 1u);
        expectPreAmpCommand(commands[0], kType, kPreFg, row.body);
        // The name shows where a command fails.
        m_connection->refuseSends(3);
        EXPECT_FALSE(row.call(*m_out));
        EXPECT_EQ(countInLogs(std::string("can not send after 3 retries the command \"") + row.label + "\""), 1u)
            << logs();
    }
    // Clearing the command log does not reset the module, so the two potentiometer rows add up
    // here, and the other two potentiometers stay at 0.
    EXPECT_EQ(m_out->potis().value(), (PreAmpPoti{0, 300, 0, 7}));
    withModel<PreAmpFgModel>(kPreFg, [](PreAmpFgModel& m) {
        EXPECT_EQ(m.dacs[1].value, 2237u);
        EXPECT_EQ(m.potis, (std::array<std::uint32_t, 4>{0, 300, 0, 7}));
    });
}

TEST_F(PreAmpFgOutTest, ValuesOutsideTheMapsThrow)
{
    // 11 and 4 are the first values past the maps: GPIO outputs run from 0 to 10, DACs and
    // potentiometers from 0 to 3. The exception comes before anything is sent.
    EXPECT_THROW(m_out->gpioSet(static_cast<GpioAmpPre>(11), true), std::out_of_range);
    EXPECT_THROW(m_out->dacSet(static_cast<DacAmpPre>(4), 1), std::out_of_range);
    EXPECT_THROW(m_out->potiSet(static_cast<PotiAmpPre>(4), 1), std::out_of_range);
    EXPECT_TRUE(hwAccesses().empty());
    IPreAmpFgOut::PotiValue potis;
    // Unlike the setters, this function reports an unknown potentiometer by returning false and
    // logging it.
    EXPECT_FALSE(updatePotis(potis, static_cast<PotiAmpPre>(4), 1));
    EXPECT_EQ(countInLogs("Invalid poti value! "), 1u) << logs();
}

TEST_F(PreAmpFgOutTest, AssemblyInitSetsPotentiometersThenReferenceDacs)
{
    // Every value is different, so a mix-up of channels would show. The three DAC values go to
    // channels 3, 2 and 0; DAC 1 is not part of the calibration and must stay unwritten.
    const PreAmpAssemblyCal cal{1, 101, 102, 103, 104, 2001, 2002, 2003};
    EXPECT_TRUE(m_out->assemblyInit(cal));
    const auto commands = hwAccesses();
    ASSERT_EQ(commands.size(), 2u);
    expectPreAmpCommand(commands[0], kType, kPreFg, fgBody().poti(3, 104).poti(0, 101).poti(2, 103).poti(1, 102));
    expectPreAmpCommand(commands[1], kType, kPreFg, fgBody().dac(3, 2001).dac(0, 2003).dac(2, 2002));
    EXPECT_EQ(m_out->potis().value(), (PreAmpPoti{101, 102, 103, 104}));
}

TEST_F(PreAmpFgOutTest, RefusedPotentiometersStopTheAssemblyInit)
{
    // With the fault in place every attempt fails. The DAC command must then never be sent, since
    // it follows only after the potentiometers were accepted.
    engine().addFault(LinkFixture::fault(kxmbsim::FaultKind::ResultBitZero, true));
    EXPECT_FALSE(m_out->assemblyInit({1, 101, 102, 103, 104, 2001, 2002, 2003}));
    engine().clearFaults();
    EXPECT_EQ(countInLogs("assemblyInit preAmpFG.1.2 can not init assembly potis!"), 1u) << logs();
    for (const auto& command : hwAccesses()) {
        // Every attempt carried the potentiometers only.
        expectPreAmpCommand(command, kType, kPreFg, fgBody().poti(3, 104).poti(0, 101).poti(2, 103).poti(1, 102));
    }
    // The remembered potentiometer values change only after a successful command, so they still
    // have their defaults.
    EXPECT_EQ(m_out->potis().value(), PreAmpPoti{});
}

TEST_F(PreAmpFgOutTest, ActorsRefuseAChannelAtTheLimit)
{
    UBlazeClientModule client("preAmpFG", ublaze(), kPreFg);
    // Uses the actors directly to get past the setters' enum maps. They refuse with false instead
    // of an exception, and the limit itself is already invalid: channel 11 with a maximum of 11.
    PreAmpFgActors actors(client, kType);
    EXPECT_FALSE(actors.setGpios("x", {{ePREAMP_FG_00_GPIO_OUT_CH(11), true}}));
    EXPECT_FALSE(actors.setPotis("x", {{ePREAMP_FG_00_POTI_CH(4), 1u}}));
    EXPECT_FALSE(actors.setDacs("x", {{ePREAMP_FG_00_DAC_CH(4), 1u, {}}}));
    EXPECT_TRUE(hwAccesses().empty());
    EXPECT_EQ(countInLogs("setGpios Invalid channel 11 max: 11"), 1u) << logs();
    EXPECT_EQ(countInLogs("setDacs Invalid channel 4 max: 4"), 1u) << logs();
}

} // namespace
} // namespace businesslogic::vtx::hw::test
