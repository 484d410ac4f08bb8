#include "tarvel/zol/app/ZOLMain.h"

#include <iostream>
#include <vector>

#include <boost/any.hpp>
#include <boost/program_options/errors.hpp>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/Process.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/LogImpl.h"
#include "tarvel/system/Process.h"
#include "tarvel/system/ProtectedRun.h"
#include "tarvel/system/Thread.h"

namespace tarvel::zol::app::detail {

namespace {

constexpr const char* logTag = "libTarvelZOL";

/// Logs one failure of the run at error. After a failed initialisation the
/// frame has stopped logging; the line then goes to standard output through
/// a sink of its own, so the reason is not lost.
template <class SysProcess>
void logFailure(SysProcess& sysProcess, const std::string& text)
{
    if (sysProcess.isInitialized()) {
        TARVEL_LOG(error, logTag, text);
        return;
    }
    tarvel::system::log::impl::startStreamLogging(std::cout, true);
    tarvel::system::log::impl::setLogLevel(tarvel::system::log::detail::getLogLevel());
    TARVEL_LOG(error, logTag, text);
    tarvel::system::log::impl::stopLogging();
}

} // namespace

std::string getComponentName(const boost::program_options::variables_map& options)
{
    if (options.count("cname") == 0) {
        return {};
    }
    return options["cname"].as<std::string>();
}

BindingInfo getBindings(const boost::program_options::variables_map& options)
{
    std::vector<std::string> entries;
    if (options.count("bindings") != 0) {
        try {
            entries = options["bindings"].as<std::vector<std::string>>();
        } catch (const boost::bad_any_cast&) {
            entries.clear();
        }
    }
    BindingInfo bindings;
    for (const auto& entry : entries) {
        if (entry.empty()) {
            continue;
        }
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos || entry.find('=', equals + 1) != std::string::npos) {
            TARVEL_LOG(warning, logTag, "ignoring bad formated binding " << entry);
            continue;
        }
        bindings.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return bindings;
}

template <class SysProcess, class ComProcess>
ZOLMain<SysProcess, ComProcess>::ZOLMain(int argc, const char** argv, unsigned threads)
    : m_argc(argc), m_argv(argv), m_threads(threads), m_sysProcess(&SysProcess::get()), m_comProcess(&ComProcess::get())
{}

template <class SysProcess, class ComProcess>
ZOLMain<SysProcess, ComProcess>::~ZOLMain() = default;

template <class SysProcess, class ComProcess>
int ZOLMain<SysProcess, ComProcess>::operator()()
{
    // Held until the run ends, also after a failure, which is logged first:
    // releasing it stops the transport and shuts the base frame down.
    std::shared_ptr<tarvel::system::ScopedProcessShutdown<ComProcess>> shutdownGuard;
    try {
        return _run(shutdownGuard);
    } catch (const tarvel::commframework::CommunicationException& e) {
        logFailure(*m_sysProcess, "Caught comm exception '" + tarvel::system::exceptionInspect(e) +
                                      "' are the both redis servers running ?");
        m_sysProcess->stop();
        try {
            m_comProcess->shutdown();
        } catch (const std::exception&) {
            // The frame has logged what it could; the exit code says enough.
        }
    } catch (const tarvel::system::Exception& e) {
        logFailure(*m_sysProcess, "Caught system exception '" + tarvel::system::exceptionInspect(e) + "'");
        m_sysProcess->stop();
    } catch (const boost::program_options::invalid_option_value& e) {
        logFailure(*m_sysProcess,
                   std::string("tarvel::system::program_options::invalid_option_value '") + e.what() + "'");
        m_sysProcess->stop();
    } catch (const std::exception& e) {
        logFailure(*m_sysProcess, std::string("std::exception '") + e.what() + "'");
        m_sysProcess->stop();
    } catch (...) {
        logFailure(*m_sysProcess, "Got exception not derived from std::exception. No idea what happened");
        m_sysProcess->stop();
    }
    return 1;
}

template <class SysProcess, class ComProcess>
int ZOLMain<SysProcess, ComProcess>::_run(
    std::shared_ptr<tarvel::system::ScopedProcessShutdown<ComProcess>>& shutdownGuard)
{
    tarvel::system::this_thread::setThreadName("main");
    addArguments();
    shutdownGuard = m_comProcess->init(m_argc, m_argv, m_threads);
    if (!m_sysProcess->isRunning()) {
        return 0;
    }
    if (m_sysProcess->startFailed()) {
        // The frame printed the help for an invalid "loglevel" or "logsink".
        return 1;
    }
    start();
    m_sysProcess->waitForStop();
    m_comProcess->getTransporter()->stopCallbackProcessing();
    stop();
    // Read before the shutdown, which logs the list and clears it.
    const bool workerFailed = !m_sysProcess->getExceptionList().getList().empty();
    shutdownGuard.reset();
    return workerFailed ? 1 : 0;
}

template class ZOLMain<tarvel::system::Process, tarvel::commframework::Process>;

} // namespace tarvel::zol::app::detail
