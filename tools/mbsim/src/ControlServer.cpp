/*
 * Takes control requests for the simulator on a UNIX socket, one JSON object per line, and answers
 * each with one line. A single thread polls the wake-up pipe, the listening socket and the
 * clients. What a client sends is cut into lines, and each line is parsed and looked up in a
 * command table whose functions call the engine or the ring side. An exception on the way becomes
 * an answer with "ok" false and the reason. The table is complete before the thread starts; the
 * destructor wakes the thread, joins it and only then closes the sockets.
 */
#include "kxmbsim/ControlServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <json/json.h>

#include "MbSimLog.h"
#include "StrictJson.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/RingSide.h"
#include "kxmbsim/Scenario.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/Thread.h"

namespace kxmbsim {

namespace {

// A request line longer than this is refused and its client dropped: no
// command needs more than an EEPROM image in hexadecimal.
constexpr std::size_t kMaxLineLength = 1 << 20;
// Bounds each blocking send(). Clients are served one after the other, so this is also how long
// one that does not read can hold up the rest per call.
constexpr int kSendTimeoutSeconds = 5;

// Two lowercase digits per byte, high half first: 0x3a becomes "3a". No bytes give an empty text.
std::string hexOf(const std::uint8_t* data, std::size_t length)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0f];
    }
    return text;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes)
{
    return hexOf(bytes.data(), bytes.size());
}

std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes JsonCpp write everything on one line. The protocol depends on it,
    // since a line break ends an answer.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Ends the command by an exception, whose text handle() sends back as "error".
[[noreturn]] void refuse(const std::string& what)
{
    TARVEL_THROW(tarvel::system::LogicError, what);
}

/// The request's members, read strictly: each getter names the member it
/// refuses.
class Request
{
public:
    explicit Request(const Json::Value& root) : m_root(root) {}

    // Also true for a member that is there but null; the getters then refuse it by its type.
    bool has(const char* member) const { return m_root.isMember(member); }

    const Json::Value& member(const char* name) const
    {
        if (!m_root.isMember(name)) {
            refuse(std::string("\"") + name + "\" is missing");
        }
        return m_root[name];
    }

    // Accepts 0 to `max`, both included. JsonCpp counts 5.0 as integral, so it passes like 5,
    // while 5.5 and "5" are refused.
    unsigned number(const char* name, unsigned max = 0xffffffffu) const
    {
        const Json::Value& value = member(name);
        // The sign has to be tested before asLargestUInt(), which throws on a negative value with
        // a message that does not name the member.
        if (!value.isIntegral() || value.asLargestInt() < 0 || value.asLargestUInt() > max) {
            refuse(std::string("\"") + name + "\" must be a whole number from 0 to " + std::to_string(max));
        }
        return static_cast<unsigned>(value.asLargestUInt());
    }

    double real(const char* name) const
    {
        const Json::Value& value = member(name);
        if (!value.isNumeric()) {
            refuse(std::string("\"") + name + "\" must be a number");
        }
        return value.asDouble();
    }

    std::string text(const char* name) const
    {
        const Json::Value& value = member(name);
        if (!value.isString()) {
            refuse(std::string("\"") + name + "\" must be a text");
        }
        return value.asString();
    }

    std::vector<unsigned> numbers(const char* name) const
    {
        const Json::Value& value = member(name);
        if (!value.isArray()) {
            refuse(std::string("\"") + name + "\" must be a list of whole numbers");
        }
        std::vector<unsigned> result;
        for (const auto& item : value) {
            // The same test as in number(), for each item; one bad item refuses the whole list.
            if (!item.isIntegral() || item.asLargestInt() < 0 || item.asLargestUInt() > 0xffffffffu) {
                refuse(std::string("\"") + name + "\" must be a list of whole numbers");
            }
            result.push_back(static_cast<unsigned>(item.asLargestUInt()));
        }
        return result;
    }

    std::vector<std::size_t> offsets(const char* name) const
    {
        // A missing member counts as an empty list; one that is present must still be a proper
        // list.
        if (!has(name)) {
            return {};
        }
        const auto values = numbers(name);
        return {values.begin(), values.end()};
    }

    BoardSlot board() const { return parseSlot(text("board")); }

