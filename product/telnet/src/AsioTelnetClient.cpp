/*
 * Keeps one TCP connection going on a strand: connecting, reading and writing are chains of
 * handlers, each starting the next, run by the thread that the constructor starts. Received bytes
 * are split into telnet commands, answered through the same queue that the callers' writes use,
 * and data for the message callback. Writes from other threads are posted to the strand, while the
 * callbacks are guarded by a mutex. A failed read or write closes the socket and connects again.
 * Each close raises _session, by which handlers of an earlier connection know that they are out of
 * date.
 */
#include "AsioTelnetClient.h"

#include <algorithm>
#include <iomanip>
#include <iterator>
#include <sstream>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include "tarvel/system/Log.h"

namespace businesslogic::vtx::telnet {

namespace {

constexpr char const* logTag = "libKxVTxTelnet";

// Telnet bytes (RFC 854) and the escape that starts the peer's terminal
// sequences.
constexpr unsigned char IAC = 255;
constexpr unsigned char DONT = 254;
constexpr unsigned char DO = 253;
constexpr unsigned char WONT = 252;
constexpr unsigned char WILL = 251;
constexpr unsigned char ESC = 27;

// Options the client refuses: terminal type, window size, terminal speed,
// X display location, environment and new environment. It has none of them
// to offer.
bool refusedOption(unsigned char option)
{
    switch (option) {
    case 24:
    case 31:
    case 32:
    case 35:
    case 36:
    case 39:
        return true;
    default:
        return false;
    }
}

template <typename Iterator>
std::string hexTrace(Iterator begin, Iterator end)
{
    std::ostringstream os;
    // The hex and fill settings persist but the width holds for one output only, so the loop sets
    // it for each byte. Bytes 10 and 255 give 0x0aff; an empty range gives 0x alone.
    os << "0x" << std::hex << std::setfill('0');
    for (auto it = begin; it != end; ++it) {
        os << std::setw(2) << static_cast<unsigned int>(*it);
    }
    return os.str();
}

constexpr unsigned int highestPort = 65535;

// Calls a copy of the callback taken under the lock, so that the callback
// itself may replace callbacks; Close joins the thread, so none runs after
// Close returns.
template <typename Callback, typename... Args>
void callCopy(std::mutex& mutex, Callback const& stored, Args const&... args)
{
    Callback callback;
    {
        std::lock_guard lock(mutex);
        callback = stored;
    }
    // Calling an empty std::function would throw std::bad_function_call.
    if (callback) {
        callback(args...);
    }
}

} // namespace

AsioTelnetClient::AsioTelnetClient(std::string const& name, std::string const& host, unsigned int port,
                                   AsioTelnetClientOptions const& options)
    : _name(name + ".telnet"),
      _ioService(options.ioContext ? options.ioContext : std::make_shared<boost::asio::io_context>()),
      _strand(boost::asio::make_strand(*_ioService)),
      _resolver(_strand),
      _socket(_strand),
      _restartTimer(_strand),
      _shortConnectionPause(options.shortConnectionPause),
      _binaryData(options.binaryData),
      _messageReceivedCallback(options.messageReceived),
      _socketOpenedCallback(options.socketOpened),
      _socketClosedCallback(options.socketClosed)
{
    // The resolver would take a larger number modulo 65536 and connect to
    // some other port.
    if (port > highestPort) {
        // The same exception type and text as for a name that does not resolve, so callers need
        // one handler for both.
        throw boost::system::system_error(boost::asio::error::service_not_found, "resolve");
    }
    // Blocks the caller until the name is resolved and throws on failure, before any thread
    // exists. On success the list is not empty, which _ConnectStart relies on.
    _endpoints = _resolver.resolve(host, std::to_string(port), tcp::resolver::address_configured);
    // Posted before the thread starts: run returns at once on a context that has no work.
    boost::asio::post(_strand, [this] { _ConnectStart(_endpoints.begin()); });
    _thread = std::thread([this] { _ioService->run(); });
}

// Close joins the thread before the members go, since its handlers use them. An earlier Close does
// no harm: this one finds the context stopped and the thread no longer joinable.
AsioTelnetClient::~AsioTelnetClient()
{
    TARVEL_LOG(info, logTag, _name << " ~AsioTelnetClient()...");
    Close();
    TARVEL_LOG(info, logTag, _name << " ~AsioTelnetClient DONE");
}

void AsioTelnetClient::Close()
{
    {
        std::lock_guard lock(_callbackMutex);
        _messageReceivedCallback = nullptr;
        _socketClosedCallback = nullptr;
    }
    if (!_ioService->stopped()) {
        TARVEL_LOG(info, logTag, _name << " Close Stop '_ioService'");
        // The thread leaves run after the handler in progress; handlers still queued stay
        // unexecuted.
        _ioService->stop();
    }
    // Runs only if the context runs again; the closed callback is gone then.
    boost::asio::post(_strand, [this] { _Close(); });
    if (_thread.joinable()) {
        TARVEL_LOG(info, logTag, _name << " Close Join '_thread'");
        _thread.join();
    }
}

void AsioTelnetClient::MessageReceivedCallbackSet(std::function<void(std::vector<unsigned char> const&)>&& callback)
{
    std::lock_guard lock(_callbackMutex);
    _messageReceivedCallback = std::move(callback);
}

std::string const& AsioTelnetClient::Name() const
{
    return _name;
}

void AsioTelnetClient::SocketOpenedCallbackSet(std::function<void()> callback)
{
    std::lock_guard lock(_callbackMutex);
    _socketOpenedCallback = std::move(callback);
}

void AsioTelnetClient::SocketClosedCallbackSet(std::function<void()> callback)
{
    std::lock_guard lock(_callbackMutex);
    _socketClosedCallback = std::move(callback);
}

// For binary data each 255 is doubled, so 1 255 2 is queued as 1 255 255 2. Otherwise the bytes
// are queued unchanged.
void AsioTelnetClient::Write(std::vector<unsigned char> const& bytes)
{
    if (!_binaryData) {
        _Queue(bytes);
        return;
    }
    Bytes escaped;
    escaped.reserve(bytes.size() + static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), IAC)));
    for (unsigned char const byte : bytes) {
        escaped.push_back(byte);
        if (byte == IAC) {
            escaped.push_back(IAC);
        }
    }
    _Queue(std::move(escaped));
}

