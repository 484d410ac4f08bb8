/*
 * Feeds raw messages to PvInterpreter and checks the typed records, joined log texts and refusals
 * that come out. One table of record kinds supplies the slots the fixture connects as well as the
 * sizes and keys the tests expect. Slots run inside pv() and store what they receive, so a test
 * can compare right after the call. Log text and the limiter for unknown types keep state between
 * calls, so the order of messages matters in their tests.
 */
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Occurrences.h"

#include "MessageBytes.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace kxsharedmemory;
using kxsharedmemory::test::occurrences;
using kxsharedmemory::test::le16;
using kxsharedmemory::test::MessageFields;
using kxsharedmemory::test::messageBytes;
using kxsharedmemory::test::textMessage;
using tarvel::system::test::LoggingFixture;
using Bytes = std::vector<unsigned char>;

namespace {

/// The record bytes each value emitted, by value name.
using Emitted = std::map<std::string, std::vector<Bytes>>;

/// One record kind: its value, data type, keys and size.
struct RecordCase
{
    std::string name;
    unsigned dataType;
    std::vector<MsgKey> keys;
    std::size_t size;
    // Hides the record type behind one signature, so kinds with different structs fit in one
    // vector. The caller has to disconnect what it returns.
    std::function<boost::signals2::connection(PvInterpreter&, Emitted&)> record;
};

template <typename T>
RecordCase recordCase(std::string name, unsigned dataType, std::vector<MsgKey> keys, std::size_t size,
                      PvValue<T> PvInterpreter::*member)
{
    // name is captured by copy, here and again in the slot, so moving the parameter away in the
    // return below does not affect them. emitted is held by reference and has to outlive the
    // connection.
    auto record = [name, member](PvInterpreter& interpreter, Emitted& emitted) {
        return (interpreter.*member).connect([name, &emitted](const T& value) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&value); // the record's bytes as emitted
            emitted[name].emplace_back(bytes, bytes + sizeof(T));
        });
    };
    return {std::move(name), dataType, std::move(keys), size, record};
}

// Sizes are literals and not sizeof, so a changed struct layout fails the comparison.
// adcMainAmpFg, for example, has 57 entries of 7 bytes from offset 14, which end at 413, and 4
// more bytes make 417.
const std::vector<RecordCase>& recordCases()
{
    static const std::vector<RecordCase> cases = {
        recordCase("adcAcbx", 1, {{1, 1}}, 179, &PvInterpreter::adcAcbx),
        recordCase("adcPreAmpCde", 1, {{3, 3}}, 123, &PvInterpreter::adcPreAmpCde),
        recordCase("adcMainAmpCde", 1, {{3, 4}}, 354, &PvInterpreter::adcMainAmpCde),
        recordCase("adcPreAmpFg", 1, {{3, 5}, {3, 6}}, 186, &PvInterpreter::adcPreAmpFg),
        recordCase("adcMainAmpFg", 1, {{3, 7}}, 417, &PvInterpreter::adcMainAmpFg),
        recordCase("adcPdCde", 1, {{4, 1}, {4, 2}}, 95, &PvInterpreter::adcPdCde),
        recordCase("adcPdFg", 1, {{4, 3}}, 102, &PvInterpreter::adcPdFg),
        recordCase("gpioAcbx", 2, {{1, 1}}, 156, &PvInterpreter::gpioAcbx),
        recordCase("gpioPab", 2, {{2, 1}, {2, 2}, {2, 3}}, 22, &PvInterpreter::gpioPab),
        recordCase("gpioPreAmpCde", 2, {{3, 3}}, 34, &PvInterpreter::gpioPreAmpCde),
        recordCase("gpioMainAmpCde", 2, {{3, 4}}, 22, &PvInterpreter::gpioMainAmpCde),
        recordCase("gpioPreAmpFg", 2, {{3, 5}, {3, 6}}, 32, &PvInterpreter::gpioPreAmpFg),
        recordCase("gpioMainAmpFg", 2, {{3, 7}}, 26, &PvInterpreter::gpioMainAmpFg),
        recordCase("gpioPdCde", 2, {{4, 1}, {4, 2}}, 20, &PvInterpreter::gpioPdCde),
        recordCase("gpioPdFg", 2, {{4, 3}}, 20, &PvInterpreter::gpioPdFg),
        recordCase("gpioAcbxSwitch", 2, {{5, 1}}, 22, &PvInterpreter::gpioAcbxSwitch),
        recordCase("registerAcbx", 3, {{1, 1}}, 58, &PvInterpreter::registerAcbx),
        recordCase("transistorStates", 5, {{3, 4}, {3, 7}}, 42, &PvInterpreter::transistorStates),
    };
    return cases;
}

