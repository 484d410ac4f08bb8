// The kit's fake PAB and detector boards: one ordered log across boards,
// scripted refusals, what an accepted setting stores, readings the test
// sets.

#include "kit/FakePabPdBoards.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::cde::PotiPd;
using tarvel::vop::vtx::enums::fg::GpioPd;
namespace fg = tarvel::vop::vtx::enums::fg;

TEST(FakePabPdBoards, CommandsOfSeveralBoardsLandInOneLogAndOnlyAcceptedSettingsAreStored)
{
    auto const log = std::make_shared<BoardCallLog>();
    FakePabLambda pab({0, 2}, log);
    FakePdCde cde({0, 1}, log);
    FakePdFg fg({1, 0}, log);
    hw::IPabLambda& pabBoard = pab;
    hw::IPdCde& cdeBoard = cde;
    hw::IPdFg& fgBoard = fg;

    EXPECT_TRUE(pabBoard.out().relayOn(true));
    // Scripted after relayOn was accepted, so that one board shows both cases: the relay is stored
    // as on, the drain switch stays off.
    pab.answer("drainSwOn", false);
    EXPECT_FALSE(pabBoard.out().drainSwOn(true));
    EXPECT_TRUE(cdeBoard.out().potiSet(PotiPd::fwdOffset, 20));
    EXPECT_TRUE(cdeBoard.out().potiEepSet(PotiPd::rflOffset, 7));
    // Placed between two potiSet calls on the same board: the earlier value 20 is kept and the 40
    // is refused. The FG board has a potiSet too, but the script is per board, so its 30 is
    // accepted.
    cde.answer("potiSet", false);
    EXPECT_FALSE(cdeBoard.out().potiSet(PotiPd::rflOffset, 40));
    EXPECT_TRUE(fgBoard.out().potiSet(fg::PotiPd::reflPwrC, 30));
    EXPECT_TRUE(fgBoard.out().gpioSet(GpioPd::potiReset, true));
    // Sent last, and the values set before are still there in the checks below: init() is logged
    // but does not reset what the fake has stored.
    cdeBoard.out().init();

    // All eight commands appear in the order they were sent, with the two refused ones among them.
    EXPECT_EQ(log->texts(), (std::vector<std::string>{
                                "relayOn(true)", "drainSwOn(true)", "potiSet(fwdOffset, 20)",
                                "potiEepSet(rflOffset, 7)", "potiSet(rflOffset, 40)", "potiSet(reflPwrC, 30)",
                                "gpioSet(potiReset, true)", "init()",
                            }));
    // Index 2 is the third command, potiSet(fwdOffset, 20), which went to the CDE detector at {0,
    // 1}.
    EXPECT_EQ(log->calls()[2].address, (hw::BusModule{0, 1}));
    EXPECT_TRUE(pab.outputs().relay());
    EXPECT_FALSE(pab.outputs().drainSwitch());
    EXPECT_EQ(cde.outputs().potis().value().fwdOffset, 20u);
    EXPECT_EQ(cde.outputs().potis().value().rflOffset, 0u) << "refused";
    // The EEPROM setting has a record of its own: rflOffset is 7 here while the direct setting of
    // the same name is still 0.
    EXPECT_EQ(cde.outputs().potisEep().value().rflOffset, 7u);
    EXPECT_EQ(fg.outputs().potis().value().reflPwrC, 30u);
}

TEST(FakePabPdBoards, TypesAndReadingsAreTheTestsToSet)
{
    FakePdCde cde({0, 1});
    // The type a CDE detector starts with; a test for a combiner has to change it, as the next
    // step does.
    EXPECT_EQ(cde.type(), tarvel::vop::vtx::enums::PdType::cdeInternal);
    cde.setType(tarvel::vop::vtx::enums::PdType::cdeCombiner);
    EXPECT_EQ(cde.type(), tarvel::vop::vtx::enums::PdType::cdeCombiner);
    EXPECT_EQ(FakePdFg({1, 1}).type(), tarvel::vop::vtx::enums::PdType::fg);
    EXPECT_EQ(FakePabLambda({0, 0}).type(), tarvel::vop::vtx::enums::PabType::lambda);

    // The constant interface gives the reading side, while values are put in through inputs() of
    // the fake.
    hw::IPdCde const& board = cde;
    // A reading is empty until the test assigns one, so code under test meets the "not measured
    // yet" case by default.
    EXPECT_FALSE(board.in().temp().value().has_value());
    cde.inputs().temp(35.5);
    EXPECT_EQ(board.in().temp().value(), 35.5);
    // Names one field and leaves the others at their defaults.
    cde.inputs().voltages(tarvel::vop::vtx::structs::cde::PdVoltage{.p5vRef = 5.0});
    EXPECT_EQ(board.in().voltages().value()->p5vRef, 5.0);
    EXPECT_TRUE(cde.typeplate().read());
    // Reading the typeplate succeeds until a test asks for the failure; the new result holds for
    // the read that follows.
    cde.typeplate().setReadResult(false);
    EXPECT_FALSE(cde.typeplate().read());
}

} // namespace
} // namespace businesslogic::vtx::test
