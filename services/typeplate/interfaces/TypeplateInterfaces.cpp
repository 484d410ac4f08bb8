/*
 * Builds the service's own provided interfaces and the component that holds them. An interface
 * constructor first creates its nodes with makeNode, pairing a node name with a metadata text,
 * then registers them with add_node; its destructor passes the same nodes to releaseNode. The
 * component constructs 21 interface members over one shared transport, adds them in the order
 * given by interfacesInOrder, and removes them backwards through the same list. Names grow by
 * prefix: a component "deviceTypeplate" gets an interface "deviceTypeplate:system", whose nodes
 * add their own names.
 */
#include "TypeplateInterfaces.h"

#include "TarvelVop/detail/InterfaceNodes.h"
#include "TypeplateMetadata.h"

namespace tarvel::vop::common::typeplate {

ProvidedSharedInterface::ProvidedSharedInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                                 const std::string& interfaceName)
    : Interface(std::move(transport), interfaceName, false)
{
    // The transport parameter has already been moved into the base class, so it must not be used
    // in this body; the node is built from the interface itself.
    serialNumber = detail::makeNode<TextNode>(*this, "serialNumber", vtx::typeplate::metadata::text256(), false);
    add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*serialNumber));
}

ProvidedSharedInterface::~ProvidedSharedInterface()
{
    // A destructor body runs before the base class is destroyed, so the node is released while the
    // Interface part is still alive.
    detail::releaseNode(*this, serialNumber);
}

} // namespace tarvel::vop::common::typeplate

namespace tarvel::vop::vtx::typeplate {

ProvidedsystemConfigsInterface::ProvidedsystemConfigsInterface(
    std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& interfaceName)
    : Interface(std::move(transport), interfaceName, false)
{
    using vop::detail::makeNode;
    orderNumber = makeNode<OrderNumberNode>(*this, "orderNumber", metadata::orderNumber(), false);
    // The two connection getters share a node class and a metadata text. They differ in their node
    // name and in the handler that is later published on them.
    getUnitConnections = makeNode<functions::ProvidedVectorUnitConnectionVoidNode>(*this, "getUnitConnections",
                                                                                   metadata::getConnections());
    getDeviceConnections = makeNode<functions::ProvidedVectorUnitConnectionVoidNode>(*this, "getDeviceConnections",
                                                                                     metadata::getConnections());
    getDeviceConfigs = makeNode<functions::ProvidedVectorDeviceConfigVoidNode>(*this, "getDeviceConfigs",
                                                                               metadata::getDeviceConfigs());
    getVta520Addrs =
        makeNode<functions::ProvidedArrayVta520AddrsVoidNode>(*this, "getVta520Addrs", metadata::getVta520Addrs());
    storeSystemConfig =
        makeNode<functions::ProvidedStoreSystemConfigNode>(*this, "storeSystemConfig", metadata::storeSystemConfig());

    // Registration starts once all six nodes exist and follows the order of creation. Value nodes
    // and function nodes are passed as different generic base types, so a new node needs the cast
    // that fits its kind.
    add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*orderNumber));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*getUnitConnections));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*getDeviceConnections));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*getDeviceConfigs));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*getVta520Addrs));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*storeSystemConfig));
}

ProvidedsystemConfigsInterface::~ProvidedsystemConfigsInterface()
{
    // Exactly the reverse of the creation order. A node added to the constructor needs its release
    // here, at the mirrored place.
    vop::detail::releaseNode(*this, storeSystemConfig);
    vop::detail::releaseNode(*this, getVta520Addrs);
    vop::detail::releaseNode(*this, getDeviceConfigs);
    vop::detail::releaseNode(*this, getDeviceConnections);
    vop::detail::releaseNode(*this, getUnitConnections);
    vop::detail::releaseNode(*this, orderNumber);
}

