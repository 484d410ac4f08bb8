// Power detectors over the simulated detectors: the input's groups,
// hysteresis and calibration, the outputs' commands and read-backs, the
// actors' channel checks, and the collection's building, initialisation and
// dispatch.

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "ModuleFixture.h"
#include "CalTestSupport.h"
#include "Records.h"
#include "businesslogic/vtx/hw/pd/Pd.h"
#include "kxmbsim/models/PdModels.h"
#include "pd/PdActors.h"
#include "pd/PdFactory.h"
#include "pd/PdIn.h"
#include "pd/PdOut.h"
#include "pd/Pds.h"

namespace businesslogic::vtx::hw::test {
namespace {

using kxmbsim::BoardSlot;
using kxmbsim::ChannelValue;
using kxmbsim::models::PdCdeModel;
using kxmbsim::models::PdFgModel;
using tarvel::vop::vtx::enums::PdType;
using tarvel::vop::vtx::structs::Cal;
using tarvel::vop::vtx::structs::PdProbes;
namespace cde = tarvel::vop::vtx::enums::cde;
namespace fg = tarvel::vop::vtx::enums::fg;

// Wraps a valid reading in the channel's own unit. setAdc uses it for temperatures too, so the
// value is not necessarily a voltage.
ChannelValue volts(double value)
{
    return {value, 0, true};
}

// Makes the simulator mark one ADC channel as invalid in the records, while the other channels
// keep their values.
kxmbsim::Fault invalidChannel(unsigned channel)
{
    kxmbsim::Fault fault;
    fault.kind = kxmbsim::FaultKind::PvInvalidChannel;
    fault.table = kxmbsim::models::kPdAdcTable;
    fault.value = channel;
    return fault;
}

// Reads four bytes, lowest first: 0, 2, 0, 0 gives 2 << 8 = 512. The top byte is made unsigned
// before the shift, because a byte of 128 or more shifted by 24 would not fit in an int.
unsigned le32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<unsigned>(bytes[at + 3]) << 24);
}

// Copies the bytes from `from` up to but not including `to`, so 47 and 51 give the four bytes 47
// to 50. They are widened to unsigned so that they compare with plain number lists and are printed
// as numbers.
std::vector<unsigned> range(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

class PdTestBase : public ModuleFixture
{
protected:
    /// Detectors in the simulator: (slot, type), erased EEPROMs.
    void startWith(std::vector<std::pair<BoardSlot, unsigned>> boards)
    {
        ModuleOptions options;
        for (const auto& [slot, type] : boards) {
            options.boards.push_back({slot, type, std::nullopt});
        }
        start(std::move(options));
    }

    // Changes the simulated reading; the input under test sees it with the next emitted record.
    void setAdc(const BoardSlot& slot, unsigned channel, double value)
    {
        m_engine->setProcessValue(slot, kxmbsim::models::kPdAdcTable, channel, volts(value));
    }
};

// --- CDE input ------------------------------------------------------------

class PdCdeInTest : public PdTestBase
{
protected:
    void SetUp() override
    {
        startWith({{BoardSlot::pd(0, 1), kxmbsim::models::kPdCdeInternalType}});
        m_in = std::make_unique<PdCdeIn>(BusModule{0, 1}, m_serviceLogger);
        // The handler reaches m_in through this, so m_in must exist for as long as records can
        // arrive.
        m_routes.addConnection(
            m_interpreter.adcPdCde.connect([this](const kxsharedmemory::adcpv::PdCde& r) { m_in->pvAdc(r); }));
        openRateLimits();
    }
    void TearDown() override
    {
        PdTestBase::TearDown();
        // Released last, after the base class has shut down, because the route made in SetUp calls
        // into it.
        m_in.reset();
    }
    void emitPd() { emit(BoardSlot::pd(0, 1)); }

    std::unique_ptr<PdCdeIn> m_in;
};

TEST_F(PdCdeInTest, EachFieldComesFromItsChannelAndProbesBecomeMillivolts)
{
    emitPd();
    const auto probes = m_in->probes().value();
    ASSERT_TRUE(probes.has_value());
    // The model's probes: PROB_VL 1.0 V, PROB_RL 0.5, PROB_VL_2 1.2, PROB_RL_2 0.6.
    EXPECT_EQ(probes->vl.val, 1000.0);
    EXPECT_EQ(probes->rl.val, 500.0);
    EXPECT_EQ(probes->vl.peak, 1200.0);
    EXPECT_EQ(probes->rl.peak, 600.0);
    EXPECT_EQ(probes->vl.dBm, 0.0) << "no calibration yet";
    const auto voltages = m_in->voltages().value();
    ASSERT_TRUE(voltages.has_value());
    EXPECT_EQ(*voltages, (tarvel::vop::vtx::structs::cde::PdVoltage{2.5, 3.3, 3.6, 5.0, 6.0, 2.5}));
    EXPECT_EQ(m_in->temp().value(), 35.0);
    EXPECT_EQ(m_in->name(), "Pd.0.1");
}

TEST_F(PdCdeInTest, AnInvalidPeakChannelEmptiesOnlyTheProbes)
{
    // A good record first, so that there are published probes to lose and the check below is not
    // met by an input that was empty all along.
    emitPd();
    // The voltage and the temperature change together with the fault, which shows that the other
    // two groups still take their values from the same record.
    setAdc(BoardSlot::pd(0, 1), 7, 6.5);  // P6V
    setAdc(BoardSlot::pd(0, 1), 4, 40.0); // TEMP_VL
    m_engine->addFault(invalidChannel(8)); // PROB_VL_2
    emitPd();

    // Channel 8 feeds just the forward peak, but the probes are published as one value, so the
    // three good ones disappear with it.
    EXPECT_FALSE(m_in->probes().value().has_value());
    ASSERT_TRUE(m_in->voltages().value().has_value());
    EXPECT_EQ(m_in->voltages().value()->p6v, 6.5);
    EXPECT_EQ(m_in->temp().value(), 40.0);
    // The flag is not gathered over the whole record: it is false here although the probes are
    // empty.
    EXPECT_FALSE(m_in->invalid()) << "the valid temperature was handed over last";
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].value.description, "Got invalid value and unpublish node for Pd.0.1");
}

