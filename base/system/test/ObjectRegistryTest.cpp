/*
 * Tests a registry that keeps object pointers in numbered slots, counted separately for each type.
 * Adding hands out the type's next number, lookup gives the pointer or null, and reset empties one
 * slot without moving the others. The registered objects are locals of the tests, so the registry
 * must not free them.
 */
#include "tarvel/system/test/ObjectRegistry.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

using tarvel::system::test::ObjectRegistry;

TEST(ObjectRegistry, NumbersSlotsPerTypeAndResetKeepsTheOthers)
{
    ObjectRegistry registry;
    int first = 1;
    int second = 2;
    double other = 3.0;
    EXPECT_TRUE(registry.empty());

    EXPECT_EQ(registry.add(typeid(int), &first), 0u);
    EXPECT_EQ(registry.add(typeid(int), &second), 1u);
    EXPECT_EQ(registry.add(typeid(double), &other), 0u);

    EXPECT_EQ(registry.get(typeid(int), 0), &first);
    EXPECT_EQ(registry.get(typeid(int), 1), &second);
    EXPECT_EQ(registry.get(typeid(int), 2), nullptr);
    EXPECT_EQ(registry.get(typeid(float), 0), nullptr);

    registry.reset(typeid(int), 0);
    // Resetting a slot past the end, or a type that was never added, must change nothing.
    registry.reset(typeid(int), 9);
    registry.reset(typeid(float), 0);
    EXPECT_EQ(registry.get(typeid(int), 0), nullptr);
    EXPECT_EQ(registry.get(typeid(int), 1), &second);
    EXPECT_FALSE(registry.empty());

    registry.reset(typeid(int), 1);
    EXPECT_FALSE(registry.empty()); // the double is still there
    registry.reset(typeid(double), 0);
    EXPECT_TRUE(registry.empty());

    // Emptied slots are not reused: both int slots are null and the registry counts as empty, yet
    // the next int gets number 2. After clear the numbering starts at 0 again.
    EXPECT_EQ(registry.add(typeid(int), &first), 2u);
    registry.clear();
    EXPECT_TRUE(registry.empty());
    EXPECT_EQ(registry.get(typeid(int), 2), nullptr);
    EXPECT_EQ(registry.add(typeid(int), &first), 0u);
}

TEST(ObjectRegistry, SwapExchangesSlots)
{
    ObjectRegistry registry;
    int a = 1;
    int b = 2;
    registry.add(typeid(int), &a);
    registry.add(typeid(int), &b);
    registry.swap(typeid(int), 0, 1);
    EXPECT_EQ(registry.get(typeid(int), 0), &b);
    EXPECT_EQ(registry.get(typeid(int), 1), &a);
}

TEST(ObjectRegistry, SwapPastTheEndThrowsNamingTheFirstBadIndex)
{
    struct Row
    {
        unsigned int index1;
        unsigned int index2;
        std::string named;
    };
    // The first index is checked before the second, so {7, 5} reports 7. The wording is that of
    // the range check in libstdc++'s vector::at, which ties the test to that library.
    const Row rows[] = {
        {0, 5, "(which is 5)"},
        {7, 5, "(which is 7)"},
        {2, 0, "(which is 2)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.index1) + " <-> " + std::to_string(row.index2));
        ObjectRegistry registry;
        int a = 1;
        int b = 2;
        registry.add(typeid(int), &a);
        registry.add(typeid(int), &b);
        try {
            registry.swap(typeid(int), row.index1, row.index2);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_NE(std::string(e.what()).find(row.named), std::string::npos) << e.what();
        }
        // A failed swap must leave both slots as they were.
        EXPECT_EQ(registry.get(typeid(int), 0), &a);
        EXPECT_EQ(registry.get(typeid(int), 1), &b);
    }
}

TEST(ObjectRegistry, SwapOnATypeWithoutSlotsThrowsAndLeavesItEmpty)
{
    ObjectRegistry registry;
    // A type without slots has no valid index, so even swapping 0 with itself throws.
    EXPECT_THROW(registry.swap(typeid(long), 0, 0), std::out_of_range);
    EXPECT_TRUE(registry.empty());
    EXPECT_EQ(registry.get(typeid(long), 0), nullptr);
}
