/*
 * Gives the ring tests their counterparts: a Linux side inside the test process and the simulator
 * as a child process. The link's callbacks append decoded messages to a list under a mutex, and
 * the waiting calls poll copies of that list. The simulator runs under a temporary root; its
 * interrupt setting is read from its output and put into this process's environment, and it is
 * steered with one JSON line per connection on a Unix socket.
 */
#include "RingTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "kx/testing/Wait.h"
#include "kxsharedmemory/PlatformCreator.h"

namespace kxmbsim::test {

using kx::testing::waitUntil;

LinuxSide::LinuxSide() : m_connection(std::make_unique<kxsharedmemory::ShmConnection>())
{
    // Registered before initPvAndStart, so that acknowledgements have a receiver once reception
    // runs. Both callbacks capture this, so the object must stay at its address.
    m_connection->initAck([this](kxsharedmemory::ReceivedBuffer buffer) { _record(true, buffer); });
    m_connection->initPvAndStart([this](kxsharedmemory::ReceivedBuffer buffer) { _record(false, buffer); });
}

LinuxSide::~LinuxSide()
{
    // A callback may be waiting in _record on a held acknowledgement and would not return
    // otherwise. The connection then goes before the mutex and the list that its callbacks use.
    releaseAcks();
    m_connection.reset();
}

void LinuxSide::_record(bool ack, const kxsharedmemory::ReceivedBuffer& buffer)
{
    kxsharedmemory::PayloadBytes bytes{};
    std::copy(buffer.begin(), buffer.end(), bytes.begin());
    std::unique_lock lock(m_mutex);
    m_received.push_back({ack, decode(bytes)});
    m_changed.notify_all();
    // The message is already listed when the callback blocks, so a test can see an acknowledgement
    // whose callback has not returned. The wait gives up the mutex, which keeps received() usable
    // meanwhile.
    if (ack) {
        m_changed.wait(lock, [this] { return !m_held; });
    }
}

unsigned LinuxSide::send(const std::string& text)
{
    const auto number = m_connection->sendCmd(text, 4);
    EXPECT_TRUE(number.has_value()) << "\"" << text << "\" was not sent";
    return number.value_or(0xffffffffu);
}

unsigned LinuxSide::sendBinary(unsigned dataType, const std::vector<std::uint8_t>& data)
{
    const auto number =
        m_connection->sendCmdBinary(dataType, data.data(), static_cast<unsigned>(data.size()), 4);
    EXPECT_TRUE(number.has_value()) << "a command of data type " << dataType << " was not sent";
    return number.value_or(0xffffffffu);
}

std::vector<Received> LinuxSide::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<Message> LinuxSide::acks() const
{
    std::vector<Message> result;
    for (const auto& r : received()) {
        if (r.ack) {
            result.push_back(r.message);
        }
    }
    return result;
}

std::vector<Message> LinuxSide::statuses() const
{
    std::vector<Message> result;
    for (const auto& r : received()) {
        if (!r.ack) {
            result.push_back(r.message);
        }
    }
    return result;
}

bool LinuxSide::waitForAnswer(unsigned msgCnt, std::vector<Message>& parts, std::chrono::milliseconds timeout) const
{
    return waitUntil(
        [&] {
            // Rebuilt on each poll, or earlier parts would be added again. The answer counts as
            // complete once the latest part's number equals the part count, which relies on parts
            // arriving in order; after a timeout the caller keeps what the last poll found.
            parts.clear();
            for (const auto& m : acks()) {
                if (m.msgCnt == msgCnt) {
                    parts.push_back(m);
                }
            }
            return !parts.empty() && parts.back().part == parts.back().partSum;
        },
        timeout);
}

bool LinuxSide::waitForCount(bool ack, std::size_t count, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return (ack ? acks() : statuses()).size() >= count; }, timeout);
}

void LinuxSide::holdAcks()
{
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void LinuxSide::releaseAcks()
{
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_changed.notify_all();
}

// Takes out the line ends, then splits at the last blank: behind it stands the checksum, computed
// over the text up to and including that blank. "a b C" is checked as crcHex("a b ") against "C"
// and returned as "a b".
std::string checkedAnswer(const std::vector<Message>& parts)
{
    std::string text = joinedText(parts);
    std::string clean;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            ++i;
            continue;
        }
        clean += text[i];
    }
    const std::size_t blank = clean.rfind(' ');
    if (blank == std::string::npos || crcHex(clean.substr(0, blank + 1)) != clean.substr(blank + 1)) {
        return "checksum wrong: " + text;
    }
    return clean.substr(0, blank);
}

