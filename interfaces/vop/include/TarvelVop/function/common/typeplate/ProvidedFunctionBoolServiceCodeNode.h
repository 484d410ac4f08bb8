#pragma once

#include <cstdint>
#include <functional>

#include <json/value.h>

#include "TarvelVop/converter/common/typeplate/ServiceCodeConverter.h"
#include "TarvelVop/detail/ProvidedFunctionNode.h"

namespace tarvel::vop::common::typeplate {

/// Provided function node of type FunctionBoolServiceCode: reads "index" as
/// an unsigned 64-bit number, then "circular" and "action" of "value"
/// (ServiceCodeConverter: a missing member gives 0 or ServiceCircular), and
/// hands both to the handler, whose boolean is the call's result.
/// A negative or non-numeric number fails with jsoncpp's exception, an
/// unknown action text with the converter's logged LogicError; the handler
/// is not called then. A call while the published handler is empty fails
/// with std::bad_function_call after the argument has been read.
class ProvidedFunctionBoolServiceCodeNode
    : public detail::ProvidedFunctionNode<std::function<bool(std::uint64_t, ServiceCode)>>
{
public:
    using ProvidedFunctionNode::ProvidedFunctionNode;

    void publish(handler_type handler)
    {
        auto call = [handler](Json::Value& args) -> Json::Value {
            const Json::Value& arguments = args;
            const std::uint64_t index = arguments["index"].asUInt64();
            const ServiceCode code = ServiceCodeConverter::fromJsonToVal(arguments["value"]);
            return Json::Value(handler(index, code));
        };
        install(std::move(call), std::move(handler));
    }
};

} // namespace tarvel::vop::common::typeplate