    /// The request without "cmd", as JSON text for the scenario's readers.
    std::string rest() const
    {
        // Removes from a copy, because the request itself is const. Commands that hand this text
        // on do not call only(); which members they accept is up to the reader of the text.
        Json::Value copy = m_root;
        copy.removeMember("cmd");
        return compact(copy);
    }

    // Refuses the first member not listed, so that a misspelt optional one, say "ofset", is
    // reported and not silently left at its default. "cmd" need not be listed.
    void only(std::initializer_list<const char*> members) const
    {
        for (const auto& name : m_root.getMemberNames()) {
            if (name == "cmd") {
                continue;
            }
            if (std::none_of(members.begin(), members.end(), [&](const char* m) { return name == m; })) {
                refuse("unknown member \"" + name + "\"");
            }
        }
    }

private:
    // Not copied, so the parsed request must outlive this object. _dispatch() makes one for a
    // single command while handle() holds the JSON.
    const Json::Value& m_root;
};

// Members that depend on the kind of command appear only when the log entry has them, so a reader
// must test for them.
Json::Value commandJson(const LoggedCommand& command)
{
    Json::Value out(Json::objectValue);
    out["index"] = Json::UInt64(command.index);
    out["channel"] = command.channel;
    out["msgCnt"] = command.msgCnt;
    out["msgPart"] = command.msgPart;
    out["msgPartSum"] = command.msgPartSum;
    out["dataType"] = command.dataType;
    out["dataSize"] = command.dataSize;
    out["data"] = hexOf(command.data);
    // Data type 0 gets "text" even when it is empty; the others only when there is some.
    if (command.dataType == 0 || !command.text.empty()) {
        out["text"] = command.text;
    }
    // "args" comes only together with "number", but may then be an empty list.
    if (command.number) {
        out["number"] = *command.number;
        Json::Value args(Json::arrayValue);
        for (const auto& arg : command.args) {
            args.append(arg);
        }
        out["args"] = args;
    }
    // "body" is written only next to a "header"; "data" above is there in either case.
    if (command.header) {
        Json::Value header(Json::objectValue);
        header["hwMajor"] = command.header->hwMajor;
        header["hwMinor"] = command.header->hwMinor;
        header["destination"] = hexOf(command.header->destination.data(), command.header->destination.size());
        header["result"] = hexOf(command.header->result.data(), command.header->result.size());
        header["flags"] = command.header->flags;
        header["length"] = command.header->length;
        out["header"] = header;
        out["body"] = hexOf(command.body);
    }
    if (command.eepromAddress) {
        out["eepromAddress"] = *command.eepromAddress;
    }
    if (command.eepromLength) {
        out["eepromLength"] = *command.eepromLength;
    }
    if (!command.note.empty()) {
        out["note"] = command.note;
    }
    return out;
}

sockaddr_un socketAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its ending zero must both fit into sun_path, hence >= and not >. With the 108
    // bytes Linux has there, 107 characters are the longest path.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        TARVEL_THROW(tarvel::system::RuntimeError, "Control socket path '" + path + "' must hold 1 to " +
                                                       std::to_string(sizeof(address.sun_path) - 1) + " characters");
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The error number is a parameter because callers close descriptors first, and that may change
// errno.
[[noreturn]] void failSystem(const std::string& what, int error)
{
    TARVEL_THROW(tarvel::system::RuntimeError, what + ": " + std::strerror(error));
}

} // namespace

// The constructor and destructor run on the owner's thread. Between them m_thread alone handles
// the clients, runs the commands and sets m_quitRequested, which is why no member has a lock.
class ControlServer::Impl
{
public:
    Impl(Engine& engine, RingSide* ringSide, std::string socketPath, std::function<void()> quit,
         std::vector<ControlCommand> more);
    ~Impl();

    const std::string& socketPath() const { return m_path; }
    /// The answer line to one request line; sets m_quitRequested for
    /// "quit".
    std::string handle(std::string_view line);

private:
    struct Client
    {
        int fd = -1;
        // What has arrived after the last line break: the start of a line whose rest is still to
        // come.
        std::string input;
    };

    void _serve();
    /// False when the client is to be dropped.
    bool _read(Client& client);
    // False when the answer could not be sent whole.
    bool _send(int fd, const std::string& answer);
    void _fillCommands();
    void _addCommands(std::vector<ControlCommand> more);
    Json::Value _dispatch(const std::string& name, const Json::Value& root);
    Json::Value _state() const;
    Json::Value _faults() const;

