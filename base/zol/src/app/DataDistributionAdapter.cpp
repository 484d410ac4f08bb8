/*
 * Starts a component's data distribution from the "remote" program option and ties its master flag
 * to a switch node. A failed start is logged, not thrown, and the switch is connected in either
 * case. Destruction releases the handle that stops distribution, so the component must outlive the
 * adapter.
 */
#include "tarvel/zol/app/DataDistributionAdapter.h"

#include <exception>

#include <boost/program_options/variables_map.hpp>

#include "tarvel/system/Log.h"
#include "tarvel/system/Process.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/ValueNode.h"

namespace tarvel::zol::app {

namespace {
constexpr const char* logTag = "libTarvelZOL";
constexpr const char* notStarted = "data distribution not started";
} // namespace

DataDistributionAdapter::DataDistributionAdapter(Component& component,
                                                 RequiredReadOnlyValueNode<BoolConverter>& masterSwitch,
                                                 const std::vector<std::string>& criticalNodeNames)
{
    try {
        const auto& options = tarvel::system::Process::get().programOptions();
        // Checked first because reading an absent option as a vector would throw.
        if (options.count("remote") != 0) {
            const auto remotes = options["remote"].as<std::vector<std::string>>();
            if (!remotes.empty()) {
                // Null if distribution already runs; this adapter then does not stop it.
                m_shutter = component.start_data_distribution(remotes, criticalNodeNames);
            } else {
                TARVEL_LOG(info, logTag, notStarted);
            }
        } else {
            TARVEL_LOG(info, logTag, "remote cmd parameter missing");
            TARVEL_LOG(info, logTag, notStarted);
        }
    } catch (const std::exception& e) {
        TARVEL_LOG(error, logTag, e.what());
        TARVEL_LOG(info, logTag, notStarted);
    }
    // Outside the try block: an exception here leaves the constructor, and m_shutter is released
    // on the way.
    connect_accessnode(masterSwitch, create_callback(component, &Component::set_data_distribution_master), true);
}

DataDistributionAdapter::DataDistributionAdapter(Component& component,
                                                 RequiredReadOnlyValueNode<BoolConverter>& masterSwitch)
    : DataDistributionAdapter(component, masterSwitch, {})
{
}

DataDistributionAdapter::~DataDistributionAdapter()
{
    m_shutter.reset();
}

} // namespace tarvel::zol::app
