// The transistor handshake of the main amplifiers over the fake connection
// with the main-amplifier models: a switch-over ends at the N-th
// "finished" report, missing and faulty reports end it with errors that
// leave the recorded state alone, a refused command answers false and
// records nothing, late reports never count for a later switch-over.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmpFixture.h"
#include "LinkFixture.h"
#include "amps/cde/main/MainAmpCdeOut.h"
#include "amps/fg/main/MainAmpFgOut.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;
using kxmbsim::Fault;
using kxmbsim::FaultKind;
using namespace std::chrono_literals;

// Shared start of the time-out warning, up to the time itself. Tests use it alone to check that no
// such warning was logged, whatever its time or count.
const char* const kMissing = "Got not all transistor state messages until timeout of ";

/// The warning of a switch-over with the tests' short time-out.
std::string missingLine(unsigned missing)
{
    // The 0.1s is fixed text, so a test that expects this line must run with a time-out of 100ms.
    // For two missing reports the line ends in "0.1s expired. Missing transistor count: 2".
    std::ostringstream text;
    text << kMissing << "0.1s expired. Missing transistor count: " << missing;
    return text.str();
}

Fault reportFault(FaultKind kind, unsigned transistor, std::chrono::milliseconds delay = 0ms)
{
    Fault fault;
    fault.kind = kind;
    fault.transistor = transistor;
    fault.delay = delay;
    return fault;
}

Fault refusal()
{
    // Persistent, because the tests send several commands after adding it once and expect each of
    // them to be refused.
    Fault fault;
    fault.kind = FaultKind::ResultBitZero;
    fault.dataType = 4;
    fault.persistent = true;
    return fault;
}

// Holds one CDE output part whose reports are routed back into it. The time-out source doubles as
// a probe: a state in m_asked means that the part asked how long to wait for it.
class MainAmpHandshakeTest : public AmpFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the output part is built on *m_link.
        AmpFixture::SetUp();
        m_cde = std::make_unique<MainAmpCdeOut>(*m_link, kCdeAddress, AmpType::mainAmpCDE);
        // The source reads m_timeout when it is called, so a test can change the time-out between
        // switch-overs without registering a new source.
        m_cde->setTimeoutSource([this](OpStateAmpOut state) {
            m_asked.push_back(state);
            return m_timeout;
        });
        routeReports(kCdeAddress, [this](const auto& report) { m_cde->pvMainTranStates(report); });
    }

    void TearDown() override
    {
        // The report route calls into m_cde, so the part has to outlive the base's tear-down.
        AmpFixture::TearDown();
        m_cde.reset();
    }

    /// Recorded state `state` through a switch-over that succeeds.
    void record(OpStateAmpOut state)
    {
        // The long time-out applies to this preparation alone; the test's own value comes back
        // afterwards.
        const auto timeout = m_timeout;
        m_timeout = 10s;
        // The comparison with an empty set also rejects a refused command, since an optional
        // without a value does not equal an empty set.
        ASSERT_EQ(m_cde->doSetTransistors(state), std::set<unsigned>{});
        ASSERT_EQ(m_cde->transistorState(), state);
        m_timeout = timeout;
        // Drops the traces of the preparation, so that later checks on logs and asked time-outs
        // see the switch-over under test and nothing older.
        m_logs.reset();
        m_asked.clear();
    }

    std::unique_ptr<MainAmpCdeOut> m_cde;
    // Read and written on the test thread only: the wait runs there.
    std::chrono::milliseconds m_timeout{10s};
    std::vector<OpStateAmpOut> m_asked;
};

TEST_F(MainAmpHandshakeTest, CdeOperateEndsAtTheTenthFinishedReport)
{
    // The long time-out would fail the test's own limit: the switch-over
    // must end on the count.
    m_timeout = 10s;
    // No value means a refused command, an empty set means success, and a filled set names the
    // transistors in error. In these tests the entry 0 stands for reports that did not come.
    const auto result = m_cde->doSetTransistors(OpStateAmpOut::operate);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::set<unsigned>{});
    EXPECT_EQ(m_cde->transistorState(), OpStateAmpOut::operate);
    EXPECT_TRUE(m_cde->evaluateResponse(*result));
    EXPECT_EQ(m_asked, std::vector<OpStateAmpOut>{OpStateAmpOut::operate});
    EXPECT_EQ(countInLogs(kMissing), 0u) << logs();
}

