#include "kit/SwUnitPeer.h"

#include <sstream>
#include <stdexcept>

#include <json/json.h>

#include "switchControl/SwitchControlTelnetClient.h"

namespace businesslogic::vtx::test {

namespace {

constexpr unsigned int unitI2cPort = 1002;
constexpr unsigned int unitTtlIoPort = 1003;

std::vector<unsigned char> fromHex(std::string const& hex)
{
    std::vector<unsigned char> bytes;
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
    if (value.isString()) {
        return value.asString();
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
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
    if (answer.starts_with("ERR")) {
        throw std::runtime_error(line + ": " + answer);
    }
    return answer;
}

void SwUnitPeer::fault(std::string const& request, std::string const& faultJson)
{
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

std::vector<SwUnitFrame> SwUnitPeer::frames()
{
    std::vector<SwUnitFrame> frames;
    for (Json::Value const& record : parseJson(command("FRAMES"))) {
        SwUnitFrame frame;
        frame.bytes = fromHex(record.get("frame", "").asString());
        frame.device = text(record["device"]);
        frame.command = text(record["command"]);
        frame.fault = text(record["fault"]);
        if (record["answer"].isString()) {
            frame.answer = fromHex(record["answer"].asString());
        }
        if (record.isMember("bad")) {
            frame.bad = record["bad"].asString() + " (" + record["reason"].asString() + ")";
        }
        frames.push_back(std::move(frame));
    }
    return frames;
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
        m_created.push_back({namePrefix + "." + channel, ipAddress, port});
    }
    auto const mapped = m_ports.find(port);
    return std::make_unique<SwitchControlTelnetClient>(namePrefix, channel, m_host.value_or(ipAddress),
                                                       mapped == m_ports.end() ? port : mapped->second,
                                                       std::move(ioContext));
}

std::vector<SwUnitTestTelnetClientFactory::Created> SwUnitTestTelnetClientFactory::created() const
{
    std::lock_guard lock(m_mutex);
    return m_created;
}

} // namespace businesslogic::vtx::test
