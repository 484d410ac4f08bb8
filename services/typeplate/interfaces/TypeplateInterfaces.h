#pragma once

// The interfaces the type plate service provides under its component name:
// the shared serial number, the device software, the system configuration
// and the two hardware-option lists, and the component with all 21
// interfaces. Every interface uses its name unchanged (no alias
// resolution); every node is "<interface>:<node>". Interfaces and nodes
// live as long as the component.

#include <memory>
#include <string>
#include <vector>

#include <kxtypeplate/ProvidedSoftwareInterface.h>

#include "TarvelVop/interface/common/typeplate/ProvidedIdentInterface.h"
#include "TarvelVop/interface/common/typeplate/ProvidedIdentSetInterface.h"
#include "TarvelVop/interface/common/typeplate/ProvidedModificationInterface.h"
#include "TarvelVop/interface/common/typeplate/ProvidedStatisticsInterface.h"
#include "TypeplateFunctionNodes.h"
#include "tarvel/zol/BindingInfo.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/Interface.h"
#include "tarvel/zol/ValueNode.h"

namespace tarvel::vop::common::typeplate {

/// "shared": the system's serial number for every unit service.
class ProvidedSharedInterface : public tarvel::zol::Interface
{
public:
    using TextNode = tarvel::zol::ProvidedReadOnlyValueNode<tarvel::zol::StringConverter>;

    /// Creates and registers the node; the framework's failures propagate.
    ProvidedSharedInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                            const std::string& interfaceName);
    ~ProvidedSharedInterface() override;

    std::shared_ptr<TextNode> serialNumber;
};

} // namespace tarvel::vop::common::typeplate

namespace tarvel::vop::vtx::typeplate {

/// "systemConfigs": the order number (writable by "service") and the unit
/// and device tables of the system configuration.
class ProvidedsystemConfigsInterface : public tarvel::zol::Interface
{
public:
    using OrderNumberNode = tarvel::zol::ProvidedValueNode<tarvel::zol::UIntConverter>;

    ProvidedsystemConfigsInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                   const std::string& interfaceName);
    ~ProvidedsystemConfigsInterface() override;

    std::shared_ptr<OrderNumberNode> orderNumber;
    std::shared_ptr<functions::ProvidedVectorUnitConnectionVoidNode> getUnitConnections;
    std::shared_ptr<functions::ProvidedVectorUnitConnectionVoidNode> getDeviceConnections;
    std::shared_ptr<functions::ProvidedVectorDeviceConfigVoidNode> getDeviceConfigs;
    std::shared_ptr<functions::ProvidedArrayVta520AddrsVoidNode> getVta520Addrs;
    std::shared_ptr<functions::ProvidedStoreSystemConfigNode> storeSystemConfig;
};

/// "systemHwOptions" and "deviceHwOptions": an option list kept in the
/// EEPROM, and its setters.
class ProvidedhwOptionsInterface : public tarvel::zol::Interface
{
public:
    using OptionsNode = tarvel::zol::ProvidedReadOnlyValueNode<tarvel::vop::common::arrays::VectorHwOptionConverter>;

    ProvidedhwOptionsInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                               const std::string& interfaceName);
    ~ProvidedhwOptionsInterface() override;

    std::shared_ptr<OptionsNode> options;
    std::shared_ptr<tarvel::vop::common::functions::ProvidedFunctionBoolHwOptionNode> add;
    std::shared_ptr<tarvel::vop::common::ProvidedUintToBoolFunctionNode> remove;
};

} // namespace tarvel::vop::vtx::typeplate

namespace tarvel::vop::vtx {

/// The component "deviceTypeplate" (or another name) with its 21
/// interfaces, built and added in member order, removed and destroyed in
/// the reverse order. It requires nothing: the bindings are not used.
class TypeplateComponent : public tarvel::zol::Component
{
public:
    TypeplateComponent(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& componentName,
                       const tarvel::zol::BindingInfo& bindings);
    ~TypeplateComponent() override;

    common::typeplate::ProvidedSharedInterface shared;
    common::typeplate::ProvidedSoftwareInterface deviceSoftware;
    common::typeplate::ProvidedIdentInterface system;
    common::typeplate::ProvidedIdentSetInterface systemSet;
    common::typeplate::ProvidedModificationInterface systemModification;
    common::typeplate::ProvidedStatisticsInterface systemStatistics;
    common::typeplate::ProvidedIdentInterface device;
    common::typeplate::ProvidedIdentSetInterface deviceSet;
    common::typeplate::ProvidedModificationInterface deviceModification;
    common::typeplate::ProvidedStatisticsInterface deviceStatistics;
    common::typeplate::ProvidedIdentInterface unit;
    common::typeplate::ProvidedIdentSetInterface unitSet;
    common::typeplate::ProvidedModificationInterface unitModification;
    common::typeplate::ProvidedStatisticsInterface unitStatistics;
    common::typeplate::ProvidedIdentInterface acb;
    common::typeplate::ProvidedIdentSetInterface acbSet;
    common::typeplate::ProvidedModificationInterface acbModification;
    common::typeplate::ProvidedStatisticsInterface acbStatistics;
    typeplate::ProvidedsystemConfigsInterface systemConfigs;
    typeplate::ProvidedhwOptionsInterface systemHwOptions;
    typeplate::ProvidedhwOptionsInterface deviceHwOptions;

private:
    /// The 21 interfaces in the order they are built and added.
    std::vector<tarvel::zol::Interface*> interfacesInOrder();
};

} // namespace tarvel::vop::vtx
