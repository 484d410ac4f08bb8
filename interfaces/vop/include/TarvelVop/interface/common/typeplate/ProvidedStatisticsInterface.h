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

/// "Statistics": operating hours and power-up cycles of a module, whole
/// numbers read by "reader", written by nobody, never stored.
class ProvidedStatisticsInterface : public tarvel::zol::Interface
{
public:
    using CounterNode = tarvel::zol::ProvidedReadOnlyValueNode<tarvel::zol::IntConverter>;

    /// Creates every node under "<interfaceName>:<node>", then registers
    /// them in member order; publishes nothing and writes no value. The
    /// framework's failures propagate (the nodes made so far are released).
    ProvidedStatisticsInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                const std::string& interfaceName)
        : Interface(std::move(transport), interfaceName, false)
    {
        const std::string counter =
            detail::metadata::plainValue(detail::schema::signedNumber, {detail::metadata::reader}, {}, true, false);
        operationalHours = detail::makeNode<CounterNode>(*this, "operationalHours", counter, false);
        powerUpCycles = detail::makeNode<CounterNode>(*this, "powerUpCycles", counter, false);

        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*operationalHours));
        add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*powerUpCycles));
    }

    /// Takes over the nodes; the source keeps empty pointers.
    ProvidedStatisticsInterface(ProvidedStatisticsInterface&& other) noexcept
        : Interface(std::move(other))
        , operationalHours(std::move(other.operationalHours))
        , powerUpCycles(std::move(other.powerUpCycles))
    {
    }

    /// Takes the nodes out of the directory and releases them, the last
    /// first; a node somebody else still holds lives on.
    ~ProvidedStatisticsInterface() override
    {
        detail::releaseNode(*this, powerUpCycles);
        detail::releaseNode(*this, operationalHours);
    }

    std::shared_ptr<CounterNode> operationalHours;
    std::shared_ptr<CounterNode> powerUpCycles;
};

} // namespace tarvel::vop::common::typeplate
