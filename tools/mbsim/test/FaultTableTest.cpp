// One row per fault kind: inject it, trigger what it applies to, and find
// its effect in the bytes the connection delivered.

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "SimFixture.h"

using namespace kxmbsim;
using namespace kxmbsim::test;
using namespace std::chrono_literals;

namespace {

// Bus 1, module 2. The commands below carry the same two numbers and must change together with
// this slot.
const BoardSlot kDemo = BoardSlot::amp(1, 2);
// The answer to "#6" without its checksum. On the wire follow a blank, the checksum in hexadecimal
// and "\r\n".
const std::string kVersionPayload = "OK KX-MB 2.4.1";

// The fault goes into the scenario before the engine starts, so run finds it waiting and only has
// to trigger it.
struct FaultRow
{
    Fault fault;
    /// Triggers and checks, with the fault in place.
    std::function<void(SimFixture&)> run;
};

Fault fault(FaultKind kind)
{
    Fault f;
    f.kind = kind;
    return f;
}

// What value means depends on the kind: a number of bytes, a channel, a message type or a message
// number.
Fault withValue(FaultKind kind, unsigned value)
{
    Fault f = fault(kind);
    f.value = value;
    return f;
}

/// "#6" once; the check gets its acknowledgement parts.
std::function<void(SimFixture&)> versionAnswer(std::function<void(const std::vector<Message>&)> check)
{
    // The check is captured by value because the row keeps this function long after the factory
    // has returned.
    return [check](SimFixture& sim) {
        const unsigned number = sim.send("#6");
        auto parts = sim.acks();
        // Drops acknowledgements of other commands, so the check sees the parts of this one answer
        // only.
        std::erase_if(parts, [&](const Message& m) { return m.msgCnt != number; });
        check(parts);
    };
}

/// "#6" answered with exactly `text`.
std::function<void(SimFixture&)> versionText(const std::string& text)
{
    return versionAnswer([text](const std::vector<Message>& parts) { EXPECT_EQ(joinedText(parts), text); });
}

/// The demo board's process values emitted once; the check gets the ADC
/// record's message.
std::function<void(SimFixture&)> adcRecord(std::function<void(const Message&)> check)
{
    return [check](SimFixture& sim) {
        sim.m_engine->emitProcessValues(kDemo);
        const auto status = sim.statusMessages();
        // The order follows pvTables(): the ADC record comes first, then the gpio record.
        ASSERT_EQ(status.size(), 2u);
        // 46 bytes: 14 before the channels, 7 for each of the four channels and 4 after them. The
        // channel checks below rely on the 14 and the 7.
        ASSERT_EQ(status[0].dataSize, 14u + 4 * 7 + 4);
        check(status[0]);
    };
}

/// Reports of transistors 0, 1 and 2 of the demo board; the check gets the
/// reports delivered so far.
std::function<void(SimFixture&)> reports(std::function<void(SimFixture&, const std::vector<Message>&)> check)
{
    return [check](SimFixture& sim) {
        TransistorReportSpec spec;
        // Three transistors, so a row can show that a fault hits one report and leaves those
        // before and after it alone.
        spec.transistors = {0, 1, 2};
        spec.opMode = 9;
        sim.m_engine->emitTransistorReports(kDemo, spec);
        check(sim, sim.statusMessages());
    };
}

std::vector<unsigned> transistorsOf(const std::vector<Message>& reports)
{
    std::vector<unsigned> numbers;
    for (const auto& r : reports) {
        // Byte 12 of a report holds the transistor's number. A report too short for it makes at()
        // throw instead of reading past the end.
        numbers.push_back(r.data.at(12));
    }
    return numbers;
}

// Sets output 0 to 1. All other set bytes stay 0, so the DACs are left alone and no transistor
// report follows.
std::vector<std::uint8_t> demoOutputCommand()
{
    std::vector<std::uint8_t> command = commandHeader(kMajorAmp, kDemoType, 1, 2, kDemoCommandSize);
    command.resize(kDemoCommandSize, 0);
    command[37] = 1;
    command[38] = 1;
    return command;
}

// Called both for the test instances and for the coverage test at the end, so building the rows
// must have no side effects.
std::vector<FaultRow> rows()
{
    std::vector<FaultRow> rows;
    // The checksum also covers the blank in front of it, hence the added " ".
    const std::string crc = crcHex(kVersionPayload + " ");

    {
        Fault f = fault(FaultKind::NoAck);
        f.command = 6;
        rows.push_back({f, [](SimFixture& sim) {
                            const unsigned first = sim.send("#6");
                            const unsigned second = sim.send("#6");
                            const auto acks = sim.acks();
                            ASSERT_EQ(acks.size(), 1u) << "one-shot: only the first is lost";
                            EXPECT_NE(acks[0].msgCnt, first);
                            // The remaining acknowledgement has to be the second command's, which
                            // shows that the fault was used up by the first.
                            EXPECT_EQ(acks[0].msgCnt, second);
                        }});
    }
    rows.push_back({fault(FaultKind::WrongMsgCnt), [](SimFixture& sim) {
                        const unsigned number = sim.send("#6");
                        const auto acks = sim.acks();
                        ASSERT_EQ(acks.size(), 1u);
                        // With no value set, the fault answers with the next number. With a value,
                        // it answers with that number, as the last test of this file shows.
                        EXPECT_EQ(acks[0].msgCnt, number + 1);
                    }});
    {
        Fault f = fault(FaultKind::DelayAck);
        f.delay = 200ms;
        rows.push_back({f, [](SimFixture& sim) {
                            const unsigned number = sim.send("#6");
                            EXPECT_TRUE(sim.acks().empty());
                            // Checks both sides of the limit: nothing after 199 ms, the answer
                            // after 200.
                            sim.m_clock->advance(199ms);
                            EXPECT_TRUE(sim.acks().empty());
                            sim.m_clock->advance(1ms);
                            const auto acks = sim.acks();
                            ASSERT_EQ(acks.size(), 1u);
                            EXPECT_EQ(acks[0].msgCnt, number);
                        }});
    }
    {
        Fault f = fault(FaultKind::SplitParts);
        const std::size_t length = kVersionPayload.size() + 1 + crc.size() + 2;
        // The offsets are the places to cut at: 3 falls after "OK ", and length - 1 falls between
        // "\r" and "\n", so even the line end is split. Two cuts give three parts, numbered from
        // 1.
        f.offsets = {3, length - 1};
        rows.push_back({f, versionAnswer([crc](const std::vector<Message>& parts) {
                            ASSERT_EQ(parts.size(), 3u);
                            EXPECT_EQ(joinedText({parts[0]}), "OK ");
                            EXPECT_EQ(joinedText({parts[1]}), "KX-MB 2.4.1 " + crc + "\r");
                            EXPECT_EQ(joinedText({parts[2]}), "\n");
                            for (unsigned i = 0; i < 3; ++i) {
                                EXPECT_EQ(parts[i].part, i + 1);
                                EXPECT_EQ(parts[i].partSum, 3u);
                            }
                        })});
    }
    {
        char bad[16];
        // Flipping the lowest bit gives a number that is still readable hexadecimal but certainly
        // not the right checksum.
        std::snprintf(bad, sizeof bad, "%x", static_cast<unsigned>(std::stoul(crc, nullptr, 16) ^ 1u));
        rows.push_back({fault(FaultKind::BadChecksum), versionText(kVersionPayload + " " + bad + "\r\n")});
    }
    rows.push_back({fault(FaultKind::MissingChecksum), versionText(kVersionPayload + "\r\n")});
    // The blank is still sent; it is only left out of the checksum's calculation.
    rows.push_back({fault(FaultKind::ChecksumWithoutBlank),
                    versionText(kVersionPayload + " " + crcHex(kVersionPayload) + "\r\n")});
    rows.push_back({fault(FaultKind::ChecksumHexPrefix), versionText(kVersionPayload + " 0x" + crc + "\r\n")});
    {
        Fault f = fault(FaultKind::NotOk);
        // The word takes the place of "OK". The checksum is that of the changed text, so a
        // receiver sees a valid answer with a bad status and not a damaged one.
        f.words = {"BUSY"};
        rows.push_back({f, versionText("BUSY KX-MB 2.4.1 " + crcHex("BUSY KX-MB 2.4.1 ") + "\r\n")});
    }
    rows.push_back({fault(FaultKind::EmptyText), versionAnswer([](const std::vector<Message>& parts) {
                        ASSERT_EQ(parts.size(), 1u);
                        EXPECT_EQ(parts[0].dataType, 0u);
                        // Zero bytes means that the line end is missing too.
                        EXPECT_EQ(parts[0].dataSize, 0u);
                    })});
    {
        Fault f = fault(FaultKind::ExtraWords);
        f.words = {"x", "y"};
        // The extra words stand before the checksum and are covered by it, so only the number of
        // words is unusual.
        const std::string text = kVersionPayload + " x y";
        rows.push_back({f, versionText(text + " " + crcHex(text + " ") + "\r\n")});
    }
    rows.push_back({fault(FaultKind::BinaryNoData), [](SimFixture& sim) {
                        // The text command goes first to show that an answer outside the fault's
                        // scope neither changes nor uses it up.
                        sim.send("#6");
                        sim.sendBinary(3, {});
                        const auto acks = sim.acks();
                        ASSERT_EQ(acks.size(), 2u);
                        EXPECT_GT(acks[0].dataSize, 0u) << "text answers are not in its scope";
                        EXPECT_EQ(acks[1].dataType, 3u);
                        EXPECT_EQ(acks[1].dataSize, 0u);
                    }});
    rows.push_back({fault(FaultKind::ResultBitZero), [](SimFixture& sim) {
                        sim.sendBinary(4, demoOutputCommand());
                        const auto acks = sim.acks();
                        ASSERT_EQ(acks.size(), 1u);
                        ASSERT_EQ(acks[0].dataSize, 37u);
                        // Both blocks are indexed by 4 * bus + module, here 6, so these are bytes
                        // 8 and 24. The fault clears the one in the block at 18 and leaves the one
                        // in the block at 2.
                        EXPECT_EQ(acks[0].data[2 + 4 * 1 + 2], 1u);
                        EXPECT_EQ(acks[0].data[18 + 4 * 1 + 2], 0u);
                        // The board carried it out; only the answer says otherwise.
                        sim.m_engine->withModel<DemoBoardModel>(
                            kDemo, [](DemoBoardModel& model) { EXPECT_EQ(model.outputs[0], 1u); });
                    }});
    rows.push_back({withValue(FaultKind::EepromShortReply, 5), [](SimFixture& sim) {
                        sim.sendBinary(1, eepromCommand(kMajorAmp, kDemoType, 1, 2, 0, 16));
                        const auto answer = joinedData(sim.acks());
                        // The command asks for 16 bytes and the fault drops 5, so 11 follow the 45
                        // bytes in front. The length field at byte 41 still says 16 and the result
                        // byte still reports success, so only the size gives the shortage away.
                        ASSERT_EQ(answer.size(), 45u + 11);
                        EXPECT_EQ(le32(&answer[41]), 16u);
                        EXPECT_EQ(answer[18 + 4 * 1 + 2], 1u);
                    }});
    // Shows the same empty answer of type 3 as BinaryNoData, but triggered by the kind that
    // belongs to the hardware state.
    rows.push_back({fault(FaultKind::HwStateFailure), [](SimFixture& sim) {
                        sim.sendBinary(3, {});
                        const auto acks = sim.acks();
                        ASSERT_EQ(acks.size(), 1u);
                        EXPECT_EQ(acks[0].dataType, 3u);
                        EXPECT_EQ(acks[0].dataSize, 0u);
                    }});
    rows.push_back({withValue(FaultKind::HwStateShort, 20), [](SimFixture& sim) {
                        sim.sendBinary(3, {});
                        const auto acks = sim.acks();
                        ASSERT_EQ(acks.size(), 1u);
                        // The engine's own copy is complete, so comparing with its first 20 bytes
                        // shows that the answer was cut and not altered.
                        const auto full = sim.m_engine->hardwareState();
                        EXPECT_EQ(acks[0].data, std::vector<std::uint8_t>(full.begin(), full.begin() + 20));
                    }});
    // Each channel entry starts with its valid flag, at bytes 14, 21 and 28 here. Channels 0 to 2
    // are valid by default, so the 0 of channel 1 comes from the fault.
    rows.push_back({withValue(FaultKind::PvInvalidChannel, 1), adcRecord([](const Message& record) {
                        EXPECT_EQ(record.data[14 + 0 * 7], 1u);
                        EXPECT_EQ(record.data[14 + 1 * 7], 0u);
                        EXPECT_EQ(record.data[14 + 2 * 7], 1u);
                    })});
    // Only the count in bytes 4 and 5 is lowered. adcRecord() has already checked that the record
    // keeps the size for four channels.
    rows.push_back({withValue(FaultKind::PvSmallMaxChNum, 2),
                    adcRecord([](const Message& record) { EXPECT_EQ(le16(&record.data[4]), 2u); })});
    // Only the second half of the key changes: the major code stays, while the type byte is no
    // longer the demo's.
    rows.push_back({fault(FaultKind::PvUnknownKey), adcRecord([](const Message& record) {
                        EXPECT_EQ(record.data[0], kMajorAmp);
                        EXPECT_EQ(record.data[1], 0xeeu);
                    })});
    rows.push_back({withValue(FaultKind::PvDataType, 7), adcRecord([](const Message& record) {
                        // The type in the message header changes, while the board type inside the
                        // record remains.
                        EXPECT_EQ(record.dataType, 7u);
                        EXPECT_EQ(record.data[1], kDemoType) << "the record itself unchanged";
                    })});
    rows.push_back({fault(FaultKind::LogTextOversize), [](SimFixture& sim) {
                        sim.m_engine->emitLogText("boot");
                        const auto status = sim.statusMessages();
                        ASSERT_EQ(status.size(), 1u);
                        EXPECT_EQ(status[0].dataType, 6u);
                        // The text and its line end take 6 bytes; the fault enlarges the message
                        // around them to 1016.
                        EXPECT_EQ(status[0].dataSize, 1016u);
                        EXPECT_EQ(std::string(status[0].data.begin(), status[0].data.begin() + 6), "boot\r\n");
                    }});
    {
        Fault f = fault(FaultKind::TransistorMissing);
        // Limits the fault to transistor 1, so the reports before and after it must still arrive.
        f.transistor = 1;
        rows.push_back({f, reports([](SimFixture&, const std::vector<Message>& status) {
                            EXPECT_EQ(transistorsOf(status), (std::vector<unsigned>{0, 2}));
                        })});
    }
    {
        Fault f = fault(FaultKind::TransistorLate);
        f.transistor = 1;
        f.delay = 50ms;
        rows.push_back({f, reports([](SimFixture& sim, const std::vector<Message>& status) {
                            EXPECT_EQ(transistorsOf(status), (std::vector<unsigned>{0, 2}));
                            sim.m_clock->advance(50ms);
                            // statusMessages() returns everything delivered so far, so the late
                            // report shows up behind the two earlier ones.
                            EXPECT_EQ(transistorsOf(sim.statusMessages()), (std::vector<unsigned>{0, 2, 1}));
                        })});
    }
    // No transistor is chosen, so the fault takes the first report and is used up before the
    // second.
    rows.push_back(
        {fault(FaultKind::TransistorOkContinues), reports([](SimFixture&, const std::vector<Message>& status) {
             ASSERT_EQ(status.size(), 3u);
             EXPECT_EQ(le32(&status[0].data[22]), 1u) << "ok_continues";
             EXPECT_EQ(le32(&status[1].data[22]), 2u) << "one-shot: ok";
         })});
    rows.push_back({fault(FaultKind::TransistorRunning), reports([](SimFixture&, const std::vector<Message>& status) {
                        ASSERT_EQ(status.size(), 3u);
                        EXPECT_EQ(le32(&status[0].data[18]), 1u) << "running";
                        EXPECT_EQ(le32(&status[1].data[18]), 3u) << "one-shot: finished";
                    })});
    return rows;
}

// GoogleTest finds this by argument-dependent lookup and prints the fault's name for a failing
// row; otherwise it would print the raw bytes of the struct.
void PrintTo(const FaultRow& row, std::ostream* os)
{
    *os << faultKindInfo(row.fault.kind).name;
}

// Starts each instance with the demo scenario and its row's fault already in it, so these tests
// also cover faults that come from a scenario. FaultSelection below adds its faults to a running
// engine.
class FaultTable : public SimFixture, public ::testing::WithParamInterface<FaultRow>
{
protected:
    void SetUp() override
    {
        Scenario scenario = demoScenario();
        scenario.faults.push_back(GetParam().fault);
        start(std::move(scenario));
    }
};

TEST_P(FaultTable, ShowsItsEffectOnTheWire)
{
    GetParam().run(*this);
}

// The fault's name becomes part of the test's name. GoogleTest wants these names unique, so a
// second row of the same kind would need another naming scheme.
INSTANTIATE_TEST_SUITE_P(EveryKind, FaultTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<FaultRow>& info) {
                             return std::string(faultKindInfo(info.param.fault.kind).name);
                         });