    // Held by reference, so the engine must outlive the server.
    Engine& m_engine;
    // May be null. "state" then shows empty rings and ring faults are refused. When set, it must
    // outlive the server too.
    RingSide* m_ringSide;
    const std::string m_path;
    // May be empty. It runs on m_thread, so it must not destroy the server: the destructor joins
    // that thread, and a thread cannot join itself.
    std::function<void()> m_quit;
    // The commands, with what "help" shows of each.
    struct Command
    {
        std::string name;
        std::string usage;
        // Returns the answer's members without "ok", which handle() adds. To refuse, it throws.
        std::function<Json::Value(const Request&)> run;
    };
    // Filled in the constructor and not changed once the thread runs. The names are unique.
    std::vector<Command> m_commands;
    // Set by "quit" on the server's thread, acted on after the answer.
    bool m_quitRequested = false;
    int m_listen = -1;
    // The thread polls the first end; the destructor writes to the second to stop it.
    int m_wake[2] = {-1, -1};
    std::vector<Client> m_clients;
    std::thread m_thread;
};

ControlServer::Impl::Impl(Engine& engine, RingSide* ringSide, std::string socketPath, std::function<void()> quit,
                          std::vector<ControlCommand> more)
    : m_engine(engine), m_ringSide(ringSide), m_path(std::move(socketPath)), m_quit(std::move(quit))
{
    // The commands come before any socket, so a bad extra command throws with nothing to undo. The
    // built-in ones go first, so that an extra one cannot take a name of theirs.
    _fillCommands();
    _addCommands(std::move(more));
    const sockaddr_un address = socketAddress(m_path);
    struct stat info{};
    // lstat() looks at a symbolic link itself, so a link is refused as well, even one that leads
    // to a socket.
    if (::lstat(m_path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            TARVEL_THROW(tarvel::system::RuntimeError,
                         "Control socket path '" + m_path + "' is taken by something else");
        }
        // A socket's file stays behind when its process ends abruptly, and bind() fails as long as
        // the path exists. Connecting tells the cases apart: if somebody accepts, the path is in
        // use; if not, the file is removed below.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool alive =
            probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0; // sockaddr API
        if (probe >= 0) {
            ::close(probe);
        }
        if (alive) {
            TARVEL_THROW(tarvel::system::RuntimeError,
                         "Control socket '" + m_path + "' is in use by another simulator");
        }
        // Left behind by a simulator that ended without removing it.
        ::unlink(m_path.c_str());
    }
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) {
        failSystem("Cannot create the control socket", errno);
    }
    if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || // sockaddr API
        ::listen(m_listen, 16) != 0) {
        // errno is kept before close() can change it. The descriptor is closed by hand here, as
        // the destructor does not run for an object whose constructor throws.
        const int error = errno;
        ::close(m_listen);
        failSystem("Cannot bind the control socket '" + m_path + "'", error);
    }
    // The socket changes what the simulated firmware answers: its owner only.
    ::chmod(m_path.c_str(), 0600);
    // Non-blocking, so the destructor's write cannot hang.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // By now the socket file exists too, so it has to go along with the descriptor.
        const int error = errno;
        ::close(m_listen);
        ::unlink(m_path.c_str());
        failSystem("Cannot create the control server's wake-up pipe", error);
    }
    // Started last, since _serve() uses the sockets, the pipe and the command table at once.
    m_thread = std::thread([this] { _serve(); });
}

ControlServer::Impl::~Impl()
{
    const char byte = 0;
    // The result does not matter: if _serve() has already returned after a failed poll, nobody
    // reads the byte and the join below returns at once.
    [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], &byte, 1);
    if (m_thread.joinable()) {
        // Waits for a request in progress to finish. The descriptors and m_clients must stay
        // untouched until then, because the thread is still using them.
        m_thread.join();
    }
    for (const Client& client : m_clients) {
        ::close(client.fd);
    }
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    ::unlink(m_path.c_str());
}

