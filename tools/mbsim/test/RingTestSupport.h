#pragma once

// What the tests of the simulator on the rings share: the product's Linux
// side (ShmConnection over the simulated device) recording what it
// receives, and the simulator process in a sandbox root with a client of
// its control socket.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "SimFixture.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/SandboxRoot.h"
#include "kxsharedmemory/ShmConnection.h"

namespace kxmbsim::test {

/// A message as the Linux side received it, and on which ring.
struct Received
{
    bool ack = true;
    Message message;
};

/// The product's Linux side: a started ShmConnection (KxRootDir and
/// KxShmSimIrq must be set) whose callbacks record every message. The ack
/// callback can be held, as a consumer that does not keep up.
class LinuxSide
{
public:
    LinuxSide();
    /// Releases a held callback, then stops the connection: status 0 and a
    /// reset pulse towards the MicroBlaze.
    ~LinuxSide();
    LinuxSide(const LinuxSide&) = delete;
    LinuxSide& operator=(const LinuxSide&) = delete;

    kxsharedmemory::ShmConnection& connection() { return *m_connection; }
    /// Sends a text command on channel 4; fails the test when not sent.
    unsigned send(const std::string& text);
    unsigned sendBinary(unsigned dataType, const std::vector<std::uint8_t>& data);

    std::vector<Received> received() const;
    std::vector<Message> acks() const;
    std::vector<Message> statuses() const;
    /// The ack parts of one message number, waiting until the last part
    /// came (false when it did not within the time-out).
    bool waitForAnswer(unsigned msgCnt, std::vector<Message>& parts,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitForCount(bool ack, std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    /// The ack callback blocks (after recording its message) until
    /// released.
    void holdAcks();
    void releaseAcks();

private:
    void _record(bool ack, const kxsharedmemory::ReceivedBuffer& buffer);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Received> m_received;
    bool m_held = false;
    // Last: its receive thread calls into the members above.
    std::unique_ptr<kxsharedmemory::ShmConnection> m_connection;
};

/// The text answer of one message number joined from its parts, and the
/// check of its checksum: "OK words" when the CRC after the last blank is
/// the CRC-32 of everything before it, blank included; the whole text
/// otherwise, so that the test shows it.
std::string checkedAnswer(const std::vector<Message>& parts);

/// The simulator process (build/bin/mbsim) in a sandbox root that is
/// KxRootDir while the object lives, with KxShmSimIrq set to the path it
/// printed. The scenario is written into the root first.
class SimProcess
{
public:
    /// `scenario`: the scenario file's JSON; `images`: EEPROM image files
    /// written beside it (name, bytes).
    explicit SimProcess(const std::string& scenario,
                        const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& images = {});
    /// Stops the process with SIGTERM and expects exit code 0.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& root() const { return m_root.path(); }
    const std::string& controlSocket() const { return m_control; }
    const std::string& irqSocket() const { return m_irq; }
    kx::testing::ChildProcess& process() { return *m_process; }

    /// One control request; the answer's members. Fails the test when the
    /// socket does not answer.
    Json::Value control(const Json::Value& request) const;
    Json::Value command(const std::string& name) const;
    /// control() that fails the test unless the answer says "ok".
    Json::Value ok(const Json::Value& request) const;
    /// The ring side's state ("rings" of "state").
    Json::Value rings() const;
    /// Waits until the ring side's state satisfies `condition`.
    bool waitForRings(const std::function<bool(const Json::Value&)>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    /// The command log.
    Json::Value commandLog() const;

private:
    kx::testing::SandboxRoot m_root;
    std::string m_control;
    std::string m_irq;
    std::unique_ptr<kx::testing::ChildProcess> m_process;
};

/// A JSON request from its text; fails the test for bad JSON.
Json::Value json(const std::string& text);

/// Bytes from hexadecimal digits without blanks.
std::vector<std::uint8_t> fromHex(const std::string& hex);

/// A 4,096-byte ACB EEPROM image whose bytes differ from part to part.
std::vector<std::uint8_t> patternImage(std::size_t size);

} // namespace kxmbsim::test
