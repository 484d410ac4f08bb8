/*
 * Runs a child program with pipes on its standard input and output and a temporary file on its
 * standard error. A reader thread gathers the output in m_text under m_mutex, and waitForOutput
 * sleeps on m_changed until that text meets a condition or the output ends. The exit code is
 * collected once by waitExit; the destructor kills and reaps a child whose end was not collected.
 */
#include "InteractiveProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxsharedmemory::test {

InteractiveProcess::InteractiveProcess(const std::vector<std::string>& argv)
{
    char pattern[] = "/tmp/kxstderr.XXXXXX";
    const int errorFd = ::mkstemp(pattern);
    if (errorFd < 0) {
        throw std::runtime_error(std::string("mkstemp failed: ") + std::strerror(errno));
    }
    m_errorFile = pattern;
    int in[2];
    int out[2];
    // Close-on-exec keeps these ends out of the child's program, where only the dup2 copies
    // survive. A spare copy of the input's write end there would keep the child from seeing the
    // end of its input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    }
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str())); // execv's signature; not written
    }
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0) {
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    }
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal does not fire for a parent that ended before prctl ran; a changed
        // parent pid reveals that case.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(errorFd, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(errorFd);
    m_input = in[1];
    m_output = out[0];
    m_reader = std::thread([this] { _read(); });
}

InteractiveProcess::~InteractiveProcess()
{
    // Once waitExit has reaped the child, its pid may belong to another process, so it must not be
    // signalled.
    if (m_exit < 0 && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    closeInput();
    // The reader ends when the output pipe closes, and m_output has to stay open until then
    // because the thread reads from it.
    if (m_reader.joinable()) {
        m_reader.join();
    }
    ::close(m_output);
    ::unlink(m_errorFile.c_str());
}

void InteractiveProcess::_read()
{
    char buffer[65536];
    while (true) {
        const ssize_t length = ::read(m_output, buffer, sizeof(buffer));
        if (length < 0 && errno == EINTR) {
            continue;
        }
        std::lock_guard lock(m_mutex);
        if (length <= 0) {
            m_closed = true;
            m_changed.notify_all();
            return;
        }
        m_text.append(buffer, static_cast<std::size_t>(length));
        m_changed.notify_all();
    }
}

void InteractiveProcess::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(m_input, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw std::runtime_error(std::string("writing to the child failed: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(written);
    }
}

void InteractiveProcess::closeInput()
{
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
}

std::string InteractiveProcess::output() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
}

bool InteractiveProcess::waitForOutput(const std::function<bool(const std::string&)>& condition,
                                       std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // The condition runs under m_mutex, so it must not call output(). Closed output ends the wait
    // early, and the second test then decides the result.
    return m_changed.wait_for(lock, timeout, [&] { return condition(m_text) || m_closed; }) && condition(m_text);
}

int InteractiveProcess::waitExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_exit < 0) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // An end by signal maps to 128 plus its number, as in a shell: SIGABRT, 6 on Linux,
            // gives 134. The value is kept, so later calls return it without waiting.
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_exit;
}

std::string InteractiveProcess::errorText() const
{
    std::ifstream in(m_errorFile);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace kxsharedmemory::test
