/*
 * Exchanges single lines with a peer over a blocking TCP socket that the constructor connects.
 * command() sends a request, then receives until m_pending holds a line feed, and keeps what
 * follows for the next call. Answers are matched to requests by order alone, so an extra line from
 * the peer would be taken as the next answer.
 */
#include "kx/testing/LineControl.h"

#include <cstdint>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kx::testing {

LineControl::LineControl(unsigned int port, std::chrono::seconds answerTimeout)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0) {
        throw std::runtime_error("control socket");
    }
    // This limits each recv(), not the whole answer; 0 seconds would mean waiting without limit.
    timeval timeout{static_cast<time_t>(answerTimeout.count()), 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(m_fd);
        throw std::runtime_error("cannot connect to the control port " + std::to_string(port));
    }
}

LineControl::~LineControl()
{
    ::close(m_fd);
}

std::string LineControl::command(const std::string& line)
{
    const std::string request = line + "\n";
    if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        throw std::runtime_error("control command not sent: " + line);
    }
    while (m_pending.find('\n') == std::string::npos) {
        char buffer[4096];
        const ssize_t count = ::recv(m_fd, buffer, sizeof(buffer), 0);
        // Zero means the peer closed the connection, a negative count a failed or timed-out
        // recv().
        if (count <= 0) {
            throw std::runtime_error("no answer from the peer to " + line);
        }
        m_pending.append(buffer, static_cast<std::size_t>(count));
    }
    const std::size_t end = m_pending.find('\n');
    std::string answer = m_pending.substr(0, end);
    // The line feed goes too: "ok\nmo" returns "ok" and leaves "mo".
    m_pending.erase(0, end + 1);
    return answer;
}

} // namespace kx::testing