void ControlServer::Impl::_serve()
{
    tarvel::system::this_thread::setThreadName("MbSimControl");
    while (true) {
        // Built anew each round, as clients come and go. Index 0 is the wake-up pipe, 1 the
        // listening socket, and the clients follow from 2.
        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listen, POLLIN, 0});
        for (const Client& client : m_clients) {
            fds.push_back({client.fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            // A signal only interrupted the wait, so it starts over.
            if (errno == EINTR) {
                continue;
            }
            TARVEL_LOG(error, kLogTag, "The control server stops: poll failed: " << std::strerror(errno));
            return;
        }
        // Looked at before anything else, so a stop goes ahead of requests that are already
        // waiting.
        if (fds[0].revents != 0) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept is passed over; the clients already connected are still served.
            if (fd >= 0) {
                // A client that does not read its answers must not hold the
                // server: sends give up after a few seconds.
                timeval timeout{kSendTimeoutSeconds, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
                // The new client is not in this round's list; its first request is read after the
                // next poll.
                m_clients.push_back({fd, {}});
            }
        }
        std::vector<int> gone;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            // A hang-up or an error counts as well as data. recv() in _read() then reports the end
            // or the failure, and the client is dropped.
            if (fds[i].revents == 0) {
                continue;
            }
            auto client = std::find_if(m_clients.begin(), m_clients.end(),
                                       [&](const Client& c) { return c.fd == fds[i].fd; });
            if (client != m_clients.end() && !_read(*client)) {
                gone.push_back(client->fd);
            }
        }
        // Dropped clients are closed only now, after the loop is through with this round's
        // descriptors.
        for (const int fd : gone) {
            ::close(fd);
            std::erase_if(m_clients, [&](const Client& c) { return c.fd == fd; });
        }
    }
}

bool ControlServer::Impl::_read(Client& client)
{
    char buffer[65536];
    const ssize_t length = ::recv(client.fd, buffer, sizeof(buffer), 0);
    // 0 means the client has closed its side. Either way an unfinished line is lost with it.
    if (length <= 0) {
        return false;
    }
    client.input.append(buffer, static_cast<std::size_t>(length));
    std::size_t end;
    // One read may bring several lines or a part of one. From {"cmd":"state"}, a line break and
    // {"cm, the first request is answered and {"cm waits in `input` for the rest.
    while ((end = client.input.find('\n')) != std::string::npos) {
        std::string line = client.input.substr(0, end);
        client.input.erase(0, end + 1);
        // Lines ending in a carriage return and a line feed work too.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            // An empty line gets no answer, so a client that counts answers must not count it.
            continue;
        }
        // Left set, the flag of an earlier "quit" would make the next line quit again.
        m_quitRequested = false;
        const std::string answer = handle(line);
        const bool sent = _send(client.fd, answer);
        // Only after the answer went out, so that the client still hears its "quit" was taken. It
        // also takes effect when sending failed.
        if (m_quitRequested && m_quit) {
            m_quit();
        }
        if (!sent) {
            return false;
        }
    }
    // Measured after the complete lines are gone, so many short requests in a row do not add up;
    // only an unfinished line beyond 1048576 bytes ends the connection.
    if (client.input.size() > kMaxLineLength) {
        Json::Value answer(Json::objectValue);
        answer["ok"] = false;
        answer["error"] = "request longer than " + std::to_string(kMaxLineLength) + " bytes";
        _send(client.fd, compact(answer));
        return false;
    }
    return true;
}

