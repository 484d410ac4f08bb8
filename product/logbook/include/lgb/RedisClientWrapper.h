#pragma once

#include <deque>
#include <memory>
#include <string>

#include "redisclient/RedisSyncClient.h"
#include "redisclient/RedisValue.h"
#include "tarvel/system/IOService.h"

namespace lgb {

/// The logbook's one seam to Redis: a synchronous connection to the logbook
/// server. Other implementations (fakes in tests) come in through
/// RedisClientWrapperFactory.
class IRedisClientWrapper
{
public:
    virtual ~IRedisClientWrapper() = default;

    /// (Re)connects to the logbook server at `port`; an existing connection
    /// is closed first. False when no connection could be made.
    virtual bool connect(unsigned port) = 0;

    /// Sends `cmd` with `args` and blocks for the reply. An error reply of
    /// the server ("WRONGTYPE ...") comes back as a value with isError().
    /// Throws when the command cannot be carried out: not connected, the
    /// connection broke, the time-out passed; isConnected() tells afterwards
    /// whether the connection still stands.
    virtual redisclient::RedisValue command(std::string cmd, std::deque<std::string> args) = 0;

    virtual bool isConnected() = 0;
};

/// IRedisClientWrapper over the project's synchronous Redis client, with its
/// own I/O service of one worker (run through protectedRun) that carries
/// the client's socket. Connect and command time-outs are 2 s each.
///
/// command() throws boost::system::system_error whose what() is the error
/// code's message ("Connection refused", "End of file", "Connection timed
/// out", "Transport endpoint is not connected").
///
/// Threads: any; the client serialises commands.
class RedisClientWrapper : public IRedisClientWrapper
{
public:
    /// Connections go to `host`, an IPv4 or IPv6 address.
    explicit RedisClientWrapper(std::string host);
    /// Disconnects when connected, then ends the worker.
    ~RedisClientWrapper() override;

    RedisClientWrapper(const RedisClientWrapper&) = delete;
    RedisClientWrapper& operator=(const RedisClientWrapper&) = delete;

    /// A failure is logged at error level with the error code in Boost's
    /// "category:value" form ("Can not connect to redis port 6381 error:
    /// system:111"); nothing is thrown.
    bool connect(unsigned port) override;
    redisclient::RedisValue command(std::string cmd, std::deque<std::string> args) override;
    bool isConnected() override;

private:
    std::string m_host;
    // The client's socket lives on the service's context: the client goes
    // first (members are destroyed in reverse order).
    tarvel::system::IOService m_ioService;
    redisclient::RedisSyncClient m_client;
};

/// Makes the wrappers of the logbook databases.
class RedisClientWrapperFactory
{
public:
    virtual ~RedisClientWrapperFactory() = default;

    /// A RedisClientWrapper to logbookHost() (LogbookServer.h); throws
    /// tarvel::system::LogicError when KxRedisLogbookHost holds no address.
    virtual std::unique_ptr<IRedisClientWrapper> create() const;
};

} // namespace lgb