/// Data of 1,015 distinct-looking bytes starting with the key. dataSize and
/// maxChNum are small on purpose: the records do not look at them.
Bytes patternData(MsgKey key, unsigned seed)
{
    Bytes data(1015);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // 37 is odd, so the low bytes run through all 256 values before they repeat, and a record
        // copied from a slightly shifted offset differs. With seed 2, i = 7 gives 261, stored as
        // 5.
        data[i] = static_cast<unsigned char>(i * 37 + seed);
    }
    data[0] = static_cast<unsigned char>(key.first);
    data[1] = static_cast<unsigned char>(key.second);
    data[4] = 1;
    data[5] = 0;
    return data;
}

// dataSize defaults to 2, just the key, while the message still carries all the data passed in: a
// 9-byte header and 1015 data bytes fill the 1024.
std::array<unsigned char, 1024> pvMessage(unsigned dataType, const Bytes& data, unsigned dataSize = 2)
{
    MessageFields fields;
    fields.dataType = dataType;
    fields.dataSize = dataSize;
    return messageBytes(fields, data);
}

/// A field of a packed record as a plain value (gtest takes references).
template <typename T>
T field(T value)
{
    return value;
}

// Copies bytes instead of writing through a float pointer, because packed offsets need not be
// aligned: 26 below, or 406 + 3 = 409 in an ADC entry. The caller must leave four bytes of room
// from offset.
void putFloat(Bytes& data, std::size_t offset, float value)
{
    std::memcpy(&data[offset], &value, sizeof(value)); // IEEE-754, little-endian like the peer
}

/// An interpreter with a recording slot on each of its 19 values.
class PvInterpreterTest : public ::testing::Test
{
protected:
    PvInterpreterTest()
    {
        for (const RecordCase& c : recordCases()) {
            connections.push_back(c.record(interpreter, emitted));
        }
        connections.push_back(interpreter.logMessage.connect([this](const std::string& text) { texts.push_back(text); }));
    }

    ~PvInterpreterTest() override
    {
        // A signals2 connection object does not disconnect when it is destroyed. Disconnecting
        // here, before the members go, keeps interpreter from holding slots that refer to
        // destroyed containers.
        for (auto& connection : connections) {
            connection.disconnect();
        }
    }

    std::size_t emissions() const
    {
        // Counts across all values, so a test that expects one emission also proves that no other
        // value fired.
        std::size_t n = texts.size();
        for (const auto& [name, records] : emitted) {
            n += records.size();
        }
        return n;
    }

    void clear()
    {
        emitted.clear();
        texts.clear();
    }

    LoggingFixture logs;
    PvInterpreter interpreter;
    Emitted emitted;
    std::vector<std::string> texts;
    std::vector<boost::signals2::connection> connections;
};

TEST_F(PvInterpreterTest, EveryRecordKindTakesItsSizeFromTheStartOfTheDataUnderEachOfItsKeys)
{
    unsigned seed = 1;
    for (const RecordCase& c : recordCases()) {
        for (const MsgKey& key : c.keys) {
            SCOPED_TRACE(c.name + " key (" + std::to_string(key.first) + ", " + std::to_string(key.second) + ")");
            clear();
            // The seed changes with each key, so a record left over from the previous message
            // cannot pass as the new one.
            const Bytes data = patternData(key, ++seed);
            EXPECT_TRUE(interpreter.pv(pvMessage(c.dataType, data)));
            ASSERT_EQ(emissions(), 1u);
            ASSERT_EQ(emitted[c.name].size(), 1u);
            EXPECT_EQ(emitted[c.name][0], Bytes(data.begin(), data.begin() + static_cast<long>(c.size)));
        }
    }
}

