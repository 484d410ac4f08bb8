// The new generation's bias-current calibration over a recording RF operate
// view and real amplifier modules on fake boards: the phases forwarded to
// the view (both off steps of finishPowerSupplies always), the calibration
// of every main amplifier with the RF inhibit lifted around the FG ones,
// the entries of failed transistors and of a failed calibration, and an
// exception of a step or a module turned into a failed phase.

#include "unit/UnitBiasCurrentCal.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/FakeAmpBoards.h"
#include "kit/LogLines.h"
#include "kit/RecordingLogbook.h"
#include "lgb/Entry.h"
#include "tarvel/system/Exception.h"
#include "unit/hw/AmpCallbacks.h"
#include "unit/hw/amps/AmpMainCde.h"
#include "unit/hw/amps/IAmps.h"
#include "unit/hw/amps/fg/AmpMainFg.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::StateRfOperate;
using BusPotiValues = IUnitBiasCurrentCal::BusPotiValues;
using Texts = std::vector<std::string>;

/// The calibration's events in one order: the view's steps, the callbacks
/// and the board commands, all in the boards' call log; the view's and the
/// callbacks' under this address, which no board has.
hw::BusModule const noBoard{99, 99};

/// "0.2: biasCurrentCalibration()" for a board's command, the text alone
/// for the others.
Texts eventTexts(BoardCallLog const& log)
{
    Texts texts;
    for (auto const& call : log.calls()) {
        // The address decides the form: a board's call gets its address in front, while an event
        // under noBoard, such as "rfInhibit(false)", is taken as it is.
        texts.push_back(call.address == noBoard ? call.text : createStr(call.address, ": ", call.text));
    }
    return texts;
}

/// The view's steps recorded as "onStep1(2 values)", "offStep2()", ...;
/// each answers as scripted (true unless told) or throws what was scripted.
class RecordingView : public IRfOperateBiasCurrentCal
{
public:
    // Takes the log and both scripts by reference, so a test can change answers and throws after
    // the calibration has taken over the view.
    RecordingView(BoardCallLog& log, std::map<std::string, bool>& answers,
                  std::map<std::string, std::function<void()>>& throws)
        : m_log(log), m_answers(answers), m_throws(throws)
    {
    }

    bool onStep1(BusPotiValues const& values) override
    {
        // Kept as a copy, so a test can compare the values after the phase has returned. The log
        // holds just their number.
        m_values = values;
        return _step("onStep1", std::to_string(values.size()) + " values");
    }
    bool onStep2() override { return _step("onStep2", ""); }
    bool offStep1() override { return _step("offStep1", ""); }
    bool offStep2() override { return _step("offStep2", ""); }
    bool offStep3() override { return _step("offStep3", ""); }

    BusPotiValues m_values;

private:
    bool _step(std::string const& name, std::string const& arguments)
    {
        // Recorded before the script is looked up, so a step that throws still appears in the
        // order of events.
        m_log.add(noBoard, name + "(" + arguments + ")");
        // A scripted throw comes before a scripted answer. Should the function return without
        // throwing, the step goes on to its answer.
        if (auto const thrown = m_throws.find(name); thrown != m_throws.end()) {
            thrown->second();
        }
        auto const answer = m_answers.find(name);
        // A step without an entry answers true. The test for end() must come first, as the
        // iterator may not be read otherwise.
        return answer == m_answers.end() || answer->second;
    }

    BoardCallLog& m_log;
    std::map<std::string, bool>& m_answers;
    std::map<std::string, std::function<void()>>& m_throws;
};

