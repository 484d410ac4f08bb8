/*
 * Provides a value node: metadata and value live under keys of the back end, and a value written
 * through the node is checked against the schema first. The first write or publish makes the node
 * published; publish prefers a valid stored value to the default. A persistent node has a second
 * data point watching its key, whose callback copies changes into the store. The guarded node adds
 * a request channel: a request passes the accept handler and is then written by a consumer view of
 * the same node.
 */
#include "tarvel/commframework/ProvidedNode.h"

#include <exception>
#include <stdexcept>

#include "tarvel/commframework/DataNodeValidator.h"
#include "tarvel/commframework/DataPoint.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/PersistentNode.h"
#include "tarvel/commframework/PubSubChannel.h"
#include "tarvel/commframework/RequiredNode.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/WireFormat.h"
#include "tarvel/system/Log.h"

#include "CallbackProtection.h"

namespace tarvel::commframework {

// m_context has to be initialised first, since the data points are built from the member.
// m_watcherPoint is a second point on the value's key, so it is told of writes made through
// m_valuePoint.
ProvidedNode::ProvidedNode(std::shared_ptr<TransportContext> context, const std::string& name,
                           const std::string& metadata, bool persistent, std::string defaultValue)
    : m_context(std::move(context)),
      m_nodeName(name),
      m_metaPoint(std::make_shared<DataPoint>(m_context, wire::metaKey(name), true, PubSubProtocol::Plain)),
      m_valuePoint(std::make_shared<DataPoint>(m_context, name, true, PubSubProtocol::Enveloped)),
      m_watcherPoint(std::make_shared<DataPoint>(m_context, name, false, PubSubProtocol::Enveloped)),
      m_validator(std::make_shared<DataNodeValidator>(name, metadata)),
      m_persistent(persistent),
      m_defaultValue(std::move(defaultValue))
{
    if (m_metaPoint->available()) {
        TARVEL_LOG(warning, "libTarvelCommFramework", "Metadata for node '" << m_nodeName << "' already exists");
        m_metaPoint->remove();
    }
    // Left by a provider that ended without unpublish.
    if (m_valuePoint->available()) {
        m_valuePoint->remove();
    }
    m_metaPoint->write(metadata);
}

ProvidedNode::~ProvidedNode()
{
    try {
        unpublish();
        m_metaPoint->remove();
    } catch (const std::exception& e) {
        TARVEL_LOG(info, "libTarvelCommFramework",
                   "Got exception while destructing node '" << m_nodeName << "' - " << detail::describe(e));
    }
}

void ProvidedNode::publish()
{
    // exchange lets one of several racing callers through; the others return, perhaps before the
    // value is written.
    if (m_published.exchange(true)) {
        return;
    }
    std::shared_ptr<PersistentNode> store;
    try {
        std::string value = getDefault();
        if (m_persistent) {
            createPersistentConnection();
            {
                std::lock_guard<std::mutex> lock(m_stateMutex);
                store = m_persistentStore;
            }
            // The publication's own message must not be written back.
            store->writeEnabled = false;
            TARVEL_LOG(info, "libTarvelCommFramework", "Publish persistent value: " << m_nodeName);
            const std::string stored = store->read();
            // An empty text means nothing is stored, and the default stands. With default 1, a
            // stored 5 is published as 5 if the schema allows it, else 1 goes out.
            if (!stored.empty()) {
                try {
                    m_validator->validate(stored);
                    value = stored;
                } catch (const std::invalid_argument& e) {
                    // The schema changed since the value was stored; the
                    // default lets the node come up all the same.
                    TARVEL_LOG(warning, "libTarvelCommFramework",
                               "Stored value of node '" << m_nodeName << "' is not valid, publishing the default: "
                                                        << e.what());
                }
            }
        }
        // m_published is already true here, so write treats this as an ordinary write and does not
        // set up the store connection again.
        write(value);
    } catch (...) {
        m_published = false;
        _stopPersistence();
        if (store) {
            // The write it was to skip may not come any more, so the flag is put back.
            store->writeEnabled = true;
        }
        throw;
    }
}

void ProvidedNode::unpublish()
{
    if (!m_published.exchange(false)) {
        return;
    }
    // The watch ends before the key is removed. The stored copy stays, so a later publish can
    // bring the value back.
    _stopPersistence();
    m_valuePoint->remove();
}

void ProvidedNode::_stopPersistence()
{
    // Declared before the lock, so it is destroyed after the mutex is released and the
    // subscription ends outside it.
    std::shared_ptr<SubscriptionGuard> released;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    released = std::move(m_persistenceSubscription);
}

bool ProvidedNode::published() const
{
    return m_published;
}

void ProvidedNode::write(const std::string& value)
{
    bool publishing = false;
    // The plain load spares later writes the exchange; of two racing first writes, one gets false
    // back and does the publishing.
    if (!m_published.load() && !m_published.exchange(true)) {
        publishing = true;
    }
    try {
        if (publishing && m_persistent) {
            // Unlike publish, the first value written is stored too.
            createPersistentConnection();
        }
        _writeValue(value);
    } catch (...) {
        if (publishing) {
            // A node whose first value failed stays unpublished, so that a
            // later publish or write is not taken for a second one.
            m_published = false;
            _stopPersistence();
        }
        throw;
    }
}

void ProvidedNode::_writeValue(const std::string& value)
{
    m_validator->validate(value);
    m_valuePoint->write(value);
}

std::string ProvidedNode::read() const
{
    return m_valuePoint->read();
}

const std::shared_ptr<IBackendClient>& ProvidedNode::client() const
{
    return m_context->backendClient;
}

std::string ProvidedNode::getDefault() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_defaultValue;
}

