/*
 * Checks the bookkeeping of the subscription table with a fake wrapper in place of a server. The
 * fake records its calls as text, such as "subscribe z" or "GET z", so tests can compare exact
 * sequences, and deliver() hands a message straight to the callback, so nothing has to be waited
 * for or locked. Two series of numbers run side by side: the table's handles start at 0 and the
 * wrapper's at 1. A wrapper handle of 0 with an empty key marks a subscription that failed.
 */
#include "detail/redis/SubscriptionHandler.h"

#include "FakeClientWrapper.h"

#include "tarvel/commframework/Exceptions.h"

#include <gtest/gtest.h>

using tarvel::commframework::CommunicationException;
using tarvel::commframework::SubscriptionHandle;
using tarvel::commframework::redis::SubscriptionHandler;
using tarvel::commframework::redis::test::FakeClientWrapper;

namespace {

std::string text(const SubscriptionHandle& handle)
{
    // Number and key in one string, such as "0 a", so that one comparison covers both.
    return std::to_string(handle.id()) + " " + handle.key();
}

class SubscriptionHandlerTest : public ::testing::Test
{
protected:
    SubscriptionHandler::Callback record(const std::string& name)
    {
        return [this, name](const std::string& message) { m_seen.push_back(name + "=" + message); };
    }

    // Declared before the handler, which is built on it and so must be destroyed first.
    FakeClientWrapper m_wrapper;
    SubscriptionHandler m_handler{m_wrapper};
    std::vector<std::string> m_seen;
};

} // namespace

TEST_F(SubscriptionHandlerTest, NumbersHandlesFromZeroInSubscriptionOrderFailedOnesIncluded)
{
    m_wrapper.subscribeFails("b", "Timeout on subscribe"); // reported, not thrown: no handler installed
    const auto a = m_handler.subscribeChanged("a", record("a"), false);
    // The failure is only reported, so "b" keeps its number and its place in the table, which is
    // why the size below is 3.
    const auto b = m_handler.subscribeChanged("b", record("b"), false);
    const auto c = m_handler.subscribeChanged("c", record("c"), false);
    EXPECT_EQ(text(a), "0 a");
    EXPECT_EQ(text(b), "1 b");
    EXPECT_EQ(text(c), "2 c");
    EXPECT_EQ(m_handler.size(), 3u);

    m_wrapper.deliver("a", "1");
    m_wrapper.deliver("c", "3");
    EXPECT_EQ(m_seen, (std::vector<std::string>{"a=1", "c=3"}));
}

TEST_F(SubscriptionHandlerTest, AThrowingWrapperLeavesNoEntryButUsesTheNumber)
{
    // With an error handler that throws, the failure leaves subscribeChanged() before an entry is
    // kept. Number 0 is spent all the same, so "good" gets 1.
    m_wrapper.installRedisErrorHandler([](const std::string& text) { TARVEL_THROW(CommunicationException, text); });
    m_wrapper.subscribeFails("bad", "Subscribing to channel 'bad' failed: 'NOPERM'");
    EXPECT_THROW(m_handler.subscribeChanged("bad", record("bad"), false), CommunicationException);
    EXPECT_EQ(m_handler.size(), 0u);
    EXPECT_EQ(m_handler.subscribeChanged("good", record("good"), false).id(), 1u);
}

TEST_F(SubscriptionHandlerTest, UnsubscribesOnceAndAFailedEntryWithTheEmptyWrapperHandle)
{
    m_wrapper.subscribeFails("b", "redis async client unavailable for subscription");
    const auto a = m_handler.subscribeChanged("a", record("a"), false);
    const auto b = m_handler.subscribeChanged("b", record("b"), false);
    m_wrapper.clearCalls();

    // Of these five calls two reach the wrapper. "a" is number 0 in the table but 1 in the
    // wrapper, and its repeats find nothing. "b" failed, so it is ended with the empty handle,
    // shown as "unsubscribe 0 " with no key. Number 99 was never given out, and its known key does
    // not help.
    m_handler.unsubscribe(a);
    m_handler.unsubscribe(a);
    m_handler.unsubscribe(SubscriptionHandle(a.id(), "other key")); // found by number only: gone already
    m_handler.unsubscribe(b);
    m_handler.unsubscribe(SubscriptionHandle(99, "a"));
    EXPECT_EQ(m_wrapper.callNames(), (std::vector<std::string>{"unsubscribe 1 a", "unsubscribe 0 "}));
    EXPECT_EQ(m_handler.size(), 0u);
    m_wrapper.deliver("a", "late");
    EXPECT_TRUE(m_seen.empty());
}

