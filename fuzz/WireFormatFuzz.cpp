// The node wire format: enveloped value messages, call requests and call
// results. Anything is either refused with std::invalid_argument or taken
// apart; what was taken apart travels again unchanged.

#include <stdexcept>
#include <string>

#include "tarvel/commframework/WireFormat.h"

#include "FuzzSupport.h"

namespace wire = tarvel::commframework::wire;

namespace {

// Only the first unwrap may refuse the input; once a message was taken apart, framing it and
// unwrapping it again must both succeed.
void envelope(const std::string& input)
{
    tarvel::commframework::PubSubMessage message;
    try {
        message = wire::unwrapEnvelope(input);
    } catch (const std::invalid_argument&) {
        return;
    }
    std::string framed;
    try {
        framed = wire::envelope(message);
    } catch (const std::invalid_argument& e) {
        kx::fuzz::violated("an unwrapped message can be sent again", e.what());
    }
    // Outside any try block, so a refusal of the text that wire::envelope itself produced leaves
    // the target as an uncaught exception.
    const auto again = wire::unwrapEnvelope(framed);
    KX_FUZZ_CHECK(again.payload == message.payload, framed);
    KX_FUZZ_CHECK(again.origin == message.origin, framed);
}

// Checks the request round trip first, then reuses the parsed arguments as a result value, so one
// input exercises both directions of a call.
void call(const std::string& input)
{
    wire::CallRequest call;
    try {
        call = wire::parseCallRequest(input);
    } catch (const std::invalid_argument&) {
        return;
    }
    const std::string request = wire::callRequest(call.callId, call.args);
    const auto again = wire::parseCallRequest(request);
    KX_FUZZ_CHECK(again.callId == call.callId, request);
    KX_FUZZ_CHECK(again.args == call.args, request);

    const std::string result = wire::callResultObject(call.callId, call.args);
    const auto onWire = wire::resultOnWire(result);
    KX_FUZZ_CHECK(onWire.channel == call.callId, result);
    // Compares parsed values, not texts, so spacing or key order may differ.
    KX_FUZZ_CHECK(wire::parseJson(onWire.text) == call.args, onWire.text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(kx::fuzz::text(data, size));
    envelope(input);
    call(input);
    // Here the raw input is the result object, so refusal is an allowed outcome, unlike in call(),
    // where the result was built by callResultObject.
    try {
        wire::resultOnWire(input);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
