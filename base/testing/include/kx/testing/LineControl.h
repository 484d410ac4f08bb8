#pragma once

#include <chrono>
#include <string>

namespace kx::testing {

/// The control connection of a test peer (a Python server started as a
/// child process): one command line out, one answer line back, over TCP on
/// 127.0.0.1. One thread at a time.
class LineControl
{
public:
    /// Connects at once. Throws std::runtime_error when nothing accepts.
    explicit LineControl(unsigned int port, std::chrono::seconds answerTimeout = std::chrono::seconds(10));
    ~LineControl();
    LineControl(const LineControl&) = delete;
    LineControl& operator=(const LineControl&) = delete;

    /// Sends `line` and a line feed; returns the answer line without its line
    /// feed. Throws std::runtime_error when the peer does not answer in time.
    std::string command(const std::string& line);

private:
    int m_fd = -1;
    std::string m_pending; // received text after the last answer line
};

} // namespace kx::testing
