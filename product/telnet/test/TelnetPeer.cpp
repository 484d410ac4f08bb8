#include "TelnetPeer.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace businesslogic::vtx::telnet::test {

namespace {

std::string peerScript()
{
    char const* source = std::getenv("KX_SOURCE_DIR");
    if (source == nullptr) {
        throw std::runtime_error("KX_SOURCE_DIR is not set: run the test through ctest");
    }
    return std::string(source) + "/product/telnet/test/telnet_peer.py";
}

} // namespace

TelnetPeer::TelnetPeer(std::vector<std::string> const& hosts)
{
    std::vector<std::string> argv{kx::testing::ChildProcess::python(), peerScript()};
    for (auto const& host : hosts) {
        argv.push_back("--host");
        argv.push_back(host);
    }
    m_process = std::make_unique<kx::testing::ChildProcess>(argv);
    if (!m_process->waitForOutput("PORTS")) {
        throw std::runtime_error("telnet peer did not start: " + m_process->stderrText());
    }
    std::istringstream out(m_process->stdoutText());
    std::string word;
    unsigned int controlPort = 0;
    out >> word >> m_port >> controlPort;
    m_control = std::make_unique<kx::testing::LineControl>(controlPort);
}

void TelnetPeer::send(std::string const& hex)
{
    std::string const answer = command("SEND " + hex);
    if (answer != "OK") {
        throw std::runtime_error("SEND " + hex + ": " + answer);
    }
}

std::string toHex(std::vector<unsigned char> const& bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::string toHex(std::string const& bytes)
{
    return toHex(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

std::vector<std::string> localAddresses()
{
    addrinfo hints{};
    hints.ai_flags = AI_ADDRCONFIG;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    std::vector<std::string> addresses;
    if (::getaddrinfo(nullptr, "23", &hints, &list) != 0) {
        return addresses;
    }
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        char host[NI_MAXHOST] = {};
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) == 0) {
            addresses.emplace_back(host);
        }
    }
    ::freeaddrinfo(list);
    return addresses;
}

std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

} // namespace businesslogic::vtx::telnet::test