TEST_F(MainAmpHandshakeTest, FaultyReportsEndWithErrorsAndKeepTheRecordedState)
{
    // Expected outcome per fault. A faulty report that still counts gives its transistor number
    // and no warning (missing is 0); one that does not count gives {0} and a warning with the
    // number missing.
    struct Case
    {
        const char* name;
        std::function<void(AmpFixture&)> arrange;
        std::set<unsigned> result;
        unsigned missing;
    };
    const std::vector<Case> cases = {
        {"one report missing",
         [](AmpFixture& f) { f.engine().addFault(reportFault(FaultKind::TransistorMissing, 3)); }, {0}, 1},
        {"ok_continues", [](AmpFixture& f) { f.engine().addFault(reportFault(FaultKind::TransistorOkContinues, 5)); },
         {5}, 0},
        {"result undefined",
         [](AmpFixture& f) {
             f.withModel<kxmbsim::models::MainAmpCdeModel>(
                 kCdeAddress, [](auto& model) { model.reportStates[6] = {3, 0}; });
         },
         {6}, 0},
        {"running is not counted",
         [](AmpFixture& f) { f.engine().addFault(reportFault(FaultKind::TransistorRunning, 5)); }, {0}, 1},
        {"finished_and_continues is not counted",
         [](AmpFixture& f) {
             f.withModel<kxmbsim::models::MainAmpCdeModel>(
                 kCdeAddress, [](auto& model) { model.reportStates[2] = {2, 2}; });
         },
         {0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before arrange(), because record() asserts a switch-over without errors.
        // Standby differs from the operate requested below, so an unchanged state can be told from
        // a new one.
        record(OpStateAmpOut::standby);
        m_timeout = 100ms;
        c.arrange(*this);

        const auto result = m_cde->doSetTransistors(OpStateAmpOut::operate);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.result);
        EXPECT_EQ(m_cde->transistorState(), OpStateAmpOut::standby);
        if (c.missing > 0) {
            EXPECT_EQ(countInLogs(missingLine(c.missing)), 1u) << logs();
        } else {
            EXPECT_EQ(countInLogs(kMissing), 0u) << logs();
        }
        // One error line per entry of the result, the 0 for missing reports included: {0} with one
        // missing gives one warning and one error line.
        EXPECT_EQ(countInLogs("transistor with error: "), c.result.size()) << logs();

        // Model entries and faults both have to go, or the next case's record() could meet them
        // and fail.
        withModel<kxmbsim::models::MainAmpCdeModel>(kCdeAddress, [](auto& model) { model.reportStates.clear(); });
        m_engine->clearFaults();
    }
}

// The bool form separates a refused command from transistor errors: with one report missing it
// still answers true, although the recorded state stays at standby.
TEST_F(MainAmpHandshakeTest, TransistorErrorsStillAnswerTrue)
{
    record(OpStateAmpOut::standby);
    m_timeout = 100ms;
    m_engine->addFault(reportFault(FaultKind::TransistorMissing, 3));
    EXPECT_TRUE(m_cde->setTransistorsOpState(OpStateAmpOut::operate));
    EXPECT_EQ(m_cde->transistorState(), OpStateAmpOut::standby);
}

TEST_F(MainAmpHandshakeTest, OffWaitsForNothing)
{
    record(OpStateAmpOut::operate);
    const auto result = m_cde->doSetTransistors(OpStateAmpOut::off);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::set<unsigned>{});
    // The time-out source was never asked, so off is recorded without a wait for reports.
    EXPECT_TRUE(m_asked.empty());
    EXPECT_EQ(m_cde->transistorState(), OpStateAmpOut::off);
}

TEST_F(MainAmpHandshakeTest, RefusedCommandAnswersFalseAndRecordsNothing)
{
    record(OpStateAmpOut::standby);
    m_engine->addFault(refusal());

    EXPECT_FALSE(m_cde->doSetTransistors(OpStateAmpOut::operate).has_value());
    EXPECT_FALSE(m_cde->setTransistorsOpState(OpStateAmpOut::operate));
    EXPECT_FALSE(m_cde->setTransistorsOpState(OpStateAmpOut::off));
    EXPECT_EQ(m_cde->transistorState(), OpStateAmpOut::standby);
    // The refusal ends the call before the wait, so no time-out is asked for.
    EXPECT_TRUE(m_asked.empty());
    EXPECT_GE(countInLogs("setTransistors failed by setting transistors!"), 3u) << logs();
    // The calibration step that never reached the module shows as a
    // missing report.
    EXPECT_EQ(m_cde->biasCurrentCalibration(), std::set<unsigned>{0});
}

