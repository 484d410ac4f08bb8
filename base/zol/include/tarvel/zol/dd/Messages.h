#pragma once

// The messages that keep one component in step across devices, and their
// JSON wire form: {"topic": <type text>, "payload": <payload>}. A device
// sends on its own "<component>:_dataDistribution_:update" node and writes
// into a peer's "...:trigger" node.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <json/value.h>

namespace tarvel::zol::dd {

/// What a factory builds: a component distributing its own nodes, or a
/// proxy mirroring a remote component.
enum class DDMode : int
{
    normal = 0,
    proxy = 1,
};

enum class DDMessageType : std::int32_t
{
    init = 0,
    fullUpdateRequest = 1,
    fullUpdate = 2,
    fullUpdateDone = 3,
    fullComponentUpdateRequest = 4,
    fullComponentUpdate = 5,
    valueUpdate = 6,
    unpublishValue = 7,
    functionCallTrigger = 8,
    functionCallResult = 9,
    injectProxy = 10,
    injectProxyConfirm = 11,
    removeProxyNodes = 12,
    publishFunctionCall = 13,
    unpublishFunctionCall = 14,
    /// Only the result of parsing a topic that matches no type.
    undefined = 15,
};

/// The "topic" text of `type`; empty for undefined.
std::string toTopic(DDMessageType type);

struct DDMessage
{
    explicit DDMessage(DDMessageType type);
    DDMessage(DDMessageType type, const Json::Value& payload);
    /// The payload is the node update {"ifName", "nodeName", "value"}.
    DDMessage(DDMessageType type, const std::string& ifName, const std::string& nodeName, const std::string& value);

    DDMessageType type;
    /// The peer the message arrived from; never on the wire.
    std::optional<std::string> origin;
    Json::Value payload;
};

/// (interface part, node part, text): a node's value as JSON text, a call
/// request or result text, or empty.
using NodeUpdate = std::tuple<std::string, std::string, std::string>;

struct FullValueNodeData
{
    std::string ifName;
    std::string nodeName;
    /// Present only for a published node.
    std::optional<std::string> value;
    std::string meta;
};

struct FullFunctionNodeData
{
    std::string ifName;
    std::string nodeName;
    bool published = false;
    std::string meta;
};

struct FullComponentUpdate
{
    std::vector<FullValueNodeData> valueNodeUpdates;
    std::vector<FullFunctionNodeData> functionNodeUpdates;
};

/// Conversions between messages and their JSON form. Members of the wrong
/// JSON type raise jsoncpp's exceptions (Json::LogicError), which reach the
/// caller; nothing else is validated.
class JsonMessageUtil
{
public:
    static Json::Value fromDDMessage(const DDMessage& message);
    /// An unknown or missing topic gives `undefined` with a null payload.
    static DDMessage toDDMessage(const Json::Value& document);
    static Json::Value packNodeUpdate(const std::string& ifName, const std::string& nodeName,
                                      const std::string& value);
    static NodeUpdate unpackNodeUpdate(const Json::Value& value);
    static Json::Value packNodeUpdateVector(const std::vector<NodeUpdate>& updates);
    static std::vector<NodeUpdate> unpackNodeUpdateVector(const Json::Value& value);
    static Json::Value fromFullComponentUpdate(const FullComponentUpdate& update);
    static FullComponentUpdate toFullComponentUpdate(const Json::Value& value);
};

} // namespace tarvel::zol::dd
