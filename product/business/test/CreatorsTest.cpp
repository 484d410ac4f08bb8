// The creators over fake driver lists: which business module each board
// gets, in which order, and which boards get none.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/amps/IAmps.h"
#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "businesslogic/vtx/hw/pd/IPds.h"
#include "kit/FakeAmpBoards.h"
#include "kit/FakePabPdBoards.h"
#include "kit/LogLines.h"
#include "kit/RecordingLogbook.h"
#include "unit/hw/AmpCreator.h"
#include "unit/hw/PabCreator.h"
#include "unit/hw/PabSpi.h"
#include "unit/hw/Pabs.h"
#include "unit/hw/PdCreator.h"
#include "unit/hw/amps/AmpMainCde.h"
#include "unit/hw/amps/AmpPreCde.h"
#include "unit/hw/amps/Amps.h"
#include "unit/hw/amps/fg/AmpMainFg.h"
#include "unit/hw/pds/IPdReqHw.h"
#include "unit/hw/pds/PdCde.h"
#include "unit/hw/pds/PdFg.h"
#include "unit/hw/pds/Pds.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::PdType;

/// The driver's lists, filled by the test; nothing else is asked.
class FakeAmpList : public hw::IAmps
{
public:
    bool createInstances(hw::PresentAmps const&, hw::IAmpFactory const&) override { return true; }
    hw::PresentAmps const& present() const override { return m_present; }
    void init() override {}
    // The cast gives the null pointer a concrete board type, from which the return type is built.
    hw::PreAmpPtr preAmp(hw::BusModule const&) const override { return static_cast<hw::IPreAmpCde*>(nullptr); }
    hw::MainAmpPtr mainAmp(hw::BusModule const&) const override { return static_cast<hw::IMainAmpCde*>(nullptr); }
    // The list is handed out by reference, and the test fills the same vector through the public
    // member before it calls a creator.
    std::vector<hw::MainAmpRef>& mainAmps() override { return mains; }
    std::vector<hw::PreAmpRef>& preAmps() override { return pres; }

    // The entries refer to boards that are locals of the test and do not own them, so those boards
    // have to outlive the list.
    std::vector<hw::MainAmpRef> mains;
    std::vector<hw::PreAmpRef> pres;

private:
    hw::PresentAmps m_present{};
};

// The supplies' counterpart of FakeAmpList: the creator reads getPabs(), and the other methods
// give fixed answers to satisfy the interface.
class FakePabList : public hw::IPabs
{
public:
    bool createInstances(hw::PresentPabs const&, hw::IPabFactory const&) override { return true; }
    hw::PabPtr get(hw::BusModule const&) override { return static_cast<hw::IPabLambda*>(nullptr); }
    std::vector<hw::PabRef>& getPabs() override { return pabs; }
    hw::PresentPabs const& present() const override { return m_present; }
    void init() override {}

    std::vector<hw::PabRef> pabs;

private:
    hw::PresentPabs m_present{};
};

// The same for detectors, with getPds() as the list that the test fills.
class FakePdList : public hw::IPds
{
public:
    bool createInstances(hw::PresentPds const&, hw::IPdFactory const&) override { return true; }
    hw::PresentPds const& present() const override { return m_present; }
    void init() override {}
    hw::PdPtr get(hw::BusModule const&) override { return static_cast<hw::IPdCde*>(nullptr); }
    std::vector<hw::PdRef>& getPds() override { return pds; }

    std::vector<hw::PdRef> pds;

private:
    hw::PresentPds m_present{};
};

// A supply on the other bus type. It has nothing but an address, which is enough because
// PabCreator builds no module for it.
class FakePabI2c : public hw::IPabI2c
{
public:
    explicit FakePabI2c(hw::BusModule address) : m_address(address) {}
    hw::BusModule const& addr() const override { return m_address; }

private:
    hw::BusModule m_address;
};

class Creators : public ::testing::Test
{
protected:
    // The logbook comes first because the callbacks below are initialised from its functions, and
    // members are initialised in the order of their declaration.
    RecordingLogbook logbook;
    AmpCallbacks ampCallbacks{logbook.functions(), {}};
    PabCallbacks pabCallbacks{logbook.functions()};
    PdCallbacks pdCallbacks{logbook.functions()};
};

