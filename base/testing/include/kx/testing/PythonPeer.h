#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kx/testing/ChildProcess.h"
#include "kx/testing/LineControl.h"

namespace kx::testing {

/// A peer server of the tests written in Python, a script of the source
/// tree run as a child process: once it listens it prints "PORTS" and its
/// ports, the last one its control port (LineControl). Killed with the
/// object.
class PythonPeer
{
public:
    /// Starts `script` (a path below KX_SOURCE_DIR, which ctest sets) with
    /// `args` and connects to its control port. Throws std::runtime_error
    /// when it does not start within 10 s.
    PythonPeer(const std::string& script, const std::vector<std::string>& args);

    /// The ports it printed, the control port last.
    const std::vector<unsigned int>& ports() const { return m_ports; }

    /// One control command and its answer line (LineControl::command).
    std::string command(const std::string& line) { return m_control->command(line); }

private:
    std::unique_ptr<ChildProcess> m_process;
    std::vector<unsigned int> m_ports;
    std::unique_ptr<LineControl> m_control;
};

} // namespace kx::testing
