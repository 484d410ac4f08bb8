#pragma once

#include <memory>
#include <string>
#include <utility>

#include "TarvelVop/detail/InterfaceNodes.h"
#include "TarvelVop/detail/Metadata.h"
#include "TarvelVop/detail/SchemaText.h"

#include "tarvel/zol/Converters.h"
#include "tarvel/zol/Interface.h"
#include "tarvel/zol/ValueNode.h"

namespace tarvel::vop::common::typeplate {

/// The reading side of the software type plate "deviceSoftware" of the
/// type plate service: five texts, read by "reader". The interface name
/// goes through alias resolution.
///
/// The member `name` hides Interface::name(), which stays reachable through
/// a reference to the base.
class RequiredSoftwareInterface : public tarvel::zol::Interface
{
public:
    using TextNode = tarvel::zol::RequiredReadOnlyValueNode<tarvel::zol::StringConverter>;

    /// Creates every node under "<interfaceName>:<node>", then registers
    /// them in member order; publishes nothing and writes no value. The
    /// framework's failures propagate (the nodes made so far are released).
    RequiredSoftwareInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                              const std::string& interfaceName)
        : Interface(std::move(transport), interfaceName, true)
    {
        const std::string text =
            detail::metadata::plainValue(detail::schema::text(256), {detail::metadata::reader}, {}, true, false);
        name = detail::makeNode<TextNode>(*this, "name", text);
        partNumber = detail::makeNode<TextNode>(*this, "partNumber", text);
        version = detail::makeNode<TextNode>(*this, "version", text);
        productDate = detail::makeNode<TextNode>(*this, "productDate", text);
        manufacturer = detail::makeNode<TextNode>(*this, "manufacturer", text);

        add_node(static_cast<tarvel::zol::AccessNode&>(*name));
        add_node(static_cast<tarvel::zol::AccessNode&>(*partNumber));
        add_node(static_cast<tarvel::zol::AccessNode&>(*version));
        add_node(static_cast<tarvel::zol::AccessNode&>(*productDate));
        add_node(static_cast<tarvel::zol::AccessNode&>(*manufacturer));
    }

    /// Takes over the nodes; the source keeps empty pointers.
    RequiredSoftwareInterface(RequiredSoftwareInterface&& other) noexcept
        : Interface(std::move(other))
        , name(std::move(other.name))
        , partNumber(std::move(other.partNumber))
        , version(std::move(other.version))
        , productDate(std::move(other.productDate))
        , manufacturer(std::move(other.manufacturer))
    {
    }

    /// Takes the nodes out of the directory and releases them, the last
    /// first; a node somebody else still holds lives on.
    ~RequiredSoftwareInterface() override
    {
        detail::releaseNode(*this, manufacturer);
        detail::releaseNode(*this, productDate);
        detail::releaseNode(*this, version);
        detail::releaseNode(*this, partNumber);
        detail::releaseNode(*this, name);
    }

    std::shared_ptr<TextNode> name;
    std::shared_ptr<TextNode> partNumber;
    std::shared_ptr<TextNode> version;
    std::shared_ptr<TextNode> productDate;
    std::shared_ptr<TextNode> manufacturer;
};

} // namespace tarvel::vop::common::typeplate
