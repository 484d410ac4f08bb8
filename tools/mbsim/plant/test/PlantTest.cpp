// The plant behind the engine on a manual clock, with the CDE unit's
// scenario: what the boards' records carry as the relay, the fans, events
// and faults move the plant, read back from the status messages by offset.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SimFixture.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/models/AcbModel.h"
#include "kxmbsim/models/BuiltinModels.h"
#include "kxmbsim/models/PabModel.h"
#include "kxmbsim/plant/PlantModels.h"

namespace kxmbsim::plant {
namespace {

using namespace std::chrono_literals;
using Direction = FakeShmConnection::Direction;

// The first number indexes the ACB's ADC records, the next three its GPIO records; readings()
// turns them into byte offsets.
constexpr unsigned kVddNt0 = 10;
constexpr unsigned kTachoFan0 = 4;
constexpr unsigned kInterlock0 = 6;
constexpr unsigned kInterlock1 = 7;
// Step of the manual clock, and the spacing of the records the tests expect: 500 ms give 25 of
// them, at 20, 40 and so on up to 500.
constexpr long kPeriodMs = 20;

Scenario unitScenario(const std::string& name)
{
    // An unset or empty KX_BINARY_DIR means the current directory, so the tests must then run from
    // the build's top.
    const char* base = std::getenv("KX_BINARY_DIR");
    return loadScenario(std::string(base != nullptr && *base != '\0' ? base : ".") + "/tools/mbsim/scenarios/" + name +
                        ".json");
}

/// One channel of one record as it went out.
struct Reading
{
    // Taken from the record itself, on the manual clock's scale, not the time of reading it.
    long ms = 0;
    double value = 0.0;
    bool valid = true;
};

// Builds plant, engine and connection on one manual clock. A test calls start(), moves time with
// runTo(), sends commands between two periods and then reads the captured records. A test that
// starts more than once must call TearDown() and set a new clock and m_now = 0 before the next
// start().
class PlantOnTheUnit : public ::testing::Test
{
protected:
    /// The CDE unit, its "plant" member replaced by `plant` when given.
    void start(std::optional<std::string> plant = std::nullopt, bool withPlant = true)
    {
        // With no argument the scenario file's own plant stays. withPlant = false is applied last,
        // so it wins over a given `plant`.
        Scenario scenario = unitScenario("unit-cde");
        if (plant) {
            scenario.plant = *plant;
        }
        if (!withPlant) {
            scenario.plant.reset();
        }
        // The plant gets the same clock as the engine below, so its delays and the records' times
        // run on one scale. The scenario is read here, before it is moved into the options.
        ScenarioModels served = scenarioModels(scenario, m_clock);
        m_plant = served.plant;
        EngineOptions options;
        options.scenario = std::move(scenario);
        options.models = served.models;
        options.clock = m_clock;
        m_engine = std::make_shared<Engine>(std::move(options));
        m_connection = std::make_unique<FakeShmConnection>(m_engine);
        // The handlers do nothing, because the tests read what went out from captured().
        m_connection->initAck([](kxsharedmemory::ReceivedBuffer) {});
        m_connection->initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    }

    // Some tests call this themselves between two runs. GoogleTest's own call afterwards finds
    // empty pointers, and resetting those does nothing.
    void TearDown() override
    {
        m_connection.reset();
        m_engine.reset();
    }

    /// Moves the clock period by period up to `ms` after the start.
    void runTo(long ms)
    {
        // `ms` counts from the start, not from the last call, so a time already reached moves
        // nothing. Only whole periods are taken: from 40, runTo(50) ends at 60.
        while (m_now < ms) {
            m_clock->advance(std::chrono::milliseconds(kPeriodMs));
            m_now += kPeriodMs;
            // The engine gets to finish each period before the clock shows the next one. A failed
            // ASSERT leaves only this helper, not the test that called it.
            ASSERT_TRUE(m_engine->sync());
        }
    }

    void hwAccess(std::vector<std::uint8_t> command)
    {
        ASSERT_TRUE(m_connection->sendCmdBinary(4, command.data(), static_cast<unsigned>(command.size()), 4));
        // The command has to be taken up before the clock moves on. That is why a relay switched
        // after runTo(100) counts as switched at 100 ms.
        ASSERT_TRUE(m_engine->sync());
    }

