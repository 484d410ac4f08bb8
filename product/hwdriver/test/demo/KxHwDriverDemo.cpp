// KxHwDriverDemo: builds the whole hardware model on the unit's shared
// memory (on a PC: the simulator process named by KxRootDir and
// KxShmSimIrq), initialises and starts it, prints what it found and a few
// process values, and runs until SIGTERM or the given time is up.
//
//     KxHwDriverDemo [--run-seconds N] [--switch BUS.MODULE] [--no-watchdog]
//                    [--debug-every MS]

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include <boost/program_options.hpp>

#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"
#include "businesslogic/vtx/hw/amps/IAmps.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCde.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCde.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFg.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFg.h"
#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "businesslogic/vtx/hw/pab/IPab.h"
#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "businesslogic/vtx/hw/pd/IPd.h"
#include "businesslogic/vtx/hw/pd/IPds.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/Process.h"

namespace po = boost::program_options;
namespace hw = businesslogic::vtx::hw;

namespace {

// Takes the hardware through one life in a fixed order: create, attach the output handlers, init,
// start, print, optionally switch an amplifier, wait, destroy. main registers the options before
// process.init reads them and returns the result of run as the exit code. All pauses go through a
// Waiter, which a stop request interrupts. A failed init still prints boards and values but ends
// with 1; a bad switch address ends with 2 before any hardware is created.
constexpr const char* kTag = "KxHwDriverDemo";

template <typename Enum>
std::string text(Enum value)
{
    std::ostringstream out;
    tarvel::vop::detail::streamEnumText(out, value);
    return out.str();
}

// Returns nothing unless the whole text is an address with both numbers from 0 to 3.
std::optional<hw::BusModule> parseAddress(const std::string& address)
{
    unsigned bus = 0;
    unsigned module = 0;
    char dot = 0;
    std::istringstream in(address);
    // The end-of-input test rejects trailing characters, as in "2.1x". A negative number wraps to
    // a large unsigned value and fails the range check.
    if (!(in >> bus >> dot >> module) || dot != '.' || !in.eof() || bus > 3 || module > 3) {
        return std::nullopt;
    }
    return hw::BusModule{bus, module};
}

/// One line per built board: kind, address, error flag.
template <typename Boards>
void printEach(const char* kind, Boards& boards)
{
    for (auto& each : boards) {
        std::visit(
            [kind](auto ref) {
                auto& board = ref.get();
                std::cout << kind << " " << board.addr();
                // Lets one template serve all collections: a board type without error() is printed
                // without the flag instead of failing to compile.
                if constexpr (requires { board.error(); }) {
                    std::cout << " error=" << (board.error().value() ? "true" : "false");
                }
                std::cout << "\n";
            },
            each);
    }
}

void printBoards(hw::IHardware& hardware)
{
    std::cout << "present: " << hardware.present() << "\n";
    printEach("pd", hardware.pds().getPds());
    printEach("pab", hardware.pabs().getPabs());
    printEach("preamp", hardware.amps().preAmps());
    printEach("mainamp", hardware.amps().mainAmps());
    // The collection's own view, which can differ from the discovered boards printed first: a slot
    // whose code has no amplifier type is discovered but gets no board.
    const auto& present = hardware.amps().present();
    std::cout << "amp collection present:";
    for (unsigned bus = 0; bus < present.size(); ++bus) {
        for (unsigned module = 0; module < present[bus].size(); ++module) {
            std::cout << " " << bus << "." << module << "=" << (present[bus][module].present ? 1 : 0);
        }
    }
    std::cout << "\n";
}

void printValues(hw::IHardware& hardware)
{
    // The value is empty until a first reading has arrived, hence the "none yet" branch here and
    // below.
    if (const auto& temperature = hardware.acb().in().temperature().value()) {
        std::cout << "acb temperature: board=" << temperature->board << " device=" << temperature->device
                  << " xadc=" << temperature->xadc << "\n";
    } else {
        std::cout << "acb temperature: none yet\n";
    }
    auto& pds = hardware.pds().getPds();
    // front() on an empty collection is undefined, so a unit without detectors prints no line.
    // Only the first detector is shown.
    if (!pds.empty()) {
        std::visit(
            [](auto board) {
                std::cout << "pd " << board.get().addr() << " forward: ";
                if (const auto& probes = board.get().in().probes().value()) {
                    std::cout << probes->vl.val << " (" << probes->vl.dBm << " dBm)\n";
                } else {
                    std::cout << "none yet\n";
                }
            },
            pds.front());
    }
    auto& mains = hardware.amps().mainAmps();
    if (!mains.empty()) {
        std::visit(
            [](auto board) {
                std::cout << "mainamp " << board.get().addr() << " state: " << text(board.get().opState())
                          << " voltages " << (board.get().in().volt().value() ? "received" : "none yet") << "\n";
            },
            mains.front());
    }
    std::cout.flush();
}

/// Standby, then operate, on the calling thread (never the receive thread:
/// the commands wait for acknowledgements that arrive there).
void switchMainAmp(hw::IHardware& hardware, const hw::BusModule& address)
{
    const hw::MainAmpPtr found = hardware.amps().mainAmp(address);
    std::visit(
        [&](auto* board) {
            // A missing amplifier still comes as a variant, holding a null pointer, so the check
            // has to be made inside the visitor.
            if (board == nullptr) {
                std::cout << "no main amplifier at " << address << "\n";
                return;
            }
            const bool standby = board->setToStandby();
            std::cout << "mainamp " << address << " standby: " << (standby ? "true" : "false") << "\n";
            // Tried even when standby returned false; the two results are printed separately.
            const bool operate = board->setToOperate();
            std::cout << "mainamp " << address << " operate: " << (operate ? "true" : "false") << "\n";
        },
        found);
}

/// Waits for `period` or until the process is told to stop.
class Waiter
{
public:
    explicit Waiter(tarvel::system::Process& process)
    {
        // Started in the constructor body, when the mutex, the condition variable and the flag it
        // uses already exist.
        m_thread = std::thread([this, &process] {
            process.waitForStop();
            // Setting the flag under the mutex keeps the notification from falling between the
            // check and the wait in sleep(), where it would be missed.
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_changed.notify_all();
        });
    }
    // Blocks until the process is told to stop, since the thread only ends then. This is what
    // keeps run() waiting when no time is given.
    ~Waiter() { m_thread.join(); }

