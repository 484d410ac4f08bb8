// The old generation's PABs: identity, the look-ups by number, a PAB
// created again, the switching commands with and without their functions,
// the power-good line and the relay state read while the sequence writes
// it.

#include "unit/hw/PabsOld.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"

namespace businesslogic::vtx::test {
namespace {

TEST(PabsOld, AMissingPabIsLoggedByGetPabButNotByPabExists)
{
    LogLines logs;
    PabsOld pabs;
    PabOld* const pab = pabs.createPab({0, 0});
    ASSERT_NE(pab, nullptr);
    EXPECT_EQ(pab->index, 0u);
    EXPECT_EQ(pab->IdStr(), "pab.0");
    EXPECT_EQ(pabs.GetPab(0), pab);
    EXPECT_TRUE(pabs.PabExists(0));
    EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{"createPab .0.0"}));

    logs.clear();
    EXPECT_FALSE(pabs.PabExists(2));
    EXPECT_EQ(logs.texts(), std::vector<std::string>{}) << "PabExists says nothing";
    EXPECT_EQ(pabs.GetPab(2), nullptr);
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"GetPab no pab.2"}));

    // A PAB is found by its bus with module 0; its number is the bus.
    PabOld* const second = pabs.createPab({1, 2});
    EXPECT_EQ(second->index, 1u);
    EXPECT_EQ(second->IdStr(), "pab.1");
    EXPECT_FALSE(pabs.PabExists(1));
}

TEST(PabsOld, APabCreatedAgainReplacesTheFirstInTheMapAndBothLiveOn)
{
    PabsOld pabs;
    PabOld* const first = pabs.createPab({0, 0});
    PabOld* const second = pabs.createPab({0, 0});
    ASSERT_NE(first, second);
    EXPECT_EQ(pabs.GetPab(0), second);
    ASSERT_EQ(pabs.GetPabs().size(), 1u);
    EXPECT_EQ(pabs.GetPabs().at({0, 0}), second);

    // The first is still a working PAB (the sanitizers see a use after
    // free otherwise), and Reset leaves it alone: it is no longer mapped.
    std::vector<bool> firstCalls;
    first->SetFuncRelayOn([&](bool on) {
        firstCalls.push_back(on);
        return true;
    });
    second->SetFuncRelayOn([](bool) { return true; });
    pabs.Reset();
    EXPECT_TRUE(first->RelayOn(true));
    EXPECT_EQ(firstCalls, std::vector<bool>{true});
    EXPECT_FALSE(second->RelayOn(true)) << "reset";
}

TEST(PabOld, TheSwitchingCommandsReachTheirFunctionsAndRelayOnKeepsTheStateAsked)
{
    LogLines logs;
    PabOld pab(1);
    EXPECT_FALSE(pab.relayState.load());

    EXPECT_FALSE(pab.RelayOn(true));
    EXPECT_TRUE(pab.relayState.load()) << "kept before the command, whatever its result";
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"Output pab.1:RelayOn true -> but not connected!"}));

    std::vector<std::string> calls;
    pab.SetFuncRelayOn([&](bool on) {
        calls.push_back(std::string("relay ") + (on ? "on" : "off"));
        return false;
    });
    pab.SetFuncDrainSwOn([&](bool on) {
        calls.push_back(std::string("drain ") + (on ? "on" : "off"));
        return true;
    });
    logs.clear();
    EXPECT_FALSE(pab.RelayOn(false));
    EXPECT_FALSE(pab.relayState.load());
    EXPECT_TRUE(pab.DrainSwOn(true));
    EXPECT_EQ(calls, (std::vector<std::string>{"relay off", "drain on"}));
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"Output pab.1:RelayOn false failed"}));
    EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{"Output pab.1:DrainSwOn true"}));

    pab.Reset();
    logs.clear();
    EXPECT_FALSE(pab.DrainSwOn(false));
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"Output pab.1:DrainSwOn false -> but not connected!"}));
}

TEST(PabOld, PowerGoodIsTheInverseOfTheBoardsFlag)
{
    struct Row
    {
        bool flag;
        bool powerGood;
        char const* line;
    };
    LogLines logs;
    PabOld pab(0);
    EXPECT_FALSE(pab.powerGood);
    for (Row const& row : {Row{true, false, "SlotPowerGood pab.0 true(off)"},
                           Row{false, true, "SlotPowerGood pab.0 false(ok)"}}) {
        SCOPED_TRACE(row.line);
        logs.clear();
        pab.SlotPowerGood(row.flag);
        EXPECT_EQ(pab.powerGood, row.powerGood);
        EXPECT_EQ(logs.texts("info"), std::vector<std::string>{row.line});
    }
}

TEST(PabOld, TheRelayStateIsReadWhileTheSequenceSwitches)
{
    // The RF sequence writes it, the fans read it on their own thread.
    PabOld pab(0);
    pab.SetFuncRelayOn([](bool) { return true; });
    std::atomic<bool> stop{false};
    std::atomic<unsigned> reads{0};
    std::thread fans([&] {
        while (!stop.load()) {
            reads += pab.relayState.load() ? 1 : 0;
        }
    });
    for (int i = 0; i < 200; ++i) {
        pab.RelayOn(i % 2 == 0);
    }
    stop = true;
    fans.join();
    EXPECT_FALSE(pab.relayState.load());
}

} // namespace
} // namespace businesslogic::vtx::test
