/*
 * Supports the telnet tests with a remote-controlled peer process and helpers for hex text, local
 * addresses and thread counts. Commands go to the peer as text lines with bytes in hex, the same
 * form toHex gives, so expected and reported bytes compare as strings.
 */
#include "TelnetPeer.h"

#include <filesystem>
#include <stdexcept>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace businesslogic::vtx::telnet::test {

namespace {

// Repeats the option for each host: two hosts give four arguments.
std::vector<std::string> hostArguments(std::vector<std::string> const& hosts)
{
    std::vector<std::string> args;
    for (auto const& host : hosts) {
        args.push_back("--host");
        args.push_back(host);
    }
    return args;
}

} // namespace

TelnetPeer::TelnetPeer(std::vector<std::string> const& hosts)
    : m_peer("product/telnet/test/telnet_peer.py", hostArguments(hosts))
{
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
        // High half first, so the byte 10 becomes "0a" and each byte takes exactly two digits.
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
    // getaddrinfo needs a host or a service; the port given here does not affect the addresses
    // returned.
    if (::getaddrinfo(nullptr, "23", &hints, &list) != 0) {
        // An empty result means failure, which callers must check.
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
    // Linux lists one entry here per thread of the process.
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

} // namespace businesslogic::vtx::telnet::test
