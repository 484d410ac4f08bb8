// The amplifier collection over the simulated modules: building from the
// present table, the views and look-ups, handing records to the boards of
// their generation (with the once-a-minute message for the rest), the
// transistor reports of a main amplifier, and the RF-input calibration of
// the CDE preamplifiers.

#include <memory>

#include "LinkFixture.h"
#include "PreAmpFixture.h"
#include "PreAmpImages.h"
#include "Records.h"
#include "amps/AmpFactory.h"
#include "amps/Amps.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;
using tarvel::vop::vtx::structs::CalRfIn;
using tarvel::vop::vtx::structs::PresentAmp;

// Addresses not listed keep the value-initialised entry and so count as not present. If an address
// is listed twice, the later type wins.
PresentAmps presentTable(const std::vector<std::pair<BusModule, AmpType>>& modules)
{
    PresentAmps table{};
    for (const auto& [address, type] : modules) {
        table[address.bus][address.module] = PresentAmp{true, type, {}, {}};
    }
    return table;
}

// The lambda takes the reference wrapper by value, which copies the reference and not the board;
// the collection must still own the board at this point.
BusModule addressOf(const PreAmpRef& ref)
{
    return std::visit([](auto board) { return board.get().addr(); }, ref);
}

class AmpsTest : public PreAmpFixture
{
protected:
    // Left empty on purpose: each test picks its own boards, so the simulator is started by
    // startWith and not before the test body.
    void SetUp() override {}

    // The routes hold a plain reference to the collection. The rig is therefore stopped first and
    // the collection destroyed afterwards, so that no late record is handed to a destroyed object.
    void TearDown() override
    {
        stop();
        m_amps.reset();
    }

    /// Starts the simulator with `boards` only and routes every amplifier
    /// record to the collection, as the root object does.
    void startWith(const std::vector<ExtraBoard>& boards)
    {
        start(boards, true);
        m_amps = std::make_unique<Amps>();
        // The handlers capture the collection itself, not the m_amps pointer. Replacing m_amps
        // while the routes are connected would leave them with a dangling reference.
        auto& amps = *m_amps;
        auto& pv = interpreter();
        m_routes.addConnection(pv.adcPreAmpCde.connect([&amps](const auto& r) { amps.pvPreAdcCde(r); }));
        m_routes.addConnection(pv.gpioPreAmpCde.connect([&amps](const auto& r) { amps.pvPreGpioCde(r); }));
        m_routes.addConnection(pv.adcPreAmpFg.connect([&amps](const auto& r) { amps.pvPreAdcFg(r); }));
        m_routes.addConnection(pv.gpioPreAmpFg.connect([&amps](const auto& r) { amps.pvPreGpioFg(r); }));
        m_routes.addConnection(pv.adcMainAmpCde.connect([&amps](const auto& r) { amps.pvMainAdcCde(r); }));
        m_routes.addConnection(pv.gpioMainAmpCde.connect([&amps](const auto& r) { amps.pvMainGpioCde(r); }));
        m_routes.addConnection(pv.adcMainAmpFg.connect([&amps](const auto& r) { amps.pvMainAdcFg(r); }));
        m_routes.addConnection(pv.gpioMainAmpFg.connect([&amps](const auto& r) { amps.pvMainGpioFg(r); }));
        m_routes.addConnection(pv.transistorStates.connect([&amps](const auto& r) { amps.pvMainTranStates(r); }));
    }

    std::unique_ptr<Amps> m_amps;
};

TEST_F(AmpsTest, BuildsThePresentModulesItKnows)
{
    const BusModule pre{0, 0};
    const BusModule main{1, 2};
    // A preamplifier and a main amplifier to be built, and an AB main amplifier that stands in the
    // table but gets no instance and is not simulated either.
    const BusModule ab{3, 3};
    startWith({{pre, kxmbsim::models::kPreAmpCdeType, std::nullopt},
               {main, kxmbsim::models::kMainAmpFgType, std::nullopt}});
    AmpFactory factory(serviceLogger(), ublaze());
    const auto table = presentTable({{pre, AmpType::preAmpCDE}, {main, AmpType::mainAmpFG}, {ab, AmpType::mainAmpAB}});
    // The result is false because one listed module could not be built. The other two are built
    // all the same.
    EXPECT_FALSE(m_amps->createInstances(table, factory));
    EXPECT_EQ(m_amps->preAmps().size(), 1u);
    EXPECT_EQ(m_amps->mainAmps().size(), 1u);
    EXPECT_TRUE(m_amps->present()[0][0].present);
    EXPECT_TRUE(m_amps->present()[1][2].present);
    // The entry without an instance loses its present flag but keeps its type, so one can still
    // see what was reported there.
    EXPECT_FALSE(m_amps->present()[3][3].present);
    EXPECT_EQ(m_amps->present()[3][3].type, AmpType::mainAmpAB);

    // Look-ups: first match of the kind; a miss is the first alternative
    // holding nullptr.
    const auto found = m_amps->preAmp(pre);
    ASSERT_TRUE(std::holds_alternative<IPreAmpCde*>(found));
    EXPECT_NE(std::get<IPreAmpCde*>(found), nullptr);
    const auto mainFound = m_amps->mainAmp(main);
    ASSERT_TRUE(std::holds_alternative<IMainAmpFg*>(mainFound));
    EXPECT_EQ(std::get<IMainAmpFg*>(mainFound)->addr(), main);
    // Two kinds of miss: a board that exists but is a main amplifier, and an address where nothing
    // was built.
    for (const auto& missing : {main, ab}) {
        const auto none = m_amps->preAmp(missing);
        ASSERT_TRUE(std::holds_alternative<IPreAmpCde*>(none));
        EXPECT_EQ(std::get<IPreAmpCde*>(none), nullptr);
    }
    const auto noMain = m_amps->mainAmp(pre);
    ASSERT_TRUE(std::holds_alternative<IMainAmpCde*>(noMain));
    EXPECT_EQ(std::get<IMainAmpCde*>(noMain), nullptr);
}

