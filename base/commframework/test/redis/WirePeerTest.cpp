// The wire format seen from outside: redis-cli and an independent Python
// peer (wire_peer.py, python3-redis) read, write, call and provide the
// nodes of C++ providers and consumers on real servers.

#include "support/Helpers.h"
#include "support/Recorder.h"

#include "kx/testing/ChildProcess.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/commframework/ProvidedNode.h"
#include "tarvel/commframework/RequiredFunctionNode.h"
#include "tarvel/commframework/RequiredNode.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/Process.h"
#include "tarvel/system/ProtectedRun.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using kx::testing::ChildProcess;
using kx::testing::RedisServer;
using kx::testing::RedisServers;
using kx::testing::runProgram;
using kx::testing::waitUntil;
using namespace tarvel::commframework;

namespace {

// Integers from 0 to 255. Its spelling matters too, as a test compares the stored metadata with
// this text character by character.
const std::string byteMeta = R"({"accessNodeType":{"maximum":255,"minimum":0,"type":"integer"}})";
// A function of two required numbers, "a" and "b", with a number as its result.
const std::string adderMeta =
    R"({"functionNodeType":{"argumentType":{"properties":{"a":{"type":"number"},"b":{"type":"number"}},)"
    R"("required":["a","b"],"type":"object"},"resultType":{"type":"number"}}})";

std::string peerScript()
{
    const char* source = std::getenv("KX_SOURCE_DIR");
    if (source == nullptr) {
        throw std::runtime_error("KX_SOURCE_DIR is not set: run the test through ctest");
    }
    return std::string(source) + "/base/commframework/test/redis/wire_peer.py";
}

std::string trimmed(std::string text)
{
    // Strips every line ending at the end, so a lone "\n" becomes an empty string. Line feeds
    // inside the text stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// One pair of servers serves the whole suite, while each test gets its own transport. Keys
// therefore outlive the test that wrote them, and the test's name in m_name keeps tests out of
// each other's way, as in "kxwire:MultiByteTextTravelsUnchanged".
class WirePeerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_servers = std::make_unique<RedisServers>(); }
    static void TearDownTestSuite() { s_servers.reset(); }

    void SetUp() override
    {
        m_name = std::string("kxwire:") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_transport = createTransporter(Transporters::redis, tarvel::system::protectedRun, 4);
        m_context = m_transport->createTransportContext("127.0.0.1");
    }

    void TearDown() override
    {
        // The context is given up before its transport stops. The check at the end comes after the
        // workers are joined, when none of them can fail any more.
        m_context.reset();
        m_transport->stopAndJoin();
        m_transport.reset();
        EXPECT_TRUE(kx::commtest::processUnharmed()) << "something escaped a worker and stopped the process";
    }

    RedisServer& framework() { return s_servers->framework(); }

    /// redis-cli against the framework server; its output without the
    /// final line feed.
    std::string cli(std::vector<std::string> arguments)
    {
        std::vector<std::string> argv{"redis-cli", "-h", framework().address(), "-p",
                                      std::to_string(framework().port())};
        // Each argument stays an element of its own, so JSON with quotes and spaces needs no
        // escaping.
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto result = runProgram(argv);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return trimmed(result.out);
    }

    /// The Python peer run to its end: its output lines.
    std::string peer(std::vector<std::string> arguments)
    {
        std::vector<std::string> argv{ChildProcess::python(), peerScript(), "--host", framework().address(), "--port",
                                      std::to_string(framework().port())};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto result = runProgram(argv);
        // A Python traceback would appear on the error stream, so that is checked instead of the
        // exit code. The expectation doesn't end the test, and the caller still gets the output.
        EXPECT_TRUE(result.err.empty()) << result.err;
        return trimmed(result.out);
    }

    std::unique_ptr<ChildProcess> startPeer(std::vector<std::string> arguments)
    {
        std::vector<std::string> argv{ChildProcess::python(), peerScript(), "--host", framework().address(), "--port",
                                      std::to_string(framework().port())};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto child = std::make_unique<ChildProcess>(argv);
        // Returns once the peer has printed READY. Redis keeps no messages for late subscribers,
        // so a test that went on earlier could publish before the peer listens.
        EXPECT_TRUE(child->waitForOutput("READY")) << child->stderrText();
        return child;
    }

    static std::unique_ptr<RedisServers> s_servers;
    std::string m_name;
    std::shared_ptr<ITransport> m_transport;
    std::shared_ptr<TransportContext> m_context;
};

std::unique_ptr<RedisServers> WirePeerTest::s_servers;

} // namespace

