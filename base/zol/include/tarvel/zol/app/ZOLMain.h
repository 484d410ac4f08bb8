#pragma once

// The runner every component process is started through:
//
//     int main(int argc, const char** argv)
//     {
//         MyMain mainObject(argc, argv, 5, "myComponent");   // a Main<...>
//         return mainObject();
//     }
//
// It owns the order of start-up and shutdown and turns every failure that
// reaches it into a log line (tag "libTarvelZOL") and exit code 1.

#include <memory>
#include <string>

#include <boost/program_options/variables_map.hpp>

#include "tarvel/zol/BindingInfo.h"

namespace tarvel::system {
class Process;
template <class P>
class ScopedProcessShutdown;
} // namespace tarvel::system

namespace tarvel::commframework {
class Process;
}

namespace tarvel::zol::app::detail {

/// The value of "cname", or "" when it was not given. The option library's
/// bad-cast error for a value of another type.
std::string getComponentName(const boost::program_options::variables_map& options);

/// The bindings given with "bindings" ("<key>=<target>" each). Entries that
/// do not split into exactly two parts at "=" are logged as warnings and
/// skipped; of two entries with one key the first counts.
BindingInfo getBindings(const boost::program_options::variables_map& options);

/// The start-up and shutdown sequence of a component process over the two
/// process-wide frames. operator() runs on the program's main thread:
/// names it "main", adds the options (addArguments), initialises the
/// communication frame with `threads` callback workers (which initialises
/// the base frame), start()s, waits for the stop request or SIGINT/SIGTERM,
/// stops the transport's callbacks, stop()s and shuts both frames down.
///
/// Returns 0 after a regular stop and after the help text; 1 when the
/// process ends because of a failure: an exception that reached the runner
/// (logged at error; a CommunicationException with the hint "are the both
/// redis servers running ?"), an exception that escaped a worker (in the
/// frame's exception list after the stop), or an invalid "loglevel" or
/// "logsink" (the frame printed the help; nothing is started).
template <class SysProcess, class ComProcess>
class ZOLMain
{
public:
    /// `argv` must outlive the runner.
    ZOLMain(int argc, const char** argv, unsigned threads);
    virtual ~ZOLMain();

    ZOLMain(const ZOLMain&) = delete;
    ZOLMain& operator=(const ZOLMain&) = delete;

    SysProcess& sysProcess() const { return *m_sysProcess; }
    ComProcess& comProcess() const { return *m_comProcess; }

    /// Runs the process; the exit code.
    int operator()();

protected:
    /// Registers program options before the command line is parsed.
    virtual void addArguments() {}
    /// Builds the process's objects; the transport exists.
    virtual void start() {}
    /// Destroys them; no callback reaches them any more.
    virtual void stop() {}

private:
    int _run(std::shared_ptr<tarvel::system::ScopedProcessShutdown<ComProcess>>& shutdownGuard);

    int m_argc;
    const char** m_argv;
    unsigned m_threads;
    SysProcess* m_sysProcess;
    ComProcess* m_comProcess;
};

extern template class ZOLMain<tarvel::system::Process, tarvel::commframework::Process>;

} // namespace tarvel::zol::app::detail
