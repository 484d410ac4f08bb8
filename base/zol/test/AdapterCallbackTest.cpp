// The adapter's callback connections: values and signals to a program's
// own functions, the first call, and what is left after the adapter goes.

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kx/testing/Wait.h"
#include "tarvel/system/Signals.h"
#include "tarvel/zol/app/Adapter.h"

using tarvel::system::signals::AssignAlways;
using tarvel::system::signals::AssignOnlyOnChange;
using tarvel::system::signals::Value;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks how an adapter passes values and signals on to a test's own functions. The tests connect
// a lambda that records what it receives, assign or emit, and then compare the record. Scope does
// much of the work: an inner block ends the life of the adapter, or of the value and signal, so
// that the assertions after it show what remains connected. The class itself makes the base's
// connect callable from the tests.
class TestAdapter : public tarvel::zol::app::Adapter
{
public:
    using Adapter::connect;
};

using Block = std::optional<int>;

} // namespace

TEST(AdapterCallback, IsCalledAtOnceWithThePresentValueThenOnEveryEmissionUntilTheAdapterGoes)
{
    Value<Block, AssignOnlyOnChange<2>> block(Block(7));
    // Both connections watch the same object. The const reference shows that connecting needs no
    // write access to the value.
    const Value<Block, AssignOnlyOnChange<2>>& constBlock = block;
    std::vector<Block> calls;
    std::vector<Block> constCalls;
    {
        TestAdapter adapter;
        adapter.connect(block, [&](const Block& b) { calls.push_back(b); }, true);
        // Takes its argument by value where the callback above takes a const reference; both forms
        // must receive the same sequence.
        adapter.connect(constBlock, [&](Block b) { constCalls.push_back(b); }, true);
        EXPECT_THAT(calls, ElementsAre(7));
        block = Block(8);
        block = Block(8); // equal: not emitted
        block = Block();
        EXPECT_THAT(calls, ElementsAre(7, 8, std::nullopt));
        EXPECT_EQ(constCalls, calls);
    }
    // The value outlives the adapter, so a connection left behind would add 9 to both records.
    block = Block(9);
    EXPECT_THAT(calls, ElementsAre(7, 8, std::nullopt));
    EXPECT_THAT(constCalls, ElementsAre(7, 8, std::nullopt));
}

TEST(AdapterCallback, WithoutCallNowWaitsForTheFirstEmissionAndAnEmptyPresentValueIsPassedAsIs)
{
    Value<int, AssignAlways> level(4);
    Value<Block, AssignAlways> empty;
    std::vector<int> levels;
    std::vector<Block> blocks;
    TestAdapter adapter;
    // With false the present 4 is not delivered, so the 4 found later can come from the assignment
    // alone.
    adapter.connect(level, [&](int v) { levels.push_back(v); }, false);
    adapter.connect(empty, [&](const Block& b) { blocks.push_back(b); }, true);
    EXPECT_THAT(levels, IsEmpty());
    EXPECT_THAT(blocks, ElementsAre(std::nullopt));
    level = 4; // AssignAlways: every assignment is emitted
    EXPECT_THAT(levels, ElementsAre(4));
}

TEST(AdapterCallback, ASignalCallsItsCallbackOnEveryEmissionUntilTheAdapterGoes)
{
    tarvel::system::signals::signal<std::string> version;
    tarvel::system::signals::signal<void> tick;
    std::vector<std::string> calls;
    {
        TestAdapter adapter;
        // No flag here, unlike with a value: the record stays empty until the first emission.
        adapter.connect(version, [&](const std::string& v) { calls.push_back(v); });
        adapter.connect(tick, [&] { calls.push_back("tick"); });
        EXPECT_THAT(calls, IsEmpty());
        version("1.2");
        tick();
        // The same text again shows that a signal does not suppress repeats as AssignOnlyOnChange
        // does.
        version("1.2");
    }
    version("1.3");
    tick();
    EXPECT_THAT(calls, ElementsAre("1.2", "tick", "1.2"));
}

TEST(AdapterCallback, AFirstCallThatThrowsLeavesNothingConnected)
{
    Value<int, AssignAlways> level(1);
    std::vector<int> calls;
    TestAdapter adapter;
    // The callback records 1 before it throws, and the exception passes through connect to the
    // caller.
    EXPECT_THROW(adapter.connect(
                     level,
                     [&](int v) {
                         calls.push_back(v);
                         throw std::runtime_error("refused");
                     },
                     true),
                 std::runtime_error);
    // Were the callback still connected, 2 would be recorded and the exception would leave this
    // assignment.
    level = 2;
    EXPECT_THAT(calls, ElementsAre(1));
}

TEST(AdapterCallback, ValuesAndSignalsGoneBeforeTheAdapterAreHarmless)
{
    // Declared outside the block so that it outlives both sources and is destroyed while they no
    // longer exist.
    TestAdapter adapter;
    int calls = 0;
    {
        Value<int, AssignAlways> level(1);
        tarvel::system::signals::signal<int> count;
        adapter.connect(level, [&](int) { ++calls; }, true);
        adapter.connect(count, [&](int) { ++calls; });
    }
    // The single call is the immediate one for level; count is not emitted.
    EXPECT_EQ(calls, 1);
}

// The present value is read before the first call; a value assigned on
// another thread in the meantime must not overtake it, or the callback
// would be left with the older value.
TEST(AdapterCallback, AValueAssignedDuringTheFirstCallReachesTheCallbackAfterIt)
{
    Value<int, AssignAlways> level(1);
    std::vector<int> calls;
    std::atomic<bool> assigned{false};
    std::thread assigner;
    TestAdapter adapter;
    adapter.connect(
        level,
        [&](int v) {
            calls.push_back(v);
            // The second call must stop here: going on would assign to a std::thread that is still
            // joinable, which terminates the program.
            if (calls.size() > 1) {
                return;
            }
            assigner = std::thread([&] {
                level = 2;
                assigned = true;
            });
            // A Value stores before it emits: once 2 is stored the
            // emission is on its way and has to wait for this call.
            EXPECT_TRUE(kx::testing::waitUntil([&] { return level.value() == 2; }));
            // Expected to time out: after 100 ms the assignment must still be blocked behind this
            // callback.
            EXPECT_FALSE(kx::testing::waitUntil([&] { return assigned.load(); }, std::chrono::milliseconds(100)));
        },
        true);
    // Joining inside the callback would deadlock, since the thread waits for that callback to
    // return.
    assigner.join();
    EXPECT_TRUE(assigned);
    EXPECT_THAT(calls, ElementsAre(1, 2));
}
