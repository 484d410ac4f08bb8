// The control socket over an engine in the same process: requests and
// answers as a client sees them, bad requests and bad clients.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "RingTestSupport.h"
#include "kx/testing/SandboxRoot.h"
#include "kx/testing/Wait.h"
#include "kxmbsim/ControlServer.h"
#include "kxmbsim/Engine.h"
#include "tarvel/system/Exception.h"

using namespace kxmbsim;
using namespace kxmbsim::test;
using kx::testing::waitUntil;

namespace {

/// A client connection: lines out, lines in.
class Client
{
public:
    // Connects at once, so a server must already be listening on `path`. A failure is recorded
    // with EXPECT because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    explicit Client(const std::string& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; the address was zeroed above, so the
        // path stays terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) // sockaddr API
            << std::strerror(errno);
        // Limits each recv to ten seconds, so a missing answer fails the test instead of hanging
        // it.
        timeval timeout{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~Client() { ::close(m_fd); }

    // With MSG_NOSIGNAL, writing to a connection the server has closed gives an error. Without it,
    // SIGPIPE would end the whole test process.
    void write(const std::string& text) { EXPECT_GE(::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL), 0); }

    /// The next answer line, or "" when the server closed or said nothing.
    std::string readLine()
    {
        // One recv may bring half a line or several lines. Whatever follows the first newline
        // stays in m_input for the next call, so a line already received is returned without
        // touching the socket.
        while (m_input.find('\n') == std::string::npos) {
            char buffer[4096];
            const ssize_t length = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (length <= 0) {
                return "";
            }
            m_input.append(buffer, static_cast<std::size_t>(length));
        }
        const std::string line = m_input.substr(0, m_input.find('\n'));
        m_input.erase(0, line.size() + 1);
        return line;
    }

    // Sends one request and waits for one line. Answers are matched to requests by order alone, so
    // an earlier answer still unread would be returned here instead.
    std::string ask(const std::string& request)
    {
        write(request + "\n");
        return readLine();
    }

private:
    int m_fd = -1;
    std::string m_input;
};

class ControlServerTest : public ::testing::Test
{
protected:
    ControlServerTest()
    {
        // The server is started here in the constructor, so each test begins with one listening on
        // `path`.
        EngineOptions options;
        options.scenario = demoScenario();
        options.models = demoRegistry();
        engine = std::make_shared<Engine>(std::move(options));
        // The null argument leaves the ring side out, which is why "holdInterrupt" is refused
        // below. The callback only counts, so "quit" does not end the test process.
        server = std::make_unique<ControlServer>(*engine, nullptr, path, [this] { ++quits; });
    }

    // The order of the members matters. `path` is made from `dir`, and `server` comes last so that
    // it is destroyed first, while the engine and the counter its callback uses still exist.
    kx::testing::TempDir dir;
    const std::string path = dir.file("mbsim.ctl");
    std::shared_ptr<Engine> engine;
    std::atomic<int> quits{0};
    std::unique_ptr<ControlServer> server;
};

TEST_F(ControlServerTest, BadRequestsAreAnsweredWithTheirFaultAndTheServerGoesOn)
{
    Client client(path);
    struct Case
    {
        std::string request;
        std::string answer;
    };
    // Answers are compared as whole strings, so the order of their members counts: "error" comes
    // before "ok". One case is written with R"x( because its answer contains a bracket followed by
    // a quote, which would end a plain raw string.
    const std::vector<Case> cases = {
        {"hello", R"({"error":"the request is not JSON","ok":false})"},
        {"[1, 2]", R"({"error":"a request is an object with \"cmd\" naming the command","ok":false})"},
        {R"({"cmd": 6})", R"({"error":"a request is an object with \"cmd\" naming the command","ok":false})"},
        {R"({"cmd": "fly"})", R"({"error":"unknown command \"fly\"; \"help\" lists them","ok":false})"},
        {R"({"cmd": "pause", "now": true})", R"({"error":"unknown member \"now\"","ok":false})"},
        {R"({"cmd": "readEeprom", "board": "amp 7.1"})",
         R"x({"error":"amp 7.1 is no board place (acb 0.0, pab bus 0-1, amp 0-3.0-3, pd 0-1.0-1)","ok":false})x"},
        {R"({"cmd": "readEeprom", "board": "amp 1.2", "offset": 500, "length": 13})",
         R"({"error":"13 bytes at 500 lie beyond the 512-byte EEPROM","ok":false})"},
        {R"({"cmd": "writeEeprom", "board": "amp 1.2", "offset": 0, "hex": "0g"})",
         R"({"error":"hex: \"0g\" is not hexadecimal","ok":false})"},
        {R"({"cmd": "addFault", "kind": "noAck", "command": "six"})",
         R"({"error":"fault: command: expected a whole number from 0 to 4294967295","ok":false})"},
        {R"({"cmd": "addFault", "kind": "holdInterrupt"})", R"({"error":"ring faults need the ring side","ok":false})"},
        {R"({"cmd": "emitStatus", "dataType": 70000, "hex": ""})",
         R"({"error":"\"dataType\" must be a whole number from 0 to 65535","ok":false})"},
        {R"({"cmd": "setPvPeriod"})", R"({"error":"\"periodMs\" is missing","ok":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(client.ask(c.request), c.answer);
    }
    // Asked over the same connection, this shows that none of the faults above closed it. The
    // offset is left out and the read starts at 0; 44 45 4d 4f is "DEMO" in ASCII.
    EXPECT_EQ(client.ask(R"({"cmd": "readEeprom", "board": "amp 1.2", "length": 4})"), R"({"hex":"44454d4f","ok":true})");
}

