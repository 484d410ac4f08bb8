#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/system/Signals.h"

namespace tarvel::commframework {

/// The part of a provided function node that the calls in flight share:
/// a job holds it until its call is done, so it may outlive the node.
class ProvidedFunctionNodeImpl
{
public:
    using Handler = IProvidedFunctionNode::Handler;

    explicit ProvidedFunctionNodeImpl(std::shared_ptr<TransportContext> context);

    /// Incoming request texts.
    tarvel::system::signals::signal<std::string> newCall;
    /// Result object texts {"callId", "val"}.
    tarvel::system::signals::signal<std::string> callResult;

    void setCallFunc(Handler handler);
    Handler onCallFunc();
    std::shared_ptr<TransportContext> transportContext();

    /// Runs `request` through the handler and emits callResult; drops it
    /// when there is no handler (unpublished meanwhile). Throws what parsing
    /// or the handler throws.
    void processNewCall(const std::string& request);

    /// The result object of `request` under `handler`.
    static std::string resultOf(const Handler& handler, const std::string& request);

private:
    std::mutex m_mutex; // guards m_handler and m_context
    Handler m_handler;
    std::shared_ptr<TransportContext> m_context;
};

} // namespace tarvel::commframework
