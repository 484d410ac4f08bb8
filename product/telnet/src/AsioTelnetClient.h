#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "businesslogic/vtx/telnet/AsioTelnetClientFactory.h"
#include "businesslogic/vtx/telnet/IAsioTelnetClient.h"

namespace businesslogic::vtx::telnet {

/// The telnet client on Boost.Asio. Every private step runs on the client's
/// strand of the I/O context, so the state below needs no lock even when
/// several threads run a shared context; only the callbacks, which callers
/// set from their own threads, are locked.
class AsioTelnetClient final : public IAsioTelnetClient
{
public:
    AsioTelnetClient(std::string const& name, std::string const& host, unsigned int port,
                     AsioTelnetClientOptions const& options);
    ~AsioTelnetClient() override;

    AsioTelnetClient(AsioTelnetClient const&) = delete;
    AsioTelnetClient& operator=(AsioTelnetClient const&) = delete;

    void Close() override;
    void MessageReceivedCallbackSet(std::function<void(std::vector<unsigned char> const&)>&& callback) override;
    std::string const& Name() const override;
    void SocketOpenedCallbackSet(std::function<void()> callback) override;
    void SocketClosedCallbackSet(std::function<void()> callback) override;
    void Write(std::vector<unsigned char> const& bytes) override;
    void WriteLine(std::string const& line) override;
    void WriteSecret(std::vector<unsigned char> const& bytes) override;

private:
    using tcp = boost::asio::ip::tcp;
    using Bytes = std::vector<unsigned char>;
    using EndpointIterator = tcp::resolver::results_type::const_iterator;
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    void _ConnectStart(EndpointIterator next);
    void _ConnectComplete(boost::system::error_code const& error, EndpointIterator next, std::uint64_t session);
    void _ReadStart();
    void _ReadComplete(boost::system::error_code const& error, std::size_t count, std::uint64_t session);
    void _HandleCommand(unsigned char const* command);
    void _RespondToRequest(unsigned char command, unsigned char option);
    void _RespondToStatement(unsigned char command, unsigned char option);
    void _Queue(Bytes bytes);
    void _Write(Bytes const& bytes);
    void _WriteStart();
    void _WriteComplete(boost::system::error_code const& error, std::uint64_t session);
    void _TryRestart();
    void _Close();
    /// The data bytes for a trace line: hex, or only their count once a
    /// secret was written.
    template <typename Iterator>
    std::string _DataTrace(Iterator begin, Iterator end) const;

    std::string const _name;
    std::shared_ptr<boost::asio::io_context> _ioService;
    Strand _strand;
    tcp::resolver _resolver;
    tcp::resolver::results_type _endpoints;
    std::thread _thread;
    tcp::socket _socket;
    boost::asio::steady_timer _restartTimer;
    std::chrono::milliseconds const _shortConnectionPause;
    bool const _binaryData;
    // Set before a secret is queued and never cleared; read by the traces on
    // any thread. Relaxed: it orders nothing else.
    std::atomic<bool> _secretWritten{false};
    std::array<unsigned char, 512> _readBuffer{};
    std::deque<unsigned char> _writeQueue;
    Bytes _writeInProgress;
    bool _writing = false;
    Bytes _pendingCommand;

    // Each connection attempt runs in a session; closing the socket starts a
    // new one. Completions of an earlier session (a connect, read or write
    // cancelled by the close) are stale and change nothing, so one broken
    // connection gives one closed callback and one restart.
    std::uint64_t _session = 0;
    bool _connected = false;
    std::chrono::steady_clock::time_point _openedAt;

    std::mutex _callbackMutex; // guards the three callbacks
    std::function<void(std::vector<unsigned char> const&)> _messageReceivedCallback;
    std::function<void()> _socketOpenedCallback;
    std::function<void()> _socketClosedCallback;
};

} // namespace businesslogic::vtx::telnet
