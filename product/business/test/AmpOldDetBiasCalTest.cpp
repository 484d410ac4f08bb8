// The detector bias calibration of a preamplifier with a scripted peak
// reading: the bias rises until the reading leaves its rest, falls until
// it is back, and is stored; the waits pass on the kit's stepped clock.

#include "unit/hw/old/AmpOld.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/AmpOldRecorder.h"
#include "kit/LogLines.h"
#include "kit/TestBusiness.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::structs::CalRfIn;
using tarvel::vop::vtx::structs::PreAmpRfInDet;

// A reading equal to this counts as at rest; the logs show it as 0.50V.
constexpr double kRest = 0.5;
std::string const kId = "amp.0.0.2\"preAmpCDE\"";

// Closes the loop that the hardware would close: each recorded bias immediately produces a
// reading, which goes back into the amplifier through SlotRfIn. The procedure therefore finds the
// new reading after its wait.
class DetBiasCalTest : public ::testing::Test
{
protected:
    DetBiasCalTest()
    {
        m_recorder.onCalDetBias([this](unsigned long long bias) {
            // Only the second pair carries the scripted value. m_reading is looked up at each
            // call, so a test can replace it after the fixture is built.
            m_amp.SlotRfIn(PreAmpRfInDet{CalRfIn{0.1, -30}, CalRfIn{m_reading(bias), 0}});
        });
    }

    /// The recorded calls of CalDetBias, as their biases.
    std::vector<std::string> biases() const
    {
        std::vector<std::string> result;
        for (std::string const& call : m_recorder.calls()) {
            if (call.rfind("CalDetBias(", 0) == 0) {
                // "CalDetBias(" has 11 characters and the closing bracket is one more:
                // "CalDetBias(100)" is 15 long, which leaves 3 characters, "100".
                result.push_back(call.substr(11, call.size() - 12));
            }
        }
        return result;
    }

    // The coarse rise: 0 first, then steps of 100 up to last, which should be a multiple of 100.
    // risingTo(1200) has 13 entries.
    static std::vector<std::string> risingTo(unsigned last)
    {
        std::vector<std::string> result{"0"};
        for (unsigned bias = 100; bias <= last; bias += 100) {
            result.push_back(std::to_string(bias));
        }
        return result;
    }

    // Declared before the recorder, which is constructed from it and must be destroyed first.
    AmpOld m_amp{hw::BusModule{0, 2}, AmpType::preAmpCDE};
    AmpOldRecorder m_recorder{m_amp};
    std::function<double(unsigned long long)> m_reading = [](unsigned long long) { return kRest; };
    TestBusiness m_business;
    LogLines m_logs;
};

TEST_F(DetBiasCalTest, AReadingThatNeverRisesEndsAtTheMaximumBiasWithAnError)
{
    auto const before = m_business.time().now();
    EXPECT_FALSE(m_amp.DetBiasCalProcedure(m_business));

    std::vector<std::string> expected = risingTo(4000);
    // After 4000 a full step would give 4100, so the last step is shortened to the maximum of
    // 4095. That maximum is tried before the procedure gives up.
    expected.push_back("4095");
    EXPECT_EQ(biases(), expected);
    EXPECT_EQ(m_logs.texts("error"),
              (std::vector<std::string>{"DetBiasCalProcedure " + kId +
                                        " rfInStart=0.50V rfInLast=0.50V detBias=4095(maximum) reached"}));
    // One wait after each bias, all on the stepped clock.
    EXPECT_EQ(m_business.time().sleeps(), std::vector<std::chrono::milliseconds>(expected.size(), 600ms));
    EXPECT_EQ(m_business.time().now() - before, expected.size() * 600ms);
    EXPECT_TRUE(m_logs.count("Sleep 600ms") == expected.size()) << m_logs.output();
}

