#pragma once

// The provided function-node family: the framework's function node with the
// node's name and metadata, and the typed handler that was published last.
// A node class bound to a function type's codec (`Provided<F>Node`, one line
// each, generated) gets publish(handler), whose call handler decodes the
// argument object, runs the handler and encodes its result; hand-written
// nodes build their own call handler and serve it through install(). Needs
// the component framework.

#include <atomic>
#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <json/value.h>

#include "tarvel/commframework/FunctionNodeValidator.h"
#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/AccessNode.h"

#include "TarvelVop/detail/LogTag.h"

namespace tarvel::vop::detail {

/// Checks a call's argument object, as it arrived, against the node's
/// argument schema. Throws std::invalid_argument naming the node and the
/// reason; the reason quotes the arguments, which a caller may make as long
/// as it likes (a logbook "params" holds up to 65,535 characters), so it is
/// cut after 1,024 characters and marked "... (cut)".
inline void checkArguments(const tarvel::commframework::FunctionNodeValidator& validator, const Json::Value& args)
{
    try {
        validator.validate(args);
    } catch (const std::invalid_argument& e) {
        constexpr std::size_t maxLength = 1024;
        const std::string reason = e.what();
        if (reason.size() <= maxLength) {
            throw;
        }
        throw std::invalid_argument(reason.substr(0, maxLength) + "... (cut)");
    }
}

/// What a provided function node does apart from its typed handler: the
/// framework node, the options and the calls' shared block. Compiled once
/// per source rather than once per function type.
class ProvidedFunctionNodeCore : public tarvel::zol::GenericProvidedFunctionNode
{
public:
    /// Writes the metadata; the node serves no call until published. The
    /// back end's failures propagate.
    ProvidedFunctionNodeCore(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                             const std::string& metadata)
        : GenericProvidedFunctionNode(name, metadata), m_node(std::move(context), name, metadata)
    {
    }

    /// With the waiting unpublish: withdraws the framework node and waits
    /// for the running calls. The framework node then goes; failures are
    /// logged.
    ~ProvidedFunctionNodeCore() override
    {
        if (!m_unpublishWaits) {
            return;
        }
        try {
            m_node.unpublish();
        } catch (const std::exception& e) {
            TARVEL_LOG(error, KX_LOG_TAG, "unpublishing " << name() << " failed: " << e.what());
        }
        _closeBlock();
    }

    bool published() const override { return m_node.published(); }

    tarvel::commframework::ProvidedFunctionNode& internals() override { return m_node; }

    void refreshPublishSignaling() override { m_node.refreshPublishSignaling(); }

    /// Refuses calls whose arguments fail the schema of the metadata's
    /// "argumentType", from the next publish on. The back end is not asked.
    void enableArgumentCheck()
    {
        m_validator = std::make_shared<const tarvel::commframework::FunctionNodeValidator>(name(), metadata());
    }

    /// Makes unpublish wait for the running calls. Throws
    /// tarvel::system::LogicError while published: the call handler in
    /// service would not take part.
    void enableUnpublishWait()
    {
        if (published()) {
            TARVEL_THROW(tarvel::system::LogicError,
                         "function node " + name() + ": the waiting unpublish must be enabled before publishing");
        }
        m_unpublishWaits = true;
    }

    bool unpublishWaits() const { return m_unpublishWaits; }

protected:
    using Call = tarvel::commframework::IProvidedFunctionNode::Handler;

    /// Serves `call` under the node's options; false (nothing changed) with
    /// the waiting unpublish while published.
    bool serve(Call call)
    {
        if (m_unpublishWaits && published()) {
            return false;
        }
        m_node.publish(_guarded(std::move(call)));
        return true;
    }

    /// Withdraws the framework node, waiting for the running calls where the
    /// option is on.
    void withdraw()
    {
        m_node.unpublish();
        _closeBlock();
    }

private:
    /// What the calls of one publication share with the node: they run
    /// under the shared lock; closing takes it exclusively, so it waits for
    /// the running ones.
    struct Block
    {
        std::shared_mutex mutex; // shared by running calls, exclusive to empty `call`
        std::atomic<bool> closed{false}; // set before the exclusive lock: a call arriving meanwhile is refused
        Call call;
    };

