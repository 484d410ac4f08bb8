#pragma once

#include <exception>
#include <list>
#include <memory>

#include <gtest/gtest.h>

#include "tarvel/system/Process.h"
#include "tarvel/system/ProtectedRun.h"

namespace tarvel::system::test {

/// Initialises the process frame once for a test binary whose code runs
/// work under protectedRun, and shuts it down at the end.
class ProcessEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static const char* argv[] = {"TarvelSystemAsyncTest", nullptr};
        m_guard = Process::get().init(1, argv);
    }
    void TearDown() override { m_guard.reset(); }

private:
    std::shared_ptr<void> m_guard;
};

/// Takes what protectedRun recorded and consumes the stop requests it made,
/// leaving the frame's list empty for the next test.
inline std::list<std::exception_ptr> takeRecordedExceptions()
{
    Process& process = Process::get();
    auto recorded = process.getExceptionList().getList();
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        process.waitForStop();
    }
    process.getExceptionList().clear();
    return recorded;
}

} // namespace tarvel::system::test
