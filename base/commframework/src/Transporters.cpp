/*
 * Builds the transport for a Transporters value. The Redis kinds take the protector and differ in
 * their last flag; the in-memory kinds ignore it.
 */
#include "tarvel/commframework/Transporters.h"

#include "tarvel/system/Exception.h"

#include "detail/memory/ZolMemoryTransporter.h"
#include "detail/redis/RedisTransportFactory.h"

namespace tarvel::commframework {

std::shared_ptr<ITransport> createTransporter(Transporters kind, Protector protector, unsigned threads)
{
    switch (kind) {
    case Transporters::redis:
        return redis::createRedisTransport(std::move(protector), threads, false);
    case Transporters::memory:
        return std::make_shared<memory::ZolMemoryTransporter>(threads, false);
    case Transporters::memorySynchronous:
        // The caller's thread count has no effect here: 4 still becomes 0.
        return std::make_shared<memory::ZolMemoryTransporter>(0, true);
    case Transporters::redisReconnecting:
        return redis::createRedisTransport(std::move(protector), threads, true);
    }
    // Reached by a value outside the listed cases, such as one cast from an integer.
    TARVEL_THROW(tarvel::system::LogicError, "unsupported transporter type");
}

} // namespace tarvel::commframework
