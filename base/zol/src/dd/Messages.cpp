/*
 * Translates between DDMessage objects and the JSON documents exchanged over the "trigger" and
 * "update" nodes. A document is an object with a "topic" text, looked up in one table for both
 * directions, and a "payload" whose shape depends on the topic. The pack and unpack helpers come
 * in pairs that must agree on the key names, since a key missing on reading turns into an empty
 * text or false rather than an error.
 */
#include "tarvel/zol/dd/Messages.h"

#include <array>
#include <utility>

namespace tarvel::zol::dd {

namespace {

// In the order a topic is compared when parsing.
const std::array<std::pair<const char*, DDMessageType>, 15> topics{{
    {"init", DDMessageType::init},
    {"fullUpdate", DDMessageType::fullUpdate},
    {"fullUpdateDone", DDMessageType::fullUpdateDone},
    {"fullUpdateRequest", DDMessageType::fullUpdateRequest},
    {"valueUpdate", DDMessageType::valueUpdate},
    {"functionCallTrigger", DDMessageType::functionCallTrigger},
    {"functionCallResult", DDMessageType::functionCallResult},
    {"fullComponentUpdateRequest", DDMessageType::fullComponentUpdateRequest},
    {"fullComponentUpdate", DDMessageType::fullComponentUpdate},
    {"injectProxy", DDMessageType::injectProxy},
    {"injectProxyConfirm", DDMessageType::injectProxyConfirm},
    {"unpublishValue", DDMessageType::unpublishValue},
    {"removeProxyNodes", DDMessageType::removeProxyNodes},
    {"publishFunctionCall", DDMessageType::publishFunctionCall},
    {"unpublishFunctionCall", DDMessageType::unpublishFunctionCall},
}};

} // namespace

// Searches the table from the top; a type without an entry, such as undefined, gives an empty
// string.
std::string toTopic(DDMessageType type)
{
    for (const auto& [text, t] : topics) {
        if (t == type) {
            return text;
        }
    }
    return std::string();
}

DDMessage::DDMessage(DDMessageType type) : type(type) {}

DDMessage::DDMessage(DDMessageType type, const Json::Value& payload) : type(type), payload(payload) {}

// Shorthand for a message about a single node: "a", "b", "1" give the payload
// {"ifName":"a","nodeName":"b","value":"1"}, which unpackNodeUpdate() reads back.
DDMessage::DDMessage(DDMessageType type, const std::string& ifName, const std::string& nodeName,
                     const std::string& value)
    : type(type), payload(JsonMessageUtil::packNodeUpdate(ifName, nodeName, value))
{
}

Json::Value JsonMessageUtil::fromDDMessage(const DDMessage& message)
{
    Json::Value document(Json::objectValue);
    // An undefined message gets no "topic" key at all, while "payload" is written in any case and
    // may be null.
    if (message.type != DDMessageType::undefined) {
        document["topic"] = toTopic(message.type);
    }
    document["payload"] = message.payload;
    return document;
}

// The document must be a JSON object or null, because jsoncpp refuses a key lookup on other kinds.
// A missing topic reads as an empty text, matches no table entry and so ends up as undefined.
DDMessage JsonMessageUtil::toDDMessage(const Json::Value& document)
{
    const std::string topic = document["topic"].asString();
    for (const auto& [text, type] : topics) {
        if (topic == text) {
            return DDMessage(type, document["payload"]);
        }
    }
    // The payload of an unknown topic is dropped: {"topic":"foo","payload":5} becomes an undefined
    // message that no longer carries the 5.
    return DDMessage(DDMessageType::undefined);
}

Json::Value JsonMessageUtil::packNodeUpdate(const std::string& ifName, const std::string& nodeName,
                                            const std::string& value)
{
    Json::Value update(Json::objectValue);
    update["ifName"] = ifName;
    update["nodeName"] = nodeName;
    update["value"] = value;
    return update;
}

// Missing keys become empty strings, and jsoncpp turns numbers into text, so a "value" of 5 is
// read as "5".
NodeUpdate JsonMessageUtil::unpackNodeUpdate(const Json::Value& value)
{
    return {value["ifName"].asString(), value["nodeName"].asString(), value["value"].asString()};
}

Json::Value JsonMessageUtil::packNodeUpdateVector(const std::vector<NodeUpdate>& updates)
{
    Json::Value array(Json::arrayValue);
    for (const auto& [ifName, nodeName, value] : updates) {
        array.append(packNodeUpdate(ifName, nodeName, value));
    }
    return array;
}

// Keeps the order of the elements. A null value has nothing to iterate over and gives an empty
// vector.
std::vector<NodeUpdate> JsonMessageUtil::unpackNodeUpdateVector(const Json::Value& value)
{
    std::vector<NodeUpdate> updates;
    for (const auto& element : value) {
        updates.push_back(unpackNodeUpdate(element));
    }
    return updates;
}

Json::Value JsonMessageUtil::fromFullComponentUpdate(const FullComponentUpdate& update)
{
    Json::Value document(Json::objectValue);
    Json::Value values(Json::arrayValue);
    for (const auto& node : update.valueNodeUpdates) {
        Json::Value entry(Json::objectValue);
        entry["ifName"] = node.ifName;
        entry["nodeName"] = node.nodeName;
        // The key is left out when the node has no value, so the reader can tell "no value yet"
        // from an empty text. Writing an empty string here instead would make a mirror overwrite
        // its node with it.
        if (node.value) {
            entry["value"] = *node.value;
        }
        entry["meta"] = node.meta;
        values.append(std::move(entry));
    }
    Json::Value functions(Json::arrayValue);
    for (const auto& node : update.functionNodeUpdates) {
        Json::Value entry(Json::objectValue);
        entry["ifName"] = node.ifName;
        entry["nodeName"] = node.nodeName;
        entry["published"] = node.published;
        entry["meta"] = node.meta;
        functions.append(std::move(entry));
    }
    document["valueNodeUpdates"] = std::move(values);
    document["functionNodeUpdates"] = std::move(functions);
    return document;
}

// Reads what fromFullComponentUpdate() wrote. The two lists are independent: one that is missing
// or not an array stays empty and does not stop the other from being read.
FullComponentUpdate JsonMessageUtil::toFullComponentUpdate(const Json::Value& value)
{
    FullComponentUpdate update;
    const Json::Value& values = value["valueNodeUpdates"];
    if (values.isArray()) {
        update.valueNodeUpdates.reserve(values.size());
        for (const auto& element : values) {
            FullValueNodeData node;
            node.ifName = element["ifName"].asString();
            node.nodeName = element["nodeName"].asString();
            // Presence of the key decides, not its content: without "value" the optional stays
            // unset, with "value":"" it holds an empty string.
            if (element.isMember("value")) {
                node.value = element["value"].asString();
            }
            node.meta = element["meta"].asString();
            update.valueNodeUpdates.push_back(std::move(node));
        }
    }
    const Json::Value& functions = value["functionNodeUpdates"];
    if (functions.isArray()) {
        update.functionNodeUpdates.reserve(functions.size());
        for (const auto& element : functions) {
            FullFunctionNodeData node;
            node.ifName = element["ifName"].asString();
            node.nodeName = element["nodeName"].asString();
            // A missing flag reads as false, so a function counts as published only when the
            // sender says so.
            node.published = element["published"].asBool();
            node.meta = element["meta"].asString();
            update.functionNodeUpdates.push_back(std::move(node));
        }
    }
    return update;
}

} // namespace tarvel::zol::dd
