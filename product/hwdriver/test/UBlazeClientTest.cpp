// The client layer: how plain, bus and module clients address text and
// binary commands, what Command makes of the link's answers, and the value
// forms, against the simulated MicroBlaze.

#include "LinkFixture.h"
#include "ublaze/UBlazeClient.h"
#include "ublaze/UBlazeClientFactories.h"

namespace businesslogic::vtx::hw::test {
namespace {

using kxmbsim::FaultKind;
using namespace std::chrono_literals;

class UBlazeClientTest : public LinkFixture
{
public:
    void SetUp() override { start({.timeout = 300ms}); }

    /// The data bytes of the one command the engine saw.
    std::vector<std::uint8_t> onlyCommandData()
    {
        const auto commands = served();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
        // The test therefore runs on after a mismatch, and the empty check below keeps front() off
        // an empty vector.
        EXPECT_EQ(commands.size(), 1u);
        return commands.empty() ? std::vector<std::uint8_t>{} : commands.front().data;
    }
};

TEST_F(UBlazeClientTest, ModuleClientPutsBusAndModuleInFrontOfTheArguments)
{
    m_engine->setAnswer(textAnswer(53, "OK"));
    UBlazeClientModule client("amp", *m_link, {2, 3});

    EXPECT_TRUE(client.Set("ampSetPoti_EEMEM_RDAC", 53, {"1", "200"}));

    // Looks at the raw message on the connection instead of the engine's parsed command, so
    // channel, data type and the closing line end can be checked too.
    const auto sent = m_connection->captured(kxmbsim::FakeShmConnection::Direction::Command);
    ASSERT_EQ(sent.size(), 1u);
    const auto message = kxsharedmemory::toPayload(sent[0]);
    EXPECT_EQ(message.channelNr, 4u);
    EXPECT_EQ(message.dataType, 0u);
    // Only the first dataSize bytes are compared. The text is the command number 53, then bus 2
    // and module 3, then the caller's arguments 1 and 200.
    EXPECT_EQ(std::string(message.data.begin(), message.data.begin() + message.dataSize), "#53 2 3 1 200\r\n");
    EXPECT_EQ(client.IdStr(), "amp.2.3");
    EXPECT_EQ(client.address(), (BusModule{2, 3}));
}

TEST_F(UBlazeClientTest, EachClientKindAddressesTextCommandsAndNamesItself)
{
    m_engine->setAnswer(textAnswer(13, "OK"));
    UBlazeClient plain("acb", *m_link);
    UBlazeClientBus bus("pab", *m_link, 1);
    UBlazeClientModule module("pd", *m_link, {1, 0});
    struct Case
    {
        // A reference to the interface lets one loop drive three client types through the same
        // virtual call; the clients above must outlive the cases.
        IUBlazeClient& client;
        std::string sent;
        std::string id;
    };
    for (const Case& c : {Case{plain, "#13 x", "acb"}, Case{bus, "#13 1 x", "pab.1"}, Case{module, "#13 1 0 x", "pd.1.0"}}) {
        SCOPED_TRACE(c.id);
        // Without this the second case would find two commands and fail the size check.
        m_engine->clearCommandLog();
        EXPECT_TRUE(c.client.Set("sysClkSet", 13, {"x"}));
        const auto commands = served();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].text, c.sent);
        EXPECT_EQ(c.client.IdStr(), c.id);
    }
}

// The destination byte is 2 + 4 * bus + module. Bus 1 gives byte 6 and module 2.3 gives byte 13,
// while the plain client marks byte 2, the same one as bus 0, module 0.
TEST_F(UBlazeClientTest, BinarySetAddressesACopyOfTheRequest)
{
    struct Case
    {
        std::unique_ptr<UBlazeClient> client;
        std::size_t destination;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<UBlazeClient>("acb", *m_link), 2});
    cases.push_back({std::make_unique<UBlazeClientBus>("pab", *m_link, 1), 2 + 4 * 1});
    cases.push_back({std::make_unique<UBlazeClientModule>("amp", *m_link, BusModule{2, 3}), 2 + 4 * 2 + 3});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client->IdStr());
        m_engine->clearCommandLog();
        // Each case needs its own answer because the marks move with the destination, so the
        // previous one is dropped first.
        m_engine->clearAnswers();
        std::vector<std::uint8_t> answer(37, 0);
        answer[c.destination] = 1;
        // The answer carries a second mark 16 bytes after the first, at 13 and 29 for module 2.3.
        // Four buses of four modules take 16 bytes, so the two marks fall into neighbouring
        // groups.
        answer[c.destination + 16] = 1;
        m_engine->setAnswer(binaryAnswer(4, answer));
        const std::vector<unsigned char> request(37, 0);
        const auto original = request;

        EXPECT_TRUE(c.client->Set("ampSet", 4, request));

        EXPECT_EQ(request, original) << "the caller's request changed";
        const auto sent = onlyCommandData();
        ASSERT_EQ(sent.size(), 37u);
        // Exactly one byte may differ from the zeroed request; a second mark or a shifted one
        // shows up with its index.
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i], i == c.destination ? 1u : 0u) << "byte " << i;
        }
    }
}

