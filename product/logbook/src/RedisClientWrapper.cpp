/*
 * Puts a redis client with two-second time-outs behind the IRedisClientWrapper interface. The host
 * is fixed at construction and the port comes with connect, which logs a failure and returns
 * false. The factory takes the host from logbookHost, so create throws when the configured address
 * is malformed.
 */
#include "lgb/RedisClientWrapper.h"

#include <chrono>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "lgb/LogbookServer.h"
#include "redisclient/RedisBuffer.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/ProtectedRun.h"

#include "Tags.h"

namespace lgb {

namespace {

constexpr std::chrono::seconds kTimeout{2};

} // namespace

RedisClientWrapper::RedisClientWrapper(std::string host)
    : m_host(std::move(host)), m_ioService(1, tarvel::system::protectedRun), m_client(m_ioService())
{
    m_client.setCommandTimeout(kTimeout);
    m_client.setConnectTimeout(kTimeout);
}

RedisClientWrapper::~RedisClientWrapper()
{
    if (m_client.isConnected()) {
        m_client.disconnect();
    }
}

bool RedisClientWrapper::connect(unsigned port)
{
    // One error code collects a bad address, a port out of range and a failed connect, so a single
    // branch below reports all three.
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(m_host, ec);
    // The range is checked before the cast to 16 bits, where 65536 would turn into port 0.
    if (!ec && port <= 65535) {
        m_client.connect(redisclient::Endpoint(address, static_cast<unsigned short>(port)), ec);
    } else if (!ec) {
        ec = boost::asio::error::invalid_argument;
    }
    if (ec) {
        TARVEL_LOG(error, kStorageTag, "Can not connect to redis port " << port << " error: " << ec.to_string());
        return false;
    }
    return true;
}

redisclient::RedisValue RedisClientWrapper::command(std::string cmd, std::deque<std::string> args)
{
    std::deque<redisclient::RedisBuffer> buffers;
    for (auto& arg : args) {
        // args is this method's own copy, so its strings can be moved out.
        buffers.emplace_back(std::move(arg));
    }
    return m_client.command(std::move(cmd), std::move(buffers));
}

bool RedisClientWrapper::isConnected()
{
    return m_client.isConnected();
}

std::unique_ptr<IRedisClientWrapper> RedisClientWrapperFactory::create() const
{
    return std::make_unique<RedisClientWrapper>(logbookHost());
}

} // namespace lgb