TEST_F(MainAmpHandshakeTest, RefusedCommandFailsSetBiasCurrentsInOperate)
{
    // Operate must be recorded before the refusal is added, since record() needs an accepted
    // command.
    record(OpStateAmpOut::operate);
    m_engine->addFault(refusal());
    EXPECT_FALSE(m_cde->setBiasCurrents({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(m_cde->transistorState(), OpStateAmpOut::operate);
}

TEST_F(MainAmpHandshakeTest, LateReportIsClearedByTheNextSwitchOver)
{
    record(OpStateAmpOut::standby);
    m_timeout = 100ms;
    // The delay of 5s is far beyond the 100ms wait, so this switch-over ends one report short and
    // gives {0}.
    m_engine->addFault(reportFault(FaultKind::TransistorLate, 4, 5s));
    EXPECT_EQ(m_cde->doSetTransistors(OpStateAmpOut::operate), std::set<unsigned>{0});

    // The late report arrives between the switch-overs; the next one is one
    // report short and must not count it.
    advanceEngine(5s);
    // With transistor 7 silent, nine of the ten reports arrive. If the late one counted, it would
    // make ten and the switch-over would wrongly succeed.
    m_engine->addFault(reportFault(FaultKind::TransistorMissing, 7));
    EXPECT_EQ(m_cde->doSetTransistors(OpStateAmpOut::operate), std::set<unsigned>{0});
    EXPECT_EQ(m_cde->transistorState(), OpStateAmpOut::standby);
}

TEST_F(MainAmpHandshakeTest, CalibrationWaitsWithItsOwnTimeoutAndGivesItsErrors)
{
    m_timeout = 10s;
    // An ok_continues report counts towards the total, so the wait ends on the count and not after
    // 10s.
    m_engine->addFault(reportFault(FaultKind::TransistorOkContinues, 2));
    EXPECT_EQ(m_cde->biasCurrentCalibration(), std::set<unsigned>{2});
    // Only the calibration step waits; the off behind it does not.
    EXPECT_EQ(m_asked, std::vector<OpStateAmpOut>{OpStateAmpOut::biasCurrentCal});
    // The closing off is recorded even though the calibration step reported transistor 2 in error.
    EXPECT_EQ(m_cde->transistorState(), OpStateAmpOut::off);
}

// The verdict depends on the recorded state as well as on the set: {3} passes while operate is
// recorded and fails once biasCurrentCal is. An empty set passes in both.
TEST_F(MainAmpHandshakeTest, EvaluateResponseFailsOnlyAnErroneousRepeatedCalibration)
{
    record(OpStateAmpOut::operate);
    EXPECT_TRUE(m_cde->evaluateResponse({3}));
    EXPECT_TRUE(m_cde->evaluateResponse({}));
    record(OpStateAmpOut::biasCurrentCal);
    EXPECT_FALSE(m_cde->evaluateResponse({3}));
    EXPECT_TRUE(m_cde->evaluateResponse({}));
}

TEST_F(MainAmpHandshakeTest, FgSendsEightEntriesAndCompletesAfterSevenReports)
{
    MainAmpFgOut fg(*m_link, kFgAddress, AmpType::mainAmpFG);
    std::vector<OpStateAmpOut> asked;
    fg.setTimeoutSource([&asked](OpStateAmpOut state) {
        asked.push_back(state);
        return std::chrono::milliseconds(10s);
    });
    routeReports(kFgAddress, [&fg](const auto& report) { fg.pvMainTranStates(report); });

    EXPECT_EQ(fg.doSetTransistors(OpStateAmpOut::operate), std::set<unsigned>{});
    EXPECT_EQ(fg.transistorState(), OpStateAmpOut::operate);
    EXPECT_EQ(countInLogs(kMissing), 0u) << logs();

    // Replaces the first source; 100ms matches the 0.1s that missingLine() writes.
    fg.setTimeoutSource([](OpStateAmpOut) { return std::chrono::milliseconds(100); });
    m_engine->addFault(reportFault(FaultKind::TransistorMissing, 6));
    m_engine->addFault(reportFault(FaultKind::TransistorMissing, 1));
    // Two missing reports still give a single 0 in the set; their number shows in the warning
    // alone.
    EXPECT_EQ(fg.doSetTransistors(OpStateAmpOut::standby), std::set<unsigned>{0});
    EXPECT_EQ(countInLogs(missingLine(2)), 1u) << logs();
    EXPECT_EQ(fg.transistorState(), OpStateAmpOut::operate);
    // The route holds a reference to the local fg, which is gone before TearDown runs.
    m_routes.clear();
}

} // namespace
} // namespace businesslogic::vtx::hw::test