TEST_F(WirePeerTest, APublishedValueAndItsMetadataReadAsDocumented)
{
    // The constructor stores the metadata but not the value. The value key appears with publish()
    // and goes with unpublish(), while the metadata stays throughout.
    ProvidedNode provider(m_context, m_name, byteMeta, false, "7");
    EXPECT_EQ(cli({"GET", m_name + ".meta"}), byteMeta);
    EXPECT_EQ(cli({"EXISTS", m_name}), "0") << "not published yet";
    provider.publish();
    EXPECT_EQ(cli({"GET", m_name}), "7");
    provider.write("200");
    EXPECT_EQ(cli({"GET", m_name}), "200");
    provider.unpublish();
    EXPECT_EQ(cli({"EXISTS", m_name}), "0");
    EXPECT_EQ(cli({"GET", m_name + ".meta"}), byteMeta);
}

TEST_F(WirePeerTest, APythonConsumersWriteReachesTheProviderAndAnEnvelopeFromCppReadsInPython)
{
    ProvidedNode provider(m_context, m_name, byteMeta, false, "1");
    kx::commtest::Recorder seen;
    const auto guard = provider.subscribeChanged(seen.texts());
    // Before publication the key is missing: SET XX is refused.
    EXPECT_EQ(peer({"write", m_name, "5"}), "REFUSED");
    provider.publish();
    EXPECT_EQ(peer({"write", m_name, "42"}), "WRITTEN 1");
    // The message arrives on another thread, so it is awaited before the provider's own value is
    // read.
    ASSERT_TRUE(seen.waitFor("42"));
    EXPECT_EQ(provider.read(), "42");

    // The watcher has to be listening before the consumer writes, or it would miss the only
    // message.
    auto watcher = startPeer({"watch", m_name, "1"});
    RequiredNode consumer(m_transport->createTransportContext("127.0.0.1"), m_name, byteMeta);
    consumer.write("43");
    // Once the peer has exited its output is complete, so the line can be parsed without a further
    // wait.
    ASSERT_TRUE(watcher->waitExit(10s).has_value());
    // ENVELOPE <origin> <payload>: the consumer's own writer identifier.
    std::istringstream line(watcher->stdoutText().substr(watcher->stdoutText().find("ENVELOPE")));
    std::string word;
    std::string origin;
    std::string payload;
    // Splitting at blanks is enough, as the payload "43" contains none.
    line >> word >> origin >> payload;
    EXPECT_EQ(word, "ENVELOPE");
    EXPECT_FALSE(origin.empty());
    EXPECT_NE(origin, "python-wire-peer");
    EXPECT_EQ(payload, "43");
}

TEST_F(WirePeerTest, PythonCallsACppFunctionNode)
{
    ProvidedFunctionNode adder(m_context, m_name, adderMeta);
    // Called before publish(), the function has no provider yet, and the peer reports that instead
    // of waiting for an answer.
    EXPECT_EQ(peer({"call", m_name, R"({"a":1,"b":2})", "1000"}), "NOT PROVIDED");
    adder.publish([](Json::Value& args) { return Json::Value(args["a"].asInt() + args["b"].asInt()); });
    // This key marks the function as provided, so a foreign caller can look for it before sending
    // a request.
    EXPECT_EQ(cli({"EXISTS", m_name + ".published"}), "1");
    EXPECT_EQ(peer({"call", m_name, R"({"a":40,"b":2})", "2000"}), "RESULT 42");
}

TEST_F(WirePeerTest, CppCallsAPythonFunctionProvider)
{
    RequiredFunctionNode caller(m_context, m_name, 2000ms, adderMeta);
    EXPECT_FALSE(caller.callable());
    auto provider = startPeer({"provide", m_name});
    // No wait is needed: startPeer() has returned, so the peer has said that it is ready.
    EXPECT_TRUE(caller.callable());
    Json::Value args;
    args["a"] = 19;
    args["b"] = 23;
    // 19 + 23, returned as JSON text and not as a number.
    EXPECT_EQ(caller.call(args), "42");
    EXPECT_TRUE(provider->waitForOutput("SERVED " + m_name + "_"));

    // SIGTERM lets the peer end in an orderly way. Its exit is awaited first, as until then the
    // function may still be offered.
    provider->signal(SIGTERM);
    ASSERT_TRUE(provider->waitExit(10s).has_value());
    EXPECT_FALSE(caller.callable());
    // With no provider the call fails at once with the function's name, instead of using up its
    // 2000 ms.
    EXPECT_EQ(kx::commtest::messageOf<SetException>([&] { caller.call(args); }),
              "Function call '" + m_name + "' not provided");
}

