// The push-value connector between the driver's measurement cycles and the
// business object's check of the measured values: one check per
// announcement on a pool of four, nothing after the withdrawal, a failing
// check that stops nothing, and a second init that keeps the checks coming.

#include "helper/PushValueConnector.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BusinessFixture.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kx/testing/Wait.h"

namespace businesslogic::vtx::test {

namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::AutomaticRfOn;
using ::testing::Contains;

/// Holds every check until four are inside at once, then lets all pass;
/// counts the most inside at once.
class FourAtOnce
{
public:
    void operator()()
    {
        std::unique_lock lock(m_mutex);
        ++m_inside;
        m_most = std::max(m_most, m_inside);
        if (m_inside >= 4) {
            m_released = true;
            m_changed.notify_all();
        }
        // Bounded, so that a pool with fewer threads fails the count
        // instead of hanging: after the first time-out every check passes.
        if (!m_changed.wait_for(lock, 10s, [&] { return m_released; })) {
            m_released = true;
        }
        --m_inside;
    }
    unsigned most() const
    {
        std::lock_guard lock(m_mutex);
        return m_most;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_inside = 0;
    unsigned m_most = 0;
    bool m_released = false;
};

/// The business object initialised and started on the FG unit, its hardware
/// model delivering measurement cycles.
struct Started : BusinessFixture
{
    Started()
    {
        EXPECT_TRUE(startHardware());
        business().init();
        business().start(AutomaticRfOn::off, false);
    }
    CountingLimitsOld& limits() { return unit().countingLimits(); }
};

TEST(PushValueConnector, RunsOneCheckPerAnnouncementAtMostFourAtOnce)
{
    Started test;
    FourAtOnce fourAtOnce;
    test.limits().setCheckHook([&] { fourAtOnce(); });
    test.announce(10);
    EXPECT_TRUE(kx::testing::waitUntil([&] { return test.limits().checks == 10; }));
    EXPECT_EQ(fourAtOnce.most(), 4u);
}

TEST(PushValueConnector, AfterTheWithdrawalNoAnnouncementIsChecked)
{
    BusinessFixture test;
    ASSERT_TRUE(test.startHardware());
    // Started without init: no connector of the business object's own.
    test.business().start(AutomaticRfOn::off, false);
    auto& limits = test.unit().countingLimits();
    LogLines logs;
    {
        helper::PushValueConnector connector(test.hardware(), test.business());
        test.announce(2);
        ASSERT_TRUE(kx::testing::waitUntil([&] { return limits.checks == 2; }));
        connector.unregisterPushValues();
        test.announce(3);
        EXPECT_EQ(limits.checks, 2u);
    }
    test.announce(1);
    EXPECT_EQ(limits.checks, 2u);
    EXPECT_THAT(logs.texts("info"), Contains("registerBlToPushValues "));
    EXPECT_THAT(logs.texts("info"), Contains("unregisterPushValues "));
}

TEST(PushValueConnector, AFailingCheckIsLoggedAndTheFollowingOnesRun)
{
    Started test;
    std::atomic<bool> failed{false};
    test.limits().setCheckHook([&] {
        if (!failed.exchange(true)) {
            throw std::runtime_error("limits gone");
        }
    });
    ManualTime().openMinuteGates();
    LogLines logs;
    test.announce(1);
    ASSERT_TRUE(kx::testing::waitUntil([&] { return failed.load(); }));
    test.announce(3);
    EXPECT_TRUE(kx::testing::waitUntil([&] { return test.limits().checks == 3; }));
    // The failed job logs after its hook returned: awaited.
    std::string const line = "(1min) checkMeasuredValues failed: limits gone";
    EXPECT_TRUE(kx::testing::waitUntil([&] { return logs.count(line) == 1; })) << logs.output();
}

TEST(BusinessPushValues, ASecondInitKeepsTheChecksComing)
{
    Started test;
    test.business().init();
    test.announce(2);
    EXPECT_TRUE(kx::testing::waitUntil([&] { return test.limits().checks == 2; }));
}

} // namespace
} // namespace businesslogic::vtx::test
