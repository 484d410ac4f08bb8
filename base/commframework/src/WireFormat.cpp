/*
 * Converts between messages and their JSON text, and derives the key names that belong to a node.
 * Text coming in passes through parseJson, directly for envelopes and by way of objectWithCallId
 * for call requests and results. Input that is malformed or lacks its call id ends in
 * std::invalid_argument, while a missing payload, argument or result value is read as JSON null.
 */
#include "tarvel/commframework/WireFormat.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include <json/reader.h>

#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/UUIDGenerator.h"
#include "tarvel/system/Utf8.h"

namespace tarvel::commframework::wire {

using tarvel::system::JsonUtility;

std::string metaKey(const std::string& node)
{
    return node + ".meta";
}

std::string publishedKey(const std::string& node)
{
    return node + ".published";
}

std::string writeRequestKey(const std::string& node)
{
    return node + ".writeRequest";
}

std::string newCallId(const std::string& node)
{
    // The id doubles as the channel on which RequiredFunctionNode awaits the answer, so two calls
    // must not share one.
    return node + "_" + tarvel::system::UUIDGenerator::generateUUID();
}

Json::Value parseJson(std::string_view text)
{
    // Built on the first call and shared afterwards. failIfExtra refuses trailing text, so "1 2"
    // is an error instead of reading as 1.
    static const std::unique_ptr<Json::CharReaderBuilder> builder = [] {
        auto b = std::make_unique<Json::CharReaderBuilder>();
        (*b)["allowComments"] = true;
        (*b)["failIfExtra"] = true;
        return b;
    }();
    // jsoncpp takes any bytes inside a string, and the writer would change
    // them: text that is not UTF-8 is refused here, where it enters.
    if (const std::size_t bad = tarvel::system::invalidUtf8Offset(text); bad != text.size()) {
        throw std::invalid_argument("not JSON text: invalid UTF-8 at byte " + std::to_string(bad));
    }
    // A reader per call: CharReader keeps parse state and is not reentrant.
    const std::unique_ptr<Json::CharReader> reader(builder->newCharReader());
    Json::Value value;
    std::string errors;
    bool ok = false;
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (const std::exception& e) {
        // The reader throws for nesting deeper than its stack limit.
        errors = e.what();
    }
    // A parse error and an exception from the reader meet here, since ok stays false when parse
    // throws.
    if (!ok) {
        throw std::invalid_argument("not JSON text: " + errors);
    }
    // An escape can still spell a lone surrogate.
    if (text.find("\\u") != std::string_view::npos) {
        if (const auto location = JsonUtility::invalidUtf8Location(value)) {
            throw std::invalid_argument("not JSON text: escape at '" + *location + "' is not valid UTF-8");
        }
    }
    return value;
}

std::string envelope(const PubSubMessage& message)
{
    Json::Value object(Json::objectValue);
    // The payload is nested as a JSON value, not as a quoted string, so it has to be valid JSON
    // itself.
    object["payload"] = parseJson(message.payload);
    object["origin"] = message.origin;
    return JsonUtility::toJsonString(object);
}

PubSubMessage unwrapEnvelope(std::string_view text)
{
    const Json::Value object = parseJson(text);
    if (!object.isObject()) {
        throw std::invalid_argument("enveloped message is not a JSON object");
    }
    PubSubMessage message;
    // The payload is written anew from the parsed value, so its spacing may differ from what the
    // sender wrote.
    message.payload = JsonUtility::toJsonString(object["payload"]);
    const Json::Value& origin = object["origin"];
    // A missing or null origin leaves the field empty; another type, such as a number, is refused.
    if (origin.isString()) {
        message.origin = origin.asString();
    } else if (!origin.isNull()) {
        throw std::invalid_argument("origin of enveloped message is not a string");
    }
    return message;
}

namespace {

/// The non-empty string member `member` of the object `text`; otherwise
/// std::invalid_argument naming `what`.
std::pair<Json::Value, std::string> objectWithCallId(std::string_view text, const char* member, const std::string& what)
{
    Json::Value object = parseJson(text);
    if (!object.isObject()) {
        throw std::invalid_argument(what + " is not a JSON object");
    }
    const Json::Value& callId = object[member];
    if (!callId.isString() || callId.asString().empty()) {
        throw std::invalid_argument(what + " without " + member);
    }
    // Copied before object is moved, because callId refers to a member inside it.
    std::string id = callId.asString();
    return {std::move(object), std::move(id)};
}

} // namespace

std::string callRequest(const std::string& callId, const Json::Value& args)
{
    Json::Value object(Json::objectValue);
    object["callID"] = callId;
    object["args"] = args;
    return JsonUtility::toJsonString(object);
}

CallRequest parseCallRequest(std::string_view text)
{
    auto [object, callId] = objectWithCallId(text, "callID", "call request");
    return CallRequest{std::move(callId), object["args"]};
}

std::string callResultObject(const std::string& callId, const Json::Value& value)
{
    Json::Value object(Json::objectValue);
    // Spelled "callId" here but "callID" in a request. Each parser looks for its own spelling, so
    // the two must not be unified on one side alone.
    object["callId"] = callId;
    object["val"] = value;
    return JsonUtility::toJsonString(object);
}

CallResult resultOnWire(std::string_view resultObject)
{
    auto [object, callId] = objectWithCallId(resultObject, "callId", "call result");
    // Splits the id from the value: {"callId":"f_1","val":5} yields the id f_1 and the JSON text
    // of 5 alone.
    return CallResult{std::move(callId), JsonUtility::toJsonString(object["val"])};
}

} // namespace tarvel::commframework::wire
