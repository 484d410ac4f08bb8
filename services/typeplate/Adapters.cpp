/*
 * Binds the type plate's values, setters and configuration functions to the component's nodes,
 * with the wiring done in the adapters' constructors. Values travel outwards through connections,
 * while writes and calls from other components come in through handlers installed on the nodes.
 * Those handlers hold references to the type plate's objects and, for the order number, to the
 * node itself, so both must outlive the adapters. TypeplateAdapter also starts the type plate,
 * which KxTypeplateComponent relies on by building it before the other two.
 */
#include "Adapters.h"

#include <tarvel/system/Log.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <type_traits>

namespace kxtypeplate::vtx {

namespace {

constexpr const char* kTag = "KxTypeplate";
// The largest number with nine digits. It also fits into 32 bits, so the cast to unsigned int in
// the write handler loses nothing.
constexpr std::uint64_t kMaxOrderNumber = 999999999;

// The configuration's address getter and store are published as they are.
static_assert(std::is_same_v<Vta520Addrs, tarvel::vop::vtx::arrays::ArrayVta520Addresses>);

// Serves the device and the system list alike. The handlers outlive this call and keep set by
// reference and which as a bare pointer, so pass a long-lived set and a string literal.
void connectOptions(tarvel::zol::app::Adapter& adapter, const HwOptions& options, const HwOptionsSet& set,
                    tarvel::vop::vtx::typeplate::ProvidedhwOptionsInterface& iface, const char* which)
{
    adapter.connect(options.options, *iface.options, false);
    // The connection carries later changes; this write puts the list as it stands now on the node.
    iface.options->write(options.options.value());

    adapter.publish(*iface.add, [&set](tarvel::vop::common::structs::HwOption option) { return set.add(option); });
    adapter.publish(*iface.remove, [&set, which](std::uint64_t position) {
        // A position the 32-bit setter cannot take must not remove another
        // entry than the one asked for.
        if (position > std::numeric_limits<std::uint32_t>::max()) {
            TARVEL_LOG(error, kTag, which << " option not removed: position " << position << " out of range");
            return false;
        }
        return set.remove(static_cast<unsigned int>(position));
    });
}

} // namespace

TypeplateAdapter::TypeplateAdapter(ITypeplateVtx& typeplate, tarvel::vop::vtx::TypeplateComponent& component)
{
    swTypeplate(typeplate.softwareSignals, component.deviceSoftware, false);
    connect(typeplate.system().signals.serialNumber, *component.shared.serialNumber, false);
    identStatTypeplate(typeplate.system(), component.system, component.systemStatistics, component.systemModification,
                       false);
    identStatTypeplate(typeplate.device(), component.device, component.deviceStatistics, component.deviceModification,
                       false);
    identStatTypeplate(typeplate.unit(), component.unit, component.unitStatistics, component.unitModification, false);
    identStatTypeplate(typeplate.board(), component.acb, component.acbStatistics, component.acbModification, false);
    // Each setter gets the same modification interface as its plate's identStatTypeplate call
    // above; keep the pairs matched when adding a plate.
    typeplateSetter(typeplate.systemSet(), component.systemSet, component.systemModification);
    typeplateSetter(typeplate.deviceSet(), component.deviceSet, component.deviceModification);
    typeplateSetter(typeplate.unitSet(), component.unitSet, component.unitModification);
    typeplateSetter(typeplate.boardSet(), component.acbSet, component.acbModification);
    // Must stay last: the values reach the nodes through the connections made above.
    typeplate.start();
}

TypeplateAdapter::~TypeplateAdapter() = default;

ConfigsAdapter::ConfigsAdapter(const IConfigurations& configurations, tarvel::vop::vtx::TypeplateComponent& component)
{
    auto& systemConfigs = component.systemConfigs;
    const SystemSettings& settings = configurations.systemSettings();
    connect(settings.orderNumber, *systemConfigs.orderNumber, false);
    // The type plate is already running when KxTypeplateComponent builds this adapter, so the
    // present number is written explicitly instead of waiting for a change.
    systemConfigs.orderNumber->write(settings.orderNumber.value());

    // Another component's write of the order number reaches the EEPROM
    // through the setter. A refused or failed write puts the stored number
    // back on the node, so the node never keeps a number the EEPROM does not
    // hold; a stored one comes back through the connection above.
    const SystemSettingsSet& settingsSet = configurations.systemSettingsSet();
    auto& orderNumberNode = *systemConfigs.orderNumber;
    connect_accessnode(
        orderNumberNode,
        [&settings, &settingsSet, &orderNumberNode](std::uint64_t requested) {
            // Stays false on three paths: a number above the limit, a setter that returns false
            // and a setter that throws. 1000000000, for example, is refused without calling the
            // setter.
            bool stored = false;
            try {
                if (requested > kMaxOrderNumber) {
                    TARVEL_LOG(error, kTag, "order number " << requested << " refused: above " << kMaxOrderNumber);
                } else {
                    stored = settingsSet.setOrderNumber(static_cast<unsigned int>(requested));
                }
            } catch (const std::exception& e) {
                // Handled here so that the exception does not leave the handler and the write-back
                // below still runs.
                TARVEL_LOG(error, kTag, "order number " << requested << " not stored: " << e.what());
            }
            if (!stored) {
                orderNumberNode.write(settings.orderNumber.value());
            }
        },
        false);

    const SystemConfigs& configs = configurations.systemConfigs();
    publish(*systemConfigs.getUnitConnections, configs.getUnitConnections);
    publish(*systemConfigs.getDeviceConnections, configs.getDeviceConnections);
    publish(*systemConfigs.getDeviceConfigs, configs.getDeviceConfigs);
    publish(*systemConfigs.getVta520Addrs, configs.getVta520Addrs);
    publish(*systemConfigs.storeSystemConfig, configurations.systemConfigsSet().storeSystemConfig);
}

ConfigsAdapter::~ConfigsAdapter() = default;

HwOptionsAdapter::HwOptionsAdapter(const IHardwareOptions& hardwareOptions,
                                   tarvel::vop::vtx::TypeplateComponent& component)
{
    // Adapter is a private base, so *this converts to it only inside this class; the free helper
    // therefore gets it as an argument.
    connectOptions(*this, hardwareOptions.hwOptionsDevice(), hardwareOptions.hwOptionsDeviceSet(),
                   component.deviceHwOptions, "device");
    connectOptions(*this, hardwareOptions.hwOptionsSystem(), hardwareOptions.hwOptionsSystemSet(),
                   component.systemHwOptions, "system");
}

HwOptionsAdapter::~HwOptionsAdapter() = default;

} // namespace kxtypeplate::vtx