    /// False when the process was told to stop.
    bool sleep(std::chrono::milliseconds period)
    {
        std::unique_lock lock(m_mutex);
        // wait_for returns the flag, so the negation gives true after a full period. The predicate
        // ignores spurious wakeups and returns at once if the stop came earlier. A negative period
        // does not wait either.
        return !m_changed.wait_for(lock, period, [this] { return m_stopped; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
    std::thread m_thread;
};

int run(tarvel::system::Process& process, const po::variables_map& options)
{
    // Line by line, also into a pipe: scripts wait for the lines.
    std::cout << std::unitbuf;
    const int seconds = options["run-seconds"].as<int>();
    std::optional<hw::BusModule> switchAddress;
    if (options.count("switch") != 0) {
        switchAddress = parseAddress(options["switch"].as<std::string>());
        if (!switchAddress) {
            std::cerr << "KxHwDriverDemo: --switch wants BUS.MODULE (0-3.0-3)\n";
            return 2;
        }
    }

    const int debugEvery = options["debug-every"].as<int>();

    auto hardware = hw::HardwareFactory().create();
    hardware->directUblazeCmdAnswers().connect([](const std::string& transcript) {
        std::string shown = transcript;
        // Keeps a multi-line answer on one output line: "a\r\nb" becomes "a|b". The search resumes
        // at the inserted bar, so adjacent line ends are found too.
        for (auto at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) {
            shown.replace(at, 2, "|");
        }
        std::cout << "ublaze debug: " << shown << "\n";
    });
    hardware->serviceLogger().setSink([](const tarvel::vop::vtx::logbook::Entry& entry) {
        TARVEL_LOG(info, kTag,
                   "service logbook: code " << entry.value.code << " " << text(entry.value.type) << ": "
                                            << entry.value.description);
    });
    const bool initialised = hardware->init();
    std::cout << "init " << (initialised ? "true" : "false") << std::endl;
    int result = 0;
    {
        // The inner block ends the Waiter, and with it the wait for a stop, while the hardware
        // still exists.
        Waiter waiter(process);
        if (initialised) {
            hardware->start(options.count("no-watchdog") == 0);
        } else {
            // No early return: the program goes on to print and wait as usual, and reports the
            // failure through its exit code.
            result = 1;
        }
        printBoards(*hardware);
        // The simulator streams every half second.
        bool running = waiter.sleep(std::chrono::milliseconds(1200));
        printValues(*hardware);
        if (running && initialised && switchAddress) {
            switchMainAmp(*hardware, *switchAddress);
        }
        const auto end = std::chrono::seconds(seconds > 0 ? seconds : 0);
        if (running && seconds > 0) {
            // The first 1200 ms count towards the given time: 5 seconds leave 3800 ms. For 1
            // second the rest is -200 ms and sleep returns at once. Time spent switching is not
            // subtracted.
            running = waiter.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(end) -
                                   std::chrono::milliseconds(1200));
        }
        if (running && seconds > 0) {
            // Without this request the Waiter's destructor would go on blocking after the time is
            // up.
            process.stop();
        }
        if (running && seconds <= 0 && debugEvery > 0) {
            // A sign of life of both directions of the link until SIGTERM:
            // the debug text "ping", its answers printed as they come.
            while (waiter.sleep(std::chrono::milliseconds(debugEvery))) {
                hardware->sendDirectUblazeCmd("ping");
            }
        }
        // Without a time: until SIGTERM or SIGINT.
    }
    // The connection stops before the boards go; the MicroBlaze sees the
    // link reset.
    hardware.reset();
    // Printed after the hardware is destroyed, so a script that sees this line knows the teardown
    // is over.
    std::cout << "stopped" << std::endl;
    return result;
}

} // namespace

int main(int argc, const char** argv)
{
    auto& process = tarvel::system::Process::get();
    process.addProgramOption("run-seconds", po::value<int>()->default_value(0),
                             "stop after this many seconds; 0: run until SIGTERM or SIGINT");
    process.addProgramOption("switch", po::value<std::string>(),
                             "switch the main amplifier at BUS.MODULE to standby, then to operate");
    process.addProgramOption("no-watchdog", "start without the MicroBlaze watchdog");
    process.addProgramOption("debug-every", po::value<int>()->default_value(0),
                             "without --run-seconds: send the debug text \"ping\" every this many milliseconds "
                             "and print the debug answers");
    try {
        // Held in a named local so that it outlives run(); an unnamed result would be destroyed at
        // the end of this statement.
        auto guard = process.init(argc, argv);
        // init may end the program without an error, so the exit code depends on startFailed().
        if (!process.isRunning()) {
            return process.startFailed() ? 1 : 0;
        }
        if (process.startFailed()) {
            return 1;
        }
        return run(process, process.programOptions());
    } catch (const std::exception& e) {
        TARVEL_LOG(error, kTag, "KxHwDriverDemo failed: " << e.what());
        std::cerr << "KxHwDriverDemo: " << e.what() << std::endl;
        return 1;
    }
}
