// A small program on the process frame, started by the frame tests. It
// registers its own option "probe" (the scenario), initialises the frame,
// reports the frame's state on stdout and then runs the scenario.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/Process.h"
#include "tarvel/system/ProtectedRun.h"
#include "tarvel/system/test/LoggingFixture.h"

namespace po = boost::program_options;
using namespace tarvel::system;

namespace {

int pendingStops()
{
    // Stays -1 if the query fails. Reading the count does not consume a stop.
    int value = -1;
    sem_getvalue(&g_QuitSemaphore, &value);
    return value;
}

void say(const std::string& line)
{
    // endl flushes, so a parent process reading a pipe sees the line even while the probe blocks
    // afterwards.
    std::cout << line << std::endl;
}

bool sigpipeBlocked()
{
    sigset_t mask;
    // With a null set the mask is only read. It belongs to the calling thread, so main and worker
    // have to ask separately.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

// Writes to a pipe and to a socket whose readers are gone; returns the two
// errno values (a default SIGPIPE would end the process instead).
std::string writeToClosedPeers()
{
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    // With the read end gone before the write, the write fails with EPIPE, provided that SIGPIPE
    // does not end the process first.
    close(fds[0]);
    errno = 0;
    const auto pipeResult = write(fds[1], "x", 1);
    // Saved at once, because the close() that follows may change errno.
    const int pipeErrno = errno;
    close(fds[1]);

    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
        return "socketpair failed";
    }
    close(sockets[1]);
    errno = 0;
    // No MSG_NOSIGNAL here, so it is the process's own SIGPIPE handling that gets tested.
    const auto socketResult = send(sockets[0], "x", 1, 0);
    const int socketErrno = errno;
    close(sockets[0]);

    auto describe = [](ssize_t result, int error) {
        // A write that succeeds shows as "result 1", a failure other than EPIPE as "result -1".
        return result < 0 && error == EPIPE ? std::string("EPIPE") : "result " + std::to_string(result);
    };
    return "pipe=" + describe(pipeResult, pipeErrno) + " socket=" + describe(socketResult, socketErrno);
}

std::string handlerName(int sig)
{
    struct sigaction current {};
    // A null new action leaves the handler as it is and just reads it.
    sigaction(sig, nullptr, &current);
    if (current.sa_handler == signalHandler) {
        return "signalHandler";
    }
    if (current.sa_handler == emptySignalHandler) {
        return "emptySignalHandler";
    }
    if (current.sa_handler == SIG_IGN) {
        return "SIG_IGN";
    }
    if (current.sa_handler == SIG_DFL) {
        return "SIG_DFL";
    }
    return "other";
}

void runProtectedInThread(std::function<void()> f)
{
    std::thread worker([f = std::move(f)] { protectedRun(f); });
    // Joining here makes the failures happen in call order, all of them before the caller reports
    // the state.
    worker.join();
}

} // namespace

