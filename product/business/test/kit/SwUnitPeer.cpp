/*
 * Drives a separate peer program that simulates a switch unit, and leads telnet clients to it. The
 * SwUnitPeer methods send one text command each through command(), which throws on an error
 * answer, and turn the JSON or hex reply into plain structures. The two factories create real
 * SwitchControlTelnetClient objects but replace the target port, and where set the host, so that
 * the code under test can keep its usual addresses. They also note the target that was asked for.
 */
#include "kit/SwUnitPeer.h"

#include <sstream>
#include <stdexcept>

#include <json/json.h>

#include "switchControl/SwitchControlTelnetClient.h"

namespace businesslogic::vtx::test {

namespace {

// The ports the code under test asks for; the factories use them as keys to find the peer's actual
// ports.
constexpr unsigned int unitI2cPort = 1002;
constexpr unsigned int unitTtlIoPort = 1003;

std::vector<unsigned char> fromHex(std::string const& hex)
{
    std::vector<unsigned char> bytes;
    // Takes two digits per byte, so "0a1f" gives 10 and 31. A single digit left at the end is
    // ignored, and std::stoi throws if a pair does not start with a hex digit.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

Json::Value parseJson(std::string const& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &value, &errors)) {
        // The answer goes into the message, since the parser's own error text is not passed on.
        throw std::runtime_error("the peer's answer is no JSON: " + text);
    }
    return value;
}

// A value as text: numbers in decimal, null as "".
std::string text(Json::Value const& value)
{
    if (value.isNull()) {
        return {};
    }
    // Strings are returned as they are, because the writer below would put quotes around them.
    if (value.isString()) {
        return value.asString();
    }
    Json::StreamWriterBuilder builder;
    // An empty indentation keeps the output on one line.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::string toHex(std::vector<unsigned char> const& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char const byte : bytes) {
        // The high half comes first: 0x1f becomes "1f", which fromHex reads back as the same byte.
        hex += digits[byte >> 4U];
        hex += digits[byte & 0x0FU];
    }
    return hex;
}