    Call _guarded(Call call)
    {
        if (!m_validator && !m_unpublishWaits) {
            return call;
        }
        std::shared_ptr<Block> block;
        if (m_unpublishWaits) {
            // A block per publication: a call queued before an unpublish
            // meets its own emptied block, never a later handler.
            block = std::make_shared<Block>();
            block->call = std::move(call);
            m_block = block;
        }
        return [validator = m_validator, block, call = std::move(call), name = name()](Json::Value& args) {
            if (validator) {
                checkArguments(*validator, args);
            }
            if (!block) {
                return call(args);
            }
            std::shared_lock lock(block->mutex);
            if (block->closed || !block->call) {
                throw std::runtime_error("function node " + name + " is not published");
            }
            return block->call(args);
        };
    }

    void _closeBlock()
    {
        const std::shared_ptr<Block> block = std::move(m_block);
        if (!block) {
            return;
        }
        block->closed = true;
        Call dropped;
        {
            std::unique_lock lock(block->mutex);
            dropped = std::move(block->call);
            block->call = nullptr;
        }
    }

    std::shared_ptr<const tarvel::commframework::FunctionNodeValidator> m_validator;
    bool m_unpublishWaits = false;
    std::shared_ptr<Block> m_block; // the current publication's, with the waiting unpublish
    // Last: it goes first.
    tarvel::commframework::ProvidedFunctionNode m_node;
};

/// Base of every provided function node. `Handler` is the typed handler
/// (`std::function<Result(Params...)>`); `Codec`, where given, the function
/// type's call codec `<F>Sig`, which makes publish(handler) available.
///
/// Calls run on the framework's worker threads, concurrently. publish and
/// unpublish come from the adapters' threads and, for nodes withdrawn while
/// their operation runs, from a worker thread inside a call; the stored
/// handler has no lock of its own (its readers serialise themselves).
///
/// Two options, off by default, switched on by the interface that owns the
/// node:
/// - enableArgumentCheck(): calls whose argument object fails the node's
///   argument schema are refused with std::invalid_argument (checkArguments)
///   before anything is decoded: no handler call, no answer. Without it the
///   arguments are decoded as received.
/// - enableUnpublishWait(): unpublish() and the destructor return only
///   after the calls running in the handler have returned, so nothing the
///   handler refers to is reached afterwards; a call queued before finds no
///   handler and is refused with std::runtime_error (no answer). A publish
///   while published changes nothing then. unpublish() must not run inside
///   a call of the same node (it would wait for itself).
template <class Handler, class Codec = void>
class ProvidedFunctionNode : public ProvidedFunctionNodeCore
{
public:
    using handler_type = Handler;

    ProvidedFunctionNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                         const std::string& metadata)
        : ProvidedFunctionNodeCore(std::move(context), name, metadata)
    {
    }

    /// The stored handler goes before the framework node; the calls in
    /// service hold copies of their own.
    ~ProvidedFunctionNode() override = default;

    /// Withdraws the framework node (waiting for running calls where the
    /// option is on), forgets the handler, then emits `unpublished`. Safe on
    /// a node that is not published.
    void unpublish() override
    {
        withdraw();
        m_handler = nullptr;
        unpublished();
    }

    /// Serves calls with a copy of `handler` (a published framework node
    /// keeps the call handler it was published with), then stores it. A
    /// codec that refuses arguments of the wrong length gets the node's name
    /// for its record.
    void publish(const Handler& handler)
        requires(!std::is_void_v<Codec>)
    {
        if constexpr (requires(Json::Value& args, const std::string& node) { Codec::call(handler, args, node); }) {
            install([handler, node = name()](Json::Value& args) { return Codec::call(handler, args, node); },
                    handler);
        } else {
            install([handler](Json::Value& args) { return Codec::call(handler, args); }, handler);
        }
    }

    /// A copy of the stored handler: empty before the first publish and
    /// after unpublish.
    Handler handler() const { return m_handler; }

protected:
    /// Serves `call`, which holds its own copy of `handler`, under the
    /// node's options, and keeps `handler` as the published one.
    void install(Call call, Handler handler)
    {
        if (serve(std::move(call))) {
            m_handler = std::move(handler);
        }
    }

private:
    Handler m_handler;
};

} // namespace tarvel::vop::detail