void AsioTelnetClient::WriteLine(std::string const& line)
{
    if (_secretWritten.load(std::memory_order_relaxed)) {
        TARVEL_LOG(debug, logTag, _name << " WriteLine (" << line.size() << " characters)");
    } else {
        // The full text reaches the log here, so a secret has to go through WriteSecret and not
        // through this method.
        TARVEL_LOG(debug, logTag, _name << " WriteLine '" << line << "'");
    }
    Bytes bytes(line.begin(), line.end());
    bytes.push_back('\n');
    Write(bytes);
}

void AsioTelnetClient::WriteSecret(std::vector<unsigned char> const& bytes)
{
    // Before the bytes are queued: the write trace runs on the client's
    // thread and must already see the flag.
    _secretWritten.store(true, std::memory_order_relaxed);
    Write(bytes);
}

// Bytes 1, 2 and 3 are traced as 0x010203, or as "3 bytes" once a secret has been written. Nothing
// here sets the flag back.
template <typename Iterator>
std::string AsioTelnetClient::_DataTrace(Iterator begin, Iterator end) const
{
    if (_secretWritten.load(std::memory_order_relaxed)) {
        return std::to_string(std::distance(begin, end)) + " bytes";
    }
    return hexTrace(begin, end);
}

// --- Connecting ---------------------------------------------------------------

void AsioTelnetClient::_ConnectStart(EndpointIterator next)
{
    // Needs a valid iterator, not the end. The handler receives the one after it, so that a
    // failure can go on with the following endpoint.
    tcp::endpoint const endpoint = next->endpoint();
    ++next;
    _socket.async_connect(endpoint, [this, next, session = _session](boost::system::error_code const& error) {
        _ConnectComplete(error, next, session);
    });
}

void AsioTelnetClient::_ConnectComplete(boost::system::error_code const& error, EndpointIterator next,
                                        std::uint64_t session)
{
    // The attempt belongs to a connection round that _Close has ended since; going on would
    // disturb the newer one.
    if (session != _session) {
        return;
    }
    if (!error) {
        _connected = true;
        _openedAt = std::chrono::steady_clock::now();
        // Runs before the first read is started, so the opened callback comes before any message
        // of this connection. A Write made inside it is posted and handled after this handler.
        callCopy(_callbackMutex, _socketOpenedCallback);
        _ReadStart();
        // Sends what was queued while no connection was open. If a write of the previous
        // connection has not completed yet, _writing is still set and its _WriteComplete sends
        // these bytes instead.
        if (!_writing && !_writeQueue.empty()) {
            _WriteStart();
        }
        return;
    }
    TARVEL_LOG(error, logTag, _name << " _ConnectComplete(" << error.to_string() << ")");
    // Reopened for the next endpoint's protocol; a failing close changes
    // nothing for the next attempt.
    boost::system::error_code ignored;
    _socket.close(ignored);
    // After the last endpoint nothing new is started, so a context without other work runs out and
    // the thread ends.
    if (next != _endpoints.end()) {
        _ConnectStart(next);
    }
}