std::vector<SwUnitFrame> framesOf(Json::Value const& records)
{
    std::vector<SwUnitFrame> frames;
    for (Json::Value const& record : records) {
        SwUnitFrame frame;
        // A record without "conn" counts as i2c.
        frame.conn = record.get("conn", "i2c").asString();
        // A ttlio record carries its bytes under "data" and has none of the fields read below, so
        // it is finished here.
        if (frame.conn == "ttlio") {
            frame.bytes = fromHex(record.get("data", "").asString());
            frames.push_back(std::move(frame));
            continue;
        }
        frame.bytes = fromHex(record.get("frame", "").asString());
        // A missing key reads as null from a const Json::Value, and text() turns that into "".
        frame.device = text(record["device"]);
        frame.command = text(record["command"]);
        frame.fault = text(record["fault"]);
        // Without an answer string, frame.answer keeps its initial value.
        if (record["answer"].isString()) {
            frame.answer = fromHex(record["answer"].asString());
        }
        if (record.isMember("bad")) {
            // Joins both parts, for example "length (too short)".
            frame.bad = record["bad"].asString() + " (" + record["reason"].asString() + ")";
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace

SwUnitPeer::SwUnitPeer(std::string const& scenarioJson)
    : m_peer("tools/swunitsim/swunit_peer.py",
             scenarioJson.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--scenario-json", scenarioJson})
{
}

std::string SwUnitPeer::command(std::string const& line)
{
    std::string answer = m_peer.command(line);
    // The failed command is put in front of the answer, so the exception tells which one was
    // refused. The methods below rely on this and do not check for errors themselves.
    if (answer.starts_with("ERR")) {
        throw std::runtime_error(line + ": " + answer);
    }
    return answer;
}

void SwUnitPeer::fault(std::string const& request, std::string const& faultJson)
{
    // The JSON is sent as given and has to fit on the command line, behind the request.
    command("FAULT " + request + " " + faultJson);
}

void SwUnitPeer::clearFaults()
{
    command("NOFAULTS");
}

void SwUnitPeer::clear()
{
    command("CLEAR");
}

std::vector<unsigned char> SwUnitFrame::data() const
{
    // Nine leading bytes and one final byte surround the data, so shorter frames have none. With
    // 12 bytes, those at index 9 and 10 are returned; with exactly 10 the result is empty.
    if (conn != "i2c" || bytes.size() < 10) {
        return {};
    }
    return std::vector<unsigned char>(bytes.begin() + 9, bytes.end() - 1);
}

std::vector<SwUnitFrame> SwUnitPeer::frames()
{
    return framesOf(parseJson(command("FRAMES")));
}

std::vector<SwUnitFrame> SwUnitPeer::records()
{
    return framesOf(parseJson(command("RECORDS")));
}

SwUnitState SwUnitPeer::state()
{
    // One STATE answer supplies all four fields, so they belong to the same moment.
    Json::Value const value = parseJson(command("STATE"));
    SwUnitState state;
    state.word = value["word"].asUInt();
    state.contacts = value["contacts"].asUInt();
    for (Json::Value const& position : value["positions"]) {
        state.positions.push_back(position.asUInt());
    }
    state.supply = value["supply"].asBool();
    return state;
}

void SwUnitPeer::send(std::vector<unsigned char> const& bytes)
{
    command("SEND " + toHex(bytes));
}

std::vector<std::string> SwUnitPeer::interfaceLines()
{
    std::vector<std::string> lines;
    for (Json::Value const& line : parseJson(command("INTERFACE"))) {
        lines.push_back(line.asString());
    }
    return lines;
}

std::vector<unsigned char> SwUnitPeer::ttlIo()
{
    return fromHex(command("TTL"));
}

std::vector<unsigned char> SwUnitPeer::image()
{
    return fromHex(command("IMAGE"));
}

std::map<std::string, std::string> SwUnitPeer::ident()
{
    std::map<std::string, std::string> values;
    Json::Value const ident = parseJson(command("IDENT"));
    for (auto const& name : ident.getMemberNames()) {
        // Values that are not strings become text too, so a number 5 is stored as "5" and null as
        // "".
        values[name] = text(ident[name]);
    }
    return values;
}

void SwUnitPeer::drop()
{
    command("DROP");
}

SwUnitTestTelnetClientFactory::SwUnitTestTelnetClientFactory(std::map<unsigned int, unsigned int> ports,
                                                             std::optional<std::string> host)
    : m_ports(std::move(ports)), m_host(std::move(host))
{
}

// Maps both usual ports to those of the peer and sets no host. The port numbers are read once,
// here, and the peer itself is not kept.
SwUnitTestTelnetClientFactory::SwUnitTestTelnetClientFactory(SwUnitPeer const& peer)
    : SwUnitTestTelnetClientFactory({{unitI2cPort, peer.i2cPort()}, {unitTtlIoPort, peer.ttlIoPort()}})
{
}

std::unique_ptr<ISwitchControlTelnetClient> SwUnitTestTelnetClientFactory::Create(
    std::string const& namePrefix, std::string const& channel, std::string const& ipAddress, unsigned int port,
    std::shared_ptr<boost::asio::io_context> ioContext) const
{
    {
        std::lock_guard lock(m_mutex);
        // Notes the address and port as requested, before the mapping, so a test can check what
        // the code asked for.
        m_created.push_back({namePrefix + "." + channel, ipAddress, port});
    }
    auto const mapped = m_ports.find(port);
    // A port without a mapping is used unchanged, and without a set host the requested address is.
    return std::make_unique<SwitchControlTelnetClient>(namePrefix, channel, m_host.value_or(ipAddress),
                                                       mapped == m_ports.end() ? port : mapped->second,
                                                       std::move(ioContext));
}

std::vector<SwUnitTestTelnetClientFactory::Created> SwUnitTestTelnetClientFactory::created() const
{
    std::lock_guard lock(m_mutex);
    return m_created;
}

void SwUnitsTestTelnetClientFactory::add(std::string const& address, unsigned int i2cPort, unsigned int ttlIoPort)
{
    std::lock_guard lock(m_mutex);
    // Adding the same address again replaces both of its ports, so later clients reach the new
    // peer while existing ones keep their connection target.
    m_units[address] = {{unitI2cPort, i2cPort}, {unitTtlIoPort, ttlIoPort}};
}

void SwUnitsTestTelnetClientFactory::add(std::string const& address, SwUnitPeer const& peer)
{
    add(address, peer.i2cPort(), peer.ttlIoPort());
}

std::unique_ptr<ISwitchControlTelnetClient> SwUnitsTestTelnetClientFactory::Create(
    std::string const& namePrefix, std::string const& channel, std::string const& ipAddress, unsigned int port,
    std::shared_ptr<boost::asio::io_context> ioContext) const
{
    // The requested target is the default: an address that was not added is contacted as it is.
    std::string host = ipAddress;
    unsigned int mappedPort = port;
    {
        // One lock covers the note and the lookup, since add() may change m_units from another
        // thread. It ends before the client is built.
        std::lock_guard lock(m_mutex);
        m_created.push_back({namePrefix + "." + channel, ipAddress, port});
        auto const unit = m_units.find(ipAddress);
        if (unit != m_units.end()) {
            // A known unit is reached on the local machine, whatever its address, so only the port
            // tells several units apart.
            host = "127.0.0.1";
            auto const mapped = unit->second.find(port);
            mappedPort = mapped == unit->second.end() ? port : mapped->second;
        }
    }
    return std::make_unique<SwitchControlTelnetClient>(namePrefix, channel, host, mappedPort, std::move(ioContext));
}

std::vector<SwUnitTestTelnetClientFactory::Created> SwUnitsTestTelnetClientFactory::created() const
{
    std::lock_guard lock(m_mutex);
    return m_created;
}

} // namespace businesslogic::vtx::test
