/*
 * Puts a ClientWrapper through commands, subscriptions, timeouts, lost connections and the
 * heartbeat on a Redis server. A test gets its wrapper from makeWrapper, normally with an error
 * handler that records the text and returns; without it the wrapper's initial handler throws on
 * the thread that reports the error. Errors reported off the test thread are listed a second time,
 * and exceptions that leave the I/O loop are collected too, so a test can tell where a failure
 * surfaced. Tests that pause the server, kill its connections or change its rights start one of
 * their own, because the suite's server is shared.
 */
#include "detail/redis/ClientWrapper.h"

#include "kx/testing/Net.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/system/IOService.h"
#include "tarvel/system/test/LoggingFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using kx::testing::RedisServer;
using kx::testing::waitUntil;
using tarvel::commframework::CommunicationException;
using tarvel::commframework::GetException;
using tarvel::commframework::SetException;
using tarvel::commframework::SubscriptionHandle;
using tarvel::commframework::UnsubscribeException;
using tarvel::commframework::redis::ClientWrapper;
using tarvel::commframework::redis::ClientWrapperOptions;
using tarvel::commframework::redis::IClientWrapper;
using tarvel::system::extractErrorMessage;

namespace {

// Lets even an error reply pass, so a command checked with this can fail only because of the
// connection.
bool acceptAll(redisclient::RedisValue&)
{
    return true;
}

// A SET held back by NX or XX answers nil, which is no error but is not "OK" either, so it is
// rejected here.
bool isOk(redisclient::RedisValue& reply)
{
    return reply.isOk() && reply.toString() == "OK";
}

// The nil reply for a missing key is not a string and is rejected. Errors are excluded separately
// because they carry text as well.
bool isString(redisclient::RedisValue& reply)
{
    return !reply.isError() && reply.isString();
}

/// Thread-safe list of texts.
class Texts
{
public:
    void add(const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
    }
    std::vector<std::string> get() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    bool contains(const std::string& text) const
    {
        // Works on the copy from get(), which takes the lock itself; holding m_mutex here too
        // would lock a non-recursive mutex twice.
        const auto texts = get();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::size_t size() const { return get().size(); }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_texts.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

/// A wrapper on its own Redis I/O service, whose worker loop records what
/// escapes it instead of stopping the test process.
class ClientWrapperTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<RedisServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override { m_name = ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    void TearDown() override
    {
        // The wrapper was built on a reference to *m_io, so it has to go first.
        m_wrapper.reset();
        m_io.reset();
    }

    /// A wrapper whose errors are recorded (the reconnecting managers'
    /// way: the handler returns).
    IClientWrapper& makeWrapper(RedisServer& server, ClientWrapperOptions options = {})
    {
        return makeWrapper(server.address(), server.port(), std::move(options));
    }

    IClientWrapper& makeWrapper(const std::string& host, unsigned port, ClientWrapperOptions options = {},
                                bool recordErrors = true)
    {
        // The new wrapper is built before the old one is destroyed. A reference returned by an
        // earlier call is dangling afterwards, so a test that calls this twice must use only the
        // latest.
        m_wrapper = std::make_unique<ClientWrapper>(*m_io, host, port, std::move(options));
        if (recordErrors) {
            // Installed before the wrapper is handed out, so errors of the very first connect are
            // recorded as well.
            m_wrapper->installRedisErrorHandler([this](const std::string& text) {
                m_errors.add(text);
                // Goes into both lists: m_errors holds every recorded text, m_errorsOffThread only
                // those reported by another thread.
                if (std::this_thread::get_id() != m_testThread) {
                    m_errorsOffThread.add(text);
                }
            });
        }
        return *m_wrapper;
    }

    std::string key(const std::string& suffix = "") const { return m_name + suffix; }

    static std::unique_ptr<RedisServer> s_server;
    std::string m_name;
    // Taken while the fixture is constructed, which happens on the thread that runs the test.
    std::thread::id m_testThread = std::this_thread::get_id();
    Texts m_errors;
    Texts m_errorsOffThread;
    Texts m_escaped; // exceptions that left the I/O loop
    // Declared after the Texts members because its loop writes to m_escaped, and before m_wrapper,
    // which uses it: members are destroyed in reverse order.
    std::unique_ptr<tarvel::system::IOService> m_io = std::make_unique<tarvel::system::IOService>(
        0, [this](const std::function<void()>& loop) {
            // An exception ends this run of the loop and nothing here enters it again; the text is
            // kept for the test to inspect.
            try {
                loop();
            } catch (const tarvel::system::Exception& e) {
                m_escaped.add(extractErrorMessage(e));
            } catch (const std::exception& e) {
                m_escaped.add(e.what());
            }
        });
    std::unique_ptr<ClientWrapper> m_wrapper;
};

std::unique_ptr<RedisServer> ClientWrapperTest::s_server;

// Runs f and returns the text of the E it throws. An exception of an unrelated type passes through
// and fails the test; if nothing is thrown, a failure is recorded and the text is empty.
template <typename E, typename F>
std::string messageOfThrown(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return extractErrorMessage(e);
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

} // namespace

TEST_F(ClientWrapperTest, RunsCommandsAndRefusesRepliesTheirCheckRejects)
{
    auto& wrapper = makeWrapper(*s_server);
    ASSERT_TRUE(wrapper.connect());
    EXPECT_TRUE(wrapper.available());

    // The quotes and the space are part of the value and must come back unchanged: each list
    // element travels as one argument.
    wrapper.sendSetCommand("SET", {key(), "\"v 1\""}, isOk);
    EXPECT_EQ(wrapper.sendGetCommand("GET", {key()}, isString).toString(), "\"v 1\"");

    // The key was set above, so NX makes the server answer nil. The error text joins the arguments
    // with spaces: key, 2, NX.
    EXPECT_EQ(messageOfThrown<SetException>([&] { wrapper.sendSetCommand("SET", {key(), "2", "NX"}, isOk); }),
              "Error while execution command 'SET' with parameter '" + key() + " 2 NX': '(nil)'");
    // A refused read is worded more mildly than a refused write, since a key that is not there yet
    // can be normal.
    EXPECT_EQ(messageOfThrown<GetException>([&] { wrapper.sendGetCommand("GET", {key("missing")}, isString); }),
              "Execution command 'GET' with parameter '" + key("missing") +
                  "': failed with result '(nil)'. This may be expected behavior for accessing not yet published data.");
    // A server's error reply is a refused reply like any other.
    EXPECT_THROW(wrapper.sendSetCommand("NOSUCHCOMMAND", {}, [](auto& reply) { return !reply.isError(); }),
                 SetException);
    // Refused replies go to the caller as exceptions only; the handler is for trouble with the
    // connection.
    EXPECT_TRUE(m_errors.get().empty());
}

TEST_F(ClientWrapperTest, ForcedNotConnectedFailsAtOnceUntilTheNextConnect)
{
    auto& wrapper = makeWrapper(*s_server);
    ASSERT_TRUE(wrapper.connect());
    wrapper.forceNotConnected();

    EXPECT_EQ(messageOfThrown<SetException>([&] { wrapper.sendSetCommand("SET", {"a", "b"}, isOk); }),
              "Execution command 'SET' with parameter 'a b': failed because Client is not connected");
    EXPECT_EQ(messageOfThrown<GetException>([&] { wrapper.sendGetCommand("GET", {"a"}, isString); }),
              "Execution command 'GET' with parameter 'a': failed because Client is not connected");
    // The recording handler returns, so a failed subscription does not throw: it yields a handle
    // with id 0 and one reported error.
    EXPECT_EQ(wrapper.subscribeChanged(key(), [](const std::string&) {}).id(), 0u);
    EXPECT_EQ(m_errors.get(), std::vector<std::string>{"redis async client unavailable for subscription"});
    // Unlike subscribing, this throws although the handler returns. The handle is made up, which
    // does not matter, as availability is what fails.
    EXPECT_EQ(messageOfThrown<UnsubscribeException>([&] { wrapper.unsubscribe(SubscriptionHandle(1, key())); }),
              "redis async client unavailable for unsubscription");

    ASSERT_TRUE(wrapper.connect());
    // PING answers PONG, which isOk would reject; here it only matters that the connection works
    // again.
    EXPECT_NO_THROW(wrapper.sendSetCommand("PING", {}, acceptAll));
}

TEST_F(ClientWrapperTest, AfterDisconnectNothingIsAvailable)
{
    auto& wrapper = makeWrapper(*s_server);
    ASSERT_TRUE(wrapper.connect());
    wrapper.disconnect();
    EXPECT_FALSE(wrapper.available());
    EXPECT_THROW(wrapper.sendGetCommand("PING", {}, acceptAll), GetException);
    EXPECT_THROW(wrapper.unsubscribe(SubscriptionHandle(1, key())), UnsubscribeException);
    // A second disconnect must neither throw nor report anything.
    wrapper.disconnect();
    EXPECT_TRUE(m_errors.get().empty()) << "closing by request is no error";
}

TEST_F(ClientWrapperTest, FailedConnectsNameTheirReason)
{
    // Its queue of pending connections is full, so an attempt to connect is left hanging instead
    // of being refused.
    const kx::testing::FullBacklogListener blackHole;
    struct Case
    {
        std::string host;
        unsigned port;
        std::string error;
    };
    // The first three fail before anything is sent: host names are not resolved, not even
    // localhost, and 70000 exceeds the highest port, 65535. The fourth is refused at once and the
    // last runs into the time-out.
    const std::vector<Case> cases = {
        {"device_1", 6379, "connection to DB failed: invalid endpoint device_1"},
        {"localhost", 6379, "connection to DB failed: invalid endpoint localhost"},
        {"127.0.0.1", 70000, "connection to DB failed: invalid endpoint 127.0.0.1"},
        {"127.0.0.1", kx::testing::freeTcpPort(), "connection to DB failed: sync connection: Connection refused"},
        {blackHole.address(), blackHole.port(), "connection to DB failed: sync connection: Connection timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        // The list is shared by all cases, and each expects exactly one error.
        m_errors.clear();
        auto& wrapper = makeWrapper(c.host, c.port);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(wrapper.connect());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(m_errors.get(), std::vector<std::string>{c.error});
        EXPECT_FALSE(wrapper.available());
        if (c.host == blackHole.address() && c.port == blackHole.port()) {
            // The connect time-out is two seconds, not the 200 ms of a command.
            EXPECT_GE(took, 1900ms);
            EXPECT_LT(took, 6s);
        }
    }
}

TEST_F(ClientWrapperTest, TheInitialHandlerThrowsOnTheReportingThread)
{
    // The last argument leaves the wrapper's initial handler in place, so the error reaches the
    // caller of connect().
    auto& wrapper = makeWrapper("127.0.0.1", kx::testing::freeTcpPort(), {}, false);
    EXPECT_EQ(messageOfThrown<CommunicationException>([&] { wrapper.connect(); }),
              "connection to DB failed: sync connection: Connection refused");

    // A server that closes the subscription connection: thrown on the I/O
    // thread, out of its loop.
    RedisServer server;
    auto& connected = makeWrapper(server.address(), server.port(), {}, false);
    ASSERT_TRUE(connected.connect());
    connected.subscribeChanged(key(), [](const std::string&) {}); // a pubsub client only with a subscription
    server.command("CLIENT KILL TYPE pubsub");
    // The exception cannot reach the test thread; the loop function of m_io catches it and records
    // its text.
    EXPECT_TRUE(waitUntil([&] { return m_escaped.contains("End of file"); }, 10s)) << m_escaped.size();
}

TEST_F(ClientWrapperTest, AnEmptyErrorTextNeverReachesTheHandler)
{
    makeWrapper(*s_server);
    // Calls the error entry point directly, without a connection, so the handler runs on this
    // thread and no waiting is needed.
    m_wrapper->on_error("");
    m_wrapper->on_error("x");
    EXPECT_EQ(m_errors.get(), std::vector<std::string>{"x"});
}

TEST_F(ClientWrapperTest, SubscriptionsDeliverOnTheIoThreadUntilUnsubscribed)
{
    auto& wrapper = makeWrapper(*s_server);
    ASSERT_TRUE(wrapper.connect());
    Texts received;
    std::atomic<bool> onTestThread{false};
    const auto handle = wrapper.subscribeChanged(key(), [&](const std::string& message) {
        // Stays true once set, so a single delivery on the wrong thread is enough to fail the
        // test.
        onTestThread = onTestThread || std::this_thread::get_id() == m_testThread;
        received.add(message);
    });
    EXPECT_NE(handle.id(), 0u);
    EXPECT_EQ(handle.key(), key());

    // PUBLISH answers with the number of receivers. A "1" straight away shows that the server had
    // confirmed the subscription before subscribeChanged returned.
    EXPECT_EQ(s_server->command("PUBLISH " + key() + " one"), "1");
    EXPECT_EQ(s_server->command("PUBLISH " + key() + " two"), "1");
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }, 5s));
    EXPECT_EQ(received.get(), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(onTestThread);

    wrapper.unsubscribe(handle);
    // Likewise "0" at once: unsubscribe returns only when the server no longer counts this
    // connection as a listener.
    EXPECT_EQ(s_server->command("PUBLISH " + key() + " three"), "0");
    EXPECT_TRUE(m_errors.get().empty());
}

TEST_F(ClientWrapperTest, ACallbackThatThrowsIsLoggedAndKeepsItsSubscription)
{
    tarvel::system::test::LoggingFixture logs;
    auto& wrapper = makeWrapper(*s_server);
    ASSERT_TRUE(wrapper.connect());
    Texts received;
    wrapper.subscribeChanged(key(), [&](const std::string& message) {
        // Recorded before throwing, so three entries mean that all three messages were delivered,
        // including the one after both exceptions.
        received.add(message);
        if (message == "system") {
            // Two exception families, because the wrapper logs each with a text of its own.
            TARVEL_THROW(tarvel::system::RuntimeError, "bad node value");
        }
        if (message == "std") {
            throw std::runtime_error("boom");
        }
    });
    s_server->command("PUBLISH " + key() + " system");
    s_server->command("PUBLISH " + key() + " std");
    s_server->command("PUBLISH " + key() + " fine");
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }, 5s));
    // Needs no further wait: callbacks run one after another, so both failures were logged before
    // "fine" was recorded.
    EXPECT_NE(logs.output().find("Got uncaughttarvel::system::Exception: "), std::string::npos);
    EXPECT_NE(logs.output().find("bad node value"), std::string::npos);
    EXPECT_NE(logs.output().find("Got uncaught std::exception: boom"), std::string::npos);
    EXPECT_TRUE(m_escaped.get().empty());
}