void ProvidedNode::setDefault(const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_defaultValue = value;
}

// Opens a store connection of its own, so it works before publish too. A stored empty text counts
// as no value.
std::string ProvidedNode::storedValue() const
{
    if (!m_persistent) {
        TARVEL_THROW(CommunicationException, "Node is not persistent");
    }
    PersistentNode store(m_context, m_nodeName);
    std::string value = store.read();
    if (value.empty()) {
        TARVEL_THROW(CommunicationException, "No value stored");
    }
    return value;
}

void ProvidedNode::removePersistence()
{
    if (m_persistent) {
        // Deletes the stored copy but leaves a running watch alone, so the next valid change is
        // stored again.
        PersistentNode(m_context, m_nodeName).remove();
    }
}

void ProvidedNode::createPersistentConnection()
{
    // Ended before the new watch starts: the old watch has a store of its
    // own that would write the publication back.
    _stopPersistence();

    auto store = std::make_shared<PersistentNode>(m_context, m_nodeName);
    // The callback holds the store and the validator instead of the node, so it does not depend on
    // the node's lifetime.
    auto subscription = m_watcherPoint->subscribeChanged(
        [store, validator = m_validator](const std::string& value) {
            try {
                // Changes made by others on the key have not passed _writeValue, so they are
                // checked before they are stored.
                validator->validate(value);
            } catch (const std::invalid_argument&) {
                TARVEL_LOG(warning, "libTarvelCommFramework", "Tried to persist invalid value: " << value);
                return;
            }
            store->write(value);
        });
    std::shared_ptr<SubscriptionGuard> previous; // a racing call's watch, released after the lock
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_persistentStore = std::move(store);
    previous = std::move(m_persistenceSubscription);
    m_persistenceSubscription = std::move(subscription);
}

// Listens on the point the node writes through, not on the watcher; a guarded node's accepted
// requests are reported because they carry another origin.
std::shared_ptr<SubscriptionGuard> ProvidedNode::subscribeChanged(std::function<void(std::string)> callback)
{
    return m_valuePoint->subscribeChanged(std::move(callback));
}

// ---------------------------------------------------------------------------

struct ProvidedGuardedNode::RequestState
{
    // Hands out a copy so that the handler runs without the mutex held.
    AcceptHandler handler()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return accept;
    }

    std::mutex mutex; // guards accept
    // Accepts every request until publish is given a handler; a handler set once stays for a later
    // publish without one.
    AcceptHandler accept = [](const std::string&) { return true; };
    // The provider's consumer view of its own node: an accepted request is
    // written with an origin other than the provider's, so the provider's
    // change subscribers are told.
    std::shared_ptr<RequiredNode> consumer;
};

