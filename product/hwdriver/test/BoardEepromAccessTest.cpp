// The board EEPROM access against the simulator's EEPROM service: commands
// read back from its log, answers counted in link parts, faults injected by
// the simulator.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "eeprom/BoardEepromAccess.h"
#include "kxsharedmemory/Payload.h"
#include "ublaze/UBlazeClient.h"

namespace businesslogic::vtx::hw::test {
namespace {

// Twelve read chunks of 4096 bytes, so an ACB read needs several commands, while the 512 bytes of
// a module fit into one.
constexpr unsigned kAcbSize = 49152;
constexpr unsigned kModuleSize = 512;
const kxmbsim::BoardSlot kAcbSlot = kxmbsim::BoardSlot::acb();
// Bus 1, module 2: the same place as the BusModule{1, 2} the module client gets in SetUp. In a
// command it shows as byte 2 + 4 * 1 + 2 = 8.
const kxmbsim::BoardSlot kAmpSlot = kxmbsim::BoardSlot::amp(1, 2);

/// Bytes that differ from their neighbours and repeat only every 251
/// bytes, so a shifted chunk shows.
std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> bytes(size);
    // 251 divides neither block size used here. A block moved by 512 bytes is off by 10 (512 %
    // 251) and one moved by 4096 bytes by 80, so swapped or repeated blocks fail the comparison
    // too.
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i + seed) % 251);
    }
    return bytes;
}

/// Hands every binary Get and Set to a real client, running a hook before
/// each with its count (from 0): the place to inject a fault into a later
/// chunk of one read or write.
class HookClient : public IUBlazeClient
{
public:
    using Hook = std::function<void(unsigned)>;

    // Keeps a reference only; the inner client has to outlive the wrapper.
    explicit HookClient(IUBlazeClient& inner) : m_inner(inner) {}

    using IUBlazeClient::Get;
    using IUBlazeClient::Set;
    // Text commands pass straight through: no hook runs and the counts stay as they are.
    bool Set(const std::string& name, unsigned int cmd, const std::list<std::string>& args) override
    {
        return m_inner.Set(name, cmd, args);
    }
    bool Set(const char* name, unsigned int dataType, const std::vector<unsigned char>& request) override
    {
        // The hook runs before the count goes up and before the request is passed on. A fault
        // added at count 1 therefore meets the second request while the first has already been
        // answered. Attempts the link repeats below the inner client are not counted here.
        if (beforeSet) {
            beforeSet(m_sets);
        }
        ++m_sets;
        return m_inner.Set(name, dataType, request);
    }
    bool Get(const std::string& name, unsigned int cmd, const std::list<std::string>& args,
             std::list<std::string>& answer) const override
    {
        return m_inner.Get(name, cmd, args, answer);
    }
    bool Get(const char* name, unsigned int dataType, const std::vector<unsigned char>& request,
             std::vector<unsigned char>& answer) const override
    {
        if (beforeGet) {
            beforeGet(m_gets);
        }
        ++m_gets;
        return m_inner.Get(name, dataType, request, answer);
    }
    std::string IdStr() const override { return m_inner.IdStr(); }

    // Both hooks start empty, which means plain forwarding. A test sets one after SetUp and before
    // the read or write it wants to disturb.
    Hook beforeGet;
    Hook beforeSet;

private:
    IUBlazeClient& m_inner;
    // Mutable because the binary Get is const in the interface and still has to count.
    mutable unsigned m_gets = 0;
    unsigned m_sets = 0;
};

class BoardEepromAccessTest : public LinkFixture
{
protected:
    // Builds from the bottom up: start() brings up the link, the clients talk over it, the hooks
    // wrap the clients and the accesses get the hooks. Since an access sees only the hook, a test
    // can step in between two chunks of one call.
    void SetUp() override
    {
        LinkOptions options;
        options.timeout = std::chrono::milliseconds(500);
        // Returns at once, so a pause taken through the sleeper costs the tests no time, even when
        // all attempts fail.
        options.sleeper = [](std::chrono::milliseconds) {};
        // The types 1 and 7 and the sizes must match those given to the accesses below. The seeds
        // 0 and 100 keep the two images apart, so an answer from the wrong board is noticed.
        options.scenario.boards = {
            {kAcbSlot, 1, pattern(kAcbSize, 0)},
            {kAmpSlot, 7, pattern(kModuleSize, 100)},
        };
        start(std::move(options));
        m_acbClient = std::make_unique<UBlazeClientBus>("acb", *m_link, 0);
        m_ampClient = std::make_unique<UBlazeClientModule>("amp", *m_link, BusModule{1, 2});
        m_acbHook = std::make_unique<HookClient>(*m_acbClient);
        m_ampHook = std::make_unique<HookClient>(*m_ampClient);
        // The last two arguments are the write chunk (512) and the read chunk (4096), in that
        // order.
        m_acb = std::make_unique<BoardEepromAccess>(*m_acbHook, eHWMAJORTYPE_ACB, 1, kAcbSize, 512, 4096);
        m_amp = std::make_unique<BoardEepromAccess>(*m_ampHook, eHWMAJORTYPE_AMP, 7, kModuleSize, 512, 4096);
    }