/// The main amplifiers as a test lists them, null entries included.
class ListedAmps : public IAmps
{
public:
    std::vector<IAmpPre const*> getPres() const override { return {}; }
    // Built anew from the iterators, because a vector of pointers to non-const modules does not
    // convert to one of pointers to const.
    std::vector<IAmpMain const*> getMains() const override { return {m_mains.begin(), m_mains.end()}; }
    std::vector<IAmpPre*> getPres() override { return {}; }
    std::vector<IAmpMain*> getMains() override { return m_mains; }
    // Lookup by address finds nothing here: the calibration is expected to work from the list of
    // getMains alone.
    IAmpPre* getPre(hw::BusModule const&) const override { return nullptr; }
    IAmpMain* getMain(hw::BusModule const&) const override { return nullptr; }

    // Open to the tests, which add modules and null entries directly. The pointers do not own; the
    // modules belong to the fixture.
    std::vector<IAmpMain*> m_mains;
};

/// An FG main amplifier whose calibration throws.
class ThrowingAmpMainFg : public AmpMainFg
{
public:
    using AmpMainFg::AmpMainFg;
    // Throws without reaching the board, so the event log shows no calibration command for such a
    // module.
    std::set<unsigned int> biasCurrentCalibration() override { throw std::runtime_error("board gone"); }
};

std::string entryText(lgb::Entry const& entry)
{
    return lgb::entryStr(entry);
}

struct UnitBiasCurrentCalTest : ::testing::Test
{
    UnitBiasCurrentCalTest()
    {
        callbacks.rfInhibit = [this](bool inhibit) {
            events.add(noBoard, std::string("rfInhibit(") + (inhibit ? "true" : "false") + ")");
            // Counted just when the inhibit is set again. A finished line written after that
            // moment would leave the count at 0, which the FG test would notice.
            if (inhibit) {
                finishedLinesAtInhibit = logs.count("calibration finished with result ok") +
                                         logs.count("calibration finished with result not ok");
            }
        };
        callbacks.logbookWrite = [this](lgb::Entry const& entry) { events.add(noBoard, entryText(entry)); };
        callbacks.errorState = [this] { events.add(noBoard, "errorState()"); };
        auto view = std::make_unique<RecordingView>(events, answers, throws);
        // Taken before the move, which hands the view over to the calibration. The pointer is good
        // as long as the calibration keeps the view.
        recordingView = view.get();
        // The collection is still empty at this point and the tests list their modules afterwards,
        // so they depend on the calibration asking for the main amplifiers when it executes.
        calibration = std::make_unique<UnitBiasCurrentCal>(std::move(view), amps, callbacks);
    }

    Texts order() const { return eventTexts(events); }

    FakeMainAmpFg& fgBoard(hw::BusModule address)
    {
        // The vector holds pointers to the boards, so the returned reference stays valid when
        // later boards make the vector grow.
        return *fgBoards.emplace_back(std::make_unique<FakeMainAmpFg>(address, eventLog));
    }
    FakeMainAmpCde& cdeBoard(hw::BusModule address)
    {
        return *cdeBoards.emplace_back(std::make_unique<FakeMainAmpCde>(address, eventLog));
    }
    /// A module of `board` listed in the collection.
    template <class Module, class Board>
    Module& listed(Board& board)
    {
        // The module gets the board by reference and ampCallbacks as its own callbacks. The board
        // must therefore come from fgBoard or cdeBoard, which keep it alive.
        auto module = std::make_unique<Module>(board, ampCallbacks);
        Module& result = *module;
        // The collection gets the plain pointer and modules the ownership. Modules are calibrated
        // in the order in which they are listed here.
        amps.m_mains.push_back(module.get());
        modules.push_back(std::move(module));
        return result;
    }