TEST_F(ClientWrapperTest, AFailedConnectionThrownByACallbackLeavesTheIoThreadToEndTheProcess)
{
    // A callback on the I/O thread that found the local connection gone
    // (a plain CommunicationException) must not be swallowed like a failed
    // operation: the I/O thread's protection ends the process.
    auto& wrapper = makeWrapper(*s_server);
    ASSERT_TRUE(wrapper.connect());
    wrapper.subscribeChanged(key(), [](const std::string& message) {
        if (message == "write") {
            // A failed operation must stay inside the wrapper. If it escaped, "a write failed"
            // would be recorded first and the comparison below would fail.
            TARVEL_THROW(SetException, "a write failed");
        }
        TARVEL_THROW(CommunicationException, "End of file");
    });
    s_server->command("PUBLISH " + key() + " write");
    s_server->command("PUBLISH " + key() + " gone");
    ASSERT_TRUE(waitUntil([&] { return m_escaped.size() == 1; }, 5s));
    EXPECT_EQ(m_escaped.get(), std::vector<std::string>{"End of file"});
}

TEST_F(ClientWrapperTest, ARefusedSubscriptionNamesTheServersReply)
{
    RedisServer server;
    // Takes all channel rights from the default user, so the server answers the SUBSCRIBE with an
    // error.
    server.command("ACL SETUSER default resetchannels");
    auto& wrapper = makeWrapper(server);
    ASSERT_TRUE(wrapper.connect());
    const auto handle = wrapper.subscribeChanged("forbidden", [](const std::string&) {});
    EXPECT_EQ(handle.id(), 0u);
    EXPECT_EQ(handle.key(), "");
    // Asserted first because the next check reads element 0.
    ASSERT_EQ(m_errors.size(), 1u);
    // Only the beginning is compared; the rest is the server's own wording.
    EXPECT_TRUE(m_errors.get()[0].starts_with("Subscribing to channel 'forbidden' failed: 'NOPERM")) << m_errors.get()[0];
}

