// The built-in coupling of the FG boards to the unit's supply, on the plant
// alone with the FG unit's scenario and a manual clock: the main
// amplifier's filtered rails with the relay, Vdd, the switched supply and
// the pre-driver supply with the drain switch and the amplifier's Vdd
// switch, the preamplifier's drain supply following both.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxmbsim/Clock.h"
#include "kxmbsim/plant/Plant.h"

namespace kxmbsim::plant {
namespace {

using namespace std::chrono_literals;

// Tells a Plant the outputs of the PAB and the main amplifiers, moves a manual clock forward and
// reads the resulting voltages back by board and channel name. unitScenario supplies the board
// list, read below KX_BINARY_DIR, or below the working directory when that is unset or empty. The
// fixture owns the clock and the plant, and a variant of it adds a second main amplifier. An
// output is told first, then time passes, then values are read, because a rail can lag behind its
// output.
Scenario unitScenario(const std::string& name)
{
    const char* base = std::getenv("KX_BINARY_DIR");
    return loadScenario(std::string(base != nullptr && *base != '\0' ? base : ".") + "/tools/mbsim/scenarios/" + name +
                        ".json");
}

class PlantFg : public ::testing::Test
{
protected:
    explicit PlantFg(Scenario scenario = unitScenario("unit-fg")) : m_plant(std::move(scenario), m_clock) {}

    // A channel the plant does not drive is recorded as a failure and read as -999.0, a number no
    // test expects, so the comparison fails too and the empty optional is not dereferenced.
    double value(const std::string& board, const std::string& channel)
    {
        const auto found = m_plant.value(resolveSignal(m_plant.boards(), board, "adc", channel));
        EXPECT_TRUE(found.has_value()) << board << " " << channel;
        return found ? found->value : -999.0;
    }

    /// The PAB's GPIO outputs: drain switch (0) and relay (2).
    void pab(bool drain, bool relay)
    {
        m_plant.outputs(BoardSlot::pab(0), {{"gpio", {drain ? 1.0 : 0.0, 0.0, relay ? 1.0 : 0.0}}});
    }
    /// An FG main amplifier's GPIO outputs: vdd1Off, vPreOn, zeroGate.
    void vdd1Off(BoardSlot amp, bool off) { m_plant.outputs(amp, {{"gpio", {off ? 1.0 : 0.0, 1.0, 0.0}}}); }

    void after(std::chrono::milliseconds step) { m_clock->advance(step); }

