// The switch drivers of a switch unit: queueing positions as drive
// patterns, the words the unit driver's cycles make of them, the contacts
// read back, names and creation; against our switch unit (tools/swunitsim).
// Cycles run on the test's thread here, so that the test decides when.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SwitchControlDriverFixture.h"
#include "kit/LogLines.h"
#include "kit/SwitchControlDriverAccess.h"
#include "kx/testing/Wait.h"
#include "switchControl/SwitchControlSwitchDriver.h"

using namespace businesslogic::vtx;
using namespace businesslogic::vtx::test;
using kx::testing::waitUntil;
using tarvel::vop::vtx::enums::SwitchType;
using tarvel::vop::vtx::enums::SwitchUse;
using Access = SwitchControlDriverAccess;

namespace {

// Matches by prefix because the ends of these lines vary, for example with the switch's number. An
// empty log gives 0.
std::size_t countStarting(LogLines const& log, std::string const& prefix)
{
    std::size_t count = 0;
    for (auto const& text : log.texts()) {
        count += text.starts_with(prefix) ? 1 : 0;
    }
    return count;
}

// Before a cycle: every position timer of a non-readable switch that a
// delivered value started has expired, so that the cycle may take the
// next value.
bool timersExpired(LogLines const& log)
{
    // Both counts are 0 in a fresh log, so the first cycle is never held back. Each value handed
    // to a cycle raises the right-hand count, and the expiry line of its timer brings the
    // left-hand count level again. With two impulse patterns the counts go 0/0, then 0/1 while the
    // timer runs, then 1/1 before the second cycle. A cycle run in between would find the next
    // value still held back, and the words would no longer match the row.
    return countStarting(log, "SwitchControlSwitchDriver operator() Timer 'NextPostion' expired") ==
           countStarting(log, "SwitchControlDriver operator() swCtl0:sw");
}

} // namespace

