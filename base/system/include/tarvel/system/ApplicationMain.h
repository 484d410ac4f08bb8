#pragma once

#include <memory>

#include <boost/program_options/variables_map.hpp>

#include "tarvel/system/Signals.h"

namespace tarvel::system::app {

/// Base of a program's ready-made main.
class IProcess
{
public:
    virtual ~IProcess() = default;
};

/// The program's work, run on the thread "run".
class ProcessBody
{
public:
    virtual ~ProcessBody() = default;
    /// Returns the program's exit code. Must return soon after the shutdown
    /// notice (Main::shutdownInfo() turning true, or Process::get().isRunning()
    /// turning false); Main waits for it without a time limit. An exception
    /// ends the process with exit code 1.
    virtual int runBody() = 0;
};

namespace detail {

/// The ready-made main of a program that uses only this library. A derived
/// class registers its options and creates the body; `main` constructs it
/// and returns its call:
///
///     int main(int argc, const char** argv) { return MyMain(argc, argv)(); }
///
/// Main initialises the process frame, runs the body on its own thread
/// under protectedRun, waits for the stop request on the calling thread
/// (named "main"), then announces the shutdown through shutdownInfo() and
/// returns the body's result. The exit code is 1 instead when the command
/// line was refused, when the body throws, or when any exception escaped
/// protected work while the body ran; "help" gives 0.
class Main : public IProcess
{
public:
    /// Keeps the command line; argv must outlive the call.
    Main(int argc, const char** argv);
    ~Main() override;

    Main(const Main&) = delete;
    Main& operator=(const Main&) = delete;

    /// The options as the frame parsed them.
    virtual const boost::program_options::variables_map& arguments() const;

    /// False until the process is told to stop, then true; its slots run on
    /// the main thread.
    virtual const signals::Value<bool, signals::AssignAlways>& shutdownInfo() const;

    /// Runs the program and returns its exit code.
    int operator()();

    /// operator() after addArguments(); exceptions pass.
    int executeProcess();

protected:
    /// Registers the program's options with Process::get().addProgramOption;
    /// called before the command line is parsed.
    virtual void addArguments() = 0;
    /// Creates the body; called once the frame runs.
    virtual std::unique_ptr<ProcessBody> createProcessBody() = 0;

    int argCount;
    const char** argValues;
    signals::Value<bool, signals::AssignAlways> shutdownValue;

private:
    // The frame's shutdown guard from init. Kept beyond executeProcess when
    // it throws, so that operator() logs the failure before the shutdown
    // stops logging.
    std::shared_ptr<void> m_frameGuard;
};

} // namespace detail

} // namespace tarvel::system::app