TEST_F(DetBiasCalTest, AReadingThatRisesAndFallsBackIsStoredAtTheBiasWhereItFellBack)
{
    // Rising in steps of 100, 1200 is the first bias above 1120. Falling in steps of 20, 1180,
    // 1160 and 1140 still read 0.52V and 1120 is back at rest. A difference of 0.02V is enough to
    // count as a rise.
    m_reading = [](unsigned long long bias) { return bias > 1120 ? kRest + 0.02 : kRest; };
    EXPECT_TRUE(m_amp.DetBiasCalProcedure(m_business));

    std::vector<std::string> expected = risingTo(1200);
    for (char const* bias : {"1180", "1160", "1140", "1120"}) {
        expected.push_back(bias);
    }
    EXPECT_EQ(biases(), expected);
    // The store comes after the last bias command, so it applies to the bias where the reading
    // fell back.
    EXPECT_EQ(m_recorder.calls().back(), "CalStore()");
    std::string const prefix = "DetBiasCalProcedure " + kId + " rfInStart=0.50V";
    auto const info = m_logs.texts("info");
    EXPECT_EQ(std::count(info.begin(), info.end(), "DetBiasCalProcedure start " + kId + " rfInStart=0.50V"), 1);
    EXPECT_EQ(std::count(info.begin(), info.end(), prefix + " rfInLast=0.52V detBias=1200"), 1);
    EXPECT_EQ(info.back(), "DetBiasCalProcedure finished " + kId + " rfInStart=0.50V rfInLast=0.50V detBias=1120");
    EXPECT_TRUE(m_logs.texts("error").empty()) << m_logs.output();
}

TEST_F(DetBiasCalTest, AReadingThatNeverFallsBackEndsAtBiasZeroWithAnError)
{
    // At rest only for the first bias 0, not when the bias is back at 0.
    m_reading = [calls = 0](unsigned long long) mutable { return calls++ == 0 ? kRest : kRest + 0.05; };
    EXPECT_FALSE(m_amp.DetBiasCalProcedure(m_business));
    EXPECT_EQ(biases(), (std::vector<std::string>{"0", "100", "80", "60", "40", "20", "0"}));
    EXPECT_EQ(m_logs.texts("error"),
              (std::vector<std::string>{"DetBiasCalProcedure " + kId +
                                        " rfInStart=0.50V rfInLast=0.55V detBias=0(minimum) reached"}));
}

TEST_F(DetBiasCalTest, AFailingBiasCommandOrStoreEndsTheProcedure)
{
    m_recorder.answer("CalDetBias", false);
    EXPECT_FALSE(m_amp.DetBiasCalProcedure(m_business));
    EXPECT_EQ(biases(), (std::vector<std::string>{"0"}));
    // A refused bias ends the procedure before its wait, without a second attempt.
    EXPECT_TRUE(m_business.time().sleeps().empty());

    // A failed store is only logged: the bias is found.
    m_recorder.answer("CalDetBias", true);
    m_recorder.answer("CalStore", false);
    m_reading = [](unsigned long long bias) { return bias > 100 ? kRest + 0.02 : kRest; };
    // Drops the errors of the failed run above, so that only the one from the store is left to
    // compare.
    m_logs.clear();
    EXPECT_TRUE(m_amp.DetBiasCalProcedure(m_business));
    EXPECT_EQ(m_logs.texts("error"), (std::vector<std::string>{"OutV " + kId + ":CalStore failed"}));
}

TEST_F(DetBiasCalTest, ThePeakDetectorIsResetAroundTheProcedureAndReleasedWhateverItsResult)
{
    m_reading = [](unsigned long long bias) { return bias > 100 ? kRest + 0.02 : kRest; };
    EXPECT_TRUE(m_amp.PreAmpDetBiasCal(m_business));
    auto calls = m_recorder.calls();
    // Guards the access to the second last call below.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "PkReset(true)");
    EXPECT_EQ(calls[calls.size() - 2], "CalStore()");
    EXPECT_EQ(calls.back(), "PkReset(false)");

    m_recorder.clear();
    m_recorder.answer("CalDetBias", false);
    EXPECT_FALSE(m_amp.PreAmpDetBiasCal(m_business));
    // The release is sent even though the calibration failed at its first bias; nothing is stored
    // in that case.
    EXPECT_EQ(m_recorder.calls(), (std::vector<std::string>{"PkReset(true)", "CalDetBias(0)", "PkReset(false)"}));

    m_recorder.clear();
    m_recorder.answer("PkReset", false);
    EXPECT_FALSE(m_amp.PreAmpDetBiasCal(m_business));
    // If the reset itself is refused, no bias is sent and no release follows.
    EXPECT_EQ(m_recorder.calls(), (std::vector<std::string>{"PkReset(true)"}));
}

} // namespace
} // namespace businesslogic::vtx::test
