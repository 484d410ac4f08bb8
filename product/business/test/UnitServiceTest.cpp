// The unit's service operations on single modules over the old generation's
// CDE amplifiers of the simulated unit (three main amplifiers on bus 0):
// bias percent, operating-point currents, the preamplifier detector bias
// calibration, potentiometers and probes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/LogLines.h"
#include "lgb/Entry.h"
#include "lgb/Params.h"
#include "rig/BusinessRig.h"
#include "unit/Unit.h"
#include "unit/UnitSignals.h"

namespace businesslogic::vtx::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tarvel::vop::common::Tristate;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::AmpBiasCurrent;
using tarvel::vop::vtx::structs::AmpsPercent;
using tarvel::vop::vtx::structs::BusModule;

// An empty list gives false, and an empty part matches the first line it meets.
bool anyContains(std::vector<std::string> const& lines, std::string const& part)
{
    for (auto const& line : lines) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

/// unit-full: preamplifier 0.0, CDE main amplifiers 0.1 to 0.3, bias
/// maxima from a CDE type.
class UnitServiceOnRig : public ::testing::Test
{
protected:
    // InitType comes before Init here. The trace and the logbook are cleared last, because the
    // tests compare exact counts, such as one setBiasCurrents per board, and expect empty logs
    // after a refusal; traffic from the start-up would spoil both.
    UnitServiceOnRig() : rig(businessRigOptions("unit-full"))
    {
        EXPECT_TRUE(rig.initHw());
        rig.settle();
        unit().InitType(TypeUnit::VTA930CDE200);
        unit().Init();
        rig.settle();
        rig.trace().clear();
        rig.clearLogbook();
    }

    Unit& unit() { return rig.unit(); }

    // Builds a fresh list on each call, in the logbook's own order, so entries()[0] and
    // rig.logbook()[0] are the same entry as long as nothing is written between the two calls.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> texts;
        for (auto const& entry : rig.logbook()) {
            texts.push_back(lgb::entryStr(entry));
        }
        return texts;
    }

    // Counts since the last clearing of the trace, which is the end of the fixture's constructor
    // unless a test clears it again.
    std::size_t biasCommands(std::string const& board) { return rig.trace().calls(board, "setBiasCurrents").size(); }

    // Takes pairs of bus and module and keeps their order and any duplicates. The percent is not
    // checked here, so that a test can send 101. The error flag decides whether a refusing
    // amplifier is reported as E44 or as W44.
    static AmpsPercent request(std::vector<std::pair<unsigned, unsigned>> const& addresses, unsigned percent, bool error)
    {
        AmpsPercent value;
        for (auto const& [bus, module] : addresses) {
            value.amps.push_back(BusModule{bus, module});
        }
        value.percent = percent;
        value.error = error;
        return value;
    }

    BusinessRig rig;
};

// SetAmpsBiasCurr() returns a callable, and the second pair of parentheses runs it. The refusing
// amplifier stands in the middle of the list on purpose: one command for 0.3 shows that the loop
// goes on after the failure, while the result is still false and the unit goes to fault.
TEST_F(UnitServiceOnRig, AmpsBiasCurrWhereTheSecondOfThreeRefusesWritesOneE44AndSetsTheRest)
{
    rig.faults().set("amp 0.2 BiasCurrent", BindingFaults::Kind::answerFalse);
    EXPECT_FALSE(unit().SetAmpsBiasCurr()(request({{0, 1}, {0, 2}, {0, 3}}, 50, true)));
    rig.settle();
    auto const written = entries();
    // An assertion that ends the test, because element 0 of the texts and of the logbook is read
    // right after it.
    ASSERT_EQ(written.size(), 1u) << ::testing::PrintToString(written);
    EXPECT_EQ(rig.logbook()[0].code, 44u);
    EXPECT_THAT(written[0], HasSubstr("E44"));
    EXPECT_THAT(written[0], HasSubstr(lgb::params::createBusModule(0, 2)));
    EXPECT_EQ(unit().GetState(), Tristate::fault);
    EXPECT_TRUE(unit().ErrorCausedByOwnUnit());
    EXPECT_EQ(biasCommands("amp 0.1"), 1u);
    EXPECT_EQ(biasCommands("amp 0.3"), 1u);
}

