#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "businesslogic/vtx/MinuteLimiter.h"
#include "switchControl/ISwitchControlSwitchDriver.h"
#include "switchControl/ISwitchControlSwitchDriverFactory.h"
#include "switchControl/ISwitchControlTelnetClientFactory.h"
#include "switchControl/SwitchControlDriverBase.h"
#include "switchControl/SwitchControlTelnetClient.h"

namespace businesslogic::vtx {

namespace test {
struct SwitchControlDriverAccess;
} // namespace test

/// The waits of a unit driver; the defaults are the production values,
/// tests shorten them.
struct SwitchControlDriverOptions
{
    /// An exchange waits up to answerPollCount steps of answerPollStep for
    /// its answer (10 s), per try; the answer ends the wait at once.
    std::chrono::milliseconds answerPollStep{100};
    unsigned answerPollCount = 100;
    /// The pause of the message thread after every update cycle.
    std::chrono::milliseconds cyclePause{100};
    /// The polling step of Init's waits for the message thread and the
    /// first update cycles.
    std::chrono::milliseconds startupPoll{100};
    /// The fixed wait of each request of the type-plate read.
    std::chrono::milliseconds typeplateRequestWait{100};
    /// The file with the unit's interface password for the hardware reset
    /// (a path of the system, under the root prefix). It must be readable by
    /// its owner only and be owned by root or by the process's user.
    std::string interfacePasswordFile = "/etc/velmora/switchControl/interfacePassword";
};

/// The driver of one external RF switch unit: owns its "I2c" and "TtlIo"
/// connections, the switch drivers of its up to four switches and a message
/// thread whose update cycles write the queued drive patterns to the unit's
/// I/O expanders and check them.
///
/// Threads: construction, Init and TryCreateSwCtrlSwDrv on the owner's
/// thread; Switch and PositionGet from any thread. Exchanges with the unit
/// run on the message thread after Init; PositionGet from another thread at
/// the same time would mix its answers with the cycle's. Destruction ends
/// every wait at once and may come while Init or PositionGet waits on
/// another thread; it waits for them to return.
class SwitchControlDriver final : public SwitchControlDriverBase
{
public:
    using Bytes = std::vector<unsigned char>;
    using SwitchDrivers = std::vector<std::shared_ptr<ISwitchControlSwitchDriver>>;

    static constexpr unsigned I2cPort = 1002;
    static constexpr unsigned TtlIoPort = 1003;
    static constexpr unsigned SwitchCount = 4;

    /// Creates both connections through `telnetClientFactory` (they connect
    /// in the background) and logs the unit's type plate (a failure there
    /// is logged and construction goes on). Throws what the factory throws
    /// when the address does not resolve. Both factories must outlive the
    /// driver. Blocks for the type-plate read (two request waits).
    SwitchControlDriver(ISwitchControlTelnetClientFactory const& telnetClientFactory,
                        ISwitchControlSwitchDriverFactory const& switchDriverFactory, unsigned index,
                        std::string const& ipAddress, SwitchControlDriverOptions options = {});
    /// Ends every wait, joins the message thread, closes TtlIo, then I2c.
    ~SwitchControlDriver() override;

    SwitchControlDriver(SwitchControlDriver const&) = delete;
    SwitchControlDriver& operator=(SwitchControlDriver const&) = delete;

    /// Configures both expanders, starts the message thread, sets every
    /// switch to Pos0 and waits until a cycle has run after the last of
    /// these was taken, then switches on the supply of the RF switches.
    /// Blocks for the unit's exchanges (up to 30 s each when it does not
    /// answer); returns early when the driver is being destroyed. Once per
    /// driver.
    void Init();

    /// The first switch driver with that number; empty when there is none.
    std::shared_ptr<ISwitchControlSwitchDriver> Switch(unsigned switchNo) const;
    /// The switch drivers in creation order. Not while TryCreateSwCtrlSwDrv
    /// runs.
    SwitchDrivers const& Switches() const { return m_switches; }

    /// Creates the driver of switch `switchNo` (0 to 3). True when it was
    /// created or exists with the same type and use; false, with a warning,
    /// when it exists with another (the existing driver stays), and, with an
    /// error, for a number above 3 or a type without drive patterns.
    bool TryCreateSwCtrlSwDrv(unsigned switchNo, tarvel::vop::vtx::enums::SwitchType type,
                              tarvel::vop::vtx::enums::SwitchUse use);

    unsigned PositionGet(EvaluateFunction evaluate) override;
    bool SwitchUpdate(unsigned switchNo, unsigned value, unsigned unused) override;

private:
    friend struct test::SwitchControlDriverAccess;

    struct Waker;
    class CallGuard;
    using Commanded = std::vector<std::pair<std::shared_ptr<ISwitchControlSwitchDriver>, unsigned>>;

    Bytes _MessageWrite(std::string const& name, Bytes const& frame);
    void _UnexpectedMessageLoggerSet();
    void _InitIoExpander(unsigned number, SwitchControlTelnetClient::SlaveAddresses address, Bytes const& data);
    void _NextMessageThreadStart();
    void _NextMessageThreadFunction(std::stop_token const& stop);
    void _InitSwitches();
    void _ActivatePowerForRfSwitches();
    void _SwitchesUpdate();
    bool PositionsCommanding_(unsigned word);
    bool PositionsCommandedCheck_(unsigned word);
    bool PositionsCurrentCheck_(Commanded const& commanded);
    bool _ResetHW(std::unique_ptr<ISwitchControlTelnetClient> connection);
    SwitchDrivers _SwitchesCopy() const;
    std::chrono::milliseconds _AnswerTimeout() const;
    // Waits up to `duration` for `condition`, ending early when the driver
    // is being destroyed; whoever changes the condition's state signals the
    // waker. True when the condition holds.
    bool _WaitFor(std::chrono::milliseconds duration, std::function<bool()> const& condition);

    ISwitchControlSwitchDriverFactory const& m_switchDriverFactory;
    SwitchControlDriverOptions const m_options;
    // Shared with the connections' callbacks, which may run once more after
    // they have been replaced: they must not reach into the driver.
    std::shared_ptr<Waker> const m_waker;
    std::atomic<bool> m_stopRequested{false};

    mutable std::mutex m_switchesMutex; // guards m_switches against the message thread's copy
    SwitchDrivers m_switches;

    std::mutex m_wordMutex; // guards m_switchPositionsWord
    unsigned m_switchPositionsWord = 0;

    // Update cycles begun and ended by the message thread: Init waits for a
    // cycle that began after every queue was found empty, so it never takes
    // the end of a cycle that had looked at the queues before for the
    // commanding of the last value.
    std::atomic<std::size_t> m_cyclesStarted{0};
    std::atomic<std::size_t> m_cyclesCompleted{0};
    std::atomic<bool> m_threadStarted{false};
    MinuteLimiter m_cycleExceptionLog;

    std::mutex m_callsMutex; // guards m_calls
    unsigned m_calls = 0;    // Init and PositionGet calls in progress on other threads

    std::mutex m_exchangeMutex; // held while an exchange installs its collector and writes its request
    std::unique_ptr<ISwitchControlTelnetClient> m_i2cClient;
    std::unique_ptr<ISwitchControlTelnetClient> m_ttlIoClient;
    std::jthread m_thread;
};

} // namespace businesslogic::vtx