TEST(SwitchControlSwitchDriverCycles, QueuedPositionsBecomeTheWordsOfTheCycles)
{
    struct Row
    {
        std::string what;
        // Index within the unit and type; the type decides which bit pattern a position becomes.
        std::vector<std::pair<unsigned, SwitchType>> switches;
        // Set in this order before the first cycle runs, so several entries for one switch queue
        // up behind each other.
        std::vector<std::pair<unsigned, SwitchPositions>> sets;
        // One word for each cycle that sends something, in order. Each switch owns six bits,
        // starting at bit 6 times its index.
        std::vector<unsigned> words;
        std::vector<std::pair<std::string, std::size_t>> lines; // a line and how often
        bool readable = false; // no timer keeps a value back
    };
    using P = SwitchPositions;
    // Worked words: a drum pattern has one bit for its position, so Pos1 is 0x01 and Pos3 is 0x04.
    // Pos3 on switch 1 is 0x04 << 6 = 0x100, which with Pos1 on switch 0 gives 0x101. In the
    // second row switch 1 has nothing left for cycle two, so its six bits fall to 0 and only
    // switch 0's 0x02 remains. N_Radiall queues 0x02 and then its Pos0 pattern 0x03, so a repeated
    // Pos1 is compared with 0x03 and accepted, whereas a repeated drum Pos5 meets its own 0x10 and
    // is refused.
    std::vector<Row> const rows{
        {"two switches' values in one cycle",
         {{0, SwitchType::SMA_Drum}, {1, SwitchType::SMA_Drum}},
         {{0, P::Pos1}, {1, P::Pos3}},
         {0x101},
         {{"SwitchControlDriver _SwitchesUpdate swCtl0 updating expander(s) with (0x101)...", 1},
          {"SwitchControlDriver PositionsCommanding_ swCtl0 updating output registers with 0x000101", 1},
          {"SwitchControlDriver _SwitchesUpdate swCtl0 updating expander(s) with (0x101) - DONE", 1}}},
        {"a switch without a value in a cycle gets pattern 0",
         {{0, SwitchType::SMA_Drum}, {1, SwitchType::N_Drum}},
         {{0, P::Pos1}, {0, P::Pos2}, {1, P::Pos3}},
         {0x101, 0x002},
         {}},
        {"an impulse-driven switch gets its Pos0 pattern in the next cycle",
         {{0, SwitchType::SMA_Radiall}},
         {{0, P::Pos2}},
         {0x000002, 0x000000},
         {{"SwitchControlSwitchDriver _Set swCtl0:sw0 positionValue 0x2 (Pos2) added", 1},
          {"SwitchControlSwitchDriver _Set swCtl0:sw0 positionValue 0x0 (Pos0) added", 1},
          {"SwitchControlSwitchDriver operator() Timer 'NextPostion' (10ms) started", 2},
          {"SwitchControlSwitchDriver operator() Timer 'NextPostion' expired", 2}}},
        {"the same position twice queues it twice behind a different last value",
         {{1, SwitchType::N_Radiall}},
         {{1, P::Pos1}, {1, P::Pos1}},
         {0x02 << 6, 0x03 << 6, 0x02 << 6, 0x03 << 6},
         {},
         true},
        {"the same value as the last queued one is refused",
         {{2, SwitchType::SMA_Drum}},
         {{2, P::Pos5}, {2, P::Pos5}},
         {0x10 << 12},
         {{"SwitchControlSwitchDriver _Set swCtl0:sw2 IGNORED - Requested position value (10) already commanded", 1}}},
        {"a position without a pattern is refused",
         {{3, SwitchType::N_Epx}, {0, SwitchType::SMA_Radiall}},
         {{3, P::Pos0}, {0, P::Pos3}},
         {},
         {{"SwitchControlSwitchDriver _Set swCtl0:sw3 (required) positionValue = 0xff (Pos0)", 1},
          {"SwitchControlSwitchDriver _Set swCtl0:sw3 IGNORED - Can't set to unused position value (0xff)", 1},
          {"SwitchControlSwitchDriver _Set swCtl0:sw0 IGNORED - Can't set to unused position value (0xff)", 1}}},
        {"a position above Pos6 is refused like one without a pattern",
         {{0, SwitchType::SMA_Drum}},
         {{0, static_cast<P>(7)}, {0, P::PosUnknown}},
         {},
         {{"SwitchControlSwitchDriver _Set swCtl0:sw0 (required) positionValue = 0xff (Pos7)", 1},
          {"SwitchControlSwitchDriver _Set swCtl0:sw0 (required) positionValue = 0xff (Pos255)", 1},
          {"SwitchControlSwitchDriver _Set swCtl0:sw0 IGNORED - Can't set to unused position value (0xff)", 2}}},
    };
    // Each row gets its own log, unit and driver, so neither queued values nor line counts carry
    // over.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        // Declared before the unit, so that it already listens while the driver is made and is
        // destroyed after it.
        LogLines log;
        SwitchUnit unit;
        auto& driver = unit.make();
        for (auto const& [index, type] : row.switches) {
            ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(index, type, SwitchUse::switcher));
        }
        for (auto const& [index, position] : row.sets) {
            // Only queues the pattern; nothing reaches the output registers until a cycle takes
            // it. A refused position leaves the queue as it was.
            driver.Switch(index)->Set(position);
        }
        // Drops whatever frames the setup caused, so that the words compared below come from the
        // cycles alone.
        unit.peer.clear();
        // One cycle more than there are words: it finds nothing to send.
        for (std::size_t cycle = 0; cycle <= row.words.size(); ++cycle) {
            // A readable switch starts no such timer, so the two counts would drift apart and this
            // wait would run into its limit.
            if (!row.readable) {
                ASSERT_TRUE(waitUntil([&] { return timersExpired(log); })) << log.output();
            }
            Access::cycle(driver);
        }
        // Compares the whole list, so a word sent by the extra last cycle would fail here as well.
        // For the rows of refused positions the list is empty and the single cycle must send
        // nothing.
        EXPECT_EQ(outputWords(unit.peer.frames()), row.words) << log.output();
        for (auto const& [line, times] : row.lines) {
            // Counts are exact, so a line logged too often fails just like a missing one.
            EXPECT_EQ(log.count(line), times) << line << "\n" << log.output();
        }
        // Holds for refused values too: they must not linger in the queue and come out in a later
        // cycle.
        for (auto const& sw : driver.Switches()) {
            EXPECT_TRUE(sw->IsNextPositionsEmpty());
        }
    }
}