TEST_F(PdCdeInTest, SmallProbeChangesStayBelowTheHysteresisAndThePowerUsesTheKeptValue)
{
    m_in->cal(Cal{25.0, 50.0, 1000.0}, Cal{25.0, 50.0, 1000.0});
    // 0.0025 V is 2.5 mV, too small a step from the kept 0.0 to be taken over.
    setAdc(BoardSlot::pd(0, 1), 0, 0.0025);
    emitPd();
    const auto probes = m_in->probes().value();
    ASSERT_TRUE(probes.has_value());
    EXPECT_EQ(probes->vl.val, 0.0);
    // With the raw 2.5 mV the formula would give 50 - 997.5 / 25 = 10.1, so 10.0 shows that the
    // power is worked out from the kept value.
    EXPECT_EQ(probes->vl.dBm, 10.0) << "50 - (1000 - 0) / 25";
    EXPECT_EQ(probes->rl.dBm, 30.0) << "50 - (1000 - 500) / 25";
}

TEST_F(PdCdeInTest, TheTemperatureMovesOnlyByHalfADegree)
{
    // Each reading is compared with the kept value, not with the previous reading. 41.4 is 0.4
    // from 41.0 and is dropped; 41.5 is 0.5 from 41.0 and is taken, although it is just 0.1 above
    // the reading before; 41.1 is then 0.4 below 41.5 and is dropped.
    const std::vector<std::pair<double, double>> steps = {{41.0, 41.0}, {41.4, 41.0}, {41.5, 41.5}, {41.1, 41.5}};
    for (const auto& [sent, kept] : steps) {
        SCOPED_TRACE(sent);
        setAdc(BoardSlot::pd(0, 1), 4, sent);
        emitPd();
        EXPECT_EQ(m_in->temp().value(), kept);
    }
}

