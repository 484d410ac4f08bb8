// Several threads reach the same minute gates at once: one gated line per
// gate per clock minute, whatever the interleaving (and clean under
// ThreadSanitizer).

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "helper/CheckRepetition.h"
#include "helper/LimitsHelper.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "unit/limits/ILimitsCurrentGet.h"
#include "unit/limits/ILimitsTempGet.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::limits::Currents;
using tarvel::vop::vtx::enums::limits::Temps;
using tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage;

constexpr unsigned threadCount = 8;
constexpr unsigned roundsPerThread = 200;

/// Limits whose every lookup fails.
class MissingLimits : public ILimitsTempGet, public ILimitsCurrentGet
{
public:
    ValueUnsignedWithErrorMessage tempGet(Temps) const override { return {0, "no temp block"}; }
    ValueUnsignedWithErrorMessage currGet(Currents) const override { return {0, "no current block"}; }
};

/// Each thread drives its own checker (a checker belongs to one check)
/// past its escalation and looks up missing limits of one shared getter;
/// all meet at the gates of the escalated line and of getLimit.
void failOnEveryThread()
{
    MissingLimits const limits;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &limits] {
            helper::CheckRepetition repetition(0, [](lgb::code::ServiceCode const&, std::string const&) {});
            for (unsigned round = 0; round < roundsPerThread; ++round) {
                std::string text = "thread " + std::to_string(t);
                repetition.onNextResult(false, text, true);
                if (round % 2 == 0) {
                    helper::getLimit(static_cast<ILimitsTempGet const&>(limits), Temps::cdeMainMax);
                } else {
                    helper::getLimit(static_cast<ILimitsCurrentGet const&>(limits), Currents::cdeMainDrvMax);
                }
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
    failOnEveryThread();
    EXPECT_EQ(gatedLines(logs, "onNextResult"), 1u);
    EXPECT_EQ(gatedLines(logs, "getLimit"), 1u);
    // Every failure past the escalation and every lookup still reaches the
    // debug log.
    EXPECT_EQ(logs.texts("debug").size(), threadCount * (roundsPerThread - 1) + threadCount * roundsPerThread);

    failOnEveryThread();
    EXPECT_EQ(gatedLines(logs, "onNextResult"), 1u) << "the clock has not moved";
    EXPECT_EQ(gatedLines(logs, "getLimit"), 1u);

    time.openMinuteGates();
    failOnEveryThread();
    EXPECT_EQ(gatedLines(logs, "onNextResult"), 2u);
    EXPECT_EQ(gatedLines(logs, "getLimit"), 2u);
}

} // namespace
} // namespace businesslogic::vtx::test
