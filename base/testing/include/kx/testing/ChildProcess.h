#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kx::testing {

/// A program started from an argument vector (never through a shell) with
/// its standard output and error captured in files. The child dies with the
/// test process (PR_SET_PDEATHSIG) and is killed when the object goes.
class ChildProcess
{
public:
    struct Options
    {
        /// Added to (or replacing in) the inherited environment.
        std::map<std::string, std::string> env;
        /// Removed from the inherited environment.
        std::vector<std::string> unsetEnv;
        std::string workingDir;
        /// Signal sent by the destructor while the child still runs.
        int killSignal = 9;
    };

    /// Starts argv[0] (a path, or a name looked up in PATH) with argv.
    /// Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(std::vector<std::string> argv);
    ChildProcess(std::vector<std::string> argv, Options options);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool running();
    void signal(int sig);

    /// Waits for the exit; returns the exit status, 128 + n for a death by
    /// signal n, or nullopt when the child still runs after `timeout`.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    /// Everything the child wrote so far.
    std::string stdoutText() const;
    std::string stderrText() const;

    /// Waits until `needle` appears in stdout or stderr.
    bool waitForOutput(const std::string& needle,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    /// Path of a program built into the build tree's bin/ or tests/ folder.
    static std::string builtProgram(const std::string& name);

    /// The Python interpreter for the tests' peers and tools: KX_PYTHON as
    /// ctest sets it (the build's, with python3-redis), else python3 on PATH.
    static std::string python();

private:
    void _start(const Options& options);

    std::vector<std::string> m_argv;
    pid_t m_pid = -1;
    std::optional<int> m_exit;
    std::string m_outPath;
    std::string m_errPath;
    std::string m_dir;
};

/// Runs a program to its end and returns (exit code, stdout, stderr).
struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};
RunResult runProgram(std::vector<std::string> argv, ChildProcess::Options options = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace kx::testing
