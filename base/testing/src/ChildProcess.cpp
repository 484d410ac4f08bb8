/*
 * Runs a program by fork and exec and lets a test follow it through its exit status and two
 * capture files. The constructor makes a private folder, then _start() prepares environment and
 * arguments, forks, and reads a status pipe to learn whether the exec worked. From then on
 * waitExit() collects the exit and stores it in m_exit; running() goes through it, and signal()
 * and the destructor check m_exit so that they do not touch a pid that was already reaped. Output
 * is read by reopening the files, so it can be polled while the child writes.
 */
#include "kx/testing/ChildProcess.h"

#include "kx/testing/SandboxRoot.h"
#include "kx/testing/Wait.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kx::testing {

namespace {

// A file that cannot be opened gives an empty string, not an exception: the stream then has
// nothing to copy.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string makeTempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kxchild.XXXXXX";
    // mkdtemp() replaces the six X in place, so it needs a writable buffer, and pattern holds the
    // real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    }
    return pattern;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv) : ChildProcess(std::move(argv), Options{})
{
}

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options) : m_argv(std::move(argv))
{
    if (m_argv.empty()) {
        throw std::invalid_argument("ChildProcess: empty argument vector");
    }
    m_dir = makeTempDir();
    m_outPath = m_dir + "/stdout";
    m_errPath = m_dir + "/stderr";
    _start(options);
}

void ChildProcess::_start(const Options& options)
{
    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are allowed (the test is threaded).
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    // Removal comes before addition, so a name listed in both unsetEnv and env ends up set, with
    // the value from env.
    for (const auto& name : options.unsetEnv) {
        env.erase(name);
    }
    for (const auto& [name, value] : options.env) {
        env[name] = value;
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) {
        envStrings.push_back(name + "=" + value);
    }
    // envp and args hold bare pointers into envStrings and m_argv, so those strings must stay
    // unchanged until the exec. Both lists must end in a null pointer.
    std::vector<char*> envp;
    for (auto& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (auto& a : m_argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);

    // Close-on-exec keeps these descriptors out of the program, while the copies that dup2()
    // places on 0, 1 and 2 do not carry the flag and stay open.
    const int outFd = ::open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = ::open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (outFd < 0 || errFd < 0 || nullFd < 0) {
        throw std::runtime_error("ChildProcess: cannot open capture files in " + m_dir);
    }
    // A pipe that closes on a successful exec tells the parent whether the
    // program could be started at all.
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) {
        throw std::runtime_error("ChildProcess: pipe failed");
    }
    const std::string workDir = options.workingDir;
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("ChildProcess: fork failed");
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl() took effect, no death signal would come. The changed
        // parent pid reveals that case, and the child leaves by itself.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // The test process may block or ignore signals (the process frame
        // blocks SIGPIPE); a program starts with a clean slate.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) {
            ::signal(sig, SIG_DFL);
        }
        ::dup2(nullFd, 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // A failed chdir is reported through the pipe just like a failed exec. Since it runs
        // first, a relative argv[0] containing a slash is resolved against workingDir.
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
            const int err = errno;
            [[maybe_unused]] auto n = ::write(status[1], &err, sizeof err);
            ::_exit(127);
        }
        ::execvpe(args[0], args.data(), envp.data());
        // Reached only when the exec failed. The errno travels through the pipe, as an exception
        // here would stay in the child, and _exit() skips the exit handlers and stream buffers
        // copied from the test process.
        const int err = errno;
        [[maybe_unused]] auto n = ::write(status[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    ::close(nullFd);
    ::close(status[1]);
    int childErrno = 0;
    // Blocks until the exec or a failure. The parent's own write end has to be closed by now, or
    // end of file would never come. Zero bytes mean the exec closed the pipe; a whole int is the
    // child's errno.
    const auto got = ::read(status[0], &childErrno, sizeof childErrno);
    ::close(status[0]);
    m_pid = pid;
    if (got == static_cast<ssize_t>(sizeof childErrno)) {
        ::waitpid(pid, nullptr, 0);
        m_pid = -1;
        throw std::runtime_error("ChildProcess: cannot start " + m_argv[0] + ": " + std::strerror(childErrno));
    }
}

ChildProcess::~ChildProcess()
{
    // Once m_exit is set the pid has been reaped and the kernel may give it to another process,
    // which a kill would then hit.
    if (m_pid > 0 && !m_exit) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    ::unlink(m_outPath.c_str());
    ::unlink(m_errPath.c_str());
    ::rmdir(m_dir.c_str());
}

bool ChildProcess::running()
{
    // A zero timeout still makes one waitpid() call, so this also reaps a child that has ended and
    // stores its status.
    return !waitExit(std::chrono::milliseconds(0)).has_value();
}

void ChildProcess::signal(int sig)
{
    if (m_pid > 0 && !m_exit) {
        ::kill(m_pid, sig);
    }
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout)
{
    if (m_exit || m_pid <= 0) {
        return m_exit;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // An exit with 3 gives 3 and a death by SIGKILL gives 128 + 9 = 137; a program that
            // itself exits with 137 looks the same.
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_exit;
        }
        if (r < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ChildProcess::stdoutText() const
{
    return readAll(m_outPath);
}

std::string ChildProcess::stderrText() const
{
    return readAll(m_errPath);
}

bool ChildProcess::waitForOutput(const std::string& needle, std::chrono::milliseconds timeout) const
{
    return waitUntil(
        [&] {
            // Both files are read again in full on each poll. Only the text counts, so an early
            // exit of the child does not end the wait.
            return stdoutText().find(needle) != std::string::npos ||
                   stderrText().find(needle) != std::string::npos;
        },
        timeout);
}

std::string ChildProcess::builtProgram(const std::string& name)
{
    const char* bin = std::getenv("KX_BINARY_DIR");
    const std::string root = bin && *bin ? bin : ".";
    // A program present in both folders is taken from tests/, as that one is tried first.
    for (const char* sub : {"/tests/", "/bin/"}) {
        const std::string candidate = root + sub + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("built program not found: " + name + " (KX_BINARY_DIR=" + root + ")");
}

std::string ChildProcess::python()
{
    const char* configured = std::getenv("KX_PYTHON");
    return configured && *configured ? configured : "python3";
}

RunResult runProgram(std::vector<std::string> argv, ChildProcess::Options options,
                     std::chrono::milliseconds timeout)
{
    ChildProcess child(std::move(argv), std::move(options));
    RunResult result;
    const auto code = child.waitExit(timeout);
    // Without a status, as after a timeout, the code is -1 and the texts hold what was written so
    // far; the child is killed when this function returns.
    result.exitCode = code ? *code : -1;
    result.out = child.stdoutText();
    result.err = child.stderrText();
    return result;
}

} // namespace kx::testing
