// Limit lookup: the getter's value always, errors gated once a minute for
// both overloads together.

#include "helper/LimitsHelper.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "unit/limits/ILimitsCurrentGet.h"
#include "unit/limits/ILimitsTempGet.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::limits::Currents;
using tarvel::vop::vtx::enums::limits::Temps;
using tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage;

/// Answers every lookup with `answer`.
class FixedLimits : public ILimitsTempGet, public ILimitsCurrentGet
{
public:
    explicit FixedLimits(ValueUnsignedWithErrorMessage answer) : m_answer(std::move(answer)) {}

    ValueUnsignedWithErrorMessage tempGet(Temps) const override { return m_answer; }
    ValueUnsignedWithErrorMessage currGet(Currents) const override { return m_answer; }

private:
    ValueUnsignedWithErrorMessage m_answer;
};

TEST(GetLimit, ReturnsTheLimitWithoutALine)
{
    LogLines logs;
    // One object answers both interfaces, so the current and the temperature lookup must each pass
    // on the same 2500.
    FixedLimits const limits({2500, ""});
    EXPECT_EQ(helper::getLimit(static_cast<ILimitsCurrentGet const&>(limits), Currents::cdeMainTransMax), 2500.0);
    EXPECT_EQ(helper::getLimit(static_cast<ILimitsTempGet const&>(limits), Temps::cdeMainMax), 2500.0);
    EXPECT_TRUE(logs.business().empty()) << logs.output();
}

TEST(GetLimit, LogsAFailureOnceAMinuteAtErrorAndAlwaysAtDebugAndReturnsTheGettersValue)
{
    ManualTime time;
    // The first lookup below has to write its error line, so the gate must be open before any
    // lookup runs.
    time.openMinuteGates();
    LogLines logs;
    FixedLimits const limits({0, "no block read"});
    ILimitsTempGet const& temps = limits;
    ILimitsCurrentGet const& currents = limits;
    EXPECT_EQ(helper::getLimit(temps, Temps::cdeMainMax), 0.0);
    EXPECT_EQ(helper::getLimit(currents, Currents::fgPreHmc994Max), 0.0) << "the overloads share the gate";
    // At 59 seconds the minute begun by the first error line is still running, so this third
    // lookup adds no error line.
    time.advance(59s);
    EXPECT_EQ(helper::getLimit(temps, Temps::cdeMainMax), 0.0);
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"(1min) getLimit no block read"}));
    // 59 s + 1 s makes exactly 60 s, which is enough to open the gate again. The lookups silenced
    // at 0 s and 59 s did not restart the minute; otherwise the next line would still be held
    // back.
    time.advance(1s);
    EXPECT_EQ(helper::getLimit(currents, Currents::fgPreHmc994Max), 0.0);
    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{"(1min) getLimit no block read", "(1min) getLimit no block read"}));
    // Four lookups give four debug lines, two of them for failures whose error line was held back,
    // and both overloads write the same text.
    EXPECT_EQ(logs.texts("debug"), std::vector<std::string>(4, "src/helper/LimitsHelper:getLimit no block read"));
}

} // namespace
} // namespace businesslogic::vtx::test
