/*
 * Checks two free-standing helpers: the search for the one interlock element that disagrees with
 * the rest, and the conversion of module addresses between the unit's and the driver's types.
 */
#include "helper/Helper.h"

#include <unordered_map>

#include <gtest/gtest.h>

namespace businesslogic::vtx::test {
namespace {

// The answer is the key of the odd element, or -1 when there is none. A single entry has nothing
// to differ from and gives -1 even when it is false.
TEST(InterlockStates, NamesTheElementWhoseStateDiffersFromTheOthers)
{
    struct Case
    {
        char const* title;
        std::unordered_map<unsigned, bool> states;
        int odd;
    };
    Case const cases[] = {
        {"one false among trues", {{1, true}, {2, true}, {3, false}}, 3},
        {"one true among falses", {{4, false}, {7, true}, {9, false}}, 7},
        {"a tie names the true one", {{1, true}, {2, false}}, 1},
        {"one entry", {{1, false}}, -1},
        {"all true", {{1, true}, {2, true}}, -1},
        {"empty", {}, -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(helper::interlockStates(c.states), c.odd);
    }
}

TEST(InterlockStates, TakesTheFirstOddEntryInIterationOrder)
{
    // The iteration order of an unordered_map is unspecified, so the expected key, 5 or 6, is
    // found by walking this same map instead of being written down.
    std::unordered_map<unsigned, bool> const states{{1, true}, {2, true}, {3, true}, {5, false}, {6, false}};
    int first = -1;
    for (auto const& [key, state] : states) {
        if (!state) {
            first = static_cast<int>(key);
            break;
        }
    }
    EXPECT_EQ(helper::interlockStates(states), first);
}

TEST(BusModuleConversion, KeepsTheLow32BitsTowardsTheDriverAndWidensBack)
{
    using VopBusModule = tarvel::vop::vtx::structs::BusModule;
    EXPECT_EQ(helper::toHw(VopBusModule{2, 3}), (hw::BusModule{2, 3}));
    EXPECT_EQ(helper::toVop(hw::BusModule{2, 3}), (VopBusModule{2, 3}));
    // 0x1'0000'0001 needs 33 bits; without its top bit 1 remains, while 0xFFFF'FFFF just fits and
    // is unchanged.
    EXPECT_EQ(helper::toHw(VopBusModule{0x1'0000'0001, 0xFFFF'FFFF}), (hw::BusModule{1, 0xFFFF'FFFF}));
    EXPECT_EQ(helper::toVop(hw::BusModule{0xFFFF'FFFF, 0}), (VopBusModule{0xFFFF'FFFF, 0}));
}

} // namespace
} // namespace businesslogic::vtx::test