// The same refusal as with the error flag set, but here it costs only a warning entry: the result
// is false and 0.3 is still set, yet the state stays okay.
TEST_F(UnitServiceOnRig, AmpsBiasCurrWithoutErrorRequestWritesW44AndLeavesTheState)
{
    rig.faults().set("amp 0.2 BiasCurrent", BindingFaults::Kind::answerFalse);
    EXPECT_FALSE(unit().AmpsBiasCurr(request({{0, 2}, {0, 3}}, 30, false)));
    auto const written = entries();
    ASSERT_EQ(written.size(), 1u) << ::testing::PrintToString(written);
    EXPECT_THAT(written[0], HasSubstr("W44"));
    EXPECT_EQ(unit().GetState(), Tristate::okay);
    EXPECT_EQ(biasCommands("amp 0.3"), 1u);
}

TEST_F(UnitServiceOnRig, AmpsBiasCurrWithNothingToSetIsTrueAndWritesNothing)
{
    struct Row
    {
        char const* name;
        AmpsPercent value;
    };
    // All three rows leave no main amplifier to command. 0.0 exists but is the preamplifier and is
    // passed over; 3.3 has no board in the scenario. Neither counts as a failure, even with the
    // error flag set.
    Row const rows[] = {
        {"empty list", request({}, 50, true)},
        {"preamplifier only", request({{0, 0}}, 50, true)},
        {"no amplifier there", request({{3, 3}}, 50, true)},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(unit().AmpsBiasCurr(row.value));
        EXPECT_TRUE(entries().empty());
        EXPECT_TRUE(rig.trace().calls("setBiasCurrents").empty());
    }
}

TEST_F(UnitServiceOnRig, AmpsBiasCurrRefusesAPercentAbove100AndSetsNothing)
{
    LogLines logs;
    // Both addresses are valid, so only the percent can cause the refusal. It is tested before the
    // first amplifier is touched and is reported in the log alone, without a logbook entry,
    // although the error flag is set.
    EXPECT_FALSE(unit().AmpsBiasCurr(request({{0, 1}, {0, 3}}, 101, true)));
    EXPECT_TRUE(rig.trace().calls("setBiasCurrents").empty());
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(unit().GetState(), Tristate::okay);
    EXPECT_TRUE(anyContains(logs.texts("error"), "AmpsBiasCurr unit.0 101% out of range 0..100")) << logs.output();
    // The limit itself is allowed.
    EXPECT_TRUE(unit().AmpsBiasCurr(request({{0, 1}}, 100, true)));
    // Still one command in total: the refused request before it added none.
    EXPECT_EQ(biasCommands("amp 0.1"), 1u);
}

// Calls nothing itself, since the values were published during the fixture's set-up. The
// preamplifier is left out, so list index 0 is module 1 and index 2 is module 3.
TEST_F(UnitServiceOnRig, UpdateAmpCurrOpAPublishesTheMainAmplifiersInAddressOrder)
{
    auto const currents = unit().signals().ampCurrOpA.value();
    ASSERT_EQ(currents.size(), 3u);
    EXPECT_EQ(currents[0].amp.module, 1u);
    EXPECT_EQ(currents[2].amp.module, 3u);
    EXPECT_EQ(currents[0].currents.size(), 8u);
}

TEST_F(UnitServiceOnRig, SetAmpCurrOpASetsTheMaximumAndRepublishes)
{
    int published = 0;
    auto connection = unit().signals().ampCurrOpA.connect([&](auto const&) { ++published; });
    // The fields are address, index of the current and value in mA. Module 3 is the third entry of
    // the list, so the new value shows up at value()[2].currents[2].
    EXPECT_TRUE(unit().SetAmpCurrOpA(AmpBiasCurrent{BusModule{0, 3}, 2, 1234}));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(unit().signals().ampCurrOpA.value()[2].currents[2], 1234u);

    struct Row
    {
        char const* name;
        AmpBiasCurrent current;
    };
    // Each row breaks one limit only. The amplifiers have 8 currents, so 8 is the first index too
    // many after 7, and 20000 is the first value above 19999.
    Row const refused[] = {
        {"no amplifier there", AmpBiasCurrent{BusModule{1, 2}, 0, 100}},
        {"index beyond the maxima", AmpBiasCurrent{BusModule{0, 1}, 8, 100}},
        {"current above 19999 mA", AmpBiasCurrent{BusModule{0, 1}, 0, 20000}},
    };
    for (Row const& row : refused) {
        SCOPED_TRACE(row.name);
        // The counter is set back for each row, because a refused value publishes once as well:
        // subscribers then receive the unchanged list again.
        published = 0;
        auto const before = unit().signals().ampCurrOpA.value();
        EXPECT_FALSE(unit().SetAmpCurrOpA(row.current));
        EXPECT_EQ(published, 1);
        EXPECT_EQ(unit().signals().ampCurrOpA.value(), before);
    }
}

