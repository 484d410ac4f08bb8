#include "TelnetPeer.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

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

int connectControl(unsigned int port)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("control socket");
    }
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot connect to the peer's control port");
    }
    return fd;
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
    m_control = connectControl(controlPort);
}

TelnetPeer::~TelnetPeer()
{
    if (m_control >= 0) {
        ::close(m_control);
    }
}

std::string TelnetPeer::command(std::string const& line)
{
    std::string const request = line + "\n";
    if (::send(m_control, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        throw std::runtime_error("control command not sent: " + line);
    }
    while (m_pending.find('\n') == std::string::npos) {
        char buffer[4096];
        ssize_t const count = ::recv(m_control, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            throw std::runtime_error("no answer from the telnet peer to " + line);
        }
        m_pending.append(buffer, static_cast<std::size_t>(count));
    }
    std::size_t const end = m_pending.find('\n');
    std::string answer = m_pending.substr(0, end);
    m_pending.erase(0, end + 1);
    return answer;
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
