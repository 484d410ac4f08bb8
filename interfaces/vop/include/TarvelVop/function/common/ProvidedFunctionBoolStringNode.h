#pragma once

#include <functional>
#include <string>

#include <json/value.h>

#include "TarvelVop/detail/ProvidedFunctionNode.h"

namespace tarvel::vop::common {

/// Provided function node of type FunctionBoolString: the handler gets the
/// argument's "value" as text (a missing "value" gives the empty text) and
/// its boolean is the call's result. A call while the published handler is
/// empty fails with std::bad_function_call; a "value" jsoncpp cannot turn
/// into text (an object, an array) fails with jsoncpp's exception.
class ProvidedFunctionBoolStringNode : public detail::ProvidedFunctionNode<std::function<bool(std::string)>>
{
public:
    using ProvidedFunctionNode::ProvidedFunctionNode;

    void publish(handler_type handler)
    {
        auto call = [handler](Json::Value& args) -> Json::Value {
            const Json::Value& arguments = args;
            return Json::Value(handler(arguments["value"].asString()));
        };
        install(std::move(call), std::move(handler));
    }
};

} // namespace tarvel::vop::common