    /// The PAB's relay (GPIO output 2) through a hardware-access command.
    void pabRelay(bool on)
    {
        auto command = test::commandHeader(kMajorPab, 1, 0, 0, models::PabModel::kCommandSize);
        command.resize(models::PabModel::kCommandSize, 0);
        // From byte 37 on, each output has two bytes: a 1 for the output meant, then its level.
        // Output 2 sits at bytes 41 and 42; the rest of the command stays zero.
        command[37 + 2 * models::PabModel::kRelay] = 1;
        command[37 + 2 * models::PabModel::kRelay + 1] = on ? 1 : 0;
        hwAccess(command);
    }

    /// The ACB's fan supply (GPIO output 10) and speed potentiometer (2).
    void fans(bool on, std::uint32_t speed)
    {
        auto command = test::commandHeader(kMajorAcb, 1, 0, 0, models::AcbModel::kCommandSize);
        command.resize(models::AcbModel::kCommandSize, 0);
        command[37 + 2 * 10] = 1;
        command[37 + 2 * 10 + 1] = on ? 1 : 0;
        // The potentiometer entries start at byte 468 and are 10 bytes long, so number 2 starts at
        // 488. Its first byte is set to 1, and the speed fills bytes 492 to 495 in the host's byte
        // order.
        const std::size_t poti = 468 + 10 * 2;
        command[poti] = 1;
        std::memcpy(&command[poti + 4], &speed, sizeof speed);
        hwAccess(command);
    }

    /// The channel in every record of `dataType` from `board` so far.
    std::vector<Reading> readings(unsigned dataType, const BoardSlot& board, unsigned channel)
    {
        // Everything sent since start() is searched again on each call, so later results contain
        // the earlier ones.
        EXPECT_TRUE(m_engine->sync());
        // Bytes per channel: 7 in an ADC record, 2 in a GPIO record, 5 in the others. ADC channel
        // 10 thus starts at 14 + 70 = 84, with its float at 87.
        const std::size_t entry = dataType == kPvAdc ? 7 : dataType == kPvGpio ? 2 : 5;
        std::vector<Reading> found;
        for (const auto& bytes : m_connection->captured(Direction::Status)) {
            const test::Message m = test::decode(bytes);
            // The record's head takes 14 bytes, with the board's class at 0, its bus at 2, its
            // module at 3 and the time at 6. Only the head's length is checked, so `channel` must
            // be one the record holds.
            if (m.dataType != dataType || m.data.size() < 14 || m.data[0] != board.major || m.data[2] != board.bus ||
                m.data[3] != board.module) {
                continue;
            }
            const std::size_t at = 14 + entry * channel;
            Reading reading;
            reading.ms = static_cast<long>(test::le32(&m.data[6]));
            // Each entry begins with its validity flag. An invalid channel still yields a Reading,
            // so a test can tell it from a record that never came.
            reading.valid = m.data[at] != 0;
            if (dataType == kPvAdc) {
                float value = 0;
                std::memcpy(&value, &m.data[at + 3], sizeof value);
                reading.value = value;
            } else {
                reading.value = m.data[at + 1];
            }
            found.push_back(reading);
        }
        return found;
    }

    std::vector<Reading> vddNt0() { return readings(kPvAdc, BoardSlot::acb(), kVddNt0); }

    // Looks the names up among the plant's boards, so it needs a start() with a plant before it.
    Signal signal(const std::string& board, const std::string& table, const std::string& channel) const
    {
        return resolveSignal(m_plant->boards(), board, table, channel);
    }