TEST(SwitchControlSwitchDriverCycles, AWordIsWrittenToBothExpandersAndReadBack)
{
    LogLines log;
    SwitchUnit unit;
    auto& driver = unit.make();
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::SMA_Drum, SwitchUse::switcher));
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(3, SwitchType::SMA_Drum, SwitchUse::rfsps));
    // Switches 0 and 3 are the two ends of the 24-bit word, so the test covers the first and the
    // last byte at once.
    driver.Switch(0)->Set(SwitchPositions::Pos1);
    driver.Switch(3)->Set(SwitchPositions::Pos6);
    // Done before the clearing below, so that its frames and log lines don't mix with those of the
    // cycle.
    Access::expanders(driver);
    unit.peer.clear();
    log.clear();
    Access::cycle(driver);

    // 0x01 in bits 0-5, 0x20 in bits 18-23.
    using Bytes = std::vector<unsigned char>;
    // The word is 0x01 | 0x20 << 18 = 0x800001. It goes out lowest byte first: 0x01 and 0x00 to
    // expander 1, 0x80 to expander 2, each behind the register number 0x02. A read takes two
    // frames, a write of the register number alone and then the read itself. Register 0x01 of
    // expander 2 holds the contacts. The order matters, since the read-back is only meaningful
    // after both writes.
    std::vector<std::pair<std::string, Bytes>> const expected{
        {"expander1.W", {0x02, 0x01, 0x00}}, {"expander2.W", {0x02, 0x80}}, // the word
        {"expander1.W", {0x02}},             {"expander1.R", {}},           // its read-back
        {"expander2.W", {0x02}},             {"expander2.R", {}},
        {"expander2.W", {0x01}},             {"expander2.R", {}}, // the contacts
    };
    auto const frames = unit.peer.frames();
    // Must stop the test on a mismatch, because the loop indexes the expected list by the number
    // of frames received.
    ASSERT_EQ(frames.size(), expected.size()) << log.output();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].device + "." + frames[i].command, expected[i].first);
        // Read frames carry no bytes worth comparing; their entries above are just placeholders.
        if (frames[i].command == "W") {
            EXPECT_EQ(frames[i].data(), expected[i].second);
        }
    }
    // The simulated unit has put the bytes of both expanders together to the same word, which
    // checks the byte order from the receiving side.
    EXPECT_EQ(unit.peer.state().word, 0x800001U);
    // A read-back that differed from the word would show up here.
    EXPECT_TRUE(log.texts("error").empty()) << log.output();
    // Neither drum switch has contacts to compare.
    EXPECT_EQ(log.count("SwitchControlDriver PositionsCurrentCheck_ swCtl0:sw3 IGNORED - isn't readable"), 1U);
}

