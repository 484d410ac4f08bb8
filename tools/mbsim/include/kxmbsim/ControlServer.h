#pragma once

// The simulator process's control socket: the engine's control API and the
// ring side's faults as one JSON object per line, answered with one JSON
// object per line, on a UNIX stream socket.
//
// A request is {"cmd": "<name>", ...members}; the answer {"ok": true, ...}
// or {"ok": false, "error": "<text>"}. "help" lists the commands with
// their members.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxmbsim {

class Engine;
class RingSide;

/// A command the server's creator adds to its own (the plant's). `run`
/// gets the request without "cmd" as JSON text and returns the answer's
/// further members as a JSON object text ("" for none); it refuses with
/// tarvel::system::LogicError, whose text becomes the answer's "error".
/// It runs on the server's thread.
struct ControlCommand
{
    std::string name;
    /// What "help" shows behind the name.
    std::string usage;
    std::function<std::string(const std::string& request)> run;
};

/// Serves the control socket on a thread of its own ("MbSimControl"),
/// clients one line at a time; a bad request or a client that goes away
/// never stops it.
///
/// Throws tarvel::system::RuntimeError
/// from the constructor when the socket cannot be bound: a path longer than
/// 107 bytes, a path taken by something that is no socket or by a live
/// server.
class ControlServer
{
public:
    /// `ringSide` may be null (no ring faults). `quit` runs on the server's
    /// thread after the answer to "quit" was sent. `more` follow the
    /// server's own commands in "help"; a name taken already throws
    /// tarvel::system::LogicError.
    ControlServer(Engine& engine, RingSide* ringSide, std::string socketPath, std::function<void()> quit,
                  std::vector<ControlCommand> more = {});
    /// Stops serving and removes the socket file.
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    const std::string& socketPath() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kxmbsim
