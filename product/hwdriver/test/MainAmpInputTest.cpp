// The main amplifiers' input parts fed by the models' records through the
// interpreter: scaling, decimals and hysteresis (mute-dependent on the CDE
// board), flags read as numbers, and the groups that an invalid channel
// empties.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmpFixture.h"
#include "amps/cde/main/MainAmpCdeIn.h"
#include "amps/cde/main/MainAmpCdeOut.h"
#include "amps/fg/main/MainAmpFgIn.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;
using namespace std::chrono_literals;

// CDE ADC channels.
constexpr unsigned kPa0Drain = 0;
constexpr unsigned kDrv1Drain = 33;
constexpr unsigned kVdd2 = 35;
constexpr unsigned kCurrCntrl = 38;
constexpr unsigned kGateOver = 44;
constexpr unsigned kTempOver = 45;
// FG ADC channels.
constexpr unsigned kPixi1 = 20;
constexpr unsigned kGateMaxMon = 54;

// Feeds both boards' input parts from the simulated engine. Each test changes a channel, has the
// board's records emitted and reads the group that the channel belongs to.
class MainAmpInputTest : public AmpFixture
{
protected:
    void SetUp() override
    {
        AmpFixture::SetUp();
        m_cde = std::make_unique<MainAmpCdeIn>(kCdeAddress, m_serviceLogger);
        m_fg = std::make_unique<MainAmpFgIn>(kFgAddress, m_serviceLogger);
        route(kCdeAddress, *m_cde);
        route(kFgAddress, *m_fg);
    }

    void TearDown() override
    {
        // The routes lead into both parts, so these are released after the base's tear-down.
        AmpFixture::TearDown();
        m_cde.reset();
        m_fg.reset();
    }

    // Counts over the whole log of the test, so callers compare the number before and after a
    // step.
    std::size_t invalidEntries(const std::string& name) const
    {
        std::size_t count = 0;
        for (const auto& entry : entries()) {
            if (entry.value.description == "Got invalid value and unpublish node for " + name) {
                ++count;
            }
        }
        return count;
    }

public:
    // The case tables reach the parts.
    std::unique_ptr<MainAmpCdeIn> m_cde;
    std::unique_ptr<MainAmpFgIn> m_fg;
};

TEST_F(MainAmpInputTest, FirstCdeRecordFillsEveryGroupOnceAndAnEqualOneNotifiesNobody)
{
    unsigned notified = 0;
    // Generic, because the five groups hand over values of different types.
    auto count = [&notified](const auto&) { ++notified; };
    tarvel::system::ConnectionGuard connections;
    connections.addConnection(m_cde->curr().connect(count));
    connections.addConnection(m_cde->volt().connect(count));
    connections.addConnection(m_cde->temp().connect(count));
    connections.addConnection(m_cde->transistor().connect(count));
    connections.addConnection(m_cde->gpio().connect(count));
    emit(kCdeAddress);
    // One notification for each of the five groups, although a group is made up of several
    // channels.
    EXPECT_EQ(notified, 5u);
    ASSERT_TRUE(m_cde->volt().value().has_value());
    EXPECT_DOUBLE_EQ(m_cde->volt().value()->vdd, 48.0);
    EXPECT_DOUBLE_EQ(m_cde->volt().value()->m5vAdcMess, -5.0);
    EXPECT_DOUBLE_EQ(m_cde->temp().value()->bl01, 30.0);
    EXPECT_EQ(m_cde->gpio().value(), (tarvel::vop::vtx::structs::cde::MainAmpGpio{true, false}));
    // The same values again: the count stays at 5 because no group changed.
    emit(kCdeAddress);
    EXPECT_EQ(notified, 5u);
    connections.clear();
}

TEST_F(MainAmpInputTest, CdeDrainCurrentsAreMilliampsWithAMuteDependentHysteresis)
{
    struct Step
    {
        bool muted;
        double reading;
        double shown;
    };
    // Readings are amps and shown values milliamps. Unmuted, a change of 5 is enough: 127.0 is 3.6
    // from 123.4 and is held back, 128.5 is 5.1 away and is taken. Muted, it takes about 100:
    // 228.4 is 99.9 from 128.5 and is held, 228.6 is taken. Each step builds on the value shown
    // before it, so the order matters.
    const std::vector<Step> steps = {
        {false, 0.1234, 123.4}, {false, 0.127, 123.4}, {false, 0.1285, 128.5}, {true, 0.2, 128.5},
        {true, 0.2284, 128.5},  {true, 0.2286, 228.6}, {false, 0.2246, 228.6}, {false, 0.2336, 233.6},
    };
    for (const unsigned channel : {kPa0Drain, kDrv1Drain}) {
        for (const auto& s : steps) {
            SCOPED_TRACE(std::to_string(channel) + ": " + std::to_string(s.reading));
            // Set before the reading, because the mute state selects the threshold that the
            // reading is compared with.
            m_cde->muteEnabled(s.muted);
            setAdc(kCdeAddress, channel, s.reading);
            const auto transistors = m_cde->transistor().value();
            ASSERT_TRUE(transistors.has_value());
            EXPECT_DOUBLE_EQ(channel == kPa0Drain ? transistors->pas[0].drainCurr : transistors->drvs[1].drainCurr,
                             s.shown);
        }
        setAdc(kCdeAddress, channel, 0.0);
    }
}

