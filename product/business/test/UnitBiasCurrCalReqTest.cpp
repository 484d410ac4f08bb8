// The representative of a remote unit's bias-current calibration: the call
// names of its five phases, an unset, failing or throwing function turned
// into false with one error line, the copy of the function and of the
// values each phase calls with, and no operate state of its own.

#include "unit/UnitBiasCurrCalReq.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx::test {
namespace {

using BusPotiValues = IUnitBiasCurrentCal::BusPotiValues;

/// One phase of the representative: how to set its function (a function
/// without arguments is adapted for preparePowerSupplies) and how to run
/// it.
struct Phase
{
    // Also the last word of the call name in the expected log lines: with "execute" the tests look
    // for "unitBiasCurrCal unit.2 execute". The name preparePowerSupplies also selects the other
    // line format, so a renamed phase must be renamed here too.
    std::string name;
    std::function<void(UnitBiasCurrCalReq&, std::function<bool()>)> set;
    std::function<bool(UnitBiasCurrCalReq&)> run;
};

// Two different entries, so that a lost or mixed-up value shows when the copy is compared.
BusPotiValues const potis{{0, 895}, {1, 700}};

// The order counts: the test of the fresh representative compares its error lines as one list in
// this order, with preparePowerSupplies and its differently worded line last.
std::vector<Phase> phases()
{
    return {
        {"execute", [](UnitBiasCurrCalReq& req, std::function<bool()> f) { req.Execute(std::move(f)); },
         [](UnitBiasCurrCalReq& req) { return req.execute(); }},
        {"prepareMainAmps", [](UnitBiasCurrCalReq& req, std::function<bool()> f) { req.PrepareMainAmps(std::move(f)); },
         [](UnitBiasCurrCalReq& req) { return req.prepareMainAmps(); }},
        {"finishMainAmps", [](UnitBiasCurrCalReq& req, std::function<bool()> f) { req.FinishMainAmps(std::move(f)); },
         [](UnitBiasCurrCalReq& req) { return req.finishMainAmps(); }},
        {"finishPowerSupplies",
         [](UnitBiasCurrCalReq& req, std::function<bool()> f) { req.FinishPowerSupplies(std::move(f)); },
         [](UnitBiasCurrCalReq& req) { return req.finishPowerSupplies(); }},
        {"preparePowerSupplies",
         [](UnitBiasCurrCalReq& req, std::function<bool()> f) {
             // Drops the values and calls the plain function, which lets the loops treat this
             // phase like the other four. What the values do on their way is checked by a test of
             // its own.
             req.PreparePowerSupplies([f = std::move(f)](BusPotiValues const&) { return f(); });
         },
         [](UnitBiasCurrCalReq& req) { return req.preparePowerSupplies(potis); }},
    };
}

// GoogleTest builds a new fixture for each test, so a test starts with no function set unless it
// sets one itself.
struct UnitBiasCurrCalReqTest : ::testing::Test
{
    // Declared before the representative, so it is constructed first and destroyed last.
    LogLines logs;
    UnitBiasCurrCalReq req{2};
};

TEST_F(UnitBiasCurrCalReqTest, IsNamedForItsUnitAndNeverEmitsAnOperateState)
{
    EXPECT_EQ(req.name(), "unitBiasCurrCal unit.2");
    EXPECT_EQ(UnitBiasCurrCalReq(0).name(), "unitBiasCurrCal unit.0");
    int emitted = 0;
    // Connected before the first phase runs, so that an emission by any of the ten runs below
    // would be counted.
    req.operateState().connect([&emitted](auto const&) { ++emitted; });
    for (Phase const& phase : phases()) {
        phase.set(req, [] { return true; });
        phase.run(req);
        // The failing answer is run as well, because a failed phase must stay as silent on the
        // state as a successful one: five phases times two answers, and still 0 emissions.
        phase.set(req, [] { return false; });
        phase.run(req);
    }
    EXPECT_EQ(emitted, 0);
}

TEST_F(UnitBiasCurrCalReqTest, AFreshRepresentativeAnswersFalseToEveryPhaseWithOneErrorLineEach)
{
    // Four phases share the "OutV ... disconnected" form. The phase that takes values has the
    // "Output ... -> but not connected!" form, with two spaces before the arrow.
    std::vector<std::string> const expected{
        "OutV unitBiasCurrCal unit.2 execute disconnected",
        "OutV unitBiasCurrCal unit.2 prepareMainAmps disconnected",
        "OutV unitBiasCurrCal unit.2 finishMainAmps disconnected",
        "OutV unitBiasCurrCal unit.2 finishPowerSupplies disconnected",
        "Output unitBiasCurrCal unit.2 preparePowerSupplies  -> but not connected!",
    };
    for (Phase const& phase : phases()) {
        SCOPED_TRACE(phase.name);
        EXPECT_FALSE(phase.run(req));
    }
    // The whole list is compared once after the loop, so a second line from one phase or a line
    // out of order fails too.
    EXPECT_EQ(logs.texts("error"), expected) << logs.output();
}

TEST_F(UnitBiasCurrCalReqTest, EachPhaseAnswersWhatItsFunctionAnswersUnderItsCallName)
{
    for (Phase const& phase : phases()) {
        SCOPED_TRACE(phase.name);
        std::string const call = "unitBiasCurrCal unit.2 " + phase.name;
        // The phase with an argument logs as "Output", the ones without as "OutV". The expected
        // texts below are built from this flag.
        bool const valueForm = phase.name == "preparePowerSupplies";
        int calls = 0;
        // Answers true on the first call (1 == 1) and false on the second (2 == 1), so one
        // function serves both runs.
        phase.set(req, [&calls] { return ++calls == 1; });
        logs.clear();

        EXPECT_TRUE(phase.run(req));
        // For execute the line is "OutV unitBiasCurrCal unit.2 execute". For preparePowerSupplies
        // it is "Output unitBiasCurrCal unit.2 preparePowerSupplies " with a space at the end.
        EXPECT_EQ(logs.texts("info"),
                  std::vector<std::string>{valueForm ? "Output " + call + " " : "OutV " + call});
        EXPECT_EQ(logs.texts("error"), std::vector<std::string>{});

        EXPECT_FALSE(phase.run(req));
        // The first run left no error line, so the single one here belongs to the second run. The
        // value form has two spaces before "failed", because its call text already ends with one.
        EXPECT_EQ(logs.texts("error"), std::vector<std::string>{(valueForm ? "Output " : "OutV ") + call +
                                                                (valueForm ? "  failed" : " failed")});
        // Two runs and two calls: a false answer is not retried, and the function is not called
        // just for logging.
        EXPECT_EQ(calls, 2);
    }
}

TEST_F(UnitBiasCurrCalReqTest, AThrowingFunctionFailsItsPhaseAndIsCalledAgainByTheNext)
{
    struct Thrown
    {
        std::string kind;
        // The throw is wrapped in a function so that the platform's macro and a plain throw go
        // through the same loop.
        std::function<void()> raise;
        std::string message;
    };
    std::vector<Thrown> const kinds{
        {"platform exception", [] { TARVEL_THROW(tarvel::system::RuntimeError, "link down"); }, "link down"},
        {"standard exception", [] { throw std::runtime_error("no reply"); }, "no reply"},
    };
    for (Thrown const& thrown : kinds) {
        for (Phase const& phase : phases()) {
            SCOPED_TRACE(thrown.kind + ", " + phase.name);
            int calls = 0;
            phase.set(req, [&calls, &thrown] {
                // Counted before the throw, so the first call throws and the second answers true.
                if (++calls == 1) {
                    thrown.raise();
                }
                return true;
            });
            logs.clear();

            // Starts as true, so the false expected below can come only from the phase's own
            // answer.
            bool result = true;
            EXPECT_NO_THROW(result = phase.run(req));
            EXPECT_FALSE(result);
            auto const errors = logs.texts("error");
            // Stops here unless there is exactly one line, since errors[0] is read next.
            ASSERT_EQ(errors.size(), 1u) << logs.output();
            EXPECT_NE(errors[0].find("unitBiasCurrCal unit.2 " + phase.name), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(thrown.message), std::string::npos) << errors[0];

            // Run without setting the function again: the exception must not have removed it. The
            // count of 2 shows that it was really called a second time.
            EXPECT_TRUE(phase.run(req));
            EXPECT_EQ(calls, 2);
        }
    }
}

TEST_F(UnitBiasCurrCalReqTest, PreparePowerSuppliesHandsTheFunctionACopyOfTheValues)
{
    // Kept for comparing addresses only. The object it points to may be gone once the phase has
    // returned, so it must not be read through; the content is saved in seen instead.
    BusPotiValues const* seenAt = nullptr;
    BusPotiValues seen;
    req.PreparePowerSupplies([&](BusPotiValues const& values) {
        seenAt = &values;
        seen = values;
        return true;
    });
    // A named object of the caller with an address of its own, so that the function's argument can
    // be told apart from it.
    BusPotiValues const callers = potis;

    EXPECT_TRUE(req.preparePowerSupplies(callers));
    EXPECT_EQ(seen, potis);
    EXPECT_NE(seenAt, &callers);
    EXPECT_EQ(callers, potis);
}

TEST_F(UnitBiasCurrCalReqTest, AFunctionReplacedWhileItsPhaseRunsFinishesAndTheNextPhaseCallsTheNewOne)
{
    for (Phase const& phase : phases()) {
        SCOPED_TRACE(phase.name);
        // The running function's own state must live on after the setter
        // destroyed the stored function (a sanitizer build shows it).
        auto calls = std::make_shared<std::vector<std::string>>();
        // The marker is owned by the closure and read after the setter has replaced the stored
        // function. If the phase ran the stored function in place, the marker would already be
        // destroyed at that point.
        phase.set(req, [this, &phase, calls, marker = std::make_shared<std::string>("first")] {
            // Sets the same phase that is running. The new function must wait for the next run, so
            // this run still adds "first" and the second one adds "second".
            phase.set(req, [calls] {
                calls->push_back("second");
                return true;
            });
            calls->push_back(*marker);
            return true;
        });

        EXPECT_TRUE(phase.run(req));
        EXPECT_TRUE(phase.run(req));
        EXPECT_EQ(*calls, (std::vector<std::string>{"first", "second"}));
    }
}

} // namespace
} // namespace businesslogic::vtx::test
