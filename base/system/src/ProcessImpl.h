#pragma once

#include <atomic>
#include <ostream>

#include <boost/program_options/options_description.hpp>
#include <boost/program_options/variables_map.hpp>

#include "tarvel/system/ProtectedRun.h"

namespace tarvel::system {

/// State and option handling of the process frame; the platform part (stop
/// mechanism) lives in ProcessImplUnix.
class ProcessImpl
{
public:
    ProcessImpl();
    virtual ~ProcessImpl();
    ProcessImpl(const ProcessImpl&) = delete;
    ProcessImpl& operator=(const ProcessImpl&) = delete;

    virtual void init(int argc, const char** argv) = 0;
    virtual void printHelp(std::ostream& os) const;
    virtual void stop() = 0;
    virtual void waitForStop() const = 0;

    void addProgramOption(const std::string& name, const std::string& description);
    void addProgramOption(const std::string& name, const boost::program_options::value_semantic* semantic,
                          const std::string& description);
    const boost::program_options::variables_map& programOptions() const;

    bool isRunning() const { return m_runningFlag.load(); }
    bool isInitialized() const { return m_initializedFlag.load(); }
    bool startFailed() const { return m_startFailed.load(); }

    void shutdown();
    ExceptionList& getExceptionList() { return m_processExceptions; }

protected:
    void initLogger();
    void addLoggerArguments();
    void evaluateLogLevelAndSink();

    // The flags are read from any thread; sequentially consistent.
    std::atomic<bool> m_initializedFlag{false};
    std::atomic<bool> m_runningFlag{false};
    std::atomic<bool> m_loggerOptionsAdded{false};
    int m_argCount = 0;
    const char** m_argValues = nullptr;
    boost::program_options::options_description m_optionsDescription;
    // Every programOptions() call parses again into the same map.
    mutable boost::program_options::variables_map m_optionValues;
    ExceptionList m_processExceptions;
    bool m_signalsInstalled = false;
    std::atomic<bool> m_startFailed{false};

private:
    void _evaluate();
};

/// The stop mechanism on POSIX: an unnamed semaphore counts stop requests.
class ProcessImplUnix : public ProcessImpl
{
public:
    void init(int argc, const char** argv) override;
    void stop() override;
    void waitForStop() const override;
};

} // namespace tarvel::system
