/*
 * Holds the untyped core of provided and required value nodes and instantiates the typed templates
 * for the supported converters. The cores forward text reads, writes and subscriptions to a
 * transport-level node, while hooks give their signals a way to subscribe and to fetch the present
 * state. The hooks capture the core's address, so a core must stay in place, and its destructor
 * shuts the signals down before the transport-level node goes.
 */
#include "tarvel/zol/ValueNode.h"

#include <json/value.h>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/system/Exception.h"

namespace tarvel::zol {

namespace detail {

ProvidedValueNodeCore::ProvidedValueNodeCore(std::shared_ptr<tarvel::commframework::TransportContext> context,
                                             const std::string& name, const std::string& metadata, bool persistent,
                                             std::string defaultValue)
    : GenericProvidedValueNode(name, metadata),
      m_providedNode(std::move(context), name, metadata, persistent, std::move(defaultValue)), m_persistent(persistent)
{
    genericChanged.setHooks(
        [this](std::function<void(std::string)> callback) { return subscribeText(std::move(callback)); },
        [this] { return genericRead(); });
}

ProvidedValueNodeCore::~ProvidedValueNodeCore()
{
    genericChanged.teardown();
}

void ProvidedValueNodeCore::publish()
{
    m_providedNode.publish();
}

void ProvidedValueNodeCore::unpublish()
{
    m_providedNode.unpublish();
    // Sent once the withdrawal has returned; if that throws, no signal goes out.
    // unpublishWithoutNotification leaves this step out.
    unpublished();
}

bool ProvidedValueNodeCore::published() const
{
    return m_providedNode.published();
}

bool ProvidedValueNodeCore::persistent() const
{
    return m_persistent;
}

// Falls back in steps: the result of read, then the stored value, then the default. If read fails
// with a CommunicationException and storedValue returns "5", the result is "5"; if both fail that
// way, the default is returned. Exceptions of other types pass to the caller.
std::string ProvidedValueNodeCore::genericRead() const
{
    try {
        return m_providedNode.read();
    } catch (const tarvel::commframework::CommunicationException&) {
    }
    try {
        return m_providedNode.storedValue();
    } catch (const tarvel::commframework::CommunicationException&) {
    }
    return m_providedNode.getDefault();
}

void ProvidedValueNodeCore::unpublishWithoutNotification()
{
    m_providedNode.unpublish();
}

std::shared_ptr<tarvel::commframework::SubscriptionGuard>
ProvidedValueNodeCore::genericSubscribeChanged(const std::function<void(const std::string&)>& callback)
{
    // The lambda owns a copy of the callback, so the caller's function object may go away while
    // the subscription lasts.
    return m_providedNode.subscribeChanged([callback](std::string text) { callback(text); });
}

void ProvidedValueNodeCore::writeText(const std::string& text)
{
    m_providedNode.write(text);
}

std::shared_ptr<tarvel::commframework::SubscriptionGuard>
ProvidedValueNodeCore::subscribeText(std::function<void(std::string)> callback)
{
    return m_providedNode.subscribeChanged(std::move(callback));
}

RequiredValueNodeCore::RequiredValueNodeCore(std::shared_ptr<tarvel::commframework::TransportContext> context,
                                             const std::string& name, const std::string& metadata)
    : RequiredAccessNode(name, std::string()), m_requiredNode(std::move(context), name, metadata)
{
    // NotifySignal calls a new slot at once when this second hook answers true, so the answer is
    // inverted here. With the node absent, connecting to deleted with callIfAvailable set calls
    // the slot immediately, while connecting to created waits for a notification.
    deleted.setHooks([this](std::function<void()> callback) { return subscribeDeletion(callback); },
                     [this] { return !m_requiredNode.available(); });
    created.setHooks([this](std::function<void()> callback) { return subscribeCreation(callback); },
                     [this] { return m_requiredNode.available(); });
}

RequiredValueNodeCore::~RequiredValueNodeCore()
{
    deleted.disconnectAllSlots();
    created.disconnectAllSlots();
}

std::shared_ptr<tarvel::commframework::SubscriptionGuard>
RequiredValueNodeCore::subscribeCreation(const std::function<void()>& callback)
{
    return m_requiredNode.subscribeCreation(callback);
}

std::shared_ptr<tarvel::commframework::SubscriptionGuard>
RequiredValueNodeCore::subscribeDeletion(const std::function<void()>& callback)
{
    return m_requiredNode.subscribeDeletion(callback);
}

// Raises the same error as SignalMutex::lock does on re-entry, so both ways of refusing a slot
// look alike to it.
void throwWriteFromOwnSlot()
{
    TARVEL_THROW(tarvel::system::LogicError,
                 "a slot must not connect to, or write through, the signal that is calling it");
}

} // namespace detail

// Listed by value type, not by converter. A converter with a new value type needs a line here as
// well as one in the list below.
template class ValueNodeSignal<bool>;
template class ValueNodeSignal<std::int64_t>;
template class ValueNodeSignal<std::uint64_t>;
template class ValueNodeSignal<double>;
template class ValueNodeSignal<std::string>;
template class ValueNodeSignal<Json::Value>;
template class ValueNodeSignal<std::vector<unsigned char>>;
template class ValueNodeSignal<IntDynamicMeta>;
template class ValueNodeSignal<UIntDynamicMeta>;
template class ValueNodeSignal<DecimalDynamicMeta>;

// Relies on the converters having different value types: two with the same one would explicitly
// instantiate ValueNode twice for it, which C++ does not allow.
#define TARVEL_ZOL_INSTANTIATE_NODES(C)          \
    template class ValueNode<ConverterValue<C>>; \
    template class ProvidedReadOnlyValueNode<C>; \
    template class ProvidedValueNode<C>;         \
    template class RequiredValueNode<C>;         \
    template class RequiredReadOnlyValueNode<C>;

TARVEL_ZOL_INSTANTIATE_NODES(BoolConverter)
TARVEL_ZOL_INSTANTIATE_NODES(IntConverter)
TARVEL_ZOL_INSTANTIATE_NODES(UIntConverter)
TARVEL_ZOL_INSTANTIATE_NODES(DecimalConverter)
TARVEL_ZOL_INSTANTIATE_NODES(StringConverter)
TARVEL_ZOL_INSTANTIATE_NODES(JsonValueConverter)
TARVEL_ZOL_INSTANTIATE_NODES(BinaryConverter)
TARVEL_ZOL_INSTANTIATE_NODES(IntDynamicMetaConverter)
TARVEL_ZOL_INSTANTIATE_NODES(UIntDynamicMetaConverter)
TARVEL_ZOL_INSTANTIATE_NODES(DecimalDynamicMetaConverter)

#undef TARVEL_ZOL_INSTANTIATE_NODES

} // namespace tarvel::zol
