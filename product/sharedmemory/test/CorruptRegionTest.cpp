// What the MicroBlaze may leave in the region after a restart, a bug or a
// glitch, against the manager on the simulated platform: the link stays
// inside the region, stops within its bound, logs each fault once and goes
// on serving the rings that are sound.

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Occurrences.h"

#include "GuardedCreator.h"
#include "MessageBytes.h"
#include "SimRoot.h"
#include "kx/testing/Wait.h"
#include "kxmbsim/MicroBlazeRings.h"
#include "kxsharedmemory/Payload.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "kxsharedmemory/ShmManager.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace kxsharedmemory;
using kxsharedmemory::test::occurrences;
using namespace std::chrono_literals;
using kx::testing::waitUntil;
using kxmbsim::RingId;
using kxsharedmemory::test::EventLog;
using kxsharedmemory::test::GuardedCreator;
using kxsharedmemory::test::GuardedRegion;
using kxsharedmemory::test::messageBytes;
using kxsharedmemory::test::MessageFields;
using kxsharedmemory::test::SimRoot;
using kxsharedmemory::test::textMessage;
using tarvel::system::test::LoggingFixture;
using Texts = std::vector<std::string>;

namespace {

constexpr std::uint64_t kTable = 0xFFF000;
constexpr std::uint32_t kRegionEnd = 0x3B000000u + 0x1000000u;
constexpr std::uint32_t kLogText = 6;

/// A started manager over the guarded platform with the product's
/// consumers: ack messages as text, status messages through the
/// process-value interpreter (its log texts are what the status ring
/// delivered). The peer is the MicroBlaze.
class Link
{
public:
    Link() : manager(creator)
    {
        // The manager's thread is gone before the interpreter and the slot's
        // members: no disconnect needed.
        interpreter.logMessage.connect([this](const std::string& text) { _record("status:" + text); });
        manager.attachReceiveAckCallback([this](ReceivedBuffer buffer) {
            try {
                _record("ack:" + toPayload(buffer).str(false));
            } catch (const std::out_of_range& e) {
                _record(std::string("ack:") + e.what());
            }
        });
        manager.attachReceiveStatusCallback([this](ReceivedBuffer buffer) { interpreter.pv(buffer); });
        manager.initPlatform({1024, 4}, {1024, 4}, {1024, 8});
        peer->attach();
        manager.startReceiving();
    }

    /// One message of `ring` (ack text, or status log text of one part)
    /// without an interrupt, once the ring has room.
    void produce(RingId ring, const std::string& text)
    {
        produceBytes(ring, textMessage(ring == RingId::Ack ? 0 : kLogText, text));
    }

    void produceBytes(RingId ring, const std::array<unsigned char, 1024>& message)
    {
        const auto room = [&] { return ring == RingId::Ack ? peer->ackHasRoom() : peer->statusHasRoom(); };
        if (!room()) {
            peer->interrupt();
            ASSERT_TRUE(waitUntil(room));
        }
        ASSERT_TRUE(ring == RingId::Ack ? peer->produceAck(message) : peer->produceStatus(message));
    }

    /// produce, an interrupt, and the message delivered.
    void deliver(RingId ring, const std::string& text)
    {
        produce(ring, text);
        peer->interrupt();
        const std::string expected = std::string(ring == RingId::Ack ? "ack:" : "status:") + text;
        ASSERT_TRUE(waitUntil([&] { return contains(expected); })) << expected;
    }

    bool contains(const std::string& text) const
    {
        std::lock_guard lock(m_mutex);
        return std::find(m_received.begin(), m_received.end(), text) != m_received.end();
    }

    /// What `ring` delivered, from the `from`th of all deliveries on.
    Texts received(RingId ring, std::size_t from = 0) const
    {
        std::lock_guard lock(m_mutex);
        const std::string prefix = ring == RingId::Ack ? "ack:" : "status:";
        Texts texts;
        for (std::size_t i = from; i < m_received.size(); ++i) {
            if (m_received[i].starts_with(prefix)) {
                texts.push_back(m_received[i].substr(prefix.size()));
            }
        }
        return texts;
    }

    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_received.size();
    }