TEST_F(ControlServerTest, CommandsReachTheEngineAndTheLogComesBackDecoded)
{
    Client client(path);
    EXPECT_EQ(client.ask(R"({"cmd": "writeEeprom", "board": "acb", "offset": 2, "hex": "ab cd"})"), R"({"ok":true})");
    // The hex text may contain blanks. "ab cd" written at offset 2 puts 0xcd at 3.
    EXPECT_EQ(engine->eeprom(BoardSlot::acb())[3], 0xcd);
    EXPECT_EQ(client.ask(R"({"cmd": "addFault", "kind": "noAck", "command": 6, "persistent": true})"), R"({"ok":true})");
    EXPECT_EQ(client.ask(R"({"cmd": "faults"})"),
              R"({"faults":[{"command":6,"kind":"noAck","persistent":true,"times":1}],"ok":true})");
    EXPECT_EQ(client.ask(R"({"cmd": "setProcessValue", "board": "amp 1.2", "table": "adc", "channel": 1, "value": 2.5})"),
              R"({"ok":true})");
    EXPECT_EQ(engine->processValue(BoardSlot::amp(1, 2), "adc", 1).value, 2.5);

    // An EEPROM read of the ACB, as the driver sends it, straight to the
    // engine: the log shows its header, body and EEPROM fields.
    kxsharedmemory::Payload payload =
        kxsharedmemory::payloadcreator::create(1, eepromCommand(1, 1, 0, 0, 16, 32).data(), 45, 7, 4);
    // The command goes to the engine directly, not through the socket. The log is asked for after
    // sync() has succeeded, and the fault set above is for command 6, so it does not concern this
    // read of data type 1.
    engine->submit(kxsharedmemory::toBytes(payload));
    ASSERT_TRUE(engine->sync());
    const Json::Value log = json(client.ask(R"({"cmd": "commandLog"})"));
    ASSERT_EQ(log["commands"].size(), 1u);
    const Json::Value& command = log["commands"][0];
    EXPECT_EQ(command["msgCnt"].asUInt(), 7u);
    EXPECT_EQ(command["dataType"].asUInt(), 1u);
    EXPECT_EQ(command["header"]["hwMajor"].asUInt(), 1u);
    // 16 bytes as 32 hex digits, one byte per module; the leading 01 marks module 0.0.
    EXPECT_EQ(command["header"]["destination"].asString(), "01000000000000000000000000000000");
    EXPECT_EQ(command["header"]["flags"].asUInt(), 1u);
    // Address 16 and length 32, each as four bytes with the lowest first.
    EXPECT_EQ(command["body"].asString(), "1000000020000000");
    EXPECT_EQ(command["eepromAddress"].asUInt(), 16u);
    EXPECT_EQ(command["eepromLength"].asUInt(), 32u);
    // "data" holds the whole command, header included. Its 37 header bytes take 74 hex digits, and
    // what follows equals the body.
    EXPECT_EQ(command["data"].asString().substr(74), "1000000020000000");
    // "from" counts from 0, so with one command logged, 1 gives an empty list and no error.
    EXPECT_EQ(client.ask(R"({"cmd": "commandLog", "from": 1})"), R"({"commands":[],"ok":true})");
}

TEST_F(ControlServerTest, ClientsThatBreakOffOrFloodAreDroppedAndOthersServed)
{
    {
        // The request has no newline and is cut off inside a string. The connection closes at the
        // end of this block, before the next client arrives.
        Client leaving(path);
        leaving.write(R"({"cmd": "sta)");
    }
    Client flooding(path);
    // 1,100,000 bytes without a newline exceed the limit of 1,048,576, so the server has to refuse
    // the line before it has seen its end.
    flooding.write(std::string(1100000, 'x'));
    EXPECT_EQ(flooding.readLine(), R"({"error":"request longer than 1048576 bytes","ok":false})");
    // readLine() gives "" for a closed connection as well as after the ten-second timeout.
    EXPECT_EQ(flooding.readLine(), "") << "dropped";

    Client other(path);
    EXPECT_EQ(other.ask(R"({"cmd": "pause"})"), R"({"ok":true})");
    // Two requests in one write, answered in order.
    other.write("{\"cmd\": \"resume\"}\r\n\n{\"cmd\": \"fly\"}\n");
    EXPECT_EQ(other.readLine(), R"({"ok":true})");
    EXPECT_EQ(other.readLine(), R"({"error":"unknown command \"fly\"; \"help\" lists them","ok":false})");
}

