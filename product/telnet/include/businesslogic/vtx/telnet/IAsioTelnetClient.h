#pragma once

#include <functional>
#include <string>
#include <vector>

namespace businesslogic::vtx::telnet {

/// A telnet client of one TCP host and port, as the external RF switch and
/// the external amplifier drivers use it.
///
/// The client owns a thread that runs its I/O; every callback runs on that
/// thread. It connects through the endpoints that the host name resolved to,
/// in order, answers the peer's option negotiation by a fixed policy (it
/// refuses terminal type, window size, terminal speed, X display location and
/// environment options and agrees to everything else) and hands the peer's
/// data bytes to the message callback. When an open connection fails (the
/// peer closing it included) the closed callback runs and the client connects
/// again from the first endpoint; once every endpoint of such a pass has
/// failed it gives up for good and its thread ends: create a new client to
/// try again.
///
/// No callback at all comes when the first connection cannot be made on any
/// endpoint: callers that wait for the opened callback need a time-out of
/// their own.
///
/// Threads: Write and WriteLine may be called from any thread, the client's
/// own included. The callbacks may be replaced from any thread at any time;
/// give the first ones at creation (AsioTelnetClientOptions), or the first
/// connection may open before they are set. Callbacks must not throw and must
/// not call Close.
class IAsioTelnetClient
{
public:
    /// Closes the client (see Close).
    virtual ~IAsioTelnetClient() = default;

    /// Drops the message and closed callbacks (no further call of them once
    /// Close returns), stops the I/O context and joins the client's thread;
    /// the socket is closed at the latest when the client is destroyed.
    /// Blocks until a callback in progress has returned. Must be called from
    /// a thread other than the client's I/O thread (it joins that thread),
    /// and not from two threads at once. A context shared with other clients
    /// stops for all of them.
    virtual void Close() = 0;

    /// Called with the data bytes of one read from the peer, in order, without
    /// telnet commands and, unless the client takes binary data
    /// (AsioTelnetClientOptions::binaryData), escape sequences (ESC and the
    /// byte after it); an escaped 255 (IAC IAC) arrives as one byte 255. A
    /// peer's line may come split over several calls and several lines in
    /// one: no line splitting.
    virtual void MessageReceivedCallbackSet(
        std::function<void(std::vector<unsigned char> const&)>&& callback) = 0;

    /// The name given at creation followed by ".telnet"; every log line of the
    /// client begins with it.
    virtual std::string const& Name() const = 0;

    /// Called each time a connection has opened.
    virtual void SocketOpenedCallbackSet(std::function<void()> callback) = 0;

    /// Called each time an open connection has ended, just before the client
    /// connects again.
    virtual void SocketClosedCallbackSet(std::function<void()> callback) = 0;

    /// Queues `bytes` for the peer and returns at once. Bytes queued while no
    /// connection is open go out once one has opened. Sent as they are: line
    /// endings are not converted, and a data byte 255 is doubled only when
    /// the client takes binary data (AsioTelnetClientOptions::binaryData).
    virtual void Write(std::vector<unsigned char> const& bytes) = 0;

    /// Write of the line's characters followed by one line feed (no carriage
    /// return).
    virtual void WriteLine(std::string const& line) = 0;

    /// Write of bytes that must never reach the log (a password). From the
    /// first such write on, the client's traces of written and received data
    /// give byte counts only, for as long as the client lives: a peer may
    /// echo the secret, and a line written later may quote it.
    virtual void WriteSecret(std::vector<unsigned char> const& bytes) = 0;
};

} // namespace businesslogic::vtx::telnet
