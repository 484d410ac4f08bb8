/*
 * Turns each node operation into a Redis command sent through the client wrapper, with a check
 * function that says which replies count as success. The constructor connects and then follows the
 * connection manager's signals, so that a reconnection replays the subscriptions and a loss looks
 * the host up again. Change and deletion watching share one path through the subscription handler.
 * When a strand is given, a Delivery object stands between the posted messages and the end of the
 * subscription, and _endDelivery closes it before the handler is told.
 */
#include "detail/redis/BackendClient.h"

#include "tarvel/commframework/AliasServiceClient.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/system/Log.h"

namespace tarvel::commframework::redis {

namespace {

constexpr const char* kTag = "libTarvelCommFramework";

// A SET refused by its XX condition answers nil, not an error, so the absence of an error is not
// enough: the text itself must be OK.
bool isOkText(redisclient::RedisValue& reply)
{
    return reply.toString() == "OK";
}

bool isOkAndNoError(redisclient::RedisValue& reply)
{
    return !reply.isError() && reply.toString() == "OK";
}

bool isStringReply(redisclient::RedisValue& reply)
{
    return !reply.isError() && reply.isString();
}

} // namespace

bool isCommandResultValidDefaultCheck(redisclient::RedisValue& reply)
{
    return reply.isOk();
}

BackendClient::BackendClient(std::unique_ptr<BackendClientData> data) : m_data(std::move(data))
{
    // Has to come before connect, which uses the address stored in the wrapper.
    updateClientWrapperIp();
    m_data->clientWrapper->connect();
    // Attached only after the first attempt, so these slots serve later reconnections and losses,
    // not the initial connect.
    m_data->connections.addConnection(m_data->connectionManager->reconnected.connect([this] {
        // Replayed before the signal goes out, so that listeners of reconnected find their
        // subscriptions already handled.
        m_data->subscriptionHandler->replaySubscribtions();
        reconnected();
    }));
    m_data->connections.addConnection(m_data->connectionManager->connectionLost.connect([this] {
        // The device may have a new address by now; it is stored before anybody hears of the loss,
        // ready for the next attempt.
        updateClientWrapperIp();
        connectionLost();
    }));
}

BackendClient::~BackendClient()
{
    // Detached first so that no further slot starts; the shutdown below deals with one that is
    // already running.
    m_data->connections.clear();
    // Joins the manager's thread: a slot under way ends before the members
    // it uses go.
    try {
        m_data->connectionManager->shutdown();
    } catch (const std::exception& e) {
        TARVEL_LOG(warning, kTag, "stopping the connection manager of " << m_data->host << " failed: " << e.what());
    }
}

void BackendClient::createNode(const std::string& name, const std::string& value)
{
    TARVEL_LOG(debug, kTag,
               "create node: " << name << "@" << m_data->host << ":" << m_data->port << " with value '" << value << "'");
    m_data->clientWrapper->sendSetCommand("SET", {name, value, "NX"}, isOkAndNoError);
}

void BackendClient::deleteNode(const std::string& name)
{
    // Deleting a missing node is no error and sends no DEL. If another client removes the key
    // between the two commands, DEL answers 0 and only the warning below is logged.
    if (!nodeExists(name)) {
        return;
    }
    const redisclient::RedisValue reply =
        m_data->clientWrapper->sendSetCommand("DEL", {name}, isCommandResultValidDefaultCheck);
    if (reply.toInt() != 1) {
        TARVEL_LOG(warning, kTag, "failed to delete node: '" << name << "' : '" << reply.toString() << "'");
    }
}

std::int64_t BackendClient::publishNode(const std::string& name, const std::string& value)
{
    // Only an error reply is refused, so a message that nobody receives is a success and returns
    // 0.
    return m_data->clientWrapper->sendSetCommand("PUBLISH", {name, value}, isCommandResultValidDefaultCheck).toInt();
}

void BackendClient::writeNode(const std::string& name, const std::string& value, bool mayCreate)
{
    TARVEL_LOG(debug, kTag, " node: " << name << "@" << m_data->host << ":" << m_data->port << " set '" << value << "'");
    if (mayCreate) {
        m_data->clientWrapper->sendSetCommand("SET", {name, value}, isOkText);
    } else {
        m_data->clientWrapper->sendSetCommand("SET", {name, value, "XX"}, isOkText);
    }
}

std::int64_t BackendClient::writeAndPublishNode(const std::string& name, const std::string& value, bool mayCreate,
                                                const std::string& message)
{
    // A refused SET answers nil, which Lua sees as false; an error reply of
    // SET stops the script before the PUBLISH.
    static const std::string setAndPublish =
        "redis.call('SET',KEYS[1],ARGV[1]) return redis.call('PUBLISH',KEYS[1],ARGV[2])";
    static const std::string setExistingAndPublish =
        "if not redis.call('SET',KEYS[1],ARGV[1],'XX') then return false end "
        "return redis.call('PUBLISH',KEYS[1],ARGV[2])";
    TARVEL_LOG(debug, kTag, " node: " << name << "@" << m_data->host << ":" << m_data->port << " set '" << value << "'");
    // The "1" is the number of keys: name becomes KEYS[1], value ARGV[1] and message ARGV[2]. The
    // check accepts every reply so that the failure text can be built below in terms of SET rather
    // than EVAL.
    redisclient::RedisValue reply =
        m_data->clientWrapper->sendSetCommand("EVAL", {mayCreate ? setAndPublish : setExistingAndPublish, "1", name, value, message},
                                              [](redisclient::RedisValue&) { return true; });
    // An integer can only be PUBLISH's receiver count, so the write went through. The script's
    // false arrives as nil and, like an error reply, falls to the exception below.
    if (reply.isInt()) {
        return reply.toInt();
    }
    const std::string text = "Error while execution command 'SET' with parameter '" + name + " " + value +
                             (mayCreate ? "" : " XX") + "': '" + reply.inspect() + "'";
    TARVEL_LOG(debug, kTag, text);
    TARVEL_THROW(SetException, text);
}

std::string BackendClient::readNode(const std::string& name)
{
    // A missing key answers nil, which isStringReply refuses, so the wrapper throws instead of
    // returning an empty string. A key that holds an empty string is a valid read.
    const std::string value = m_data->clientWrapper->sendGetCommand("GET", {name}, isStringReply).toString();
    TARVEL_LOG(debug, kTag, " node: " << name << "@" << m_data->host << ":" << m_data->port << " get : '" << value << "'");
    return value;
}

std::vector<std::optional<std::string>> BackendClient::readNodes(const std::vector<std::string>& names)
{
    std::vector<std::optional<std::string>> values;
    // Redis rejects MGET without a key, so an empty list is answered here without a command.
    if (names.empty()) {
        return values;
    }
    const redisclient::RedisValue reply = m_data->clientWrapper->sendGetCommand(
        "MGET", std::deque<std::string>(names.begin(), names.end()),
        [](redisclient::RedisValue& r) { return !r.isError() && r.isArray(); });
    const auto& elements = reply.toArray();
    values.reserve(names.size());
    // The result keeps the order and length of names: for "a" and "b" with "b" missing it holds
    // the value of "a" and then an empty optional. A reply that is too short is filled up in the
    // same way.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // MGET answers nil for a missing key and for one that is not a string.
        if (i < elements.size() && elements[i].isString()) {
            values.emplace_back(elements[i].toString());
        } else {
            values.emplace_back();
        }
    }
    TARVEL_LOG(debug, kTag, " nodes: " << names.size() << "@" << m_data->host << ":" << m_data->port << " read at once");
    return values;
}