bool ControlServer::Impl::_send(int fd, const std::string& answer)
{
    const std::string line = answer + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        // send() may take only a part, so the loop goes on behind it. Without MSG_NOSIGNAL, a
        // client that has hung up would raise SIGPIPE, which by default ends the whole process.
        const ssize_t sent = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // A send that timed out ends here as well. The client may have received half a line, so
        // the connection cannot go on and _read() drops it.
        if (sent <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Turns each refusal into an answer and leaves the connection open: a bad request costs the client
// nothing but that request.
std::string ControlServer::Impl::handle(std::string_view line)
{
    Json::Value answer(Json::objectValue);
    try {
        const auto parsed = parseStrictJson(line);
        if (!parsed) {
            refuse("the request is not JSON");
        }
        const Json::Value& root = *parsed;
        // The object test has to come first, because looking up a member in a list or a number
        // makes JsonCpp throw. A missing "cmd" reads as null and fails the second test.
        if (!root.isObject() || !root["cmd"].isString()) {
            refuse("a request is an object with \"cmd\" naming the command");
        }
        answer = _dispatch(root["cmd"].asString(), root);
        // Set after the command has returned, so it replaces an "ok" the command may have put
        // there.
        answer["ok"] = true;
    } catch (const tarvel::system::Exception& e) {
        // Starts over, so a refusal holds "ok" and "error" and nothing else. The project's own
        // exceptions are caught first, as their text comes from extractErrorMessage() and not from
        // what().
        answer = Json::Value(Json::objectValue);
        answer["ok"] = false;
        answer["error"] = tarvel::system::extractErrorMessage(e);
    } catch (const std::exception& e) {
        answer = Json::Value(Json::objectValue);
        answer["ok"] = false;
        answer["error"] = e.what();
    }
    return compact(answer);
}

Json::Value ControlServer::Impl::_state() const
{
    Json::Value out(Json::objectValue);
    if (m_ringSide == nullptr) {
        // Without a ring side the answer is an empty object, not an error.
        return out;
    }
    // Taken once, so all the members below come from the same call.
    const RingSideState state = m_ringSide->state();
    out["attached"] = state.attached;
    out["consuming"] = state.consuming;
    out["waitingForRoom"] = state.waitingForRoom;
    out["attaches"] = Json::UInt64(state.attaches);
    out["resets"] = Json::UInt64(state.resets);
    out["commands"] = Json::UInt64(state.commands);
    out["acks"] = Json::UInt64(state.acks);
    out["statuses"] = Json::UInt64(state.statuses);
    out["dropped"] = Json::UInt64(state.dropped);
    out["interrupts"] = Json::UInt64(state.interrupts);
    out["heldInterrupts"] = Json::UInt64(state.heldInterrupts);
    out["unheardInterrupts"] = Json::UInt64(state.unheardInterrupts);
    return out;
}

// Lists the engine's faults and then the ring side's. The two kinds of item have different
// optional members, so a reader goes by "kind".
Json::Value ControlServer::Impl::_faults() const
{
    Json::Value list(Json::arrayValue);
    for (const Fault& fault : m_engine.faults()) {
        Json::Value item(Json::objectValue);
        item["kind"] = faultKindInfo(fault.kind).name;
        item["persistent"] = fault.persistent;
        item["times"] = fault.times;
        if (fault.command) {
            item["command"] = *fault.command;
        }
        if (fault.dataType) {
            item["dataType"] = *fault.dataType;
        }
        list.append(item);
    }
    if (m_ringSide != nullptr) {
        for (const RingFault& fault : m_ringSide->faults()) {
            Json::Value item(Json::objectValue);
            item["kind"] = ringFaultName(fault.kind);
            item["persistent"] = fault.persistent;
            item["times"] = fault.times;
            if (fault.value) {
                item["value"] = *fault.value;
            }
            if (fault.ring) {
                item["ring"] = ringName(*fault.ring);
            }
            if (fault.slot) {
                item["slot"] = *fault.slot;
            }
            list.append(item);
        }
    }
    return list;
}

// Each entry holds the name, the usage for "help", where brackets mark what may be left out, and
// the function. A command with nothing to report returns an empty object, so its whole answer is
// "ok" true.
void ControlServer::Impl::_fillCommands()
{
    m_commands = {
        {"help", "",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({});
             Json::Value commands(Json::arrayValue);
             // Read when "help" is asked for, so the extra commands are listed too.
             for (const auto& command : m_commands) {
                 commands.append(command.name + (command.usage.empty() ? "" : " ") + command.usage);
             }
             out["commands"] = commands;
             return out;
         }},
        {"state", "",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({});
             out["rings"] = _state();
             return out;
         }},
        {"setProcessValue", "board table channel [value] [raw] [valid]",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             // No only() here: the text goes whole to the parser, which decides about its members.
             const ProcessValueSetting setting = parseProcessValue(request.rest());
             m_engine.setProcessValue(setting.board, setting.table, setting.channel, setting.value);
             return out;
         }},
        {"emitProcessValues", "[board]",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({"board"});
             if (request.has("board")) {
                 m_engine.emitProcessValues(request.board());
             } else {
                 m_engine.emitProcessValues();
             }
             return out;
         }},
        {"emitStatus", "dataType hex [split]",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({"dataType", "hex", "split"});
             // A data type has to fit into 16 bits; 65536 is refused before anything is sent.
             m_engine.emitStatus(request.number("dataType", 0xffff), parseHexBytes(request.text("hex")),
                                 request.offsets("split"));
             return out;
         }},
        {"emitTransistorReports", "board transistors [set] [opMode] [currState] [results] [addVals] [delayMs]",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({"board", "transistors", "set", "opMode", "currState", "results", "addVals", "delayMs"});
             // Members that are not given keep the defaults of the spec.
             TransistorReportSpec spec;
             spec.transistors = request.numbers("transistors");
             if (request.has("set")) {
                 spec.set = request.number("set", 0xff);
             }
             if (request.has("opMode")) {
                 spec.opMode = request.number("opMode");
             }
             if (request.has("currState")) {
                 spec.currState = request.number("currState");
             }
             if (request.has("results")) {
                 spec.results = request.number("results");
             }
             if (request.has("addVals")) {
                 const Json::Value& values = request.member("addVals");
                 // The count is checked before the loop, which reads three entries by index.
                 if (!values.isArray() || values.size() != 3) {
                     refuse("\"addVals\" must be a list of three numbers");
                 }
                 for (Json::ArrayIndex i = 0; i < 3; ++i) {
                     if (!values[i].isNumeric()) {
                         refuse("\"addVals\" must be a list of three numbers");
                     }
                     spec.addVals[i] = values[i].asFloat();
                 }
             }
             if (request.has("delayMs")) {
                 spec.delay = std::chrono::milliseconds(request.number("delayMs"));
             }
             m_engine.emitTransistorReports(request.board(), spec);
             return out;
         }},
        {"logText", "text [split]",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({"text", "split"});
             m_engine.emitLogText(request.text("text"), request.offsets("split"));
             return out;
         }},
        {"pause", "",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({});
             m_engine.pauseStreams();
             return out;
         }},
        {"resume", "",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({});
             m_engine.resumeStreams();
             return out;
         }},
        {"setPvPeriod", "periodMs",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({"periodMs"});
             m_engine.setPvPeriod(std::chrono::milliseconds(request.number("periodMs")));
             return out;
         }},
        {"addFault", "kind [filters and values of the fault]",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             const std::string kind = request.text("kind");
             // The name decides who gets the fault. Whatever is not a ring fault goes to the
             // engine's parser, and so do unknown names.
             if (ringFaultKindFromName(kind)) {
                 if (m_ringSide == nullptr) {
                     refuse("ring faults need the ring side");
                 }
                 m_ringSide->addFault(parseRingFault(request.rest()));
             } else {
                 m_engine.addFault(parseFault(request.rest()));
             }
             return out;
         }},
        {"clearFaults", "",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({});
             // Clears both sides, just as "faults" lists both.
             m_engine.clearFaults();
             if (m_ringSide != nullptr) {
                 m_ringSide->clearFaults();
             }
             return out;
         }},
        {"faults", "",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({});
             out["faults"] = _faults();
             return out;
         }},
        {"setAnswer", "[command] [dataType] [board] words|payload|hex",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             m_engine.setAnswer(parseAnswer(request.rest()));
             return out;
         }},
        {"clearAnswers", "",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({});
             m_engine.clearAnswers();
             return out;
         }},
        {"setDebugScript", "text answer",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({"text", "answer"});
             const Json::Value& parts = request.member("answer");
             if (!parts.isArray()) {
                 refuse("\"answer\" must be a list of texts");
             }
             DebugScript script{request.text("text"), {}};
             for (const auto& part : parts) {
                 // Each part is checked before the engine is called, so a bad list leaves the
                 // engine's scripts as they were.
                 if (!part.isString()) {
                     refuse("\"answer\" must be a list of texts");
                 }
                 script.parts.push_back(part.asString());
             }
             m_engine.setDebugScript(script);
             return out;
         }},
        {"setVersion", "text",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({"text"});
             m_engine.setVersionText(request.text("text"));
             return out;
         }},
        {"commandLog", "[from]",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({"from"});
             const std::size_t from = request.has("from") ? request.number("from") : 0;
             Json::Value commands(Json::arrayValue);
             for (const LoggedCommand& command : m_engine.commandLog()) {
                 // `from` is compared with the entry's own index, not its place in the list. A
                 // client that has seen index 41 asks from 42 on and gets only what is new.
                 if (command.index >= from) {
                     commands.append(commandJson(command));
                 }
             }
             out["commands"] = commands;
             return out;
         }},
        {"clearCommandLog", "",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({});
             m_engine.clearCommandLog();
             return out;
         }},
        {"readEeprom", "board [offset] [length]",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({"board", "offset", "length"});
             const std::vector<std::uint8_t> image = m_engine.eeprom(request.board());
             const std::size_t offset = request.has("offset") ? request.number("offset") : 0;
             // Without a length, the rest from the offset is read: of 256 bytes at offset 16, that
             // is 240. min() keeps the subtraction from wrapping when the offset lies past the
             // end; 300 gives length 0 and is refused by the next test.
             const std::size_t length = request.has("length") ? request.number("length") : image.size() - std::min(offset, image.size());
             // The length is compared with what is left, not added to the offset. The first half
             // of the test makes sure this subtraction cannot wrap either. An offset equal to the
             // size passes with length 0 and gives an empty "hex".
             if (offset > image.size() || length > image.size() - offset) {
                 refuse(std::to_string(length) + " bytes at " + std::to_string(offset) + " lie beyond the " +
                        std::to_string(image.size()) + "-byte EEPROM");
             }
             out["hex"] = hexOf(image.data() + offset, length);
             return out;
         }},
        {"writeEeprom", "board offset hex",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({"board", "offset", "hex"});
             m_engine.writeEeprom(request.board(), request.number("offset"), parseHexBytes(request.text("hex")));
             return out;
         }},
        {"hardwareState", "",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({});
             const auto state = m_engine.hardwareState();
             out["hex"] = hexOf(state.data(), state.size());
             return out;
         }},
        {"sync", "[timeoutMs]",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({"timeoutMs"});
             // Waits on the server's thread, 5000 ms unless told otherwise, so other clients get
             // no answer meanwhile. "ok" is true whatever sync() returns; the client has to look
             // at "idle".
             const unsigned timeout = request.has("timeoutMs") ? request.number("timeoutMs") : 5000;
             out["idle"] = m_engine.sync(std::chrono::milliseconds(timeout));
             return out;
         }},
        {"quit", "",
         [this](const Request& request) {
             Json::Value out(Json::objectValue);
             request.only({});
             // Only noted here. _read() calls m_quit once the answer has been sent.
             m_quitRequested = true;
             return out;
         }},
    };
}

