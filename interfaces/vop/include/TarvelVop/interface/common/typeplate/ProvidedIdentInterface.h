/*
 * Sets up the value nodes through which the identity data of one type plate is offered, and ties
 * their lifetime to one interface object. The constructor builds two metadata strings, makes the
 * nodes from them, and only then registers the nodes with the interface base. The public shared
 * pointers are the working surface: a user sets and reads values through them, since the class
 * itself handles no values. The destructor walks the same list backwards. A new node therefore has
 * to be entered in the declarations, both constructors and the destructor, at the same position.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "TarvelVop/converter/common/StringTypeplateConverter.h"
#include "TarvelVop/detail/InterfaceNodes.h"
#include "TarvelVop/detail/Metadata.h"
#include "TarvelVop/detail/SchemaText.h"

#include "tarvel/zol/Converters.h"
#include "tarvel/zol/Interface.h"
#include "tarvel/zol/ValueNode.h"

namespace tarvel::vop::common::typeplate {

/// "Ident": the identity of a type plate, read by "reader", written by
/// nobody, never stored. Thirteen single texts (hwCode after readCode and
/// testInstruction), then the whole type plate as one object.
///
/// The node members are public and named as the nodes; the member `name`
/// hides Interface::name(), which stays reachable through a reference to
/// the base.
class ProvidedIdentInterface : public tarvel::zol::Interface
{
public:
    using TextNode = tarvel::zol::ProvidedReadOnlyValueNode<tarvel::zol::StringConverter>;
    using TypeplateNode = tarvel::zol::ProvidedReadOnlyValueNode<tarvel::vop::common::StringTypeplateConverter>;

    /// Creates every node under "<interfaceName>:<node>", then registers
    /// them in member order; publishes nothing and writes no value. The
    /// framework's failures propagate (the nodes made so far are released).
    ProvidedIdentInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                           const std::string& interfaceName)
        : Interface(std::move(transport), interfaceName, false)
    {
        // One metadata string serves all thirteen single texts, so a change here alters each of
        // them. The schema part comes out as {"maxLength": 256, "type": "string"}.
        const std::string text =
            detail::metadata::plainValue(detail::schema::text(256), {detail::metadata::reader}, {}, true, false);
        // The schema comes from the same converter that TypeplateNode is built on, so description
        // and conversion change together; swapping one means swapping the other.
        const std::string typeplate = detail::metadata::typedValue(
            tarvel::vop::common::StringTypeplateConverter::getTypeDesc(), {detail::metadata::reader}, {}, true, false);
        // The literal, not the member's name, forms the address: with the interface name "Ident"
        // this node is "Ident:manufacturer". If a call in this block throws, the destructor body
        // does not run; the pointers set so far are destroyed as members, the last declared first.
        manufacturer = detail::makeNode<TextNode>(*this, "manufacturer", text, false);
        name = detail::makeNode<TextNode>(*this, "name", text, false);
        partNumber = detail::makeNode<TextNode>(*this, "partNumber", text, false);
        variant = detail::makeNode<TextNode>(*this, "variant", text, false);
        serialNumber = detail::makeNode<TextNode>(*this, "serialNumber", text, false);
        productDate = detail::makeNode<TextNode>(*this, "productDate", text, false);
        productIndex = detail::makeNode<TextNode>(*this, "productIndex", text, false);
        readCode = detail::makeNode<TextNode>(*this, "readCode", text, false);
        testInstruction = detail::makeNode<TextNode>(*this, "testInstruction", text, false);
        hwCode = detail::makeNode<TextNode>(*this, "hwCode", text, false);
        partNumberVariant = detail::makeNode<TextNode>(*this, "partNumberVariant", text, false);
        kMat = detail::makeNode<TextNode>(*this, "kMat", text, false);
        version = detail::makeNode<TextNode>(*this, "version", text, false);
        // Nothing in this class links this object to the thirteen texts: a value set on one of
        // them is not carried over, so whoever fills the nodes has to keep both in step.
        completeTypeplate = detail::makeNode<TypeplateNode>(*this, "completeTypeplate", typeplate, false);

        // Registration starts once all fourteen nodes exist, so a failure while making them leaves
        // no add_node call behind. Each call gets a plain reference to the common base type; the
        // shared pointer stays in the member.
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*manufacturer));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*name));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*partNumber));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*variant));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*serialNumber));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*productDate));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*productIndex));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*readCode));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*testInstruction));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*hwCode));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*partNumberVariant));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*kMat));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*version));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*completeTypeplate));
    }

    /// Takes over the nodes; the source keeps empty pointers.
    ProvidedIdentInterface(ProvidedIdentInterface&& other) noexcept
        : Interface(std::move(other))
        , manufacturer(std::move(other.manufacturer))
        , name(std::move(other.name))
        , partNumber(std::move(other.partNumber))
        , variant(std::move(other.variant))
        , serialNumber(std::move(other.serialNumber))
        , productDate(std::move(other.productDate))
        , productIndex(std::move(other.productIndex))
        , readCode(std::move(other.readCode))
        , testInstruction(std::move(other.testInstruction))
        , hwCode(std::move(other.hwCode))
        , partNumberVariant(std::move(other.partNumberVariant))
        , kMat(std::move(other.kMat))
        , version(std::move(other.version))
        , completeTypeplate(std::move(other.completeTypeplate))
    {
    }

    /// Takes the nodes out of the directory and releases them, the last
    /// first; a node somebody else still holds lives on.
    ~ProvidedIdentInterface() override
    {
        // Done in the body because releaseNode needs *this, whose Interface part is still whole
        // here. For a moved-from object the same calls run with empty pointers.
        detail::releaseNode(*this, completeTypeplate);
        detail::releaseNode(*this, version);
        detail::releaseNode(*this, kMat);
        detail::releaseNode(*this, partNumberVariant);
        detail::releaseNode(*this, hwCode);
        detail::releaseNode(*this, testInstruction);
        detail::releaseNode(*this, readCode);
        detail::releaseNode(*this, productIndex);
        detail::releaseNode(*this, productDate);
        detail::releaseNode(*this, serialNumber);
        detail::releaseNode(*this, variant);
        detail::releaseNode(*this, partNumber);
        detail::releaseNode(*this, name);
        detail::releaseNode(*this, manufacturer);
    }

    // The declaration order also fixes the order of initialisation in the move constructor,
    // whatever its list says.
    std::shared_ptr<TextNode> manufacturer;
    // Inside this class an unqualified name means this pointer, so the base's function has to be
    // written Interface::name().
    std::shared_ptr<TextNode> name;
    std::shared_ptr<TextNode> partNumber;
    std::shared_ptr<TextNode> variant;
    std::shared_ptr<TextNode> serialNumber;
    std::shared_ptr<TextNode> productDate;
    std::shared_ptr<TextNode> productIndex;
    std::shared_ptr<TextNode> readCode;
    std::shared_ptr<TextNode> testInstruction;
    std::shared_ptr<TextNode> hwCode;
    std::shared_ptr<TextNode> partNumberVariant;
    std::shared_ptr<TextNode> kMat;
    std::shared_ptr<TextNode> version;
    std::shared_ptr<TypeplateNode> completeTypeplate;
};

} // namespace tarvel::vop::common::typeplate