TEST_F(PdCdeInTest, ACalibrationWithSlopeZeroGivesZeroPowers)
{
    m_in->cal(Cal{25.0, 50.0, 1000.0}, Cal{25.0, 50.0, 1000.0});
    emitPd();
    // Makes sure there is a power to lose: 1000 mV gives 50 - (1000 - 1000) / 25 = 50. Without
    // this the zeros below could simply be the initial values.
    ASSERT_NE(m_in->probes().value()->vl.dBm, 0.0);
    // The conversion divides by the slope, so a slope of zero has no usable result and 0.0 is
    // published instead.
    m_in->cal(Cal{0.0, 50.0, 1000.0}, Cal{0.0, 50.0, 1000.0});
    setAdc(BoardSlot::pd(0, 1), 0, 1.1); // a new record brings the new calibration in
    emitPd();
    const PdProbes probes = *m_in->probes().value();
    EXPECT_EQ(probes.vl.val, 1100.0);
    EXPECT_EQ(probes.vl.dBm, 0.0);
    // The reflected reading did not change, yet its power is reset too: the new calibration
    // applies to the whole group and not just to the probe that moved.
    EXPECT_EQ(probes.rl.dBm, 0.0);
    EXPECT_EQ(probes.vl.peakdBm, 0.0);
    EXPECT_EQ(probes.rl.peakdBm, 0.0);
}

// --- CDE output -----------------------------------------------------------

class PdCdeOutTest : public PdTestBase
{
protected:
    void SetUp() override
    {
        startWith({{BoardSlot::pd(1, 0), kxmbsim::models::kPdCdeCombinerType}});
        m_out = std::make_unique<PdCdeOut>(*m_link, BusModule{1, 0}, PdType::cdeCombiner,
                                           ActorsFactory<IPdCdeActors>());
        // Four different values, none of them zero, so that a mix-up of channels, or of register
        // and EEPROM copy, shows up in the read-back tests.
        m_engine->withModel<PdCdeModel>(BoardSlot::pd(1, 0), [](PdCdeModel& model) {
            model.potis = {7, 9};
            model.potiEeproms = {11, 13};
        });
    }
    void TearDown() override
    {
        // The output works on the link, so it is released before the base class takes the fixture
        // down.
        m_out.reset();
        PdTestBase::TearDown();
    }

    std::unique_ptr<PdCdeOut> m_out;
};

TEST_F(PdCdeOutTest, APotentiometerSettingSendsItsEntryAndChangesOnlyItsField)
{
    unsigned notified = 0;
    tarvel::system::ConnectionGuard guard;
    guard.addConnection(m_out->potis().connect([&](const auto&) { ++notified; }));

    // The command has 37 leading bytes and two entries of ten bytes: 37 to 46 for channel 0 and 47
    // to 56 for channel 1. In an entry the first byte selects the channel and the value starts
    // four bytes in, so the 512 is read at 47 + 4 = 51.
    ASSERT_TRUE(m_out->potiSet(cde::PotiPd::fwdOffset, 512));
    const auto commands = hwAccesses();
    ASSERT_EQ(commands.size(), 1u);
    const auto& bytes = commands[0];
    ASSERT_EQ(bytes.size(), 57u);
    EXPECT_EQ(bytes[0], 4u);
    EXPECT_EQ(bytes[1], 2u) << "the combiner's hardware code";
    // Two entries of ten bytes, and 37 + 20 is the size of 57 checked above.
    EXPECT_EQ(bytes[35], 20u);
    EXPECT_EQ(range(bytes, 37, 47), std::vector<unsigned>(10, 0)) << "channel 0 untouched";
    EXPECT_EQ(range(bytes, 47, 51), (std::vector<unsigned>{1, 0, 0, 0}));
    EXPECT_EQ(le32(bytes, 51), 512u);
    // The other field is still 0 although the simulated board holds 7 there: without init nothing
    // has been read back, and a setting fills in just its own field.
    EXPECT_EQ(m_out->potis().value(), (tarvel::vop::vtx::structs::cde::PdPoti{0, 512}));
    EXPECT_EQ(notified, 1u);
    m_engine->withModel<PdCdeModel>(BoardSlot::pd(1, 0), [](PdCdeModel& model) { EXPECT_EQ(model.potis[1], 512u); });

    // Repeating the setting succeeds again; just the notification is left out, because the
    // published value stays equal.
    ASSERT_TRUE(m_out->potiSet(cde::PotiPd::fwdOffset, 512));
    EXPECT_EQ(notified, 1u) << "an unchanged setting tells nobody";
}