TEST_F(PvInterpreterTest, EachDataTypeDispatchesExactlyTheKeysOfItsRecordKinds)
{
    std::map<unsigned, std::set<MsgKey>> expected;
    for (const RecordCase& c : recordCases()) {
        expected[c.dataType].insert(c.keys.begin(), c.keys.end());
    }
    // A kind added to the table changes these counts too. Two kinds of one data type that shared a
    // key would lower them, since the set keeps one copy.
    EXPECT_EQ(expected[1].size(), 9u);
    EXPECT_EQ(expected[2].size(), 13u);
    EXPECT_EQ(expected[3].size(), 1u);
    EXPECT_EQ(expected[4].size(), 0u);
    EXPECT_EQ(expected[5].size(), 2u);

    // Tries 5 * 8 * 9 = 360 combinations, from 0 to past the highest known major 5 and minor 7.
    // expected[4] is an empty set, so type 4 has to be refused under each key.
    for (unsigned type = 1; type <= 5; ++type) {
        for (unsigned major = 0; major < 8; ++major) {
            for (unsigned minor = 0; minor < 9; ++minor) {
                SCOPED_TRACE("type " + std::to_string(type) + " key (" + std::to_string(major) + ", " +
                             std::to_string(minor) + ")");
                clear();
                const bool known = expected[type].count({major, minor}) != 0;
                EXPECT_EQ(interpreter.pv(pvMessage(type, patternData({major, minor}, 3))), known);
                EXPECT_EQ(emissions(), known ? 1u : 0u);
            }
        }
    }
    // Type 4 and unknown keys are refused silently.
    EXPECT_EQ(logs.output().find("libKxVTxSharedMemory"), std::string::npos) << logs.output();
}

TEST_F(PvInterpreterTest, EntryIStartsAtOffset14PlusITimesTheEntrySize)
{
    // Last ADC entry of the FG main amplifier, with the header's fields.
    Bytes adc(1015, 0);
    // The key is in bytes 0 and 1, port in 2, addr in 3, maxChNum in 4 and 5, timestamp in 6 to 9
    // and tickCnt in 10 and 11. Numbers have their low byte first, so 0x01 0x02 reads as 0x0201.
    adc[0] = 3;
    adc[1] = 7;
    adc[2] = 2;
    adc[3] = 3;
    adc[4] = 57;
    adc[6] = 0x78, adc[7] = 0x56, adc[8] = 0x34, adc[9] = 0x12;
    adc[10] = 0x01, adc[11] = 0x02;
    // 14 + 56 * 7 = 406. An entry is a valid byte, two bytes of hexVal and a four-byte float, so
    // this one takes 406 to 412.
    const std::size_t last = 14 + 56 * 7;
    adc[last] = 1;
    adc[last + 1] = 0x34;
    adc[last + 2] = 0x12;
    putFloat(adc, last + 3, 2.5f);
    ASSERT_TRUE(interpreter.pv(pvMessage(1, adc)));
    const adcpv::MainAmpFg amp = interpreter.adcMainAmpFg.value();
    EXPECT_EQ(amp.header.port, 2u);
    EXPECT_EQ(amp.header.addr, 3u);
    EXPECT_EQ(field(amp.header.maxChNum), 57u);
    EXPECT_EQ(field(amp.header.timestamp), 0x12345678u);
    EXPECT_EQ(field(amp.header.tickCnt), 0x0201u);
    EXPECT_EQ(amp.entries[56].valid, 1u);
    EXPECT_EQ(field(amp.entries[56].hexVal), 0x1234u);
    EXPECT_EQ(field(amp.entries[56].value), 2.5f);
    EXPECT_EQ(amp.entries[55].valid, 0u);

    // Last GPIO entry of the ACB.
    Bytes gpio(1015, 0);
    gpio[0] = 1;
    gpio[1] = 1;
    gpio[14 + 68 * 2] = 1;
    gpio[14 + 68 * 2 + 1] = 1;
    ASSERT_TRUE(interpreter.pv(pvMessage(2, gpio)));
    EXPECT_EQ(interpreter.gpioAcbx.value().entries[68].valid, 1u);
    EXPECT_EQ(interpreter.gpioAcbx.value().entries[68].value, 1u);
    EXPECT_EQ(interpreter.gpioAcbx.value().entries[67].value, 0u);

    // Last register entry of the ACB.
    Bytes reg(1015, 0);
    reg[0] = 1;
    reg[1] = 1;
    // 14 + 7 * 5 = 49: a valid byte at 49 and a 32-bit value in 50 to 53, low byte first.
    const std::size_t lastReg = 14 + 7 * 5;
    reg[lastReg] = 1;
    reg[lastReg + 1] = 0xef, reg[lastReg + 2] = 0xbe, reg[lastReg + 3] = 0xad, reg[lastReg + 4] = 0xde;
    ASSERT_TRUE(interpreter.pv(pvMessage(3, reg)));
    EXPECT_EQ(field(interpreter.registerAcbx.value().entries[7].value), 0xdeadbeefu);
}