    // Shared by the plant and the engine from start() on. Replacing it later reaches neither of
    // them until the next start().
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    // Null when the scenario has no plant.
    std::shared_ptr<Plant> m_plant;
    std::shared_ptr<Engine> m_engine;
    std::unique_ptr<FakeShmConnection> m_connection;
    // How far runTo() has moved m_clock; the two must be reset together.
    long m_now = 0;
};

/// The reading at `ms`; fails the test when there is none.
Reading at(const std::vector<Reading>& readings, long ms)
{
    for (const auto& reading : readings) {
        if (reading.ms == ms) {
            return reading;
        }
    }
    // This failure does not stop the test. The caller goes on with a default reading, which is 0.0
    // and valid, so its own checks may fail or pass on top.
    ADD_FAILURE() << "no record at " << ms << " ms";
    return {};
}

// Switched on at 100 ms, the supply shows from 100 + 60 = 160 ms. Switching off has no delay: the
// record at 400 left before the command, so 420 is the first one back at zero.
TEST_F(PlantOnTheUnit, TheSupplyVoltageFollowsThePabRelayAfterItsDelay)
{
    start();
    runTo(100);
    pabRelay(true);
    runTo(400);
    pabRelay(false);
    runTo(500);

    const auto supply = vddNt0();
    // One record per period, 500 / 20. It also keeps the loop below from passing on too few
    // records.
    ASSERT_EQ(supply.size(), 25u);
    for (const auto& reading : supply) {
        SCOPED_TRACE(reading.ms);
        EXPECT_TRUE(reading.valid);
        if (reading.ms < 160 || reading.ms > 400) {
            EXPECT_EQ(reading.value, 0.0) << "off, or not yet 60 ms on";
        } else {
            EXPECT_GE(reading.value, 20.0);
            EXPECT_LE(reading.value, 24.0);
        }
    }
    // The supply's status lines follow the relay at once.
    const auto powerGood = readings(kPvGpio, BoardSlot::pab(0), models::kPabPowerGood);
    // The record at 100 ms went out before the relay command, so the first one to show the change
    // is at 120.
    EXPECT_EQ(at(powerGood, 100).value, 0.0);
    EXPECT_EQ(at(powerGood, 120).value, 1.0);
    EXPECT_EQ(at(powerGood, 420).value, 0.0);
}

// Runs the same relay sequence five times, each with another rule or fault on the same channel,
// and compares chosen records with worked-out values.
TEST_F(PlantOnTheUnit, EachRuleShapeAndFaultKindShowsInTheRecords)
{
    // The relay goes on at 100 ms; the supply's rule acts 60 ms later.
    const std::string ramp = R"({"rules": [{"when": [{"board": "pab 0", "output": "gpio", "index": 2}],
        "board": "acb", "table": "adc", "channel": "VDD_NT0", "on": 22.0, "delayMs": 60,
        "shape": "ramp", "rampMs": 80}]})";
    const Signal vdd{BoardSlot::acb(), "adc", kVddNt0};
    struct Case
    {
        const char* name;
        std::optional<std::string> plant;
        std::optional<SignalFault> fault;
        /// Time and value; none: the channel goes out invalid.
        std::vector<std::pair<long, std::optional<double>>> expected;
    };
    // The ramp starts at 160 ms and takes 80 ms to 22.0: at 180 it is a quarter through, 5.5, at
    // 200 half, 11.0. The delay fault puts 100 ms on top of the rule's 60, so the step moves from
    // 160 to 260. Stuck and missing already hold at 80 ms, before the relay goes on.
    const std::vector<Case> cases = {
        {"step", std::nullopt, std::nullopt, {{140, 0.0}, {160, 22.0}, {300, 22.0}}},
        {"ramp", ramp, std::nullopt, {{160, 0.0}, {180, 5.5}, {200, 11.0}, {240, 22.0}, {300, 22.0}}},
        {"delay", std::nullopt, SignalFault{vdd, FaultKind::Delay, 100ms, 0.0}, {{240, 0.0}, {260, 22.0}}},
        {"stuck", std::nullopt, SignalFault{vdd, FaultKind::Stuck, 0ms, 18.5}, {{80, 18.5}, {140, 18.5}, {300, 18.5}}},
        {"missing", std::nullopt, SignalFault{vdd, FaultKind::Missing, 0ms, 0.0},
         {{80, std::nullopt}, {300, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new clock must be in place before start(), which hands it to both the plant and the
        // engine.
        m_now = 0;
        m_clock = std::make_shared<ManualClock>();
        start(c.plant);
        runTo(60);
        // Added after the record at 60 ms, so the one at 80 is the first to carry the fault.
        if (c.fault) {
            m_plant->addFault(*c.fault);
        }
        runTo(100);
        pabRelay(true);
        runTo(300);
        const auto supply = vddNt0();
        for (const auto& [ms, value] : c.expected) {
            SCOPED_TRACE(ms);
            const Reading reading = at(supply, ms);
            // For a missing channel only the flag is compared; its value is left open.
            EXPECT_EQ(reading.valid, value.has_value());
            if (value) {
                EXPECT_NEAR(reading.value, *value, 1e-4);
            }
        }
        // Cleared, the rule's value goes out valid again.
        m_plant->clearFaults();
        // By 320 ms the ramp is over (240) and so is the delayed step (260), hence all cases end
        // at 22.0.
        runTo(320);
        EXPECT_EQ(at(vddNt0(), 320).valid, true);
        EXPECT_NEAR(at(vddNt0(), 320).value, 22.0, 1e-4);
        TearDown();
    }
}

TEST_F(PlantOnTheUnit, AnEventActsFromTheFirstRecordAtOrAfterItsTime)
{
    start(R"({"events": [{"atMs": 1200, "board": "acb", "table": "gpio", "channel": "INTERLOCK_GR0_CNTR",
              "value": 0}]})");
    // An event added while running acts alike; 1010 ms lies between two
    // records.
    m_plant->addEvent({1010ms, signal("acb", "gpio", "INTERLOCK_GR1_CNTR"), 0.0});
    runTo(1300);
    // An event due at 1200 ms is in the record of 1200 itself. One due at 1010 misses the record
    // of 1000 and shows at 1020. Before that both inputs read 1.
    for (const auto& [channel, from] : {std::pair{kInterlock0, 1200L}, std::pair{kInterlock1, 1020L}}) {
        SCOPED_TRACE(channel);
        const auto interlock = readings(kPvGpio, BoardSlot::acb(), channel);
        ASSERT_FALSE(interlock.empty());
        for (const auto& reading : interlock) {
            EXPECT_EQ(reading.value, reading.ms < from ? 1.0 : 0.0) << reading.ms << " ms";
        }
    }
}