TEST(SwitchControlSwitchDriverCycles, AnImpulseDrivenSwitchKeepsThePositionOfItsLastPatternAfterTheRelease)
{
    SwitchUnit unit;
    auto& driver = unit.make();
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::SMA_Radiall, SwitchUse::switcher));
    // The queue is driven directly through the concrete driver below; a failed cast gives null and
    // ends the test at the next line.
    auto const sw = std::dynamic_pointer_cast<SwitchControlSwitchDriver>(driver.Switch(0));
    ASSERT_NE(sw, nullptr);
    // 255 is the value of PosUnknown: before the first pattern is taken the driver claims no
    // position.
    EXPECT_EQ(sw->CurrentPosition(), 255U);
    // Queues two patterns, 0x2 for Pos2 and behind it 0x0, the release.
    sw->Set(SwitchPositions::Pos2);
    // Takes only the first pattern. The current position follows when a pattern is taken, not when
    // it is queued.
    Access::cycle(driver);
    EXPECT_EQ(sw->CurrentPosition(), 2U);
    // The Pos0 pattern comes once the position timer has run out.
    std::vector<unsigned> taken;
    // While the timer runs, TryGetNextPosition does not call the callback and the list stays
    // empty, so the wait simply asks again. The first delivery ends the polling, which is why
    // exactly one value can be expected below.
    ASSERT_TRUE(waitUntil([&] {
        sw->TryGetNextPosition([&](unsigned value) { taken.push_back(value); });
        return !taken.empty();
    }));
    EXPECT_EQ(taken, std::vector<unsigned>{0x00});
    EXPECT_TRUE(sw->IsNextPositionsEmpty());
    // The release cuts the drive but does not move the switch, so pattern 0x0 must not turn the
    // reported position into Pos0.
    EXPECT_EQ(sw->CurrentPosition(), 2U);
}

TEST(SwitchControlSwitchDriverCycles, AValueTakenWithoutCallbackIsDroppedWithAnErrorLine)
{
    LogLines log;
    SwitchUnit unit;
    auto& driver = unit.make();
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::N_Drum, SwitchUse::switcher));
    auto const sw = driver.Switch(0);
    sw->Set(SwitchPositions::Pos4);
    EXPECT_FALSE(sw->IsNextPositionsEmpty());
    // Returns true because a value was waiting, even though nobody received it. The value is gone
    // afterwards; a later call with a proper callback does not get it back.
    EXPECT_TRUE(sw->TryGetNextPosition(nullptr));
    EXPECT_TRUE(sw->IsNextPositionsEmpty());
    // On an empty queue the result is false and the callback stays uncalled; its FAIL would report
    // a call.
    EXPECT_FALSE(sw->TryGetNextPosition([](unsigned) { FAIL() << "nothing queued"; }));
    EXPECT_EQ(log.count("SwitchControlSwitchDriver TryGetNextPosition FAILED - Callback function 'onNextPosition' is "
                        "EMPTY"),
              1U);
}

TEST(SwitchControlSwitchDriverGet, ReadsTheSwitchsContactPair)
{
    struct Row
    {
        std::string what;
        unsigned index;
        std::string contacts; // the unit's contact byte as hex; "" for no answer
        SwitchPositions expected;
    };
    // Each switch has two contact bits, starting at bit 2 times its index; 0b10 means Pos1 and
    // 0b01 means Pos2. For example 0x08 is 0b10 in bits 2-3, Pos1 of switch 1, and 0x40 is 0b01 in
    // bits 6-7, Pos2 of switch 3. Both bits equal give no position. The byte 0xfc sets all pairs
    // but switch 0's, and 0x02 sets only switch 0's, so these rows fail if a neighbour's bits are
    // read.
    std::vector<Row> const rows{
        {"pair 0b10 of switch 0", 0, "02", SwitchPositions::Pos1},
        {"pair 0b01 of switch 0", 0, "01", SwitchPositions::Pos2},
        {"pair 0b11 of switch 0", 0, "03", SwitchPositions::PosUnknown},
        {"pair 0b00 of switch 0", 0, "fc", SwitchPositions::PosUnknown},
        {"pair 0b10 of switch 1", 1, "08", SwitchPositions::Pos1},
        {"pair 0b01 of switch 3", 3, "40", SwitchPositions::Pos2},
        {"switch 1 beside switch 0's pair", 1, "02", SwitchPositions::PosUnknown},
        {"no answer", 2, "", SwitchPositions::PosUnknown},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        LogLines log;
        SwitchUnit unit;
        // One row never gets an answer, so the driver has to run out of its waits there; the
        // shortened ones keep that quick.
        auto& driver = unit.make(shortAnswerWaits());
        ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(row.index, SwitchType::N_Radiall, SwitchUse::switcher));
        // Replaces the answer to expander 2's reads: either none at all or the given contact byte.
        // It is installed after the switch is created, right before the read under test.
        unit.peer.fault("expander2.R", row.contacts.empty() ? R"({"silent": true})"
                                                            : R"({"data": ")" + row.contacts + R"("})");
        EXPECT_EQ(driver.Switch(row.index)->Get(), row.expected);
        // PosUnknown is printed by its number too, so the line then ends in Pos255.
        std::string const position = std::to_string(static_cast<unsigned>(row.expected));
        EXPECT_EQ(log.count("SwitchControlSwitchDriver Get position=Pos" + position), 1U) << log.output();
        if (row.contacts.empty()) {
            // An empty answer is reported by the unit driver first; the switch driver then works
            // on with 0xff, which yields PosUnknown instead of an exception or an old position.
            EXPECT_EQ(log.count("SwitchControlDriver PositionGet swCtl0 'positions' is EMPTY"), 1U);
            EXPECT_EQ(log.count("SwitchControlSwitchDriver Get valueReceived=0xff"), 1U);
        } else {
            // The row's text is reused in the expected line, so contact bytes have to be written
            // as two lowercase hex digits.
            EXPECT_EQ(log.count("SwitchControlDriver PositionGet swCtl0 positions = {0x" + row.contacts + "}"), 1U)
                << log.output();
        }
    }
}

