/*
 * KxLogLevel is cleared before Process::init() runs, and the guard it returns is held until
 * TearDown() drops it.
 */
#include "kx/testing/FrameEnvironment.h"

#include <tarvel/system/Process.h>

#include <cstdlib>

namespace kx::testing {

void FrameEnvironment::SetUp()
{
    ::unsetenv("KxLogLevel");
    static const char* argv[] = {"test", nullptr};
    m_guard = tarvel::system::Process::get().init(1, argv);
}

void FrameEnvironment::TearDown()
{
    m_guard.reset();
}

} // namespace kx::testing
