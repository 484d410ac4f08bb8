#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "switchControl/ISwitchControlTelnetClient.h"

namespace boost::asio {
class io_context;
} // namespace boost::asio

namespace businesslogic::vtx {

/// A connection to an external RF switch unit: the telnet client of the
/// telnet library, set up for binary data, under the name
/// `namePrefix`.`channel` (the client adds ".telnet": swCtl0.I2c.telnet).
/// Threads as the telnet client's; Write may be called from any thread.
class SwitchControlTelnetClient final : public ISwitchControlTelnetClient
{
public:
    using Bytes = std::vector<unsigned char>;

    /// The unit's I2C devices behind its bridge, by slave address.
    enum class SlaveAddresses : unsigned char
    {
        Expander1 = 0x27, ///< both 8-bit ports outputs
        Expander2 = 0x23, ///< port 0 outputs, port 1 inputs (position contacts)
        Eeprom = 0x57,    ///< the unit's type plate
    };

    /// The request frames of the unit's I2C bridge. Two-byte numbers go high
    /// byte first; a length above 65535 keeps only its low 16 bits.
    class MessageFactory
    {
    public:
        MessageFactory() = delete;

        /// A request to read `length` bytes from `address`: 10 bytes.
        static Bytes MessageRead(SlaveAddresses address, unsigned char byte, unsigned int length);

        /// A request to write `data` to `address`, in this order: 10 bytes
        /// plus the data.
        static Bytes MessageWrite(SlaveAddresses address, unsigned char byte, Bytes const& data);

    private:
        static void _Add(Bytes& frame, unsigned char byte);
        static void _AddLength(Bytes& frame, unsigned int length);
        static void _AddMessageLength(Bytes& frame, unsigned int payloadLength);
        static void _AddData(Bytes& frame, Bytes const& data);
    };

    /// Resolves the host at once and connects in the background (see
    /// IAsioTelnetClient). `ioContext` empty: the connection runs its own
    /// I/O context and thread. Throws the telnet client's "resolve" error
    /// when the host does not resolve.
    SwitchControlTelnetClient(std::string const& namePrefix, std::string const& channel, std::string const& ipAddress,
                              unsigned int port, std::shared_ptr<boost::asio::io_context> ioContext);
    /// Closes the connection.
    ~SwitchControlTelnetClient() override;

    SwitchControlTelnetClient(SwitchControlTelnetClient const&) = delete;
    SwitchControlTelnetClient& operator=(SwitchControlTelnetClient const&) = delete;

    /// The host the connection resolves for a configured unit address: an
    /// IPv6 literal without a zone gets the zone "%2" (the unit hangs on the
    /// interface with index 2); an address with a zone, an IPv4 address or a
    /// name stays as it is.
    static std::string HostOf(std::string const& ipAddress);

    void Close() override;
    void MessageReceivedCallbackSet(std::function<void(std::vector<unsigned char> const&)>&& callback) override;
    std::string const& Name() const override;
    void SocketOpenedCallbackSet(std::function<void()> callback) override;
    void SocketClosedCallbackSet(std::function<void()> callback) override;
    /// Logs the bytes at info level, then sends them.
    void Write(std::vector<unsigned char> const& bytes) override;
    void WriteLine(std::string const& line) override;
    /// Logs only the count of the bytes, then sends them (see the telnet
    /// client: its own traces give counts from then on).
    void WriteSecret(std::vector<unsigned char> const& bytes) override;

private:
    std::unique_ptr<telnet::IAsioTelnetClient> const _client;
};

} // namespace businesslogic::vtx