TEST_F(ClientWrapperTest, ALateConfirmationKeepsASubscriptionThatUnsubscribingEnds)
{
    // A peer client's handler returns: the subscription stands and its
    // real handle comes back, so that releasing it ends it.
    RedisServer server;
    auto& wrapper = makeWrapper(server);
    ASSERT_TRUE(wrapper.connect());
    Texts received;
    // The server holds back all commands for 1.5 seconds, so the confirmation arrives long after
    // the wrapper has stopped waiting for it.
    server.command("CLIENT PAUSE 1500 ALL");
    const auto start = std::chrono::steady_clock::now();
    const auto handle = wrapper.subscribeChanged(key(), [&](const std::string& message) { received.add(message); });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(m_errors.get(), std::vector<std::string>{"Timeout on subscribe"});
    // The wait ends after about 200 ms. Staying under 1200 ms shows that it did not simply sit out
    // the pause of 1500 ms.
    EXPECT_GE(took, 190ms);
    EXPECT_LT(took, 1200ms);
    EXPECT_NE(handle.id(), 0u);
    EXPECT_EQ(handle.key(), key());

    // Repeated until somebody receives it. Attempts answered "0" reach no one, so exactly one
    // "late" is delivered even after several tries.
    ASSERT_TRUE(waitUntil([&] { return server.command("PUBLISH " + key() + " late") == "1"; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }, 5s));
    wrapper.unsubscribe(handle);
    EXPECT_EQ(server.command("PUBLISH " + key() + " after"), "0");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(received.get(), std::vector<std::string>{"late"});
}

