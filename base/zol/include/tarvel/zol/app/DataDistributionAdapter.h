#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarvel/zol/Converters.h"
#include "tarvel/zol/app/Adapter.h"

namespace tarvel::zol {
class Component;
class DataDistributionShutterImpl;
template <typename C>
class RequiredReadOnlyValueNode;
} // namespace tarvel::zol

namespace tarvel::zol::app {

/// Starts the component's data distribution with the peers of the option
/// "remote" and lets a boolean node decide the master role. Without peers,
/// or when starting fails, it logs and carries on without data
/// distribution; the switch drives the component's "master" node anyway.
class DataDistributionAdapter : public Adapter
{
public:
    DataDistributionAdapter(Component& component, RequiredReadOnlyValueNode<BoolConverter>& masterSwitch,
                            const std::vector<std::string>& criticalNodeNames);
    DataDistributionAdapter(Component& component, RequiredReadOnlyValueNode<BoolConverter>& masterSwitch);
    /// Stops data distribution (when this holds the last handle), then
    /// disconnects the switch.
    ~DataDistributionAdapter() override;

private:
    std::shared_ptr<DataDistributionShutterImpl> m_shutter;
};

} // namespace tarvel::zol::app
