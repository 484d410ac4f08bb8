// mbsim: the simulated MicroBlaze as a process of its own. It lays out the
// sandbox's devices when they are missing, plays the MicroBlaze's side of
// the rings in the region file for whatever Linux side attaches, and takes
// control requests on a UNIX socket, until SIGTERM, SIGINT or "quit".
//
//     mbsim --root DIR --scenario FILE [--control SOCKET]
//
// The Linux side then runs with KxRootDir=DIR and KxShmSimIrq set to the
// path printed at start.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <boost/program_options.hpp>

#include "kxmbsim/ControlServer.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/RingSide.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/plant/PlantModels.h"
#include "kxsharedmemory/PlatformCreator.h"
#include "kxsharedmemory/SimSandbox.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/Process.h"

namespace po = boost::program_options;

namespace {

constexpr const char* kTag = "mbsim";

std::string errorText(const std::exception& e)
{
    if (const auto* ours = dynamic_cast<const tarvel::system::Exception*>(&e)) {
        return tarvel::system::extractErrorMessage(*ours);
    }
    return e.what();
}

/// The sandbox's devices: laid out when the region or the reset line is
/// missing, left alone otherwise (a Linux side may be using them).
kxsharedmemory::sim::SandboxLayout prepareSandbox(const std::string& root)
{
    const auto device = kxsharedmemory::kDefaultShmDevice;
    const auto layout = kxsharedmemory::sim::sandboxLayout(root, device);
    std::error_code error;
    const bool regionThere = std::filesystem::is_regular_file(layout.regionFile, error) &&
                             std::filesystem::file_size(layout.regionFile, error) >= device.size;
    const bool linesThere =
        std::filesystem::exists(layout.gpioDir + "/gpio" + std::to_string(kxsharedmemory::kResetGpio) + "/value", error) &&
        std::filesystem::exists(layout.gpioDir + "/gpio" + std::to_string(kxsharedmemory::kIrqGpio) + "/value", error);
    if (regionThere && linesThere) {
        TARVEL_LOG(info, kTag, "Using the sandbox devices under " << root);
        return layout;
    }
    TARVEL_LOG(info, kTag, "Laying out the sandbox devices under " << root);
    return kxsharedmemory::sim::createSandbox(root, device);
}

int run(const po::variables_map& options)
{
    std::string root;
    if (options.count("root") != 0) {
        root = options["root"].as<std::string>();
    } else if (const char* fromEnv = std::getenv("KxRootDir"); fromEnv != nullptr && *fromEnv != '\0') {
        root = fromEnv;
    } else {
        // Without a sandbox the region would be the real device.
        std::cerr << "mbsim: --root is needed (or KxRootDir)\n";
        return 1;
    }
    if (options.count("scenario") == 0) {
        std::cerr << "mbsim: --scenario is needed\n";
        return 1;
    }
    root = std::filesystem::absolute(root).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    const std::string control =
        options.count("control") != 0 ? options["control"].as<std::string>() : root + "/run/mbsim.ctl";

    const auto layout = prepareSandbox(root);
    // Two simulators on one region would both consume its commands.
    const int regionLock = ::open(layout.regionFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (regionLock < 0 || ::flock(regionLock, LOCK_EX | LOCK_NB) != 0) {
        std::cerr << "mbsim: another simulator serves " << layout.regionFile << "\n";
        return 1;
    }
    kxmbsim::EngineOptions engineOptions;
    engineOptions.scenario = kxmbsim::loadScenario(options["scenario"].as<std::string>());
    // A scenario with a plant has its boards coupled to it and its commands
    // on the control socket; the plant and the engine share one clock.
    engineOptions.clock = std::make_shared<kxmbsim::SteadyClock>();
    auto served = kxmbsim::scenarioModels(engineOptions.scenario, engineOptions.clock);
    engineOptions.models = served.models;
    auto engine = std::make_shared<kxmbsim::Engine>(std::move(engineOptions));

    kxmbsim::RingSideOptions ringOptions;
    ringOptions.regionFile = layout.regionFile;
    ringOptions.irqSocket = options.count("irq") != 0 ? options["irq"].as<std::string>() : layout.irqSocket;
    ringOptions.resetLineFile = layout.gpioDir + "/gpio" + std::to_string(kxsharedmemory::kResetGpio) + "/value";
    auto rings = std::make_unique<kxmbsim::RingSide>(engine, ringOptions);

    std::filesystem::create_directories(std::filesystem::path(control).parent_path());
    auto server = std::make_unique<kxmbsim::ControlServer>(*engine, rings.get(), control,
                                                           [] { tarvel::system::Process::get().stop(); },
                                                           std::move(served.commands));

    // What the Linux side needs, on standard output for scripts and tests.
    std::cout << kxsharedmemory::kSimIrqEnv << "=" << ringOptions.irqSocket << "\n"
              << "KxRootDir=" << root << "\n"
              << "mbsim: control socket " << control << std::endl;

    tarvel::system::Process::get().waitForStop();
    TARVEL_LOG(info, kTag, "Stopping");
    server.reset();
    rings.reset();
    engine.reset();
    ::close(regionLock);
    return 0;
}

} // namespace

int main(int argc, const char** argv)
{
    auto& process = tarvel::system::Process::get();
    process.addProgramOption("root", po::value<std::string>(),
                             "sandbox root (KxRootDir of the Linux side); default: KxRootDir");
    process.addProgramOption("scenario", po::value<std::string>(), "scenario file (JSON)");
    process.addProgramOption("control", po::value<std::string>(),
                             "control socket; default: <root>/run/mbsim.ctl");
    process.addProgramOption("irq", po::value<std::string>(),
                             "the Linux side's interrupt socket (KxShmSimIrq); default: <root>/run/kxshm-irq.sock");
    int result = 1;
    try {
        auto guard = process.init(argc, argv);
        if (!process.isRunning()) {
            return process.startFailed() ? 1 : 0;
        }
        if (process.startFailed()) {
            return 1;
        }
        result = run(process.programOptions());
    } catch (const std::exception& e) {
        TARVEL_LOG(error, kTag, "mbsim failed: " << errorText(e));
        std::cerr << "mbsim: " << errorText(e) << std::endl;
        return 1;
    }
    return result;
}
