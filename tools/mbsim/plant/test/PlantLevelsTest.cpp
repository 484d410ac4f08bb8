// Rules with levels, exceptions and thresholds, on the plant alone: the CDE
// unit's coupling of its amplifiers to the supply, their switched rails and
// the preamplifier's detector, with the boards' outputs told as the models
// tell them, on a manual clock.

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

// Feeds board outputs to a Plant and checks which of several levels for one signal decides its
// value. The fixture's tests use the coupling that a plant built from unit-cde has, while the last
// test writes two rules of its own as JSON, with delays and off values that tell them apart. Time
// stands still until a test advances the clock, so a value read straight after an output shows the
// state before a delay has run out.
Scenario unitScenario(const std::string& name)
{
    const char* base = std::getenv("KX_BINARY_DIR");
    return loadScenario(std::string(base != nullptr && *base != '\0' ? base : ".") + "/tools/mbsim/scenarios/" + name +
                        ".json");
}

class PlantLevels : public ::testing::Test
{
protected:
    PlantLevels() : m_plant(unitScenario("unit-cde"), m_clock) {}

    double value(const std::string& board, const std::string& channel)
    {
        const auto found = m_plant.value(resolveSignal(m_plant.boards(), board, "adc", channel));
        EXPECT_TRUE(found.has_value()) << board << " " << channel;
        return found ? found->value : -999.0;
    }

    /// The PAB's GPIO outputs: drain switch (0) and relay (2).
    void pab(bool drain, bool relay) { m_plant.outputs(BoardSlot::pab(0), {{"gpio", {drain ? 1.0 : 0.0, 0.0, relay ? 1.0 : 0.0}}}); }

    /// A main amplifier's GPIO outputs: vdd1Off, vdd2Off, onOffP6V, onOffM6V.
    void mainAmp(unsigned bus, std::vector<double> gpio) { m_plant.outputs(BoardSlot::amp(bus, 0), {{"gpio", gpio}}); }

    void after(std::chrono::milliseconds step) { m_clock->advance(step); }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    Plant m_plant;
};

