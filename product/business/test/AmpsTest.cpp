// The collection of the new-generation amplifier modules: ownership by
// slot, the order of its lists and the lookups by kind.

#include "unit/hw/amps/Amps.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/FakeAmpBoards.h"
#include "kit/LogLines.h"
#include "kit/RecordingLogbook.h"
#include "unit/hw/amps/AmpMainCde.h"
#include "unit/hw/amps/AmpPreCde.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;

/// A CDE main amplifier that says when it is destroyed.
class WatchedAmpMainCde : public AmpMainCde
{
public:
    // The flag is held by reference and written in the destructor, so it must outlive the module.
    // The caller sets it to false beforehand.
    WatchedAmpMainCde(hw::IMainAmpCde& board, AmpCallbacks const& callbacks, bool& destroyed)
        : AmpMainCde(board, callbacks), m_destroyed(destroyed)
    {
    }
    ~WatchedAmpMainCde() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

// Serves the main and the preamplifier lists alike and keeps their order, so that a comparison
// checks order and content at once.
template <class Module>
std::vector<hw::BusModule> addresses(std::vector<Module*> const& modules)
{
    std::vector<hw::BusModule> result;
    for (Module* module : modules) {
        result.push_back(module->addr());
    }
    return result;
}

struct AmpsTest : ::testing::Test
{
    // Every call makes a new board, even for an address already used, which lets a test build two
    // modules for one slot. The boards are held by pointer, so the returned reference stays valid
    // when the vector grows.
    FakeMainAmpCde& mainBoard(hw::BusModule address)
    {
        return *mainBoards.emplace_back(std::make_unique<FakeMainAmpCde>(address));
    }
    FakePreAmpCde& preBoard(hw::BusModule address)
    {
        return *preBoards.emplace_back(std::make_unique<FakePreAmpCde>(address));
    }
    // Each module gets a board of its own, and the caller receives the ownership that Amps::add
    // takes over.
    std::unique_ptr<IAmp> main(hw::BusModule address)
    {
        return std::make_unique<AmpMainCde>(mainBoard(address), callbacks);
    }
    std::unique_ptr<IAmp> pre(hw::BusModule address)
    {
        return std::make_unique<AmpPreCde>(preBoard(address), callbacks);
    }

    // Must be declared before the callbacks, whose initialiser takes the functions from it.
    RecordingLogbook logbook;
    AmpCallbacks callbacks{logbook.functions(), {}};
    // The boards outlive the collection, as the hardware model outlives it.
    std::vector<std::unique_ptr<FakeMainAmpCde>> mainBoards;
    std::vector<std::unique_ptr<FakePreAmpCde>> preBoards;
};

TEST_F(AmpsTest, ListsEachKindInSlotOrderWhateverTheOrderOfAdding)
{
    LogLines logs;
    Amps amps;
    amps.add(main({1, 2}));
    amps.add(main({0, 3}));
    amps.add(pre({2, 0}));
    amps.add(main({1, 0}));
    amps.add(pre({0, 1}));

    // Sorted by bus first and module second: 0.3 comes before 1.0 although its module number is
    // higher, and 1.2 comes last although it was added first.
    std::vector<hw::BusModule> const mains{{0, 3}, {1, 0}, {1, 2}};
    std::vector<hw::BusModule> const pres{{0, 1}, {2, 0}};
    EXPECT_EQ(addresses(amps.getMains()), mains);
    EXPECT_EQ(addresses(amps.getPres()), pres);
    Amps const& constAmps = amps;
    EXPECT_EQ(addresses(constAmps.getMains()), mains);
    EXPECT_EQ(addresses(constAmps.getPres()), pres);
    // The log keeps the order of adding, in contrast to the lists.
    EXPECT_EQ(logs.texts("info"),
              (std::vector<std::string>{"add amp1.2", "add amp0.3", "add amp2.0", "add amp1.0", "add amp0.1"}));
}

TEST_F(AmpsTest, ASecondModuleAtAnOccupiedSlotIsRefusedAndDestroyed)
{
    LogLines logs;
    Amps amps;
    auto first = main({0, 3});
    // The raw pointer is taken before the move empties first. It identifies the module that has to
    // stay in the slot.
    IAmp* const kept = first.get();
    amps.add(std::move(first));
    bool destroyed = false;
    // The temporary's ownership goes into add, so a refused module is gone when the call returns
    // and the flag can be read at once.
    amps.add(std::make_unique<WatchedAmpMainCde>(mainBoard({0, 3}), callbacks, destroyed));
    amps.add(pre({0, 3}));
    // A null module is ignored without a line: the logs below show one addition and two refusals,
    // none for this call.
    amps.add(nullptr);

    EXPECT_TRUE(destroyed);
    ASSERT_EQ(amps.getMains().size(), 1u);
    EXPECT_EQ(amps.getMains()[0], kept);
    EXPECT_TRUE(amps.getPres().empty()) << "a module of the other kind is refused as well";
    EXPECT_EQ(logs.texts("info"), std::vector<std::string>{"add amp0.3"});
    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{"add amp0.3 already contained", "add amp0.3 already contained"}));
}

TEST_F(AmpsTest, LooksUpAModuleByItsSlotAsTheKindItIs)
{
    Amps amps;
    amps.add(main({0, 2}));
    amps.add(pre({1, 1}));
    Amps const& constAmps = amps;

    // A slot holding the other kind answers null just like an empty slot such as 3.3, so null does
    // not mean that the slot is free.
    EXPECT_EQ(constAmps.getPre({0, 2}), nullptr) << "a main amplifier's slot";
    ASSERT_NE(constAmps.getMain({0, 2}), nullptr);
    EXPECT_EQ(constAmps.getMain({0, 2})->addr(), (hw::BusModule{0, 2}));
    EXPECT_EQ(constAmps.getMain({1, 1}), nullptr);
    ASSERT_NE(constAmps.getPre({1, 1}), nullptr);
    EXPECT_EQ(constAmps.getPre({1, 1})->addr(), (hw::BusModule{1, 1}));
    EXPECT_EQ(constAmps.getPre({3, 3}), nullptr);
    EXPECT_EQ(constAmps.getMain({3, 3}), nullptr);
}

TEST_F(AmpsTest, TellsTheKindByTheModulesInterfaceNotByItsBoardType)
{
    Amps amps;
    FakePreAmpCde& board = preBoard({0, 0});
    // The board now claims to be a main amplifier while the module around it is a preamplifier. A
    // collection that sorted by type() would list it under the mains.
    board.setType(AmpType::mainAmpCDE);
    amps.add(std::make_unique<AmpPreCde>(board, callbacks));

    EXPECT_EQ(amps.getPres().size(), 1u);
    EXPECT_TRUE(amps.getMains().empty());
    EXPECT_NE(amps.getPre({0, 0}), nullptr);
    // The module still passes on the board's type, so type() and the list it is found in may
    // differ.
    EXPECT_EQ(amps.getPre({0, 0})->type(), AmpType::mainAmpCDE);
}

} // namespace
} // namespace businesslogic::vtx::test
