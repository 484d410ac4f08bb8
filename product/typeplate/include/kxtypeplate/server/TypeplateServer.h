#pragma once

#include <TarvelVop/converter/common/StringTypeplate.h>
#include <kxtypeplate/StringTypeplateSignals.h>
#include <kxtypeplate/Typeplate.h>
#include <tarvel/system/ExecuteCommand.h>
#include <tarvel/system/Signals.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::system {
class PeriodicTimer;
}

namespace kxtypeplate {
class HwStatistics;
}

namespace kxtypeplate::server {

/// Runs a program with an argument vector, never through a shell, and
/// waits for its end. The seam through which the server type plate asks the
/// PC for its system information; tests substitute a recording runner.
class ICommandRunner
{
public:
    virtual ~ICommandRunner() = default;
    /// May be called from any thread.
    virtual tarvel::system::ExecuteResult run(const std::string& program,
                                              const std::vector<std::string>& arguments) = 0;
};

/// tarvel::system::executeCommand.
std::unique_ptr<ICommandRunner> createSystemCommandRunner();

/// The printable strings of `bytes` as the `strings` tool prints them: every
/// run of at least `minimumLength` characters that are printable ASCII or
/// tab, each followed by a line feed.
std::string printableStrings(const std::string& bytes, std::size_t minimumLength = 4);

/// The programs and argument vectors the server type plate runs. The sudo
/// rule of the service user allows exactly these three lines and nothing
/// more (see sudoers/kx-typeplate-server beside this library):
///   /usr/sbin/dmidecode --type 1
///   /usr/sbin/dmidecode --type 0
///   /bin/dd if=/dev/mem bs=1 count=48 skip=1045888
inline constexpr const char* kSudoProgram = "/usr/bin/sudo";
const std::vector<std::string>& systemInformationArguments();
const std::vector<std::string>& biosInformationArguments();
/// 48 bytes of physical memory at 1045888 (0xFF580), where the BIOS keeps
/// its revision text.
const std::vector<std::string>& biosMemoryArguments();

/// The hardware type plate used on a virtual machine whose system
/// information names the manufacturer "VMware, Inc.".
const tarvel::vop::common::StringTypeplate& virtualMachineTypeplate();

/// The devices tried, in this order, for the statistics record when none
/// is configured; the first is taken when neither opens.
inline constexpr const char* kStatisticsDevices[] = {"/dev/sda3", "/dev/nvme0n1p3"};
inline constexpr const char* kStatisticsMarker = "SDA3";
/// Marks that the current boot has been counted; /tmp is emptied at boot.
inline constexpr const char* kFirstStartFlagFile = "/tmp/typeplate_first_start.flag";
inline constexpr unsigned int kHourMs = 3600000;

struct TypeplateServerOptions
{
    /// Empty: the system runner.
    std::shared_ptr<ICommandRunner> runner;
    /// Absolute system path of the statistics partition (opened under the
    /// root prefix); empty: the first of kStatisticsDevices that opens.
    std::string statisticsDevice;
    /// Creates the hourly timer; empty: a tarvel::system::PeriodicTimer.
    std::function<std::unique_ptr<tarvel::system::PeriodicTimer>(unsigned int periodMs, std::function<void()> tick)>
        timerFactory;
};

/// The type plate of a PC-based server device ("QUILL", "Media Operations
/// Hub"): its hardware type plate from the PC's system information and BIOS,
/// and operating hours and power-up cycles in a record on a disk partition.
///
/// Threads: build, start and destroy on one thread; the hourly tick runs on
/// the timer's thread. The statistics part of start runs once and creates
/// the timer last, so the tick never meets start's use of the counters.
class TypeplateServer : public Typeplate
{
public:
    TypeplateServer();
    explicit TypeplateServer(TypeplateServerOptions options);
    /// Stops the hourly timer before the statistics record goes.
    ~TypeplateServer() override;

    /// Publishes the hardware and software type plates and the hardware
    /// login information; the first call also fetches the statistics, counts
    /// the power-up of a new boot, signals both counters and starts the
    /// hourly timer. A failing command or statistics device is logged and
    /// leaves defaults; nothing of it throws.
    void start() override;

    /// One more operating hour: signalled and stored with both counters.
    void operatingHoursTick();

    /// The statistics partition in use (a system path).
    const std::string& statisticsDevice() const { return m_statisticsDevice; }
    /// −1 until the statistics were fetched from a device that opened.
    int operatingHours() const { return m_operatingHours; }
    int powerUpCycles() const { return m_powerUpCycles; }

    StringTypeplateSignals hwTypeplate;
    tarvel::system::signals::signal<int> operatingHoursSignal;
    tarvel::system::signals::signal<int> powerUpCyclesSignal;

private:
    void _startStatistics();

    std::shared_ptr<ICommandRunner> m_runner;
    std::function<std::unique_ptr<tarvel::system::PeriodicTimer>(unsigned int, std::function<void()>)> m_timerFactory;
    std::string m_statisticsDevice;
    // Written by start (once, before the timer exists) and by the tick.
    std::atomic<int> m_operatingHours{-1};
    std::atomic<int> m_powerUpCycles{0};
    bool m_statisticsStarted = false;
    std::unique_ptr<HwStatistics> m_statistics;
    // Declared last: destroyed first, so no tick runs once the record goes.
    std::unique_ptr<tarvel::system::PeriodicTimer> m_timer;
};

} // namespace kxtypeplate::server
