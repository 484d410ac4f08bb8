#pragma once

// Our switch unit (tools/swunitsim/swunit_peer.py) as a child process of the
// test, driven through its control port, and the connection factory that
// leads a switch unit's connections to it.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kx/testing/PythonPeer.h"
#include "switchControl/ISwitchControlTelnetClientFactory.h"

namespace businesslogic::vtx::test {

/// One record of the peer's log of its I2c connection (or, from records(),
/// of its TtlIo connection).
struct SwUnitFrame
{
    std::string conn = "i2c";         ///< "i2c" or "ttlio"
    std::vector<unsigned char> bytes; ///< the frame as received, the TtlIo data; empty for bytes that were none
    std::string device;               ///< "expander1", "expander2", "eeprom" or the address "0x50"
    std::string command;              ///< "R" or "W"
    std::string fault;                ///< the fault applied ("eeprom.R", "any"), "" for none
    std::optional<std::vector<unsigned char>> answer; ///< nullopt: not answered (yet)
    std::string bad;                  ///< bytes that were no valid frame, as hex, and why

    /// A frame's data bytes (after the count, before the closing 03).
    std::vector<unsigned char> data() const;
};

/// What the peer's devices show now.
struct SwUnitState
{
    unsigned word = 0;     ///< the output word the switches see
    unsigned contacts = 0; ///< Expander2 port 1's outside levels
    std::vector<unsigned> positions;
    bool supply = false;
};

/// The switch-unit peer. Starts in the constructor and is killed with the
/// object. Throws std::runtime_error when it does not start, and for an
/// answer "ERR ..." of the peer.
class SwUnitPeer
{
public:
    /// `scenarioJson`: EEPROM image, switches and faults as the peer's
    /// --scenario-json takes them; empty for the default unit.
    explicit SwUnitPeer(std::string const& scenarioJson = "");

    unsigned int i2cPort() const { return m_peer.ports().at(0); }
    unsigned int ttlIoPort() const { return m_peer.ports().at(1); }
    /// The port of the unit's text interface.
    unsigned int interfacePort() const { return m_peer.ports().at(2); }

    /// One control command and its answer line.
    std::string command(std::string const& line);

    /// A fault for requests of one kind ("eeprom.R", "expander2.W", "any"),
    /// as the peer's JSON: {"refuse": true}, {"silent": true, "times": 1}...
    void fault(std::string const& request, std::string const& faultJson);
    void clearFaults();

    /// Forgets the frames and TtlIo bytes received so far.
    void clear();
    std::vector<SwUnitFrame> frames();
    /// The I2c frames and TtlIo data in the order they came.
    std::vector<SwUnitFrame> records();
    std::vector<unsigned char> ttlIo();
    SwUnitState state();

    /// Sends `bytes` on the open I2c connections, outside any answer.
    void send(std::vector<unsigned char> const& bytes);
    /// The lines the unit's interface received.
    std::vector<std::string> interfaceLines();

    /// The whole EEPROM image, and its ident block's values as the peer
    /// decodes them ("name", "partNumber", "variant", "serialNumber",
    /// "hwCode", "productDate", "productIndex", "readCode", "eepromSize",
    /// "alignment", "testInstruction"), numbers in decimal.
    std::vector<unsigned char> image();
    std::map<std::string, std::string> ident();

    /// Closes the open connections (the clients reconnect).
    void drop();

private:
    kx::testing::PythonPeer m_peer;
};

/// Switch-unit connections for tests: the unit ports 1002 ("I2c") and 1003
/// ("TtlIo") lead to the given ports (the peer's), other ports stay; the
/// host is replaced when one is given (the peer listens on 127.0.0.1, and an
/// IPv6 unit address may not even resolve on a test machine). Records what
/// it created. Any thread.
class SwUnitTestTelnetClientFactory : public ISwitchControlTelnetClientFactory
{
public:
    struct Created
    {
        std::string name; ///< name prefix + "." + channel
        std::string ipAddress;
        unsigned int port = 0;
    };

    SwUnitTestTelnetClientFactory(std::map<unsigned int, unsigned int> ports,
                                  std::optional<std::string> host = "127.0.0.1");
    /// Ports 1002 and 1003 to the peer's, host 127.0.0.1.
    explicit SwUnitTestTelnetClientFactory(SwUnitPeer const& peer);

    std::unique_ptr<ISwitchControlTelnetClient> Create(std::string const& namePrefix, std::string const& channel,
                                                       std::string const& ipAddress, unsigned int port,
                                                       std::shared_ptr<boost::asio::io_context> ioContext) const override;

    /// The arguments of every Create so far, as the caller gave them.
    std::vector<Created> created() const;

private:
    std::map<unsigned int, unsigned int> const m_ports;
    std::optional<std::string> const m_host;
    mutable std::mutex m_mutex; // guards m_created
    mutable std::vector<Created> m_created;
};

/// Switch-unit connections for a system of several units: each configured
/// address added here leads to its own ports on 127.0.0.1 (a peer's, or
/// ports where nothing listens); any other address is used as it is, so a
/// name that does not resolve throws as it does in production. Records what
/// it created. Any thread.
class SwUnitsTestTelnetClientFactory : public ISwitchControlTelnetClientFactory
{
public:
    void add(std::string const& address, unsigned int i2cPort, unsigned int ttlIoPort);
    void add(std::string const& address, SwUnitPeer const& peer);

    std::unique_ptr<ISwitchControlTelnetClient> Create(std::string const& namePrefix, std::string const& channel,
                                                       std::string const& ipAddress, unsigned int port,
                                                       std::shared_ptr<boost::asio::io_context> ioContext) const override;

    /// The arguments of every Create so far, as the caller gave them.
    std::vector<SwUnitTestTelnetClientFactory::Created> created() const;

private:
    mutable std::mutex m_mutex; // guards both members
    std::map<std::string, std::map<unsigned int, unsigned int>> m_units;
    mutable std::vector<SwUnitTestTelnetClientFactory::Created> m_created;
};

} // namespace businesslogic::vtx::test