TEST_F(ControlServerTest, QuitIsAnsweredBeforeTheProcessIsAskedToStop)
{
    Client client(path);
    EXPECT_EQ(client.ask(R"({"cmd": "quit"})"), R"({"ok":true})");
    // The answer can reach the client before the callback has run, so the counter is polled and
    // not read just once.
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
}

TEST_F(ControlServerTest, SocketPathIsTakenOverOnlyFromADeadServer)
{
    // Catches RuntimeError only. An exception of another type leaves the helper and fails the
    // test, so the type is checked along with the message.
    const auto errorOf = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const tarvel::system::RuntimeError& e) {
            return tarvel::system::extractErrorMessage(e);
        }
        return "no error";
    };
    // The fixture's server is still listening on this path.
    EXPECT_EQ(errorOf([&] { ControlServer(*engine, nullptr, path, {}); }),
              "Control socket '" + path + "' is in use by another simulator");
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(path)) << "removed at the end";

    // A socket file left behind by a crashed simulator is replaced.
    {
        // bind() creates the socket file and close() does not remove it. What remains is a path on
        // which nobody listens, as after a crash.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0); // sockaddr API
        ::close(fd);
    }
    server = std::make_unique<ControlServer>(*engine, nullptr, path, [] {});
    EXPECT_EQ(Client(path).ask(R"({"cmd": "pause"})"), R"({"ok":true})");
    // Read and write for the owner and nothing for others; connecting to a Unix socket on Linux
    // needs write permission on its file.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // An ordinary file is refused, unlike the stale socket above.
    const std::string file = dir.file("plain");
    { std::ofstream(file) << "data"; }
    EXPECT_EQ(errorOf([&] { ControlServer(*engine, nullptr, file, {}); }),
              "Control socket path '" + file + "' is taken by something else");
    // 5 + 103 = 108 characters, one more than allowed. On Linux sun_path has 108 bytes, and the
    // terminating zero takes one of them.
    const std::string tooLong = "/tmp/" + std::string(103, 'x');
    EXPECT_EQ(errorOf([&] { ControlServer(*engine, nullptr, tooLong, {}); }),
              "Control socket path '" + tooLong + "' must hold 1 to 107 characters");
}

TEST_F(ControlServerTest, CommandsOfTheCreatorFollowItsOwnAndAnswerAsTheyDo)
{
    // The fixture's server has to go first, since a second one on the same path would be refused
    // as in use.
    server.reset();
    // One command for each way to answer: an object, an empty string, an exception and JSON that
    // is no object.
    std::vector<ControlCommand> more = {
        {"count", "[by]",
         [](const std::string& request) { return R"({"request":)" + request + "}"; }},
        {"silent", "", [](const std::string&) { return std::string(); }},
        {"refuse", "", [](const std::string&) -> std::string { TARVEL_THROW(tarvel::system::LogicError, "not now"); }},
        {"broken", "", [](const std::string&) { return std::string("[1]"); }},
    };
    server = std::make_unique<ControlServer>(*engine, nullptr, path, [] {}, more);
    Client client(path);
    const std::string help = client.ask(R"({"cmd": "help"})");
    // The text searched for ends with the closing bracket of the list, so the added commands must
    // come last, in the order given, each with its usage text behind its name.
    EXPECT_NE(help.find(R"("quit","count [by]","silent","refuse","broken"])"), std::string::npos) << help;
    // The function receives the request without its "cmd" member, and "ok" is added to the object
    // it returns.
    EXPECT_EQ(client.ask(R"({"cmd": "count", "by": 2})"), R"({"ok":true,"request":{"by":2}})");
    EXPECT_EQ(client.ask(R"({"cmd": "silent"})"), R"({"ok":true})");
    EXPECT_EQ(client.ask(R"({"cmd": "refuse"})"), R"({"error":"not now","ok":false})");
    EXPECT_EQ(client.ask(R"({"cmd": "broken"})"), R"({"error":"the command's answer is not a JSON object","ok":false})");

    // Frees the path again. Otherwise the constructor could fail because the socket is in use and
    // not because of the second "pause".
    server.reset();
    more.push_back({"pause", "", [](const std::string&) { return std::string(); }});
    try {
        ControlServer(*engine, nullptr, path, [] {}, more);
        // ADD_FAILURE, unlike FAIL, does not return, so the check for a leftover socket file still
        // runs.
        ADD_FAILURE() << "a second pause was taken";
    } catch (const tarvel::system::LogicError& e) {
        EXPECT_EQ(tarvel::system::extractErrorMessage(e), R"(control command "pause" has no function or is there already)");
    }
    // The refused constructor must leave no socket file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