TEST_F(MainAmpInputTest, CdeControlCurrentIsAWholeNumberMovingByOne)
{
    // Rounding comes before the comparison: 12.9 is just 0.9 above the 12 shown, but it rounds to
    // 13 and so moves by a whole step. 13.4 rounds to 13 and changes nothing.
    const std::vector<std::pair<double, double>> steps = {{12.4, 12}, {12.9, 13}, {13.4, 13}, {11.6, 12}, {0.4, 0}};
    for (const auto& [reading, shown] : steps) {
        SCOPED_TRACE(reading);
        setAdc(kCdeAddress, kCurrCntrl, reading);
        EXPECT_DOUBLE_EQ(m_cde->curr().value()->currCntrl, shown);
    }
}

TEST_F(MainAmpInputTest, CdeFlagsAreSetAtTwoTenthsFromZeroWhateverCameBefore)
{
    // The reading is judged by its distance from zero after rounding to tenths: 0.16 becomes 0.2
    // and sets the flag, 0.14 becomes 0.1 and clears it, and -0.2 sets it like 0.2. No hysteresis
    // applies, so a drop from 0.16 to 0.14 is enough to clear it.
    const std::vector<std::pair<double, bool>> steps = {{0.16, true}, {0.16, true},  {0.14, false}, {-0.2, true},
                                                        {0.0, false}, {-0.14, false}, {5.0, true}};
    for (const auto& [reading, set] : steps) {
        SCOPED_TRACE(reading);
        setAdc(kCdeAddress, kGateOver, reading);
        // Changes the value in the engine; the emit() below carries it to the input part.
        m_engine->setProcessValue(slotOf(kCdeAddress), kxmbsim::models::kMainAmpAdcTable, kTempOver,
                                  {reading, 0, true});
        emit(kCdeAddress);
        EXPECT_EQ(m_cde->curr().value()->gateOver, set);
        EXPECT_EQ(m_cde->temp().value()->over, set);
    }
}