int main(int argc, const char** argv)
{
    auto& process = Process::get();
    // Registered before init(), which receives the command line and has to know the option by
    // then.
    process.addProgramOption("probe", po::value<std::string>()->default_value("wait"), "scenario to run");

    // Declared outside the try block so that the frame stays up through the scenario, until the
    // reset() near the end.
    std::shared_ptr<ScopedProcessShutdown<Process>> guard;
    try {
        guard = process.init(argc, argv);
    } catch (const std::exception& e) {
        say(std::string("init threw: ") + e.what());
        say("failed=" + std::to_string(process.startFailed()) + " running=" + std::to_string(process.isRunning()) +
            " initialized=" + std::to_string(process.isInitialized()));
        // Exit codes: 3 when init throws, 2 for an unknown scenario, 1 for a failed start or
        // collected exceptions, otherwise 0.
        return 3;
    }
    const std::string probe = process.programOptions()["probe"].as<std::string>();
    say("report running=" + std::to_string(process.isRunning()) +
        " initialized=" + std::to_string(process.isInitialized()) +
        " failed=" + std::to_string(process.startFailed()) + " pending=" + std::to_string(pendingStops()) +
        " level=" + std::to_string(static_cast<int>(log::detail::getLogLevel())) +
        " default=" + std::to_string(log::detail::isDefaultLogLevel()) +
        " always=" + std::to_string(log::detail::alwaysLog()));

    bool collected = false;
    if (probe == "wait") {
        // If init() left the process not running, the wait is skipped and the program goes on to
        // shut down.
        if (process.isRunning()) {
            say("waiting");
            process.waitForStop();
            say("stopped sig=" + std::to_string(g_SigNum.load()) + " pending=" + std::to_string(pendingStops()));
        }
    } else if (probe == "stopself") {
        // The stop is requested before anyone waits, so waitForStop() has to notice a request made
        // earlier. The pending count then shows what is left in the semaphore.
        process.stop();
        process.waitForStop();
        say("stopped sig=" + std::to_string(g_SigNum.load()) + " pending=" + std::to_string(pendingStops()));
    } else if (probe == "signals") {
        // Filled by the worker and printed after the join, so the string needs no lock.
        std::string inThread;
        std::thread([&] { inThread = writeToClosedPeers() + " blocked=" + std::to_string(sigpipeBlocked()); })
            .join();
        say("main " + writeToClosedPeers() + " blocked=" + std::to_string(sigpipeBlocked()));
        say("thread " + inThread);
        say("handlers INT=" + handlerName(SIGINT) + " TERM=" + handlerName(SIGTERM) + " HUP=" + handlerName(SIGHUP));
        // raise() returns after the handler has run, so the next line already shows its effect.
        raise(SIGHUP);
        say("after SIGHUP running=" + std::to_string(process.isRunning()) +
            " pending=" + std::to_string(pendingStops()) + " sig=" + std::to_string(g_SigNum.load()));
    } else if (probe == "protected") {
        // Three kinds of failure: the project's own exception, a standard one and a thrown int
        // that has no what().
        runProtectedInThread([] { TARVEL_THROW(RuntimeError, "first failure"); });
        runProtectedInThread([] { throw std::runtime_error("second failure"); });
        runProtectedInThread([] { throw 42; });
        say("after threads running=" + std::to_string(process.isRunning()) +
            " pending=" + std::to_string(pendingStops()));
        process.waitForStop();
        // Makes the exit code 1, so the parent can tell that failures were collected.
        collected = !process.getExceptionList().getList().empty();
    } else if (probe == "emit") {
        // One message per level; those that reach the output show which threshold is in force.
        TARVEL_LOG(trace, "probe", "emitted trace");
        TARVEL_LOG(debug, "probe", "emitted debug");
        TARVEL_LOG(info, "probe", "emitted info");
        TARVEL_LOG(warning, "probe", "emitted warning");
        TARVEL_LOG(error, "probe", "emitted error");
        TARVEL_LOG(panic, "probe", "emitted panic");
    } else if (probe == "fixture") {
        {
            test::LoggingFixture fixture;
            TARVEL_LOG(debug, "probe", "captured debug");
            TARVEL_LOG(warning, "probe", "captured warning");
            // Read while the fixture still exists. It is destroyed at the end of this block,
            // before the next message is logged.
            say("captured<<" + fixture.output() + ">>");
        }
        TARVEL_LOG(panic, "probe", "after the fixture");
        say("level after fixture=" + std::to_string(static_cast<int>(log::detail::getLogLevel())));
    } else {
        say("unknown probe " + probe);
        return 2;
    }

    // Read before the guard is released, so the exit code reflects the start and not the shutdown.
    const bool failed = process.startFailed();
    // Released by hand rather than at the end of main, so that the state after shutdown can still
    // be reported.
    guard.reset();
    say("shut down initialized=" + std::to_string(process.isInitialized()));
    return failed || collected ? 1 : 0;
}