TEST_F(PvInterpreterTest, TransistorStatesTakeTheCurrentAdjustRecordFromDataOffset12)
{
    // The 0xAA filling makes a field read from a wrong offset visible, since none of the expected
    // values contains it. The content begins two bytes earlier than the entries in the test above
    // and runs without gaps: two bytes, three 32-bit numbers and three floats, up to byte 37.
    Bytes data(1015, 0xAA);
    data[0] = 3;
    data[1] = 7;
    data[2] = 1;
    data[3] = 2;
    data[12] = 5; // transistor
    data[13] = 1; // set
    data[14] = 18, data[15] = 0, data[16] = 0, data[17] = 0;
    data[18] = 3, data[19] = 0, data[20] = 0, data[21] = 0;
    data[22] = 2, data[23] = 0, data[24] = 0, data[25] = 0;
    putFloat(data, 26, 1.5f);
    putFloat(data, 30, -2.0f);
    putFloat(data, 34, 0.25f);
    ASSERT_TRUE(interpreter.pv(pvMessage(5, data)));
    ASSERT_EQ(emitted["transistorStates"].size(), 1u);
    const statuspv::TransistorStates states = interpreter.transistorStates.value();
    EXPECT_EQ(states.header.port, 1u);
    EXPECT_EQ(states.header.addr, 2u);
    EXPECT_EQ(states.content.transistor, 5u);
    EXPECT_EQ(states.content.set, 1u);
    EXPECT_EQ(field(states.content.opMode), 18u);
    EXPECT_EQ(field(states.content.currState), 3u);
    EXPECT_EQ(field(states.content.results), 2u);
    EXPECT_EQ(field(states.content.addVals[0]), 1.5f);
    EXPECT_EQ(field(states.content.addVals[1]), -2.0f);
    EXPECT_EQ(field(states.content.addVals[2]), 0.25f);
}

TEST_F(PvInterpreterTest, EveryMessageEmitsAlsoAnUnchangedRecord)
{
    // Receivers may count on one emission per accepted record; comparing with the stored value to
    // suppress repeats would break this.
    const Bytes data = patternData({1, 1}, 9);
    EXPECT_TRUE(interpreter.pv(pvMessage(3, data)));
    EXPECT_TRUE(interpreter.pv(pvMessage(3, data)));
    ASSERT_EQ(emitted["registerAcbx"].size(), 2u);
    EXPECT_EQ(emitted["registerAcbx"][0], emitted["registerAcbx"][1]);
}

TEST_F(PvInterpreterTest, LogTextPartsJoinUntilTheLastPart)
{
    // The numbers after the text are the part and the total of parts. Part 1 of 2 is accepted but
    // just collected; part 2 of 2 equals the total and releases the joined text.
    EXPECT_TRUE(interpreter.pv(textMessage(6, "ab", 1, 2)));
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(interpreter.pv(textMessage(6, "cd", 2, 2)));
    EXPECT_EQ(texts, (std::vector<std::string>{"abcd"}));

    // A complete one-part message without text emits the empty text.
    EXPECT_TRUE(interpreter.pv(textMessage(6, "")));
    EXPECT_EQ(texts, (std::vector<std::string>{"abcd", ""}));
    EXPECT_EQ(emissions(), 2u);
}

