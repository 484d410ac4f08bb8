/*
 * Tests the object that turns each RF operate step of a remote unit into a call of a function
 * bound to it. Binding and running share one method name: passing a function binds the step,
 * passing the step's own arguments runs it. A table of steps with fixed arguments puts the same
 * checks on all six steps, and one helper binds them all to a single body. The tests go through
 * steps with no binding, bodies that throw or return false, arguments handed on, and a binding
 * replaced during its own call, judging by the return value and the captured log lines.
 */
#include "unit/UnitRfOperateReq.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using OperatingClass = UnitRfOperateReq::OperatingClass;
using OutputMode = UnitRfOperateReq::OutputMode;
using tarvel::vop::vtx::structs::RfOnPreAmps;

// Each step of the representative called with fixed arguments.
struct Step
{
    // Serves as trace label, as expected log text and as the key by which the tests pick out the
    // steps that behave differently.
    char const* name;
    std::function<bool(UnitRfOperateReq&)> call;
};

// The order counts: the test of a fresh object pairs step i with expected line i, so a step added
// here needs its line at the same place there.
std::vector<Step> steps()
{
    // The one-argument steps spell out their argument type, which makes overload resolution pick
    // the running form and not the one that takes a function.
    return {
        {"RfOnMainAmps", [](UnitRfOperateReq& r) { return r.RfOnMainAmps(OperatingClass{}, OutputMode{}, {}, {}); }},
        {"RfOnPowerSupplies", [](UnitRfOperateReq& r) { return r.RfOnPowerSupplies(UnitRfOperateReq::BusPotiValues{}); }},
        {"RfOnPreAmps", [](UnitRfOperateReq& r) { return r.RfOnPreAmps(RfOnPreAmps{}); }},
        {"RfOffMainAmps", [](UnitRfOperateReq& r) { return r.RfOffMainAmps(); }},
        {"RfOffPowerSupplies", [](UnitRfOperateReq& r) { return r.RfOffPowerSupplies(); }},
        {"RfOffPreAmps", [](UnitRfOperateReq& r) { return r.RfOffPreAmps(); }},
    };
}

// Binds every step of `req` to `body`, which stands for the remote call.
void bindAll(UnitRfOperateReq& req, std::function<bool()> body)
{
    // The lambdas capture `body` by value, so a binding stays usable after this helper returns.
    // Whatever `body` itself holds by reference, such as a call counter, is still shared by all
    // the copies.
    req.RfOnMainAmps([body](OperatingClass, OutputMode, auto const&, auto const&) { return body(); });
    req.RfOnPowerSupplies([body](auto const&) { return body(); });
    req.RfOnPreAmps([body](RfOnPreAmps const&) { return body(); });
    req.RfOffMainAmps(body);
    req.RfOffPowerSupplies(body);
    // This binding returns nothing, so the answer of `body` is dropped. Once bound, the step can
    // fail through an exception but not through a false.
    req.RfOffPreAmps([body] { body(); });
}

TEST(UnitRfOperateReq, AFreshOneFailsEveryStepWithOneErrorLineEach)
{
    UnitRfOperateReq req(1);
    // In the order of steps(). The wording differs by step and is compared as a whole, including
    // the two spaces before the arrow. The number after "unitRfOperate." is the constructor
    // argument.
    std::vector<std::string> const expected{
        "RfOnMainAmps unitRfOperate.1 RfOnMainAmps: disconnected",
        "Output unitRfOperate.1 RfOnPowerSupplies  -> but not connected!",
        "Output unitRfOperate.1 RfOnPreAmps  -> but not connected!",
        "OutV unitRfOperate.1 RfOffMainAmps disconnected",
        "OutV unitRfOperate.1 RfOffPowerSupplies disconnected",
        "OutV unitRfOperate.1 RfOffPreAmps disconnected",
    };
    auto const all = steps();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        // A new capture for each step, so ElementsAre sees the one line of this step and none from
        // the steps before it.
        LogLines logs;
        EXPECT_FALSE(all[i].call(req));
        EXPECT_THAT(logs.texts("error"), ElementsAre(expected[i]));
    }
}

// The body throws on its first call and returns true on the second. The first run must give false
// and one error line; the second must succeed, which shows that an exception does not unbind the
// function.
TEST(UnitRfOperateReq, AThrowingCallFailsItsStepWithTheMessageAndTheNextCallUsesTheFunctionAgain)
{
    struct Thrown
    {
        char const* kind;
        std::function<void()> raise;
    };
    std::vector<Thrown> const thrown{
        {"platform", [] { TARVEL_THROW(tarvel::system::RuntimeError, "remote unit gone"); }},
        {"decoding", [] { throw std::invalid_argument("remote unit gone"); }},
    };
    // The line of each step, by kind of exception: both read alike.
    std::map<std::string, std::string> lines;
    // `lines` outlives this loop: the platform exception fills it in the first round, and the
    // standard exception is compared with it in the second.
    for (auto const& t : thrown) {
        for (auto const& step : steps()) {
            SCOPED_TRACE(std::string(t.kind) + " " + step.name);
            // Object and counter are made anew for each pair of exception and step, so "first
            // call" means the first call of this step.
            UnitRfOperateReq req(2);
            int calls = 0;
            bindAll(req, [&] {
                if (++calls == 1) {
                    t.raise();
                }
                return true;
            });
            LogLines logs;
            EXPECT_FALSE(step.call(req));
            // An ASSERT, because the next lines take front() of the list, which is undefined when
            // the list is empty.
            ASSERT_EQ(logs.texts("error").size(), 1u);
            EXPECT_THAT(logs.texts("error").front(),
                        ::testing::AllOf(::testing::HasSubstr(std::string("unitRfOperate.2 ") + step.name),
                                         ::testing::EndsWith(": remote unit gone")));
            // emplace does not overwrite. For a step seen before it returns the stored line and
            // `first` is false, so the second kind of exception is held against the text of the
            // first.
            auto const [line, first] = lines.emplace(step.name, logs.texts("error").front());
            if (!first) {
                EXPECT_EQ(logs.texts("error").front(), line->second);
            }
            // Without this the line of the failed run would still be there for the IsEmpty check
            // below.
            logs.clear();
            EXPECT_TRUE(step.call(req));
            // Two calls prove that the second run went through to the bound function again.
            EXPECT_EQ(calls, 2);
            EXPECT_THAT(logs.texts("error"), IsEmpty());
        }
    }
}