TEST_F(SubscriptionHandlerTest, ReplaysInSubscriptionOrderAndReadsOnlyWhereAsked)
{
    m_handler.subscribeChanged("z", record("z"), true);
    m_handler.subscribeChanged("a", record("a"), false);
    const auto gone = m_handler.subscribeChanged("m", record("m"), true);
    m_handler.subscribeChanged("b", record("b"), true);
    // Removed before the replay, so "m" must not appear in the sequence although it asked for its
    // value.
    m_handler.unsubscribe(gone);
    m_wrapper.setValue("z", "\"zz\"");
    m_wrapper.setValue("b", "\"bb\"");
    // "a" has a value but did not ask for it, so a needless read would show in both the calls and
    // the messages.
    m_wrapper.setValue("a", "\"not read\"");
    m_wrapper.disconnect(); // the old connection's subscriptions are gone
    m_wrapper.clearCalls();

    m_handler.replaySubscribtions();

    // "z" comes before "a", so the order is that of subscription and not of the alphabet. Each
    // read directly follows its own subscription, which leaves no gap in which a change could be
    // missed.
    EXPECT_EQ(m_wrapper.callNames(),
              (std::vector<std::string>{"subscribe z", "GET z", "subscribe a", "subscribe b", "GET b"}));
    EXPECT_EQ(m_seen, (std::vector<std::string>{"z=\"zz\"", "b=\"bb\""}));
    m_seen.clear();
    // Shows that the replay tied the callback to the new subscription, even where no value was
    // read.
    m_wrapper.deliver("a", "1");
    EXPECT_EQ(m_seen, std::vector<std::string>{"a=1"});
}

TEST_F(SubscriptionHandlerTest, AFailedReadDuringReplayStillReplaysTheRest)
{
    m_handler.subscribeChanged("missing", record("missing"), true); // no value: GET answers null
    m_handler.subscribeChanged("present", record("present"), true);
    m_wrapper.setValue("present", "1");
    m_wrapper.clearCalls();

    // "missing" stays subscribed but its callback gets no message, as there is no value to pass
    // on. The loop then goes on with "present".
    m_handler.replaySubscribtions();

    EXPECT_EQ(m_wrapper.callNames(),
              (std::vector<std::string>{"subscribe missing", "GET missing", "subscribe present", "GET present"}));
    EXPECT_EQ(m_seen, std::vector<std::string>{"present=1"});
}

TEST_F(SubscriptionHandlerTest, AThrowingReplayedCallbackDoesNotStopTheReplay)
{
    m_handler.subscribeChanged("first", [](const std::string&) { throw std::runtime_error("bad value"); }, true);
    m_handler.subscribeChanged("second", record("second"), true);
    m_wrapper.setValue("first", "1");
    m_wrapper.setValue("second", "2");
    // The exception has to be caught for each entry separately. Caught around the whole loop, it
    // would leave "second" without its subscription.
    EXPECT_NO_THROW(m_handler.replaySubscribtions());
    EXPECT_EQ(m_seen, std::vector<std::string>{"second=2"});
}

TEST_F(SubscriptionHandlerTest, UnsubscribeAllEndsEveryEntryInOrder)
{
    m_handler.subscribeChanged("a", record("a"), false);
    m_handler.subscribeChanged("b", record("b"), false);
    m_wrapper.clearCalls();
    m_handler.unsubscribeAll();
    // The numbers are the wrapper's own, 1 and 2, while the table knows these entries as 0 and 1.
    EXPECT_EQ(m_wrapper.callNames(), (std::vector<std::string>{"unsubscribe 1 a", "unsubscribe 2 b"}));
    EXPECT_EQ(m_handler.size(), 0u);
}