// Speed 0 set at 500 ms shows at 500 + 300 = 800, speed 180 set at 1000 shows at 1300. Stopping
// needs no spin-down, whether by speed 1023 or by taking the supply away.
TEST_F(PlantOnTheUnit, TachosFollowTheFansAfterTheirSpinUpAndStopWithThem)
{
    // The potentiometer runs from full speed (0) down to stopped (1023).
    start();
    runTo(100);
    fans(true, 1023);
    runTo(500);
    fans(true, 0);
    runTo(900);
    fans(true, 1023);
    runTo(1000);
    fans(true, 180);
    runTo(1400);
    fans(false, 180);
    runTo(1460);
    const auto tacho = readings(kPvGpio, BoardSlot::acb(), kTachoFan0);
    ASSERT_FALSE(tacho.empty());
    for (const auto& reading : tacho) {
        // The ends 900 and 1400 still count as running, because those records went out before the
        // command that stops the fans.
        const bool running = (reading.ms >= 800 && reading.ms <= 900) || (reading.ms >= 1300 && reading.ms <= 1400);
        EXPECT_EQ(reading.value, running ? 1.0 : 0.0) << reading.ms << " ms: 1023 keeps the fans still, spin-up 300 ms";
    }
}

// The value set at 40 ms goes out from 60 on. The relay's switch at 100 does not touch it yet; it
// gives way at 160, when the rule's delay is over.
TEST_F(PlantOnTheUnit, ValuesSetByHandHoldUntilTheRuleMovesThemAgain)
{
    start();
    runTo(40);
    m_plant->set(signal("acb", "adc", "VDD_NT0"), 12.5);
    m_plant->set(signal("amp 0.0", "adc", "M5V_ADC_MESS"), -3.0);
    runTo(100);
    EXPECT_NEAR(at(vddNt0(), 60).value, 12.5, 1e-4);
    EXPECT_NEAR(at(readings(kPvAdc, BoardSlot::amp(0, 0), 12), 60).value, -3.0, 1e-4);
    pabRelay(true);
    runTo(200);
    EXPECT_NEAR(at(vddNt0(), 140).value, 12.5, 1e-4);
    EXPECT_NEAR(at(vddNt0(), 160).value, 22.0, 1e-4);
}

