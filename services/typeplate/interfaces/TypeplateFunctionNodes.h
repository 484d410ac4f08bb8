#pragma once

// The function-node classes of the type plate service's ":systemConfigs"
// and hardware-option interfaces (the option list's "remove" is the
// generated ProvidedUintToBoolFunctionNode), and the converter of the
// option list.
// Each call handler decodes the call's argument object (a missing member
// reads as JSON null: an empty text, 0 or false), runs the published
// handler and encodes its result. A member that cannot be converted throws
// into the framework's call dispatch, which then sends no result; the
// handler is not called.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "TarvelVop/converter/common/structs/HwOption.h"
#include "TarvelVop/converter/vtx/arrays/VectorDeviceConfigConverter.h"
#include "TarvelVop/converter/vtx/arrays/VectorUnitConnectionConverter.h"
#include "TarvelVop/detail/Converter.h"
#include "TarvelVop/detail/ProvidedFunctionNode.h"
#include "TarvelVop/function/common/ProvidedUintToBoolFunctionNode.h"

namespace tarvel::vop::common::structs {

/// HwOption as {"optionNr", "partNr", "partName", "date"}.
class HwOptionConverter
{
public:
    using type = HwOption;

    static type fromJsonToVal(const Json::Value& json)
    {
        return type{
            .optionNr = json["optionNr"].asUInt64(),
            .partNr = json["partNr"].asString(),
            .partName = json["partName"].asString(),
            .date = json["date"].asString(),
        };
    }

    static Json::Value fromValToJsonValue(const type& value)
    {
        Json::Value json(Json::objectValue);
        json["optionNr"] = Json::UInt64(value.optionNr);
        json["partNr"] = value.partNr;
        json["partName"] = value.partName;
        json["date"] = value.date;
        return json;
    }

    TARVEL_VOP_JSON_TEXT_FORMS
};

} // namespace tarvel::vop::common::structs

namespace tarvel::vop::common::arrays {

/// A list of hardware options as a JSON array of option objects.
class VectorHwOptionConverter : public detail::VectorConverter<structs::HwOptionConverter>
{};

} // namespace tarvel::vop::common::arrays

namespace tarvel::vop::vtx::functions {

/// The VTA520 addresses: always exactly 32.
using Vta520Addrs = std::array<unsigned long long, 32>;

/// Answers the list of unit (or device) connections.
class ProvidedVectorUnitConnectionVoidNode
    : public vop::detail::ProvidedFunctionNode<std::function<std::vector<structs::UnitConnection>()>>
{
public:
    using ProvidedFunctionNode::ProvidedFunctionNode;

    void publish(handler_type handler)
    {
        auto call = [handler](Json::Value&) -> Json::Value {
            return arrays::VectorUnitConnectionConverter::fromValToJsonValue(handler());
        };
        install(std::move(call), std::move(handler));
    }
};

/// Answers the list of device configurations.
class ProvidedVectorDeviceConfigVoidNode
    : public vop::detail::ProvidedFunctionNode<std::function<std::vector<structs::DeviceConfig>()>>
{
public:
    using ProvidedFunctionNode::ProvidedFunctionNode;

    void publish(handler_type handler)
    {
        auto call = [handler](Json::Value&) -> Json::Value {
            return arrays::VectorDeviceConfigConverter::fromValToJsonValue(handler());
        };
        install(std::move(call), std::move(handler));
    }
};

/// Answers the 32 VTA520 addresses in index order.
class ProvidedArrayVta520AddrsVoidNode : public vop::detail::ProvidedFunctionNode<std::function<Vta520Addrs()>>
{
public:
    using ProvidedFunctionNode::ProvidedFunctionNode;

    void publish(handler_type handler)
    {
        auto call = [handler](Json::Value&) -> Json::Value {
            Json::Value json(Json::arrayValue);
            for (const auto address : handler()) {
                json.append(Json::UInt64(address));
            }
            return json;
        };
        install(std::move(call), std::move(handler));
    }
};

/// Stores the whole system configuration; answers the handler's boolean.
/// A "vta520Addrs" that is not a list of exactly 32 entries (possible only
/// for a caller that skips the argument schema) answers false without
/// calling the handler, so nothing beyond the 32 entries is read or written.
class ProvidedStoreSystemConfigNode
    : public vop::detail::ProvidedFunctionNode<
          std::function<bool(std::vector<structs::UnitConnection>, std::vector<structs::UnitConnection>,
                             std::vector<structs::DeviceConfig>, Vta520Addrs)>>
{
public:
    using ProvidedFunctionNode::ProvidedFunctionNode;

    void publish(handler_type handler)
    {
        auto call = [handler](Json::Value& args) -> Json::Value {
            const Json::Value& arguments = args;
            auto units = arrays::VectorUnitConnectionConverter::fromJsonToVal(arguments["unitConnections"]);
            auto devices = arrays::VectorUnitConnectionConverter::fromJsonToVal(arguments["deviceConnections"]);
            auto configs = arrays::VectorDeviceConfigConverter::fromJsonToVal(arguments["deviceConfs"]);
            const Json::Value& addressList = arguments["vta520Addrs"];
            if (!addressList.isArray() || addressList.size() != Vta520Addrs().size()) {
                TARVEL_LOG(error, KX_LOG_TAG, "storeSystemConfig refused: vta520Addrs must hold exactly 32 entries");
                return Json::Value(false);
            }
            Vta520Addrs addresses{};
            for (Json::ArrayIndex i = 0; i < addresses.size(); ++i) {
                addresses[i] = addressList[i].asUInt64();
            }
            return Json::Value(handler(std::move(units), std::move(devices), std::move(configs), addresses));
        };
        install(std::move(call), std::move(handler));
    }
};

} // namespace tarvel::vop::vtx::functions

namespace tarvel::vop::common::functions {

/// Hands the option under "value" to the handler; answers its boolean.
class ProvidedFunctionBoolHwOptionNode
    : public vop::detail::ProvidedFunctionNode<std::function<bool(structs::HwOption)>>
{
public:
    using ProvidedFunctionNode::ProvidedFunctionNode;

    void publish(handler_type handler)
    {
        auto call = [handler](Json::Value& args) -> Json::Value {
            const Json::Value& arguments = args;
            return Json::Value(handler(structs::HwOptionConverter::fromJsonToVal(arguments["value"])));
        };
        install(std::move(call), std::move(handler));
    }
};

} // namespace tarvel::vop::common::functions
