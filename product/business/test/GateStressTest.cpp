// Several threads reach the same minute gates at once: one gated line per
// gate per clock minute, whatever the interleaving (and clean under
// ThreadSanitizer).

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "helper/CheckRepetition.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"

namespace businesslogic::vtx::test {
namespace {

constexpr unsigned threadCount = 8;
constexpr unsigned roundsPerThread = 200;

/// Each thread drives its own checker (a checker belongs to one check)
/// past its escalation; all share the gate of the escalated line.
void escalateOnEveryThread()
{
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            helper::CheckRepetition repetition(0, [](lgb::code::ServiceCode const&, std::string const&) {});
            for (unsigned round = 0; round < roundsPerThread; ++round) {
                std::string text = "thread " + std::to_string(t);
                repetition.onNextResult(false, text, true);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

std::size_t gatedLines(LogLines const& logs, std::string const& site)
{
    std::size_t count = 0;
    for (auto const& text : logs.texts("error")) {
        count += text.starts_with("(1min) " + site + " ") ? 1 : 0;
    }
    return count;
}

TEST(GateStress, EightThreadsGetOneGatedLinePerGateAndMinute)
{
    ManualTime time;
    time.openMinuteGates();
    LogLines logs;
    escalateOnEveryThread();
    EXPECT_EQ(gatedLines(logs, "onNextResult"), 1u);
    // Every failure past the escalation still reaches the debug log.
    EXPECT_EQ(logs.texts("debug").size(), threadCount * (roundsPerThread - 1));

    escalateOnEveryThread();
    EXPECT_EQ(gatedLines(logs, "onNextResult"), 1u) << "the clock has not moved";

    time.openMinuteGates();
    escalateOnEveryThread();
    EXPECT_EQ(gatedLines(logs, "onNextResult"), 2u);
}

} // namespace
} // namespace businesslogic::vtx::test
