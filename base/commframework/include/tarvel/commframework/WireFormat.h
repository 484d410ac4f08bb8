#pragma once

// The layout every process agrees on: the keys that belong to a node, the
// framing of value messages, and the texts of the function-call exchange.
// This is the one place that writes and reads them.
//
// Keys of a node <node> on its server: <node> (the value as JSON text),
// "<node>.meta" (the metadata document), "<node>.published" (a function is
// callable), "<node>.writeRequest" (a guarded node takes requests); the
// persistence server keeps a persistent node's value under <node> itself.
//
// A call: the caller subscribes the channel <callId> = "<node>_<unique id>",
// publishes {"args": <args>, "callID": <callId>} on <node>; the provider
// publishes the result value alone on <callId>.

#include <string>
#include <string_view>

#include <json/value.h>

#include "tarvel/commframework/PubSubChannel.h"

namespace tarvel::commframework::wire {

/// "<node>.meta"
std::string metaKey(const std::string& node);
/// "<node>.published"
std::string publishedKey(const std::string& node);
/// "<node>.writeRequest"
std::string writeRequestKey(const std::string& node);

/// "<node>_" followed by a fresh identifier.
std::string newCallId(const std::string& node);

/// Parses one JSON value; comments are allowed, anything after the value is
/// not, and neither are bytes that are not UTF-8 (raw or escaped).
/// std::invalid_argument "not JSON text: <reason>" otherwise. Unlike
/// tarvel::system::JsonUtility, text from the wire is not guessed at.
Json::Value parseJson(std::string_view text);

/// {"origin": <origin>, "payload": <payload as JSON>}; std::invalid_argument
/// when the payload is not JSON text.
std::string envelope(const PubSubMessage& message);

/// The payload (re-serialised) and origin of an enveloped message; an
/// absent origin is empty, an absent payload "null". std::invalid_argument
/// when the text is not a JSON object.
PubSubMessage unwrapEnvelope(std::string_view text);

/// {"args": <args>, "callID": <callId>}
std::string callRequest(const std::string& callId, const Json::Value& args);

struct CallRequest
{
    std::string callId;
    /// null when the request has none.
    Json::Value args;
};

/// std::invalid_argument unless `text` is a JSON object with a non-empty
/// string "callID".
CallRequest parseCallRequest(std::string_view text);

/// The provider's result object {"callId": <callId>, "val": <value>}.
std::string callResultObject(const std::string& callId, const Json::Value& value);

struct CallResult
{
    /// The channel to send on: the call identifier.
    std::string channel;
    /// The text to send: the value alone ("null" for null).
    std::string text;
};

/// What goes on the wire for a result object; std::invalid_argument unless
/// it is an object with a non-empty string "callId".
CallResult resultOnWire(std::string_view resultObject);

} // namespace tarvel::commframework::wire
