// The framework process. Runs without the test frame: init initialises the
// base frame itself.

#include <type_traits>

#include <gtest/gtest.h>

#include "kx/testing/Env.h"
#include "kx/testing/Net.h"
#include "support/Helpers.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/Process.h"
#include "tarvel/system/Process.h"

using kx::commtest::messageOf;
using tarvel::commframework::CommunicationException;
using tarvel::commframework::Process;

// Checked by the compiler, so a changed failure type stops the build before a test runs.
static_assert(std::is_same_v<tarvel::system::ShutdownFailureOf<Process>::type, CommunicationException>,
              "the framework's shutdown guard reports a failed stop of the transport");

TEST(FrameworkProcess, IsOneInstance)
{
    EXPECT_EQ(&Process::get(), &Process::get());
}

TEST(FrameworkProcess, TransporterBeforeInitIsRefused)
{
    EXPECT_EQ(messageOf<CommunicationException>([] { Process::get().getTransporter(); }),
              "Trying to access the transporter before the process is initialized");
}

TEST(FrameworkProcess, FailedTransportCreationLeavesNothingBehind)
{
    // The closing null follows the usual argv convention and is not part of the count of 3 given
    // to init.
    static const char* argv[] = {"process", "a", "b", nullptr};
    // The local framework server is looked for where nothing listens.
    const kx::testing::ScopedEnv port("KxRedisFrameworkPort", std::to_string(kx::testing::freeTcpPort()));
    EXPECT_THROW(Process::get().init(3, argv, 2), CommunicationException);
    // The failed init must not leave a half-built transporter to be handed out, so access is
    // refused just as it is before any init.
    EXPECT_THROW(Process::get().getTransporter(), CommunicationException);
    // The base frame must not stay initialised after init has thrown.
    EXPECT_FALSE(tarvel::system::Process::get().isInitialized());
    // Shutdown has to be harmless without a successful init, and also when repeated.
    EXPECT_NO_THROW(Process::get().shutdown());
    EXPECT_NO_THROW(Process::get().shutdown());
}
