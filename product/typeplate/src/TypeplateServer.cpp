/*
 * Builds the type plate of a server from its firmware tables and keeps its operating counters.
 * start() runs dmidecode and dd through an exchangeable command runner, parses their output into
 * one working type plate, and publishes it before handing serial and part number to the login
 * information. The first start() also loads the counters, counts a power-up if the flag file is
 * absent, and starts an hourly timer. Each tick then publishes and stores the new hours.
 */
#include "kxtypeplate/server/TypeplateServer.h"

#include "TypeplateLog.h"

#include <kxtypeplate/HwStatistics.h>
#include <kxtypeplate/StringTypeplateFunctions.h>
#include <tarvel/system/PeriodicTimer.h>
#include <tarvel/system/RootDir.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace kxtypeplate::server {

namespace {

constexpr const char* kApplicationName = "QUILL";
constexpr const char* kDeviceCategory = "Media Operations Hub";
constexpr const char* kVirtualMachineManufacturer = "VMware, Inc.";

class SystemCommandRunner : public ICommandRunner
{
public:
    tarvel::system::ExecuteResult run(const std::string& program, const std::vector<std::string>& arguments) override
    {
        return tarvel::system::executeCommand(program, arguments);
    }
};

// O_CLOEXEC keeps the descriptor from being inherited by a program that is started meanwhile.
bool opensForReading(const std::string& systemPath)
{
    const int fd = ::open(tarvel::system::rootPath(systemPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// The order of kStatisticsDevices is the order of preference. If none can be opened, the first is
// returned all the same, so the result is never empty for lack of a readable device.
std::string chooseStatisticsDevice()
{
    for (const char* device : kStatisticsDevices) {
        if (opensForReading(device)) {
            return device;
        }
    }
    return kStatisticsDevices[0];
}

// Tab and the ASCII range from space to tilde count as printable. The parameter is unsigned so
// that bytes from 0x80 up do not turn negative and slip past the comparison.
bool isPrintable(unsigned char c)
{
    return c == '\t' || (c >= 0x20 && c <= 0x7e);
}

} // namespace

std::unique_ptr<ICommandRunner> createSystemCommandRunner()
{
    return std::make_unique<SystemCommandRunner>();
}

// Collects runs of printable bytes and puts each on its own line, dropping runs below the minimum.
// With a minimum of 4, "ab", a zero byte and "V1.20" give just "V1.20" and a newline.
std::string printableStrings(const std::string& bytes, std::size_t minimumLength)
{
    std::string result;
    std::size_t runStart = 0;
    // Goes one step past the last byte so that a run reaching the end of the input is closed and
    // added like the others.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && isPrintable(static_cast<unsigned char>(bytes[i]))) {
            continue;
        }
        if (i - runStart >= minimumLength) {
            result.append(bytes, runStart, i - runStart);
            result += '\n';
        }
        runStart = i + 1;
    }
    return result;
}

// Type 1 selects the system information table of dmidecode, type 0 below the BIOS one. The program
// path comes first because sudo is what gets run.
const std::vector<std::string>& systemInformationArguments()
{
    static const std::vector<std::string> arguments{"/usr/sbin/dmidecode", "--type", "1"};
    return arguments;
}

const std::vector<std::string>& biosInformationArguments()
{
    static const std::vector<std::string> arguments{"/usr/sbin/dmidecode", "--type", "0"};
    return arguments;
}

// With bs=1, count and skip are in bytes: 48 bytes are read from 1045888, which is 0xFF580, just
// below the 1 MiB mark. Changing bs would scale both.
const std::vector<std::string>& biosMemoryArguments()
{
    static const std::vector<std::string> arguments{"/bin/dd", "if=/dev/mem", "bs=1", "count=48", "skip=1045888"};
    return arguments;
}

const tarvel::vop::common::StringTypeplate& virtualMachineTypeplate()
{
    static const tarvel::vop::common::StringTypeplate typeplate{
        .manufacturer = kVirtualMachineManufacturer,
        .name = "RACKSERVER",
        .partNumber = "3187.6042",
        .variant = "00",
        .serialNumber = "999999",
        .productDate = "2021-01-01",
        .productIndex = "01.00",
        .hwCode = "",
        .readCode = "",
        .testInstruction = "",
        .partNumberVariant = "3187.6042.00",
        .kMat = "",
        .version = "",
    };
    return typeplate;
}

TypeplateServer::TypeplateServer() : TypeplateServer(TypeplateServerOptions{}) {}

// m_statistics is built from the member m_statisticsDevice, as the option has been moved from by
// then. Members are initialised in declaration order, so the device must be declared first.
TypeplateServer::TypeplateServer(TypeplateServerOptions options)
    : Typeplate(kApplicationName, kDeviceCategory),
      m_runner(options.runner ? std::move(options.runner)
                              : std::shared_ptr<ICommandRunner>(createSystemCommandRunner())),
      m_timerFactory(std::move(options.timerFactory)),
      m_statisticsDevice(options.statisticsDevice.empty() ? chooseStatisticsDevice()
                                                          : std::move(options.statisticsDevice)),
      m_statistics(std::make_unique<HwStatistics>(kStatisticsMarker, m_statisticsDevice))
{
    if (!m_timerFactory) {
        m_timerFactory = [](unsigned int periodMs, std::function<void()> tick) {
            return std::make_unique<tarvel::system::PeriodicTimer>(periodMs, std::move(tick));
        };
    }
}

TypeplateServer::~TypeplateServer()
{
    // Stopped before the members go, because a tick uses m_statistics.
    m_timer.reset();
}

void TypeplateServer::start()
{
    KXTYPEPLATE_LOG(info, "Start Typeplate");
    tarvel::vop::common::StringTypeplate working;
    hwTypeplate.productDate = std::string();

    const auto system = m_runner->run(kSudoProgram, systemInformationArguments());
    // A failed command is not fatal: working stays empty and is still published.
    if (system.exitCode == 0) {
        working = getHwTypeplateFromHwString(system.stdOut);
    }
    // Replaces the whole type plate, so it has to happen before the version is filled in below.
    if (working.manufacturer == kVirtualMachineManufacturer) {
        working = virtualMachineTypeplate();
    }

    const auto bios = m_runner->run(kSudoProgram, biosInformationArguments());
    if (bios.exitCode != 0) {
        KXTYPEPLATE_LOG(error, "2: error dmidecode 0");
    } else {
        const auto memory = m_runner->run(kSudoProgram, biosMemoryArguments());
        // The dump is raw memory, so only its readable runs go to the parser. If dd fails, the
        // parser gets an empty text and works from the dmidecode output alone.
        const std::string memoryText = memory.exitCode == 0 ? printableStrings(memory.stdOut) : std::string();
        working.version = parseBIOSVersion(bios.stdOut, memoryText);
    }

    setStringTypeplate(working, hwTypeplate, false);
    Typeplate::start();
    setHwLoginInfos(working.serialNumber, working.partNumber);

    // Has to follow Typeplate::start(), which passes these signals to setSoftwareTypeplate. The
    // login information was given its own software type plate there, so clearing the signals does
    // not alter it.
    softwareSignals.serialNumber = std::string();
    softwareSignals.productIndex = std::string();
    softwareSignals.variant = std::string();

    // A repeated start() publishes the type plate again but neither reloads the counters nor
    // creates a second timer.
    if (!m_statisticsStarted) {
        m_statisticsStarted = true;
        _startStatistics();
    }
}

void TypeplateServer::_startStatistics()
{
    int hours = m_operatingHours;
    int cycles = m_powerUpCycles;
    m_statistics->fetch(hours, cycles);

    const std::string flagFile = tarvel::system::rootPath(kFirstStartFlagFile);
    // The flag file marks a power-up that is already counted: a restart that finds it leaves the
    // cycles alone. With 7 stored and no file, 8 is stored and the file created. If creating it
    // fails, the next start counts again.
    if (!std::ifstream(flagFile).is_open()) {
        ++cycles;
        m_statistics->store(hours, cycles);
        if (!std::ofstream(flagFile).is_open()) {
            KXTYPEPLATE_LOG(error, "could not create " << flagFile);
        }
    }
    m_operatingHours = hours;
    m_powerUpCycles = cycles;
    operatingHoursSignal(hours);
    powerUpCyclesSignal(cycles);

    // Comes last, so that no tick can run before the loaded counters are in place and published.
    m_timer = m_timerFactory(kHourMs, [this] { operatingHoursTick(); });
    m_timer->start(false);
}

void TypeplateServer::operatingHoursTick()
{
    // The local copy makes sure the signal and the store see the same number.
    const int hours = ++m_operatingHours;
    operatingHoursSignal(hours);
    m_statistics->store(hours, m_powerUpCycles);
}

} // namespace kxtypeplate::server