bool BackendClient::nodeExists(const std::string& name)
{
    return m_data->clientWrapper->sendGetCommand("EXISTS", {name}, isCommandResultValidDefaultCheck).toInt() == 1;
}

SubscriptionHandle BackendClient::subscribeChanged(const std::string& name, MessageCallback callback,
                                                   std::shared_ptr<tarvel::system::Strand> strand, bool readOnReplay)
{
    // Without a strand no Delivery is made, and _endDelivery later finds no entry for the handle.
    if (!strand) {
        return m_data->subscriptionHandler->subscribeChanged(name, std::move(callback), readOnReplay);
    }
    // The Redis I/O thread only hands the message over; the subscriber
    // works on its strand with a copy of its own.
    auto delivery = std::make_shared<Delivery>();
    // Shared, not copied into every message's job.
    auto shared = std::make_shared<const MessageCallback>(std::move(callback));
    auto posting = [callback = std::move(shared), strand = std::move(strand), delivery](const std::string& message) {
        strand->post([callback, message, delivery] {
            std::lock_guard lock(delivery->mutex);
            if (delivery->live) {
                (*callback)(message);
            }
        });
    };
    const SubscriptionHandle handle =
        m_data->subscriptionHandler->subscribeChanged(name, std::move(posting), readOnReplay);
    // The id is known only now. A message that arrives earlier is still delivered, because the
    // gate starts open and the posted jobs hold it themselves.
    std::lock_guard lock(m_deliveriesMutex);
    m_deliveries[handle.id()] = std::move(delivery);
    return handle;
}