TEST_F(ClientWrapperTest, ALateConfirmationWhoseHandlerThrowsIsWithdrawn)
{
    // A local client's handler throws to the subscriber, who never gets a
    // handle: nothing may be left listening.
    RedisServer server;
    auto& wrapper = makeWrapper(server.address(), server.port(), {}, false);
    ASSERT_TRUE(wrapper.connect());
    std::atomic<int> received{0};
    server.command("CLIENT PAUSE 1500 ALL");
    // The handler throws through subscribeChanged, so the caller has no handle with which to end
    // the subscription; the wrapper has to do that itself.
    EXPECT_EQ(messageOfThrown<CommunicationException>(
                  [&] { wrapper.subscribeChanged(key(), [&](const std::string&) { ++received; }); }),
              "Timeout on subscribe");
    // Once the server answers again, the subscription was ended in order.
    EXPECT_EQ(server.command("PUBLISH " + key() + " late"), "0");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(received, 0);
    // The time-out was thrown to the subscriber alone; withdrawing the subscription must not throw
    // on the I/O thread.
    EXPECT_TRUE(m_escaped.get().empty());
}

TEST_F(ClientWrapperTest, AnUnsubscriptionGivesUpAfterAHundredMilliseconds)
{
    RedisServer server;
    auto& wrapper = makeWrapper(server);
    ASSERT_TRUE(wrapper.connect());
    const auto handle = wrapper.subscribeChanged(key(), [](const std::string&) {});
    // Paused only after the subscription stands, so that the unsubscription is what runs into the
    // silence.
    server.command("CLIENT PAUSE 1500 ALL");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(messageOfThrown<UnsubscribeException>([&] { wrapper.unsubscribe(handle); }),
              "Unsubscribing to channel '" + key() + "' failed");
    const auto took = std::chrono::steady_clock::now() - start;
    // Just under the limit of 100 ms for timer inaccuracy; the upper bound lies well below the
    // length of the pause.
    EXPECT_GE(took, 95ms);
    EXPECT_LT(took, 1200ms);
}

