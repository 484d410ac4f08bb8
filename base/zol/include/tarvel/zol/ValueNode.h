#pragma once

// Typed value nodes over a converter (Converters.h). Each node offers its
// value twice: typed (`write`, `read`, `changed`) for the program's logic
// and as JSON text (`genericWrite`, `genericRead`, `genericChanged`) for the
// framework. A local write through one view notifies the other view's
// subscribers, never its own; values written by other components reach both
// through back-end subscriptions that exist only while somebody listens.
//
//     auto node = std::make_shared<ProvidedValueNode<BoolConverter>>(
//         interface.transportContext(), "comp:iface:enabled", metadata, false);
//     interface.add_node(*node);
//     node->publish();
//
// The library builds the templates over its own converters; a program's
// converter instantiates them where used.

#include <memory>
#include <string>
#include <type_traits>

#include "tarvel/commframework/ProvidedNode.h"
#include "tarvel/commframework/RequiredNode.h"
#include "tarvel/zol/AccessNode.h"
#include "tarvel/zol/Converters.h"
#include "tarvel/zol/ValueNodeSignal.h"

namespace tarvel::zol {

namespace detail {

template <typename F>
struct ConverterArgument;

template <typename A>
struct ConverterArgument<std::string (*)(const A&)>
{
    using type = A;
};

template <typename A>
struct ConverterArgument<std::string (*)(const A&) noexcept>
{
    using type = A;
};

/// The provided node's value, else its persisted value, else its default:
/// a communication failure falls back a step, anything else propagates.
std::string readWithFallback(const tarvel::commframework::ProvidedNode& node);

/// tarvel::system::LogicError for a write from a slot of the signal the
/// write would emit.
[[noreturn]] void throwWriteFromOwnSlot();

} // namespace detail

/// The value type T of converter C (what C::fromValToJson takes).
template <typename C>
using ConverterValue = typename detail::ConverterArgument<decltype(&C::fromValToJson)>::type;

/// The typed view of a value node.
template <typename T>
class ValueNode
{
public:
    ValueNode() = default;
    virtual ~ValueNode() = default;

    ValueNode(const ValueNode&) = delete;
    ValueNode& operator=(const ValueNode&) = delete;

    virtual void write(const T& value) = 0;
    virtual T read() const = 0;

    /// New values: writes of other components, and local writes through
    /// the JSON-text view.
    ValueNodeSignal<T> changed;
};

/// A value node this component provides, not meant to be written by other
/// components (the metadata says "readOnly"). Created unpublished; publish()
/// or a first write() publishes it.
///
/// Threads: any, as the framework node (tarvel::commframework::ProvidedNode);
/// change slots run on the transport's callback threads, and on the writing
/// thread for local writes.
template <typename C>
class ProvidedReadOnlyValueNode : public ValueNode<ConverterValue<C>>, public GenericProvidedValueNode
{
public:
    using value_type = ConverterValue<C>;
    using converter_type = C;

    /// Writes the metadata; the back end's failures propagate. The default
    /// value is C's text of a value-initialised value_type.
    ProvidedReadOnlyValueNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                              const std::string& metadata, bool persistent)
        : GenericProvidedValueNode(name, metadata),
          m_providedNode(std::move(context), name, metadata, persistent, C::fromValToJson(value_type())),
          m_persistent(persistent)
    {
        this->changed.setHooks(
            [this](std::function<void(value_type)> callback) { return subscribeChanged(std::move(callback)); },
            [this] { return read(); });
        genericChanged.setHooks(
            [this](std::function<void(std::string)> callback) {
                return genericSubscribeChanged(
                    [callback = std::move(callback)](const std::string& text) { callback(text); });
            },
            [this] { return genericRead(); });
    }

    /// Silences both views first, so that no slot runs while the node is
    /// taken apart; the framework node then unpublishes and removes the
    /// metadata.
    ~ProvidedReadOnlyValueNode() override
    {
        genericChanged.teardown();
        this->changed.teardown();
    }

    /// Converts, validates and writes `value` (std::invalid_argument for a
    /// value the schema refuses, nothing written), then tells the JSON-text
    /// view's slots. LogicError, before anything is written, when called from
    /// a slot of that view.
    void write(const value_type& value) override
    {
        if (genericChanged.callingThisThread()) {
            detail::throwWriteFromOwnSlot();
        }
        const std::string text = C::fromValToJson(value);
        m_providedNode.write(text);
        genericChanged(text);
    }

    /// genericRead, converted.
    value_type read() const override { return C::fromJsonToVal(genericRead()); }

    void publish() override { m_providedNode.publish(); }

    /// Unpublishes, then emits `unpublished`.
    void unpublish() override
    {
        m_providedNode.unpublish();
        unpublished();
    }

    bool published() const override { return m_providedNode.published(); }
    bool persistent() const override { return m_persistent; }

    /// The value; with the back end unreachable the persisted value, else
    /// the default.
    std::string genericRead() const override { return detail::readWithFallback(m_providedNode); }

    /// Validates and writes `value` (std::invalid_argument: nothing written),
    /// then tells the typed view's slots; a text the converter cannot take
    /// is written but not told (the converter's exception propagates).
    /// LogicError, before anything is written, when called from a slot of
    /// the typed view.
    void genericWrite(const std::string& value) override
    {
        if (this->changed.callingThisThread()) {
            detail::throwWriteFromOwnSlot();
        }
        m_providedNode.write(value);
        this->changed(C::fromJsonToVal(value));
    }

