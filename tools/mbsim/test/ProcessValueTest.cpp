/*
 * Pins the byte layout of the status messages an engine emits: process-value records, transistor
 * reports and log texts. The fixture starts an engine from the demo scenario; a test then changes
 * values through control calls or a binary command, emits, and reads the collected messages back
 * at fixed little-endian offsets. Time comes from a manual clock, so timestamps and delays are
 * exact. The last test builds its own engine and feeds its records to the link's interpreter.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "SimFixture.h"
#include "kxsharedmemory/PvInterpreter.h"

using namespace kxmbsim;
using namespace kxmbsim::test;
using namespace std::chrono_literals;

namespace {

const BoardSlot kDemo = BoardSlot::amp(1, 2);

float floatAt(const std::vector<std::uint8_t>& data, std::size_t at)
{
    // Copies the bits instead of casting the pointer: floats sit at offsets such as 14 + 3 = 17,
    // where a direct float access could be misaligned and would break the aliasing rules.
    const std::uint32_t bits = le32(&data[at]);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class ProcessValues : public SimFixture
{
protected:
    void SetUp() override
    {
        Scenario scenario = demoScenario();
        // Has to be in the scenario before start() takes it over. Channel 2 then holds 31.5
        // without a control call.
        scenario.processValues.push_back({kDemo, "adc", 2, {31.5, 0x01f8, true}});
        start(std::move(scenario));
    }
};

// A record is a 14-byte header, one entry per channel and 4 closing bytes: 14 + 4 * 7 + 4 = 46 for
// the four ADC channels, 14 + 4 * 2 + 4 = 26 for the GPIO ones, whose entries are just a valid
// byte and a value byte.
TEST_F(ProcessValues, RecordsFollowTheModelsChannelTable)
{
    m_engine->setProcessValue(kDemo, "adc", 1, {0.75, 0x0180, true});
    m_clock->advance(1234ms);
    m_engine->emitProcessValues();
    const auto status = statusMessages();
    ASSERT_EQ(status.size(), 2u) << "the ACB has no model, the demo two tables";

    const Message& adc = status[0];
    EXPECT_EQ(adc.channel, 0u);
    EXPECT_EQ(adc.dataType, 1u);
    EXPECT_EQ(adc.part, 1u);
    EXPECT_EQ(adc.partSum, 1u);
    ASSERT_EQ(adc.dataSize, 14u + 4 * 7 + 4);
    EXPECT_EQ(adc.data[0], kMajorAmp);
    EXPECT_EQ(adc.data[1], kDemoType);
    EXPECT_EQ(adc.data[2], 1u) << "port = bus";
    EXPECT_EQ(adc.data[3], 2u) << "addr = module";
    EXPECT_EQ(le16(&adc.data[4]), 4u) << "maxChNum";
    EXPECT_EQ(le32(&adc.data[6]), 1234u) << "milliseconds on the engine's clock";
    struct Entry
    {
        unsigned valid;
        unsigned raw;
        float value;
    };
    // Channel 0 is set neither by the fixture nor here, 1 comes from setProcessValue above, 2 from
    // the fixture's scenario, and 3 gets no value in this test, so it goes out as invalid with
    // zeros.
    const Entry expected[] = {{1, 0x0af0, 28.0f}, {1, 0x0180, 0.75f}, {1, 0x01f8, 31.5f}, {0, 0, 0.0f}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // An entry is a valid byte, a 16-bit raw value and a 32-bit float: channel 2 starts at 28,
        // its raw value at 29, its float at 31.
        const std::size_t at = 14 + 7 * i;
        EXPECT_EQ(adc.data[at], expected[i].valid);
        EXPECT_EQ(le16(&adc.data[at + 1]), expected[i].raw);
        EXPECT_EQ(floatAt(adc.data, at + 3), expected[i].value);
    }
    EXPECT_EQ(std::vector<std::uint8_t>(adc.data.end() - 4, adc.data.end()), std::vector<std::uint8_t>(4, 0));

    const Message& gpio = status[1];
    EXPECT_EQ(gpio.dataType, 2u);
    ASSERT_EQ(gpio.dataSize, 14u + 4 * 2 + 4);
    // The counter moves per record, not per emission: both tables left in one emitProcessValues
    // call.
    EXPECT_EQ(le32(&gpio.data[10]), le32(&adc.data[10]) + 1) << "tick count";
    EXPECT_NE(gpio.msgCnt, adc.msgCnt);
}

TEST_F(ProcessValues, HardwareAccessReachesTheRecordsThroughTheModel)
{
    std::vector<std::uint8_t> command = commandHeader(kMajorAmp, kDemoType, 1, 2, kDemoCommandSize);
    command.resize(kDemoCommandSize, 0);
    // Channel 3's byte pair lies at 37 + 6 = 43 and 44. The other pairs stay 0, and their channels
    // must still read 0 in the record.
    command[37 + 2 * 3] = 1;
    command[37 + 2 * 3 + 1] = 1;
    sendBinary(4, command);
    // Without this wait the emission could overtake the command and show channel 3 as it was
    // before.
    ASSERT_TRUE(m_engine->sync()) << "served before the emission below";
    m_engine->emitProcessValues(kDemo);
    const auto status = statusMessages();
    ASSERT_EQ(status.size(), 2u);
    const Message& gpio = status[1];
    for (unsigned c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(gpio.data[14 + 2 * c], 1u) << "valid";
        EXPECT_EQ(gpio.data[14 + 2 * c + 1], c == 3 ? 1u : 0u);
    }
    EXPECT_EQ(m_engine->processValue(kDemo, "gpio", 3).value, 1.0);
}

TEST_F(ProcessValues, TransistorReportsFollowTheLayout)
{
    TransistorReportSpec spec;
    spec.transistors = {4};
    spec.set = 2;
    spec.opMode = 11;
    spec.currState = 2;
    spec.results = 1;
    spec.addVals = {1.5f, -2.0f, 0.25f};
    spec.delay = 30ms;
    m_engine->emitTransistorReports(kDemo, spec);
    // The delay counts on the manual clock, so the report is not due until that clock has moved 30
    // ms, however long the test itself takes.
    EXPECT_TRUE(statusMessages().empty());
    m_clock->advance(30ms);
    const auto status = statusMessages();
    ASSERT_EQ(status.size(), 1u);
    const auto& r = status[0].data;
    EXPECT_EQ(status[0].dataType, 5u);
    // Twelve header bytes, the transistor and set bytes at 12 and 13, three 32-bit words from 14,
    // three floats from 26 and 4 more bytes make 42.
    ASSERT_EQ(r.size(), 42u);
    EXPECT_EQ((std::vector<unsigned>{r[0], r[1], r[2], r[3]}), (std::vector<unsigned>{kMajorAmp, kDemoType, 1, 2}));
    EXPECT_EQ(r[12], 4u);
    EXPECT_EQ(r[13], 2u);
    EXPECT_EQ(le32(&r[14]), 11u);
    EXPECT_EQ(le32(&r[18]), 2u);
    EXPECT_EQ(le32(&r[22]), 1u);
    EXPECT_EQ(floatAt(r, 26), 1.5f);
    EXPECT_EQ(floatAt(r, 30), -2.0f);
    EXPECT_EQ(floatAt(r, 34), 0.25f);
}

TEST_F(ProcessValues, LogTextGetsItsLineEndAndComesInParts)
{
    m_engine->emitLogText("short");
    m_engine->emitLogText("ends\r\n");
    m_engine->emitLogText(std::string(1500, 'L'), {10});
    const auto status = statusMessages();
    ASSERT_EQ(status.size(), 5u);
    EXPECT_EQ(joinedText({status[0]}), "short\r\n");
    EXPECT_EQ(joinedText({status[1]}), "ends\r\n");
    EXPECT_EQ(status[2].dataSize, 10u);
    // The list fixes the size of the first part only; what follows is cut at 1015 bytes. With the
    // added line end, 1502 = 10 + 1015 + 477.
    EXPECT_EQ(status[3].dataSize, 1015u);
    EXPECT_EQ(status[4].dataSize, 1502u - 1025);
    EXPECT_EQ(status[4].part, 3u);
    EXPECT_EQ(status[4].partSum, 3u);
    EXPECT_EQ(status[2].msgCnt, status[4].msgCnt);
    std::string longText(1500, 'L');
    longText.append("\r\n");
    EXPECT_EQ(joinedText({status[2], status[3], status[4]}), longText);
}

TEST_F(ProcessValues, ControlCallsNamingWhatDoesNotExistThrow)
{
    const auto messageOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const tarvel::system::LogicError& e) {
            return tarvel::system::extractErrorMessage(e);
        }
        return std::string("no LogicError");
    };
    // Channels count from 0, so index 4 would need a fifth one; the message names that count, not
    // the index.
    EXPECT_EQ(messageOf([&] { m_engine->setProcessValue(kDemo, "adc", 4, {}); }),
              "amp 1.2 table \"adc\" has 4 channels, not 5");
    EXPECT_EQ(messageOf([&] { m_engine->setProcessValue(kDemo, "volts", 0, {}); }),
              "amp 1.2 has no process-value table \"volts\"");
    EXPECT_EQ(messageOf([&] { m_engine->emitProcessValues(BoardSlot::amp(3, 3)); }), "no board at amp 3.3");
    EXPECT_EQ(messageOf([&] { m_engine->withModel<DemoBoardModel>(BoardSlot::acb(), [](DemoBoardModel&) {}); }),
              "acb has no model");
}

/// A model with nothing but tables, keyed as the link's records are.
class TableModel : public IBoardModel
{
public:
    explicit TableModel(std::vector<PvTable> tables) : m_tables(std::move(tables)) {}
    std::size_t eepromSize() const override { return 512; }
    std::size_t hwAccessSize() const override { return 0; }
    bool hwAccess(std::span<const std::uint8_t>, IBoardContext&) override { return false; }
    std::vector<PvTable> pvTables() const override { return m_tables; }

private:
    std::vector<PvTable> m_tables;
};

// Neighbouring channels differ in value and raw word, so a shifted entry shows up. Channels 2, 5,
// 8 and so on are invalid but keep their numbers: ramp(11, 0.5) ends with 10.5, raw 0x10a, valid
// because 10 % 3 is 1.
std::vector<ChannelValue> ramp(std::size_t count, double start)
{
    std::vector<ChannelValue> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back({start + static_cast<double>(i), static_cast<std::uint16_t>(0x100 + i), i % 3 != 2});
    }
    return values;
}

// The engine writes its records from the layouts itself; the link's
// interpreter reading them back the same is the check that both sides
// agree.
TEST(RecordsAndTheLinksInterpreter, Agree)
{
    auto registry = std::make_shared<BoardModelRegistry>();
    registry->add(kMajorPd, 1, [](const BoardSlot&, unsigned) {
        return std::make_unique<TableModel>(std::vector<PvTable>{{"adc", kPvAdc, ramp(11, 0.5), {}, {}, {}, {}}});
    });
    registry->add(kMajorPab, 1, [](const BoardSlot&, unsigned) {
        return std::make_unique<TableModel>(std::vector<PvTable>{{"gpio", kPvGpio, ramp(2, 0), {}, {}, {}, {}}});
    });
    registry->add(kMajorAcb, 1, [](const BoardSlot&, unsigned) {
        // Starting at 70000 puts the register values beyond 16 bits, so a record that cut them
        // would read back wrong. The second table's trailing values go into its record's header,
        // read back below as hardware major 5 and port 1.
        return std::make_unique<TableModel>(std::vector<PvTable>{
            {"register", kPvRegister, ramp(8, 70000), {}, {}, {}, {}},
            {"switch1", kPvGpio, ramp(2, 1), 5u, 1u, 1u, 0u},
        });
    });
    EngineOptions options;
    // No model is registered for the amp, so it adds no process-value record; it is here to send
    // the transistor report.
    options.scenario.boards = {{BoardSlot::acb(), 1, std::nullopt},
                               {BoardSlot::pab(1), 1, std::nullopt},
                               {BoardSlot::pd(1, 0), 1, std::nullopt},
                               {BoardSlot::amp(2, 3), 4, std::nullopt}};
    options.models = registry;
    options.clock = std::make_shared<ManualClock>();
    auto engine = std::make_shared<Engine>(std::move(options));
    FakeShmConnection connection(engine);
    kxsharedmemory::PvInterpreter interpreter;
    std::vector<bool> interpreted;
    connection.initAck([](kxsharedmemory::ReceivedBuffer) {});
    connection.initPvAndStart([&](kxsharedmemory::ReceivedBuffer b) { interpreted.push_back(interpreter.pv(b)); });

    engine->emitProcessValues();
    TransistorReportSpec spec;
    spec.transistors = {7};
    spec.opMode = 9;
    spec.addVals = {0.125f, 0, 0};
    engine->emitTransistorReports(BoardSlot::amp(2, 3), spec);
    engine->emitLogText("MB ready", {3});
    ASSERT_TRUE(engine->sync());
    // Four process-value records (one each from the PD and PAB boards, two from the ACB), one
    // transistor report and two log parts: "MB ready" with its line end has 10 characters, split 3
    // + 7.
    EXPECT_EQ(interpreted, std::vector<bool>(7, true));

    const auto pd = interpreter.adcPdCde.value();
    EXPECT_EQ(pd.header.port, 1u);
    EXPECT_EQ(pd.header.addr, 0u);
    EXPECT_EQ(pd.header.maxChNum, 11u);
    for (std::size_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pd.entries[i].valid, i % 3 != 2 ? 1u : 0u);
        EXPECT_EQ(pd.entries[i].hexVal, 0x100 + i);
        EXPECT_EQ(pd.entries[i].value, 0.5f + static_cast<float>(i));
    }
    const auto pab = interpreter.gpioPab.value();
    EXPECT_EQ(pab.header.port, 1u);
    EXPECT_EQ(pab.entries[1].value, 1u);
    EXPECT_EQ(pab.entries[0].value, 0u);
    const auto registers = interpreter.registerAcbx.value();
    EXPECT_EQ(registers.entries[7].value, 70007u);
    EXPECT_EQ(registers.entries[2].valid, 0u);
    const auto sw = interpreter.gpioAcbxSwitch.value();
    EXPECT_EQ(sw.header.hwMajor, 5u);
    EXPECT_EQ(sw.header.port, 1u);
    EXPECT_EQ(sw.entries[0].value, 1u);
    const auto report = interpreter.transistorStates.value();
    EXPECT_EQ(report.header.port, 2u);
    EXPECT_EQ(report.header.addr, 3u);
    EXPECT_EQ(report.content.transistor, 7u);
    EXPECT_EQ(report.content.opMode, 9u);
    // The spec above sets neither field, so 3 and 2 are what a report carries by default.
    EXPECT_EQ(report.content.currState, 3u);
    EXPECT_EQ(report.content.results, 2u);
    EXPECT_EQ(report.content.addVals[0], 0.125f);
    EXPECT_EQ(interpreter.logMessage.value(), "MB ready\r\n");
}

} // namespace