    void TearDown() override
    {
        // The accesses go before the base fixture tears down. Hooks and clients remain until the
        // fixture object itself is destroyed.
        m_acb.reset();
        m_amp.reset();
        LinkFixture::TearDown();
    }

    /// How many link parts each acknowledgement was sent in, in order.
    std::vector<unsigned> ackParts() const
    {
        std::vector<unsigned> parts;
        for (const auto& bytes : m_connection->captured(kxmbsim::FakeShmConnection::Direction::Ack)) {
            const auto message = kxsharedmemory::toPayload(bytes);
            // Counts an acknowledgement once, at its last part: one sent in five parts adds a
            // single 5 instead of five entries, and one whose last part never came adds nothing.
            if (message.msgPart == message.msgPartSum) {
                parts.push_back(message.msgPartSum);
            }
        }
        return parts;
    }

    /// The 45-byte command of every EEPROM command of `dataType`.
    static void expectEepCommand(const kxmbsim::LoggedCommand& command, unsigned dataType, unsigned major,
                                 unsigned minor, unsigned bus, unsigned module)
    {
        SCOPED_TRACE("command " + std::to_string(command.index));
        EXPECT_EQ(command.dataType, dataType);
        EXPECT_TRUE(command.note.empty()) << command.note;
        // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test
        // goes on with its next check.
        ASSERT_GE(command.data.size(), 45u);
        EXPECT_EQ(command.data[0], major);
        EXPECT_EQ(command.data[1], minor);
        // Bytes 2 to 33 select the module, four bytes to a bus, and exactly one of them may be 1.
        // Bus 0, module 0 is byte 2; bus 1, module 2 is byte 8.
        for (unsigned i = 2; i < 34; ++i) {
            EXPECT_EQ(command.data[i], i == 2 + 4 * bus + module ? 1 : 0) << "byte " << i;
        }
        EXPECT_EQ(command.data[34], 1);
        // Bytes 35 and 36 stay 0 for writes as well, even when 512 data bytes follow the 45.
        EXPECT_EQ(command.data[35], 0);
        EXPECT_EQ(command.data[36], 0);
    }

    kxmbsim::Engine& engine() { return *m_engine; }

    // The order of these members matters: they are destroyed from the bottom up, so an access goes
    // before its hook and a hook before the client it refers to.
    std::unique_ptr<UBlazeClientBus> m_acbClient;
    std::unique_ptr<UBlazeClientModule> m_ampClient;
    std::unique_ptr<HookClient> m_acbHook;
    std::unique_ptr<HookClient> m_ampHook;
    std::unique_ptr<BoardEepromAccess> m_acb;
    std::unique_ptr<BoardEepromAccess> m_amp;
};

TEST(BoardEepromChunks, CalculateCmdPartsRoundsUpAndNeedsOneCommandForNothing)
{
    struct Case
    {
        unsigned total;
        unsigned chunk;
        unsigned parts;
    };
    // Exact multiples must not round up (1024/512 is 2, not 3), while one byte more does
    // (4097/4096 is 2). A total of 0 still gives one part, which is what lets an empty write send
    // a command.
    for (const Case& c : std::vector<Case>{{4096, 4096, 1},
                                           {4097, 4096, 2},
                                           {0, 512, 1},
                                           {49152, 4096, 12},
                                           {1000, 512, 2},
                                           {1, 512, 1},
                                           {1024, 512, 2}}) {
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.chunk));
        EXPECT_EQ(calculateCmdParts(c.total, c.chunk), c.parts);
    }
    // A chunk of 0 would mean dividing by zero, so it has to end in an exception.
    EXPECT_THROW(calculateCmdParts(1, 0), std::invalid_argument);
}