    // Declared before m_plant because members are initialised in declaration order and the
    // constructor hands this clock to the plant.
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    Plant m_plant;
};

TEST_F(PlantFg, TheMainAmplifiersSuppliesFollowTheRelayTheDrainSwitchAndItsVddSwitch)
{
    struct Row
    {
        const char* what;
        std::function<void()> act;
        std::chrono::milliseconds wait;
        double vddNt, m5, m3v5, p5, p3v5, vdd, vddSw, pre, preAmpVdd;
    };
    const BoardSlot main = BoardSlot::amp(3, 0);
    // Rows build on the state left by the rows before them. Pairs of rows bracket a delay: relay
    // 59 + 1 = 60 ms, Vdd on 39 + 1 = 40 ms, Vdd off 999 + 1 = 1000 ms. While VDD_MON still reads
    // 28.0 during the discharge, PRE_VDD_MON has already dropped from 28.0 to 22.0.
    const std::vector<Row> rows = {
        {"at start", [] {}, 0ms, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {"Vdd switched off as the driver starts", [&] { vdd1Off(main, true); }, 0ms, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
         0.0, 0.0, 0.0},
        {"relay on, inside the supply's delay", [this] { pab(false, true); }, 59ms, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
         0.0, 0.0},
        {"relay on", [] {}, 1ms, 22.0, -5.0, -3.5, 5.0, 3.5, 0.0, 0.0, 0.0, 22.0},
        {"drain switch on, Vdd still off", [this] { pab(true, true); }, 200ms, 22.0, -5.0, -3.5, 5.0, 3.5, 0.0, 0.0,
         0.0, 22.0},
        {"Vdd on, inside its delay", [&] { vdd1Off(main, false); }, 39ms, 22.0, -5.0, -3.5, 5.0, 3.5, 0.0, 0.0, 0.0,
         22.0},
        {"Vdd on", [] {}, 1ms, 22.0, -5.0, -3.5, 5.0, 3.5, 28.0, 27.9, 15.0, 28.0},
        {"Vdd off, discharging", [&] { vdd1Off(main, true); }, 999ms, 22.0, -5.0, -3.5, 5.0, 3.5, 28.0, 27.9, 15.0,
         22.0},
        {"Vdd off", [] {}, 1ms, 22.0, -5.0, -3.5, 5.0, 3.5, 0.0, 0.0, 0.0, 22.0},
        {"Vdd on again", [&] { vdd1Off(main, false); }, 40ms, 22.0, -5.0, -3.5, 5.0, 3.5, 28.0, 27.9, 15.0, 28.0},
        {"drain switch off, discharging", [this] { pab(false, true); }, 500ms, 22.0, -5.0, -3.5, 5.0, 3.5, 28.0, 27.9,
         15.0, 22.0},
        {"drain switch off", [] {}, 500ms, 22.0, -5.0, -3.5, 5.0, 3.5, 0.0, 0.0, 0.0, 22.0},
        {"relay off", [this] { pab(false, false); }, 0ms, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act();
        after(row.wait);
        EXPECT_DOUBLE_EQ(value("acb", "VDD_NT0"), row.vddNt);
        EXPECT_DOUBLE_EQ(value("amp 3.0", "m5V_FILT_MON"), row.m5);
        EXPECT_DOUBLE_EQ(value("amp 3.0", "m3V5_FILT_MON"), row.m3v5);
        EXPECT_DOUBLE_EQ(value("amp 3.0", "p5V_FILT_MON"), row.p5);
        EXPECT_DOUBLE_EQ(value("amp 3.0", "p3V5_MON"), row.p3v5);
        EXPECT_DOUBLE_EQ(value("amp 3.0", "VDD_MON"), row.vdd);
        EXPECT_DOUBLE_EQ(value("amp 3.0", "VDD_SW_MON"), row.vddSw);
        EXPECT_DOUBLE_EQ(value("amp 3.0", "V_PRE_MON"), row.pre);
        EXPECT_DOUBLE_EQ(value("amp 3.1", "PRE_VDD_MON"), row.preAmpVdd);
    }
}

// An empty result means that the plant leaves the channel to the board's model. Plant::value is
// asked directly, since the fixture's value() would record a failure for exactly the result wanted
// here.
TEST_F(PlantFg, TheOtherChannelsKeepTheirModelsValues)
{
    for (const char* channel : {"I_G_PA1_1_1", "I_G_DRV1_1", "TEMP_PA1", "TEMP_DRV"}) {
        SCOPED_TRACE(channel);
        EXPECT_FALSE(m_plant.value(resolveSignal(m_plant.boards(), "amp 3.0", "adc", channel)).has_value());
    }
    // p5V_FILT_MON is driven on amp 3.0 but not here, so the coupling depends on the board and not
    // on the channel name alone.
    for (const char* channel : {"p5V_FILT_MON", "VDD_PRE_10V_MON", "VDD_PRE_15V_MON", "m6V_ACB_MON"}) {
        SCOPED_TRACE(channel);
        EXPECT_FALSE(m_plant.value(resolveSignal(m_plant.boards(), "amp 3.1", "adc", channel)).has_value());
    }
}

Scenario twoMainAmplifiers()
{
    Scenario scenario = unitScenario("unit-fg");
    // Takes a copy of the spec, so that changing the slot leaves amp 3.0 in place. push_back may
    // reallocate the vector and invalidate the loop's iterators, hence the break right after it.
    // Without an amp 3.0 the scenario comes back unchanged.
    for (BoardSpec board : scenario.boards) {
        if (board.slot == BoardSlot::amp(3, 0)) {
            board.slot = BoardSlot::amp(2, 0);
            scenario.boards.push_back(board);
            break;
        }
    }
    return scenario;
}

class PlantFgTwoMains : public PlantFg
{
protected:
    PlantFgTwoMains() : PlantFg(twoMainAmplifiers()) {}
};

TEST_F(PlantFgTwoMains, EachMainAmplifierHasItsOwnVddAndThePreamplifierFollowsTheOneOnItsBus)
{
    pab(true, true);
    vdd1Off(BoardSlot::amp(3, 0), true);
    vdd1Off(BoardSlot::amp(2, 0), false);
    // 100 ms covers the supply's 60 ms and the Vdd switch's 40 ms even one after the other. amp
    // 2.0 then reads 28.0, but amp 3.1 stays at 22.0 because the main amplifier on its own bus 3
    // is switched off.
    after(100ms);
    EXPECT_DOUBLE_EQ(value("amp 2.0", "VDD_MON"), 28.0);
    EXPECT_DOUBLE_EQ(value("amp 2.0", "m5V_FILT_MON"), -5.0);
    EXPECT_DOUBLE_EQ(value("amp 3.0", "VDD_MON"), 0.0);
    EXPECT_DOUBLE_EQ(value("amp 3.1", "PRE_VDD_MON"), 22.0) << "amp 3.0 is its feed";
    vdd1Off(BoardSlot::amp(3, 0), false);
    after(40ms);
    EXPECT_DOUBLE_EQ(value("amp 3.0", "VDD_MON"), 28.0);
    EXPECT_DOUBLE_EQ(value("amp 3.1", "PRE_VDD_MON"), 28.0);
}

TEST(PlantFgWithoutSupply, TheFgBoardsKeepTheirModelsValues)
{
    Scenario scenario = unitScenario("unit-fg");
    // With no PAB there is no relay or drain switch to follow, so both channels, driven in the
    // tests above, have no plant value.
    std::erase_if(scenario.boards, [](const BoardSpec& board) { return board.slot.major == kMajorPab; });
    Plant plant(scenario, std::make_shared<ManualClock>());
    EXPECT_FALSE(plant.value(resolveSignal(plant.boards(), "amp 3.0", "adc", "VDD_MON")).has_value());
    EXPECT_FALSE(plant.value(resolveSignal(plant.boards(), "amp 3.1", "adc", "PRE_VDD_MON")).has_value());
}

} // namespace
} // namespace kxmbsim::plant
