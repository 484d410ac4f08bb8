#include "tarvel/system/ApplicationMain.h"

#include <future>

#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/Process.h"
#include "tarvel/system/ProtectedRun.h"
#include "tarvel/system/Thread.h"

namespace tarvel::system::app::detail {

Main::Main(int argc, const char** argv) : argCount(argc), argValues(argv), shutdownValue(false) {}

Main::~Main() = default;

const boost::program_options::variables_map& Main::arguments() const
{
    return Process::get().programOptions();
}

const signals::Value<bool, signals::AssignAlways>& Main::shutdownInfo() const
{
    return shutdownValue;
}

int Main::operator()()
{
    this_thread::setThreadName("main");
    try {
        addArguments();
        return executeProcess();
    } catch (const Exception& e) {
        TARVEL_LOG(error, "libTarvelSystem", "Caught system exception '" << exceptionInspect(e) << "'");
    } catch (const std::exception& e) {
        TARVEL_LOG(error, "libTarvelSystem", "std::exception '" << e.what() << "'");
    }
    Process::get().stop();
    m_frameGuard.reset();
    return 1;
}

int Main::executeProcess()
{
    Process& process = Process::get();
    m_frameGuard = process.init(argCount, argValues);
    // A refused command line (bad "loglevel" or "logsink") has printed the
    // help and asked for a stop; the program must not run, and must say so.
    if (process.startFailed()) {
        m_frameGuard.reset();
        return 1;
    }
    if (!process.isRunning()) {
        m_frameGuard.reset();
        return 0;
    }

    std::unique_ptr<ProcessBody> body = createProcessBody();
    // Explicitly asynchronous: a deferred task would only start at get(),
    // after the stop it is meant to cause.
    std::future<int> task = std::async(std::launch::async, [&body] {
        this_thread::setThreadName("run");
        int result = 1;
        protectedRun([&] { result = body->runBody(); });
        Process::get().stop();
        return result;
    });

    process.waitForStop();
    shutdownValue = true;
    int result = task.get();

    // A worker that failed while the body returned normally still failed the
    // program; the list is read before the guard's shutdown clears it.
    if (!process.getExceptionList().getList().empty()) {
        result = 1;
    }
    body.reset();
    m_frameGuard.reset();
    return result;
}

} // namespace tarvel::system::app::detail