TEST(BoardEepromChunks, CreateWriteCommandsContinuesWhereThePreviousBlockEnded)
{
    // The arguments are total, chunk and start address; a block is address, length and offset into
    // the data. Of 1000 bytes from address 100, 512 go to 100, and the remaining 488 go to 612,
    // taken from offset 512.
    EXPECT_EQ(createWriteCommands(1000, 512, 100), (std::vector<WriteBlockInfo>{{100, 512, 0}, {612, 488, 512}}));
    EXPECT_EQ(createWriteCommands(1024, 512, 0), (std::vector<WriteBlockInfo>{{0, 512, 0}, {512, 512, 512}}));
    // Nothing to write still gives one block, of length 0 at the start address.
    EXPECT_EQ(createWriteCommands(0, 512, 7), (std::vector<WriteBlockInfo>{{7, 0, 0}}));
}

TEST(BoardEepromChunks, AZeroChunkIsRefusedAtConstruction)
{
    // Refuses every request. The constructor is expected to throw over its chunk sizes, so the
    // client only has to exist.
    struct NoClient : IUBlazeClient
    {
        using IUBlazeClient::Get;
        using IUBlazeClient::Set;
        bool Set(const std::string&, unsigned int, const std::list<std::string>&) override { return false; }
        bool Set(const char*, unsigned int, const std::vector<unsigned char>&) override { return false; }
        bool Get(const std::string&, unsigned int, const std::list<std::string>&,
                 std::list<std::string>&) const override
        {
            return false;
        }
        bool Get(const char*, unsigned int, const std::vector<unsigned char>&,
                 std::vector<unsigned char>&) const override
        {
            return false;
        }
        std::string IdStr() const override { return "none"; }
    } client;
    try {
        // The write chunk is the 0 here. The message checked below names both sizes, which shows
        // that they were not swapped on the way.
        BoardEepromAccess access(client, eHWMAJORTYPE_AMP, 7, 512, 0, 4096);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "BoardEepromAccess chunk sizes must not be 0 (write 0, read 4096)");
    }
}

