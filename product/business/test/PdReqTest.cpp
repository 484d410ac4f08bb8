// The power detector of another unit: its stand-in (type, slot, the two
// potentiometer callbacks, the probe value under the only-on-change rule)
// and the module over it, which sets potentiometers through the callbacks
// only.

#include "unit/hw/pds/PdReq.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/RecordingLogbook.h"
#include "unit/hw/pds/PdReqHw.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::PdType;
using tarvel::vop::vtx::structs::PdProbes;

struct PdReqTest : ::testing::Test
{
    RecordingLogbook logbook;
    PdCallbacks callbacks{logbook.functions()};
    PdReqHw proxy{PdType::cdeCombiner, {2, 1}};
    PdReq pd{proxy, callbacks};
    std::vector<std::string> calls;

    // Makes a callback that notes its name and value in calls and gives the preset answer. Name
    // and answer are copied because the arguments are gone when the callback runs; the captured
    // this ties it to the fixture's lifetime.
    IPdReqHw::PotiCallback::Function recorder(std::string const& name, bool answer)
    {
        return [this, name, answer](unsigned int const& value) {
            calls.push_back(name + " " + std::to_string(value));
            return answer;
        };
    }
};

TEST_F(PdReqTest, APotiGoesThroughTheInstalledCallbackUnchanged)
{
    proxy.potiFwd().func_ = recorder("fwd", true);
    proxy.potiRfl().func_ = recorder("rfl", false);

    // Both spellings of a setter end in the same callback and pass its answer on. 4294967295 is
    // the largest value of a 32-bit unsigned int, so a detour through a signed or narrower type
    // would show.
    EXPECT_TRUE(pd.potiFwd(300));
    EXPECT_TRUE(pd.setPotiFwd(301));
    EXPECT_FALSE(pd.potiRfl(4294967295u));
    EXPECT_FALSE(pd.setPotiRfl(7));
    EXPECT_EQ(calls, (std::vector<std::string>{"fwd 300", "fwd 301", "rfl 4294967295", "rfl 7"}));
    // A refusal by a single setter leaves no entry; the entry comes from setPoti, which works on
    // ranges.
    EXPECT_TRUE(logbook.entries().empty());
}

TEST_F(PdReqTest, WithoutACallbackASettingFailsWithAnErrorLineAndNoEntry)
{
    LogLines logs;
    EXPECT_FALSE(pd.potiRfl(5));
    EXPECT_FALSE(pd.setPotiFwd(5));
    // The text names neither poti nor slot, so the two failed calls give two equal lines.
    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{"operator() no callback function", "operator() no callback function"}));
    EXPECT_TRUE(logbook.entries().empty());
}

TEST_F(PdReqTest, AnExecutorGetsEveryCallEvenWithAnEmptyCallback)
{
    std::vector<std::string> seen;
    // The wrapper gets the function itself and decides whether to run it; its own result becomes
    // the result of the setting. So 12 counts as set although no function was there to take it.
    proxy.potiFwd().wrapper_ = [&](IPdReqHw::PotiCallback::Function function, unsigned int const& value) {
        seen.push_back((function ? "function " : "empty ") + std::to_string(value));
        return function ? function(value) : true;
    };
    EXPECT_TRUE(pd.potiFwd(12));
    proxy.potiFwd().func_ = recorder("fwd", false);
    EXPECT_FALSE(pd.potiFwd(13));
    EXPECT_EQ(seen, (std::vector<std::string>{"empty 12", "function 13"}));
    EXPECT_EQ(calls, std::vector<std::string>{"fwd 13"});
}

TEST_F(PdReqTest, StepsAndModeChangesLeaveThePotisToTheOtherUnit)
{
    proxy.potiFwd().func_ = recorder("fwd", true);
    proxy.potiRfl().func_ = recorder("rfl", true);
    // The callbacks would answer true, so false here means that nothing was tried, not that a poti
    // was refused.
    EXPECT_FALSE(pd.onStep2(OutputMode::Power, {10, 20, 30, 40, 50, 60}));
    EXPECT_FALSE(pd.changeOutputMode(OutputMode::VSWR, {10, 20, 30, 40, 50, 60}));
    EXPECT_TRUE(calls.empty());

    EXPECT_TRUE(pd.init());
    EXPECT_FALSE(pd.checkVoltages());
    pd.reset();
    // For a double, min() is the smallest positive normal value, not the most negative one: a tiny
    // number above zero.
    EXPECT_EQ(pd.temperatureAverage(), std::numeric_limits<double>::min());
    EXPECT_EQ(pd.temperatureMax(), 2.2250738585072014e-308);
    EXPECT_TRUE(pd.isFwdPoti0());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(logbook.entries().empty());
}

TEST_F(PdReqTest, TheModuleIsNamedAndAddressedByItsStandIn)
{
    EXPECT_EQ(pd.idStr(), "pd_cdeCombiner.2.1");
    EXPECT_EQ(pd.type(), PdType::cdeCombiner);
    EXPECT_EQ(&pd.addr(), &proxy.addr());
    EXPECT_EQ(proxy.addr(), (hw::BusModule{2, 1}));
    EXPECT_EQ(&pd.probes(), &proxy.probes());

    // A refused setting through the template is entered under the
    // stand-in's slot; poti 0 is the forward one.
    proxy.potiFwd().func_ = recorder("fwd", false);
    proxy.potiRfl().func_ = recorder("rfl", true);
    // Power takes the second element of each range, 2 forward and 4 reflected. The last argument
    // makes the refusal an error, E227, and the reflected poti is still set.
    EXPECT_FALSE(pd.setPoti(OutputMode::Power, {1, 2}, {3, 4}, true));
    ASSERT_EQ(logbook.entries().size(), 1u);
    EXPECT_EQ(logbook.texts()[0].substr(0, 28), R"(E227 {"bus":2,"module":1,"se)");
    EXPECT_EQ(calls, (std::vector<std::string>{"fwd 2", "rfl 4"}));
}

TEST(PdReqHw, EqualProbeSetsSignalOnceAndAnEmptyOneAgain)
{
    PdReqHw proxy(PdType::fg, {0, 1});
    std::vector<std::optional<PdProbes>> signalled;
    proxy.probes().connect([&](std::optional<PdProbes> const& probes) { signalled.push_back(probes); });
    EXPECT_FALSE(proxy.probes().value().has_value());

    PdProbes probes;
    probes.vl.val = 1.25;
    probes.rl.dBm = 40.5;
    // Four updates give two signals: the first set and the first empty one differ from the value
    // held, while their repetitions are dropped.
    proxy.updateProbes(probes);
    proxy.updateProbes(probes);
    proxy.updateProbes(std::nullopt);
    proxy.updateProbes(std::nullopt);
    ASSERT_EQ(signalled.size(), 2u);
    EXPECT_EQ(signalled[0], probes);
    EXPECT_FALSE(signalled[1].has_value());
    EXPECT_FALSE(proxy.probes().value().has_value());

    // A field that is no number never equals itself: every set counts as a
    // change.
    probes.vl.peak = std::numeric_limits<double>::quiet_NaN();
    // The first of these replaces an empty value and would signal anyway; the second, with the
    // same content, shows the effect: 2 + 2 = 4.
    proxy.updateProbes(probes);
    proxy.updateProbes(probes);
    EXPECT_EQ(signalled.size(), 4u);
}

} // namespace
} // namespace businesslogic::vtx::test
