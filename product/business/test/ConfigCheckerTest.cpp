// The configuration checker over present boards built by hand: each
// finding is recorded as "<code> <word><slot> <text>".

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/ConfigChecker.h"

namespace businesslogic::vtx::test {
namespace {

// Runs the three board checks against a hand-made PresentBoards and compares their verdicts and
// findings. A test first fits the boards that the tables name for a type, then alters single
// slots, and then calls checkAll() or one check through checker(). Findings gather in the fixture
// until they are cleared, so a test that checks several types has to empty them between rounds.
class ConfigCheckerTest : public ::testing::Test
{
protected:
    // Called anew after the boards have been altered, so the results do not depend on whether a
    // checker copies them or refers to them.
    ConfigChecker checker()
    {
        return ConfigChecker(present, [this](lgb::code::Code const& code, hw::BusModule const& slot,
                                             char const* word, std::string const& text) {
            std::ostringstream line;
            line << code << " " << word << slot << " " << text;
            findings.push_back(line.str());
        });
    }

    /// Present boards exactly as the type's tables name them, the first
    /// alternative of each slot.
    void fitBoardsOf(TypeUnit type)
    {
        // Empties all slots first; otherwise boards of a previously fitted type would stay behind
        // and be found as not belonging.
        present = {};
        const RfPathModuleConfig boards = GetConfigPath(Config::GetHwUnit(type));
        for (const auto& [slot, ampType] : boards.amps) {
            amp(slot, ampType);
        }
        for (const auto& [slot, pdType] : boards.pds) {
            present.pds[slot.bus][slot.module] = {true, pdType};
        }
        for (const auto& [slot, pabType] : boards.pabs) {
            present.pabs[slot.bus][slot.module] = {true, pabType};
        }
    }

    void amp(hw::BusModule slot, AmpType type)
    {
        // Cleared before it is filled, so that nothing of the board fitted there before remains in
        // the entry.
        auto& entry = present.amps[slot.bus][slot.module];
        entry = {};
        entry.present = true;
        entry.type = type;
    }

    /// The three checks, each run to its end.
    std::vector<bool> checkAll(TypeUnit type)
    {
        const Config::Hw hw = Config::GetHwUnit(type);
        const ConfigChecker check = checker();
        // The braced list calls all three checks from left to right with no early exit: detectors,
        // amplifiers, supplies. The expected vectors below use this order.
        return {check.checkHwPds(hw.pds), check.checkHwAmps(hw.amps), check.checkHwPabs(hw.pabs)};
    }

