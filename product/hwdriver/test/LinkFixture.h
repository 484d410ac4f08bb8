#pragma once

// What the driver's link and client tests share: the simulated MicroBlaze
// (engine on a manual clock behind the fake connection) under a ShmUblaze,
// the captured log, and one stepped clock for every rate limit of the test
// binary.

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/MonotonicClock.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/Scenario.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "ublaze/shm/ShmUblaze.h"

namespace businesslogic::vtx::hw::test {

/// The clock of the rate limits: installed on first use and kept to the end
/// of the binary, so that it only ever moves forward and a limit opened by
/// one test cannot stay closed for the next.
businesslogic::vtx::SteppedClock& limitClock();

/// Moves the limits' clock past a minute: every once-a-minute message may
/// go out once more.
void openRateLimits();

/// A connection in front of the fake that can hand the link a message no
/// engine would send (on the calling thread). Everything else goes to the
/// fake.
class TapConnection : public kxsharedmemory::IShmConnection
{
public:
    explicit TapConnection(std::unique_ptr<kxmbsim::FakeShmConnection> fake);

    void initAck(const kxsharedmemory::ReceiveCallback& callback) override;
    void initPvAndStart(const kxsharedmemory::ReceiveCallback& callback) override;
    std::optional<unsigned int> sendCmd(const std::string& text, unsigned int channelNr) override;
    std::optional<unsigned int> sendCmdBinary(unsigned int dataType, const void* data, unsigned int dataLength,
                                              unsigned int channelNr) override;
    void stop() override;

    kxmbsim::FakeShmConnection& fake() { return *m_fake; }
    void inject(const kxsharedmemory::PayloadBytes& message);

private:
    std::unique_ptr<kxmbsim::FakeShmConnection> m_fake;
    kxsharedmemory::ReceiveCallback m_ack;
};

struct LinkOptions
{
    std::chrono::milliseconds timeout{std::chrono::seconds(5)};
    unsigned attempts = 3;
    kxmbsim::Scenario scenario{};
    ShmUblaze::Sleeper sleeper{};
    /// Puts a TapConnection between link and fake.
    bool tap = false;
    /// The board models the engine serves boards with; none: every board
    /// serves its EEPROM and fails its hardware-access commands.
    std::shared_ptr<const kxmbsim::BoardModelRegistry> models{};
    /// Receives the process-value messages on the receive thread; none:
    /// they are dropped.
    kxsharedmemory::ReceiveCallback pv{};
};

class LinkFixture : public ::testing::Test
{
public:
    /// Builds engine, connection and link and starts the connection, as the
    /// driver's root object does: link first, then the start.
    void start(LinkOptions options = {});
    void TearDown() override;

    /// The commands the engine has served, once it has served all.
    std::vector<kxmbsim::LoggedCommand> served();
    std::string logs() const { return m_logs.output(); }
    std::size_t countInLogs(const std::string& part) const;
    /// The log record that holds `part`; "" when none does.
    std::string record(const std::string& part) const;
    bool waitForLog(const std::string& part, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    /// The text command's result and answer words.
    std::pair<bool, std::list<std::string>> text(const std::string& command);

    static kxmbsim::Fault fault(kxmbsim::FaultKind kind, bool persistent = false);
    static kxmbsim::AnswerOverride textAnswer(unsigned command, const std::string& payload);
    static kxmbsim::AnswerOverride binaryAnswer(unsigned dataType, const std::vector<std::uint8_t>& bytes);

protected:
    tarvel::system::test::LoggingFixture m_logs;
    std::shared_ptr<kxmbsim::ManualClock> m_engineClock = std::make_shared<kxmbsim::ManualClock>();
    std::shared_ptr<kxmbsim::Engine> m_engine;
    kxmbsim::FakeShmConnection* m_connection = nullptr;
    TapConnection* m_tap = nullptr;
    std::unique_ptr<ShmUblaze> m_link;
};

/// Hands the ADC and GPIO records of the board at `address` from the
/// interpreter's values `adc` and `gpio` to `in` (pvAdc, pvGpio), as the
/// board collections do; the connections are kept in `guard`.
template <typename AdcValue, typename GpioValue, typename In>
void routeInput(tarvel::system::ConnectionGuard& guard, const AdcValue& adc, const GpioValue& gpio,
                const BusModule& address, In& in)
{
    auto at = [address](const auto& record) {
        return record.header.port == address.bus && record.header.addr == address.module;
    };
    guard.addConnection(adc.connect([at, &in](const auto& r) {
        if (at(r)) {
            in.pvAdc(r);
        }
    }));
    guard.addConnection(gpio.connect([at, &in](const auto& r) {
        if (at(r)) {
            in.pvGpio(r);
        }
    }));
}

/// A unit scenario of the simulator as the build copied it next to its
/// images ("unit-full", "unit-damaged").
kxmbsim::Scenario unitScenario(const std::string& name);

/// What the board tests share: the simulated MicroBlaze (engine on a manual
/// clock behind the fake connection) under a ShmUblaze, the process-value
/// interpreter fed by the connection as the driver's root object feeds it,
/// the service logger with a recording sink, and the captured log.
class BoardRig : public ::testing::Test
{
public:
    void TearDown() override { stopRig(); }

    std::string logs() const { return m_logs.output(); }
    std::size_t countInLogs(const std::string& part) const;
    /// The service-logbook entries the boards wrote.
    std::vector<tarvel::vop::vtx::logbook::Entry> entries() const;
    /// The text commands served.
    std::vector<std::string> texts();

protected:
    /// Builds engine (`options` on the rig's clock), connection and link
    /// (`timeout` per answer, `attempts` tries, retries at once: the engine
    /// answers at once or, with a fault, never) and starts the connection.
    void startRig(kxmbsim::EngineOptions options, std::chrono::milliseconds timeout, unsigned attempts = 3);
    /// The link stops the connection: no record arrives after this.
    void stopRig();

    tarvel::system::test::LoggingFixture m_logs;
    std::shared_ptr<kxmbsim::ManualClock> m_engineClock = std::make_shared<kxmbsim::ManualClock>();
    std::shared_ptr<kxmbsim::Engine> m_engine;
    kxmbsim::FakeShmConnection* m_connection = nullptr;
    kxsharedmemory::PvInterpreter m_interpreter;
    std::unique_ptr<ShmUblaze> m_link;
    tarvel::system::ConnectionGuard m_routes;
    ServiceLogger m_serviceLogger;

private:
    mutable std::mutex m_entriesMutex;
    std::vector<tarvel::vop::vtx::logbook::Entry> m_entries;
};

/// How often `part` occurs in `text`.
std::size_t countOf(const std::string& text, const std::string& part);

/// The commands the engine logged with one data type (4 hardware accesses,
/// 0 text commands), once it has handled everything sent so far.
std::vector<kxmbsim::LoggedCommand> loggedCommands(kxmbsim::Engine& engine, unsigned dataType);

/// The texts of the text commands the engine logged.
std::vector<std::string> loggedTexts(kxmbsim::Engine& engine);

/// A 37-byte hardware-access header of an amplifier module with the
/// destination byte of `bus`.`module` set, followed by `body` zero bytes.
std::vector<std::uint8_t> hwAccessRequest(unsigned bus, unsigned module, std::size_t body = 0);
/// The answer to it: the same with the module's result byte set.
std::vector<std::uint8_t> hwAccessAnswer(unsigned bus, unsigned module, std::size_t size = 37);
/// Lower-case hexadecimal CRC-32 of `text`.
std::string crcHex(const std::string& text);

} // namespace businesslogic::vtx::hw::test
