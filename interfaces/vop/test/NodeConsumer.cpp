/*
 * Opens provided nodes and required counterparts on one transport, writes to them and returns what
 * is read back as text. Two sides meet by node name: the power and range names are each opened
 * once as provided and once as required. The change handler is connected before any write. Each
 * read directly follows the writes, so the caller's transport has to deliver synchronously.
 */
#include "NodeConsumer.h"

#include <vector>

#include "tarvel/commframework/ITransport.h"

#include "TarvelVop/nodes/vtx-types.h"

namespace tarvel::vop::test {

namespace {

// No schema: the nodes take any JSON text.
constexpr const char* anyValue =
    R"({"accessNodeType": {}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";

} // namespace

std::string consumeOneNodeOfEachKind(const std::shared_ptr<commframework::ITransport>& transport)
{
    using vtx::arrays::VectorRfPathConverter;
    using vtx::enums::TypeUnitConverter;
    using vtx::structs::FreqRangeConverter;
    using vtx::structs::PowerConverter;

    const auto context = transport->createTransportContext("127.0.0.1");
    zol::ProvidedReadOnlyValueNode<PowerConverter> power(context, "consumer:nodes:power", anyValue, false);
    zol::ProvidedValueNode<FreqRangeConverter> range(context, "consumer:nodes:range", anyValue, false);
    zol::ProvidedValueNode<VectorRfPathConverter> paths(context, "consumer:nodes:paths", anyValue, false);
    zol::ProvidedValueNode<TypeUnitConverter> type(context, "consumer:nodes:type", anyValue, false);
    zol::RequiredValueNode<FreqRangeConverter> rangeOfPeer(context, "consumer:nodes:range", anyValue);
    zol::RequiredReadOnlyValueNode<PowerConverter> powerOfPeer(context, "consumer:nodes:power", anyValue);

    std::vector<std::string> changes;
    // The view knows just the value type and not the converter; reading and the change signal go
    // through it.
    zol::ValueNode<vtx::arrays::VectorRfPath>& typed = paths;
    // The handler notes the list's size as text. It refers to the local `changes`, hence the
    // disconnect before returning.
    const auto connection = typed.changed.connect(
        [&changes](const vtx::arrays::VectorRfPath& value) { changes.push_back(std::to_string(value.size())); },
        false);

    power.write({45, 6.5});
    range.write({vtx::enums::FreqRange{}, "band", 1, 2});
    type.write(vtx::enums::TypeUnit{});
    // Takes JSON text instead of a typed value; its three elements make the handler note "3".
    paths.genericWrite("[3,5,7]");
    // Replaces the "band" value from the required side, so the provider's read below must give
    // "other", 3 and 4.
    rangeOfPeer.write({vtx::enums::FreqRange{}, "other", 3, 4});

    std::string read;
    read += "power " + PowerConverter::fromValToJson(powerOfPeer.read()) + "\n";
    read += "range " + FreqRangeConverter::fromValToJson(range.read()) + "\n";
    read += "type " + TypeUnitConverter::fromValToJson(type.read()) + "\n";
    read += "paths " + VectorRfPathConverter::fromValToJson(typed.read()) + " changed " +
            (changes.empty() ? std::string("never") : changes.front()) + "\n";
    connection.disconnect();
    return read;
}

} // namespace tarvel::vop::test
