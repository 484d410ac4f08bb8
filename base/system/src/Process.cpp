/*
 * Runs the life of the process: option parsing, logging set-up, signals, the wait for the end and
 * the shutdown. Process passes its calls on to a ProcessImplUnix. init prepares the quit semaphore
 * and the signal handlers, then reads the options and starts a log sink; waitForStop sleeps on the
 * semaphore until stop() or the handler of SIGINT and SIGTERM posts it. shutdown logs the
 * collected exceptions, stops logging and allows another init.
 */
#include "tarvel/system/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include <boost/program_options/parsers.hpp>

#include "ProcessImpl.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/LogImpl.h"
#include "tarvel/system/RootDir.h"

namespace po = boost::program_options;

namespace tarvel::system {

sem_t g_QuitSemaphore;
// Number of the last signal that signalHandler took; 0 means none, and waitForStop then logs
// nothing about one.
std::atomic<int> g_SigNum{0};

static_assert(std::atomic<int>::is_always_lock_free, "g_SigNum is written in signal context");

namespace {

constexpr const char* tag = "libTarvelSystem";

[[noreturn]] void panicExit(const std::string& text)
{
    TARVEL_LOG(panic, tag, text);
    // Flushed before the exit so that the reason for it is written.
    log::impl::flushLogger();
    std::exit(1);
}

// Gives the part after the last slash, "/opt/bin/tool" becoming "tool", or an empty string when
// there is no argv[0].
std::string programName(int argc, const char** argv)
{
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
        return {};
    }
    const std::string word(argv[0]);
    const auto slash = word.rfind('/');
    return slash == std::string::npos ? word : word.substr(slash + 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Signals

void initSignals()
{
    sigset_t set;
    if (sigemptyset(&set) != 0) {
        panicExit("sigemptyset failed");
    }
    // With SIGPIPE blocked, writing to a closed pipe or socket fails with EPIPE instead of ending
    // the process.
    if (sigaddset(&set, SIGPIPE) != 0) {
        panicExit("sigaddset SIGPIPE failed");
    }
    // The mask of the calling thread; threads created later inherit it.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        panicExit("sigprocmask failed");
    }
    std::signal(SIGINT, signalHandler);
    std::signal(SIGTERM, signalHandler);
    // An empty handler replaces the default action of SIGHUP, which would end the process.
    std::signal(SIGHUP, emptySignalHandler);
}

void signalHandler(int sig)
{
    // Only async-signal-safe calls here; errno belongs to the interrupted code.
    const int savedErrno = errno;
    // Stored before the post, so that a waiter woken by it already finds the number.
    g_SigNum.store(sig);
    if (sem_post(&g_QuitSemaphore) != 0) {
        static const char message[] = "sem_post failed\n";
        // write and _exit may be called in a signal handler, unlike the logger or std::exit; the -
        // 1 leaves out the terminating zero.
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(1);
    }
    errno = savedErrno;
}

void emptySignalHandler(int)
{
}

std::string getDefaultLoglevel()
{
    const char* level = std::getenv("KxLogLevel");
    return level != nullptr ? std::string(level) : std::string("info");
}

// ---------------------------------------------------------------------------
// ProcessImpl

ProcessImpl::ProcessImpl() : m_optionsDescription("Orvel process allowed options")
{
}

ProcessImpl::~ProcessImpl() = default;

void ProcessImpl::printHelp(std::ostream& os) const
{
    os << m_optionsDescription;
}

void ProcessImpl::addProgramOption(const std::string& name, const std::string& description)
{
    m_optionsDescription.add_options()(name.c_str(), description.c_str());
}

// Boost.Program_options takes ownership of semantic, so the caller must not delete it.
void ProcessImpl::addProgramOption(const std::string& name, const po::value_semantic* semantic,
                                   const std::string& description)
{
    m_optionsDescription.add_options()(name.c_str(), semantic, description.c_str());
}

// Parses the whole command line again on each call, so options registered since the last one are
// picked up. The result refers to a member that later calls update.
const po::variables_map& ProcessImpl::programOptions() const
{
    std::vector<std::string> arguments;
    for (int i = 1; i < m_argCount; ++i) {
        arguments.emplace_back(m_argValues[i]);
    }
    // Options that a library or the program registers later must not make
    // this parse fail; the next parse finds them.
    const po::parsed_options parsed =
        po::command_line_parser(arguments).options(m_optionsDescription).allow_unregistered().run();
    // store keeps a value given explicitly in an earlier parse and replaces at most a default.
    po::store(parsed, m_optionValues);
    po::notify(m_optionValues);
    return m_optionValues;
}

void ProcessImpl::initLogger()
{
    log::impl::initLogger();
}

void ProcessImpl::addLoggerArguments()
{
    // Adding the same options twice would make their names ambiguous, so later calls return here.
    if (m_loggerOptionsAdded.load()) {
        return;
    }
    // Read from m_argValues, so init must have set the arguments first.
    const std::string program = programName(m_argCount, m_argValues);
    // The default applies when an option is absent, the implicit value when it stands without a
    // value: a bare --loglevel means debug.
    m_optionsDescription.add_options()(
        "loglevel", po::value<std::string>()->default_value(getDefaultLoglevel())->implicit_value("debug"),
        "allowed levels: \t trace debug info warning error fatal")(
        "logalways", po::bool_switch()->default_value(false), "always print log")(
        "logsink", po::value<std::string>()->default_value("console")->implicit_value("console"),
        "allowed sinks: \t console, file")(
        "logdir", po::value<std::string>()->default_value("logs")->implicit_value("logs"),
        "directory where log files are stored default logs, ignored if logsink!=file, default to logs")(
        "logtitle", po::value<std::string>()->default_value(program)->implicit_value(program),
        "title of the logfile. Default is program name. Parameter is ignored if logsink!=file")(
        "logfile_rotationsize", po::value<int>()->default_value(5)->implicit_value(5),
        "Size of the logfile in MB which triggers rotation to a new file. Parameter is ignored if "
        "logsink!=file")(
        "logfile_maxsize", po::value<int>()->default_value(100)->implicit_value(100),
        "Max size of log (Sum of all rotated files) in MB. Parameter is ignored if logsink!=file");
    m_loggerOptionsAdded.store(true);
}

void ProcessImpl::evaluateLogLevelAndSink()
{
    try {
        _evaluate();
    } catch (...) {
        // Set before the exception leaves, so that the failure stays on record even if the caller
        // catches it.
        m_startFailed.store(true);
        throw;
    }
}

void ProcessImpl::_evaluate()
{
    addLoggerArguments();
    const po::variables_map& options = programOptions();

    const std::string sink = options["logsink"].as<std::string>();
    if (sink == "console") {
        log::impl::startConsoleLogging();
    } else if (sink == "file") {
        // A log directory of the system lands in the sandbox when one is set.
        log::impl::startFileLogging(options["logtitle"].as<std::string>(),
                                    rootPath(options["logdir"].as<std::string>()),
                                    options["logfile_rotationsize"].as<int>(),
                                    options["logfile_maxsize"].as<int>());
    } else {
        printHelp(std::cout);
        std::cout.flush();
        // The threshold can still be at its initial panic, which would suppress the error below,
        // so it is lowered first.
        log::detail::setLogLevel(log::detail::logLevel::error);
        TARVEL_LOG(error, tag, sink << " is not a valid log sink");
        m_startFailed.store(true);
        stop();
        return;
    }

    // A level from the environment counts as default too, because getDefaultLoglevel supplies it
    // as the option's default value.
    log::detail::isDefaultLogLevel(options["loglevel"].defaulted());
    try {
        log::detail::setLogLevel(log::detail::toOrvelLogLevel(options["loglevel"].as<std::string>()));
    } catch (const std::out_of_range&) {
        printHelp(std::cout);
        std::cout.flush();
        m_startFailed.store(true);
        // Posts the semaphore, so that a later waitForStop returns at once.
        stop();
    }
    log::detail::alwaysLog(options["logalways"].as<bool>());
}

void ProcessImpl::shutdown()
{
    const std::list<std::exception_ptr> exceptions = m_processExceptions.getList();
    if (!exceptions.empty()) {
        TARVEL_LOG(info, tag, "Shutting down the process, '" << exceptions.size() << "' exceptions in the list");
    }
    for (const std::exception_ptr& exception : exceptions) {
        try {
            // The type behind an exception_ptr shows only when it is rethrown; the handlers below
            // then pick the matching text.
            std::rethrow_exception(exception);
        } catch (const Exception& e) {
            TARVEL_LOG(error, tag, "Got uncaught tarvel::system::Exception: " << exceptionInspect(e));
        } catch (const std::exception& e) {
            TARVEL_LOG(error, tag, "Got uncaught std::exception: " << e.what());
        } catch (...) {
            TARVEL_LOG(error, tag, "Got untyped exception");
        }
    }
    m_processExceptions.clear();
    // Comes after the loop, since messages are discarded from here on.
    log::impl::stopLogging();
    m_initializedFlag.store(false);
}

// ---------------------------------------------------------------------------
// ProcessImplUnix

void ProcessImplUnix::init(int argc, const char** argv)
{
    // A repeated init is ignored until shutdown has cleared the flag.
    if (m_initializedFlag.load()) {
        return;
    }
    m_startFailed.store(false);
    // Precedes initSignals because signalHandler posts this semaphore; the count of 0 makes
    // waitForStop block until the first post.
    if (sem_init(&g_QuitSemaphore, 0, 0) != 0) {
        panicExit("sem_init failed");
    }
    // Once per process, also across a shutdown and a second init.
    if (!m_signalsInstalled) {
        initSignals();
        m_signalsInstalled = true;
    }
    m_argCount = argc;
    // The pointer is kept, not the texts, and programOptions() reads them on each call, so argv
    // must stay valid.
    m_argValues = argv;
    initLogger();
    evaluateLogLevelAndSink();
    m_runningFlag.store(true);

    // Registered once: a second registration would list "help" twice and
    // make "--help" ambiguous.
    if (m_optionsDescription.find_nothrow("help", false) == nullptr) {
        addProgramOption("help", "this help message");
    }
    // Parsed again because on a first init "help" was unknown to the parse in
    // evaluateLogLevelAndSink.
    if (programOptions().count("help") != 0) {
        printHelp(std::cout);
        std::cout.flush();
        stop();
    }
    m_initializedFlag.store(true);
}

void ProcessImplUnix::stop()
{
    // Cleared before the post, so that a thread woken in waitForStop finds the flag already false.
    // The semaphore counts, so a stop() that comes before the wait is not lost.
    m_runningFlag.store(false);
    if (sem_post(&g_QuitSemaphore) != 0) {
        panicExit("sem_post failed");
    }
}

void ProcessImplUnix::waitForStop() const
{
    while (sem_wait(&g_QuitSemaphore) != 0) {
        const int error = errno;
        // A signal handler that ran during the wait can interrupt it with EINTR, the empty one for
        // SIGHUP included; waiting again finds any post made by signalHandler.
        if (error == EINTR) {
            continue;
        }
        panicExit("sem_wait failed: " + std::string(std::strerror(error)));
    }
    if (const int sig = g_SigNum.load(); sig != 0) {
        TARVEL_LOG(info, tag, "Received signal '" << sig << "', quitting");
    }
}

// ---------------------------------------------------------------------------
// Process

Process::Process() : m_impl(std::make_unique<ProcessImplUnix>())
{
}

Process::~Process() = default;

// Out of line so that every shared library reaches the one instance here.
Process& Process::get()
{
    static Process instance;
    return instance;
}

std::shared_ptr<ScopedProcessShutdown<Process>> Process::init(int argc, const char** argv)
{
    m_impl->init(argc, argv);
    return std::make_shared<ScopedProcessShutdown<Process>>([](const char* message) {
        // std::cerr still works once shutdown() has replaced the log sinks; a null message is
        // printed as empty.
        std::cerr << "Stopping the base system failed.\n: " << (message != nullptr ? message : "") << std::endl;
    });
}

void Process::addProgramOption(const std::string& name, const std::string& description)
{
    m_impl->addProgramOption(name, description);
}

void Process::addProgramOption(const std::string& name, const po::value_semantic* semantic,
                               const std::string& description)
{
    m_impl->addProgramOption(name, semantic, description);
}

const po::variables_map& Process::programOptions() const
{
    return m_impl->programOptions();
}

void Process::printHelp(std::ostream& os) const
{
    m_impl->printHelp(os);
}

void Process::stop()
{
    m_impl->stop();
}

void Process::waitForStop() const
{
    m_impl->waitForStop();
}

bool Process::isRunning() const
{
    return m_impl->isRunning();
}

bool Process::isInitialized() const
{
    return m_impl->isInitialized();
}

bool Process::startFailed() const
{
    return m_impl->startFailed();
}

void Process::shutdown()
{
    m_impl->shutdown();
}

ExceptionList& Process::getExceptionList()
{
    return m_impl->getExceptionList();
}

} // namespace tarvel::system