TEST(BoardEepromChunks, EvaluateResponseGivesExactlyTheBytesOfTheLengthField)
{
    // Builds a reply of 45 echo bytes, the last four of them the length field, and then `data`
    // bytes counting up from 1. Field and real data size are set apart, so a case can make them
    // disagree.
    const auto answer = [](std::uint32_t lengthField, std::size_t data) {
        std::vector<unsigned char> bytes(45 + data, 0);
        for (int i = 0; i < 4; ++i) {
            // Lowest byte first: a length of 10 gives 10, 0, 0, 0 in bytes 41 to 44.
            bytes[41 + i] = static_cast<unsigned char>(lengthField >> (8 * i));
        }
        for (std::size_t i = 0; i < data; ++i) {
            bytes[45 + i] = static_cast<unsigned char>(i + 1);
        }
        return bytes;
    };
    struct Case
    {
        std::string name;
        std::vector<unsigned char> reply;
        std::size_t expected;
        std::string logged;
    };
    // The length field ends at byte 44, so 44 bytes are the longest reply without a whole one.
    // "one short" has 45 + 9 = 54 bytes where 55 are needed. For the huge field, 45 + 4294967295
    // would wrap to 44 in 32 bits and seem to fit into 48 bytes, so the check must not add that
    // way. Surplus bytes are cut off without complaint.
    const std::vector<Case> cases{
        {"empty", {}, 0, "Got empty response from ublaze for eeprom read!"},
        {"30 bytes", std::vector<unsigned char>(30, 0xff), 0,
         "Got empty response from ublaze for eeprom read! 30 bytes, no length field"},
        {"44 bytes", std::vector<unsigned char>(44, 0xff), 0,
         "Got empty response from ublaze for eeprom read! 44 bytes, no length field"},
        {"length 0", answer(0, 0), 0, ""},
        {"exact", answer(10, 10), 10, "Got eeprom data length: 10"},
        {"one short", answer(10, 9), 0, "Got empty response from ublaze for eeprom read! 54 bytes, length field 10"},
        {"huge length field", answer(0xffffffff, 3), 0,
         "Got empty response from ublaze for eeprom read! 48 bytes, length field 4294967295"},
        {"bytes behind", answer(10, 12), 10, "Got eeprom data length: 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log capture for each case, so a message from an earlier case cannot satisfy this
        // one.
        tarvel::system::test::LoggingFixture logs;
        const auto data = evaluateResponse(c.reply);
        ASSERT_EQ(data.size(), c.expected);
        // A first value of 1 shows that the data was taken from byte 45, right behind the length
        // field.
        for (std::size_t i = 0; i < data.size(); ++i) {
            EXPECT_EQ(data[i], i + 1);
        }
        // For "length 0" no message is given, so nothing is claimed about the log there.
        if (!c.logged.empty()) {
            EXPECT_NE(logs.output().find(c.logged), std::string::npos) << logs.output();
        }
    }
}

TEST_F(BoardEepromAccessTest, AModuleEepromIsReadWithOneCommandAnsweredInOnePart)
{
    EXPECT_EQ(m_amp->eepromSize(), kModuleSize);
    EXPECT_EQ(m_amp->read(), pattern(kModuleSize, 100));

    const auto commands = served();
    ASSERT_EQ(commands.size(), 1u);
    // Data type 1 is the read command; 3 and 7 are the AMP major type and the board type given in
    // SetUp.
    expectEepCommand(commands[0], 1, 3, 7, 1, 2);
    EXPECT_EQ(commands[0].data.size(), 45u);
    EXPECT_EQ(commands[0].eepromAddress, 0u);
    EXPECT_EQ(commands[0].eepromLength, 512u);
    // 45 + 512 bytes fit into one message.
    EXPECT_EQ(ackParts(), std::vector<unsigned>{1});
    EXPECT_NE(record("read from addr 0 512 bytes"), "");
}

TEST_F(BoardEepromAccessTest, TheAcbEepromIsReadInTwelveChunksOfFiveLinkPartsEach)
{
    EXPECT_EQ(m_acb->read(), pattern(kAcbSize, 0));

    const auto commands = served();
    ASSERT_EQ(commands.size(), 12u);
    for (unsigned i = 0; i < 12; ++i) {
        expectEepCommand(commands[i], 1, 1, 1, 0, 0);
        // The addresses run from 0 to 45056 without a gap or overlap, and the last chunk ends
        // exactly at 49152.
        EXPECT_EQ(commands[i].eepromAddress, 4096u * i);
        EXPECT_EQ(commands[i].eepromLength, 4096u);
    }
    // An answer of 45 + 4096 = 4141 bytes takes five link parts, and this holds for all twelve,
    // the last included, since 49152 is a multiple of 4096.
    EXPECT_EQ(ackParts(), std::vector<unsigned>(12, 5));
}

TEST_F(BoardEepromAccessTest, AWriteGoesOutInBlocksOfAtMost512DataBytes)
{
    const std::vector<std::uint8_t> data = pattern(1000, 33);
    // Starts at 100, off any 512-byte boundary: blocks are counted from the start address and not
    // aligned to the EEPROM.
    EXPECT_TRUE(m_acb->write(data, 100));

    const auto commands = served();
    ASSERT_EQ(commands.size(), 2u);
    const std::vector<WriteBlockInfo> expected{{100, 512, 0}, {612, 488, 512}};
    for (std::size_t i = 0; i < 2; ++i) {
        expectEepCommand(commands[i], 2, 1, 1, 0, 0);
        EXPECT_EQ(commands[i].eepromAddress, expected[i].address);
        EXPECT_EQ(commands[i].eepromLength, expected[i].length);
        // The data follows the 45 command bytes directly, so everything behind them must be this
        // block's slice of the input.
        const std::vector<std::uint8_t> carried(commands[i].data.begin() + 45, commands[i].data.end());
        EXPECT_EQ(carried, std::vector<std::uint8_t>(data.begin() + expected[i].offset,
                                                     data.begin() + expected[i].offset + expected[i].length));
    }
    const auto image = engine().eeprom(kAcbSlot);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 100, image.begin() + 1100), data);
    // The bytes just before and just behind the written range 100 to 1099 keep their old values,
    // so the write neither started early nor ran over.
    EXPECT_EQ(image[99], pattern(kAcbSize, 0)[99]);
    EXPECT_EQ(image[1100], pattern(kAcbSize, 0)[1100]);
}