TEST_F(PlantLevels, TheMainAmplifiersSupplyFollowsTheRelayThenTheDrainSwitch)
{
    struct Row
    {
        const char* what;
        std::function<void()> act;
        std::chrono::milliseconds wait;
        double vdd, vdd1, vdd2, vdDrv, vdPreDrv;
    };
    // The supply has two levels: the relay alone gives 14.5, the drain switch raises it to 22.0,
    // and VDD_1 and VDD_2 lie 0.1 lower. Rows build on each other. After both outputs go off, 60
    // ms is enough for VDD_1 and VDD_2 to reach 0.0 while VDD still reads 22.0; at 60 + 40 = 100
    // ms VDD is 0.0 too.
    const std::vector<Row> rows = {
        {"at start", [] {}, 0ms, 0.0, 0.0, 0.0, 0.0, 0.0},
        {"relay on, inside the supply's delay", [this] { pab(false, true); }, 40ms, 0.0, 0.0, 0.0, 0.0, 0.0},
        {"relay on", [] {}, 20ms, 14.5, 14.4, 14.4, 0.0, 0.0},
        {"drain switch on", [this] { pab(true, true); }, 60ms, 22.0, 21.9, 21.9, 48.9, 15.0},
        {"vdd1Off on amp 0.0", [this] { mainAmp(0, {1, 0, 0, 0}); }, 40ms, 22.0, 0.0, 21.9, 48.9, 15.0},
        {"vdd1Off off again", [this] { mainAmp(0, {0, 0, 0, 0}); }, 60ms, 22.0, 21.9, 21.9, 48.9, 15.0},
        {"both off, before the supply's off delay", [this] { pab(false, false); }, 60ms, 22.0, 0.0, 0.0, 48.9, 15.0},
        {"both off", [] {}, 40ms, 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act();
        after(row.wait);
        EXPECT_DOUBLE_EQ(value("amp 0.0", "VDD"), row.vdd);
        EXPECT_DOUBLE_EQ(value("amp 0.0", "VDD_1"), row.vdd1);
        EXPECT_DOUBLE_EQ(value("amp 0.0", "VDD_2"), row.vdd2);
        EXPECT_DOUBLE_EQ(value("amp 0.0", "VD_DRV"), row.vdDrv);
        EXPECT_DOUBLE_EQ(value("amp 0.0", "VD_PRE_DRV"), row.vdPreDrv);
        // The other main amplifier hangs on the same supply, its own
        // switches untouched.
        EXPECT_DOUBLE_EQ(value("amp 1.0", "VDD"), row.vdd);
        // VDD_1 is not compared here, because the vdd1Off row takes it to 0.0 on amp 0.0 alone. No
        // row uses vdd2Off, so VDD_2 is the same on both boards.
        EXPECT_DOUBLE_EQ(value("amp 1.0", "VDD_2"), row.vdd2);
    }
}

TEST_F(PlantLevels, TheSwitchedRailsFollowTheirAmplifiersOutputs)
{
    EXPECT_DOUBLE_EQ(value("amp 0.0", "M5V_ADC_MESS"), 0.0);
    EXPECT_DOUBLE_EQ(value("amp 0.0", "P6V_INT_SWITCHED"), 0.0);
    mainAmp(0, {0, 0, 1, 1});
    after(10ms);
    EXPECT_DOUBLE_EQ(value("amp 0.0", "M5V_ADC_MESS"), 0.0) << "inside the rails' delay";
    after(10ms);
    EXPECT_DOUBLE_EQ(value("amp 0.0", "M5V_ADC_MESS"), -5.0);
    EXPECT_DOUBLE_EQ(value("amp 0.0", "P6V_INT_SWITCHED"), 6.0);
    EXPECT_DOUBLE_EQ(value("amp 1.0", "M5V_ADC_MESS"), 0.0) << "amp 1.0 not switched";
    // Taking back only the third output drops P6V_INT_SWITCHED to 0.0 while the fourth still holds
    // M5V_ADC_MESS at -5.0, so the two rails are switched independently.
    mainAmp(0, {0, 0, 0, 1});
    after(20ms);
    EXPECT_DOUBLE_EQ(value("amp 0.0", "M5V_ADC_MESS"), -5.0);
    EXPECT_DOUBLE_EQ(value("amp 0.0", "P6V_INT_SWITCHED"), 0.0);
    // The preamplifier's rails stand.
    EXPECT_DOUBLE_EQ(value("amp 0.1", "P3V6"), 3.6);
    EXPECT_DOUBLE_EQ(value("amp 0.1", "P5V25"), 5.25);
    EXPECT_DOUBLE_EQ(value("amp 0.1", "P6V_INT"), 6.0);
    EXPECT_DOUBLE_EQ(value("amp 0.1", "M5V"), -5.0);
}

TEST_F(PlantLevels, AThresholdHoldsFromItsValueOn)
{
    struct Row
    {
        double detBias;
        double peak;
    };
    // 1149 still gives 0.3 and 1150 gives 0.6, so the bound is inclusive. The closing 1140, after
    // 4095, shows that the value falls back once the output is below the bound again. The clock is
    // not advanced, so no delay is involved.
    for (const Row& row : {Row{0, 0.3}, Row{1100, 0.3}, Row{1149, 0.3}, Row{1150, 0.6}, Row{4095, 0.6}, Row{1140, 0.3}}) {
        SCOPED_TRACE(row.detBias);
        m_plant.outputs(BoardSlot::amp(0, 1), {{"dac", {0.0, 0.0, row.detBias, 0.0}}});
        EXPECT_DOUBLE_EQ(value("amp 0.1", "RFIN_DET_PK"), row.peak);
    }
}

TEST(PlantRules, TheFirstLevelThatHoldsWinsAndOffIsTheLastHeldLevels)
{
    Scenario scenario;
    scenario.boards = {{BoardSlot::acb(), 1, std::nullopt}, {BoardSlot::pab(0), 1, std::nullopt}};
    // Level 1 needs both outputs, level 2 the first; they leave with their
    // own delays.
    scenario.plant = R"({"rules": [
        {"when": [{"board": "pab 0", "output": "gpio", "index": 0}, {"board": "pab 0", "output": "gpio", "index": 1}],
         "board": "acb", "table": "adc", "channel": "VDD_NT0", "on": 2, "off": -1, "delayMs": 10, "offDelayMs": 30},
        {"when": [{"board": "pab 0", "output": "gpio", "index": 0}],
         "board": "acb", "table": "adc", "channel": "VDD_NT0", "on": 1, "off": -2, "offDelayMs": 50}]})";
    auto clock = std::make_shared<ManualClock>();
    Plant plant(scenario, clock);
    const Signal supply = resolveSignal(scenario.boards, "acb", "adc", "VDD_NT0");
    auto gpio = [&](double a, double b) { plant.outputs(BoardSlot::pab(0), {{"gpio", {a, b, 0.0}}}); };
    EXPECT_EQ(plant.value(supply)->value, -1.0) << "the first rule's off";
    // The second rule has no delayMs, so its value stands at once.
    gpio(1, 0);
    EXPECT_EQ(plant.value(supply)->value, 1.0);
    gpio(1, 1);
    clock->advance(9ms);
    EXPECT_EQ(plant.value(supply)->value, 1.0);
    clock->advance(1ms);
    EXPECT_EQ(plant.value(supply)->value, 2.0);
    // Both rules lose output 0 here. The last level to hold was the first rule's, so its 30 ms and
    // its off value -1 apply, not the second rule's 50 ms and -2: the signal is 2.0 at 29 ms and
    // -1.0 at 30 ms.
    gpio(0, 1);
    clock->advance(29ms);
    EXPECT_EQ(plant.value(supply)->value, 2.0) << "level 1's off delay";
    clock->advance(1ms);
    EXPECT_EQ(plant.value(supply)->value, -1.0) << "level 1's off value";
    // Level 2 has to hold once more before everything goes off; otherwise level 1 would remain the
    // last one held and the result would stay at -1.0.
    gpio(1, 0);
    gpio(0, 0);
    clock->advance(50ms);
    EXPECT_EQ(plant.value(supply)->value, -2.0) << "level 2's off value";
}

} // namespace
} // namespace kxmbsim::plant