    LogLines logs;
    // Shared with the fake boards, which write their commands into it. Events of the view, the
    // callbacks and the boards thus end up in one sequence.
    std::shared_ptr<BoardCallLog> eventLog = std::make_shared<BoardCallLog>();
    BoardCallLog& events = *eventLog;
    std::map<std::string, bool> answers;
    std::map<std::string, std::function<void()>> throws;
    // A logbook apart from the calibration's callbacks: an entry written through the module's own
    // functions would land here and not among the events.
    RecordingLogbook moduleLogbook;
    AmpCallbacks ampCallbacks{moduleLogbook.functions(), [](bool) { return true; }};
    std::vector<std::unique_ptr<FakeMainAmpFg>> fgBoards;
    std::vector<std::unique_ptr<FakeMainAmpCde>> cdeBoards;
    std::vector<std::unique_ptr<IAmpMain>> modules;
    ListedAmps amps;
    UnitBiasCurrCalCallbacks callbacks;
    std::size_t finishedLinesAtInhibit = 0;
    RecordingView* recordingView = nullptr;
    // Declared last and so destroyed first, while the scripts, the log, the collection and the
    // callbacks it was given still exist.
    std::unique_ptr<UnitBiasCurrentCal> calibration;
};

TEST_F(UnitBiasCurrentCalTest, IsNamedForUnitZeroAndForwardsEachSupplyPhaseToItsStepsOfTheView)
{
    EXPECT_EQ(calibration->name(), "unitBiasCurrCal unit.0");
    BusPotiValues const potis{{0, 895}, {1, 700}};

    EXPECT_TRUE(calibration->preparePowerSupplies(potis));
    EXPECT_EQ(recordingView->m_values, potis);
    EXPECT_TRUE(calibration->prepareMainAmps());
    EXPECT_TRUE(calibration->finishMainAmps());
    EXPECT_TRUE(calibration->finishPowerSupplies());
    // Four phases give five steps, because finishPowerSupplies runs both offStep2 and offStep3.
    EXPECT_EQ(order(), (Texts{"onStep1(2 values)", "onStep2()", "offStep1()", "offStep2()", "offStep3()"}));

    // Each step's false is its phase's.
    struct Row
    {
        std::string step;
        std::function<bool()> phase;
    };
    std::vector<Row> const rows{
        {"onStep1", [&] { return calibration->preparePowerSupplies(potis); }},
        {"onStep2", [&] { return calibration->prepareMainAmps(); }},
        {"offStep1", [&] { return calibration->finishMainAmps(); }},
        {"offStep2", [&] { return calibration->finishPowerSupplies(); }},
        {"offStep3", [&] { return calibration->finishPowerSupplies(); }},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.step);
        // Replaces the whole script, so one step fails per row and the answer of the row before is
        // gone.
        answers = {{row.step, false}};
        // The last two rows run the same phase: finishPowerSupplies must answer false whether its
        // first or its second step is the one that failed.
        EXPECT_FALSE(row.phase());
    }
    EXPECT_EQ(logs.texts("error"), Texts{}) << "the steps report their own failures";
}

TEST_F(UnitBiasCurrentCalTest, FinishPowerSuppliesRunsOffStepThreeAlsoWhenStepTwoFailsOrThrows)
{
    answers = {{"offStep2", false}};
    EXPECT_FALSE(calibration->finishPowerSupplies());
    // The second step is there although the first had already settled the answer, so the two must
    // not be joined by a short-circuiting "and".
    EXPECT_EQ(order(), (Texts{"offStep2()", "offStep3()"}));

    events.clear();
    // Without this the scripted false could explain the failed phase, and the exception would go
    // untested.
    answers.clear();
    throws = {{"offStep2", [] { TARVEL_THROW(tarvel::system::RuntimeError, "relay stuck"); }}};
    EXPECT_FALSE(calibration->finishPowerSupplies());
    EXPECT_EQ(order(), (Texts{"offStep2()", "offStep3()"}));
    // The exception of the first step is caught and logged under the phase's name, and offStep3
    // still runs after it.
    EXPECT_EQ(logs.texts("error"), Texts{"finishPowerSupplies unitBiasCurrCal unit.0 exception: relay stuck"});
}

