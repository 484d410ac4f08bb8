#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Json {
class Value;
}

namespace tarvel::commframework {

class DataNode;
class FunctionNodeValidator;
class SubscriptionGuard;
struct TransportContext;

/// The caller's side of a remote procedure. Each call subscribes the
/// channel of a fresh call identifier, sends the request and takes the
/// first result that arrives there; the subscription ends with the result,
/// the time-out or the node.
///
/// Threads: any number of calls from any threads at once; the node holds
/// no lock during a call. A blocking call made on a callback worker thread
/// makes sure another worker stays free to run the provider's handler
/// (the pool grows when needed). Never call on a back end's I/O thread.
class RequiredFunctionNode
{
public:
    /// `metadata`: the caller's copy of the function's description; its
    /// "argumentType" validates the arguments.
    RequiredFunctionNode(std::shared_ptr<TransportContext> context, const std::string& name,
                         const std::chrono::milliseconds& timeout, const std::string& metadata);
    /// Ends the subscriptions of calls still waiting; their callbacks are
    /// not called.
    virtual ~RequiredFunctionNode();

    RequiredFunctionNode(const RequiredFunctionNode&) = delete;
    RequiredFunctionNode& operator=(const RequiredFunctionNode&) = delete;

    /// Calls and waits at most the node's time-out; returns the result as
    /// JSON text ("null" for a null result). Throws std::invalid_argument
    /// for arguments that fail the schema (nothing sent); SetException
    /// "Function call '<node>' not provided" at once when nobody received
    /// the request; TimeoutException "timeout elapsed for node <node>" (a
    /// late result is discarded).
    std::string call(const Json::Value& args);

    /// Sends the call and returns; `callback` gets the result text as a job
    /// on a worker thread (one that throws is logged). No time-out: a call
    /// without an answer waits until the node is destroyed. Throws as call
    /// does before anything is sent.
    void call_async(const Json::Value& args, const std::function<void(std::string)>& callback);

    /// Whether the provider's publication marker exists. A provider that
    /// crashed may leave it behind, so a call can still fail.
    bool callable();

    /// The provider publishes (or re-announces) the function.
    std::shared_ptr<SubscriptionGuard> subscribeNodePublish(const std::function<void()>& callback);
    /// The provider unpublishes the function or goes away.
    std::shared_ptr<SubscriptionGuard> subscribeNodeDeletion(std::function<void()> callback);

    const std::string& name() const { return m_nodeName; }

private:
    struct PendingCall;
    struct PendingCalls;

    std::shared_ptr<PendingCall> _startCall(const Json::Value& args, std::function<void(std::string)> onResult,
                                            bool resultOnDeliveringThread);

    std::shared_ptr<TransportContext> m_context;
    std::string m_nodeName;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<FunctionNodeValidator> m_validator;
    std::shared_ptr<DataNode> m_publicationWatcher;
    std::shared_ptr<PendingCalls> m_pending;
};

} // namespace tarvel::commframework
