// The collections of power-supply modules and of power detectors: owned
// by slot, listed in slot order, looked up by exact slot, a second module
// at an occupied slot refused and destroyed.

#include "unit/hw/ModulesBySlot.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kit/FakePabPdBoards.h"
#include "kit/LogLines.h"
#include "kit/RecordingLogbook.h"
#include "unit/hw/PabSpi.h"
#include "unit/hw/Pabs.h"
#include "unit/hw/pds/PdFg.h"
#include "unit/hw/pds/Pds.h"

namespace businesslogic::vtx::test {
namespace {

/// A module that says when it is destroyed.
template <class Base>
class Watched : public Base
{
public:
    // The board and callback types are deduced, so one wrapper serves both kinds. The flag must
    // outlive the module, since the destructor writes through it; null means nobody is watching.
    template <class Board, class Callbacks>
    Watched(Board& board, Callbacks const& callbacks, bool* destroyed) : Base(board, callbacks), m_destroyed(destroyed)
    {
    }
    ~Watched() override
    {
        if (m_destroyed != nullptr) {
            *m_destroyed = true;
        }
    }

private:
    bool* m_destroyed;
};

struct PabKind
{
    using Collection = Pabs;
    using Module = IPab;
    using Board = FakePabLambda;
    using Callbacks = PabCallbacks;
    using Made = Watched<PabSpi>;
    static constexpr char const* word = "pab";
};

struct PdKind
{
    using Collection = Pds;
    using Module = IPd;
    using Board = FakePdFg;
    using Callbacks = PdCallbacks;
    using Made = Watched<PdFg>;
    static constexpr char const* word = "pd";
};

template <class Kind>
class ModulesBySlotTest : public ::testing::Test
{
protected:
    // The board is stored before the module is built because the module gets a reference to it.
    // Each board sits behind its own pointer, so growth of the vector does not move boards that
    // earlier modules refer to.
    std::unique_ptr<typename Kind::Module> module(hw::BusModule address, bool* destroyed = nullptr)
    {
        auto& board = *boards.emplace_back(std::make_unique<typename Kind::Board>(address));
        return std::make_unique<typename Kind::Made>(board, callbacks, destroyed);
    }

    std::vector<hw::BusModule> slots() const
    {
        std::vector<hw::BusModule> result;
        // as_const picks the const overload of get(), so the order is checked through the
        // read-only list.
        for (auto const* listed : std::as_const(collection).get()) {
            result.push_back(listed->addr());
        }
        return result;
    }

    // The log text for a slot: key(".0.2") gives "add pab.0.2" for one kind and "add pd.0.2" for
    // the other.
    std::string key(std::string const& dotted) const { return std::string("add ") + Kind::word + dotted; }

    RecordingLogbook logbook;
    typename Kind::Callbacks callbacks{logbook.functions()};
    // The boards outlive the collection, as the hardware model outlives it.
    std::vector<std::unique_ptr<typename Kind::Board>> boards;
    // Marks of modules the collection keeps: they are set when it goes.
    bool firstDestroyed = false;
    bool secondDestroyed = false;
    // Declared last and so destroyed first: modules still held at teardown find their boards,
    // callbacks and flags alive.
    typename Kind::Collection collection;
};

using Kinds = ::testing::Types<PabKind, PdKind>;
// The fixture depends on a type parameter, so the tests must reach its members through this->.
TYPED_TEST_SUITE(ModulesBySlotTest, Kinds);

TYPED_TEST(ModulesBySlotTest, ListsInSlotOrderWhateverTheOrderOfAdding)
{
    EXPECT_TRUE(this->collection.get().empty());
    EXPECT_TRUE(std::as_const(this->collection).get().empty());

    LogLines logs;
    this->collection.add(this->module({1, 0}));
    this->collection.add(this->module({0, 2}));
    this->collection.add(this->module({0, 1}));
    this->collection.add(nullptr);

    // The first number decides, then the second: {0, 2} comes before {1, 0} although it was added
    // after it.
    std::vector<hw::BusModule> const order{{0, 1}, {0, 2}, {1, 0}};
    EXPECT_EQ(this->slots(), order);
    auto const mutableList = this->collection.get();
    ASSERT_EQ(mutableList.size(), 3u);
    EXPECT_EQ(mutableList[2]->addr(), (hw::BusModule{1, 0}));
    // The log follows the order of adding, not the slot order.
    EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{this->key(".1.0"), this->key(".0.2"), this->key(".0.1")}))
        << "nothing for null";
}

TYPED_TEST(ModulesBySlotTest, LooksUpTheModuleAtExactlyItsSlot)
{
    auto first = this->module({0, 2});
    // Taken before the move, which leaves first null.
    auto* const stored = first.get();
    this->collection.add(std::move(first));

    EXPECT_EQ(this->collection.get(hw::BusModule{0, 2}), stored);
    // The stored address with its numbers swapped, then its neighbour: neither may match.
    EXPECT_EQ(this->collection.get(hw::BusModule{2, 0}), nullptr);
    EXPECT_EQ(this->collection.get(hw::BusModule{0, 1}), nullptr);
}

TYPED_TEST(ModulesBySlotTest, ASecondModuleAtAnOccupiedSlotIsRefusedAndDestroyed)
{
    // The fixture's flag, not a local one: this module stays in the collection until teardown,
    // after the test body's locals are gone.
    auto first = this->module({0, 2}, &this->firstDestroyed);
    auto* const kept = first.get();
    this->collection.add(std::move(first));

    LogLines logs;
    this->collection.add(this->module({0, 2}, &this->secondDestroyed));

    EXPECT_TRUE(this->secondDestroyed);
    EXPECT_FALSE(this->firstDestroyed);
    EXPECT_EQ(this->collection.get(hw::BusModule{0, 2}), kept);
    EXPECT_EQ(this->collection.get().size(), 1u);
    // The whole list is compared, so the refusal must log exactly one error.
    EXPECT_EQ(logs.texts("error"), std::vector<std::string>{this->key(".0.2") + " already contained"});
}

TYPED_TEST(ModulesBySlotTest, TheCollectionOwnsItsModules)
{
    bool destroyed = false;
    {
        // A collection of its own, hiding no fixture state, so that its end falls inside the test;
        // the flag is declared outside the block to be readable afterwards.
        typename TypeParam::Collection collection;
        collection.add(this->module({1, 1}, &destroyed));
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

} // namespace
} // namespace businesslogic::vtx::test
