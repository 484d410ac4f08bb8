#pragma once

#include <functional>

#include <json/value.h>

#include "TarvelVop/detail/ProvidedFunctionNode.h"

namespace tarvel::vop::common {

/// Provided function node of type FunctionBoolVoid: the handler takes no
/// argument and its boolean is the call's result. A call while the
/// published handler is empty fails with std::bad_function_call.
class ProvidedFunctionBoolVoidNode : public detail::ProvidedFunctionNode<std::function<bool()>>
{
public:
    using ProvidedFunctionNode::ProvidedFunctionNode;

    void publish(handler_type handler)
    {
        auto call = [handler](Json::Value&) -> Json::Value { return Json::Value(handler()); };
        install(std::move(call), std::move(handler));
    }
};

} // namespace tarvel::vop::common
