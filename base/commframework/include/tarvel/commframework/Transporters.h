#pragma once

#include <functional>
#include <memory>

#include "tarvel/commframework/ITransport.h"

namespace tarvel::commframework {

/// Runs a callback worker's event loop, handed to it as its one argument;
/// normally tarvel::system::protectedRun.
using Protector = std::function<void(std::function<void()>)>;

/// The kinds of transport createTransporter builds.
enum class Transporters : int
{
    /// Redis; a lost connection of the local clients is reported, not
    /// repaired.
    redis = 0,
    /// In-memory store; callbacks run on worker threads.
    memory = 1,
    /// In-memory store; callbacks run at once on the calling thread, no
    /// locks, no worker threads: for single-threaded use.
    memorySynchronous = 2,
    /// Redis; the local clients reconnect by themselves.
    redisReconnecting = 3,
};

/// Builds the transport of `kind` with `threads` callback workers, each
/// running its loop through `protector` (the in-memory kinds run theirs
/// through tarvel::system::protectedRun and ignore `protector`;
/// memorySynchronous ignores `threads` too). A kind outside the enumeration
/// throws tarvel::system::LogicError "unsupported transporter type";
/// failures of the transport's construction propagate (for Redis a
/// CommunicationException when a local server cannot be reached).
std::shared_ptr<ITransport> createTransporter(Transporters kind, Protector protector, unsigned threads);

} // namespace tarvel::commframework
