/*
 * Pins the ordering, hashing and text forms of BusModule, the bus and module pair used as a key in
 * ordered and hashed containers. The ordered cases compare pairs directly and through a std::map,
 * the hash cases accept collisions as long as equality tells the pairs apart, and the text cases
 * go through operator<< or dotted().
 */
#include "businesslogic/vtx/hw/BusModule.h"

#include <map>
#include <sstream>
#include <unordered_set>

#include <gtest/gtest.h>

namespace businesslogic::vtx::hw::test {
namespace {

std::string streamed(const BusModule& address)
{
    std::ostringstream os;
    os << address;
    return os.str();
}

TEST(BusModule, OrdersByBusThenModule)
{
    EXPECT_LT((BusModule{0, 3}), (BusModule{1, 0}));
    EXPECT_LT((BusModule{1, 0}), (BusModule{1, 2}));
    EXPECT_EQ((BusModule{2, 1}), (BusModule{2, 1}));
    // The keys are given out of order, and each value is the rank its key must get, so walking the
    // map yields 0, 1, 2, 3 only if bus is compared before module.
    const std::map<BusModule, int> keyed{{{1, 0}, 1}, {{0, 3}, 0}, {{3, 0}, 3}, {{1, 2}, 2}};
    std::vector<int> order;
    for (const auto& [address, value] : keyed) {
        order.push_back(value);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(BusModule, HashesBusXorModule)
{
    const std::hash<BusModule> hash;
    // 1 xor 2 is 3. Xor is symmetric, so {2, 1} lands on the same hash and the set below relies on
    // equality to keep both entries.
    EXPECT_EQ(hash({1, 2}), 3u);
    EXPECT_EQ(hash({1, 2}), hash({2, 1}));
    EXPECT_NE((BusModule{1, 2}), (BusModule{2, 1}));
    const std::unordered_set<BusModule> set{{1, 2}, {2, 1}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(BusModule, WritesBusPointModuleAndDottedWithALeadingPoint)
{
    EXPECT_EQ(streamed({2, 3}), "2.3");
    EXPECT_EQ(streamed({0, 0}), "0.0");
    EXPECT_EQ((BusModule{2, 3}).dotted(), ".2.3");
    EXPECT_EQ((BusModule{0, 0}).dotted(), ".0.0");
    EXPECT_EQ((BusModule{12, 10}).dotted(), ".12.10");
}

} // namespace
} // namespace businesslogic::vtx::hw::test
