#pragma once

// What the simulator's benchmarks share: the simulator process in a
// sandbox root (KxRootDir and KxShmSimIrq set for the Linux side), its
// control socket, and the statistics printed.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "kx/testing/ChildProcess.h"
#include "kx/testing/SandboxRoot.h"
#include "kxsharedmemory/PlatformCreator.h"

namespace kxmbsim::bench {

using Clock = std::chrono::steady_clock;

inline double percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

inline double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

/// Points KX_BINARY_DIR at the build folder this program was built in
/// (the parent of its bench/ folder) unless it is set, so that the built
/// simulator and scenarios are found from any working folder.
inline std::string binaryDir()
{
    if (const char* set = std::getenv("KX_BINARY_DIR"); set != nullptr && *set != '\0') {
        return set;
    }
    char exe[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = length > 0 ? std::string(exe, static_cast<std::size_t>(length)) : std::string("./bench/x");
    dir = dir.substr(0, dir.rfind('/'));
    dir = dir.substr(0, dir.rfind('/'));
    ::setenv("KX_BINARY_DIR", dir.c_str(), 1);
    return dir;
}

/// One connection to the control socket: request lines out, answer lines in.
class Control
{
public:
    explicit Control(const std::string& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) { // sockaddr API
            throw std::runtime_error("cannot reach the simulator at " + path);
        }
    }
    ~Control() { ::close(m_fd); }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    /// Sends `line`, returns the answer line; throws unless it says "ok".
    std::string ask(const std::string& line)
    {
        const std::string request = line + "\n";
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            throw std::runtime_error("sending to the simulator failed");
        }
        while (m_input.find('\n') == std::string::npos) {
            char buffer[4096];
            const ssize_t length = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (length <= 0) {
                throw std::runtime_error("the simulator did not answer " + line);
            }
            m_input.append(buffer, static_cast<std::size_t>(length));
        }
        const std::string answer = m_input.substr(0, m_input.find('\n'));
        m_input.erase(0, answer.size() + 1);
        if (answer.find("\"ok\":true") == std::string::npos) {
            throw std::runtime_error(line + " answered " + answer);
        }
        return answer;
    }

private:
    int m_fd = -1;
    std::string m_input;
};

/// The simulator process with a one-ACB scenario in a sandbox root.
class Simulator
{
public:
    Simulator()
    {
        m_root.writeFile("/scenario/bench.json", R"({"version": "KX-MB bench", "boards": [{"board": "acb", "type": 1}]})");
        _start(m_root.inside("/scenario/bench.json"));
    }

    /// The simulator with a scenario file of its own (its images beside it).
    explicit Simulator(const std::string& scenarioFile) { _start(scenarioFile); }

    std::string controlSocket() const { return m_root.path() + "/run/mbsim.ctl"; }
    std::string irqSocket() const { return m_root.path() + "/run/kxshm-irq.sock"; }
    std::string regionFile() const { return m_root.path() + "/dev/uio0"; }
    const std::string& root() const { return m_root.path(); }

private:
    void _start(const std::string& scenarioFile)
    {
        binaryDir();
        m_process = std::make_unique<kx::testing::ChildProcess>(std::vector<std::string>{
            kx::testing::ChildProcess::builtProgram("mbsim"), "--root", m_root.path(), "--scenario", scenarioFile,
            "--control", controlSocket(), "--loglevel", "warning"});
        if (!m_process->waitForOutput("control socket", std::chrono::seconds(20))) {
            throw std::runtime_error("mbsim did not start: " + m_process->stderrText());
        }
        ::setenv(kxsharedmemory::kSimIrqEnv, irqSocket().c_str(), 1);
    }

    kx::testing::SandboxRoot m_root;
    std::unique_ptr<kx::testing::ChildProcess> m_process;
};

} // namespace kxmbsim::bench
