#pragma once

#include "interfaces/TypeplateInterfaces.h"

#include <kxtypeplate/Connector.h>
#include <kxtypeplate/vtx/TypeplateVtx.h>
#include <tarvel/zol/app/Adapter.h>

namespace kxtypeplate::vtx {

/// Connects the software type plate, the system's serial number and the
/// four identity type plates with their setters to the component, then
/// starts the type plate: the values reach the nodes through the
/// connections. Destroying it unpublishes and disconnects, the newest first.
class TypeplateAdapter : private Connector
{
public:
    TypeplateAdapter(ITypeplateVtx& typeplate, tarvel::vop::vtx::TypeplateComponent& component);
    ~TypeplateAdapter() override;
};

/// The order number (its node and its write requests) and the system
/// configuration's functions.
class ConfigsAdapter : private tarvel::zol::app::Adapter
{
public:
    ConfigsAdapter(const IConfigurations& configurations, tarvel::vop::vtx::TypeplateComponent& component);
    ~ConfigsAdapter() override;
};

/// The device and system hardware-option lists and their setters.
class HwOptionsAdapter : private tarvel::zol::app::Adapter
{
public:
    HwOptionsAdapter(const IHardwareOptions& hardwareOptions, tarvel::vop::vtx::TypeplateComponent& component);
    ~HwOptionsAdapter() override;
};

} // namespace kxtypeplate::vtx