TEST_F(BoardEepromAccessTest, AWriteBeyondTheEepromIsRefusedWithoutSending)
{
    // 100 + 500 = 600 exceeds 512. The whole write is refused, although the first 412 bytes would
    // have fitted.
    EXPECT_FALSE(m_amp->write(pattern(500, 0), 100));
    EXPECT_TRUE(served().empty());
    EXPECT_NE(record("Buffer size to large 600 > 512"), "");
    EXPECT_EQ(engine().eeprom(kAmpSlot), pattern(kModuleSize, 100));
}

TEST_F(BoardEepromAccessTest, AnEmptyWriteSendsOneCommandOfLengthZero)
{
    // An empty write is not skipped: it becomes one block of length 0, sent as the bare 45 bytes,
    // and its acknowledgement decides the result.
    EXPECT_TRUE(m_amp->write({}, 0));
    const auto commands = served();
    ASSERT_EQ(commands.size(), 1u);
    expectEepCommand(commands[0], 2, 3, 7, 1, 2);
    EXPECT_EQ(commands[0].data.size(), 45u);
    EXPECT_EQ(commands[0].eepromLength, 0u);
}

TEST_F(BoardEepromAccessTest, AWriteStopsAtTheFirstBlockNotAcknowledged)
{
    // Count 1 is the second Set, so the first block is stored normally. The fault is persistent,
    // or a repeated attempt would succeed, and data type 2 ties it to write commands.
    m_acbHook->beforeSet = [this](unsigned count) {
        if (count == 1) {
            auto noData = fault(kxmbsim::FaultKind::BinaryNoData, true);
            noData.dataType = 2;
            engine().addFault(noData);
        }
    };
    // 1500 bytes make three blocks, at 0, 512 and 1024; the second one fails.
    const std::vector<std::uint8_t> data = pattern(1500, 9);
    EXPECT_FALSE(m_acb->write(data, 0));

    // The first block, then the link's three attempts at the second; the
    // third block never goes out.
    const auto commands = served();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].eepromAddress, 0u);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(commands[i].eepromAddress, 512u);
    }
    EXPECT_NE(record("Error by writing eeprom content"), "");
    // A failed write is not rolled back: the block acknowledged before the failure stays in the
    // EEPROM.
    const auto image = engine().eeprom(kAcbSlot);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 512),
              std::vector<std::uint8_t>(data.begin(), data.begin() + 512));
}

/// The 45-byte read echo of the ACB with `lengthField`, followed by `data`
/// zero bytes.
std::vector<std::uint8_t> acbReadAnswer(std::uint32_t lengthField, std::size_t data)
{
    std::vector<std::uint8_t> answer(45 + data, 0);
    answer[0] = 1;
    // Bytes 0 to 2 and 34 match what an ACB read command carries. Byte 18 is 0 in the command and
    // set only in the answer.
    answer[1] = 1;
    answer[2] = 1;
    answer[18] = 1;
    answer[34] = 1;
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, so 4000 (0x0fa0) gives 0xa0, 0x0f, 0, 0. The field is independent of
        // the number of bytes that follow it.
        answer[41 + i] = static_cast<std::uint8_t>(lengthField >> (8 * i));
    }
    return answer;
}

struct ReadFault
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    std::string name;
    // Chooses the EEPROM: true for the ACB with its twelve chunks, false for the module read with
    // one command.
    bool acb;
    /// Sets the fault up; runs once the fixture has started.
    std::function<void(kxmbsim::Engine&, HookClient&)> arrange;
    // Texts that must each appear in a log record; an empty list leaves just the final record
    // common to all cases.
    std::vector<std::string> logged;
};

// Adds the parameter to the existing fixture, whose SetUp still runs first. The base is already a
// gtest fixture, so only the parameter interface is mixed in.
class BoardEepromReadFaultTest : public BoardEepromAccessTest, public ::testing::WithParamInterface<ReadFault>
{
};

TEST_P(BoardEepromReadFaultTest, GivesAnEmptyImageAndNeverThrows)
{
    const ReadFault& c = GetParam();
    GetParam().arrange(engine(), c.acb ? *m_acbHook : *m_ampHook);
    // Starts non-empty on purpose: an image left untouched would fail the check for emptiness.
    std::vector<std::uint8_t> image{1};
    EXPECT_NO_THROW(image = (c.acb ? *m_acb : *m_amp).read());
    EXPECT_TRUE(image.empty());
    for (const std::string& part : c.logged) {
        EXPECT_NE(record(part), "") << "no log record with: " << part << "\n" << logs();
    }
    EXPECT_NE(record("Got empty eeprom content -> clear buffer"), "");
}

