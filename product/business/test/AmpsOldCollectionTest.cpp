// The old generation's amplifier collection: creating over an address,
// modules and representatives told apart, the look-ups with their error
// lines, the lists and maps in address order and the role counts.

#include "unit/hw/AmpsOld.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "unit/hw/AmpReq.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;

/// Whether the object that got a listener holding `mark` still lives: its
/// listeners go with it.
bool alive(std::weak_ptr<int> const& mark)
{
    return !mark.expired();
}

// The local shared_ptr ends with the function, so the listener's capture keeps the last reference
// and the mark expires when the amplifier's listeners go. Comparing pointers could not tell this,
// because a new object may be built at the freed address.
std::weak_ptr<int> markedBy(IAmpBase& amp)
{
    auto mark = std::make_shared<int>(0);
    amp.AddFuncRfAttFor0dBGain([mark](unsigned) {});
    return mark;
}

/// The CDE line on bus 0 (pre 0.0, mains 0.1 and 0.2) and representatives
/// of another unit's prePre at 1.0, pre at 1.1 and main at 1.2.
class AmpsOldCollection : public ::testing::Test
{
protected:
    AmpsOldCollection()
    {
        // No test of this fixture creates over these three addresses, so the pointers stay usable
        // for the whole test.
        pre = amps.CreateAmp({0, 0}, AmpType::preAmpCDE);
        main1 = amps.CreateAmp({0, 1}, AmpType::mainAmpCDE);
        main2 = amps.CreateAmp({0, 2}, AmpType::mainAmpCDE);
        // The index names unit, bus and module, but the collection files a representative under
        // bus and module alone: {2, 1, 0} is found at {1, 0}.
        amps.CreateAmpReq({2, 1, 0}, AmpType::prePreAmpAB);
        amps.CreateAmpReq({2, 1, 1}, AmpType::preAmpAB);
        amps.CreateAmpReq({2, 1, 2}, AmpType::mainAmpAB);
    }

    // Already collects while the constructor body creates the amplifiers, so tests that compare
    // whole lists of lines clear it first.
    LogLines logs;
    AmpsOld amps;
    AmpOld* pre = nullptr;
    AmpOld* main1 = nullptr;
    AmpOld* main2 = nullptr;
};

TEST(AmpsOld, CreatingOverAnAddressDestroysTheOldObjectAndReturnsTheNewModule)
{
    LogLines logs;
    AmpsOld amps;
    EXPECT_EQ(amps.NumberOfRoleInstances(amp::Role::main), 0u);
    AmpOld* const first = amps.CreateAmp({0, 1}, AmpType::mainAmpCDE);
    ASSERT_NE(first, nullptr);
    // Taken while the object still exists. After the next creation first dangles, and only the
    // mark may be asked.
    auto const firstMark = markedBy(*first);
    AmpOld* const second = amps.CreateAmp({0, 1}, AmpType::preAmpCDE);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(alive(firstMark));
    EXPECT_EQ(amps.GetAmp({0, 1}), second);
    EXPECT_EQ(second->Type(), AmpType::preAmpCDE);
    // A module created by a two-number address gets unit 0 in front: {0, 1} becomes {0, 0, 1}.
    EXPECT_EQ(second->Index(), (UnitBusModule{0, 0, 1}));

    // A representative over a module, and a module over a representative.
    auto const secondMark = markedBy(*second);
    amps.CreateAmpReq({1, 0, 1}, AmpType::preAmpAB);
    EXPECT_FALSE(alive(secondMark));
    AmpOld* const third = amps.CreateAmp({0, 1}, AmpType::mainAmpCDE);
    EXPECT_EQ(amps.GetAmp({0, 1}), third);
    // Four creations leave one entry: {1, 0, 1} of unit 1 falls on the same bus and module as the
    // own {0, 1}, so each one displaced its predecessor.
    EXPECT_EQ(amps.GetBase().size(), 1u);
    EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{"CreateAmp 0.1 mainAmpCDE", "CreateAmp 0.1 preAmpCDE",
                                                           "CreateAmpReq .1.0.1 preAmpAB",
                                                           "CreateAmp 0.1 mainAmpCDE"}));
}

