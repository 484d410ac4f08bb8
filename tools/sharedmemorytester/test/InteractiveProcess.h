#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace kxsharedmemory::test {

/// A program (argv[0] a path) started from an argument vector, no shell, whose standard
/// input the test writes line by line and whose standard output it reads
/// as it comes; standard error goes to a file. The child dies with the test
/// process and is killed when the object goes.
class InteractiveProcess
{
public:
    explicit InteractiveProcess(const std::vector<std::string>& argv);
    ~InteractiveProcess();
    InteractiveProcess(const InteractiveProcess&) = delete;
    InteractiveProcess& operator=(const InteractiveProcess&) = delete;

    /// Writes `line` and a line feed to the child's standard input.
    void writeLine(const std::string& line);
    /// Closes the child's standard input (end of input).
    void closeInput();

    /// Everything the child wrote to standard output so far.
    std::string output() const;
    /// Waits until `condition` holds for the output (checked on every new
    /// piece of output).
    bool waitForOutput(const std::function<bool(const std::string&)>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    /// Waits for the exit; the exit status, 128 + n for signal n, -1 after
    /// the time-out.
    int waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::string errorText() const;

private:
    void _read();

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_errorFile;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_text;
    bool m_closed = false;
    int m_exit = -1;
};

} // namespace kxsharedmemory::test