TEST_F(UnitBiasCurrentCalTest, AStepThatThrowsFailsItsPhaseWithTheErrorLine)
{
    struct Row
    {
        std::string step;
        std::string phase;
        std::function<bool()> run;
    };
    // The throwing offStep2 is missing here because the test above covers it together with the
    // step that must follow.
    std::vector<Row> const rows{
        {"onStep1", "preparePowerSupplies", [&] { return calibration->preparePowerSupplies({}); }},
        {"onStep2", "prepareMainAmps", [&] { return calibration->prepareMainAmps(); }},
        {"offStep1", "finishMainAmps", [&] { return calibration->finishMainAmps(); }},
        {"offStep3", "finishPowerSupplies", [&] { return calibration->finishPowerSupplies(); }},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.step);
        // An exception from the standard library, where the test above throws the platform's: both
        // must end in the same error line.
        throws = {{row.step, [] { throw std::out_of_range("no such class"); }}};
        // Each row expects exactly one error line, so the line of the row before has to go.
        logs.clear();
        bool result = true;
        EXPECT_NO_THROW(result = row.run());
        EXPECT_FALSE(result);
        EXPECT_EQ(logs.texts("error"), Texts{row.phase + " unitBiasCurrCal unit.0 exception: no such class"});
    }
}

TEST_F(UnitBiasCurrentCalTest, FailedTransistorsOfAnFgModuleGiveItsEntriesOneE100AndTheErrorStateInsideTheInhibit)
{
    FakeMainAmpFg& board = fgBoard({0, 2});
    listed<AmpMainFg>(board);
    // Given as 5, 2 and expected as 2, 5, since the failed transistors are handled as an ordered
    // set.
    board.outputs().setCalibrationResult({5, 2});
    int emitted = 0;
    // Connected before execute, so the count shows that the state is emitted once and with the
    // expected value.
    calibration->operateState().connect([&emitted](StateRfOperate const& state) {
        EXPECT_EQ(state, StateRfOperate::biasCurrCal);
        ++emitted;
    });

    EXPECT_FALSE(calibration->execute());

    // The inhibit encloses everything: the board's command, the module's entries, the E100 and the
    // error state. The E100 comes after the entries of the modules, once the overall result is
    // known.
    EXPECT_EQ(order(), (Texts{
                           "rfInhibit(false)",
                           "0.2: biasCurrentCalibration()",
                           R"(E77 {"bus":0,"module":2})",
                           R"(E "failed bias current cal for transistor 2 on mainAmpFG.0.2")",
                           R"(E "failed bias current cal for transistor 5 on mainAmpFG.0.2")",
                           "E100",
                           "errorState()",
                           "rfInhibit(true)",
                       }));
    EXPECT_EQ(finishedLinesAtInhibit, 1u) << "the inhibit is set again after the finished line";
    EXPECT_EQ(logs.texts("error"), Texts{"handleErrors bias current cal error for amp 0.2 transistors: {2, 5}"});
    EXPECT_EQ(logs.texts("info"), (Texts{"calibrate amp 0.2", "calibration finished with result not ok"}));
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(calibration->operateState().value(), StateRfOperate::biasCurrCal) << "not reset by execute";
    // The module's own logbook stays empty, so no entry is written twice.
    EXPECT_EQ(moduleLogbook.texts(), Texts{}) << "the entries go through the callbacks";
}

TEST_F(UnitBiasCurrentCalTest, EveryModuleIsCalibratedAfterAFailedOneAndTwoFailedModulesGiveOneE100)
{
    // The CDE module is placed between two failing FG modules. It must be calibrated after the
    // first failure, and it must not interrupt the lifted inhibit.
    FakeMainAmpFg& first = fgBoard({0, 2});
    FakeMainAmpCde& second = cdeBoard({1, 0});
    FakeMainAmpFg& third = fgBoard({1, 2});
    listed<AmpMainFg>(first);
    listed<AmpMainCde>(second);
    listed<AmpMainFg>(third);
    first.outputs().setCalibrationResult({1});
    third.outputs().setCalibrationResult({0});

    EXPECT_FALSE(calibration->execute());

    // The inhibit is lifted once for the whole list and not per module. E77 follows directly after
    // the command of the module it belongs to, while E100 and the error state wait until the last
    // module is done.
    EXPECT_EQ(order(), (Texts{
                           "rfInhibit(false)",
                           "0.2: biasCurrentCalibration()",
                           R"(E77 {"bus":0,"module":2})",
                           R"(E "failed bias current cal for transistor 1 on mainAmpFG.0.2")",
                           "1.0: biasCurrentCalibration()",
                           "1.2: biasCurrentCalibration()",
                           R"(E77 {"bus":1,"module":2})",
                           R"(E "failed bias current cal for transistor 0 on mainAmpFG.1.2")",
                           "E100",
                           "errorState()",
                           "rfInhibit(true)",
                       }));
}

