/*
 * Checks the child process helper with small shell commands, covering output, exit code,
 * environment, signals and a missing program. A last test checks that the sandbox sets its
 * variable, serves files and leaves nothing behind.
 */
#include "kx/testing/ChildProcess.h"
#include "kx/testing/SandboxRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

using namespace kx::testing;

TEST(ChildProcess, CapturesBothStreamsAndTheExitCode)
{
    const auto r = runProgram({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

TEST(ChildProcess, PassesEnvironmentAndReportsDeathBySignal)
{
    ChildProcess::Options options;
    options.env["KX_PROBE"] = "seen";
    // With exec, sleep takes over the shell's process, so the signal reaches sleep itself.
    ChildProcess child({"sh", "-c", "echo $KX_PROBE; exec sleep 30"}, options);
    EXPECT_TRUE(child.waitForOutput("seen"));
    child.signal(SIGTERM);
    // Death by signal is reported as 128 plus its number, so SIGTERM (15) gives 143.
    EXPECT_EQ(child.waitExit(), 128 + SIGTERM);
}

TEST(ChildProcess, MissingProgramThrows)
{
    EXPECT_THROW(ChildProcess({"/nonexistent/program"}), std::runtime_error);
}

TEST(SandboxRoot, SetsAndRestoresKxRootDir)
{
    ::unsetenv("KxRootDir");
    std::string path;
    {
        SandboxRoot root;
        path = root.path();
        EXPECT_EQ(std::getenv("KxRootDir"), path);
        root.writeFile("/sys/class/gpio/export", "x");
        EXPECT_EQ(root.readFile("/sys/class/gpio/export"), "x");
    }
    EXPECT_EQ(std::getenv("KxRootDir"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
}
