#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tarvel/system/IOService.h"

namespace tarvel::commframework {

class IBackendClient;
class SubscriptionGuard;
struct TransportContext;

/// How messages of a channel are framed.
enum class PubSubProtocol : int
{
    /// The message is the payload itself; receivers see an empty origin.
    Plain = 0,
    /// {"origin": <writer id>, "payload": <payload as JSON>}.
    Enveloped = 1,
};

/// One message of a channel.
struct PubSubMessage
{
    /// The content; JSON text on enveloped channels.
    std::string payload;
    /// The writer's identifier; empty on plain channels.
    std::string origin;
};

/// One named channel of a back end as a stream of messages. Subscribers get
/// the messages one after the other, in arrival order, on the channel's own
/// strand (at once on the publishing thread in the synchronous in-memory
/// transport). A received message that cannot be taken apart, or a
/// subscriber that throws, is logged and dropped; later messages are still
/// delivered.
///
/// Threads: publish from any thread; the channel holds no lock.
class PubSubChannel
{
public:
    PubSubChannel(const TransportContext& context, std::string name, PubSubProtocol protocol);
    ~PubSubChannel();

    PubSubChannel(const PubSubChannel&) = delete;
    PubSubChannel& operator=(const PubSubChannel&) = delete;

    /// The text `message` goes out as. Enveloped: std::invalid_argument
    /// when the payload is not JSON text.
    std::string frame(const PubSubMessage& message) const;

    /// Sends `message` framed; returns the number of receivers. Nothing is
    /// sent when framing fails.
    std::int64_t publish(const PubSubMessage& message);

    /// Sends `text` unchanged; returns the number of receivers.
    std::int64_t publishNode(const std::string& text);

    /// `callback` gets every later message; the subscription lasts as long
    /// as the returned guard.
    std::shared_ptr<SubscriptionGuard> subscribeChanged(const std::function<void(PubSubMessage)>& callback);

    /// As subscribeChanged, but `callback` runs on the thread that delivers
    /// the message (the Redis I/O thread, the publisher's thread in memory),
    /// without the hop to the strand. It must only hand the message on to
    /// other threads: never block and never run a subscriber's own code.
    std::shared_ptr<SubscriptionGuard> subscribeHandOver(const std::function<void(PubSubMessage)>& callback);

    const std::string& name() const { return m_name; }
    const std::shared_ptr<IBackendClient>& client() const { return m_client; }
    const std::shared_ptr<tarvel::system::Strand>& strand() const { return m_strand; }

private:
    std::shared_ptr<SubscriptionGuard> _subscribe(const std::function<void(PubSubMessage)>& callback,
                                                  std::shared_ptr<tarvel::system::Strand> strand);

    std::shared_ptr<IBackendClient> m_client;
    std::shared_ptr<tarvel::system::Strand> m_strand;
    std::string m_name;
    PubSubProtocol m_protocol;
};

} // namespace tarvel::commframework
