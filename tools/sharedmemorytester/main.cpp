// ZolSharedMemoryTester: a diagnostic component process ("shmTester", no
// interfaces) that talks to the MicroBlaze through the product's link. It
// reads commands from standard input and prints every acknowledgement and,
// with "withPv", every process value and its records. Its work runs inside
// the creation of its component; leaving the command loop stops the
// process.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include "TesterApp.h"
#include "tarvel/commframework/Process.h"
#include "tarvel/system/Process.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/app/Adapter.h"
#include "tarvel/zol/app/Main.h"

namespace tarvel::vop::tester {

/// The tester's component: the framework's own parts, no interfaces.
class SharedMemoryTesterComponent : public tarvel::zol::Component
{
public:
    SharedMemoryTesterComponent(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                const std::string& name, const tarvel::zol::BindingInfo&)
        : Component(std::move(transport), name)
    {
    }
};

} // namespace tarvel::vop::tester

namespace kxsharedmemory {

/// A record printer in the place of a node: the adapter writes each new
/// record of a value to it.
template <typename T>
struct PrintNode
{
    std::function<void(const T&)> print;
    void write(const T& record) { print(record); }
};

/// The tester's logic: the interpreter with a printer on each value, and the
/// link. Built by the creator after the component; the link last, so that
/// its failures (device, GPIO lines) reach the runner.
class Bl
{
public:
    Bl()
    {
        const auto& options = tarvel::system::Process::get().programOptions();
        TesterFlags flags;
        flags.hex = options.count("hex") != 0 && options["hex"].as<bool>();
        flags.withPv = options.count("withPv") != 0 && options["withPv"].as<bool>();
        flags.debug = options.count("debug") != 0 && options["debug"].as<bool>();
        setTesterFlags(flags);
        forEachRecordPrinter(interpreter, [this](auto& value, auto print) { conPrint(value, std::move(print)); });
        connection = std::make_unique<ShmConnection>();
    }

    PvInterpreter interpreter;
    // The nodes the adapter's connections write to; they outlive the
    // adapter, which disconnects them.
    std::vector<std::shared_ptr<void>> printNodes;
    tarvel::zol::app::Adapter adapter;
    // First to go: receiving stops before the printers and the interpreter.
    std::unique_ptr<IShmConnection> connection;

private:
    /// Connects `print` to every record `value` assigns, through the
    /// adapter.
    template <typename Value, typename Print>
    void conPrint(Value& value, Print print)
    {
        using Record = typename Value::value_type;
        auto node = std::make_shared<PrintNode<Record>>(PrintNode<Record>{std::move(print)});
        adapter.connect(value, *node, false);
        printNodes.push_back(node);
    }
};

/// The tester's adapter: runs the test application, then asks the process
/// to stop, which ends the runner.
class Adapter
{
public:
    Adapter(Bl& logic, tarvel::vop::tester::SharedMemoryTesterComponent&)
    {
        testAppl(*logic.connection, logic.interpreter);
        tarvel::system::Process::get().stop();
    }
};

} // namespace kxsharedmemory

class TesterMain
    : public tarvel::zol::app::Main<
          tarvel::zol::app::BasicCreator<kxsharedmemory::Bl, tarvel::vop::tester::SharedMemoryTesterComponent,
                                         kxsharedmemory::Adapter>,
          tarvel::system::Process, tarvel::commframework::Process>
{
public:
    using Main::Main;

protected:
    void addProcessArguments() override
    {
        namespace po = boost::program_options;
        auto& process = tarvel::system::Process::get();
        process.addProgramOption("hex", po::bool_switch(), "write output buffers as hex, too");
        process.addProgramOption("withPv", po::bool_switch(), "print received push values");
        process.addProgramOption("debug", po::bool_switch(), "print message headers for debugging");
    }
};

int main(int argc, const char** argv)
{
    TesterMain mainObject(argc, argv, 5, "shmTester");
    return mainObject();
}