// Fails as soon as faultKinds() lists a kind that no row uses. It also checks that each name leads
// back to its kind and that an unknown name gives no kind.
TEST(FaultKinds, EachHasARowInTheTable)
{
    std::set<FaultKind> covered;
    for (const auto& row : rows()) {
        covered.insert(row.fault.kind);
    }
    for (const auto& info : faultKinds()) {
        EXPECT_TRUE(covered.contains(info.kind)) << info.name;
        EXPECT_EQ(faultKindFromName(info.name), info.kind);
    }
    EXPECT_EQ(faultKindFromName("noSuchFault"), std::nullopt);
}

class FaultSelection : public SimFixture
{
protected:
    void SetUp() override { start(demoScenario()); }
};

TEST_F(FaultSelection, FiltersPersistenceAndCountsDecideWhatAFaultHits)
{
    // Applies to command 44 only, and twice. The "#6" sent first must get a good checksum and must
    // not use up one of the two.
    Fault bad = fault(FaultKind::BadChecksum);
    bad.command = 44;
    bad.times = 2;
    m_engine->addFault(bad);
    Fault persistent = fault(FaultKind::ResultBitZero);
    persistent.board = BoardMatch::of(BoardSlot::amp(0, 0));
    persistent.persistent = true;
    m_engine->addFault(persistent);

    // Returns what follows the last blank, line end included, which is why the expected value also
    // ends in "\r\n".
    const auto checksumOf = [this](const std::string& command) {
        const std::string text = joinedText(acksOf(send(command)));
        return text.substr(text.rfind(' ') + 1);
    };
    // No command has set output 0 yet, so "#44 1 2 0" reads back 0.
    const std::string good = crcHex("OK 0 ") + "\r\n";
    EXPECT_EQ(checksumOf("#6"), crcHex(kVersionPayload + " ") + "\r\n") << "other command";
    EXPECT_NE(checksumOf("#44 1 2 0"), good);
    EXPECT_NE(checksumOf("#44 1 2 0"), good);
    EXPECT_EQ(checksumOf("#44 1 2 0"), good) << "used up after two";

    // The persistent fault is for another module: the demo's result stays.
    for (int i = 0; i < 2; ++i) {
        const auto answer = joinedData(acksOf(sendBinary(4, demoOutputCommand())));
        ASSERT_EQ(answer.size(), 37u);
        EXPECT_EQ(answer[18 + 4 * 1 + 2], 1u);
    }
    // The checksum fault left the list when its count ran out. The persistent one stays although
    // it never matched.
    const auto left = m_engine->faults();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].kind, FaultKind::ResultBitZero);
}

// A command takes one fault of each kind, the oldest one left, but faults of different kinds add
// up. The first command gets number 100 and the delay; the second gets number 200 and is answered
// at once.
TEST_F(FaultSelection, FaultsOfOneKindApplyOneCommandEachOldestFirst)
{
    Fault first = fault(FaultKind::WrongMsgCnt);
    first.value = 100;
    Fault second = fault(FaultKind::WrongMsgCnt);
    second.value = 200;
    Fault delay = fault(FaultKind::DelayAck);
    delay.delay = 10ms;
    m_engine->addFault(first);
    m_engine->addFault(second);
    m_engine->addFault(delay);
    send("#6");
    send("#6");
    EXPECT_EQ(acks().size(), 1u) << "the first command's answer is delayed";
    m_clock->advance(10ms);
    const auto answers = acks();
    // The list is in order of delivery, so the second command's answer comes first.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].msgCnt, 200u) << "second command, second fault";
    EXPECT_EQ(answers[1].msgCnt, 100u) << "first command, first fault and the delay";
}

} // namespace