TEST_F(UBlazeClientTest, BinaryGetHandsBackTheAnswerData)
{
    const auto answer = hwAccessAnswer(2, 3, 60);
    m_engine->setAnswer(binaryAnswer(4, answer));
    const UBlazeClientModule client("amp", *m_link, {2, 3});
    std::vector<unsigned char> data;
    EXPECT_TRUE(client.Get("ampGet", 4, std::vector<unsigned char>(37, 0), data));
    // The caller receives the whole answer, with its leading and address bytes still in place.
    EXPECT_EQ(data, answer);
}

// Two separate limits apply. Bus 4 would give byte 18, which lies inside 37 bytes, yet it is
// refused because the bus itself is out of range. Module 3.3 is a valid address, but its byte 17
// needs at least 18 bytes and the request has 17.
TEST_F(UBlazeClientTest, BinaryRequestThatCannotHoldTheAddressIsNotSent)
{
    UBlazeClientModule outside("amp", *m_link, {4, 0});
    UBlazeClientModule inside("amp", *m_link, {3, 3});
    std::vector<unsigned char> data;
    EXPECT_FALSE(outside.Set("ampSet", 4, std::vector<unsigned char>(37, 0)));
    EXPECT_FALSE(inside.Get("ampGet", 4, std::vector<unsigned char>(17, 0), data));
    // Both refusals happen in the client, before anything reaches the link.
    EXPECT_TRUE(served().empty());
    EXPECT_NE(logs().find("setDestHw amp.4.0 can not address 4.0 in a request of 37 bytes"), std::string::npos);
    EXPECT_NE(logs().find("setDestHw amp.3.3 can not address 3.3 in a request of 17 bytes"), std::string::npos);
}

