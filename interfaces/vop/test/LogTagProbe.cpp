/*
 * Sends a text through one of three decoding paths, a converter, a function codec or a node read,
 * and turns the outcome into a bool. The decoding starts from this library's code, so a caller can
 * compare the log tag with its own. Only LogicError counts as a refusal; other exceptions go on to
 * the caller.
 */
#include "LogTagProbe.h"

#include "TarvelVop/converter/vtx/enums/GenerationConverter.h"
#include "TarvelVop/function/vtx/functions/LimitCurrGetSig.h"
#include "TarvelVop/interface/vtx/business/RequiredUnitInterface.h"
#include "tarvel/commframework/ITransport.h"

namespace tarvel::vop::test {

bool probeRefusesGeneration(const std::string& text)
{
    // Through a pointer, so that the converter is not inlined here and the
    // dynamic linker gets to choose which copy runs.
    using Decode = vtx::enums::Generation (*)(const Json::Value&);
    // Volatile makes each call load the pointer again, so the compiler cannot turn it back into a
    // direct call.
    static Decode volatile decode = &vtx::enums::GenerationConverter::fromJsonToVal;
    try {
        decode(Json::Value(text));
    } catch (const tarvel::system::LogicError&) {
        return true;
    }
    return false;
}

bool probeCodecRefusesSelector(const std::string& text)
{
    Json::Value args(Json::objectValue);
    args["valueName"] = text;
    try {
        vtx::functions::LimitCurrGetSig::call(nullptr, args);
    } catch (const tarvel::system::LogicError&) {
        return true;
    }
    return false;
}

bool probeNodeRefusesUnitType(const std::shared_ptr<commframework::ITransport>& transport, const std::string& text)
{
    static constexpr const char* anyText =
        R"({"accessNodeType": {}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";
    // Written through StringConverter, so an unknown unit type gets into the node; the unit below,
    // named "probe:unit", reads this same node as its `type`.
    zol::ProvidedValueNode<zol::StringConverter> writer(transport->createTransportContext("127.0.0.1"),
                                                        "probe:unit:type", anyText, false);
    writer.write(text);
    vtx::business::RequiredUnitInterface unit(transport, "probe:unit");
    try {
        unit.type->read();
    } catch (const tarvel::system::LogicError&) {
        return true;
    }
    return false;
}

} // namespace tarvel::vop::test
