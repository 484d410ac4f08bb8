/*
 * Runs the RF on and off sequences against a simulated unit and turns what happened into lines of
 * text that tests can compare. A scenario, possibly with an amplifier taken out, describes the
 * simulated unit; prepareRfOldUnit then starts it and clears the start's traces, and on and off
 * run the step lists. The trace and the logbook keep growing meanwhile, so a test takes a mark
 * before an action and reads the texts from that index on. The golden file functions compare such
 * lists with stored ones and show the difference.
 */
#include "RfOldRigFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <json/json.h>

#include "kit/TestUnit.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Scenario.h"
#include "lgb/Entry.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx::test {

using namespace std::chrono_literals;

// A call without a board is the ACB's, and a missing argument drops its leading space too, giving
// "acb: name -> result".
std::string commandText(TracedCall const& call)
{
    return (call.board.empty() ? std::string("acb") : call.board) + ": " + call.name +
           (call.argument.empty() ? "" : " " + call.argument) + " -> " + call.result;
}

std::string goldenPath(std::string const& name)
{
    char const* source = std::getenv("KX_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/product/business/test/golden/" + name;
}

void expectGolden(std::string const& name, std::vector<std::string> const& actual)
{
    std::string const path = goldenPath(name);
    // Only the presence of the variable counts, so an empty value also turns writing on.
    if (std::getenv("KX_WRITE_GOLDEN") != nullptr) {
        // The stream closes at the end of this block, which puts the lines into the file before it
        // is read back below.
        std::ofstream out(path);
        for (auto const& line : actual) {
            out << line << "\n";
        }
    }
    auto const expected = readLines(path);
    // A missing file and an empty one look the same here, so an empty list of actual lines cannot
    // be a golden result, even right after writing it.
    ASSERT_FALSE(expected.empty()) << "no golden file at " << path;
    std::string const diff = lineDiff(expected, actual);
    EXPECT_TRUE(diff.empty()) << "the commands differ from " << path << " (- golden, + actual):\n" << diff;
}

std::string entryText(tarvel::vop::vtx::structs::LogbookEntry const& entry)
{
    return lgb::entryStr(entry);
}

std::vector<std::string> entryTexts(UnitRig const& rig, std::size_t from)
{
    auto const all = rig.logbook();
    std::vector<std::string> texts;
    for (std::size_t i = from; i < all.size(); ++i) {
        texts.push_back(entryText(all[i]));
    }
    return texts;
}

std::string lineDiff(std::vector<std::string> const& expected, std::vector<std::string> const& actual)
{
    // The longest common subsequence, then the walk through both.
    std::size_t const n = expected.size();
    std::size_t const m = actual.size();
    // common[i][j] is the length of the longest common subsequence of the lines from i and from j
    // to the ends. The extra row and column stay 0 for the exhausted lists, and filling backwards
    // has the three neighbours ready. For a b c against a c, common[0][0] is 2.
    std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[i][j] = expected[i] == actual[j] ? common[i + 1][j + 1] + 1
                                                    : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::vector<std::string> lines;
    bool differs = false;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && expected[i] == actual[j]) {
            lines.push_back("  " + expected[i]);
            ++i;
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            // Reached when dropping the expected line loses no common lines; a tie also comes
            // here, so a changed line shows as "-" before "+". For a b c against a c, after a the
            // table has 1 for skipping b and 0 for skipping c, which gives "- b" and then the
            // common c.
            lines.push_back("- " + expected[i++]);
            differs = true;
        } else {
            lines.push_back("+ " + actual[j++]);
            differs = true;
        }
    }
    if (!differs) {
        return {};
    }
    // Only the changes with two lines of context each side.
    std::string out;
    std::size_t lastShown = 0;
    bool any = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        bool near = false;
        // The window is cut at both ends of the list. The list is not empty here, since there is a
        // difference, so size() - 1 cannot wrap.
        for (std::size_t d = (k >= 2 ? k - 2 : 0); d <= std::min(k + 2, lines.size() - 1); ++d) {
            // The first character is the marker added above, so it exists even for an empty line.
            near = near || lines[d][0] != ' ';
        }
        if (!near) {
            continue;
        }
        // Marks a gap between two shown groups, but not before the first. Changes at 3 and 10 show
        // 1 to 5 and, after the dots, 8 to 12.
        if (any && k > lastShown + 1) {
            out += "  ...\n";
        }
        out += lines[k] + "\n";
        lastShown = k;
        any = true;
    }
    return out;
}