ProvidedhwOptionsInterface::ProvidedhwOptionsInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                                       const std::string& interfaceName)
    : Interface(std::move(transport), interfaceName, false)
{
    using vop::detail::makeNode;
    options = makeNode<OptionsNode>(*this, "options", metadata::options(), false);
    add = makeNode<common::functions::ProvidedFunctionBoolHwOptionNode>(*this, "add", metadata::addOption());
    // Unlike add, which takes a whole option object, remove takes one unsigned number; both answer
    // with a bool.
    remove = makeNode<common::ProvidedUintToBoolFunctionNode>(*this, "remove", metadata::removeOption());

    add_node(static_cast<tarvel::zol::GenericProvidedValueNode&>(*options));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*add));
    add_node(static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*remove));
}

ProvidedhwOptionsInterface::~ProvidedhwOptionsInterface()
{
    vop::detail::releaseNode(*this, remove);
    vop::detail::releaseNode(*this, add);
    vop::detail::releaseNode(*this, options);
}

} // namespace tarvel::vop::vtx::typeplate

namespace tarvel::vop::vtx {

// The transport is copied into the base and every member rather than moved, because a move would
// leave the later ones with an empty pointer. Members are initialised in the order the class
// declares them, whatever the order written here.
TypeplateComponent::TypeplateComponent(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                       const std::string& componentName, const tarvel::zol::BindingInfo&)
    : Component(transport, componentName),
      shared(transport, componentName + ":shared"),
      deviceSoftware(transport, componentName + ":deviceSoftware"),
      system(transport, componentName + ":system"),
      systemSet(transport, componentName + ":systemSet"),
      systemModification(transport, componentName + ":systemModification"),
      systemStatistics(transport, componentName + ":systemStatistics"),
      device(transport, componentName + ":device"),
      deviceSet(transport, componentName + ":deviceSet"),
      deviceModification(transport, componentName + ":deviceModification"),
      deviceStatistics(transport, componentName + ":deviceStatistics"),
      unit(transport, componentName + ":unit"),
      unitSet(transport, componentName + ":unitSet"),
      unitModification(transport, componentName + ":unitModification"),
      unitStatistics(transport, componentName + ":unitStatistics"),
      acb(transport, componentName + ":acb"),
      acbSet(transport, componentName + ":acbSet"),
      acbModification(transport, componentName + ":acbModification"),
      acbStatistics(transport, componentName + ":acbStatistics"),
      systemConfigs(transport, componentName + ":systemConfigs"),
      systemHwOptions(transport, componentName + ":systemHwOptions"),
      deviceHwOptions(transport, componentName + ":deviceHwOptions")
{
    // Runs after every member is constructed, so the component is never handed an interface that
    // is still being built.
    for (tarvel::zol::Interface* iface : interfacesInOrder()) {
        add(*iface);
    }
}

TypeplateComponent::~TypeplateComponent()
{
    // The members outlive this body, so each interface is still complete when it is removed. The
    // last one added, deviceHwOptions, goes first and shared goes last.
    auto interfaces = interfacesInOrder();
    for (auto it = interfaces.rbegin(); it != interfaces.rend(); ++it) {
        remove(**it);
    }
}

// The single source of the order for both adding and removing. An interface member missing from
// this list would be constructed but neither added nor removed. The pointers refer to members and
// own nothing, so they hold only as long as the component does.
std::vector<tarvel::zol::Interface*> TypeplateComponent::interfacesInOrder()
{
    return {&shared,
            &deviceSoftware,
            &system,
            &systemSet,
            &systemModification,
            &systemStatistics,
            &device,
            &deviceSet,
            &deviceModification,
            &deviceStatistics,
            &unit,
            &unitSet,
            &unitModification,
            &unitStatistics,
            &acb,
            &acbSet,
            &acbModification,
            &acbStatistics,
            &systemConfigs,
            &systemHwOptions,
            &deviceHwOptions};
}

} // namespace tarvel::vop::vtx
