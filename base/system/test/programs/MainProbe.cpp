// A program on the ready-made main, started by the tests as a separate
// process. Its option "mode" chooses what the body does.
#include <atomic>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/program_options.hpp>

#include "tarvel/system/ApplicationMain.h"
#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/Process.h"
#include "tarvel/system/ProtectedRun.h"

namespace {

using tarvel::system::Process;

// The mode string decides how runBody() ends: return3 gives 3, throw leaves by an exception, and
// any other text, wait included, reaches the polling loop and stays there until the shutdown
// handler sets m_stopped. std::endl flushes each line, so a reader of the output sees it while the
// process still runs.
class Body : public tarvel::system::app::ProcessBody
{
public:
    Body(std::string mode, const tarvel::system::signals::Value<bool, tarvel::system::signals::AssignAlways>& shutdown)
        : m_mode(std::move(mode)), m_shutdown(shutdown)
    {
        m_connections.addConnection(m_shutdown.connect([this](const bool& down) {
            std::cout << "shutdown notice " << down << std::endl;
            m_stopped = down;
        }));
    }

    int runBody() override
    {
        std::cout << "body running" << std::endl;
        if (m_mode == "return3") {
            return 3;
        }
        if (m_mode == "throw") {
            TARVEL_THROW(tarvel::system::RuntimeError, "body failed");
        }
        if (m_mode == "workerfail") {
            // The exception is raised inside protectedRun on the worker, and join() only waits for
            // that thread. runBody() then goes on to the loop below and still needs the shutdown
            // notice to return.
            std::thread([] { tarvel::system::protectedRun([] { throw std::runtime_error("worker failed"); }); })
                .join();
        }
        // Waits for the shutdown notice, as a body must.
        while (!m_stopped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::cout << "body ends" << std::endl;
        return 0;
    }

private:
    std::string m_mode;
    const tarvel::system::signals::Value<bool, tarvel::system::signals::AssignAlways>& m_shutdown;
    // Atomic, so that the handler may set it on another thread than the one polling in runBody().
    std::atomic<bool> m_stopped{false};
    // Declared last and therefore destroyed first, while the members that the handler uses still
    // exist.
    tarvel::system::ConnectionGuard m_connections;
};

class ProbeMain : public tarvel::system::app::detail::Main
{
public:
    using Main::Main;

protected:
    void addArguments() override
    {
        Process::get().addProgramOption("mode", boost::program_options::value<std::string>()->default_value("wait"),
                                        "what the body does: wait, return3, throw, workerfail, createthrows");
    }

    std::unique_ptr<tarvel::system::app::ProcessBody> createProcessBody() override
    {
        const std::string mode = arguments()["mode"].as<std::string>();
        std::cout << "body created" << std::endl;
        // Handled before a Body exists, so neither the shutdown handler nor runBody() comes into
        // play, yet "body created" has already been printed.
        if (mode == "createthrows") {
            TARVEL_THROW(tarvel::system::LogicError, "no body today");
        }
        return std::make_unique<Body>(mode, shutdownInfo());
    }
};

} // namespace

int main(int argc, const char** argv)
{
    return ProbeMain(argc, argv)();
}
