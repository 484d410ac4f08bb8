/*
 * Builds the binary read and write frames for a switch unit and carries them over a telnet
 * connection. MessageFactory only assembles bytes and touches no connection. The client object
 * owns the underlying telnet client, passes callbacks, writes and closing on to it, and adds
 * logging for the byte writes. Before connecting, the host text is adapted for IPv6 literals.
 */
#include "switchControl/SwitchControlTelnetClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "BusinessLog.h"
#include "businesslogic/vtx/telnet/AsioTelnetClientFactory.h"
#include "kxeepromdata2/helper/ByteList.h"

namespace businesslogic::vtx {

namespace {

constexpr unsigned char frameStart = 0x02;
constexpr unsigned char frameMark = 0x03;
constexpr unsigned char commandRead = 0x52;
constexpr unsigned char commandWrite = 0x57;
// Bytes of a frame after its length field, without data.
constexpr unsigned int frameOverhead = 7;

// Shares ownership of the I/O context with the telnet client's options.
telnet::AsioTelnetClientOptions optionsFor(std::shared_ptr<boost::asio::io_context> ioContext)
{
    telnet::AsioTelnetClientOptions options;
    options.ioContext = std::move(ioContext);
    // The frames and answers are binary: ESC and 255 are data bytes.
    options.binaryData = true;
    return options;
}

} // namespace

// --- Frames -------------------------------------------------------------------

void SwitchControlTelnetClient::MessageFactory::_Add(Bytes& frame, unsigned char byte)
{
    frame.push_back(byte);
}

// Writes two bytes, high byte first: 0x0123 becomes 01 23. Bits above the sixteenth are dropped
// without an error, so callers must keep lengths up to 65535.
void SwitchControlTelnetClient::MessageFactory::_AddLength(Bytes& frame, unsigned int length)
{
    _Add(frame, static_cast<unsigned char>((length >> 8U) & 0xFFU));
    _Add(frame, static_cast<unsigned char>(length & 0xFFU));
}

// Counts everything after the length field itself. The fixed 7 bytes are the mark, address, byte,
// command, the two-byte data length and the closing mark; two data bytes therefore give 9. Data
// may be at most 65528 bytes for the sum to fit.
void SwitchControlTelnetClient::MessageFactory::_AddMessageLength(Bytes& frame, unsigned int payloadLength)
{
    _AddLength(frame, payloadLength + frameOverhead);
}

// The length is written for empty data too, as 00 00. Data bytes go in unescaped, even if they
// equal a start or mark byte.
void SwitchControlTelnetClient::MessageFactory::_AddData(Bytes& frame, Bytes const& data)
{
    _AddLength(frame, static_cast<unsigned int>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
}

// The trailing length is the number of bytes asked for, not of bytes that follow, so the message
// length stays 7. A request for 2 bytes is 02 00 07 03, address, byte, 52 00 02 03: ten bytes in
// all.
SwitchControlTelnetClient::Bytes SwitchControlTelnetClient::MessageFactory::MessageRead(SlaveAddresses address,
                                                                                         unsigned char byte,
                                                                                         unsigned int length)
{
    Bytes frame;
    _Add(frame, frameStart);
    _AddMessageLength(frame, 0);
    _Add(frame, frameMark);
    _Add(frame, static_cast<unsigned char>(address));
    _Add(frame, byte);
    _Add(frame, commandRead);
    _AddLength(frame, length);
    _Add(frame, frameMark);
    return frame;
}

// Unlike in a read, the data follows its length and counts towards the message length. Two data
// bytes AA BB give 02 00 09 03, address, byte, 57 00 02 AA BB 03.
SwitchControlTelnetClient::Bytes SwitchControlTelnetClient::MessageFactory::MessageWrite(SlaveAddresses address,
                                                                                          unsigned char byte,
                                                                                          Bytes const& data)
{
    Bytes frame;
    _Add(frame, frameStart);
    _AddMessageLength(frame, static_cast<unsigned int>(data.size()));
    _Add(frame, frameMark);
    _Add(frame, static_cast<unsigned char>(address));
    _Add(frame, byte);
    _Add(frame, commandWrite);
    _AddData(frame, data);
    _Add(frame, frameMark);
    return frame;
}

// --- Connection ---------------------------------------------------------------

SwitchControlTelnetClient::SwitchControlTelnetClient(std::string const& namePrefix, std::string const& channel,
                                                     std::string const& ipAddress, unsigned int port,
                                                     std::shared_ptr<boost::asio::io_context> ioContext)
    : _client(telnet::AsioTelnetClientFactory().create(namePrefix + "." + channel, HostOf(ipAddress), port,
                                                        optionsFor(std::move(ioContext))))
{
}

// Closes again even after an explicit Close, so the underlying client has to accept a repeated
// call.
SwitchControlTelnetClient::~SwitchControlTelnetClient()
{
    Close();
}

std::string SwitchControlTelnetClient::HostOf(std::string const& ipAddress)
{
    in6_addr address{};
    // inet_pton returns 1 only for a plain IPv6 literal. Host names, IPv4 addresses and texts that
    // already carry a zone are returned unchanged.
    if (ipAddress.find('%') != std::string::npos || ::inet_pton(AF_INET6, ipAddress.c_str(), &address) != 1) {
        return ipAddress;
    }
    // Appends zone index 2, the numeric form of an interface, to every IPv6 literal without a
    // zone, whatever its scope.
    return ipAddress + "%2";
}

void SwitchControlTelnetClient::Close()
{
    _client->Close();
}

void SwitchControlTelnetClient::MessageReceivedCallbackSet(
    std::function<void(std::vector<unsigned char> const&)>&& callback)
{
    _client->MessageReceivedCallbackSet(std::move(callback));
}

std::string const& SwitchControlTelnetClient::Name() const
{
    return _client->Name();
}

void SwitchControlTelnetClient::SocketOpenedCallbackSet(std::function<void()> callback)
{
    _client->SocketOpenedCallbackSet(std::move(callback));
}

void SwitchControlTelnetClient::SocketClosedCallbackSet(std::function<void()> callback)
{
    _client->SocketClosedCallbackSet(std::move(callback));
}

// Logs the full content of the message; bytes that must not appear in the log belong in
// WriteSecret.
void SwitchControlTelnetClient::Write(std::vector<unsigned char> const& bytes)
{
    KX_BL_LOG(info, "SwitchControlTelnetClient Write " << Name() << " writing message ("
                                                       << kxeepromdata2::helper::ByteList{bytes} << ")");
    _client->Write(bytes);
}

void SwitchControlTelnetClient::WriteLine(std::string const& line)
{
    _client->WriteLine(line);
}

void SwitchControlTelnetClient::WriteSecret(std::vector<unsigned char> const& bytes)
{
    // Only the name and the byte count are logged here, so the content stays out of this log line.
    KX_BL_LOG(info, "SwitchControlTelnetClient WriteSecret " << Name() << " writing " << bytes.size() << " bytes");
    _client->WriteSecret(bytes);
}

} // namespace businesslogic::vtx