TEST_F(PvInterpreterTest, LogTextWithADataSizeBeyondTheDataIsRefusedAndKeepsTheCollectedText)
{
    EXPECT_TRUE(interpreter.pv(textMessage(6, "ab", 1, 2)));
    MessageFields tooLong;
    tooLong.dataType = 6;
    // One more than the 1015 data bytes of a message. It is marked as part 2 of 2, so taking it
    // would have ended the text; the refusal must leave "ab" collected so that the next part still
    // yields "abcd".
    tooLong.dataSize = 1016;
    tooLong.msgPart = 2;
    tooLong.msgPartSum = 2;
    EXPECT_FALSE(interpreter.pv(messageBytes(tooLong, Bytes(1015, 'x'))));
    EXPECT_NE(logs.output().find("[warning]"), std::string::npos) << logs.output();
    EXPECT_EQ(occurrences(logs.output(),
                          "libKxVTxSharedMemory: datasize in header (1016 is bigger than data size (1015)!"), 1)
        << logs.output();
    EXPECT_TRUE(texts.empty());

    EXPECT_TRUE(interpreter.pv(textMessage(6, "cd", 2, 2)));
    EXPECT_EQ(texts, (std::vector<std::string>{"abcd"}));
}

TEST_F(PvInterpreterTest, LogTextWithoutItsLastPartIsDroppedAtTheCapWithItsRestOnce)
{
    const std::string part(1015, 'p');
    // 65536 / 1015 gives 64 whole parts, or 64960 bytes, and tail supplies the remaining 576, so
    // the text lands exactly on the cap. One more "t" takes it to 65537.
    const std::size_t fitting = PvLogHandler::kMaxTextLength / part.size(); // 64 parts
    const std::string tail(PvLogHandler::kMaxTextLength - fitting * part.size(), 't');
    const auto fill = [&](unsigned partSum) {
        for (std::size_t i = 0; i < fitting; ++i) {
            // Part number 1 is sent again and again, and the parts are joined all the same.
            // partSum just has to differ from 1, so that none of them counts as the last part.
            ASSERT_TRUE(interpreter.pv(textMessage(6, part, 1, partSum)));
        }
    };
    // Up to the cap a text still joins and ends as ever.
    fill(200);
    ASSERT_TRUE(interpreter.pv(textMessage(6, tail, 2, 2)));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].size(), PvLogHandler::kMaxTextLength);

    // One byte more: the text goes, and its parts up to its last one.
    fill(200);
    // The overflowing part discards what was collected. The later parts of the same text are
    // refused as well, its last one included, and the text after that is accepted.
    EXPECT_FALSE(interpreter.pv(textMessage(6, tail + "t", 2, 200)));
    EXPECT_FALSE(interpreter.pv(textMessage(6, "x", 3, 200)));
    EXPECT_FALSE(interpreter.pv(textMessage(6, "x", 200, 200)));
    EXPECT_TRUE(interpreter.pv(textMessage(6, "x", 1, 1)));

    // A text that never ends is dropped until a new text begins.
    fill(255);
    EXPECT_FALSE(interpreter.pv(textMessage(6, tail + "t", 2, 255)));
    EXPECT_FALSE(interpreter.pv(textMessage(6, "x", 7, 255)));
    EXPECT_TRUE(interpreter.pv(textMessage(6, "y", 1, 1)));

    // texts[0] is compared with itself, so this checks the number of texts and the later two; the
    // length of the first was checked above.
    EXPECT_EQ(texts, (std::vector<std::string>{texts[0], "x", "y"}));
    EXPECT_EQ(occurrences(logs.output(), "(1min) Log text without its last part grew beyond 65536 bytes: dropped"), 1)
        << "at most once a minute: " << logs.output();
}