TEST_F(PdCdeOutTest, InitReadsBothRegistersThenBothEepromCopiesForwardFirst)
{
    clearServed();
    m_out->init();
    // The numbers after the command are bus, module and channel. Command 67 reads the registers
    // and 71 the EEPROM copies, in both cases channel 1, forward, before channel 0.
    EXPECT_EQ(texts(), (std::vector<std::string>{"#67 1 0 1", "#67 1 0 0", "#71 1 0 1", "#71 1 0 0"}));
    EXPECT_EQ(m_out->potis().value(), (tarvel::vop::vtx::structs::cde::PdPoti{7, 9}));
    EXPECT_EQ(m_out->potisEep().value(), (tarvel::vop::vtx::structs::cde::PdPoti{11, 13}));
}

TEST_F(PdCdeOutTest, AFailedReadKeepsTheValueItHad)
{
    m_engine->withModel<PdCdeModel>(BoardSlot::pd(1, 0), [](PdCdeModel& model) { model.potis = {7, 9}; });
    ASSERT_TRUE(m_out->potiSet(cde::PotiPd::fwdOffset, 512));
    // Puts 9 back into the board after the setting wrote 512. The published 512 and the board's 9
    // now differ, so the result tells whether the refused read kept the old value.
    m_engine->withModel<PdCdeModel>(BoardSlot::pd(1, 0), [](PdCdeModel& model) { model.potis = {7, 9}; });
    // Every attempt of the first read (fwdOffset) is refused.
    kxmbsim::Fault refused = LinkFixture::fault(kxmbsim::FaultKind::NotOk);
    // Limits the fault to register reads. Its three refusals use up the first read, so the second
    // read of command 67 and both EEPROM reads go through.
    refused.command = 67u;
    refused.times = 3;
    m_engine->addFault(refused);

    m_out->init();
    // A failed read does not end init: the remaining values are still fetched, and the failed one
    // is neither cleared nor set to zero.
    EXPECT_EQ(m_out->potis().value(), (tarvel::vop::vtx::structs::cde::PdPoti{7, 512}))
        << "rflOffset read, fwdOffset kept";
    EXPECT_EQ(m_out->potisEep().value(), (tarvel::vop::vtx::structs::cde::PdPoti{11, 13}));
}

TEST_F(PdCdeOutTest, TheEepromCopyIsStoredWithCommand72)
{
    clearServed();
    ASSERT_TRUE(m_out->potiEepSet(cde::PotiPd::rflOffset, 300));
    // Bus 1, module 0, channel 0 and the value. The EEPROM copy goes out as a text command, while
    // potiSet uses a hardware-access command.
    EXPECT_EQ(texts(), (std::vector<std::string>{"#72 1 0 0 300"}));
    EXPECT_EQ(m_out->potisEep().value(), (tarvel::vop::vtx::structs::cde::PdPoti{300, 0}));
    m_engine->withModel<PdCdeModel>(BoardSlot::pd(1, 0),
                                    [](PdCdeModel& model) { EXPECT_EQ(model.potiEeproms[0], 300u); });

    m_engine->addFault(LinkFixture::fault(kxmbsim::FaultKind::NotOk, true));
    EXPECT_FALSE(m_out->potiEepSet(cde::PotiPd::fwdOffset, 5));
    // The published copy changes after a successful store, so the refused 5 does not appear in it.
    EXPECT_EQ(m_out->potisEep().value(), (tarvel::vop::vtx::structs::cde::PdPoti{300, 0}));
}

TEST_F(PdCdeOutTest, AValueOutsideTheEnumerationIsOutOfRange)
{
    // A value without a channel is a caller's mistake and throws, whereas a command that the board
    // refuses returns false.
    EXPECT_THROW(m_out->potiSet(static_cast<cde::PotiPd>(5), 1), std::out_of_range);
    EXPECT_THROW(m_out->potiEepSet(static_cast<cde::PotiPd>(5), 1), std::out_of_range);
    EXPECT_TRUE(hwAccesses().empty());
}

// --- actors -------------------------------------------------------------