TEST_F(Creators, MainAmplifiersComeBeforePreamplifiersEachOfItsBoardsGeneration)
{
    // The boards are listed as 0.2 before 0.1 on purpose. The expected log keeps that order, so
    // the creator follows the driver's list and does not sort by address.
    FakeMainAmpFg mainFg({0, 2});
    FakeMainAmpCde mainCde({0, 1});
    FakePreAmpCde pre({1, 0});
    FakeAmpList boards;
    boards.mains = {std::ref(mainFg), std::ref(mainCde)};
    boards.pres = {std::ref(pre)};
    Amps amps;
    LogLines logs;

    AmpCreator().create(boards, amps, ampCallbacks);

    EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{"add amp0.2", "add amp0.1", "add amp1.0"}))
        << logs.output();
    // The cast checks the concrete class chosen for the board's generation. It also gives null
    // when no module exists at the address, so one check covers both.
    EXPECT_NE(dynamic_cast<AmpMainFg*>(amps.getMain({0, 2})), nullptr);
    EXPECT_NE(dynamic_cast<AmpMainCde*>(amps.getMain({0, 1})), nullptr);
    EXPECT_NE(dynamic_cast<AmpPreCde*>(amps.getPre({1, 0})), nullptr);
}

TEST_F(Creators, DetectorsByGenerationAndOnlySpiSuppliesGetModules)
{
    FakePdCde pdCde({1, 0});
    FakePdFg pdFg({1, 1});
    FakePdList pdBoards;
    pdBoards.pds = {std::ref(pdCde), std::ref(pdFg)};
    // The I2C supply stands first in the list, so the test also shows that skipping it does not
    // end the walk before the SPI supply at 0.1.
    FakePabI2c i2c({0, 0});
    FakePabLambda lambda({0, 1});
    FakePabList pabBoards;
    pabBoards.pabs = {std::ref(i2c), std::ref(lambda)};
    Pds pds;
    Pabs pabs;
    LogLines logs;

    PdCreator().create(pdBoards, pds, pdCallbacks);
    PabCreator().create(pabBoards, pabs, pabCallbacks);

    EXPECT_NE(dynamic_cast<PdCde*>(pds.get({1, 0})), nullptr);
    EXPECT_NE(dynamic_cast<PdFg*>(pds.get({1, 1})), nullptr);
    ASSERT_EQ(pabs.get().size(), 1u);
    EXPECT_NE(dynamic_cast<PabSpi*>(pabs.get({0, 1})), nullptr);
    // Asking for a slot without a module gives null, and the code that looks up supplies has to
    // expect that.
    EXPECT_EQ(pabs.get({0, 0}), nullptr);
    // Leaving out the I2C supply is normal operation and must not raise a warning or an error.
    EXPECT_TRUE(logs.texts("warning").empty()) << logs.output();
    EXPECT_TRUE(logs.texts("error").empty()) << logs.output();
}

// Nothing is created and nothing is logged when the driver found no boards, so a unit without them
// is no special case for the caller.
TEST_F(Creators, EmptyListsCreateNothing)
{
    FakeAmpList ampBoards;
    FakePdList pdBoards;
    FakePabList pabBoards;
    Amps amps;
    Pds pds;
    Pabs pabs;
    LogLines logs;

    AmpCreator().create(ampBoards, amps, ampCallbacks);
    PdCreator().create(pdBoards, pds, pdCallbacks);
    PabCreator().create(pabBoards, pabs, pabCallbacks);

    EXPECT_TRUE(amps.getMains().empty());
    EXPECT_TRUE(amps.getPres().empty());
    EXPECT_TRUE(pds.get().empty());
    EXPECT_TRUE(pabs.get().empty());
    EXPECT_TRUE(logs.texts().empty()) << logs.output();
}

TEST_F(Creators, TwoStandInsForOneAddressStayWhileTheCollectionKeepsTheFirstDetector)
{
    std::vector<std::unique_ptr<IPdReqHw>> proxies;
    Pds pds;
    LogLines logs;

    auto first = PdCreator().createReq(proxies, {1, 0}, PdType::cdeCombiner, pdCallbacks);
    auto second = PdCreator().createReq(proxies, {1, 0}, PdType::cdeCombiner, pdCallbacks);
    // The address is taken before the move, because first no longer points to the detector
    // afterwards.
    IPd* const kept = first.get();
    pds.add(std::move(first));
    pds.add(std::move(second));

    ASSERT_EQ(proxies.size(), 2u);
    EXPECT_NE(proxies[0].get(), proxies[1].get());
    EXPECT_EQ(proxies[1]->addr(), (hw::BusModule{1, 0}));
    EXPECT_EQ(pds.get({1, 0}), kept);
    EXPECT_EQ(pds.get().size(), 1u);
    // The refused detector leaves one log line and no exception.
    EXPECT_EQ(logs.count("add pd.1.0 already contained"), 1u) << logs.output();
}

} // namespace
} // namespace businesslogic::vtx::test