TEST_F(WirePeerTest, DeletingOrExpiringAKeyFromOutsideTellsTheConsumer)
{
    ProvidedNode provider(m_context, m_name, byteMeta, false, "1");
    provider.publish();
    RequiredNode consumer(m_transport->createTransportContext("127.0.0.1"), m_name, byteMeta);
    std::atomic<int> deleted{0};
    std::atomic<int> created{0};
    const auto deletion = consumer.subscribeDeletion([&] { ++deleted; });
    const auto creation = consumer.subscribeCreation([&] { ++created; });

    // The key is deleted behind the provider's back, so the consumer can learn of it only from the
    // server.
    cli({"DEL", m_name});
    ASSERT_TRUE(waitUntil([&] { return deleted == 1; }, 10s));
    EXPECT_FALSE(consumer.available());

    provider.write("2"); // publishes again
    ASSERT_TRUE(waitUntil([&] { return created == 1; }, 10s));
    // Expiry counts as a deletion as well, which brings the count to 2. Redis may remove an
    // expired key later than its 50 ms, hence the generous wait.
    cli({"PEXPIRE", m_name, "50"});
    ASSERT_TRUE(waitUntil([&] { return deleted == 2; }, 10s));
}

TEST_F(WirePeerTest, APersistedValueOnTheSecondServerSurvivesAProviderRestart)
{
    {
        ProvidedNode provider(m_context, m_name, byteMeta, true, "1");
        provider.publish();
        RequiredNode consumer(m_transport->createTransportContext("127.0.0.1"), m_name, byteMeta);
        consumer.write("99");
        // The second server gets the value after write() has returned. It has to be there before
        // the block ends and destroys the provider.
        ASSERT_TRUE(waitUntil([&] { return s_servers->persistence().command("GET " + m_name) == "99"; }, 10s));
    }
    EXPECT_EQ(cli({"EXISTS", m_name}), "0") << "the provider's destruction unpublished it";
    // The initial value is "1" again, but the stored "99" must win when the node is published.
    ProvidedNode restarted(m_context, m_name, byteMeta, true, "1");
    restarted.publish();
    EXPECT_EQ(cli({"GET", m_name}), "99");
    EXPECT_EQ(restarted.storedValue(), "99");
}

TEST_F(WirePeerTest, BadMessagesFromOutsideLeaveTheProviderServing)
{
    ProvidedNode provider(m_context, m_name, byteMeta, false, "1");
    provider.publish();
    kx::commtest::Recorder seen;
    const auto guard = provider.subscribeChanged(seen.texts());
    ProvidedFunctionNode adder(m_context, m_name + ":add", adderMeta);
    adder.publish([](Json::Value& args) {
        // asInt() throws on a value it can't convert, so the handler checks first and fails with a
        // message of its own.
        if (!args["a"].isNumeric() || !args["b"].isNumeric()) {
            throw std::invalid_argument("a and b must be numbers");
        }
        return Json::Value(args["a"].asInt() + args["b"].asInt());
    });

    cli({"PUBLISH", m_name, "5"});                             // not an envelope
    cli({"PUBLISH", m_name, R"({"payload":)"});                // not JSON at all
    cli({"PUBLISH", m_name + ":add", "no json"});              // a request that is not JSON
    // These arguments fit neither the metadata nor the handler's check. The caller receives no
    // error answer and runs into its time limit.
    EXPECT_EQ(peer({"call", m_name + ":add", R"({"a":"x","b":[]})", "500"}), "TIMEOUT");

    EXPECT_EQ(peer({"write", m_name, "17"}), "WRITTEN 1");
    ASSERT_TRUE(seen.waitFor("17"));
    // Messages of one channel arrive in the order sent. With "17" here and nothing before it, the
    // two bad messages were dropped and not merely delayed.
    EXPECT_EQ(seen.all(), std::vector<std::string>{"17"});
    // The function still answers after a request that was not JSON and one with bad arguments: 1 +
    // 1 gives 2.
    EXPECT_EQ(peer({"call", m_name + ":add", R"({"a":1,"b":1})", "2000"}), "RESULT 2");
}