TEST_F(AmpsOldCollection, ARepresentativeIsABaseAmplifierButNoModule)
{
    logs.clear();
    IAmpBase* const representative = amps.GetAmpBase({1, 1});
    ASSERT_NE(representative, nullptr);
    EXPECT_NE(dynamic_cast<AmpReq*>(representative), nullptr);
    EXPECT_EQ(representative->Index(), (UnitBusModule{2, 1, 1}));
    EXPECT_EQ(logs.texts(), std::vector<std::string>{});

    // The address is occupied, so the base look-up succeeds and GetAmp writes its own line, "no
    // amp", for an object that is no module.
    EXPECT_EQ(amps.GetAmp({1, 1}), nullptr);
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"GetAmp no amp1.1"}));

    logs.clear();
    EXPECT_EQ(amps.GetAmp({3, 3}), nullptr);
    EXPECT_EQ(amps.GetAmpBase({3, 3}), nullptr);
    // GetAmp on an empty address leaves the line of GetAmpBase and adds none of its own, so the
    // two calls give the same text twice.
    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{"GetAmpBase no base amp3.3", "GetAmpBase no base amp3.3"}));
    EXPECT_TRUE(amps.AmpExists({1, 1}));
    EXPECT_FALSE(amps.AmpExists({3, 3}));
}

TEST_F(AmpsOldCollection, ListsAndMapsComeInAddressOrderAndTellModulesFromRepresentatives)
{
    EXPECT_EQ(amps.Get(), (AmpsOld::AmpMap{{{0, 0}, pre}, {{0, 1}, main1}, {{0, 2}, main2}}));
    auto const all = amps.GetBase();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all.begin()->second, pre);

    // Representatives of prePre and pre only; the own preamplifier is none.
    auto const requested = amps.GetPrePreOrPreReq();
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(requested.begin()->first, (hw::BusModule{1, 0}));
    EXPECT_EQ(requested.rbegin()->first, (hw::BusModule{1, 1}));
    EXPECT_EQ(requested.at({1, 1}), all.at({1, 1}));

    // The counts take modules and representatives together: main is 0.1, 0.2 and 1.2, pre is 0.0
    // and 1.1, prePre is 1.0 alone.
    EXPECT_EQ(amps.NumberOfRoleInstances(amp::Role::main), 3u);
    EXPECT_EQ(amps.NumberOfRoleInstances(amp::Role::pre), 2u);
    EXPECT_EQ(amps.NumberOfRoleInstances(amp::Role::prePre), 1u);
    EXPECT_EQ(amps.NumberOfRoleInstances(amp::Role::undefined), 0u);
}

TEST_F(AmpsOldCollection, IndexedListsSkipAMissingAddressAfterItsErrorLine)
{
    // Written out of order on purpose: the results follow address order, 0.0, 0.2, 1.0, 1.2, and
    // not the order given here. 3.0 is the address without an object.
    AmpsOld::Addresses const addresses = {{1, 2}, {0, 2}, {3, 0}, {1, 0}, {0, 0}};
    logs.clear();
    auto const base = amps.GetIndexedBase(addresses);
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"GetAmpBase no base amp3.0"}));
    ASSERT_EQ(base.size(), 4u) << "one shorter than the set";
    EXPECT_EQ(base[0], pre);
    EXPECT_EQ(base[1], main2);
    EXPECT_EQ(base[2], amps.GetAmpBase({1, 0}));
    EXPECT_EQ(base[3], amps.GetAmpBase({1, 2}));

    // The representatives at 1.0 and 1.2 drop out here as well as the empty 3.0, since this list
    // holds modules only.
    EXPECT_EQ(amps.GetIndexed(addresses), (std::vector<AmpOld*>{pre, main2}));
    auto const prePreOrPre = amps.GetPrePreOrPreBase(addresses);
    // Of the four objects found, the mains at 0.2 and 1.2 are filtered out by role. The Base
    // variant keeps the representative at 1.0, the other one leaves just the own preamplifier.
    EXPECT_EQ(prePreOrPre, (std::vector<IAmpBase*>{pre, amps.GetAmpBase({1, 0})}));
    EXPECT_EQ(amps.GetPrePreOrPre(addresses), std::vector<AmpOld*>{pre});
}

TEST_F(AmpsOldCollection, ResetDisconnectsTheCommandsOfEveryObject)
{
    pre->SetFuncPkReset([](bool) { return true; });
    main1->OpState().func_ = [](auto const&) { return true; };
    IAmpBase* const representative = amps.GetAmpBase({1, 1});
    representative->GainSet().func_ = [](double) { return true; };
    // Both commands must answer true first, or the false after Reset would prove nothing.
    ASSERT_TRUE(pre->PkReset(true));
    ASSERT_TRUE(representative->GainSet()(1.0));

    // Reset keeps the objects, so the pointers from before are still used below. A disconnected
    // command answers false instead of throwing.
    amps.Reset();
    EXPECT_FALSE(pre->PkReset(true));
    EXPECT_FALSE(main1->OpState()(tarvel::vop::vtx::enums::OpStateAmpOut::operate));
    EXPECT_FALSE(representative->GainSet()(1.0));
}

} // namespace
} // namespace businesslogic::vtx::test
