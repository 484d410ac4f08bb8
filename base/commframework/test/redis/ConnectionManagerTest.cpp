/*
 * Drives the connection managers and the heartbeat without a network. A test builds a manager on a
 * FakeClientWrapper, injects errors with reportError, which runs the handler the manager
 * installed, and then reads the outcome from two places: the counters connected to the manager's
 * signals and the wrapper's time-stamped call log. The waits are real time, so a quiet period
 * proves something only when it is longer than the manager's retry delay or several heartbeat
 * periods. Lower bounds on intervals check the pacing, while the long timeouts merely keep a
 * failing test from hanging.
 */
#include "detail/redis/ConnectionManager.h"
#include "detail/redis/Heartbeat.h"

#include "FakeClientWrapper.h"

#include "kx/testing/Wait.h"
#include "tarvel/commframework/Exceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using kx::testing::waitUntil;
using tarvel::commframework::CommunicationException;
using namespace tarvel::commframework::redis;
using tarvel::commframework::redis::test::FakeClientWrapper;

namespace {

std::string messageOf(const tarvel::system::Exception& e)
{
    return tarvel::system::extractErrorMessage(e);
}

/// Counts a manager's emissions.
struct SignalCounter
{
    // The slots capture this, so a counter has to stay where it was built; its atomic members
    // already rule out copying and moving. Create it after the manager and before the first error,
    // since earlier emissions are not counted.
    explicit SignalCounter(IConnectionManager& manager)
    {
        lost = manager.connectionLost.connect([this] { ++lostCount; });
        back = manager.reconnected.connect([this] { ++reconnectedCount; });
    }
    // Atomic because a slot may run on another thread than the test that polls the value.
    std::atomic<int> lostCount{0};
    std::atomic<int> reconnectedCount{0};
    // Declared after the counters, so destroyed before them: the slots are disconnected while the
    // integers they increment still exist.
    boost::signals2::scoped_connection lost;
    boost::signals2::scoped_connection back;
};

// Works on a snapshot of the log, in recorded order and on a steady clock, so the difference of
// two neighbours is the real gap between two attempts.
std::vector<FakeClientWrapper::Clock::time_point> connectTimes(const FakeClientWrapper& wrapper)
{
    std::vector<FakeClientWrapper::Clock::time_point> times;
    for (const auto& call : wrapper.calls()) {
        if (call.what == "connect") {
            times.push_back(call.at);
        }
    }
    return times;
}

} // namespace

TEST(ErrorClassification, SortsTextsInTheTablesOrder)
{
    // 23 characters long. The cases use it whole, with a detail appended, and cut to 22 and to 1,
    // which shows that this text is matched as a complete prefix: one character short already
    // gives otherError.
    const std::string dbFailed = "connection to DB failed";
    // The lost-connection texts, unlike the connect failure, must match exactly: a trailing blank
    // or a lower-case first letter turns "End of file" into otherError.
    const std::vector<std::pair<std::string, ErrorKind>> cases = {
        {"End of file", ErrorKind::lostConnection},
        {"Connection lost", ErrorKind::lostConnection},
        {"End of file ", ErrorKind::otherError},
        {"end of file", ErrorKind::otherError},
        {"connection to DB failed: invalid endpoint device_1", ErrorKind::connectFailed},
        {"connection to DB failed: sync connection: Connection refused", ErrorKind::connectFailed},
        {dbFailed, ErrorKind::connectFailed},
        {dbFailed.substr(0, 22), ErrorKind::otherError},
        {dbFailed.substr(0, 1), ErrorKind::otherError},
        {"Timeout on subscribe", ErrorKind::subscribeTimeout},
        {"redis async client unavailable for subscription", ErrorKind::subscribeUnavailable},
        {"Connection reset by peer", ErrorKind::otherError},
        {"", ErrorKind::otherError},
    };
    for (const auto& [text, kind] : cases) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_EQ(evaluateErrorMsg(text), kind);
    }
}