// A Get needs at least one word after OK and fails without it. A Set needs none, and words it did
// not expect are logged as an error although the call still succeeds. When the link reports
// failure, the result is false whatever the words.
TEST_F(UBlazeClientTest, CommandResultFollowsTheAnswerWordsItExpects)
{
    struct Case
    {
        const char* what;
        bool get;
        std::string payload;
        bool result;
        std::string message;
    };
    const Case cases[] = {
        {"get with words", true, "OK 1f", true, ""},
        {"get without words", true, "OK", false,
         "Command amp.2.3 ampGetPoti failed command=\"48 2 3 0\" returned without response"},
        {"set without words", false, "OK", true, ""},
        {"set with words", false, "OK 1f", true,
         "Command amp.2.3 ampGetPoti command=\"48 2 3 0\" response=\"1f\" has unexpected response"},
        {"link failure", true, "NOK", false, "Command amp.2.3 ampGetPoti failed command=\"48 2 3 0\""},
    };
    const UBlazeClientModule client("amp", *m_link, {2, 3});
    // Set goes through a separate object because the Get client is const. Both carry the same
    // address, and the loop gives both the same command name, so the expected messages share one
    // prefix.
    UBlazeClientModule setter("amp", *m_link, {2, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Logs are emptied for each case, otherwise the ok line of an earlier case would satisfy a
        // later check.
        m_logs.reset();
        m_engine->clearAnswers();
        m_engine->setAnswer(textAnswer(48, c.payload));
        std::list<std::string> words;
        const bool result =
            c.get ? client.Get("ampGetPoti", 48, {"0"}, words) : setter.Set("ampGetPoti", 48, {"0"});
        EXPECT_EQ(result, c.result);
        if (!c.message.empty()) {
            // The level is checked on the record that holds the message, since other lines of the
            // same call may have another level.
            const std::string line = record(c.message);
            EXPECT_NE(line.find("[error"), std::string::npos) << logs();
        }
        // The set with unexpected words must leave both records: the error about the response and
        // this ok line.
        if (c.result) {
            EXPECT_NE(logs().find("src/ublaze/UBlazeClient:Command ok amp.2.3 ampGetPoti command=\"48 2 3 0\""),
                      std::string::npos);
        }
    }
}

TEST_F(UBlazeClientTest, GetValueParsesTheOneAnswerWord)
{
    const UBlazeClientModule client("amp", *m_link, {0, 1});
    // Replaces the answer to command 46, so each GetValue below sees just the payload named before
    // it.
    const auto answer = [&](const std::string& payload) {
        m_engine->clearAnswers();
        m_engine->setAnswer(textAnswer(46, payload));
    };

    // Unsigned values are read as hexadecimal, with or without 0x: 1f gives 31 and 0x20 gives 32.
    unsigned int number = 0;
    answer("OK 1f");
    EXPECT_TRUE(client.GetValue("ampGetADC", 46, {"3"}, number));
    EXPECT_EQ(number, 31u);
    answer("OK 0x20");
    EXPECT_TRUE(client.GetValue("ampGetADC", 46, {"3"}, number));
    EXPECT_EQ(number, 32u);

    answer("OK zz");
    EXPECT_FALSE(client.GetValue("ampGetADC", 46, {"3"}, number));
    // The count in the message is the length of the rejected word, 2 for zz, and the word itself
    // must appear in the same record.
    const std::string invalid = record("GetValue amp.0.1 ampGetADC invalid value=2 bytes:");
    EXPECT_NE(invalid.find("[error"), std::string::npos) << logs();
    EXPECT_NE(invalid.find("zz"), std::string::npos) << invalid;

    // The type of the output argument selects the parser: a double is read as decimal text, and
    // the whole word has to be used up, so 2.5V is refused.
    double real = 0.0;
    answer("OK -2.5");
    EXPECT_TRUE(client.GetValue("ampGetADC", 46, {"3"}, real));
    EXPECT_DOUBLE_EQ(real, -2.5);
    answer("OK 2.5V");
    EXPECT_FALSE(client.GetValue("ampGetADC", 46, {"3"}, real));

    // Even a string, which needs no conversion, must be a single word. Two words are refused and
    // logged joined by a blank again.
    std::string word;
    answer("OK a b");
    EXPECT_FALSE(client.GetValue("ampGetADC", 46, {"3"}, word));
    EXPECT_NE(logs().find("GetValue amp.0.1 ampGetADC invalid reponse: a b"), std::string::npos);
    answer("OK ready");
    EXPECT_TRUE(client.GetValue("ampGetADC", 46, {"3"}, word));
    EXPECT_EQ(word, "ready");

    const auto commands = served();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().text, "#46 0 1 3");
}

// Channel 2 and value 1200 follow the address 1 2. The value goes out in decimal, unlike the
// hexadecimal answers that GetValue reads for unsigned numbers.
TEST_F(UBlazeClientTest, SetValueSendsChannelAndValue)
{
    m_engine->setAnswer(textAnswer(49, "OK"));
    UBlazeClientModule client("amp", *m_link, {1, 2});
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma between the template arguments.
    EXPECT_TRUE((client.SetValue<unsigned int, 3>("ampSetPoti", 49, 2, 1200u)));
    const auto commands = served();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].text, "#49 1 2 2 1200");
}

TEST_F(UBlazeClientTest, FactoriesBuildBusAndModuleClients)
{
    m_engine->setAnswer(textAnswer(13, "OK"));
    const UBlazeClientFactories factories;
    auto bus = factories.createClientBus("pab", *m_link, 1);
    auto module = factories.createClientModule("pd", *m_link, {1, 1});
    EXPECT_EQ(bus->IdStr(), "pab.1");
    EXPECT_EQ(module->IdStr(), "pd.1.1");
    EXPECT_TRUE(module->Set("sysClkSet", 13, {}));
    // An empty argument list ends the text after the address, with no trailing blank.
    EXPECT_EQ(served().back().text, "#13 1 1");
}

} // namespace
} // namespace businesslogic::vtx::hw::test
