#pragma once

// The frame of every program: command-line options, logging set-up, signal
// handling, the stop request and an orderly shutdown that reports the
// exceptions which escaped protected work. One instance per process,
// reached through Process::get() by every library and the program.
//
// Calling order of a program:
//
//     auto& process = tarvel::system::Process::get();
//     process.addProgramOption("port", boost::program_options::value<int>(), "...");
//     auto guard = process.init(argc, argv);   // main thread, before other threads
//     if (process.isRunning()) { start work; process.waitForStop(); stop work; }
//     guard.reset();                           // shuts the frame down
//
// A program returns 1 when startFailed() is set after init.

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <semaphore.h>

#include <boost/program_options/value_semantic.hpp>
#include <boost/program_options/variables_map.hpp>

#include "tarvel/system/Exception.h"

namespace tarvel::system {

class ExceptionList;
class ProcessImpl;
template <class P>
class ScopedProcessShutdown;

class Process
{
public:
    /// Programs never construct it themselves; they use get().
    Process();
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    /// The one instance of the process, shared by every library.
    static Process& get();

    /// Parses the base options, starts logging, installs the signal handling
    /// (once per process) and prepares the stop request; "help" prints the
    /// options to stdout and leaves the frame not running. Does nothing but
    /// return a new guard when already initialised. `argv` is stored, not
    /// copied: it must outlive the frame. Throws the option library's errors
    /// for a value that does not convert (for example a non-number for
    /// "logfile_maxsize"). Call it in the main thread before other threads
    /// exist, so that they inherit the blocked SIGPIPE.
    /// Releasing the last holder of the returned guard shuts the frame down.
    std::shared_ptr<ScopedProcessShutdown<Process>> init(int argc, const char** argv);

    /// Registers an option without value; `name` in the option library's
    /// syntax ("name" or "name,n").
    void addProgramOption(const std::string& name, const std::string& description);

    /// Registers an option with a value; takes ownership of `semantic`.
    void addProgramOption(const std::string& name,
                          const boost::program_options::value_semantic* semantic,
                          const std::string& description);

    /// Parses the stored command line again (unregistered options allowed,
    /// a value already stored from the command line is kept) and returns
    /// the options; the reference stays valid for the life of the process.
    const boost::program_options::variables_map& programOptions() const;

    /// Writes the option list, as the help text shows it.
    void printHelp(std::ostream& os) const;

    /// Asks the process to stop: clears the running flag and counts one stop
    /// request. Any thread.
    void stop();

    /// Blocks until a stop request or SIGINT/SIGTERM; one return per
    /// request. Meant for the program's main thread.
    void waitForStop() const;

    /// Any thread.
    bool isRunning() const;
    bool isInitialized() const;

    /// True when the last init found an invalid "loglevel" or "logsink" (or
    /// a value that does not convert): the help was printed and a stop is
    /// pending although isRunning() is true. The program must end with a
    /// failure exit code.
    bool startFailed() const;

    /// Logs every exception collected from protected work, clears the list
    /// and stops logging; the frame is then not initialised. Normally run by
    /// releasing the init guard.
    void shutdown();

    /// Filled by protectedRun. Any thread.
    ExceptionList& getExceptionList();

private:
    std::unique_ptr<ProcessImpl> m_impl;
};

/// The exception type whose failure of P::shutdown() the guard reports to
/// its error handler. Other process classes specialise it.
template <class P>
struct ShutdownFailureOf
{
    using type = Exception;
};

/// Shared guard: when the last holder lets go, P::get().shutdown() runs; a
/// failure of the type ShutdownFailureOf<P> goes to the error handler (or
/// is dropped when there is none), since a destructor must not throw.
/// Requires of P a static get() and a member shutdown().
template <class P>
class ScopedProcessShutdown
{
public:
    explicit ScopedProcessShutdown(std::function<void(const char*)> errorHandler)
        : m_errorHandler(std::move(errorHandler))
    {
    }

    ~ScopedProcessShutdown()
    {
        try {
            P::get().shutdown();
        } catch (const typename ShutdownFailureOf<P>::type& e) {
            if (m_errorHandler) {
                m_errorHandler(e.what());
            }
        }
        m_errorHandler = nullptr;
    }

    ScopedProcessShutdown(const ScopedProcessShutdown&) = delete;
    ScopedProcessShutdown& operator=(const ScopedProcessShutdown&) = delete;

private:
    std::function<void(const char*)> m_errorHandler;
};

/// The quit semaphore: unnamed, private to the process, posted by stop()
/// and by the stop signals, waited on by waitForStop().
extern sem_t g_QuitSemaphore;

/// Number of the last handled stop signal, 0 before the first; never reset.
/// Atomic because the handler writes it while the main thread reads it
/// (lock-free, so safe in signal context).
extern std::atomic<int> g_SigNum;

/// Blocks SIGPIPE in the calling thread (threads created later inherit it,
/// so a write to a closed socket returns EPIPE), installs signalHandler for
/// SIGINT and SIGTERM and emptySignalHandler for SIGHUP. Ends the process
/// with status 1 when SIGPIPE cannot be blocked.
void initSignals();

/// Handler of SIGINT and SIGTERM: stores the number and posts the quit
/// semaphore; nothing else (async-signal-safe).
void signalHandler(int sig);

/// Handler of SIGHUP: does nothing. A handler rather than SIG_IGN, so that
/// programs started from this one do not inherit an ignored SIGHUP.
void emptySignalHandler(int sig);

/// Writes "stacktrace: \n" and one line " <frame>\n" per frame (at most 256).
std::ostream& dumpBacktrace(std::ostream& os);

/// Writes the current stack (at most 100 frames) to the file `path`
/// (created with mode 0440) without allocating; nothing when it cannot be
/// opened.
void writeBacktrace(const char* path);

/// Loads what the stack-trace functions need, once, so that a later
/// writeBacktrace does not have to.
void initBacktraceLib();

/// The environment variable KxLogLevel when set (even when empty), else
/// "info".
std::string getDefaultLoglevel();

} // namespace tarvel::system
