/*
 * Gives access to a system configuration that is spread over four EEPROM blocks: unit connections,
 * device connections, device configurations and addresses. The constructor ties the callbacks in
 * m_data and m_dataSet to the private methods, and callers work through those. Each read fetches
 * its block from the interpreter again and turns an EEPROM exception into an empty result. Storing
 * converts all four parts before it writes the first block.
 */
#include "kxtypeplate/vtx/SysConfig.h"

#include "TypeplateLog.h"

#include <kxeepromdata2/EepromException.h>
#include <kxtypeplate/vtx/ReadConfBlock.h>
#include <kxtypeplate/vtx/SysConfigConverter.h>

#include <cstring>

namespace kxtypeplate::vtx {

using kxeepromdata2::converter::DeviceConfigsConverter;
using kxeepromdata2::converter::SysConnectionsConverter;
using kxeepromdata2::converter::Vta520AddrsConverter;
using tarvel::vop::vtx::structs::DeviceConfig;
using tarvel::vop::vtx::structs::UnitConnection;

namespace {

template <typename Packed>
std::vector<std::uint8_t> bytesOf(const Packed& packed)
{
    // The vector always has the full size of the packed type, however many entries are in use. The
    // bytewise copy requires Packed to be trivially copyable.
    std::vector<std::uint8_t> bytes(sizeof(Packed));
    std::memcpy(bytes.data(), &packed, sizeof(Packed));
    return bytes;
}

} // namespace

SysConfig::SysConfig(kxeepromdata2::IEepromInterpreter& interpreter) : Data<ISysConfig>(interpreter)
{
    connectCallbacks();
}

void SysConfig::connectCallbacks()
{
    // The callbacks capture this, so they must not be called after the object is gone, and a copy
    // of them would still refer to this object.
    m_data.getUnitConnections = [this] { return _connections(kUnitConnectionsBlock); };
    m_data.getDeviceConnections = [this] { return _connections(kDeviceConnectionsBlock); };
    m_data.getDeviceConfigs = [this] { return _deviceConfigs(); };
    m_data.getVta520Addrs = [this] { return _vta520Addrs(); };
    m_dataSet.storeSystemConfig = [this](const std::vector<UnitConnection>& unitConnections,
                                         const std::vector<UnitConnection>& deviceConnections,
                                         const std::vector<DeviceConfig>& deviceConfigs,
                                         const Vta520Addrs& vta520Addrs) {
        return _store(unitConnections, deviceConnections, deviceConfigs, vta520Addrs);
    };
}

// Serves both connection blocks, which share one format and differ only in their id. A block that
// can not be read looks like an empty list to the caller; exceptions of other types pass through.
std::vector<UnitConnection> SysConfig::_connections(unsigned short id) const
{
    try {
        return readConfBlock<SysConnectionsConverter>(m_interpreter, id);
    } catch (const kxeepromdata2::EepromException&) {
        return {};
    }
}

std::vector<DeviceConfig> SysConfig::_deviceConfigs() const
{
    try {
        return readConfBlock<DeviceConfigsConverter>(m_interpreter, kDeviceConfigsBlock);
    } catch (const kxeepromdata2::EepromException&) {
        return {};
    }
}

Vta520Addrs SysConfig::_vta520Addrs() const
{
    try {
        return readConfBlock<Vta520AddrsConverter>(m_interpreter, kVta520AddrsBlock);
    } catch (const kxeepromdata2::EepromException&) {
        // Gives value-initialised addresses, so the caller gets a usable object even when the
        // block can not be read.
        return {};
    }
}

bool SysConfig::_store(const std::vector<UnitConnection>& unitConnections,
                       const std::vector<UnitConnection>& deviceConnections,
                       const std::vector<DeviceConfig>& deviceConfigs, const Vta520Addrs& vta520Addrs)
{
    // Everything is converted first, so that invalid input leaves all four
    // blocks as they were instead of a half-written configuration.
    const auto units = bytesOf(SysConnectionsConverter::convert(unitConnections));
    const auto devices = bytesOf(SysConnectionsConverter::convert(deviceConnections));
    const auto configs = bytesOf(DeviceConfigsConverter::convert(deviceConfigs));
    // Nothing here catches an exception from a converter: it goes on to the caller of
    // storeSystemConfig, and as setData() has not been called yet, the old blocks remain.
    const auto addrs = bytesOf(Vta520AddrsConverter::convert(vta520Addrs));

    // A failed write does not stop the others: each block holds a list of
    // its own.
    bool stored = true;
    // The pairs hold pointers because an initializer list would otherwise copy the byte vectors.
    // The vectors are locals of this function and outlive the loop.
    for (const auto& [id, bytes] : {std::pair{kUnitConnectionsBlock, &units}, std::pair{kDeviceConnectionsBlock, &devices},
                                    std::pair{kDeviceConfigsBlock, &configs}, std::pair{kVta520AddrsBlock, &addrs}}) {
        if (!m_interpreter.setData(id, *bytes)) {
            KXTYPEPLATE_LOG(error, "Can not write system configuration block " << id);
            stored = false;
        }
    }
    // True only if all four writes succeeded. After a false, some blocks may hold new data and
    // others old; the log names the ids that failed.
    return stored;
}

} // namespace kxtypeplate::vtx