TEST(UnitRfOperateReq, ARemoteFalseFailsTheStep)
{
    for (auto const& step : steps()) {
        SCOPED_TRACE(step.name);
        UnitRfOperateReq req(0);
        bindAll(req, [] { return false; });
        LogLines logs;
        // Off pre-amplifiers has no answer to give: it succeeds whenever the call returns.
        EXPECT_EQ(step.call(req), std::string(step.name) == "RfOffPreAmps");
        // A refusal by the main amplifiers' remote call leaves no error line of its own. For the
        // other steps the log is not checked here.
        if (std::string(step.name) == "RfOnMainAmps") {
            EXPECT_THAT(logs.texts("error"), IsEmpty()) << "only the info line";
            EXPECT_THAT(logs.texts("info"), ElementsAre("RfOnMainAmps unitRfOperate.0 RfOnMainAmps"));
        }
    }
}

TEST(UnitRfOperateReq, TheArgumentsReachTheRemoteCallUnderTheUnitsCallName)
{
    UnitRfOperateReq req(3);
    UnitRfOperateReq::BusPotiValues seenValues;
    RfOnPreAmps seenPreAmps;
    // The seen values start out different from what is sent (no amplifiers against three, a
    // default class against step3), so a call that never arrives cannot pass.
    OperatingClass seenClass{};
    std::size_t seenAmps = 0;
    req.RfOnPowerSupplies([&](UnitRfOperateReq::BusPotiValues const& v) {
        seenValues = v;
        return true;
    });
    req.RfOnPreAmps([&](RfOnPreAmps const& p) {
        seenPreAmps = p;
        return true;
    });
    // Of the amplifier configurations just the number is checked, not their contents.
    req.RfOnMainAmps([&](OperatingClass c, OutputMode, UnitRfOperateReq::AmpConfigs const& amps, auto const&) {
        seenClass = c;
        seenAmps = amps.size();
        return true;
    });
    // Two entries of which the second is filled in, so the comparison below covers a default entry
    // as well as a set one.
    UnitRfOperateReq::BusPotiValues values(2);
    values[1].bus = 1;
    values[1].potiValue = 700;
    RfOnPreAmps preAmps;
    preAmps.hasActivePreAmp = true;
    preAmps.activePreAmp.bus = 1;
    preAmps.gain = 31.5;
    LogLines logs;
    EXPECT_TRUE(req.RfOnPowerSupplies(values));
    EXPECT_TRUE(req.RfOnPreAmps(preAmps));
    EXPECT_TRUE(req.RfOnMainAmps(OperatingClass::step3, OutputMode{}, UnitRfOperateReq::AmpConfigs(3), {}));
    EXPECT_EQ(seenValues, values);
    EXPECT_EQ(seenPreAmps, preAmps);
    EXPECT_EQ(seenClass, OperatingClass::step3);
    EXPECT_EQ(seenAmps, 3u);
    // The lines follow the order of the three calls above, not the order of the bindings. The
    // first two end in a space after the step's name.
    EXPECT_THAT(logs.texts("info"),
                ElementsAre("Output unitRfOperate.3 RfOnPowerSupplies ", "Output unitRfOperate.3 RfOnPreAmps ",
                            "RfOnMainAmps unitRfOperate.3 RfOnMainAmps"));
}

TEST(UnitRfOperateReq, AStepRunsTheFunctionItStartedWithWhenTheBindingIsReplacedDuringTheCall)
{
    UnitRfOperateReq req(0);
    bool replacedRan = false;
    // Binding from inside the running function replaces the very function being run. The step has
    // to keep the old one alive until it returns, or the rest of this body would run in a
    // destroyed object.
    req.RfOffMainAmps([&] {
        // The business process rebinds while the remote call runs.
        req.RfOffMainAmps([&] { return replacedRan = true; });
        return true;
    });
    EXPECT_TRUE(req.RfOffMainAmps());
    // The new function is bound by now but has not run; the next call is the first to use it.
    EXPECT_FALSE(replacedRan);
    EXPECT_TRUE(req.RfOffMainAmps());
    EXPECT_TRUE(replacedRan);
}

} // namespace
} // namespace businesslogic::vtx::test
