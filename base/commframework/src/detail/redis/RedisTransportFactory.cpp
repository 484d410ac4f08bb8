/*
 * Builds the Redis transport behind the ITransport interface, with the constructor's defaults for
 * the endpoints and client factory.
 */
#include "RedisTransportFactory.h"

#include "Transport.h"

namespace tarvel::commframework::redis {

std::shared_ptr<ITransport> createRedisTransport(Protector protector, unsigned threads, bool reconnectLocal)
{
    return std::make_shared<Transport>(std::move(protector), threads, reconnectLocal);
}

} // namespace tarvel::commframework::redis