// --- Reading ------------------------------------------------------------------

void AsioTelnetClient::_ReadStart()
{
    // The buffer is a member because it must live until the handler runs. One read is under way at
    // a time: the next starts only when _ReadComplete has dealt with this one.
    _socket.async_read_some(boost::asio::buffer(_readBuffer),
                            [this, session = _session](boost::system::error_code const& error, std::size_t count) {
                                _ReadComplete(error, count, session);
                            });
}

void AsioTelnetClient::_ReadComplete(boost::system::error_code const& error, std::size_t count,
                                     std::uint64_t session)
{
    // Returns without starting a read, since the newer connection starts its own.
    if (session != _session) {
        return;
    }
    if (error) {
        TARVEL_LOG(error, logTag, _name << " _ReadComplete FAILED - " << error.to_string());
        _TryRestart();
        return;
    }

    // A command cut off by the end of the previous read is put in front of the new bytes. If one
    // read ends with 255 253 and the next begins with 24, the command 255 253 24 is seen whole.
    Bytes sequence;
    sequence.swap(_pendingCommand);
    sequence.insert(sequence.end(), _readBuffer.begin(), _readBuffer.begin() + static_cast<std::ptrdiff_t>(count));

    Bytes message;
    std::size_t index = 0;
    while (index < sequence.size()) {
        unsigned char const byte = sequence[index];
        std::size_t const remaining = sequence.size() - index;
        if (byte == IAC) {
            // The length is tested first, so the byte after IAC is read only if it has arrived.
            // For example, 65 255 255 66 255 gives the message 65 255 66 and keeps the last 255
            // for the next read.
            if (remaining >= 2 && sequence[index + 1] == IAC) {
                // The escaped data byte 255.
                message.push_back(IAC);
                index += 2;
            } else if (remaining < 3) {
                // A lone IAC may begin an escaped 255 or a command, and a command needs its third
                // byte, so both wait for more data.
                _pendingCommand.assign(sequence.begin() + static_cast<std::ptrdiff_t>(index), sequence.end());
                break;
            } else {
                _HandleCommand(&sequence[index]);
                index += 3;
            }
        } else if (byte == ESC && !_binaryData) {
            // The peer's terminal sequence: ESC and the byte after it.
            index += 2;
        } else {
            message.push_back(byte);
            ++index;
        }
    }

    TARVEL_LOG(debug, logTag, _name << " _ReadComplete '" << _DataTrace(message.begin(), message.end()) << "' received");
    // A read that held only commands does not reach the callback.
    if (!message.empty()) {
        callCopy(_callbackMutex, _messageReceivedCallback, message);
    }
    // Started after the callback has returned, so messages arrive one at a time and a slow
    // callback delays reading.
    _ReadStart();
}

// --- Negotiation --------------------------------------------------------------

void AsioTelnetClient::_HandleCommand(unsigned char const* command)
{
    // The caller has checked that three bytes are there: IAC, the code and the option.
    unsigned char const code = command[1];
    unsigned char const option = command[2];
    if (code == DO || code == DONT) {
        _RespondToRequest(code, option);
    } else if (code == WILL || code == WONT) {
        _RespondToStatement(code, option);
    } else {
        TARVEL_LOG(error, logTag,
                   _name << " _HandleCommand Unknown code (0x" << std::hex
                         << static_cast<unsigned int>(option) << ")");
    }
}

void AsioTelnetClient::_RespondToRequest(unsigned char command, unsigned char option)
{
    // DO 1 is answered with WILL 1, while DO 24, a refused option, gets WONT 24. DONT is always
    // answered with WONT.
    unsigned char const answer = command == DO && !refusedOption(option) ? WILL : WONT;
    _Queue({IAC, answer, option});
}

void AsioTelnetClient::_RespondToStatement(unsigned char command, unsigned char option)
{
    // Whatever the peer offers is accepted: WILL 1 gets DO 1. WONT is confirmed with DONT.
    _Queue({IAC, command == WILL ? DO : DONT, option});
}