TEST_F(ClientWrapperTest, ACommandThatTimesOutIsReportedAndStillFails)
{
    RedisServer server;
    auto& wrapper = makeWrapper(server);
    ASSERT_TRUE(wrapper.connect());
    server.command("CLIENT PAUSE 1500 ALL");
    const auto start = std::chrono::steady_clock::now();
    // The handler returns after being told, but the command has no reply to give, so it still has
    // to throw, with the same reason in its text.
    EXPECT_EQ(messageOfThrown<GetException>([&] { wrapper.sendGetCommand("GET", {key()}, acceptAll); }),
              "Execution command 'GET' with parameter '" + key() + "': failed because Connection timed out");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(m_errors.get(), std::vector<std::string>{"Connection timed out"});
    EXPECT_GE(took, 190ms);
    EXPECT_LT(took, 1200ms);
}

TEST_F(ClientWrapperTest, AClosedConnectionIsReportedWithTheLibrarysTextAndTheCommandFails)
{
    RedisServer server;
    auto& wrapper = makeWrapper(server);
    ASSERT_TRUE(wrapper.connect());
    // The separate connection for subscriptions exists only once something is subscribed; without
    // this the first kill would hit nothing.
    wrapper.subscribeChanged(key(), [](const std::string&) {});

    server.command("CLIENT KILL TYPE pubsub");
    ASSERT_TRUE(waitUntil([&] { return m_errorsOffThread.contains("End of file"); }, 5s));
    // Losing the subscription connection alone is enough to make the wrapper unavailable, even
    // though the command connection is still open.
    EXPECT_FALSE(wrapper.available());

    // Closes the command connection. Nothing is reported until the next command uses it, so the
    // second error belongs to the SET below.
    server.command("CLIENT KILL TYPE normal");
    std::string failure;
    try {
        wrapper.sendSetCommand("SET", {key(), "1"}, isOk);
        FAIL() << "the command on a closed connection succeeded";
    } catch (const SetException& e) {
        failure = extractErrorMessage(e);
    }
    const auto errors = m_errors.get();
    ASSERT_EQ(errors.size(), 2u);
    // errors[0] came from the subscription connection, errors[1] from this command; the exception
    // repeats the text the handler got.
    EXPECT_EQ(failure, "Execution command 'SET' with parameter '" + key() + " 1': failed because " + errors[1]);
    // Which text appears depends on whether the closed connection is noticed while writing or
    // while reading.
    EXPECT_TRUE(errors[1] == "End of file" || errors[1] == "Connection reset by peer" || errors[1] == "Broken pipe")
        << errors[1];
}