// Looks at the first record only, with the relay never switched on. The two VDD windows are
// therefore 0 to 0 and ask for exactly zero.
TEST_F(PlantOnTheUnit, TheBuiltInCouplingKeepsTheAcbInputsQuietAndItsRailsInTheirWindows)
{
    start();
    runTo(20);
    struct Window
    {
        const char* channel;
        double lower;
        double upper;
    };
    for (const Window& w : {Window{"P5V", 4.5, 5.5}, Window{"P5V_FPGA", 4.5, 5.5}, Window{"P3V5", 3.3, 3.7},
                            Window{"P12V_SWITCHED", 10.5, 13.0}, Window{"P6V", 5.5, 6.5},
                            Window{"P1V8_PL", 1.6, 2.0}, Window{"M6V", -6.5, -5.5}, Window{"TEMP_ACB", -40.0, 100.0},
                            Window{"VDD_NT0", 0.0, 0.0}, Window{"VDD_NT1", 0.0, 0.0}}) {
        SCOPED_TRACE(w.channel);
        // The channel number comes from the name, so the table above holds no offsets.
        const Reading reading = at(readings(kPvAdc, BoardSlot::acb(), signal("acb", "adc", w.channel).channel), 20);
        EXPECT_GE(reading.value, w.lower);
        EXPECT_LE(reading.value, w.upper);
    }
    struct Level
    {
        const char* channel;
        double value;
    };
    for (const Level& l : {Level{"INTERLOCK_GR0_CNTR", 1}, Level{"INTERLOCK_GR1_CNTR", 1},
                           Level{"OPERATE_STANDBY_CONT", 1}, Level{"MUTE_ENABLE_CONT", 0},
                           Level{"EXCREG_ERRORSTATE_ACTIV", 0}, Level{"EXCREG_RF_INHIBIT_MOD", 0},
                           Level{"TACHO_FAN_0", 0}, Level{"TACHO_FAN_1", 0}}) {
        SCOPED_TRACE(l.channel);
        EXPECT_EQ(at(readings(kPvGpio, BoardSlot::acb(), signal("acb", "gpio", l.channel).channel), 20).value,
                  l.value);
    }
}

TEST_F(PlantOnTheUnit, TheAbOptionMovesTheSupplyIntoItsOwnWindow)
{
    start(R"({"options": {"ab": true, "supplyDelayMs": 40}})");
    // Switched before the first period, at 0 ms, so the option's delay of 40 ms falls exactly on
    // the second record.
    pabRelay(true);
    runTo(60);
    EXPECT_EQ(at(vddNt0(), 20).value, 0.0);
    const double on = at(vddNt0(), 40).value;
    EXPECT_GE(on, 35.1);
    EXPECT_LE(on, 45.7);
}