    /// Bytes into the region as the peer sees it, word by word.
    void writeRegion(std::uint64_t offset, const std::array<unsigned char, 1024>& bytes)
    {
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            peer->setWord(offset + i, test::le32(&bytes[i]));
        }
    }

    SimRoot root;
    std::unique_ptr<kxmbsim::MicroBlazeRings> peer = root.makePeer();
    EventLog lines;
    GuardedRegion region;
    GuardedCreator creator{lines, [this] { return peer->word(kTable); }, region};
    PvInterpreter interpreter;

private:
    // Before the manager: its thread records until the manager goes.
    mutable std::mutex m_mutex;
    Texts m_received;

public:
    ShmManager manager;

private:
    void _record(std::string text)
    {
        std::lock_guard lock(m_mutex);
        m_received.push_back(std::move(text));
    }
};

std::array<unsigned char, 1024> logPart(unsigned part, unsigned partSum, unsigned dataSize, char fill = 'x')
{
    MessageFields fields;
    fields.dataType = kLogText;
    fields.msgPart = part;
    fields.msgPartSum = partSum;
    fields.dataSize = dataSize;
    return messageBytes(fields, std::vector<unsigned char>(std::min(dataSize, 1015u), fill));
}

struct Row
{
    const char* name;
    /// The ring made corrupt; the other one must keep delivering.
    RingId ring;
    std::function<void(Link&)> corrupt;
    /// Makes the ring sound again; empty when the corrupt state heals by
    /// itself.
    std::function<void(Link&)> heal;
    /// Logged exactly once while the state lasts; empty: no line about the
    /// rings at all.
    std::string line;
    /// Delivered from the corrupt ring meanwhile.
    Texts delivered;
};

/// Buffer 1 of `ring` gets the address `entry`, then two messages go in:
/// the one in buffer 1 is lost, the one behind it arrives.
Row addressRow(const char* name, RingId ring, std::function<std::uint32_t(Link&)> entry, std::string line)
{
    return {name, ring,
            [ring, entry](Link& link) {
                link.peer->setAddressEntry(ring, 1, entry(link));
                link.produce(ring, "lost");
                link.produce(ring, "kept");
            },
            [](Link& link) { link.peer->restoreAddressEntries(); }, std::move(line), {"kept"}};
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        {"write index n + 1", RingId::Status,
         [](Link& link) { link.peer->showWriteIndex(RingId::Status, 9); },
         [](Link& link) { link.peer->restoreWriteIndex(RingId::Status); },
         "(1min) status ring: write index 9 lies outside the ring of 8 buffers: nothing is read from it until it "
         "is back",
         {}},
        {"write index 0xFFFFFFFF", RingId::Ack,
         [](Link& link) { link.peer->showWriteIndex(RingId::Ack, 0xFFFFFFFFu); },
         [](Link& link) { link.peer->restoreWriteIndex(RingId::Ack); },
         "(1min) ack ring: write index 4294967295 lies outside the ring of 4 buffers", {}},
        {"write index back to 0 after reads, an unread buffer behind it", RingId::Status,
         [](Link& link) {
             link.produce(RingId::Status, "stale");
             link.peer->restartWriteIndex(RingId::Status);
         },
         {},
         "(1min) status ring: write index went back to 0 at read index 1 with 0 buffers unread: the MicroBlaze "
         "restarted; reading on from 0",
         {}},
        {"read index equal to the write index, a message of non-zero length in its buffer", RingId::Status,
         [](Link& link) {
             const std::uint64_t buffer = link.peer->statusRing().buffers[link.peer->statusWriteIndex() % 8];
             link.writeRegion(buffer, textMessage(kLogText, "not written by the producer"));
         },
         {}, "", {}},
        {"a length larger than the message", RingId::Status,
         [](Link& link) { link.produceBytes(RingId::Status, logPart(1, 1, 1016)); }, {},
         "datasize in header (1016 is bigger than data size (1015)!", {}},
        {"length 0 in a part that is not the last", RingId::Status,
         [](Link& link) { link.produceBytes(RingId::Status, logPart(1, 2, 0)); }, {}, "", {}},
        addressRow("address entry outside the region", RingId::Status,
                   [](Link&) { return kRegionEnd + 0x1000; },
                   "(1min) status ring: address entry of buffer 1 is 0x3c001000, not 0x"),
        addressRow("address entry at the last byte of the region", RingId::Ack, [](Link&) { return kRegionEnd - 1; },
                   "(1min) ack ring: address entry of buffer 1 is 0x3bffffff, not 0x"),
        addressRow("address entry overlapping the next buffer", RingId::Status,
                   [](Link& link) { return link.peer->bufferAddress(RingId::Status, 1) + 512; },
                   "(1min) status ring: address entry of buffer 1 is 0x"),
        {"log text that never ends", RingId::Status,
         [](Link& link) {
             for (unsigned part = 1; part <= 70; ++part) {
                 link.produceBytes(RingId::Status, logPart(std::min(part, 254u), 255, 1015));
             }
         },
         {}, "(1min) Log text without its last part grew beyond 65536 bytes: dropped", {}},
        {"command buffer's address entry outside the region", RingId::Cmd,
         [](Link& link) {
             link.peer->setAddressEntry(RingId::Cmd, 0, kRegionEnd);
             EXPECT_FALSE(link.manager.sendCmd("lost", 4));
             EXPECT_FALSE(link.manager.sendCmd("lost", 4));
         },
         [](Link& link) { link.peer->restoreAddressEntries(); },
         "(1min) cmd ring: address entry of buffer 0 is 0x3c000000, not 0x", {}},
        {"command ring's read index outside the ring", RingId::Cmd,
         [](Link& link) {
             link.peer->setWord(link.peer->cmdRing().header + 4, 5);
             EXPECT_FALSE(link.manager.sendCmd("lost", 4));
             EXPECT_FALSE(link.manager.sendCmd("lost", 4));
         },
         [](Link& link) { link.peer->setWord(link.peer->cmdRing().header + 4, link.peer->cmdReadIndex()); },
         "(1min) cmd ring: read index 5 lies outside the ring of 4 buffers: command not sent", {}},
    };
    return table;
}

