/*
 * Offers the five texts of a software type plate as read-only nodes of one interface. The
 * constructor creates the nodes first and then adds them to the interface; the destructor takes
 * them out again in reverse order.
 */
#include "kxtypeplate/ProvidedSoftwareInterface.h"

namespace tarvel::vop::common::typeplate {

namespace {

using TextNode = ProvidedSoftwareInterface::TextNode;

std::shared_ptr<TextNode> makeText(tarvel::zol::Interface& iface, const char* node)
{
    // The node's path is the interface name, a colon and the node name: interface "a" and node
    // "version" give "a:version".
    return std::make_shared<TextNode>(iface.transportContext(), iface.name() + ":" + node,
                                      ProvidedSoftwareInterface::kTextMetadata, false);
}

void release(tarvel::zol::Interface& iface, std::shared_ptr<TextNode>& node) noexcept
{
    if (node) {
        // The node must still exist while the interface removes it, so our reference is dropped
        // only afterwards.
        iface.remove_node(*node);
        node.reset();
    }
}

} // namespace

// Consumers compare metadata character for character: keep the spacing.
const std::string ProvidedSoftwareInterface::kTextMetadata =
    R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, )"
    R"("readOnly": true, "store": false})";

ProvidedSoftwareInterface::ProvidedSoftwareInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                                     const std::string& interfaceName)
    : Interface(std::move(transport), interfaceName, false)
{
    name = makeText(*this, "name");
    partNumber = makeText(*this, "partNumber");
    version = makeText(*this, "version");
    productDate = makeText(*this, "productDate");
    manufacturer = makeText(*this, "manufacturer");
    for (TextNode* node : {name.get(), partNumber.get(), version.get(), productDate.get(), manufacturer.get()}) {
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*node));
    }
}

ProvidedSoftwareInterface::~ProvidedSoftwareInterface()
{
    // Done in the destructor's body because the Interface base is still whole here; it is
    // destroyed only after the body and the members.
    release(*this, manufacturer);
    release(*this, productDate);
    release(*this, version);
    release(*this, partNumber);
    release(*this, name);
}

} // namespace tarvel::vop::common::typeplate