TEST_F(PlantOnTheUnit, ALatchingSwitchPortKeepsThePositionOfTheLastPulseAndSendsItAtOnce)
{
    start(R"({"options": {"switchPorts": ["latching", "mirrored"]}})");
    // Gives each port some records first, since last() takes the newest one and needs at least one
    // to be there.
    runTo(40);
    // The ACB's swSetGPIO: "<port> <output> <0|1>".
    const auto swSetGpio = [this](const std::string& args) {
        ASSERT_TRUE(m_connection->sendCmd("#76 " + args, 4));
        ASSERT_TRUE(m_engine->sync());
    };
    const BoardSlot latching{models::kMajorSwitch, 0, 0};
    const BoardSlot mirrored{models::kMajorSwitch, 1, 0};
    const auto last = [this](const BoardSlot& port) {
        return std::vector<double>{readings(kPvGpio, port, 0).back().value, readings(kPvGpio, port, 1).back().value};
    };
    // Both ports have had the same number of periodic records so far. Any growth while the clock
    // stands still comes from a change.
    const std::size_t streamed = readings(kPvGpio, mirrored, 0).size();
    ASSERT_EQ(readings(kPvGpio, latching, 0).size(), streamed);

    // One pulse per port on output 1: on, then off again.
    for (const char* port : {"0", "1"}) {
        swSetGpio(std::string(port) + " 1 1");
        swSetGpio(std::string(port) + " 1 0");
    }
    // No time passed: only the latching port's records went out, at each
    // change, and the last one still shows the position of the pulse.
    EXPECT_GT(readings(kPvGpio, latching, 0).size(), streamed);
    EXPECT_EQ(readings(kPvGpio, mirrored, 0).size(), streamed);
    EXPECT_EQ(last(latching), (std::vector<double>{0, 1}));
    // The next periodic record keeps the pulse's position on the latching port, while the mirrored
    // one shows its outputs as they are now, both off.
    runTo(60);
    EXPECT_EQ(last(latching), (std::vector<double>{0, 1}));
    EXPECT_EQ(last(mirrored), (std::vector<double>{0, 0}));

    // A pulse on the other output moves the position over, from channel 1 to channel 0.
    swSetGpio("0 0 1");
    EXPECT_EQ(last(latching), (std::vector<double>{1, 0}));
    swSetGpio("0 0 0");
    swSetGpio("0 1 0");
    EXPECT_EQ(last(latching), (std::vector<double>{1, 0})) << "an output going off moves nothing";
}

TEST_F(PlantOnTheUnit, ASeededNoiseRepeatsAndStaysInsideItsAmplitude)
{
    // Each run gets a new clock and a new plant with the same seed, so nothing is carried over but
    // the seed. The readings are taken before TearDown() drops the connection that holds them.
    auto run = [&] {
        m_now = 0;
        m_clock = std::make_shared<ManualClock>();
        start(R"({"options": {"noise": {"seed": 7, "amplitude": 0.05}}})");
        runTo(200);
        auto temperatures = readings(kPvAdc, BoardSlot::acb(), 7);
        TearDown();
        return temperatures;
    };
    const auto first = run();
    const auto second = run();
    ASSERT_EQ(first.size(), second.size());
    bool moved = false;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].value, second[i].value);
        // With an amplitude of 0.05 around 35.0, readings lie between 34.95 and 35.05.
        EXPECT_NEAR(first[i].value, 35.0, 0.05);
        moved = moved || first[i].value != 35.0f;
    }
    // Without this check, a noise that is not applied at all would pass the others too.
    EXPECT_TRUE(moved);
}

// Compares two engines message by message: one served by scenarioModels() without a plant, one
// given builtinModels() directly. Both take the same scenario file over the same 100 ms.
TEST_F(PlantOnTheUnit, AScenarioWithoutPlantGivesTheRecordsOfTheBuiltInModels)
{
    start(std::nullopt, false);
    EXPECT_EQ(m_plant, nullptr);
    runTo(100);
    // Held as a copy, because TearDown() drops the connection before the second run.
    const auto withoutPlant = m_connection->captured(Direction::Status);
    TearDown();

    m_now = 0;
    m_clock = std::make_shared<ManualClock>();
    Scenario scenario = unitScenario("unit-cde");
    scenario.plant.reset();
    EngineOptions options;
    options.scenario = std::move(scenario);
    options.models = builtinModels();
    options.clock = m_clock;
    m_engine = std::make_shared<Engine>(std::move(options));
    m_connection = std::make_unique<FakeShmConnection>(m_engine);
    m_connection->initAck([](kxsharedmemory::ReceivedBuffer) {});
    m_connection->initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    runTo(100);
    const auto builtIn = m_connection->captured(Direction::Status);
    // Has to stop the test on a difference, as the loop indexes both lists by the length of one.
    ASSERT_EQ(withoutPlant.size(), builtIn.size());
    for (std::size_t i = 0; i < builtIn.size(); ++i) {
        EXPECT_TRUE(withoutPlant[i] == builtIn[i]) << "status message " << i;
    }
}

} // namespace
} // namespace kxmbsim::plant
