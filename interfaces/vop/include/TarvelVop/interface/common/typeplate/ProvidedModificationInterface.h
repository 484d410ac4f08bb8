#pragma once

#include <memory>
#include <string>
#include <utility>

#include "TarvelVop/converter/common/typeplate/FunctionBoolServiceCodeConverter.h"
#include "TarvelVop/converter/common/typeplate/ServiceCodeVectorConverter.h"
#include "TarvelVop/detail/InterfaceNodes.h"
#include "TarvelVop/detail/Metadata.h"
#include "TarvelVop/function/common/typeplate/ProvidedFunctionBoolServiceCodeNode.h"

#include "tarvel/zol/Interface.h"
#include "tarvel/zol/ValueNode.h"

namespace tarvel::vop::common::typeplate {

/// "Modification": the service codes of a module, read by "reader", and
/// `serviceCodeSet`, which replaces one of them by index; called by
/// "service", 2000 ms time-out, answering a boolean.
class ProvidedModificationInterface : public tarvel::zol::Interface
{
public:
    using ServiceCodesNode = tarvel::zol::ProvidedReadOnlyValueNode<ServiceCodeVectorConverter>;
    using ServiceCodeSetNode = ProvidedFunctionBoolServiceCodeNode;

    /// Creates every node under "<interfaceName>:<node>", then registers
    /// them in member order; publishes nothing and writes no value. The
    /// framework's failures propagate (the nodes made so far are released).
    ProvidedModificationInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                  const std::string& interfaceName)
        : Interface(std::move(transport), interfaceName, false)
    {
        const std::string serviceCodesMetadata = detail::metadata::typedValue(
            ServiceCodeVectorConverter::getTypeDesc(), {detail::metadata::reader}, {}, true, false);
        const std::string serviceCodeSetMetadata =
            detail::metadata::function({detail::metadata::service}, {detail::metadata::service},
                                       FunctionBoolServiceCodeConverter::getTypeDesc(), 2000);
        serviceCodes = detail::makeNode<ServiceCodesNode>(*this, "serviceCodes", serviceCodesMetadata, false);
        serviceCodeSet = detail::makeNode<ServiceCodeSetNode>(*this, "serviceCodeSet", serviceCodeSetMetadata);

        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*serviceCodes));
        add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*serviceCodeSet));
    }

    /// Takes over the nodes; the source keeps empty pointers.
    ProvidedModificationInterface(ProvidedModificationInterface&& other) noexcept
        : Interface(std::move(other))
        , serviceCodes(std::move(other.serviceCodes))
        , serviceCodeSet(std::move(other.serviceCodeSet))
    {
    }

    /// Takes the nodes out of the directory and releases them, the last
    /// first; a node somebody else still holds lives on.
    ~ProvidedModificationInterface() override
    {
        detail::releaseNode(*this, serviceCodeSet);
        detail::releaseNode(*this, serviceCodes);
    }

    std::shared_ptr<ServiceCodesNode> serviceCodes;
    std::shared_ptr<ServiceCodeSetNode> serviceCodeSet;
};

} // namespace tarvel::vop::common::typeplate