// Bytes that are not UTF-8 cannot travel as JSON (the writer used to
// rewrite them and swallow the byte behind): they are refused where they
// enter, and well-formed multi-byte text passes unchanged.
TEST_F(WirePeerTest, TextThatIsNotUtf8IsRefusedWhereItEnters)
{
    const std::string textMeta = R"({"accessNodeType":{"maxLength":256,"type":"string"}})";
    // 0xD9 opens a two-byte character and 0xE9 one of three bytes, but the "_" and "C" behind them
    // can't continue one. The literal is split before "C" because that is a hex digit and would
    // otherwise join the escape.
    const std::string bad = "\"A\xd9_B\xe9" "C\"";
    ProvidedNode provider(m_context, m_name, textMeta, false, R"("start")");
    kx::commtest::Recorder seen;
    const auto guard = provider.subscribeChanged(seen.texts());
    provider.publish();

    // A consumer's write, with and without a schema to check it: refused,
    // nothing stored, nothing sent.
    RequiredNode consumer(m_transport->createTransportContext("127.0.0.1"), m_name, textMeta);
    EXPECT_THROW(consumer.write(bad), std::invalid_argument);
    // Empty metadata gives no schema to check against, so here the refusal has to come from the
    // check of the bytes themselves.
    RequiredNode unchecked(m_transport->createTransportContext("127.0.0.1"), m_name, "{}");
    EXPECT_THROW(unchecked.write(bad), std::invalid_argument);
    EXPECT_EQ(cli({"GET", m_name}), R"("start")");

    // A foreign writer's message is dropped (with a warning); the next one
    // arrives.
    EXPECT_EQ(cli({"PUBLISH", m_name, R"({"origin":"peer","payload":)" + bad + "}"}), "1");
    // These bytes are plain ASCII, but the escape names half of a surrogate pair, which has no
    // UTF-8 form.
    EXPECT_EQ(cli({"PUBLISH", m_name, R"({"origin":"peer","payload":"\udc00"})"}), "1");
    EXPECT_EQ(cli({"PUBLISH", m_name, R"({"origin":"peer","payload":"next"})"}), "1");
    ASSERT_TRUE(seen.waitFor(R"("next")"));
    EXPECT_EQ(seen.all(), std::vector<std::string>{R"("next")"});

    // A call with such a text argument: refused by the caller, and dropped
    // by the provider when a foreign caller sends it.
    const std::string name = m_name + ":echo";
    const std::string echoMeta =
        R"({"functionNodeType":{"argumentType":{"properties":{"text":{"type":"string"}},"type":"object"},)"
        R"("resultType":{"type":"string"}}})";
    ProvidedFunctionNode echo(m_context, name, echoMeta);
    kx::commtest::Recorder handled;
    echo.publish([&handled](Json::Value& args) {
        // The handler notes each text it is given, so the list at the end shows whether a refused
        // one got this far.
        handled.add(args["text"].asString());
        return args["text"];
    });
    RequiredFunctionNode caller(m_context, name, 2000ms, echoMeta);
    Json::Value args(Json::objectValue);
    args["text"] = "A\xd9_B";
    EXPECT_THROW(caller.call(args), std::invalid_argument);
    // A request built by hand, with the function's name and "_peer" as its identifier, because the
    // C++ caller refuses to send such text. The "1" shows that it reached the provider.
    EXPECT_EQ(cli({"PUBLISH", name, R"({"args":{"text":)" + bad + R"(},"callID":")" + name + R"(_peer"})"}), "1");
    args["text"] = "ok";
    // The provider still serves after the dropped request, and "ok" is the only text its handler
    // ever saw.
    EXPECT_EQ(caller.call(args), R"("ok")");
    EXPECT_EQ(handled.all(), std::vector<std::string>{"ok"});
}

TEST_F(WirePeerTest, MultiByteTextTravelsUnchanged)
{
    const std::string text = "Grüße, 50 Ω";
    // The text has 11 characters but 14 bytes, as "ü", "ß" and "Ω" take two each. It fits this
    // limit only if characters are counted.
    const std::string textMeta = R"({"accessNodeType":{"maxLength":11,"type":"string"}})";
    ProvidedNode provider(m_context, m_name, textMeta, false, R"("")");
    provider.publish();
    RequiredNode consumer(m_transport->createTransportContext("127.0.0.1"), m_name, textMeta);
    kx::commtest::Recorder seen;
    const auto guard = consumer.subscribeChanged(seen.texts());

    provider.write("\"" + text + "\"");
    EXPECT_EQ(cli({"GET", m_name}), "\"" + text + "\"") << "stored as written";
    ASSERT_TRUE(seen.waitForCount(1));
    // Compared after parsing, as JSON may write the same text with escapes, while the stored value
    // above must match byte for byte.
    EXPECT_EQ(tarvel::system::JsonUtility::toJsonValue(seen.all().front()).asString(), text);
    EXPECT_EQ(tarvel::system::JsonUtility::toJsonValue(consumer.read()).asString(), text);

    const std::string name = m_name + ":echo";
    ProvidedFunctionNode echo(m_context, name, "{}");
    // The added "!" proves that the answer comes from the handler and is not the argument sent
    // back.
    echo.publish([](Json::Value& args) { return Json::Value(args["text"].asString() + "!"); });
    RequiredFunctionNode caller(m_context, name, 2000ms, "{}");
    Json::Value args(Json::objectValue);
    args["text"] = text;
    EXPECT_EQ(tarvel::system::JsonUtility::toJsonValue(caller.call(args)).asString(), text + "!");
}
