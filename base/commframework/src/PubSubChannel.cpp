/*
 * Sends and receives messages on one named channel of a back-end client. Publishing turns a
 * PubSubMessage into text according to the channel's protocol; subscribing wraps the callback so
 * that arriving text goes through the reverse conversion first. Both subscribe forms end in
 * _subscribe and differ just in the strand they pass.
 */
#include "tarvel/commframework/PubSubChannel.h"

#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/WireFormat.h"

#include "CallbackProtection.h"
#include "Strands.h"

namespace tarvel::commframework {

PubSubChannel::PubSubChannel(const TransportContext& context, std::string name, PubSubProtocol protocol)
    : m_client(context.backendClient),
      m_strand(detail::makeStrand(context)),
      m_name(std::move(name)),
      m_protocol(protocol)
{
}

PubSubChannel::~PubSubChannel() = default;

std::string PubSubChannel::frame(const PubSubMessage& message) const
{
    // Without an envelope the origin is dropped and the payload goes out as it is. With one, a
    // payload that is not JSON throws here, before anything is published.
    return m_protocol == PubSubProtocol::Enveloped ? wire::envelope(message) : message.payload;
}

std::int64_t PubSubChannel::publish(const PubSubMessage& message)
{
    return m_client->publishNode(m_name, frame(message));
}

std::int64_t PubSubChannel::publishNode(const std::string& text)
{
    // Skips frame(): on an enveloped channel the text must already be a complete envelope, or
    // unwrapping it at a subscriber throws.
    return m_client->publishNode(m_name, text);
}

std::shared_ptr<SubscriptionGuard> PubSubChannel::subscribeChanged(const std::function<void(PubSubMessage)>& callback)
{
    return _subscribe(callback, m_strand);
}

std::shared_ptr<SubscriptionGuard> PubSubChannel::subscribeHandOver(const std::function<void(PubSubMessage)>& callback)
{
    return _subscribe(callback, nullptr);
}

std::shared_ptr<SubscriptionGuard> PubSubChannel::_subscribe(const std::function<void(PubSubMessage)>& callback,
                                                            std::shared_ptr<tarvel::system::Strand> strand)
{
    std::function<void(const std::string&)> deliver;
    if (m_protocol == PubSubProtocol::Enveloped) {
        // Copies the callback, since deliver outlives this call. Malformed text throws before the
        // callback is reached.
        deliver = [callback](const std::string& text) { callback(wire::unwrapEnvelope(text)); };
    } else {
        deliver = [callback](const std::string& text) { callback(PubSubMessage{text, {}}); };
    }
    const auto handle =
        m_client->subscribeChanged(m_name, detail::protect<const std::string&>("message on", m_name, deliver),
                                   std::move(strand), false);
    // The guard's destructor ends the subscription, so the caller must hold on to it for as long
    // as messages are wanted.
    return std::make_shared<SubscriptionGuard>(m_client, handle);
}

} // namespace tarvel::commframework