TEST_F(AmpsTest, ViewsAreInBusMajorOrder)
{
    // The boards are listed out of order here and in the table below, so the sorted view cannot
    // come from the order of the input.
    startWith({{{2, 0}, kxmbsim::models::kPreAmpFType, std::nullopt},
               {{0, 3}, kxmbsim::models::kPreAmpCdeType, std::nullopt},
               {{1, 1}, kxmbsim::models::kPreAmpFgType, std::nullopt},
               {{0, 1}, kxmbsim::models::kPreAmpFgType, std::nullopt}});
    AmpFactory factory(serviceLogger(), ublaze());
    EXPECT_TRUE(m_amps->createInstances(presentTable({{{2, 0}, AmpType::preAmpF},
                                                      {{0, 3}, AmpType::preAmpCDE},
                                                      {{1, 1}, AmpType::preAmpFG},
                                                      {{0, 1}, AmpType::preAmpFG}}),
                                        factory));
    std::vector<BusModule> order;
    for (const auto& ref : m_amps->preAmps()) {
        order.push_back(addressOf(ref));
    }
    // The bus counts first, then the module: 0.1 and 0.3 come before 1.1, and 2.0 is last although
    // its module number is the lowest.
    EXPECT_EQ(order, (std::vector<BusModule>{{0, 1}, {0, 3}, {1, 1}, {2, 0}}));
    // Position 1 is the CDE board at 0.3. Position 3 is the F board at 2.0, which is held through
    // the FG interface and is told apart by its type.
    EXPECT_TRUE(std::holds_alternative<std::reference_wrapper<IPreAmpCde>>(m_amps->preAmps()[1]));
    EXPECT_EQ(std::get<std::reference_wrapper<IPreAmpFg>>(m_amps->preAmps()[3]).get().type(), AmpType::preAmpF);
}

TEST_F(AmpsTest, RecordsReachOnlyTheBoardOfTheirGeneration)
{
    startWith({{kPreCde, kxmbsim::models::kPreAmpCdeType, std::nullopt},
               {kPreFg, kxmbsim::models::kPreAmpFgType, std::nullopt}});
    AmpFactory factory(serviceLogger(), ublaze());
    ASSERT_TRUE(m_amps->createInstances(
        presentTable({{kPreCde, AmpType::preAmpCDE}, {kPreFg, AmpType::preAmpFG}}), factory));
    // The look-up gives nullptr for a missing board, so these dereferences depend on the ASSERT
    // above having passed.
    auto& cde = *std::get<IPreAmpCde*>(m_amps->preAmp(kPreCde));
    auto& fg = *std::get<IPreAmpFg*>(m_amps->preAmp(kPreFg));
    emit(kPreCde);
    emit(kPreFg);
    // Each board has its ADC and its GPIO records after one emit, and neither emit caused a
    // message about a record that fits no board.
    EXPECT_TRUE(cde.in().volt().value());
    EXPECT_TRUE(cde.in().gpio().value());
    EXPECT_TRUE(fg.in().volt().value());
    EXPECT_TRUE(fg.in().gpio().value());
    EXPECT_EQ(countInLogs("invalid pv for"), 0u) << logs();

    // An FG record from the CDE board's address: dropped, and said so once
    // a minute.
    limitClock().advance(std::chrono::minutes(2));
    // Empties the log, so that the counts below cover just the records handed over by this test.
    m_logs.reset();
    kxsharedmemory::gpiopv::PreAmpFg record = validRecord<kxsharedmemory::gpiopv::PreAmpFg>();
    // The header alone decides the address: the record has the FG layout but names the bus and
    // module of the CDE board.
    record.header.port = static_cast<std::uint8_t>(kPreCde.bus);
    record.header.addr = static_cast<std::uint8_t>(kPreCde.module);
    // Differs from the valid record, so that the present checks at the end would notice a board
    // that took it.
    record.entries[0].value = 0;
    // Handed directly to the collection and not through the simulator. Three records give three
    // lines of the plain message but one of the limited message.
    for (int i = 0; i < 3; ++i) {
        m_amps->pvPreGpioFg(record);
    }
    EXPECT_EQ(countInLogs("(1min) pv invalid pv for 0.1"), 1u) << logs();
    EXPECT_EQ(countInLogs("src/ModuleHelpers:pv invalid pv for 0.1"), 3u) << logs();
    // Just past the minute, so the next record is reported again. The log was not reset in
    // between, so the expected count is 2 in total.
    limitClock().advance(std::chrono::seconds(61));
    m_amps->pvPreGpioFg(record);
    EXPECT_EQ(countInLogs("(1min) pv invalid pv for 0.1"), 2u) << logs();
    // Neither board took it.
    EXPECT_TRUE(cde.in().gpio().value()->present);
    EXPECT_TRUE(fg.in().gpio().value()->present);
}