Json::Value json(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text << ": " << errors;
    return value;
}

std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    // Comparing i + 1 avoids an underflow on empty text and drops a single digit left at the end:
    // "0A1" gives only 0x0A.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::vector<std::uint8_t> patternImage(std::size_t size)
{
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) {
        // i * 7 alone repeats after 256 bytes; the i / 251 term shifts it, so swapped blocks show
        // up. Byte 0 is 0, byte 256 is (1792 + 1) & 0xff = 1.
        image[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xff);
    }
    return image;
}

SimProcess::SimProcess(const std::string& scenario,
                       const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& images)
{
    m_control = m_root.path() + "/run/mbsim.ctl";
    m_root.writeFile("/scenario/test.json", scenario);
    for (const auto& [name, bytes] : images) {
        std::ofstream out(m_root.inside("/scenario/" + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())); // image bytes
    }
    m_process = std::make_unique<kx::testing::ChildProcess>(std::vector<std::string>{
        kx::testing::ChildProcess::builtProgram("mbsim"), "--root", m_root.path(), "--scenario",
        m_root.inside("/scenario/test.json"), "--control", m_control});
    // The interrupt line is looked up in the output as it stands after this wait, so the program
    // has to print it no later than the text awaited here.
    if (!m_process->waitForOutput("control socket", std::chrono::seconds(20))) {
        ADD_FAILURE() << "mbsim did not start: " << m_process->stdoutText() << m_process->stderrText();
        return;
    }
    const std::string out = m_process->stdoutText();
    const std::string key = std::string(kxsharedmemory::kSimIrqEnv) + "=";
    const std::size_t at = out.find(key);
    if (at == std::string::npos) {
        ADD_FAILURE() << "mbsim printed no " << key << ": " << out;
        return;
    }
    m_irq = out.substr(at + key.size(), out.find('\n', at) - at - key.size());
    ::setenv(kxsharedmemory::kSimIrqEnv, m_irq.c_str(), 1);
}

SimProcess::~SimProcess()
{
    ::unsetenv(kxsharedmemory::kSimIrqEnv);
    // A program that already ended by itself is not judged here; one still running must answer
    // SIGTERM with exit code 0.
    if (m_process && m_process->running()) {
        m_process->signal(SIGTERM);
        EXPECT_EQ(m_process->waitExit(), 0) << m_process->stderrText() << m_process->stdoutText();
    }
}

Json::Value SimProcess::control(const Json::Value& request) const
{
    Json::StreamWriterBuilder writer;
    // Without indentation the JSON stays on one line, as the newline added below ends the request.
    writer["indentation"] = "";
    const std::string line = Json::writeString(writer, request) + "\n";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_control.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) { // sockaddr API
        ADD_FAILURE() << "cannot reach " << m_control << ": " << std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return {};
    }
    // Limits a single recv to 20 s, not the whole exchange; on expiry recv returns -1 and the loop
    // ends.
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    // MSG_NOSIGNAL keeps a closed peer from ending the test with SIGPIPE; a failed send shows up
    // below as a missing answer.
    [[maybe_unused]] const ssize_t sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[65536];
    while (answer.find('\n') == std::string::npos) {
        const ssize_t received = ::recv(fd, buffer, sizeof(buffer), 0);
        if (received <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(received));
    }
    ::close(fd);
    if (answer.find('\n') == std::string::npos) {
        ADD_FAILURE() << "no answer to " << line;
        return {};
    }
    return json(answer.substr(0, answer.find('\n')));
}

Json::Value SimProcess::command(const std::string& name) const
{
    Json::Value request(Json::objectValue);
    request["cmd"] = name;
    return control(request);
}

Json::Value SimProcess::ok(const Json::Value& request) const
{
    Json::Value answer = control(request);
    // A missing "ok" reads as null and so as false, which makes an empty answer from control()
    // fail here too.
    EXPECT_TRUE(answer["ok"].asBool()) << request.toStyledString() << " answered " << answer.toStyledString();
    return answer;
}

Json::Value SimProcess::rings() const
{
    return command("state")["rings"];
}

bool SimProcess::waitForRings(const std::function<bool(const Json::Value&)>& condition,
                              std::chrono::milliseconds timeout) const
{
    // Each poll is a whole request over a new connection, and an unreachable program adds a test
    // failure each time.
    return waitUntil([&] { return condition(rings()); }, timeout, std::chrono::milliseconds(10));
}

Json::Value SimProcess::commandLog() const
{
    return command("commandLog")["commands"];
}

} // namespace kxmbsim::test