TEST_F(UnitBiasCurrentCalTest, CdeModulesCalibrateWithoutTheInhibitAndNameTheirType)
{
    FakeMainAmpCde& board = cdeBoard({0, 1});
    listed<AmpMainCde>(board);
    board.outputs().setCalibrationResult({3});

    EXPECT_FALSE(calibration->execute());

    // Without an FG module no rfInhibit event appears. The rest is handled as for FG, but the
    // transistor entry says mainAmpCDE.
    EXPECT_EQ(order(), (Texts{
                           "0.1: biasCurrentCalibration()",
                           R"(E77 {"bus":0,"module":1})",
                           R"(E "failed bias current cal for transistor 3 on mainAmpCDE.0.1")",
                           "E100",
                           "errorState()",
                       }));
}

TEST_F(UnitBiasCurrentCalTest, WithoutMainAmplifiersOrFailuresItAnswersTrueWithTheOkLineAndNoEntry)
{
    EXPECT_TRUE(calibration->execute());
    EXPECT_EQ(order(), Texts{}) << "no guard without modules";
    EXPECT_EQ(logs.texts("info"), Texts{"calibration finished with result ok"});
    // The state is emitted even when there is nothing to calibrate.
    EXPECT_EQ(calibration->operateState().value(), StateRfOperate::biasCurrCal);

    // Only the log lines need clearing: the run without modules left no event, so the order below
    // starts empty.
    logs.clear();
    listed<AmpMainFg>(fgBoard({0, 2}));
    listed<AmpMainCde>(cdeBoard({0, 0}));
    EXPECT_TRUE(calibration->execute());
    // The modules run as listed, 0.2 before 0.0, and not sorted by address. One FG module is
    // enough to lift the inhibit around both.
    EXPECT_EQ(order(), (Texts{"rfInhibit(false)", "0.2: biasCurrentCalibration()", "0.0: biasCurrentCalibration()",
                              "rfInhibit(true)"}));
    EXPECT_EQ(logs.texts("error"), Texts{});
}

TEST_F(UnitBiasCurrentCalTest, ANullEntryIsLoggedAndSkippedWithoutFailingTheCalibration)
{
    // Listed before the real module, so the test also shows that the loop goes on after the null
    // entry.
    amps.m_mains.push_back(nullptr);
    listed<AmpMainFg>(fgBoard({0, 3}));

    EXPECT_TRUE(calibration->execute());
    // The null entry costs one error line and nothing else: no E77, no E100, and the answer stays
    // true.
    EXPECT_EQ(order(), (Texts{"rfInhibit(false)", "0.3: biasCurrentCalibration()", "rfInhibit(true)"}));
    EXPECT_EQ(logs.texts("error"), Texts{"execute bias current cal got nullptr for main amp!"});
}

TEST_F(UnitBiasCurrentCalTest, AModuleThatThrowsFailsTheCalibrationAndTheInhibitIsSetAgain)
{
    listed<ThrowingAmpMainFg>(fgBoard({0, 2}));

    // Starts as true, so the expected false has to come from execute itself.
    bool result = true;
    EXPECT_NO_THROW(result = calibration->execute());
    EXPECT_FALSE(result);
    // There is no E77, because the exception left no set of failed transistors to report. E100 and
    // the error state still mark the failure, and the inhibit is set again after them.
    EXPECT_EQ(order(), (Texts{"rfInhibit(false)", "E100", "errorState()", "rfInhibit(true)"}));
    EXPECT_EQ(logs.texts("error"), Texts{"execute unitBiasCurrCal unit.0 exception: board gone"});
    EXPECT_EQ(logs.count("calibration finished with result not ok"), 1u);
}