TEST(ConnectionManagerFactory, RefusesAnUnknownKind)
{
    FakeClientWrapper wrapper;
    // Written as try and catch instead of EXPECT_THROW because the message is compared too. FAIL
    // leaves the test if nothing was thrown.
    try {
        createConnectionManager(static_cast<ConnectionManagers>(2), wrapper);
        FAIL() << "no exception";
    } catch (const tarvel::system::LogicError& e) {
        EXPECT_EQ(messageOf(e), "unsupported ConnectionManager type");
    }
    // The manager is a temporary that ends with the statement, so just its dynamic type is
    // examined and no pointer to it is kept.
    EXPECT_NE(dynamic_cast<ErrorForwarder*>(createConnectionManager(ConnectionManagers::errorForwarder, wrapper).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<Reconnector*>(createConnectionManager(ConnectionManagers::reconnector, wrapper).get()),
              nullptr);
}

TEST(ErrorForwarder, ThrowsEveryTextAndNeverReconnects)
{
    FakeClientWrapper wrapper;
    auto manager = createConnectionManager(ConnectionManagers::errorForwarder, wrapper);
    SignalCounter signals(*manager);
    // The three texts fall into three different kinds (lostConnection, subscribeTimeout,
    // otherError), yet the forwarder has to treat them alike and pass the text on unchanged.
    for (const std::string text : {"End of file", "Timeout on subscribe", "Connection reset by peer"}) {
        SCOPED_TRACE(text);
        try {
            manager->onError(text);
            FAIL() << "no exception";
        } catch (const CommunicationException& e) {
            EXPECT_EQ(messageOf(e), text);
        }
    }
    manager->shutdown();
    EXPECT_EQ(signals.lostCount, 0);
    // The fake does not log the installation of a handler, so an empty log means no connect,
    // disconnect or forceNotConnected, even after shutdown.
    EXPECT_TRUE(wrapper.calls().empty());
}

// Errors arrive at about 0, 300 and 600 ms. An attempt still timed from the first would come at
// about 1000 ms; one restarted by each error comes at about 1600 ms, which the lower bound
// measured from the third error tells apart.
TEST(Reconnector, ErrorsWithinASecondPushTheSingleAttemptBack)
{
    FakeClientWrapper wrapper;
    Reconnector reconnector(wrapper);
    SignalCounter signals(reconnector);

    const auto start = FakeClientWrapper::Clock::now();
    wrapper.reportError("End of file");
    std::this_thread::sleep_for(300ms);
    wrapper.reportError("Connection lost");
    std::this_thread::sleep_for(300ms);
    wrapper.reportError("End of file");
    const auto third = FakeClientWrapper::Clock::now();

    ASSERT_TRUE(waitUntil([&] { return signals.reconnectedCount == 1; }, 10s));
    // Losses are emitted per error and are not merged, although the three errors lead to a single
    // attempt.
    EXPECT_EQ(signals.lostCount, 3);
    const auto times = connectTimes(wrapper);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_GE(times[0] - third, 1s);
    EXPECT_LT(times[0] - start, 5s);
    // Every error made commands fail at once; the attempt starts clean.
    EXPECT_EQ(wrapper.count("forceNotConnected"), 3u);
    const auto names = wrapper.callNames();
    // Looks at the last two names alone: the old connection has to be closed directly before the
    // new one is opened.
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"disconnect", "connect"}));
}

TEST(Reconnector, RetriesEverySecondWhileTheServerStaysAwayThenReportsOnce)
{
    FakeClientWrapper wrapper;
    // Set before the first error, so that the first attempt already fails. A failing connect()
    // also reports the refusal through the installed handler before it returns, so the manager's
    // handler is entered again from within its own attempt.
    wrapper.connectSucceeds(false);
    Reconnector reconnector(wrapper);
    SignalCounter signals(reconnector);

    wrapper.reportError("connection to DB failed: sync connection: Connection refused");
    // Three attempts give at least two gaps to measure.
    ASSERT_TRUE(waitUntil([&] { return connectTimes(wrapper).size() >= 3; }, 15s));
    EXPECT_EQ(signals.reconnectedCount, 0);
    const auto times = connectTimes(wrapper);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 1s);
    }

    wrapper.connectSucceeds(true);
    ASSERT_TRUE(waitUntil([&] { return signals.reconnectedCount == 1; }, 10s));
    const auto attempts = connectTimes(wrapper).size();
    // Longer than the one-second delay: an attempt left over from the failures would show up as
    // one more connect and a second reconnected signal.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(connectTimes(wrapper).size(), attempts);
    EXPECT_EQ(signals.reconnectedCount, 1);
}

TEST(Reconnector, IgnoresSubscriptionTroubleAndThrowsARefusedSubscription)
{
    FakeClientWrapper wrapper;
    Reconnector reconnector(wrapper);
    SignalCounter signals(reconnector);

    // Both texts are swallowed: an exception here would end the test. The refused subscription
    // below is handed back to whoever reported it instead.
    wrapper.reportError("Timeout on subscribe");
    wrapper.reportError("redis async client unavailable for subscription");
    try {
        wrapper.reportError("Subscribing to channel 'a' failed: 'NOPERM'");
        FAIL() << "no exception";
    } catch (const CommunicationException& e) {
        EXPECT_EQ(messageOf(e), "Subscribing to channel 'a' failed: 'NOPERM'");
    }
    // Outlasts the one-second delay, so an attempt wrongly scheduled by one of the three errors
    // would have been logged by now.
    std::this_thread::sleep_for(1300ms);
    EXPECT_EQ(wrapper.count("connect"), 0u);
    EXPECT_EQ(signals.lostCount, 0);
}

