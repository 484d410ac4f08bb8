// The new generation's RF sequence on the unit rig with the FG unit (main
// amplifier 3.0, preamplifier 3.1, detector 1.0, PAB 0) on the test clock:
// the test plays the unit's RF operate object (its modules, the steps in
// order, stopping at the first false on the way on) and reads the engine's
// commands as text and the unit's logbook.

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RfOldRigFixture.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Faults.h"
#include "kxmbsim/plant/Plant.h"
#include "rig/RfNewOwner.h"
#include "rig/UnitRig.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using StepResults = std::vector<RfOldStepResult>;

UnitRigOptions fgUnit()
{
    UnitRigOptions options;
    options.scenarioName = "unit-fg";
    return options;
}

class RfNewOnTheRig : public ::testing::Test
{
protected:
    explicit RfNewOnTheRig(UnitRigOptions options = fgUnit()) : rig(std::move(options)) {}

    void SetUp() override
    {
        ASSERT_TRUE(rig.start());
        unit = std::make_unique<RfNewUnit>(rig, settings);
        rig.sleep(100ms);
        mark = engineMark(rig);
        logbookMark = rig.logbook().size();
    }

    /// RF on until a step fails; `before` runs before each step.
    StepResults on(std::function<void(std::string const&)> const& before = {})
    {
        return run(unit->onSteps(), true, before);
    }
    StepResults off(std::function<void(std::string const&)> const& before = {})
    {
        return run(unit->offSteps(), false, before);
    }

    /// The commands since the last call (or the start).
    Lines commands()
    {
        Lines sent = engineCommands(rig, mark);
        mark = engineMark(rig);
        return sent;
    }
    Lines entries() const
    {
        auto const all = rig.logbook();
        Lines out;
        for (std::size_t i = logbookMark; i < all.size(); ++i) {
            out.push_back(entryText(all[i]));
        }
        return out;
    }

    LogLines logs;
    RfNewSettings settings = fgUnitSettings();
    UnitRig rig;
    std::unique_ptr<RfNewUnit> unit;
    std::size_t mark = 0;
    std::size_t logbookMark = 0;

private:
    StepResults run(std::vector<RfOldStep> const& steps, bool stopAtFalse,
                    std::function<void(std::string const&)> const& before)
    {
        StepResults results;
        for (auto const& step : steps) {
            if (before) {
                before(step.name);
            }
            results.push_back({step.name, step.run()});
            if (stopAtFalse && !results.back().result) {
                break;
            }
        }
        return results;
    }
};

std::chrono::milliseconds sinceMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(testClock().now() - start);
}

TEST_F(RfNewOnTheRig, AWholeRfOnAndOffSendsTheCommandsOfTheGoldenFileWithAndWithoutMuteReady)
{
    Lines actual;
    auto const header = [&](std::string const& step) {
        auto const sent = commands();
        actual.insert(actual.end(), sent.begin(), sent.end());
        actual.push_back("# " + step);
    };
    std::chrono::milliseconds offStep2Time{};
    auto const timedHeader = [&, start = std::make_shared<std::chrono::steady_clock::time_point>()](
                                 std::string const& step) {
        if (step == "offStep3") {
            offStep2Time = sinceMs(*start);
        }
        *start = testClock().now();
        header(step);
    };
    for (bool const muteReady : {false, true}) {
        settings.muteReady = muteReady;
        actual.push_back(muteReady ? "## mute ready" : "## mute not ready");
        SCOPED_TRACE(actual.back());
        auto const onResults = on(header);
        auto const offResults = off(timedHeader);
        header("end");
        actual.pop_back();
        EXPECT_EQ(onResults, (StepResults{{"onStep1", true},
                                          {"onStep2", true},
                                          {"onStep2ProtectionAndCurrents", true},
                                          {"onStep3", true}}));
        EXPECT_EQ(offResults, (StepResults{{"offStep1", true}, {"offStep2", true}, {"offStep3", true}}));
        EXPECT_GE(offStep2Time, 2000ms) << "the pause after the drain switches, in fake time";
        EXPECT_LT(offStep2Time, 5000ms);
    }
    EXPECT_EQ(entries(), Lines{});
    EXPECT_EQ(rig.workerFailures(), Lines{});

    expectGolden("rf-new-fg-on-off.txt", actual);
}

} // namespace
} // namespace businesslogic::vtx::test
