// A component process for the runner's tests: a bare component whose
// creation can be made to fail with each kind of exception ("--fail"), or
// whose callback worker fails once it runs ("--fail-worker").

#include <memory>
#include <stdexcept>
#include <string>

#include <boost/program_options/errors.hpp>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/app/Main.h"

namespace {

// Stands in the creator's place itself, without logic or adapter, so the whole creation is this
// constructor and whatever it throws comes out of the creation.
class ProbeCreator
{
public:
    ProbeCreator(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name,
                 const tarvel::zol::BindingInfo& bindings)
    {
        const auto& options = tarvel::system::Process::get().programOptions();
        // A text other than the five compared below, such as "foo", causes no failure and the
        // creation goes on.
        const std::string fail = options.count("fail") != 0 ? options["fail"].as<std::string>() : "";
        if (fail == "comm") {
            TARVEL_THROW(tarvel::commframework::CommunicationException, "probe lost its server");
        }
        if (fail == "system") {
            TARVEL_THROW(tarvel::system::RuntimeError, "probe could not start");
        }
        if (fail == "option") {
            // This type also derives from std::exception, so a handler for that base placed first
            // would catch it and hide the difference from the "std" case.
            throw boost::program_options::invalid_option_value("sideways");
        }
        if (fail == "std") {
            throw std::runtime_error("probe broke");
        }
        if (fail == "other") {
            // An int has no exception base class, so just a catch-all or a handler for int gets
            // it.
            throw 42;
        }
        // Created after the failure cases, so a failed creation leaves no component behind.
        m_component = std::make_unique<tarvel::zol::Component>(transport, name);
        for (const auto& [key, target] : bindings) {
            TARVEL_LOG(info, "ZolRunnerProbe", "binding " << key << " -> " << target);
        }
        if (options.count("fail-worker") != 0) {
            // The exception is thrown inside the queued work, not in this constructor, so it
            // surfaces where that work runs.
            transport->queueWork([] { throw std::runtime_error("probe worker failed"); });
        }
        TARVEL_LOG(info, "ZolRunnerProbe", "probe started as " << name);
    }

private:
    std::unique_ptr<tarvel::zol::Component> m_component;
};

class ProbeMain
    : public tarvel::zol::app::Main<ProbeCreator, tarvel::system::Process, tarvel::commframework::Process>
{
public:
    using Main::Main;

protected:
    // Both names must match those ProbeCreator looks up. "fail" carries a string, while
    // "fail-worker" is a bare switch, which is why it is tested by count() alone.
    void addProcessArguments() override
    {
        sysProcess().addProgramOption("fail", boost::program_options::value<std::string>(),
                                      "make the creation fail: comm, system, option, std or other");
        sysProcess().addProgramOption("fail-worker", "make a callback worker fail once the process runs");
    }
};

} // namespace

int main(int argc, const char** argv)
{
    ProbeMain mainObject(argc, argv, 2, "probe");
    return mainObject();
}
