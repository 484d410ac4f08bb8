/*
 * Checks that a ConnectionGuard disconnects what it holds when it is destroyed, cleared or
 * assigned to, and that a transfer hands this duty to another guard. The tests see it in two ways:
 * through connection handles kept outside the guard, and through the slots that still run when a
 * Value is assigned.
 */
#include "tarvel/system/ConnectionGuard.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tarvel/system/Signals.h"

namespace {

using tarvel::system::ConnectionGuard;
using tarvel::system::signals::AssignAlways;
using tarvel::system::signals::Value;

// One Value with three slots; each slot appends its own number to calls, so the list shows which
// slots ran and in what order.
struct ThreeConnections : ::testing::Test
{
    ThreeConnections()
    {
        for (int i = 0; i < 3; ++i) {
            // The slot copies i, since the loop variable is gone by the time the slot runs. The
            // stored handle does not own the slot: dropping it would leave the slot connected.
            connections.push_back(value.connect([this, i](const int&) { calls.push_back(i); }));
        }
    }

    bool anyConnected() const
    {
        for (const auto& c : connections) {
            if (c.connected()) {
                return true;
            }
        }
        return false;
    }

    Value<int, AssignAlways> value;
    std::vector<boost::signals2::connection> connections;
    std::vector<int> calls;
};

TEST_F(ThreeConnections, DestroyedGuardDisconnectsAll)
{
    {
        ConnectionGuard guard;
        guard.addConnection(connections[0]);
        // Copies of a connection refer to the same slot. Moving this copy into the guard leaves
        // connections[1] usable for watching that slot.
        boost::signals2::connection second = connections[1];
        guard.addConnection(std::move(second));
        EXPECT_FALSE(second.connected()) << "the moved connection is left empty";
        guard.addConnection(connections[2]);
        EXPECT_EQ(guard.size(), 3u);
        // The assignment runs the connected slots, in the order they were connected.
        value = 1;
        EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
    }
    EXPECT_FALSE(anyConnected());
    // Emptied first, so that an entry found after the next assignment can only come from a slot
    // that is still connected.
    calls.clear();
    value = 2;
    EXPECT_TRUE(calls.empty());
}

TEST_F(ThreeConnections, ClearDisconnectsAndEmptiesAndTheGuardIsReusable)
{
    ConnectionGuard guard;
    guard.addConnection(connections[0]);
    guard.addConnection(connections[1]);
    guard.clear();
    EXPECT_TRUE(guard.empty());
    EXPECT_FALSE(connections[0].connected());
    EXPECT_FALSE(connections[1].connected());
    // The third connection was never given to the guard, so clear() must leave it alone.
    EXPECT_TRUE(connections[2].connected());

    guard.addConnection(connections[2]);
    guard.clear();
    EXPECT_FALSE(anyConnected());
}

TEST_F(ThreeConnections, TransferMovesTheDutyToDisconnect)
{
    // Held by pointer so that the test can choose the moment of its destruction, after the other
    // guard is gone.
    auto receiver = std::make_unique<ConnectionGuard>();
    {
        ConnectionGuard other;
        other.addConnection(connections[0]);
        other.addConnection(connections[1]);
        receiver->addConnection(connections[2]);
        receiver->transferConnections(other);
        EXPECT_TRUE(other.empty());
        EXPECT_EQ(receiver->size(), 3u);
    }
    EXPECT_TRUE(anyConnected()) << "destroying the emptied guard disconnects nothing";
    EXPECT_TRUE(connections[0].connected() && connections[1].connected() && connections[2].connected());
    receiver.reset();
    EXPECT_FALSE(anyConnected());
}

TEST(ConnectionGuard, SkipsConnectionsWhoseSignalIsGone)
{
    ConnectionGuard guard;
    {
        tarvel::system::signals::signal<int> shortLived;
        // The signal dies at the end of this block while the guard still holds its connection;
        // clear() must cope with that entry and still disconnect the live one.
        guard.addConnection(shortLived.connect([](const int&) {}));
    }
    Value<int, AssignAlways> value;
    int calls = 0;
    guard.addConnection(value.connect([&](const int&) { ++calls; }));
    guard.clear();
    value = 1;
    EXPECT_EQ(calls, 0);
}

TEST(ConnectionGuard, MoveAssignmentDropsTheOldConnectionsAndKeepsTheNew)
{
    Value<int, AssignAlways> value;
    int first = 0;
    int second = 0;
    ConnectionGuard target;
    target.addConnection(value.connect([&](const int&) { ++first; }));
    ConnectionGuard source;
    source.addConnection(value.connect([&](const int&) { ++second; }));
    // The target's old connection must be cut here. If it were merely forgotten, the assignment
    // below would also raise first to 1.
    target = std::move(source);
    value = 1;
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

} // namespace
