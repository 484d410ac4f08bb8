#include "RedisTransportFactory.h"

#include "tarvel/system/Exception.h"

namespace tarvel::commframework::redis {

std::shared_ptr<ITransport> createRedisTransport(Protector /*protector*/, unsigned /*threads*/,
                                                 bool /*reconnectLocal*/)
{
    TARVEL_THROW(tarvel::system::LogicError, "the Redis transport is not built into this library yet");
}

} // namespace tarvel::commframework::redis