TEST_F(UnitBiasCurrentCalTest, AnEmptyCallbackIsAFailedCalibrationNotAnException)
{
    listed<AmpMainFg>(fgBoard({0, 2}));
    // Emptied after the calibration was built, which works because the calibration uses the
    // fixture's callbacks. Calling an empty std::function throws std::bad_function_call, and
    // execute has to turn that into its false answer.
    callbacks.rfInhibit = nullptr;

    bool result = true;
    EXPECT_NO_THROW(result = calibration->execute());
    EXPECT_FALSE(result);
    // The module is not calibrated when lifting the inhibit has failed, but the failure is still
    // reported through the two callbacks that are set.
    EXPECT_EQ(order(), (Texts{"E100", "errorState()"})) << "nothing calibrated without the inhibit lifted";
}

TEST(NeedsRfInhibt, IsTrueOnlyWhenAListedModuleIsOfTypeMainAmpFg)
{
    auto log = std::make_shared<BoardCallLog>();
    RecordingLogbook logbook;
    AmpCallbacks ampCallbacks{logbook.functions(), [](bool) { return true; }};
    FakeMainAmpFg fgBoard({0, 2}, log);
    FakeMainAmpCde cdeBoard({0, 0}, log);
    AmpMainFg fg(fgBoard, ampCallbacks);
    AmpMainCde cde(cdeBoard, ampCallbacks);

    struct Row
    {
        char const* name;
        std::vector<IAmpMain*> mains;
        bool expected;
    };
    // The rows with two entries put the FG module last, so the function must look past a CDE
    // module or a null entry and may not stop at the first one.
    std::vector<Row> const rows{
        {"none", {}, false},
        {"null only", {nullptr}, false},
        {"CDE", {&cde}, false},
        {"CDE and FG", {&cde, &fg}, true},
        {"null and FG", {nullptr, &fg}, true},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(needsRfInhibt(row.mains), row.expected);
    }
}

TEST(HandleErrors, AnEmptySetAnswersTrueAndWritesNothing)
{
    LogLines logs;
    auto log = std::make_shared<BoardCallLog>();
    RecordingLogbook logbook;
    AmpCallbacks ampCallbacks{logbook.functions(), [](bool) { return true; }};
    FakeMainAmpFg board({2, 1}, log);
    AmpMainFg amp(board, ampCallbacks);
    std::vector<std::string> written;
    UnitBiasCurrCalCallbacks callbacks;
    callbacks.logbookWrite = [&written](lgb::Entry const& entry) { written.push_back(lgb::entryStr(entry)); };
    // Seen through the interface alone, as execute passes its modules: the type and the address in
    // the entries must come from there.
    IAmpMain const& module = amp;

    // The answer true means that there is nothing to report. Neither an entry nor a log line of
    // any level may be written.
    EXPECT_TRUE(handleErrors(callbacks, {}, module));
    EXPECT_EQ(written, std::vector<std::string>{});
    EXPECT_EQ(logs.texts(), std::vector<std::string>{});

    // One failed transistor turns the answer to false and gives the E77 and one entry. No E100 is
    // written here: execute adds it once for all modules, which is why two failed modules still
    // give a single one.
    EXPECT_FALSE(handleErrors(callbacks, {7}, module));
    EXPECT_EQ(written, (std::vector<std::string>{R"(E77 {"bus":2,"module":1})",
                                                 R"(E "failed bias current cal for transistor 7 on mainAmpFG.2.1")"}));
}

} // namespace
} // namespace businesslogic::vtx::test