// A missing amplifier is reported in the returned text only, and the logbook stays empty.
TEST_F(UnitServiceOnRig, ExecutePreAmpDetBiasCalWithoutAmplifierNamesTheAddress)
{
    EXPECT_EQ(unit().ExecutePreAmpDetBiasCal(BusModule{1, 2}), "Unit0.bus1.amp2 not found");
    EXPECT_TRUE(entries().empty());
}

TEST_F(UnitServiceOnRig, ExecutePreAmpDetBiasCalFailureIsTheReturnedText)
{
    // Lets one step of the calibration on the preamplifier fail; the returned text names the whole
    // operation, not the step.
    rig.faults().set("amp 0.0 PkReset", BindingFaults::Kind::answerFalse);
    EXPECT_EQ(unit().ExecutePreAmpDetBiasCal(BusModule{0, 0}), "executing 'Unit0.bus0.amp0PreAmpDetBiasCal(...)' failed");
}

TEST_F(UnitServiceOnRig, PotiPsTakesBusZeroAndOneOnly)
{
    LogLines logs;
    // Bus 2 is the first number out of range. The trace stays empty, so the check comes before any
    // command is sent.
    EXPECT_FALSE(unit().potiPs(2, 895));
    EXPECT_TRUE(anyContains(logs.texts("error"), ") - FAILED, parameter 'busNo' out of range '0...1'")) << logs.output();
    EXPECT_TRUE(rig.trace().calls().empty());
    EXPECT_TRUE(unit().potiPs(0, 895));
    EXPECT_TRUE(unit().potiPs(1, 700));
    rig.settle();
    EXPECT_EQ(logs.count("potiPs unit.0 potiPs(0, 895) -> true"), 1u) << logs.output();
    EXPECT_FALSE(rig.trace().calls().empty());
}

TEST_F(UnitServiceOnRig, AmplifierPotentiometersFindTheirAmplifier)
{
    LogLines logs;
    EXPECT_TRUE(unit().potiCurrDrain(hw::BusModule{0, 1}, 300));
    EXPECT_EQ(rig.trace().calls("amp 0.1", "potiSet(currDrain)").size(), 1u)
        << ::testing::PrintToString(rig.trace().calls().size());
    EXPECT_EQ(logs.count("potiCurrDrain unit.0 potiCurrDrain(0.1, 300)..."), 1u) << logs.output();
    EXPECT_EQ(logs.count("potiCurrDrain unit.0 potiCurrDrain(0.1, 300) -> true"), 1u) << logs.output();

    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one braced list.
    for (auto const& call : {+[](Unit& u) { return u.potiCurrDrain(hw::BusModule{2, 2}, 1); },
                             +[](Unit& u) { return u.potiThrCntrl(hw::BusModule{2, 2}, 1); },
                             +[](Unit& u) { return u.potiVoltPreDrv(hw::BusModule{2, 2}, 1); }}) {
        // The three operations end their error line with the same text, so an older line would
        // satisfy the check if it were not cleared.
        logs.clear();
        EXPECT_FALSE(call(unit()));
        EXPECT_TRUE(anyContains(logs.texts("error"), "(2.2, 1) - FAILED, amp not available")) << logs.output();
    }
}

// Without a detector the readings return 0.0 and the setters false. A 0.0 alone does not tell a
// missing detector from a real zero; the error line does.
TEST_F(UnitServiceOnRig, DetectorAccessWithoutDetectorOrReading)
{
    LogLines logs;
    EXPECT_EQ(unit().pdFwdProbeMvGet(hw::BusModule{3, 3}), 0.0);
    EXPECT_TRUE(anyContains(logs.texts("error"), "pdFwdProbeMvGet unit.0 pdFwdProbeMvGet(3.3) - FAILED, pd not available"))
        << logs.output();
    EXPECT_FALSE(unit().potiFwdOffset(hw::BusModule{3, 3}, 5));
    EXPECT_FALSE(unit().potiRflOffset(hw::BusModule{3, 3}, 5));
    EXPECT_EQ(unit().pdRflProbeMvGet(hw::BusModule{3, 3}), 0.0);
}

} // namespace
} // namespace businesslogic::vtx::test
