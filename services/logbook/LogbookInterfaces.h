#pragma once

// The interfaces of the logbook component: two consumer interfaces (read,
// clear, ":updated"), two producer interfaces (":add") and the settings
// interface, with their nodes and the metadata every peer reads. Written on
// the component framework's nodes in the form the interface generator
// gives them, so the texts on the wire stay the same when it takes over.

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "TarvelVop/converter/vtx/logbook/Entry.h"
#include "TarvelVop/detail/ProvidedFunctionNode.h"
#include "tarvel/commframework/FunctionNodeValidator.h"
#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/zol/AccessNode.h"
#include "tarvel/zol/BindingInfo.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/Interface.h"
#include "tarvel/zol/ValueNode.h"

namespace tarvel::vop {

namespace detail {

/// A provided function node whose calls hold its handler in a shared block:
/// unpublish() withdraws the node, then waits for the calls running in the
/// handler before it drops it, so once unpublish returns no call reaches
/// what the handler refers to. Arguments are checked against the node's
/// schema before the handler runs.
template <class Handler>
class GuardedFunctionNode : public ProvidedFunctionNode<Handler>
{
public:
    GuardedFunctionNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                        const std::string& metadata)
        : ProvidedFunctionNode<Handler>(std::move(context), name, metadata),
          m_validator(std::make_shared<tarvel::commframework::FunctionNodeValidator>(name, metadata))
    {
    }

    ~GuardedFunctionNode() override { _dropHandler(); }

    void unpublish() override
    {
        ProvidedFunctionNode<Handler>::unpublish();
        _dropHandler();
    }

protected:
    using Wrapper = std::function<Json::Value(Handler&, Json::Value&)>;

    /// Serves `handler` through `wrapper`, which reads the call's argument
    /// object and gives the result value. Ignored while published.
    void publishWith(Handler handler, Wrapper wrapper)
    {
        if (this->published()) {
            return;
        }
        {
            std::unique_lock lock(m_state->mutex);
            m_state->handler = handler;
        }
        auto call = [state = m_state, validator = m_validator, wrapper = std::move(wrapper)](Json::Value& args) {
            checkArguments(*validator, args);
            std::shared_lock lock(state->mutex);
            if (!state->handler) {
                // A call that was queued before the node was unpublished.
                throw std::runtime_error("function node is not published");
            }
            return wrapper(state->handler, args);
        };
        this->install(std::move(call), std::move(handler));
    }

private:
    struct State
    {
        std::shared_mutex mutex; // shared by running calls, exclusive to change the handler
        Handler handler;
    };

    void _dropHandler()
    {
        std::unique_lock lock(m_state->mutex);
        m_state->handler = nullptr;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::shared_ptr<const tarvel::commframework::FunctionNodeValidator> m_validator;
};

} // namespace detail

namespace common {

/// A function without argument and result.
class ProvidedTriggerFunctionNode : public detail::GuardedFunctionNode<std::function<void()>>
{
public:
    using GuardedFunctionNode::GuardedFunctionNode;
    void publish(std::function<void()> handler);
};

} // namespace common

namespace vtx {

namespace logbook {

using Entries = std::vector<Entry>;

/// ":add": {"entry": stamped entry}, no result.
class ProvidedAddNode : public vop::detail::GuardedFunctionNode<std::function<void(const Entry&)>>
{
public:
    using GuardedFunctionNode::GuardedFunctionNode;
    void publish(std::function<void(const Entry&)> handler);
};

/// ":fetch": {"from", "until"} as signed 64-bit numbers, the entry list.
class ProvidedFetchNode
    : public vop::detail::GuardedFunctionNode<std::function<Entries(std::int64_t, std::int64_t)>>
{
public:
    using GuardedFunctionNode::GuardedFunctionNode;
    void publish(std::function<Entries(std::int64_t, std::int64_t)> handler);
};

/// ":fetchAll": no argument, the entry list.
class ProvidedFetchAllNode : public vop::detail::GuardedFunctionNode<std::function<Entries()>>
{
public:
    using GuardedFunctionNode::GuardedFunctionNode;
    void publish(std::function<Entries()> handler);
};

/// The metadata texts of the nodes, byte for byte as they are stored.
namespace metadata {
std::string updated();
std::string fetch();
std::string fetchAll();
std::string clear();
std::string add();
std::string useBrowserTimezone();
} // namespace metadata

/// "<component>:customer" and "<component>:service".
class ProvidedConsumerInterface : public tarvel::zol::Interface
{
public:
    ProvidedConsumerInterface(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name);
    ~ProvidedConsumerInterface() override;

    std::shared_ptr<tarvel::zol::ProvidedReadOnlyValueNode<tarvel::zol::BoolConverter>> updated;
    std::shared_ptr<ProvidedFetchNode> fetch;
    std::shared_ptr<ProvidedFetchAllNode> fetchAll;
    std::shared_ptr<common::ProvidedTriggerFunctionNode> clear;
};

/// "<component>:customerProducer" and "<component>:serviceProducer".
class ProvidedProducerInterface : public tarvel::zol::Interface
{
public:
    ProvidedProducerInterface(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name);
    ~ProvidedProducerInterface() override;

    std::shared_ptr<ProvidedAddNode> add;
};

/// "<component>:conf".
class ProvidedconfInterface : public tarvel::zol::Interface
{
public:
    ProvidedconfInterface(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name);
    ~ProvidedconfInterface() override;

    std::shared_ptr<tarvel::zol::ProvidedValueNode<tarvel::zol::BoolConverter>> useBrowserTimezone;
};

} // namespace logbook

/// The logbook component and its five interfaces, built and registered in
/// member order and taken apart in the reverse.
class LogbookComponent : public tarvel::zol::Component
{
public:
    /// The logbook requires no interface: `bindings` is not used.
    LogbookComponent(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name,
                     const tarvel::zol::BindingInfo& bindings);
    ~LogbookComponent() override;

    logbook::ProvidedConsumerInterface customer;
    logbook::ProvidedProducerInterface customerProducer;
    logbook::ProvidedConsumerInterface service;
    logbook::ProvidedProducerInterface serviceProducer;
    logbook::ProvidedconfInterface conf;
};

} // namespace vtx

} // namespace tarvel::vop