// --- Writing ------------------------------------------------------------------

// The bytes as they go on the wire: the answers to the peer's commands come
// here directly, since their IAC must not be escaped as data.
void AsioTelnetClient::_Queue(Bytes bytes)
{
    // The handler owns its bytes, because the caller's may be gone when it runs. Posting also
    // means that a Write from inside a callback never enters the write code in the middle of
    // another handler.
    boost::asio::post(_strand, [this, bytes = std::move(bytes)] { _Write(bytes); });
}

void AsioTelnetClient::_Write(Bytes const& bytes)
{
    if (bytes.empty()) {
        return;
    }
    _writeQueue.insert(_writeQueue.end(), bytes.begin(), bytes.end());
    // Without a connection the bytes wait: a write on a socket that is not
    // connected would fail and restart, cancelling the attempt under way.
    if (!_writing && _connected) {
        _WriteStart();
    }
}

void AsioTelnetClient::_WriteStart()
{
    // The bytes being sent must not move or change until the handler runs, so they leave the
    // queue, and later ones gather there. Everything waiting goes out in one write.
    _writeInProgress.assign(_writeQueue.begin(), _writeQueue.end());
    _writeQueue.clear();
    // Set until _WriteComplete, because overlapping async_write calls on one socket could mix
    // their bytes.
    _writing = true;
    TARVEL_LOG(debug, logTag,
               _name << " _WriteStart '" << _DataTrace(_writeInProgress.begin(), _writeInProgress.end()) << "' write");
    boost::asio::async_write(_socket, boost::asio::buffer(_writeInProgress),
                             [this, session = _session](boost::system::error_code const& error, std::size_t) {
                                 _WriteComplete(error, session);
                             });
}

void AsioTelnetClient::_WriteComplete(boost::system::error_code const& error, std::uint64_t session)
{
    // Cleared before the session is looked at: a late completion of an earlier connection must
    // release the flag too, or nothing would be sent again.
    _writing = false;
    _writeInProgress.clear();
    // A write of an earlier session failed with its connection, which has
    // been reported and restarted already; its bytes are dropped.
    if (error && session == _session) {
        TARVEL_LOG(error, logTag, _name << " _WriteComplete FAILED - " << error.to_string());
        _TryRestart();
        return;
    }
    // While reconnecting the bytes stay queued and _ConnectComplete sends them.
    if (_connected && !_writeQueue.empty()) {
        _WriteStart();
    }
}

// --- Restart and close --------------------------------------------------------

void AsioTelnetClient::_TryRestart()
{
    auto const lasted = std::chrono::steady_clock::now() - _openedAt;
    // Raises _session, so the timer handler below captures the number of the new round.
    _Close();
    TARVEL_LOG(info, logTag, _name << " _TryRestart IO-Service...");
    // With the default of 1000 ms, a connection that lasted 200 ms is followed by a full 1000 ms
    // wait, not the remaining 800. One that lasted 1000 ms or more reconnects at once, and a pause
    // of 0 never waits.
    if (lasted < _shortConnectionPause) {
        _restartTimer.expires_after(_shortConnectionPause);
        _restartTimer.async_wait([this, session = _session](boost::system::error_code const& error) {
            // A cancelled timer reports an error, and a changed session means that another close
            // came in between; neither may start a connection.
            if (!error && session == _session) {
                _ConnectStart(_endpoints.begin());
            }
        });
        return;
    }
    _ConnectStart(_endpoints.begin());
}

void AsioTelnetClient::_Close()
{
    if (_socket.is_open()) {
        try {
            // Operations still pending on the socket end with an error. Their handlers run later,
            // find the raised session number and do not restart a second time.
            _socket.close();
        } catch (std::exception const&) {
            TARVEL_LOG(error, logTag, _name << " _Close Exception occurred during closing socket.");
        }
    }
    _connected = false;
    ++_session;
    // Last, so the callback runs when the state already says disconnected, and before _TryRestart
    // starts the next attempt.
    callCopy(_callbackMutex, _socketClosedCallback);
}

// --- Factory ------------------------------------------------------------------

std::unique_ptr<IAsioTelnetClient> AsioTelnetClientFactory::create(std::string const& name, std::string const& host,
                                                                   unsigned int port,
                                                                   AsioTelnetClientOptions const& options) const
{
    return std::make_unique<AsioTelnetClient>(name, host, port, options);
}

} // namespace businesslogic::vtx::telnet
