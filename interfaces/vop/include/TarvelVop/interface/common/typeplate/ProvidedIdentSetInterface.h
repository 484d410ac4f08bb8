/*
 * Offers ten callable functions on one transport as one named group: nine take a text and answer a
 * boolean, one takes no argument and answers a boolean. The constructor describes both call shapes
 * as metadata texts, makes the nodes from them and then enters the nodes in the directory of the
 * base class; the destructor goes the opposite way. The class keeps no identity text and checks
 * none. Its user reaches the functions through the public shared pointers, which are set from the
 * end of construction until the object is moved from.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "TarvelVop/converter/common/FunctionBoolStringConverter.h"
#include "TarvelVop/converter/common/FunctionBoolVoidConverter.h"
#include "TarvelVop/detail/InterfaceNodes.h"
#include "TarvelVop/detail/Metadata.h"
#include "TarvelVop/function/common/ProvidedFunctionBoolStringNode.h"
#include "TarvelVop/function/common/ProvidedFunctionBoolVoidNode.h"

#include "tarvel/zol/Interface.h"

namespace tarvel::vop::common::typeplate {

/// "IdentSet": the setters of a type plate's identity, one text each, and
/// `store`, which keeps what was set; called by "service", 2000 ms time-out,
/// each answering a boolean. No setter for manufacturer, partNumberVariant,
/// kMat and version.
class ProvidedIdentSetInterface : public tarvel::zol::Interface
{
public:
    using SetterNode = tarvel::vop::common::ProvidedFunctionBoolStringNode;
    using StoreNode = tarvel::vop::common::ProvidedFunctionBoolVoidNode;

    /// Creates every node under "<interfaceName>:<node>", then registers
    /// them in member order; publishes nothing and writes no value. The
    /// framework's failures propagate (the nodes made so far are released).
    ProvidedIdentSetInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                              const std::string& interfaceName)
        : Interface(std::move(transport), interfaceName, false)
    {
        // One text serves all nine setters because they share one signature. Its type description
        // comes from the converter, not from SetterNode, so a change of the node type needs the
        // matching converter here, or the description no longer fits the call.
        const std::string setterMetadata =
            detail::metadata::function({detail::metadata::service}, {detail::metadata::service},
                                       tarvel::vop::common::FunctionBoolStringConverter::getTypeDesc(), 2000);
        // `store` takes no argument, so it needs a type description of its own; roles and time-out
        // are those of the setters.
        const std::string storeMetadata =
            detail::metadata::function({detail::metadata::service}, {detail::metadata::service},
                                       tarvel::vop::common::FunctionBoolVoidConverter::getTypeDesc(), 2000);
        // The base is complete here, so *this can already serve as the owning interface. If a
        // later step throws, the destructor below does not run; the shared pointers assigned so
        // far are then destroyed as ordinary members.
        setPartNumber = detail::makeNode<SetterNode>(*this, "setPartNumber", setterMetadata);
        setVariant = detail::makeNode<SetterNode>(*this, "setVariant", setterMetadata);
        setHwCode = detail::makeNode<SetterNode>(*this, "setHwCode", setterMetadata);
        setProductIndex = detail::makeNode<SetterNode>(*this, "setProductIndex", setterMetadata);
        setSerialNumber = detail::makeNode<SetterNode>(*this, "setSerialNumber", setterMetadata);
        setProductDate = detail::makeNode<SetterNode>(*this, "setProductDate", setterMetadata);
        setReadCode = detail::makeNode<SetterNode>(*this, "setReadCode", setterMetadata);
        setTestInstruction = detail::makeNode<SetterNode>(*this, "setTestInstruction", setterMetadata);
        setName = detail::makeNode<SetterNode>(*this, "setName", setterMetadata);
        store = detail::makeNode<StoreNode>(*this, "store", storeMetadata);

        // Registration dereferences the pointers, so it has to come after the node is made. The
        // cast picks the base class under which add_node receives the node.
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*setPartNumber));
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*setVariant));
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*setHwCode));
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*setProductIndex));
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*setSerialNumber));
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*setProductDate));
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*setReadCode));
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*setTestInstruction));
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*setName));
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*store));
    }

    /// Takes over the nodes; the source keeps empty pointers.
    ProvidedIdentSetInterface(ProvidedIdentSetInterface&& other) noexcept
        : Interface(std::move(other))
        , setPartNumber(std::move(other.setPartNumber))
        , setVariant(std::move(other.setVariant))
        , setHwCode(std::move(other.setHwCode))
        , setProductIndex(std::move(other.setProductIndex))
        , setSerialNumber(std::move(other.setSerialNumber))
        , setProductDate(std::move(other.setProductDate))
        , setReadCode(std::move(other.setReadCode))
        , setTestInstruction(std::move(other.setTestInstruction))
        , setName(std::move(other.setName))
        , store(std::move(other.store))
    {
    }

    /// Takes the nodes out of the directory and releases them, the last
    /// first; a node somebody else still holds lives on.
    ~ProvidedIdentSetInterface() override
    {
        // This runs in the destructor body because the directory in the base must still exist
        // while nodes are taken out. Plain member destruction would drop the pointers without
        // touching the directory. After a move the pointers passed here are empty.
        detail::releaseNode(*this, store);
        detail::releaseNode(*this, setName);
        detail::releaseNode(*this, setTestInstruction);
        detail::releaseNode(*this, setReadCode);
        detail::releaseNode(*this, setProductDate);
        detail::releaseNode(*this, setSerialNumber);
        detail::releaseNode(*this, setProductIndex);
        detail::releaseNode(*this, setHwCode);
        detail::releaseNode(*this, setVariant);
        detail::releaseNode(*this, setPartNumber);
    }

    // A further setter has to appear in five places: here, where it is made, where it is added, in
    // the move constructor and, in mirrored position, in the destructor.
    std::shared_ptr<SetterNode> setPartNumber;
    std::shared_ptr<SetterNode> setVariant;
    std::shared_ptr<SetterNode> setHwCode;
    std::shared_ptr<SetterNode> setProductIndex;
    std::shared_ptr<SetterNode> setSerialNumber;
    std::shared_ptr<SetterNode> setProductDate;
    std::shared_ptr<SetterNode> setReadCode;
    std::shared_ptr<SetterNode> setTestInstruction;
    std::shared_ptr<SetterNode> setName;
    std::shared_ptr<StoreNode> store;
};

} // namespace tarvel::vop::common::typeplate