TEST(Reconnector, TreatsEveryTransportFailureOfAPeerAsALostConnection)
{
    // evaluateErrorMsg sorts "Connection reset by peer" under otherError, as it does other
    // unlisted texts, but the Reconnector must reconnect on it and still throw a refused
    // subscription. The kind alone therefore does not decide between the two.
    for (const std::string text : {"Connection reset by peer", "Broken pipe", "Connection timed out", "Redis protocol error"}) {
        SCOPED_TRACE(text);
        // Wrapper, manager and counter are new for each text, so that the counts start at zero.
        // The 50ms replaces the default delay, which the other tests see as a second.
        FakeClientWrapper wrapper;
        Reconnector reconnector(wrapper, 50ms);
        SignalCounter signals(reconnector);
        EXPECT_NO_THROW(wrapper.reportError(text));
        EXPECT_TRUE(waitUntil([&] { return signals.reconnectedCount == 1; }, 10s));
        EXPECT_EQ(signals.lostCount, 1);
    }
}

TEST(Reconnector, AfterShutdownNoErrorArrivesAndNothingIsRetried)
{
    FakeClientWrapper wrapper;
    Reconnector reconnector(wrapper);
    SignalCounter signals(reconnector);
    wrapper.reportError("End of file"); // an attempt is pending
    // The order matters: shutdown first cancels the pending attempt, and clearing the log
    // afterwards drops what the error and the shutdown recorded, so anything found later happened
    // after shutdown.
    reconnector.shutdown();
    wrapper.clearCalls();

    EXPECT_NO_THROW(wrapper.reportError("End of file"));
    // Before shutdown this text would have been thrown; now it has to vanish silently.
    EXPECT_NO_THROW(wrapper.reportError("Subscribing to channel 'a' failed: 'x'"));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(wrapper.calls().empty());
    EXPECT_EQ(signals.reconnectedCount, 0);
}

TEST(Reconnector, AHandlerCopiedBeforeDestructionDoesNotReachTheDeadManager)
{
    // A wrapper thread may have copied the handler just before the manager
    // went away, and call it afterwards.
    FakeClientWrapper wrapper;
    // Lives outside the inner block, so it is called when the Reconnector is already destroyed
    // while the wrapper still exists.
    IClientWrapper::ErrorHandler copied;
    {
        Reconnector reconnector(wrapper);
        copied = wrapper.errorHandler();
    }
    EXPECT_NO_THROW(copied("End of file"));
    EXPECT_NO_THROW(copied("Subscribing to channel 'a' failed: 'x'"));
    // The log was not cleared, so creating and destroying a manager without an error must leave no
    // call either.
    EXPECT_TRUE(wrapper.calls().empty());
}

TEST(Heartbeat, ReportsTheFirstFailedCheckOnceAndStops)
{
    Heartbeat heartbeat(20ms);
    std::atomic<int> checks{0};
    std::atomic<int> lost{0};
    // Checks one to three pass and the fourth fails: ++checks gives 4, and 4 < 4 is false.
    heartbeat.setHeartbeatCheck([&] { return ++checks < 4; });
    heartbeat.setOnHeartbeatLost([&] { ++lost; });
    heartbeat.start();
    ASSERT_TRUE(waitUntil([&] { return lost == 1; }, 5s));
    // Ten periods of 20 ms, enough for further checks to show if the failed one had not ended the
    // cycle.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(checks, 4);
    EXPECT_EQ(lost, 1);

    // Started again, it checks again.
    heartbeat.start();
    // The counter stands at 4, so the first check after the restart makes it 5 and fails at once:
    // one more check and one more loss.
    ASSERT_TRUE(waitUntil([&] { return lost == 2; }, 5s));
    EXPECT_EQ(checks, 5);
}

TEST(Heartbeat, ReArmsEveryPeriodWhileTheCheckPassesAndStopsOnRequest)
{
    Heartbeat heartbeat(30ms);
    std::atomic<int> checks{0};
    std::vector<std::chrono::steady_clock::time_point> at;
    // Guards the vector of times, which the check fills while the test thread may be reading.
    std::mutex mutex;
    heartbeat.setHeartbeatCheck([&] {
        std::lock_guard lock(mutex);
        at.push_back(std::chrono::steady_clock::now());
        ++checks;
        return true;
    });
    heartbeat.start();
    ASSERT_TRUE(waitUntil([&] { return checks >= 5; }, 5s));
    heartbeat.stop();
    // Read after stop() has returned; the count may still grow by the one check allowed below.
    const int stoppedAt = checks;
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(checks, stoppedAt + 1); // one check may have been under way
    std::lock_guard lock(mutex);
    for (std::size_t i = 1; i < at.size(); ++i) {
        // Measured from check to check, so a period may stretch under load but not shrink below 30
        // ms.
        EXPECT_GE(at[i] - at[i - 1], 30ms);
    }
}
