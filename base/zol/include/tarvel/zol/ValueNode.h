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

namespace detail {

/// The JSON-text side of every typed provided value node: everything that
/// does not depend on the converter, built once in the library.
class ProvidedValueNodeCore : public GenericProvidedValueNode
{
public:
    ProvidedValueNodeCore(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                          const std::string& metadata, bool persistent, std::string defaultValue);
    /// Silences the JSON-text view before the framework node goes.
    ~ProvidedValueNodeCore() override;

    void publish() override;
    /// Unpublishes, then emits `unpublished`.
    void unpublish() override;
    bool published() const override;
    bool persistent() const override;
    /// The value; when the back end cannot be read the persisted value,
    /// else the default.
    std::string genericRead() const override;
    void unpublishWithoutNotification() override;
    const tarvel::commframework::ProvidedNode* valueNode() const override { return &m_providedNode; }

    /// Values written by other components, as JSON text; the subscription
    /// lasts as long as the guard.
    std::shared_ptr<tarvel::commframework::SubscriptionGuard>
    genericSubscribeChanged(const std::function<void(const std::string&)>& callback);

protected:
    /// Validates and writes `text` (std::invalid_argument: nothing written).
    void writeText(const std::string& text);
    std::shared_ptr<tarvel::commframework::SubscriptionGuard> subscribeText(std::function<void(std::string)> callback);

private:
    tarvel::commframework::ProvidedNode m_providedNode;
    bool m_persistent;
};

/// The untyped side of every typed required value node, built once in the
/// library: the framework node and the creation and deletion signals.
class RequiredValueNodeCore : public RequiredAccessNode
{
public:
    RequiredValueNodeCore(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                          const std::string& metadata);
    /// Silences `created` and `deleted` before the framework node goes.
    ~RequiredValueNodeCore() override;

    std::shared_ptr<tarvel::commframework::SubscriptionGuard> subscribeCreation(const std::function<void()>& callback);
    std::shared_ptr<tarvel::commframework::SubscriptionGuard> subscribeDeletion(const std::function<void()>& callback);

protected:
    tarvel::commframework::RequiredNode m_requiredNode;
};

} // namespace detail

/// A value node this component provides, not meant to be written by other
/// components (the metadata says "readOnly"). Created unpublished; publish()
/// or a first write() publishes it.
///
/// Threads: any, as the framework node (tarvel::commframework::ProvidedNode);
/// change slots run on the transport's callback threads, and on the writing
/// thread for local writes.
template <typename C>
class ProvidedReadOnlyValueNode : public ValueNode<ConverterValue<C>>, public detail::ProvidedValueNodeCore
{
public:
    using value_type = ConverterValue<C>;
    using converter_type = C;

    /// Writes the metadata; the back end's failures propagate. The default
    /// value is C's text of a value-initialised value_type.
    ProvidedReadOnlyValueNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                              const std::string& metadata, bool persistent)
        : ProvidedValueNodeCore(std::move(context), name, metadata, persistent, C::fromValToJson(value_type()))
    {
        this->changed.setHooks(
            [this](std::function<void(value_type)> callback) { return subscribeChanged(std::move(callback)); },
            [this] { return read(); });
    }

    /// Silences the typed view first, so that no slot runs while the node is
    /// taken apart; the framework node then unpublishes and removes the
    /// metadata.
    ~ProvidedReadOnlyValueNode() override { this->changed.teardown(); }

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
        writeText(text);
        genericChanged(text);
    }

    /// genericRead, converted.
    value_type read() const override { return C::fromJsonToVal(genericRead()); }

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
        writeText(value);
        this->changed(C::fromJsonToVal(value));
    }

    /// Values written by other components, converted; the subscription lasts
    /// as long as the guard. A text the converter refuses is logged and
    /// dropped by the framework node.
    std::shared_ptr<tarvel::commframework::SubscriptionGuard> subscribeChanged(std::function<void(value_type)> callback)
    {
        return subscribeText([callback = std::move(callback)](std::string text) { callback(C::fromJsonToVal(text)); });
    }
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
class RequiredValueNode : public ValueNode<ConverterValue<C>>, public detail::RequiredValueNodeCore
{
public:
    using value_type = ConverterValue<C>;
    using converter_type = C;

    RequiredValueNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                      const std::string& metadata)
        : RequiredValueNodeCore(std::move(context), name, metadata)
    {
        this->changed.setHooks(
            [this](std::function<void(value_type)> callback) { return subscribeChanged(std::move(callback)); },
            [this] { return read(); });
    }

    /// Silences the typed view first, so that no slot runs while the node is
    /// taken apart.
    ~RequiredValueNode() override { this->changed.teardown(); }

    void write(const value_type& value) override { m_requiredNode.write(C::fromValToJson(value)); }
    value_type read() const override { return C::fromJsonToVal(m_requiredNode.read()); }

    /// Values written by others, converted. A text the converter refuses is
    /// logged and dropped by the framework node.
    std::shared_ptr<tarvel::commframework::SubscriptionGuard> subscribeChanged(std::function<void(value_type)> callback)
    {
        return m_requiredNode.subscribeChanged(
            [callback = std::move(callback)](std::string text) { callback(C::fromJsonToVal(text)); });
    }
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