TEST_F(AmpsTest, TransistorReportsReachTheMainAmplifier)
{
    const BusModule main{1, 2};
    startWith({{main, kxmbsim::models::kMainAmpFgType, std::nullopt}});
    AmpFactory factory(serviceLogger(), ublaze());
    ASSERT_TRUE(m_amps->createInstances(presentTable({{main, AmpType::mainAmpFG}}), factory));
    auto& board = *std::get<IMainAmpFg*>(m_amps->mainAmp(main));
    // Drops the messages from building the board, which are of no interest to the counts below.
    m_logs.reset();
    // The seven reports end the switch-over; without them it would time out.
    EXPECT_TRUE(board.opState(OpStateAmpOut::operate));
    // No such message means that the reports found their way from the interpreter through the
    // collection to this board while opState was waiting for them.
    EXPECT_EQ(countInLogs("Got not all transistor state messages"), 0u) << logs();
    EXPECT_EQ(countInLogs("transistor with error"), 0u) << logs();
}

TEST_F(AmpsTest, InitHandsCdePreamplifiersTheirCalibrationOnce)
{
    // This board gets no EEPROM image, so there is no calibration to hand over and init has to
    // report it.
    const BusModule unread{2, 2};
    startWith({{kPreCde, kxmbsim::models::kPreAmpCdeType, preCdeImage(80, 1.0, 10.0)},
               {unread, kxmbsim::models::kPreAmpCdeType, std::nullopt},
               {kPreFg, kxmbsim::models::kPreAmpFgType, std::nullopt}});
    AmpFactory factory(serviceLogger(), ublaze());
    ASSERT_TRUE(m_amps->createInstances(presentTable({{kPreCde, AmpType::preAmpCDE},
                                                      {unread, AmpType::preAmpCDE},
                                                      {kPreFg, AmpType::preAmpFG}}),
                                        factory));
    auto& board = *std::get<IPreAmpCde*>(m_amps->preAmp(kPreCde));
    m_logs.reset();
    // Called twice on purpose. The message for the board without calibration comes once, so the
    // second call does not repeat the work; the FG board adds no message of its own.
    m_amps->init();
    m_amps->init();
    EXPECT_EQ(countInLogs("can not init rfIn cal for not initialized module!"), 1u) << logs();

    // The stored point (1.0 V at 10 dBm) reached the output: 20 dBm is
    // 1.7 V, 1856 counts.
    clearServed();
    // The point gives 1.0 + (20 - 10) × 0.07 = 1.7 V. Two thirds of that, 1.1333 V, are 1856
    // counts at about 1638 counts per volt.
    ASSERT_TRUE(board.out().ThrPwrIn(20));
    auto commands = hwAccesses();
    // Exactly one command is expected, and the check also guards the access to commands[0].
    ASSERT_EQ(commands.size(), 1u);
    expectPreAmpCommand(commands[0], 3, kPreCde, PreAmpBody(PreAmpBody::kCde).dac(0, 1856));

    // A new point on the typeplate reaches the input and the output.
    ASSERT_TRUE(board.tp().ampCalSet().rfIn(CalRfIn{0.5, 0.0}));
    // Leaves just the command of the next threshold in the log, whatever storing the point has
    // sent.
    clearServed();
    ASSERT_TRUE(board.out().ThrPwrIn(20));
    commands = hwAccesses();
    ASSERT_EQ(commands.size(), 1u);
    // 0.5 + 1.4 = 1.9 V, u = 1.2667 V, 2075 counts.
    expectPreAmpCommand(commands[0], 3, kPreCde, PreAmpBody(PreAmpBody::kCde).dac(0, 2075));
    // The measured value goes the other way, from volts to dBm, and shows that the input uses the
    // new point as well: with the old one, 0.85 V would be 10 - 0.15 / 0.07, about 7.86 dBm.
    setAdc(kPreCde, kxmbsim::models::kPreAmpCdeRfInAverage, 0.85);
    // Guards the access to the optional below. The comparison there allows a small tolerance,
    // because 0.85 and 0.07 have no exact binary form.
    ASSERT_TRUE(board.in().rfInDet().value());
    // (0.85 − 0.5) / 0.07 = 5 dBm.
    EXPECT_NEAR(board.in().rfInDet().value()->average.dBm, 5.0, 1e-9);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
