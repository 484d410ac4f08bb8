#include "tarvel/commframework/AliasServiceClient.h"

#include <chrono>
#include <exception>

#include <json/value.h>

#include "tarvel/commframework/RequiredFunctionNode.h"
#include "tarvel/commframework/WireFormat.h"

namespace tarvel::commframework {

namespace {

// The caller's copy of the alias server's function description: it bounds
// the argument before anything is sent.
const char* const aliasGetMetadata =
    R"({"functionNodeType":{"argumentType":{"maxProperties":1,"properties":{"unresolved":{"maxLength":256,)"
    R"("type":"string"}},"required":["unresolved"],"type":"object"},"resultType":{"maxLength":256,"type":"string"}}})";

} // namespace

AliasServiceClient::AliasServiceClient(std::shared_ptr<TransportContext> context)
    : m_getAliasNode(std::make_unique<RequiredFunctionNode>(std::move(context), "aliases:operation:get",
                                                            std::chrono::milliseconds(250), aliasGetMetadata))
{
}

AliasServiceClient::~AliasServiceClient() = default;

std::string AliasServiceClient::get(const std::string& name)
{
    try {
        Json::Value args(Json::objectValue);
        args["unresolved"] = name;
        const Json::Value answer = wire::parseJson(m_getAliasNode->call(args));
        return answer.isString() ? answer.asString() : std::string();
    } catch (const std::exception&) {
        // No alias server, a late or malformed answer, a name too long:
        // the caller falls back to the name it has.
        return {};
    }
}

std::string AliasServiceClient::getDevice(const std::string& name)
{
    std::string answer = get("@" + name);
    if (answer.empty()) {
        return name;
    }
    if (answer.front() == '@') {
        answer.erase(0, 1);
    }
    return answer;
}

} // namespace tarvel::commframework