TEST(SwitchControlSwitchDriverNames, TheUnitAndItsSwitchesAreNamedByNumberTypeAndUse)
{
    LogLines log;
    SwitchUnit unit;
    auto& driver = unit.make();
    EXPECT_EQ(driver.Name(), "swCtl0");
    EXPECT_EQ(driver.FullName(true), "swCtl0 (fe80::1)");
    EXPECT_EQ(driver.FullName(false), "swCtl0");
    EXPECT_EQ(driver.IpAddress(), "fe80::1");
    EXPECT_EQ(log.count("SwitchControlDriver SwitchControlDriver swCtl0 hardware reset disabled"), 1U);
    // Making the driver opens both connections, I2c before TtlIo; the checks below depend on that
    // order.
    auto const created = unit.telnet.created();
    ASSERT_EQ(created.size(), 2U);
    EXPECT_EQ(created[0].name, "swCtl0.I2c");
    EXPECT_EQ(created[0].port, 1002U);
    EXPECT_EQ(created[1].name, "swCtl0.TtlIo");
    EXPECT_EQ(created[1].port, 1003U);
    EXPECT_EQ(created[1].ipAddress, "fe80::1");

    // Switch 1 is created before switch 0, so the lookups below only work if they go by index and
    // not by order of creation.
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(1, SwitchType::SMA_Radiall, SwitchUse::switcher));
    auto const sw = driver.Switch(1);
    EXPECT_EQ(sw->Name(), "sw1");
    EXPECT_EQ(sw->Index(), 1U);
    EXPECT_EQ(sw->FullName(false), "swCtl0:sw1");
    EXPECT_EQ(sw->FullName(true), "swCtl0:sw1 (SMA_Radiall,switcher)");
    EXPECT_FALSE(sw->IsReadable());
    EXPECT_EQ(log.count("SwitchControlDriver TryCreateSwCtrlSwDrv 'swCtl0:sw1 (SMA_Radiall,switcher)' created"), 1U);
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(0, SwitchType::Spinner_1_5div8, SwitchUse::rfsps));
    EXPECT_EQ(driver.Switch(0)->FullName(true), "swCtl0:sw0 (Spinner_1_5div8,rfsps)");
    EXPECT_TRUE(driver.Switch(0)->IsReadable());
    // An index without a switch gives null, so callers have to check before they use the result.
    EXPECT_EQ(driver.Switch(2), nullptr);
}