void ControlServer::Impl::_addCommands(std::vector<ControlCommand> more)
{
    for (auto& command : more) {
        // m_commands grows with each round, so two extra commands of the same name are caught as
        // well as a clash with a built-in one.
        if (!command.run || std::any_of(m_commands.begin(), m_commands.end(),
                                        [&](const Command& c) { return c.name == command.name; })) {
            TARVEL_THROW(tarvel::system::LogicError,
                         "control command \"" + command.name + "\" has no function or is there already");
        }
        auto run = std::move(command.run);
        // Extra commands work on JSON text: they get the request without "cmd" and return an
        // object as text, or an empty text for nothing to report. Their members are not checked
        // here.
        m_commands.push_back({command.name, command.usage, [run = std::move(run)](const Request& request) {
                                  const std::string answer = run(request.rest());
                                  if (answer.empty()) {
                                      return Json::Value(Json::objectValue);
                                  }
                                  const auto parsed = parseStrictJson(answer);
                                  // It must be an object because handle() adds "ok" to it.
                                  if (!parsed || !parsed->isObject()) {
                                      refuse("the command's answer is not a JSON object");
                                  }
                                  return *parsed;
                              }});
    }
}

Json::Value ControlServer::Impl::_dispatch(const std::string& name, const Json::Value& root)
{
    // The names are unique, so the first match is the only one. Upper and lower case count as
    // different.
    const auto command = std::find_if(m_commands.begin(), m_commands.end(),
                                       [&](const Command& c) { return name == c.name; });
    if (command == m_commands.end()) {
        refuse("unknown command \"" + name + "\"; \"help\" lists them");
    }
    // The temporary Request lives until the command has returned, which is as long as the
    // functions use it.
    return command->run(Request(root));
}

ControlServer::ControlServer(Engine& engine, RingSide* ringSide, std::string socketPath, std::function<void()> quit,
                             std::vector<ControlCommand> more)
    : m_impl(std::make_unique<Impl>(engine, ringSide, std::move(socketPath), std::move(quit), std::move(more)))
{
}

// Defined here and not in the header, because unique_ptr needs the complete Impl to delete it.
ControlServer::~ControlServer() = default;

const std::string& ControlServer::socketPath() const
{
    return m_impl->socketPath();
}

} // namespace kxmbsim