TEST_F(PdCdeOutTest, ActorsRefuseAChannelBeyondTheirOutputs)
{
    UBlazeClientModule client("pd", *m_link, BusModule{1, 0});
    // The second argument is the number of outputs, so channels 0 and 1 are valid here and 2 is
    // the first one refused. The FG actors below have three outputs and refuse 3.
    PdCdeActors cdeActors(client, 2);
    EXPECT_FALSE(cdeActors.setPotis("x", {{static_cast<ePD_CDE_00_POTI_CH>(2), 1}}));
    EXPECT_EQ(countInLogs("setPotis Invalid channel 2 max: 2"), 1u);
    PdFgActors fgActors(client, 3);
    EXPECT_FALSE(fgActors.setGpios("x", {{static_cast<ePD_FG_00_GPIO_OUT_CH>(3), true}}));
    EXPECT_EQ(countInLogs("setGpios Invalid channel 3 max: 3"), 1u);
    // The channel is checked before anything is sent, so a refused call leaves the board
    // untouched.
    EXPECT_TRUE(hwAccesses().empty());
}

// --- FG -----------------------------------------------------------------

class PdFgTest : public PdTestBase
{
protected:
    void SetUp() override
    {
        startWith({{BoardSlot::pd(0, 0), kxmbsim::models::kPdFgType}});
        m_out = std::make_unique<PdFgOut>(*m_link, BusModule{0, 0}, ActorsFactory<IPdFgActors>());
        m_in = std::make_unique<PdFgIn>(BusModule{0, 0}, m_serviceLogger);
        // Both parts are built for the same address, but just the input receives records; the
        // output works through its own commands.
        m_routes.addConnection(
            m_interpreter.adcPdFg.connect([this](const kxsharedmemory::adcpv::PdFg& r) { m_in->pvAdc(r); }));
        openRateLimits();
    }
    void TearDown() override
    {
        PdTestBase::TearDown();
        m_out.reset();
        m_in.reset();
    }

    std::unique_ptr<PdFgOut> m_out;
    std::unique_ptr<PdFgIn> m_in;
};