TEST_F(ClientWrapperTest, TheHeartbeatReportsASilentServerAsConnectionLost)
{
    RedisServer server;
    ClientWrapperOptions options;
    options.withHeartbeat = true;
    auto& wrapper = makeWrapper(server, options);
    ASSERT_TRUE(wrapper.connect());
    std::this_thread::sleep_for(1200ms); // at least one answered PING
    EXPECT_TRUE(m_errors.get().empty());

    // Long enough for a PING to stay unanswered, which is the only way to notice, as the
    // connection itself remains open.
    server.command("CLIENT PAUSE 2500 ALL");
    ASSERT_TRUE(waitUntil([&] { return m_errors.contains("Connection lost"); }, 5s));
    // No command was running, so the report has to come from another thread than the test's.
    EXPECT_EQ(m_errorsOffThread.get(), std::vector<std::string>{"Connection lost"});
    // One loss is reported once; the heartbeat stops until the next connect.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(m_errors.get(), std::vector<std::string>{"Connection lost"});
}

TEST_F(ClientWrapperTest, WithoutHeartbeatASilentServerGoesUnnoticed)
{
    RedisServer server;
    auto& wrapper = makeWrapper(server);
    ASSERT_TRUE(wrapper.connect());
    server.command("CLIENT PAUSE 1500 ALL");
    // Outlasts the pause, so both the silence and the server's return pass without a report. No
    // command is sent that could time out.
    std::this_thread::sleep_for(2000ms);
    EXPECT_TRUE(m_errors.get().empty());
}

TEST_F(ClientWrapperTest, ReachesALinkLocalPeerThroughTheInterfaceNamedLocal)
{
    const auto linkLocal = kx::testing::findLinkLocalAddress();
    if (!linkLocal) {
        GTEST_SKIP() << "this machine has no IPv6 link-local address";
    }
    // The server is bound with the interface in its address, while the wrapper below gets the bare
    // address and has to find the interface by itself.
    RedisServer server(linkLocal->address + "%" + linkLocal->interface);
    ClientWrapperOptions options;
    std::vector<std::string> asked;
    // Stands in for the system's lookup: it notes the name asked for and answers with the index of
    // the interface found above.
    options.interfaceIndex = [&](const std::string& name) {
        asked.push_back(name);
        return linkLocal->index;
    };
    auto& wrapper = makeWrapper(linkLocal->address, server.port(), options);
    ASSERT_TRUE(wrapper.connect());
    wrapper.sendSetCommand("SET", {key(), "1"}, isOk);
    EXPECT_EQ(server.command("GET " + key()), "1");
    // Exactly one lookup for the connect, and none for the command that follows.
    EXPECT_EQ(asked, std::vector<std::string>{"local"});
}

TEST_F(ClientWrapperTest, TheNextConnectGoesToTheUpdatedHostOnTheSamePort)
{
    RedisServer server("127.0.0.2");
    // Nothing listens on this address, so the first connect fails although the port is the right
    // one.
    auto& wrapper = makeWrapper("127.0.0.3", server.port());
    EXPECT_FALSE(wrapper.connect());
    // Replaces only the host; the port given at construction stays. It takes effect with the
    // connect that follows.
    wrapper.updateConnectionDetails("127.0.0.2");
    ASSERT_TRUE(wrapper.connect());
    wrapper.sendSetCommand("SET", {key(), "2"}, isOk);
    EXPECT_EQ(server.command("GET " + key()), "2");
}
