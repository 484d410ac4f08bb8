#pragma once

#include <memory>

#include "tarvel/commframework/Transporters.h"

namespace tarvel::commframework::redis {

/// The Redis transport with `threads` callback workers run through
/// `protector`; `reconnectLocal` lets the local clients reconnect by
/// themselves instead of reporting a lost connection.
std::shared_ptr<ITransport> createRedisTransport(Protector protector, unsigned threads, bool reconnectLocal);

} // namespace tarvel::commframework::redis
