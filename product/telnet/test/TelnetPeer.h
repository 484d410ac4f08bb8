#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kx/testing/PythonPeer.h"

namespace businesslogic::vtx::telnet::test {

/// The Python telnet server of the tests (telnet_peer.py) as a child process,
/// driven through its control port: what it sends, what it received, when it
/// drops connections or stops listening.
class TelnetPeer
{
public:
    /// Listens on every address of `hosts` on one port.
    explicit TelnetPeer(std::vector<std::string> const& hosts = {"127.0.0.1"});
    TelnetPeer(TelnetPeer const&) = delete;
    TelnetPeer& operator=(TelnetPeer const&) = delete;

    unsigned int port() const { return m_peer.ports().front(); }

    /// One control command and its answer line. Throws std::runtime_error
    /// when the peer does not answer within 10 s.
    std::string command(std::string const& line) { return m_peer.command(line); }

    /// Sends the bytes given as hexadecimal text to the current connection.
    void send(std::string const& hex);

    std::string raw() { return command("RAW"); }
    std::string data() { return command("DATA"); }
    std::string commands() { return command("CMDS"); }
    void clear() { command("CLEAR"); }
    int connections() { return std::stoi(command("CONNS")); }
    bool open() { return command("OPEN") == "1"; }

private:
    kx::testing::PythonPeer m_peer;
};

/// Hexadecimal text of bytes, as the peer writes it.
std::string toHex(std::string const& bytes);
std::string toHex(std::vector<unsigned char> const& bytes);

/// The addresses that the client's resolver gives for an empty host name, in
/// its order.
std::vector<std::string> localAddresses();

/// Threads of this process now.
std::size_t threadCount();

} // namespace businesslogic::vtx::telnet::test
