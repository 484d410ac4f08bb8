#pragma once

// Captures the process's log output in memory while it exists, so that a
// test can read back what was logged. Records of every thread are captured.
// With the default level (no "loglevel" option given to Process::init) the
// level is lowered to trace while the fixture lives; a level chosen on the
// command line stays. Destroying the fixture removes the sink: the process
// then logs nowhere until another sink is started. A second fixture takes
// the sink over from the first. Not locked: use it from one thread.

#include <memory>
#include <string>

namespace tarvel::system::test {

class LoggingFixture
{
public:
    LoggingFixture();
    virtual ~LoggingFixture();
    LoggingFixture(const LoggingFixture&) = delete;
    LoggingFixture& operator=(const LoggingFixture&) = delete;

    /// The value of the option "logalways".
    bool logAlways() const;

    /// Drops the text captured so far.
    void reset();

    /// Everything captured since the creation or the last reset().
    std::string output() const;

private:
    struct Capture;
    std::unique_ptr<Capture> m_capture;
};

} // namespace tarvel::system::test