TEST(CorruptRegion, LinkStaysInsideStopsInTimeLogsOnceAndServesTheSoundRing)
{
    LoggingFixture logs;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        Link link;
        link.deliver(RingId::Ack, "a0");
        link.deliver(RingId::Status, "s0");
        const std::size_t before = link.count();
        logs.reset();

        row.corrupt(link);
        // Two wake-ups in the corrupt state; the other ring delivers in each.
        const RingId other = row.ring == RingId::Ack ? RingId::Status : RingId::Ack;
        for (const std::string text : {"o1", "o2"}) {
            link.deliver(other, text);
        }
        const auto start = std::chrono::steady_clock::now();
        link.manager.stopReceiving();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "stopReceiving within its bound";

        EXPECT_EQ(link.received(other, before), (Texts{"o1", "o2"}));
        if (row.ring != RingId::Cmd) {
            EXPECT_EQ(link.received(row.ring, before), row.delivered);
        } else {
            EXPECT_FALSE(link.peer->takeCommand().has_value()) << "nothing reached the command ring";
        }
        const std::string output = logs.output();
        if (row.line.empty()) {
            EXPECT_EQ(occurrences(output, " ring: "), 0) << output;
        } else {
            EXPECT_EQ(occurrences(output, row.line), 1) << output;
        }
        EXPECT_EQ(link.region.violations(), Texts{});

        // Sound again: the ring delivers (or takes commands) as before.
        if (row.heal) {
            row.heal(link);
        }
        link.manager.startReceiving();
        if (row.ring == RingId::Cmd) {
            ASSERT_TRUE(link.manager.sendCmd("after", 5));
            const auto command = link.peer->takeCommand();
            ASSERT_TRUE(command.has_value());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(command->data()), 5), "after"); // buffer bytes
        } else {
            link.deliver(row.ring, "after");
            const Texts all = link.received(row.ring, before);
            EXPECT_EQ(all.back(), "after") << "nothing stale or half-joined in front of it";
        }
        link.manager.stopReceiving();
        EXPECT_EQ(link.region.violations(), Texts{});
    }
}

} // namespace