TEST_F(PdFgTest, InitPresetsTheGpiosThenReleasesThePotiResetThenZeroesBothPotentiometers)
{
    m_out->init();
    const auto commands = hwAccesses();
    ASSERT_EQ(commands.size(), 4u);
    for (const auto& bytes : commands) {
        // The FG command has 37 leading bytes, three GPIO pairs up to byte 42, then two
        // potentiometer entries of ten bytes at 43 and 53. This makes 37 + 6 + 20 = 63, and the
        // length in byte 35 is 26.
        ASSERT_EQ(bytes.size(), 63u);
        EXPECT_EQ(bytes[1], 3u);
        EXPECT_EQ(bytes[35], 26u);
    }
    // All three outputs are selected at once: 0 and 1 go low, 2 goes high.
    EXPECT_EQ(range(commands[0], 37, 43), (std::vector<unsigned>{1, 0, 1, 0, 1, 1}));
    // Selects just output 1 and raises it. This must come before the two potentiometer commands
    // that follow.
    EXPECT_EQ(range(commands[1], 37, 43), (std::vector<unsigned>{0, 0, 1, 1, 0, 0}));
    // The first byte selects the potentiometer and the rest is the value 0. The other entry stays
    // unselected, so each potentiometer gets a command of its own.
    EXPECT_EQ(range(commands[2], 43, 53), (std::vector<unsigned>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(range(commands[2], 53, 63), std::vector<unsigned>(10, 0));
    EXPECT_EQ(range(commands[3], 43, 53), std::vector<unsigned>(10, 0));
    EXPECT_EQ(range(commands[3], 53, 63), (std::vector<unsigned>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    m_engine->withModel<PdFgModel>(BoardSlot::pd(0, 0), [](PdFgModel& model) {
        // The state left by both GPIO commands together: output 1 was preset low and then raised,
        // while 0 and 2 keep their preset.
        EXPECT_EQ(model.gpioOutputs, (std::array<bool, 3>{false, true, true}));
    });
}

TEST_F(PdFgTest, APotentiometerSettingUsesItsEntry)
{
    ASSERT_TRUE(m_out->potiSet(fg::PotiPd::reflPwrC, 300));
    const auto commands = hwAccesses();
    ASSERT_EQ(commands.size(), 1u);
    // reflPwrC is the second entry, which starts at byte 53; its value follows four bytes later at
    // 57.
    EXPECT_EQ(range(commands[0], 53, 55), (std::vector<unsigned>{1, 0}));
    EXPECT_EQ(le32(commands[0], 57), 300u);
    EXPECT_EQ(m_out->potis().value(), (tarvel::vop::vtx::structs::fg::PdPoti{0, 300}));

    m_engine->addFault(LinkFixture::fault(kxmbsim::FaultKind::ResultBitZero, true));
    // The refused setting of the other potentiometer must leave its published 0 as well as the 300
    // set before.
    EXPECT_FALSE(m_out->potiSet(fg::PotiPd::vlPwrC, 5));
    EXPECT_EQ(m_out->potis().value(), (tarvel::vop::vtx::structs::fg::PdPoti{0, 300}));
    EXPECT_THROW(m_out->gpioSet(static_cast<fg::GpioPd>(3), true), std::out_of_range);
}

TEST_F(PdFgTest, AnInvalidOvenTemperatureEmptiesOnlyTheTemperature)
{
    // A complete record first, so that the emptied temperature below is a change and the other
    // groups have earlier values to move on from.
    emit(BoardSlot::pd(0, 0));
    ASSERT_TRUE(m_in->temp().value().has_value());
    EXPECT_EQ(m_in->temp().value()->detOven, 45.0);
    const auto probes = m_in->probes().value();
    ASSERT_TRUE(probes.has_value());
    // VL_PWR_AV_MON 1.0 V, RL_PWR_AV_MON 0.5, VL_PWR_PK_MON 1.2, RL_PWR_PK_MON 0.6.
    EXPECT_EQ((std::array<double, 4>{probes->vl.val, probes->rl.val, probes->vl.peak, probes->rl.peak}),
              (std::array<double, 4>{1000.0, 500.0, 1200.0, 600.0}));
    EXPECT_EQ(*m_in->voltages().value(),
              (tarvel::vop::vtx::structs::fg::PdVoltage{5.0, 5.0, 6.0, -6.0, 3.5, 5.0, 3.3}));

    // Both readings change in the same record that carries the invalid temperature; the new values
    // below prove that this record was used and not the one before.
    setAdc(BoardSlot::pd(0, 0), 2, 5.5);  // DET_VDD_MON
    setAdc(BoardSlot::pd(0, 0), 9, 1.1);  // VL_PWR_AV_MON
    m_engine->addFault(invalidChannel(1)); // DET_OVEN_TEMP
    emit(BoardSlot::pd(0, 0));
    EXPECT_FALSE(m_in->temp().value().has_value());
    EXPECT_EQ(m_in->voltages().value()->detVddMon, 5.5);
    EXPECT_EQ(m_in->probes().value()->vl.val, 1100.0);
    EXPECT_TRUE(m_in->invalid());
}

// --- collection -----------------------------------------------------------

class PdsTest : public PdTestBase
{
protected:
    // Routes both kinds of detector records, so a record reaches the collection whether or not a
    // board of its kind exists at the address. The collection is held by reference and must
    // outlive the last emitted record.
    void route(Pds& pds)
    {
        m_routes.addConnection(
            m_interpreter.adcPdCde.connect([&pds](const kxsharedmemory::adcpv::PdCde& r) { pds.pvAdcCde(r); }));
        m_routes.addConnection(
            m_interpreter.adcPdFg.connect([&pds](const kxsharedmemory::adcpv::PdFg& r) { pds.pvAdcFg(r); }));
    }

    static PresentPds table(std::initializer_list<std::pair<BusModule, PdType>> entries)
    {
        // Addresses that are not listed stay not present. The table is indexed by bus and module,
        // so the order of the list is lost here.
        PresentPds present{};
        for (const auto& [address, type] : entries) {
            present[address.bus][address.module] = {true, type};
        }
        return present;
    }
};

TEST_F(PdsTest, BuildsInBusOrderAndClearsAnUndefinedEntry)
{
    startWith({{BoardSlot::pd(0, 0), 1}, {BoardSlot::pd(1, 1), 2}});
    PdFactory factory(*m_link, m_serviceLogger);
    Pds pds;
    // The list starts with 1.1, yet the boards come out as 0.0 and 1.1. The undefined entry at 1.0
    // makes the result false without stopping the later board from being built.
    EXPECT_FALSE(pds.createInstances(
        table({{{1, 1}, PdType::cdeCombiner}, {{0, 0}, PdType::cdeInternal}, {{1, 0}, PdType::undefined}}), factory));
    EXPECT_EQ(countInLogs("createInstances Can not create pd undefined in hw driver!"), 1u);
    EXPECT_FALSE(pds.present()[1][0].present);
    EXPECT_TRUE(pds.present()[1][1].present);

    ASSERT_EQ(pds.getPds().size(), 2u);
    const auto addressOf = [](const PdRef& ref) {
        // The list holds references to CDE and FG boards in one variant, so the address is read
        // through a visitor that works for both.
        return std::visit([](const auto& board) { return board.get().addr(); }, ref);
    };
    EXPECT_EQ(addressOf(pds.getPds()[0]), (BusModule{0, 0}));
    EXPECT_EQ(addressOf(pds.getPds()[1]), (BusModule{1, 1}));
    EXPECT_EQ(std::get<IPdCde*>(pds.get(BusModule{1, 1}))->type(), PdType::cdeCombiner);
    const PdPtr missing = pds.get(BusModule{1, 0});
    // For an address without a board the null pointer comes in the IPdCde alternative, so the
    // alternative says nothing about the kind of a missing detector.
    ASSERT_TRUE(std::holds_alternative<IPdCde*>(missing));
    EXPECT_EQ(std::get<IPdCde*>(missing), nullptr);
}

TEST_F(PdsTest, ADamagedEepromGivesABoardWithItsErrorFlagNotAnException)
{
    const struct
    {
        const char* image;
        // Whether the typeplate can be read from the image. Just the checksum image fails; a PAB
        // with the same image falls back to its defaults, but a detector does not.
        bool readable;
    } cases[] = {{"pd-cde-internal", true}, {"broken-ident-checksum", false}, {"broken-pd-no-cal", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        TearDown();
        ModuleOptions options;
        options.boards = {{BoardSlot::pd(0, 1), 1, boardImage(c.image)}};
        start(std::move(options));
        PdFactory factory(*m_link, m_serviceLogger);
        std::unique_ptr<IPdCde> board;
        // The failure is reported through isInitialized and the error flag, so a damaged detector
        // can stay in the collection beside the good ones.
        ASSERT_NO_THROW(board = factory.createCdeInt(BusModule{0, 1}));
        EXPECT_EQ(board->isInitialized(), c.readable);
        EXPECT_EQ(board->error().value(), !c.readable);
        EXPECT_EQ(board->type(), PdType::cdeInternal);
    }
}

TEST_F(PdsTest, AnFgRecordForACdeBoardReachesNoBoardAndIsLoggedOnceAMinute)
{
    startWith({{BoardSlot::pd(0, 0), 1}});
    PdFactory factory(*m_link, m_serviceLogger);
    Pds pds;
    ASSERT_TRUE(pds.createInstances(table({{{0, 0}, PdType::cdeInternal}}), factory));
    route(pds);
    openRateLimits();

    auto record = validRecord<kxsharedmemory::adcpv::PdFg>();
    // Major 4 and minor 3 mark the record as coming from an FG detector, while the board at this
    // address is a CDE one.
    record.header.hwMajor = 4;
    record.header.hwMinor = 3;
    emitRecord(1, record);
    emitRecord(1, record);
    EXPECT_EQ(countInLogs("(1min) pv invalid pv for 0.0"), 1u);
    // At 59 seconds the fourth record in a row is still swallowed. The 2 seconds added below make
    // 61, which is past the minute, so the next record is logged.
    limitClock().advance(std::chrono::seconds(59));
    emitRecord(1, record);
    EXPECT_EQ(countInLogs("(1min) pv invalid pv for 0.0"), 1u);
    limitClock().advance(std::chrono::seconds(2));
    emitRecord(1, record);
    EXPECT_EQ(countInLogs("(1min) pv invalid pv for 0.0"), 2u);
    // The address matches but the kind does not, so the values must not reach the CDE board.
    EXPECT_FALSE(std::get<IPdCde*>(pds.get(BusModule{0, 0}))->in().probes().value().has_value());
}

TEST_F(PdsTest, InitInitialisesReadableBoardsAndHandsThemTheirCalibration)
{
    // The detector at 1.1 has a blank EEPROM: its default blocks cannot be
    // added without an identity, so its typeplate cannot be read.
    ModuleOptions options;
    options.boards = {{BoardSlot::pd(0, 0), 1, boardImage("pd-cde-internal")},
                      {BoardSlot::pd(1, 0), 3, boardImage("pd-fg")},
                      {BoardSlot::pd(1, 1), 1, std::nullopt}};
    start(std::move(options));
    PdFactory factory(*m_link, m_serviceLogger);
    Pds pds;
    // The result is true although 1.1 has no readable typeplate: a board that exists but is not
    // initialised counts as built.
    ASSERT_TRUE(pds.createInstances(
        table({{{0, 0}, PdType::cdeInternal}, {{1, 0}, PdType::fg}, {{1, 1}, PdType::cdeInternal}}), factory));
    route(pds);
    auto& cdeGood = *std::get<IPdCde*>(pds.get(BusModule{0, 0}));
    auto& fgBoard = *std::get<IPdFg*>(pds.get(BusModule{1, 0}));
    auto& cdeBad = *std::get<IPdCde*>(pds.get(BusModule{1, 1}));
    ASSERT_TRUE(cdeGood.isInitialized());
    ASSERT_TRUE(fgBoard.isInitialized());
    ASSERT_FALSE(cdeBad.isInitialized());
    EXPECT_TRUE(cdeBad.error().value());

    // Drops the traffic of the construction, so the texts below come from init alone.
    clearServed();
    pds.init();
    const auto sent = texts();
    // The FG board sends hardware-access commands and so does not appear among the texts; its
    // outputs are checked below instead. The board at 1.1 is skipped because it is not
    // initialised.
    EXPECT_EQ(sent, (std::vector<std::string>{"#67 0 0 1", "#67 0 0 0", "#71 0 0 1", "#71 0 0 0"}))
        << "read-backs of 0.0 only";
    m_engine->withModel<PdFgModel>(BoardSlot::pd(1, 0), [](PdFgModel& model) {
        EXPECT_EQ(model.gpioOutputs, (std::array<bool, 3>{false, true, true}));
    });

    emit(BoardSlot::pd(0, 0));
    emit(BoardSlot::pd(1, 0));
    emit(BoardSlot::pd(1, 1));
    const Cal forward = cdeGood.tp().pdCal().calFwd.value();
    // A slope of zero would publish 0.0, the same as no calibration, and the comparison below
    // would prove nothing.
    ASSERT_NE(forward.slope, 0.0);
    // The expected value comes from the same conversion function and the typeplate's calibration,
    // so this checks that init handed the calibration over, not the formula itself.
    EXPECT_EQ(cdeGood.in().probes().value()->vl.dBm, pdMvToDbm(1000.0, forward, 1));
    EXPECT_EQ(fgBoard.in().probes().value()->vl.dBm,
              pdMvToDbm(1000.0, fgBoard.tp().pdCal().calFwd.value(), 1));
    // A board without a typeplate still receives records and publishes its millivolts; just the
    // powers stay 0, as it was given no calibration.
    const PdProbes bad = *cdeBad.in().probes().value();
    EXPECT_EQ(bad.vl.val, 1000.0);
    EXPECT_EQ((std::array<double, 4>{bad.vl.dBm, bad.rl.dBm, bad.vl.peakdBm, bad.rl.peakdBm}),
              (std::array<double, 4>{0, 0, 0, 0}));
    // Still the initial zeros, since init did not read this board's potentiometers back.
    EXPECT_EQ(cdeBad.out().potis().value(), (tarvel::vop::vtx::structs::cde::PdPoti{0, 0}));
}

} // namespace
} // namespace businesslogic::vtx::hw::test