    hw::PresentBoards present;
    std::vector<std::string> findings;
};

TEST_F(ConfigCheckerTest, ExactlyTheConfiguredBoardsGiveNoFinding)
{
    for (const TypeUnit type : {TypeUnit::VTA930CDE100, TypeUnit::VTL930CDE400, TypeUnit::VTA930CDE400E2,
                                TypeUnit::VTA930FG50, TypeUnit::VTA930F100, TypeUnit::VTL930FG100,
                                TypeUnit::VTA930AB500}) {
        SCOPED_TRACE(static_cast<unsigned>(type));
        fitBoardsOf(type);
        findings.clear();
        EXPECT_EQ(checkAll(type), (std::vector<bool>{true, true, true}));
        // The message is built only if the expectation fails, and then there is at least one
        // finding for front() to return.
        EXPECT_TRUE(findings.empty()) << findings.front();
    }
}

TEST_F(ConfigCheckerTest, ABoardInASlotTheTableDoesNotNameDoesNotBelong)
{
    fitBoardsOf(TypeUnit::VTA930CDE100);
    // The type has no amplifier at 2.3. Just the amplifier verdict turns false, which shows that
    // the groups are judged separately.
    amp({2, 3}, AmpType::mainAmpCDE);
    EXPECT_EQ(checkAll(TypeUnit::VTA930CDE100), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(findings, std::vector<std::string>{"E67 amps2.3 does not belong to"});
}

TEST_F(ConfigCheckerTest, ASupplySlotAcceptsEachOfItsAlternativesAndListsThemForAnother)
{
    fitBoardsOf(TypeUnit::VTA930CDE100);
    const Config::Hw hw = Config::GetHwUnit(TypeUnit::VTA930CDE100);
    for (const PabType type : {PabType::lambda, PabType::lambda4Hu, PabType::meanwell4Hu}) {
        // Changes the type alone; the slot stays marked as present from the fitting above.
        present.pabs[0][0].type = type;
        EXPECT_TRUE(checker().checkHwPabs(hw.pabs)) << static_cast<unsigned>(type);
    }
    EXPECT_TRUE(findings.empty());

    present.pabs[0][0].type = PabType::rsp20005Hu;
    EXPECT_FALSE(checker().checkHwPabs(hw.pabs));
    // One finding names all accepted types, separated by spaces, instead of one finding per
    // rejected alternative.
    EXPECT_EQ(findings, std::vector<std::string>{
                            "E131 pabs0.0 'rsp20005Hu' does not match configured type 'lambda lambda4Hu meanwell4Hu' for"});
}

TEST_F(ConfigCheckerTest, AMissingDetectorIsOneFindingThoughItsSlotHasTwoAlternatives)
{
    fitBoardsOf(TypeUnit::VTA930CDE100);
    // A default entry is not present. The slot is listed with two detector types, and reporting
    // per table row would give two findings.
    present.pds[0][0] = {};
    EXPECT_EQ(checkAll(TypeUnit::VTA930CDE100), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(findings, std::vector<std::string>{"E68 pds0.0 missed for"});
}

TEST_F(ConfigCheckerTest, EverySlotIsVisitedInBusThenModuleOrder)
{
    fitBoardsOf(TypeUnit::VTA930CDE200);
    // The changes are made at 3.0, 1.0 and 0.1, but the findings come back as 0.1, 1.0, 3.0: the
    // order is that of the slots. A finding does not end the run, so one pass shows a missing, a
    // wrong and a surplus board.
    amp({3, 0}, AmpType::mainAmpFG);
    amp({1, 0}, AmpType::preAmpFG);
    present.amps[0][1] = {};
    EXPECT_EQ(checkAll(TypeUnit::VTA930CDE200), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(findings, (std::vector<std::string>{
                            "E67 amps0.1 missed for",
                            "E67 amps1.0 'preAmpFG' does not match configured type 'mainAmpCDE' for",
                            "E67 amps3.0 does not belong to",
                        }));
}

TEST_F(ConfigCheckerTest, AnAmplifierTypeOutsideTheEnumerationHasNoName)
{
    fitBoardsOf(TypeUnit::VTA930CDE100);
    // No enumerator has this value, so the name lookup yields an empty text. The board is still
    // reported as a mismatch, with nothing between the quotes.
    amp({0, 0}, static_cast<AmpType>(42));
    EXPECT_FALSE(checker().checkHwAmps(Config::GetHwUnit(TypeUnit::VTA930CDE100).amps));
    EXPECT_EQ(findings, std::vector<std::string>{"E67 amps0.0 '' does not match configured type 'mainAmpCDE' for"});
}

TEST_F(ConfigCheckerTest, SuppliesAreComparedAtModuleZeroOfEachBusOnly)
{
    // Discovery reports no supply at module 1: a unit with two RSP supplies
    // shows one.
    fitBoardsOf(TypeUnit::VTA930FG100);
    // Takes away a supply that the tables do name, and no finding may follow from it.
    present.pabs[0][1] = {};
    EXPECT_EQ(checkAll(TypeUnit::VTA930FG100), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(findings.empty());

    // The same removal at module 0 is reported, so the silence above is due to the module number
    // and not to the type.
    present.pabs[0][0] = {};
    EXPECT_FALSE(checker().checkHwPabs(Config::GetHwUnit(TypeUnit::VTA930FG100).pabs));
    EXPECT_EQ(findings, std::vector<std::string>{"E131 pabs0.0 missed for"});
}

TEST_F(ConfigCheckerTest, AnEmptyLogbookFunctionThrowsAtTheFirstFinding)
{
    const ConfigChecker check(present, {});
    // The constructor accepts the empty function. With no boards present and an empty table there
    // is nothing to report, so it is not called.
    EXPECT_TRUE(check.checkHwAmps({}));
    // The table now names amplifiers that are not fitted. The first finding calls the empty
    // std::function, which throws.
    EXPECT_THROW(check.checkHwAmps(Config::GetHwUnit(TypeUnit::VTA930CDE100).amps), std::bad_function_call);
}

} // namespace
} // namespace businesslogic::vtx::test