TEST(SwitchControlSwitchDriverNames, ASwitchCreatedAgainIsKeptWhetherItsConfigurationMatchesOrNot)
{
    LogLines log;
    SwitchUnit unit;
    auto& driver = unit.make();
    ASSERT_TRUE(driver.TryCreateSwCtrlSwDrv(1, SwitchType::SMA_Radiall, SwitchUse::switcher));
    // Kept to prove further down that the very same object survives all the later attempts.
    auto const first = driver.Switch(1);

    // Asking again with equal type and use counts as success and creates nothing.
    EXPECT_TRUE(driver.TryCreateSwCtrlSwDrv(1, SwitchType::SMA_Radiall, SwitchUse::switcher));
    EXPECT_EQ(log.count("SwitchControlDriver TryCreateSwCtrlSwDrv swCtl0 EXIST"), 1U);
    EXPECT_FALSE(driver.TryCreateSwCtrlSwDrv(1, SwitchType::N_Radiall, SwitchUse::switcher));
    EXPECT_EQ(log.count("SwitchControlDriver TryCreateSwCtrlSwDrv swCtl0 'swCtl0:sw1' exist, but configuration "
                        "(SMA_Radiall, switcher) isn't equal to 'N_Radiall, switcher' (invalid -> ignored)"),
              1U)
        << log.output();
    // Here the type matches and only the use differs; either difference alone is enough for a
    // refusal.
    EXPECT_FALSE(driver.TryCreateSwCtrlSwDrv(1, SwitchType::SMA_Radiall, SwitchUse::rfsps));
    ASSERT_EQ(driver.Switches().size(), 1U);
    // Compares pointers: a replaced driver would leave earlier holders with one that the unit no
    // longer serves.
    EXPECT_EQ(driver.Switch(1), first);
    EXPECT_EQ(first->SwitchType(), SwitchType::SMA_Radiall);

    // Bad input: no fifth switch, no type without patterns.
    EXPECT_FALSE(driver.TryCreateSwCtrlSwDrv(4, SwitchType::SMA_Drum, SwitchUse::switcher));
    EXPECT_FALSE(driver.TryCreateSwCtrlSwDrv(2, SwitchType::undefined, SwitchUse::switcher));
    EXPECT_EQ(driver.Switches().size(), 1U);
    // Exactly the two bad inputs log errors; the configuration mismatches before them must not
    // appear at this level.
    EXPECT_EQ(log.texts("error").size(), 2U) << log.output();
}

TEST(SwitchControlSwitchDriverNames, SwitchUpdateChangesOnlyItsOwnWordAndCommandsNothing)
{
    LogLines log;
    SwitchUnit unit;
    auto& driver = unit.make();
    unit.peer.clear();
    // The info lines are compared as a complete list below, so those from making the driver have
    // to go.
    log.clear();
    // The value is cut to the switch's six bits: 0x41 becomes 0x01 and lands in bits 6-11 as 0x40.
    // Without the cut the extra bit would spill into switch 2.
    EXPECT_FALSE(driver.SwitchUpdate(1, 0x41, 0));
    EXPECT_FALSE(driver.SwitchUpdate(0, 0x3, 7));
    // Replaces only bits 6-11: 0x43 loses its 0x40, gains 0x02 << 6 = 0x80 and becomes 0x83, with
    // switch 0's 0x3 kept.
    EXPECT_FALSE(driver.SwitchUpdate(1, 0x2, 0));
    EXPECT_EQ(log.texts("info"),
              (std::vector<std::string>{
                  "SwitchControlDriver SwitchUpdate swCtl0 Updating switchPositions (0x0) for switch1 to '41 (0x40)'",
                  "SwitchControlDriver SwitchUpdate swCtl0 Updating switchPositions (0x40) for switch0 to '3 (0x43)'",
                  "SwitchControlDriver SwitchUpdate swCtl0 Updating switchPositions (0x43) for switch1 to '2 (0x83)'",
              }));
    // The word changes in memory only; the false results above go with nothing having been sent.
    EXPECT_TRUE(unit.peer.frames().empty());
}
