/*
 * Moves a port's RF switch according to its configured type and keeps the configuration this
 * depends on. PositionSet takes a copy of the configuration, typedPositionSet looks up the type's
 * timing and runs one or two timedSet steps, and a readable switch is then compared with the
 * requested position. Errors travel back as text, where an empty text means success. The
 * configuration mutex is taken only inside the two Configs methods.
 */
#include "unit/switchPort/UnitSwPrtCfg.h"

#include <sstream>

#include "BusinessLog.h"
#include "helper/Texts.h"
#include "tarvel/system/Thread.h"
#include "unit/switchPort/SwitchPorts.h"
#include "unit/switchPort/SwitchProperties.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::SwitchType;

namespace switches {

// The table has no entry for type 0, so type n is found at index n - 1: type 3 gives Properties[2]
// with 100 ms.
SwitchProperties const& propertiesOf(SwitchType type)
{
    auto const number = static_cast<std::size_t>(type);
    if (number == 0 || number > Properties.size()) {
        throwArrayOutOfRange(number - 1, Properties.size());
    }
    return Properties[number - 1];
}

} // namespace switches

std::string configsText(tarvel::vop::vtx::arrays::ArraySwitchPortConfig2 const& configs)
{
    std::string text = "{";
    for (std::size_t i = 0; i < configs.size(); ++i) {
        if (i != 0) {
            text += ", ";
        }
        text += "switchType: " + fixedText<SwitchType, 3>(configs[i].switchType) + " - " +
                "switchUse: " + fixedText<tarvel::vop::vtx::enums::SwitchUse, 3>(configs[i].switchUse);
    }
    return text + "}";
}

// An empty sleep is replaced here, so timedSet can call m_sleep without a check.
UnitSwPrtCfg::UnitSwPrtCfg(std::string const& name, unsigned unitNo, DeviceNoFunction deviceNoFunction,
                           ISwitchPorts& switchPorts, SleepFunction sleep)
    : UnitSwPrtCfgBase(name),
      m_unitNo(unitNo),
      m_deviceNoFunction(std::move(deviceNoFunction)),
      m_switchPorts(switchPorts),
      m_sleep(sleep ? std::move(sleep)
                    : SleepFunction([](std::chrono::milliseconds ms) { tarvel::system::this_thread::sleep_for(ms); }))
{
}

void UnitSwPrtCfg::Configs(SwitchConfigs configs)
{
    // The lock covers the log line as well, so the logged old configuration is exactly the one
    // being replaced.
    std::lock_guard lock(m_configsMutex);
    KX_BL_LOG(info, name() << " Configs changing from '" << configsText(m_configs) << "' to '" << configsText(configs)
                           << "'");
    m_configs = configs;
}

UnitSwPrtCfg::SwitchConfigs UnitSwPrtCfg::Configs() const
{
    std::lock_guard lock(m_configsMutex);
    return m_configs;
}

std::vector<UnitSwPrtCfgBase::GetAllResult> UnitSwPrtCfg::GetAll()
{
    KX_BL_LOG(debug, "SwitchPort: GetAll " << name() << " +");
    GetAllResult result;
    // 32 lies one above the highest device number that UnitSwPrtCfgReq accepts, which makes the
    // reader put in its own device and unit.
    result.deviceNo = m_deviceNoFunction ? m_deviceNoFunction() : 32U;
    result.unitNo = m_unitNo;
    result.switchConfig = Configs();
    KX_BL_LOG(debug, "SwitchPort: GetAll " << name() << " -(...)");
    return {result};
}

std::string UnitSwPrtCfg::PositionSet(unsigned port, unsigned position)
{
    if (port >= std::tuple_size_v<SwitchConfigs>) {
        throwArrayOutOfRange(port, std::tuple_size_v<SwitchConfigs>);
    }
    // Works on a copy, so the mutex is free during the sleeps. A configuration that arrives
    // meanwhile takes effect with the next call.
    SwitchConfigs const configs = Configs();
    SwitchType const type = configs[port].switchType;
    KX_BL_LOG(info, name() << " PositionSet swType='" << (fixedText<SwitchType, 3>(type)) << "'");
    std::string error;
    if (type == SwitchType::undefined) {
        error = "SwitchType is 'UNDEFINED'";
    } else {
        SwitchPortSwitch& portObject = m_switchPorts.port(port);
        KX_BL_LOG(info, name() << " PositionSet switchPort='" << static_cast<void const*>(&portObject) << "'");
        error = typedPositionSet(portObject, type, position);
    }
    if (!error.empty()) {
        KX_BL_LOG(error, name() << " PositionSet(" << port << ", " << position << ") FAILED - " << error);
    }
    return error;
}

// Example for type 4 and position 1: output 1 on, 200 ms pause, both outputs off, 200 ms pause,
// then the reported position must be 1.
std::string UnitSwPrtCfg::typedPositionSet(SwitchPortSwitch& port, SwitchType type, unsigned position)
{
    SwitchProperties const& properties = switches::propertiesOf(type);
    KX_BL_LOG(info, name() << " PositionSet_ swTypeNo='" << static_cast<unsigned>(type) - 1 << ",' swTimeMs='"
                           << properties.swTimeMs << "', readable='" << properties.readable << "', impulsDriven='"
                           << properties.impulsDriven << "'");
    bool const set = timedSet(port, position, properties.swTimeMs);
    KX_BL_LOG(info, name() << " PositionSet_ result='" << (set ? 1 : 0) << "'");
    // A pulse-driven switch keeps its position without power, so position 0 here releases the
    // outputs and does not move the switch back.
    if (properties.impulsDriven) {
        bool const released = timedSet(port, 0, properties.swTimeMs);
        KX_BL_LOG(info, name() << " PositionSet_ result='" << (released ? 1 : 0) << "'");
    }
    std::string error;
    // Without position inputs there is nothing to compare, so the error stays empty.
    if (!properties.readable) {
        KX_BL_LOG(warning, name() << " PositionSet_ relay isn't readable");
    } else if (auto const reported = port.positionGet(); reported != position) {
        error = "Current switch position (" + std::to_string(reported) + ") isn't equal to '" +
                std::to_string(position) + "'";
    }
    if (!error.empty()) {
        KX_BL_LOG(error, name() << " PositionSet_(" << static_cast<void const*>(&port) << ", " << position
                                << ") FAILED - " << error);
    }
    return error;
}

bool UnitSwPrtCfg::timedSet(SwitchPortSwitch& port, unsigned positions, unsigned ms)
{
    bool const result = port.positionSet(positions);
    KX_BL_LOG(info, name() << " PositionSet_ delay " << ms << "ms");
    // The pause follows a failed set too; the result is handed on only afterwards.
    m_sleep(std::chrono::milliseconds(ms));
    return result;
}

} // namespace businesslogic::vtx