TEST_F(MainAmpInputTest, InvalidChannelEmptiesOnlyItsGroup)
{
    // The channel number is looked up in the ADC table or the GPIO table, depending on adc. The
    // input string is the name the part puts into its log entry.
    struct Case
    {
        const char* name;
        BusModule board;
        bool adc;
        unsigned channel;
        std::function<bool(MainAmpInputTest&)> emptied;
        std::function<bool(MainAmpInputTest&)> othersFilled;
        const char* input;
    };
    const std::vector<Case> cases = {
        {"VDD_2", kCdeAddress, true, kVdd2, [](auto& t) { return !t.m_cde->volt().value(); },
         [](auto& t) {
             return t.m_cde->curr().value() && t.m_cde->temp().value() && t.m_cde->transistor().value() &&
                    t.m_cde->gpio().value();
         },
         "MainAmpCde.1.2"},
        {"CTRL_ACTIVE", kCdeAddress, false, 1, [](auto& t) { return !t.m_cde->gpio().value(); },
         [](auto& t) { return t.m_cde->volt().value() && t.m_cde->curr().value(); }, "MainAmpCde.1.2"},
        {"TEMP_PIXI1", kFgAddress, true, kPixi1, [](auto& t) { return !t.m_fg->temp().value(); },
         [](auto& t) {
             return t.m_fg->curr().value() && t.m_fg->volt().value() && t.m_fg->transistor().value() &&
                    t.m_fg->gpio().value();
         },
         "MainAmpF.0.3"},
        {"I_G_MAX_MON", kFgAddress, true, kGateMaxMon, [](auto& t) { return !t.m_fg->curr().value(); },
         [](auto& t) { return t.m_fg->temp().value() && t.m_fg->volt().value(); }, "MainAmpF.0.3"},
        {"TEMP_FAIL", kFgAddress, false, 2, [](auto& t) { return !t.m_fg->gpio().value(); },
         [](auto& t) { return t.m_fg->curr().value() && t.m_fg->temp().value(); }, "MainAmpF.0.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fills the groups with valid values first, so that an empty group later is due to the
        // invalid channel.
        emit(c.board);
        // Several cases share an input name and its entries add up over the loop, so the check is
        // on the increase by one.
        const auto before = invalidEntries(c.input);
        const char* table = c.adc ? kxmbsim::models::kMainAmpAdcTable : kxmbsim::models::kMainAmpGpioTable;
        const auto slot = slotOf(c.board);
        const auto valid = m_engine->processValue(slot, table, c.channel);
        // A copy with just the validity flag changed, which shows that the flag empties the group
        // and not the value.
        auto invalid = valid;
        invalid.valid = false;
        m_engine->setProcessValue(slot, table, c.channel, invalid);
        emit(c.board);
        EXPECT_TRUE(c.emptied(*this));
        EXPECT_TRUE(c.othersFilled(*this));
        EXPECT_EQ(invalidEntries(c.input), before + 1);

        // Puts the channel back, which shows that the group fills again and leaves the board valid
        // for the next case.
        m_engine->setProcessValue(slot, table, c.channel, valid);
        emit(c.board);
        EXPECT_FALSE(c.emptied(*this));
    }
}

TEST_F(MainAmpInputTest, FgChannelsFeedTheirFields)
{
    struct Case
    {
        unsigned channel;
        double reading;
        std::function<double(const MainAmpFgIn&)> field;
        double shown;
    };
    // The rows also fix the scaling and decimals per field: 0.0123 A shows as 12 whole milliamps,
    // 1.26 as 1.3, and 0.5 A on channel 37 as 500.
    const std::vector<Case> cases = {
        {55, 0.0123, [](const auto& in) { return in.curr().value()->maxMonDrain; }, 12},
        {3, 1.26, [](const auto& in) { return in.curr().value()->maxOffsetDrain; }, 1.3},
        {56, 3.3, [](const auto& in) { return in.volt().value()->regMon; }, 3.3},
        {43, 41.0, [](const auto& in) { return in.temp().value()->pixi[1]; }, 41.0},
        {44, 42.0, [](const auto& in) { return in.transistor().value()->pas[3].temperature; }, 42.0},
        {37, 0.5, [](const auto& in) { return in.transistor().value()->pas[4].drainCurr; }, 500},
        {52, 1.5, [](const auto& in) { return in.transistor().value()->drv.gate.current; }, 1.5},
        {1, 0.25, [](const auto& in) { return in.transistor().value()->pre.drainCurr; }, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        setAdc(kFgAddress, c.channel, c.reading);
        EXPECT_DOUBLE_EQ(c.field(*m_fg), c.shown);
    }
    // The FG board's thresholds ignore the mute state.
    m_fg->muteEnabled(true);
    // Builds on the 500 that the loop left on channel 37. The step of 6 is shown although the part
    // is muted; the muted CDE threshold of about 100 would hold it back.
    setAdc(kFgAddress, 37, 0.506);
    EXPECT_DOUBLE_EQ(m_fg->transistor().value()->pas[4].drainCurr, 506);
}

TEST_F(MainAmpInputTest, OperatingModuleShowsItsBiasCurrents)
{
    // Makes the model derive its drain-current readings from the operating state and the bias
    // currents it was sent.
    withModel<kxmbsim::models::MainAmpCdeModel>(kCdeAddress, [](auto& model) { model.couplesDrainCurrents = true; });
    // The output part sends and m_cde reads; the two meet only in the board model, so the test
    // covers the way from command to displayed value.
    MainAmpCdeOut out(*m_link, kCdeAddress, AmpType::mainAmpCDE);
    out.setTimeoutSource([](OpStateAmpOut) { return std::chrono::milliseconds(10s); });
    routeReports(kCdeAddress, [&out](const auto& report) { out.pvMainTranStates(report); });
    ASSERT_TRUE(out.setBiasCurrents({100, 110, 120, 130, 140, 150, 160, 170}));
    ASSERT_TRUE(out.setTransistorsOpState(OpStateAmpOut::operate));
    emit(kCdeAddress);
    const auto transistors = m_cde->transistor().value();
    ASSERT_TRUE(transistors.has_value());
    // The first and last of the eight bias currents come back at the matching positions, in
    // milliamps. The driver's 1600 is not among the values sent.
    EXPECT_DOUBLE_EQ(transistors->pas[0].drainCurr, 100);
    EXPECT_DOUBLE_EQ(transistors->pas[7].drainCurr, 170);
    EXPECT_DOUBLE_EQ(transistors->drvs[0].drainCurr, 1600);

    ASSERT_TRUE(out.setTransistorsOpState(OpStateAmpOut::off));
    emit(kCdeAddress);
    EXPECT_DOUBLE_EQ(m_cde->transistor().value()->pas[0].drainCurr, 0);
    // The route refers to the local out, which is destroyed before TearDown runs.
    m_routes.clear();
}

} // namespace
} // namespace businesslogic::vtx::hw::test