kxmbsim::Fault readFault(kxmbsim::FaultKind kind, bool persistent, std::optional<unsigned> value = {})
{
    kxmbsim::Fault f;
    f.kind = kind;
    f.persistent = persistent;
    // Data type 1 ties the fault to read commands.
    f.dataType = 1;
    f.value = value;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, BoardEepromReadFaultTest,
    ::testing::Values(
        ReadFault{"SecondOfTwelveChunksEmpty", true,
                  [](kxmbsim::Engine& engine, HookClient& client) {
                      // The hook is called long after this function has returned. It may hold the
                      // engine by reference because that is the fixture's engine and not a local.
                      client.beforeGet = [&engine](unsigned count) {
                          if (count == 1) {
                              engine.addFault(readFault(kxmbsim::FaultKind::BinaryNoData, true));
                          }
                      };
                  },
                  {"Error by reading eeprom! Can not read from ublaze! Return empty buffer..."}},
        ReadFault{"ShorterThanItsLengthField", false,
                  [](kxmbsim::Engine& engine, HookClient&) {
                      // One byte less than the full 45 + 512 = 557. The link lets the answer
                      // through, so there is no second attempt and a single fault is enough.
                      engine.addFault(readFault(kxmbsim::FaultKind::EepromShortReply, false));
                  },
                  {"Got empty response from ublaze for eeprom read! 556 bytes, length field 512"}},
        // The link refuses an answer without its result matrix.
        ReadFault{"ShorterThanTheResultMatrix", false,
                  [](kxmbsim::Engine& engine, HookClient&) {
                      kxmbsim::AnswerOverride answer;
                      answer.dataType = 1;
                      answer.bytes = std::vector<std::uint8_t>(30, 1);
                      engine.setAnswer(answer);
                  },
                  {"Error by reading eeprom! Can not read from ublaze! Return empty buffer..."}},
        ReadFault{"ShorterThanTheEcho", false,
                  [](kxmbsim::Engine& engine, HookClient&) {
                      kxmbsim::AnswerOverride answer;
                      answer.dataType = 1;
                      // Long enough for the link, unlike the 30 bytes above, but it ends before
                      // the length field at byte 41, so the refusal comes from evaluating the
                      // response.
                      answer.bytes = std::vector<std::uint8_t>(40, 1);
                      engine.setAnswer(answer);
                  },
                  {"Got empty response from ublaze for eeprom read! 40 bytes, no length field"}},
        ReadFault{"ChunkOfAnotherLength", true,
                  [](kxmbsim::Engine& engine, HookClient&) {
                      kxmbsim::AnswerOverride answer;
                      answer.dataType = 1;
                      // Consistent in itself: the field says 4000 and 4000 bytes follow. Only the
                      // comparison with the 4096 bytes asked for can reject it.
                      answer.bytes = acbReadAnswer(4000, 4000);
                      engine.setAnswer(answer);
                  },
                  {"doRead got 4000 bytes for a read of 4096 bytes from addr 0"}},
        ReadFault{"LengthFieldZero", false,
                  [](kxmbsim::Engine& engine, HookClient&) {
                      kxmbsim::AnswerOverride answer;
                      answer.dataType = 1;
                      // A length of 0 is a well-formed answer and has no error text of its own
                      // here, but the image still ends up empty.
                      answer.bytes = acbReadAnswer(0, 0);
                      engine.setAnswer(answer);
                  },
                  {}},
        ReadFault{"NoAnswerData", false,
                  [](kxmbsim::Engine& engine, HookClient&) {
                      engine.addFault(readFault(kxmbsim::FaultKind::BinaryNoData, true));
                  },
                  {"Error by reading eeprom! Can not read from ublaze! Return empty buffer..."}}),
    [](const ::testing::TestParamInfo<ReadFault>& info) { return info.param.name; });

TEST_F(BoardEepromAccessTest, TheSecondChunkMissingStopsTheReadThere)
{
    m_acbHook->beforeGet = [this](unsigned count) {
        if (count == 1) {
            engine().addFault(readFault(kxmbsim::FaultKind::BinaryNoData, true));
        }
    };
    // The first 4096 bytes arrived intact and are dropped as well: a read gives the whole image or
    // nothing.
    EXPECT_TRUE(m_acb->read().empty());
    // The first chunk and three attempts at the second; nothing after.
    const auto commands = served();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands.back().eepromAddress, 4096u);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
