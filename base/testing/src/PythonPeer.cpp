#include "kx/testing/PythonPeer.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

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
    if (!m_process->waitForOutput("PORTS")) {
        throw std::runtime_error(script + " did not start: " + m_process->stderrText());
    }
    std::istringstream out(m_process->stdoutText());
    std::string line;
    std::getline(out, line);
    std::istringstream words(line.substr(line.find("PORTS") + 5));
    for (unsigned int port = 0; words >> port;) {
        m_ports.push_back(port);
    }
    if (m_ports.empty()) {
        throw std::runtime_error(script + " printed no ports: " + line);
    }
    m_control = std::make_unique<LineControl>(m_ports.back());
}

} // namespace kx::testing