std::vector<std::string> readLines(std::string const& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::shared_ptr<kxmbsim::Scenario> cdeUnitWithOneMainAmplifier()
{
    return cdeUnitWithoutAmplifier(1, 0);
}

std::shared_ptr<kxmbsim::Scenario> cdeUnitWithoutAmplifier(unsigned bus, unsigned module)
{
    return unitWithoutAmplifier("unit-cde", bus, module);
}

std::shared_ptr<kxmbsim::Scenario> unitWithoutAmplifier(std::string const& name, unsigned bus, unsigned module)
{
    auto scenario = std::make_shared<kxmbsim::Scenario>(rigScenario(name));
    kxmbsim::BoardSlot const gone = kxmbsim::BoardSlot::amp(bus, module);
    std::erase_if(scenario->boards, [&](kxmbsim::BoardSpec const& board) { return board.slot == gone; });
    // The plant's JSON refers to boards by this text, such as "amp 1.0", so the spelling has to
    // match it exactly.
    std::string const boardName = "amp " + std::to_string(bus) + "." + std::to_string(module);

    Json::Value plant;
    std::istringstream(scenario->plant.value()) >> plant;
    auto const mentions = [&boardName](Json::Value const& item) {
        auto const onBoard = [&boardName](Json::Value const& list) {
            for (auto const& output : list) {
                if (output["board"].asString() == boardName) {
                    return true;
                }
            }
            return false;
        };
        // An item goes when it belongs to the board or when just one of its conditions names it.
        // Members that an item lacks read as null, which gives an empty text and an empty loop.
        return item["board"].asString() == boardName || onBoard(item["when"]) || onBoard(item["unless"]);
    };
    for (char const* member : {"rules", "defaults"}) {
        // Created as an array so that a list with nothing left is written as [] and not as null.
        Json::Value kept(Json::arrayValue);
        for (auto const& item : plant[member]) {
            if (!mentions(item)) {
                kept.append(item);
            }
        }
        plant[member] = kept;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    scenario->plant = Json::writeString(writer, plant);
    return scenario;
}

void failTransistor(UnitRig& rig, unsigned bus, unsigned module, unsigned transistor)
{
    kxmbsim::Fault fault;
    fault.kind = kxmbsim::FaultKind::TransistorOkContinues;
    fault.board = kxmbsim::BoardMatch::of(kxmbsim::BoardSlot::amp(bus, module));
    fault.transistor = transistor;
    fault.persistent = true;
    rig.engine().addFault(fault);
}

// The sequence is built on the rig's unit, so rig has to stay declared before sequence in the
// class: members are initialised in that order.
RfOldOnTheRig::RfOldOnTheRig(UnitRigOptions options) : rig(std::move(options)), sequence(rig.unit())
{
}

void prepareRfOldUnit(UnitRig& rig)
{
    rig.unit().InitType(tarvel::vop::vtx::enums::TypeUnit::VTA930CDE200);
    ASSERT_TRUE(rig.start());
    AcbIn& in = rig.acbIn();
    // The query keeps a reference to the rig's input object and not to the local name, so it stays
    // usable after this function returns, as long as the rig keeps that object.
    rig.unit().setInterlockQuery([&in] { return in.InterlockOpen(); });
    // A unit that was switched off before: the main amplifiers' drain
    // switches off (the driver's start leaves them on).
    for (auto const& [address, amp] : rig.hwOld().GetAmps().Get()) {
        if (amp->IsTypeMain()) {
            // A failed ASSERT leaves this function only; callers have to look at HasFatalFailure,
            // as SetUp does.
            ASSERT_TRUE(amp->Vdd0Off(true));
            ASSERT_TRUE(amp->Vdd1Off(true));
        }
    }
    rig.sleep(100ms);
    ASSERT_TRUE(rig.acbIn().InterlocksInitialized());
    ASSERT_FALSE(rig.acbIn().InterlockOpen());
    // Cleared last, so that the drain commands and the calls made during the start do not count as
    // part of a test's sequence.
    rig.trace().clear();
    rig.unit().clearCalls();
}

void RfOldOnTheRig::SetUp()
{
    prepareRfOldUnit(rig);
    if (HasFatalFailure()) {
        return;
    }
    // The logbook is not cleared during preparation, so this also demands that the start itself
    // wrote no entry.
    ASSERT_EQ(entries(), std::vector<std::string>{});
}

namespace {

/// `steps` with `before` called with each step's name before it runs.
std::vector<RfOldStep> announced(std::vector<RfOldStep> steps, std::function<void(std::string const&)> const& before)
{
    if (before) {
        for (auto& step : steps) {
            // The name and the old run are copied because the assignment replaces step.run;
            // calling it through the step would recurse. before is held by reference, so the steps
            // have to run while the caller's function exists, which on and off ensure by running
            // them in the same call.
            step.run = [name = step.name, run = step.run, &before] {
                before(name);
                return run();
            };
        }
    }
    return steps;
}

} // namespace

RfOldOnTheRig::StepResults RfOldOnTheRig::on(std::function<void(std::string const&)> const& before)
{
    // The list is built anew at each call, so changes a test made to settings before it take
    // effect. The final true stops at the first failed step; off passes false to go through to the
    // end.
    return runSteps(announced(rfOnSteps(sequence, rig.hwOld(), settings), before), true);
}

RfOldOnTheRig::StepResults RfOldOnTheRig::off(std::function<void(std::string const&)> const& before)
{
    return runSteps(announced(rfOffSteps(sequence), before), false);
}

std::vector<std::string> RfOldOnTheRig::commands(std::size_t from)
{
    std::vector<std::string> texts;
    auto const calls = rig.trace().calls();
    // from counts calls of the whole trace, readings included, which is what traceMark returns. It
    // is not an index into the texts returned here.
    for (std::size_t i = from; i < calls.size(); ++i) {
        // Slots have no result: they are readings, not commands.
        if (!calls[i].result.empty()) {
            texts.push_back(commandText(calls[i]));
        }
    }
    return texts;
}

std::size_t RfOldOnTheRig::traceMark()
{
    return rig.trace().calls().size();
}

std::vector<std::string> RfOldOnTheRig::entries(std::size_t from) const
{
    std::vector<std::string> texts;
    auto const logbook = rig.logbook();
    for (std::size_t i = from; i < logbook.size(); ++i) {
        texts.push_back(entryText(logbook[i]));
    }
    return texts;
}

std::size_t RfOldOnTheRig::logbookMark() const
{
    return rig.logbook().size();
}

bool RfOldOnTheRig::unitError()
{
    auto const calls = rig.unit().calls();
    // Looks for the exact text the unit records, among the calls since the last clearUnitCalls or,
    // before that, since the preparation.
    return std::find(calls.begin(), calls.end(), "SetError()") != calls.end();
}

void RfOldOnTheRig::clearUnitCalls()
{
    rig.unit().clearCalls();
}

kxmbsim::plant::Signal RfOldOnTheRig::signal(std::string const& board, std::string const& table,
                                             std::string const& channel)
{
    return kxmbsim::plant::resolveSignal(rig.plant().boards(), board, table, channel);
}

void RfOldOnTheRig::stuck(std::string const& board, std::string const& table, std::string const& channel,
                          double value)
{
    rig.stuck(board, table, channel, value);
}

} // namespace businesslogic::vtx::test
