#pragma once

#include <kxtypeplate/vtx/Data.h>

#include <TarvelVop/converter/vtx/structs/DeviceConfig.h>
#include <TarvelVop/converter/vtx/structs/UnitConnection.h>

#include <array>
#include <functional>
#include <vector>

namespace kxtypeplate::vtx {

using Vta520Addrs = std::array<unsigned long long, 32>;

/// The getters of the system configuration; each reads the EEPROM anew.
struct SystemConfigs
{
    std::function<std::vector<tarvel::vop::vtx::structs::UnitConnection>()> getUnitConnections;
    std::function<std::vector<tarvel::vop::vtx::structs::UnitConnection>()> getDeviceConnections;
    std::function<std::vector<tarvel::vop::vtx::structs::DeviceConfig>()> getDeviceConfigs;
    std::function<Vta520Addrs()> getVta520Addrs;
};

struct SystemConfigsSet
{
    std::function<bool(const std::vector<tarvel::vop::vtx::structs::UnitConnection>& unitConnections,
                       const std::vector<tarvel::vop::vtx::structs::UnitConnection>& deviceConnections,
                       const std::vector<tarvel::vop::vtx::structs::DeviceConfig>& deviceConfigs,
                       const Vta520Addrs& vta520Addrs)>
        storeSystemConfig;
};

using ISysConfig = IData<SystemConfigs, SystemConfigsSet>;

/// The system configuration in blocks 13001 (device connections), 13002
/// (unit connections), 13003 (device configurations) and 13004 (VTA520
/// addresses) of the system region. Holds nothing: every getter reads its
/// block when called and storeSystemConfig writes at once. The interpreter is
/// shared with the region's other data objects; its owner keeps their calls
/// apart.
///
/// Getters: a missing or unreadable block gives an empty list (32 zero
/// addresses); a block shorter than its layout gives the entries inside it.
/// They throw std::out_of_range for a stored count above 32 or an unknown
/// generation byte ("value not in container").
///
/// storeSystemConfig converts and checks all four lists first and throws
/// for invalid input (std::out_of_range for more than 32 entries or an
/// unknown generation, std::invalid_argument for a serial number text that
/// does not convert) before any block is written. Then it writes all four
/// blocks, also after a failed write, and answers true only when all four
/// writes succeeded. The interpreter's exceptions are not caught.
class SysConfig : public Data<ISysConfig>
{
public:
    static constexpr unsigned short kDeviceConnectionsBlock = 13001;
    static constexpr unsigned short kUnitConnectionsBlock = 13002;
    static constexpr unsigned short kDeviceConfigsBlock = 13003;
    static constexpr unsigned short kVta520AddrsBlock = 13004;

    /// Reads nothing.
    explicit SysConfig(kxeepromdata2::IEepromInterpreter& interpreter);

private:
    void connectCallbacks();
    std::vector<tarvel::vop::vtx::structs::UnitConnection> _connections(unsigned short id) const;
    std::vector<tarvel::vop::vtx::structs::DeviceConfig> _deviceConfigs() const;
    Vta520Addrs _vta520Addrs() const;
    bool _store(const std::vector<tarvel::vop::vtx::structs::UnitConnection>& unitConnections,
                const std::vector<tarvel::vop::vtx::structs::UnitConnection>& deviceConnections,
                const std::vector<tarvel::vop::vtx::structs::DeviceConfig>& deviceConfigs,
                const Vta520Addrs& vta520Addrs);
};

} // namespace kxtypeplate::vtx
