// Binary commands over the link: the data of multi-part answers, the module
// check of the result matrix and answers that are too short or too long.

#include <future>

#include "LinkFixture.h"

namespace businesslogic::vtx::hw::test {
namespace {

using kxmbsim::BoardSlot;
using kxmbsim::FaultKind;
using kxmbsim::LoggedCommand;
using namespace std::chrono_literals;

// Sends binary commands through the link and checks both sides: what the caller gets back and,
// through served(), how many attempts reached the simulated engine.
class ShmUblazeBinary : public LinkFixture
{
public:
    // Returns the success flag with the data, and the data starts out empty. A test that must see
    // whether a failed command touches the caller's buffer calls the link directly instead.
    std::pair<bool, std::vector<unsigned char>> binary(unsigned dataType, const std::vector<std::uint8_t>& request)
    {
        std::vector<unsigned char> answer;
        const bool ok = m_link->command("ampSet", dataType, request, answer);
        return {ok, answer};
    }
};

TEST_F(ShmUblazeBinary, AnswerInSeveralPartsIsHandedBackWhole)
{
    start();
    // 1500 bytes do not fit into one message of at most 1015, so the answer has to be put together
    // from parts.
    const auto answer = hwAccessAnswer(1, 2, 1500);
    m_engine->setAnswer(binaryAnswer(4, answer));
    const auto request = hwAccessRequest(1, 2, 10);

    const auto [ok, data] = binary(4, request);

    EXPECT_TRUE(ok);
    EXPECT_EQ(data, answer);
    const auto commands = served();
    // One command served means that the parts were joined at the first attempt, without a retry.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].channel, 4u);
    EXPECT_EQ(commands[0].dataType, 4u);
    EXPECT_EQ(commands[0].data, request);
}

TEST_F(ShmUblazeBinary, ResultMatrixWithoutTheAddressedModuleFailsAfterThreeAttempts)
{
    start();
    // Two parts: the second must not make the failed answer look complete.
    m_engine->setAnswer(binaryAnswer(4, hwAccessAnswer(1, 2, 1500)));
    m_engine->addFault(fault(FaultKind::ResultBitZero, true));

    // A marker byte, so that both clearing and overwriting the buffer would be noticed.
    std::vector<unsigned char> answer{0xAB};
    EXPECT_FALSE(m_link->command("ampSet", 4, hwAccessRequest(1, 2), answer));

    EXPECT_EQ(answer, std::vector<unsigned char>{0xAB}) << "a failed command hands back nothing";
    EXPECT_EQ(served().size(), 3u);
    EXPECT_EQ(countInLogs("First error by setting command at module address: 1.2 | exp: 1 returned: 0"), 3u);
    EXPECT_NE(logs().find("can not send after 3 retries the command \"ampSet\""), std::string::npos);
}

TEST_F(ShmUblazeBinary, HardwareStateIsAcceptedWhateverItsBytesTwoToThirtyThreeHold)
{
    // A power-supply board on bus 0 puts 1 into byte 2, nothing present puts
    // 0 into byte 18: as a header this would fail the module check.
    kxmbsim::Scenario scenario;
    scenario.boards.push_back({BoardSlot::acb(), 1, std::nullopt});
    scenario.boards.push_back({BoardSlot::pab(0), 1, std::nullopt});
    scenario.boards.push_back({BoardSlot::amp(0, 0), 4, std::nullopt});
    start({.scenario = scenario});

    // Data type 3 asks for the hardware state and sends no request bytes, so there is no addressed
    // module to check the answer against.
    const auto [ok, data] = binary(3, {});

    EXPECT_TRUE(ok);
    const auto state = m_engine->hardwareState();
    EXPECT_EQ(data, std::vector<unsigned char>(state.begin(), state.end()));
    ASSERT_EQ(data.size(), 46u);
    EXPECT_EQ(data[2], 1u);
    EXPECT_EQ(data[18], 0u);
    EXPECT_EQ(served().size(), 1u);
}

TEST_F(ShmUblazeBinary, AnswerWithoutDataFailsAfterThreeAttempts)
{
    struct Case
    {
        unsigned dataType;
        FaultKind fault;
    };
    for (const Case c : {Case{4, FaultKind::BinaryNoData}, Case{3, FaultKind::HwStateFailure}}) {
        SCOPED_TRACE(c.dataType);
        // Each case needs its own link, or the commands of the first would count in the second.
        // That is why the loop also calls TearDown(), which the test framework then runs once more
        // at the end.
        start();
        m_engine->setAnswer(binaryAnswer(4, hwAccessAnswer(0, 0)));
        m_engine->addFault(fault(c.fault, true));
        EXPECT_FALSE(binary(c.dataType, c.dataType == 4 ? hwAccessRequest(0, 0) : std::vector<std::uint8_t>{}).first);
        EXPECT_EQ(served().size(), 3u);
        TearDown();
    }
}

TEST_F(ShmUblazeBinary, AnswerTooShortForTheResultMatrixFailsTheModuleCheck)
{
    start();
    // Bytes 2 and 18 say "addressed" and "done", but bytes 20 to 33 are
    // missing: nothing may be read behind the answer.
    m_engine->setAnswer(binaryAnswer(4, hwAccessAnswer(0, 0, 20)));

    EXPECT_FALSE(binary(4, hwAccessRequest(0, 0)).first);

    EXPECT_EQ(served().size(), 3u);
    EXPECT_EQ(countInLogs("succeededAllModules answer of 20 bytes has no result matrix (needs 34)"), 3u);
}

TEST_F(ShmUblazeBinary, RequestTooLongForOneMessageThrowsAndLeavesTheLinkUsable)
{
    start();
    m_engine->setAnswer(binaryAnswer(4, hwAccessAnswer(0, 0)));
    std::vector<unsigned char> answer;
    // One byte too many: 979 data bytes and the 37 others of the request make 1016, and a message
    // holds 1015. With 978 the request below fits exactly.
    EXPECT_THROW(m_link->command("ampSet", 4, hwAccessRequest(0, 0, 1015 - 37 + 1), answer), std::invalid_argument);
    // The exception comes before anything is sent, so no attempt reaches the engine.
    EXPECT_TRUE(served().empty());
    EXPECT_TRUE(binary(4, hwAccessRequest(0, 0, 1015 - 37)).first);
}

TEST_F(ShmUblazeBinary, PartClaimingMoreDataThanAMessageHoldsFailsTheAttemptAtOnce)
{
    // One attempt with a long time-out: if the bad part were ignored, the call would last about 20
    // seconds, well over the 10 allowed below.
    start({.timeout = 20s, .attempts = 1, .tap = true});
    // Keeps the engine from answering, so that the injected part is the only answer.
    m_engine->addFault(fault(FaultKind::NoAck));
    const auto begin = std::chrono::steady_clock::now();
    // The command blocks until it is answered, so it runs on another thread while this one injects
    // the answer.
    auto result = std::async(std::launch::async, [this] { return binary(4, hwAccessRequest(0, 0)); });
    const auto sent = m_engine->waitForCommand([](const LoggedCommand& c) { return c.channel == 4; }, 10s);
    ASSERT_TRUE(sent.has_value());

    kxsharedmemory::Payload ack{};
    ack.channelNr = 4;
    // The answer must carry the count of the command just sent, which is why the test waits for
    // that command first.
    ack.msgCnt = static_cast<std::uint16_t>(sent->msgCnt);
    ack.msgPart = 1;
    ack.msgPartSum = 1;
    ack.dataType = 4;
    // One byte more than a message can hold.
    ack.dataSize = 1016;
    ack.data.fill(1);
    m_tap->inject(kxsharedmemory::toBytes(ack));

    EXPECT_FALSE(result.get().first);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s) << "the caller waited for the time-out";
    EXPECT_NE(logs().find("machineAckBin part 1 of 1 claims 1016 data bytes, a message holds 1015: answer dropped"),
              std::string::npos);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
