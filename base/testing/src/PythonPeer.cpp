/*
 * Runs a Python script from the source tree as a child process, with the constructor blocking
 * until the script has printed a complete line of port numbers. Those numbers are then parsed into
 * the port list, and the control client is created last because it needs one of them.
 */
#include "kx/testing/PythonPeer.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "kx/testing/Wait.h"

namespace kx::testing {

PythonPeer::PythonPeer(const std::string& script, const std::vector<std::string>& args)
{
    const char* source = std::getenv("KX_SOURCE_DIR");
    if (source == nullptr) {
        throw std::runtime_error("KX_SOURCE_DIR is not set: run the test through ctest");
    }
    std::vector<std::string> argv{ChildProcess::python(), std::string(source) + "/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    m_process = std::make_unique<ChildProcess>(argv);
    // The line counts once it is complete: an unbuffered interpreter may
    // write "PORTS" and the numbers in separate pieces.
    const bool started = waitUntil(
        [this] {
            const std::string text = m_process->stdoutText();
            const auto at = text.find("PORTS");
            return at != std::string::npos && text.find('\n', at) != std::string::npos;
        },
        std::chrono::seconds(10));
    if (!started) {
        throw std::runtime_error(script + " did not start: " + m_process->stderrText());
    }
    const std::string text = m_process->stdoutText();
    std::string line = text.substr(text.find("PORTS"));
    line.erase(line.find('\n'));
    // Five is the length of "PORTS", and reading stops at the first word that is not a number.
    std::istringstream words(line.substr(5));
    for (unsigned int port = 0; words >> port;) {
        m_ports.push_back(port);
    }
    if (m_ports.empty()) {
        throw std::runtime_error(script + " printed no ports: " + line);
    }
    // The last number is the control port: "PORTS 4001 4002" gives 4002.
    m_control = std::make_unique<LineControl>(m_ports.back());
}

} // namespace kx::testing