TEST_F(PvInterpreterTest, ASlotThatThrowsLeavesPvAndTheNextTextStartsAnew)
{
    bool failOnce = true;
    // The fixture's slot was connected first and signals2 calls slots in order of connection, so
    // texts already holds "lost" when this one throws. Text kept from that failure would turn the
    // next one into "lostnext".
    auto throwing = interpreter.logMessage.connect([&](const std::string&) {
        if (failOnce) {
            failOnce = false;
            throw std::runtime_error("slot failed");
        }
    });
    EXPECT_THROW(
        {
            try {
                interpreter.pv(textMessage(6, "lost"));
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "slot failed");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(interpreter.pv(textMessage(6, "next")));
    EXPECT_EQ(texts.back(), "next");
    throwing.disconnect();
}

/// A steady clock the test moves by hand, and the limiter reset around each
/// test (it is one object for the whole process).
class UnknownTypeLimiterTest : public PvInterpreterTest
{
protected:
    UnknownTypeLimiterTest()
    {
        // The lambda reads now through this, so advancing the member moves the limiter's time at
        // once. It must not be used after the fixture is gone, hence the second reset in the
        // destructor.
        resetUnknownTypeLimiterForTest([this] { return now; });
    }
    ~UnknownTypeLimiterTest() override { resetUnknownTypeLimiterForTest(); }

    std::size_t warnings() const { return occurrences(logs.output(), "(1min) Can not interpret pv data type: "); }

    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
};

TEST_F(UnknownTypeLimiterTest, LogsTheFirstUnknownTypeAtOnceAndThenAtMostOncePerMinute)
{
    struct Step
    {
        std::chrono::milliseconds advance;
        unsigned dataType;
        std::size_t warningsAfter;
    };
    // Each advance counts from the previous step, so the steps fall at 0, 1, 59999, 60000 and
    // 90000 ms. warningsAfter is a running total, because the log is not cleared. Types 7, 0 and 9
    // share one period: type 0 stays silent at 59999 although it was not seen before.
    const std::vector<Step> steps = {
        {std::chrono::milliseconds(0), 7, 1},     // first at once
        {std::chrono::milliseconds(1), 7, 1},     // within the minute: dropped
        {std::chrono::milliseconds(59998), 0, 1}, // 59.999 s after the first
        {std::chrono::milliseconds(1), 9, 2},     // 60 s: the next period
        {std::chrono::milliseconds(30000), 7, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("type " + std::to_string(step.dataType));
        now += step.advance;
        EXPECT_FALSE(interpreter.pv(textMessage(step.dataType, "x")));
        EXPECT_EQ(warnings(), step.warningsAfter) << logs.output();
    }
    const std::string output = logs.output();
    EXPECT_NE(output.find("libKxVTxSharedMemory: (1min) Can not interpret pv data type: 7"), std::string::npos);
    EXPECT_NE(output.find("libKxVTxSharedMemory: (1min) Can not interpret pv data type: 9"), std::string::npos);
    EXPECT_NE(output.find("[warning]"), std::string::npos);
    EXPECT_EQ(emissions(), 0u);
}

TEST_F(UnknownTypeLimiterTest, IsSharedByAllInterpretersAndAskedBeforeTheLogLevel)
{
    using tarvel::system::log::detail::logLevel;
    const logLevel level = tarvel::system::log::detail::getLogLevel();
    // With warnings off, the first unknown type still starts the period.
    tarvel::system::log::detail::setLogLevel(logLevel::error);
    EXPECT_FALSE(interpreter.pv(textMessage(8, "x")));
    tarvel::system::log::detail::setLogLevel(level);

    PvInterpreter other;
    // At 10 s the second interpreter stays silent although warnings are on again. If the level
    // were asked first, the earlier call would not have started a period and this one would log.
    // Another 50 s complete the minute.
    now += std::chrono::seconds(10);
    EXPECT_FALSE(other.pv(textMessage(8, "x")));
    EXPECT_EQ(warnings(), 0u) << logs.output();
    now += std::chrono::seconds(50);
    EXPECT_FALSE(other.pv(textMessage(8, "x")));
    EXPECT_EQ(warnings(), 1u) << logs.output();
}

} // namespace