    void unpublishWithoutNotification() override { m_providedNode.unpublish(); }

    /// Values written by other components, converted; the subscription lasts
    /// as long as the guard. A text the converter refuses is logged and
    /// dropped by the framework node.
    std::shared_ptr<tarvel::commframework::SubscriptionGuard> subscribeChanged(std::function<void(value_type)> callback)
    {
        return m_providedNode.subscribeChanged(
            [callback = std::move(callback)](std::string text) { callback(C::fromJsonToVal(text)); });
    }

    /// Values written by other components, as JSON text.
    std::shared_ptr<tarvel::commframework::SubscriptionGuard>
    genericSubscribeChanged(const std::function<void(const std::string&)>& callback)
    {
        return m_providedNode.subscribeChanged([callback](std::string text) { callback(text); });
    }

private:
    tarvel::commframework::ProvidedNode m_providedNode;
    bool m_persistent;
};

/// A provided value node that other components may write ("readOnly" false
/// in its metadata).
template <typename C>
class ProvidedValueNode : public ProvidedReadOnlyValueNode<C>
{
public:
    ProvidedValueNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                      const std::string& metadata, bool persistent)
        : ProvidedReadOnlyValueNode<C>(std::move(context), name, metadata, persistent)
    {}

    ~ProvidedValueNode() override = default;
};

/// A value node another component provides. Reads and writes go to the
/// provider's node: a write is validated against this node's copy of the
/// metadata and refused (tarvel::commframework::SetException) while the
/// provider has not published it; a read fails with GetException then.
/// `changed` reports the values others write, not this node's own writes.
///
/// Threads: any; slots run on the transport's callback threads.
template <typename C>
class RequiredValueNode : public ValueNode<ConverterValue<C>>, public RequiredAccessNode
{
public:
    using value_type = ConverterValue<C>;
    using converter_type = C;

    RequiredValueNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                      const std::string& metadata)
        : RequiredAccessNode(name, std::string()), m_requiredNode(std::move(context), name, metadata)
    {
        this->changed.setHooks(
            [this](std::function<void(value_type)> callback) { return subscribeChanged(std::move(callback)); },
            [this] { return read(); });
        deleted.setHooks([this](std::function<void()> callback) { return subscribeDeletion(callback); },
                         [this] { return !m_requiredNode.available(); });
        created.setHooks([this](std::function<void()> callback) { return subscribeCreation(callback); },
                         [this] { return m_requiredNode.available(); });
    }

    /// Silences the signals first, so that no slot runs while the node is
    /// taken apart.
    ~RequiredValueNode() override
    {
        deleted.disconnectAllSlots();
        created.disconnectAllSlots();
        this->changed.teardown();
    }

    void write(const value_type& value) override { m_requiredNode.write(C::fromValToJson(value)); }
    value_type read() const override { return C::fromJsonToVal(m_requiredNode.read()); }

    /// Values written by others, converted. A text the converter refuses is
    /// logged and dropped by the framework node.
    std::shared_ptr<tarvel::commframework::SubscriptionGuard> subscribeChanged(std::function<void(value_type)> callback)
    {
        return m_requiredNode.subscribeChanged(
            [callback = std::move(callback)](std::string text) { callback(C::fromJsonToVal(text)); });
    }

    std::shared_ptr<tarvel::commframework::SubscriptionGuard> subscribeCreation(const std::function<void()>& callback)
    {
        return m_requiredNode.subscribeCreation(callback);
    }

    std::shared_ptr<tarvel::commframework::SubscriptionGuard> subscribeDeletion(const std::function<void()>& callback)
    {
        return m_requiredNode.subscribeDeletion(callback);
    }

private:
    tarvel::commframework::RequiredNode m_requiredNode;
};

/// A required node of a value the provider does not let others write; its
/// write is still there (through ValueNode) and the provider decides.
template <typename C>
class RequiredReadOnlyValueNode : public RequiredValueNode<C>
{
public:
    RequiredReadOnlyValueNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                              const std::string& metadata)
        : RequiredValueNode<C>(std::move(context), name, metadata)
    {}

    ~RequiredReadOnlyValueNode() override = default;
};

// The nodes over the library's converters are built once, in the library.
#define TARVEL_ZOL_EXTERN_NODES(C)                      \
    extern template class ValueNode<ConverterValue<C>>; \
    extern template class ProvidedReadOnlyValueNode<C>; \
    extern template class ProvidedValueNode<C>;         \
    extern template class RequiredValueNode<C>;         \
    extern template class RequiredReadOnlyValueNode<C>;

TARVEL_ZOL_EXTERN_NODES(BoolConverter)
TARVEL_ZOL_EXTERN_NODES(IntConverter)
TARVEL_ZOL_EXTERN_NODES(UIntConverter)
TARVEL_ZOL_EXTERN_NODES(DecimalConverter)
TARVEL_ZOL_EXTERN_NODES(StringConverter)
TARVEL_ZOL_EXTERN_NODES(JsonValueConverter)
TARVEL_ZOL_EXTERN_NODES(BinaryConverter)
TARVEL_ZOL_EXTERN_NODES(IntDynamicMetaConverter)
TARVEL_ZOL_EXTERN_NODES(UIntDynamicMetaConverter)
TARVEL_ZOL_EXTERN_NODES(DecimalDynamicMetaConverter)

#undef TARVEL_ZOL_EXTERN_NODES

} // namespace tarvel::zol