SubscriptionHandle BackendClient::subscribeDeletion(const std::string& name, MessageCallback callback,
                                                    std::shared_ptr<tarvel::system::Strand> strand)
{
    // For node "a" this listens on "__keyspace@0__:a", in database 0 only. Redis sends the event's
    // name there, such as "del", and not a value. The channel is no key that could be read, hence
    // no read on replay.
    return subscribeChanged("__keyspace@0__:" + name, std::move(callback), std::move(strand), false);
}

void BackendClient::unsubscribe(const SubscriptionHandle& handle)
{
    // Closed first, so that the subscriber hears nothing more even if the unsubscription below
    // throws.
    _endDelivery(handle);
    m_data->subscriptionHandler->unsubscribe(handle);
}

void BackendClient::unsubscribeLater(const SubscriptionHandle& handle, std::function<void()> confirmed)
{
    // The callback stops here already, although the server's confirmation comes later.
    _endDelivery(handle);
    m_data->subscriptionHandler->unsubscribeLater(handle, std::move(confirmed));
}

void BackendClient::_endDelivery(const SubscriptionHandle& handle)
{
    // Taken out under m_deliveriesMutex but waited for without it: the running callback may itself
    // subscribe or unsubscribe, which needs that mutex, and holding it here would deadlock.
    std::shared_ptr<Delivery> delivery;
    {
        std::lock_guard lock(m_deliveriesMutex);
        if (const auto found = m_deliveries.find(handle.id()); found != m_deliveries.end()) {
            delivery = std::move(found->second);
            m_deliveries.erase(found);
        }
    }
    if (delivery) {
        delivery->live = false;
        // Waits for a callback under way.
        std::lock_guard lock(delivery->mutex);
    }
}

void BackendClient::clearSubscriptions()
{
    m_data->clientWrapper->clearMsgHandlers();
}

void BackendClient::stopConnectionManager()
{
    if (m_data->connectionManager) {
        m_data->connectionManager->shutdown();
    }
}

void BackendClient::disconnect()
{
    m_data->clientWrapper->disconnect();
}

bool BackendClient::available()
{
    return m_data->clientWrapper->available();
}

void BackendClient::updateClientWrapperIp()
{
    if (!m_data->aliasClient) {
        return;
    }
    // Always asks for the original host, as the answer goes to the wrapper and never into
    // m_data->host. An empty answer leaves the last address in use.
    const std::string resolved = m_data->aliasClient->getDevice(m_data->host);
    if (!resolved.empty()) {
        m_data->clientWrapper->updateConnectionDetails(resolved);
    }
}

std::shared_ptr<IBackendClient> createBackendClient(tarvel::system::IOService& io, const std::string& host,
                                                    unsigned port, ConnectionManagers managers, bool withHeartbeat,
                                                    std::shared_ptr<IAliasServiceClient> aliasClient)
{
    auto data = std::make_unique<BackendClientData>();
    ClientWrapperOptions options;
    options.withHeartbeat = withHeartbeat;
    // Built before the manager and the subscription handler, which are both given a reference to
    // it. It is also the first member of the data, so it is destroyed after them.
    data->clientWrapper = createClientWrapper(io, host, port, options);
    data->host = host;
    data->port = port;
    data->aliasClient = std::move(aliasClient);
    data->connectionManager = createConnectionManager(managers, *data->clientWrapper);
    data->subscriptionHandler = std::make_unique<SubscriptionHandler>(*data->clientWrapper);
    // The constructor makes the first connection attempt. If that throws, the parts are released
    // and the caller gets no client.
    return std::make_shared<BackendClient>(std::move(data));
}

} // namespace tarvel::commframework::redis