// context is copied, not moved, into the base, because later members are built from it as well.
ProvidedGuardedNode::ProvidedGuardedNode(std::shared_ptr<TransportContext> context, const std::string& name,
                                         const std::string& metadata, bool persistent,
                                         const std::string& defaultValue)
    : ProvidedNode(context, name, metadata, persistent, defaultValue),
      m_requests(std::make_shared<RequestState>()),
      m_writeRequestChannel(
          std::make_shared<PubSubChannel>(*context, wire::writeRequestKey(name), PubSubProtocol::Plain)),
      m_client(context->backendClient),
      m_writeRequestKey(wire::writeRequestKey(name))
{
    m_requests->consumer = std::make_shared<RequiredNode>(context, name, metadata);
    // Left by a provider that ended without unpublish; publish creates it
    // again, which Redis refuses for an existing key.
    if (m_client->nodeExists(m_writeRequestKey)) {
        m_client->deleteNode(m_writeRequestKey);
    }
}

ProvidedGuardedNode::~ProvidedGuardedNode()
{
    // Ends after the lock is released and before the base destructor unpublishes, so requests stop
    // while the value still exists.
    std::shared_ptr<SubscriptionGuard> released;
    std::lock_guard<std::mutex> lock(m_subscriptionMutex);
    released = std::move(m_writeRequestSubscription);
}

void ProvidedGuardedNode::publish()
{
    if (m_guardedPublished.exchange(true)) {
        return;
    }
    try {
        // The value goes first: the request channel opens once there is a value to change.
        ProvidedNode::publish();
        createWriteRequestAndSetChannelSubscription();
    } catch (...) {
        m_guardedPublished = false;
        throw;
    }
}

void ProvidedGuardedNode::publish(AcceptHandler handler)
{
    // An already published node keeps its present handler.
    if (m_guardedPublished) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_requests->mutex);
        m_requests->accept = std::move(handler);
    }
    publish();
}

void ProvidedGuardedNode::unpublish()
{
    if (!m_guardedPublished.exchange(false)) {
        return;
    }
    std::shared_ptr<SubscriptionGuard> released;
    {
        std::lock_guard<std::mutex> lock(m_subscriptionMutex);
        // Moved out under the lock but ended after the key is deleted; if deleteNode throws,
        // leaving the scope ends it.
        released = std::move(m_writeRequestSubscription);
    }
    m_client->deleteNode(m_writeRequestKey);
    released.reset();
    ProvidedNode::unpublish();
}

void ProvidedGuardedNode::write(const std::string& value)
{
    bool publishing = false;
    if (!m_guardedPublished.load() && !m_guardedPublished.exchange(true)) {
        publishing = true;
    }
    try {
        if (publishing) {
            // Unlike in publish, the channel is opened before the value is written, so a failed
            // first write has to close it again: an invalid value throws in _writeValue, and the
            // handler below ends the subscription and deletes the key.
            createWriteRequestAndSetChannelSubscription();
        }
        ProvidedNode::write(value);
    } catch (...) {
        if (publishing) {
            m_guardedPublished = false;
            std::shared_ptr<SubscriptionGuard> released;
            {
                std::lock_guard<std::mutex> lock(m_subscriptionMutex);
                released = std::move(m_writeRequestSubscription);
            }
            try {
                m_client->deleteNode(m_writeRequestKey);
            } catch (const std::exception& e) {
                // Logged and not thrown, so the caller gets the write's own exception.
                TARVEL_LOG(info, "libTarvelCommFramework",
                           "could not remove '" << m_writeRequestKey << "' after a failed write - " << detail::describe(e));
            }
        }
        throw;
    }
}

void ProvidedGuardedNode::createWriteRequestAndSetChannelSubscription()
{
    // Subscribed before the key is created, so a consumer that sees the key finds someone
    // listening. The callback shares the request state and not the node.
    auto subscription = m_writeRequestChannel->subscribeChanged([state = m_requests](PubSubMessage message) {
        const AcceptHandler accept = state->handler();
        // An empty handler refuses every request, as does one that returns false; the request is
        // then dropped without an answer from here.
        if (accept && accept(message.payload)) {
            state->consumer->write(message.payload);
        }
    });
    {
        std::shared_ptr<SubscriptionGuard> previous;
        std::lock_guard<std::mutex> lock(m_subscriptionMutex);
        previous = std::move(m_writeRequestSubscription);
        m_writeRequestSubscription = std::move(subscription);
    }
    if (!m_client->nodeExists(m_writeRequestKey)) {
        try {
            // A SetException with the key still absent is a real failure and is passed on.
            m_client->createNode(m_writeRequestKey, "");
        } catch (const SetException&) {
            // Created meanwhile: as good as created here.
            if (!m_client->nodeExists(m_writeRequestKey)) {
                throw;
            }
        }
    }
}

} // namespace tarvel::commframework
