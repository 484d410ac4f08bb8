// The amplifier base shared by the old-generation modules and the
// representatives: attenuation listeners, the gain holder and its reset;
// the repetition counters of the driver gate check.

#include "unit/hw/AmpBase.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/CheckRepetition.h"
#include "kit/LogLines.h"
#include "tarvel/system/Exception.h"
#include "unit/hw/AmpReq.h"
#include "unit/hw/GateDrvToCheck.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;

// Every test works on a new amplifier at index 0.0.1, so listeners and gain functions set in one
// test do not reach the next. The index and the type together form the identifier that the
// expected log lines repeat.
class AmpBaseTest : public ::testing::Test
{
protected:
    AmpBase m_amp{UnitBusModule(0, 0, 1), AmpType::preAmpCDE};
    std::vector<std::string> m_heard;
    LogLines m_logs;
};

TEST_F(AmpBaseTest, AnAttenuationIsStoredLoggedAndHandedToTheListenersInOrderSkippingAnEmptyOne)
{
    m_amp.SlotRfAttFor0dBGain(5);
    EXPECT_EQ(m_amp.RfAttFor0dBGain(), 5u);
    EXPECT_EQ(m_logs.texts("info"), (std::vector<std::string>{"SlotRfAttFor0dBGain amp.0.0.1\"preAmpCDE\" 5"}));

    m_amp.AddFuncRfAttFor0dBGain([this](unsigned value) { m_heard.push_back("first " + std::to_string(value)); });
    // This is an empty std::function. Calling one throws std::bad_function_call, so the two
    // entries expected below show that it is passed over and that the listener behind it still
    // runs.
    m_amp.AddFuncRfAttFor0dBGain({});
    m_amp.AddFuncRfAttFor0dBGain([this](unsigned value) { m_heard.push_back("second " + std::to_string(value)); });
    m_amp.SlotRfAttFor0dBGain(12);
    EXPECT_EQ(m_heard, (std::vector<std::string>{"first 12", "second 12"}));
    EXPECT_EQ(m_amp.RfAttFor0dBGain(), 12u);
}

TEST_F(AmpBaseTest, TheGainHolderLogsEachGainAndAfterResetAnswersFalseAsNotConnected)
{
    // Filled by reference from the lambda, so its size tells whether the function was really
    // called.
    std::vector<double> gains;
    m_amp.GainSet().func_ = [&gains](double const& gain) {
        gains.push_back(gain);
        return true;
    };
    m_amp.AddFuncRfAttFor0dBGain([this](unsigned value) { m_heard.push_back(std::to_string(value)); });
    m_amp.SlotRfAttFor0dBGain(7);
    // Storing an attenuation writes an info line of its own, which would otherwise stand before
    // the gain line expected below.
    m_logs.clear();

    EXPECT_TRUE(m_amp.GainSet()(-3.456));
    EXPECT_EQ(gains, (std::vector<double>{-3.456}));
    // The text is rounded to two decimals, -3.456 to -3.46, while the function receives the full
    // value.
    EXPECT_EQ(m_logs.texts("info"), (std::vector<std::string>{"Output amp.0.0.1\"preAmpCDE\":gain -3.46dB"}));

    m_amp.Reset();
    m_logs.clear();
    // Reset has taken the function away. The call does not throw; it answers false, logs an error,
    // and leaves gains at its one old entry.
    EXPECT_FALSE(m_amp.GainSet()(1.0));
    EXPECT_EQ(m_logs.texts("error"),
              (std::vector<std::string>{"Output amp.0.0.1\"preAmpCDE\":gain 1.00dB -> but not connected!"}));
    EXPECT_EQ(gains.size(), 1u);

    // Reset concerns the gain holder: the stored 7 stays, and the listener still hears the 8.
    EXPECT_EQ(m_amp.RfAttFor0dBGain(), 7u);
    m_amp.SlotRfAttFor0dBGain(8);
    EXPECT_EQ(m_heard, (std::vector<std::string>{"7", "8"}));
}

TEST_F(AmpBaseTest, AGainCommandThrowingAPlatformExceptionAnswersFalseWithTheExecLine)
{
    // The exception must not leave the holder. It becomes the answer false and one line with
    // "Exec" in front and the exception's text at the end.
    m_amp.GainSet().func_ = [](double const&) -> bool { TARVEL_THROW(tarvel::system::RuntimeError, "link down"); };
    EXPECT_FALSE(m_amp.GainSet()(2.0));
    EXPECT_EQ(m_logs.texts("error"), (std::vector<std::string>{"Exec amp.0.0.1\"preAmpCDE\":gain 2.00dB: link down"}));

    m_logs.clear();
    // A plain false from the function is logged differently, as "Output ... failed", so the log
    // tells a refusal from an exception.
    m_amp.GainSet().func_ = [](double const&) { return false; };
    EXPECT_FALSE(m_amp.GainSet()(2.0));
    EXPECT_EQ(m_logs.texts("error"), (std::vector<std::string>{"Output amp.0.0.1\"preAmpCDE\":gain 2.00dB failed"}));
}

TEST(AmpReq, IsAnAmpBaseWhoseIdentifierCarriesTheOtherUnitsIndex)
{
    AmpReq remote(UnitBusModule(2, 0, 1), AmpType::prePreAmpAB);
    EXPECT_EQ(remote.IdStr(), "amp.2.0.1\"prePreAmpAB\"");
    EXPECT_EQ(remote.Index(), UnitBusModule(2, 0, 1));
    EXPECT_EQ(remote.Type(), AmpType::prePreAmpAB);

    LogLines logs;
    remote.GainSet().func_ = [](double const&) { return true; };
    IAmpBase& base = remote;
    EXPECT_TRUE(base.GainSet()(0.5));
    EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{"Output amp.2.0.1\"prePreAmpAB\":gain 0.50dB"}));
}

TEST(GateDrvToCheck, ResetSetsTheCountOfBothCountersToZero)
{
    // The counters need a callback, but here the counts alone matter, so it does nothing.
    auto const ignore = [](lgb::code::ServiceCode const&, std::string const&) {};
    helper::CheckRepetition lower(2, ignore);
    helper::CheckRepetition upper(2, ignore);
    std::string text;
    // Each false result raises the count by one. The counters get different counts, 1 and 2, so
    // that each must be cleared itself.
    lower.onNextResult(false, text, true);
    upper.onNextResult(false, text, true);
    upper.onNextResult(false, text, true);
    ASSERT_EQ(lower.count(), 1u);
    ASSERT_EQ(upper.count(), 2u);

    GateDrvToCheck toCheck(&lower, &upper);
    toCheck.reset();
    EXPECT_EQ(lower.count(), 0u);
    EXPECT_EQ(upper.count(), 0u);

    upper.onNextResult(false, text, true);
    // A null counter is allowed and skipped. The other one, raised to 1 just before, still goes
    // back to 0 through the pointer.
    GateDrvToCheck(nullptr, &upper).reset();
    EXPECT_EQ(upper.count(), 0u);
}

} // namespace
} // namespace businesslogic::vtx::test
