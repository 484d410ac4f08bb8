/*
 * Translates system settings, unit connections, device configurations and VTA520 addresses between
 * the structs the program works with and the packed records stored in EEPROM blocks. For the two
 * lists, writing fills a header with a magic number, field sizes and an entry count, then one slot
 * per element. Reading takes the count from that header, cuts it if the block is short, and
 * rebuilds the elements in order. A connection's generation decides how its sixteen address bytes
 * are laid out, so both directions have to agree on the generation table and on the address
 * layout.
 */
#include "kxtypeplate/vtx/SysConfigConverter.h"

#include "TypeplateLog.h"

#include <kxeepromdata2/types/Serialnumber.h>
#include <tarvel/system/IpHelper.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kxtypeplate::vtx {

namespace {

using InterfaceGeneration = tarvel::vop::vtx::enums::Generation;

// The one map between the interface's generation and the stored byte, used
// in both directions.
constexpr std::pair<InterfaceGeneration, Generation> kGenerations[] = {
    {InterfaceGeneration::Unknown, Generation::Unknown},
    {InterfaceGeneration::VTA520, Generation::VTA520},
    {InterfaceGeneration::VTx930, Generation::VTx930},
};

} // namespace

// Searches the table from the interface side. A generation without a row throws, so a new one
// needs its row in kGenerations before a connection using it can be stored.
Generation toPacked(InterfaceGeneration generation)
{
    for (const auto& [outside, stored] : kGenerations) {
        if (outside == generation) {
            return stored;
        }
    }
    throw std::out_of_range("value not in container");
}

// Takes the raw byte rather than the enum, so a byte that matches no row ends in std::out_of_range
// instead of an enum value without a name.
InterfaceGeneration toInterface(std::uint8_t stored)
{
    for (const auto& [outside, inside] : kGenerations) {
        if (static_cast<std::uint8_t>(inside) == stored) {
            return outside;
        }
    }
    throw std::out_of_range("value not in container");
}

} // namespace kxtypeplate::vtx

namespace kxeepromdata2::converter {

using kxtypeplate::vtx::PackedDeviceConfig;
using kxtypeplate::vtx::PackedDeviceConfigs;
using kxtypeplate::vtx::PackedSysConnection;
using kxtypeplate::vtx::PackedSysConnections;
using kxtypeplate::vtx::PackedSysSettings;
using kxtypeplate::vtx::PackedVta520Addrs;
using kxtypeplate::vtx::SystemSettings;
using kxtypeplate::vtx::Vta520Addrs;
using tarvel::vop::vtx::enums::Generation;
using tarvel::vop::vtx::structs::DeviceConfig;
using tarvel::vop::vtx::structs::UnitConnection;

namespace {

// Packed has to be trivially copyable, because memset writes straight over the object. Clearing
// the whole object also sets padding and the fields a converter leaves alone to 0.
template <typename Packed>
Packed zeroed()
{
    Packed packed;
    std::memset(&packed, 0, sizeof packed);
    return packed;
}

/// The stored count, cut to the entries a short block holds.
std::size_t entryCount(std::uint16_t stored, std::size_t entriesInBlock, std::size_t maxEntries)
{
    // With room for 10 entries in the block and a maximum of 32, a stored 40 becomes 10 and a
    // stored 5 stays 5.
    if (entriesInBlock < maxEntries && stored > entriesInBlock) {
        return entriesInBlock;
    }
    // A block with room for the maximum is not cut. A stored 40 comes back as 40, and the caller's
    // at() then throws at index 32 instead of dropping entries silently.
    return stored;
}

} // namespace

// --- settings ------------------------------------------------------------------

PackedSysSettings ITypeConverter<PackedSysSettings, SystemSettings>::convert(const SystemSettings& settings)
{
    PackedSysSettings packed = zeroed<PackedSysSettings>();
    packed.version = static_cast<std::uint8_t>(settings.version);
    packed.orderNumber = settings.orderNumber.value();
    return packed;
}

SystemSettings ITypeConverter<PackedSysSettings, SystemSettings>::convert(const PackedSysSettings& packed)
{
    SystemSettings settings;
    settings.version = packed.version;
    settings.orderNumber = static_cast<unsigned int>(packed.orderNumber);
    return settings;
}

// --- connections ---------------------------------------------------------------

std::array<std::uint8_t, 16> SysConnectionsConverter::convertIpToPacked(const std::string& address,
                                                                        Generation generation)
{
    // Sixteen zeros are the stored form of "no address". Generation::Unknown takes neither branch
    // below and keeps them, whatever text was passed.
    std::array<std::uint8_t, 16> bytes{};
    try {
        if (generation == Generation::VTA520) {
            const unsigned int binary = tarvel::system::iphelper::toBinary(address);
            // Fills just the first four bytes, in the order unsigned int has in memory;
            // convertIpToType copies them back the same way. The other twelve stay 0.
            std::memcpy(bytes.data(), &binary, sizeof binary);
        } else if (generation == Generation::VTx930) {
            const auto binary = tarvel::system::iphelper::ipv6::toBinary(address);
            std::memcpy(bytes.data(), binary.data(), sizeof binary);
        }
    } catch (const std::invalid_argument& e) {
        // An address that cannot be parsed does not stop the write: the entry is stored without
        // one and reads back as an empty string. Other exception types reach the caller.
        KXTYPEPLATE_LOG(warning, "connection address stored as none: " << e.what());
        bytes.fill(0);
    }
    return bytes;
}

std::string SysConnectionsConverter::convertIpToType(const std::array<std::uint8_t, 16>& address,
                                                     Generation generation)
{
    const auto isZero = [](auto begin, auto end) { return std::all_of(begin, end, [](auto b) { return b == 0; }); };
    if (generation == Generation::VTA520) {
        if (isZero(address.begin(), address.begin() + 4)) {
            return {};
        }
        unsigned int binary = 0;
        std::memcpy(&binary, address.data(), sizeof binary);
        return tarvel::system::iphelper::toString(binary);
    }
    if (generation == Generation::VTx930) {
        if (isZero(address.begin(), address.end())) {
            return {};
        }
        // Copying into a local array of 16-bit words avoids reading the bytes through a pointer of
        // another type. The words keep the memory order in which they were written.
        std::array<unsigned short, 8> binary{};
        std::memcpy(binary.data(), address.data(), sizeof binary);
        return tarvel::system::iphelper::ipv6::toString(binary);
    }
    return {};
}

PackedSysConnections SysConnectionsConverter::convertToPacked(const std::vector<UnitConnection>& connections)
{
    PackedSysConnections packed = zeroed<PackedSysConnections>();
    packed.magic = 100;
    packed.fieldCount = 15;
    // Has to agree with fieldCount: eight 3s, one 5 and six 1s make the 15 sizes announced above.
    packed.fieldSizes = {3, 3, 3, 3, 3, 3, 3, 3, 5, 1, 1, 1, 1, 1, 1};
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const UnitConnection& connection = connections[i];
        PackedSysConnection& entry = packed.entries.at(i); // std::out_of_range from the 33rd on
        // An empty serial number is not parsed; the entry keeps the 0 that zeroed() put there.
        if (!connection.serialNumber.empty()) {
            types::Serialnumber serial;
            serial.fromString(connection.serialNumber);
            entry.serialNumber = serial.value();
        }
        entry.generation = static_cast<std::uint8_t>(kxtypeplate::vtx::toPacked(connection.generation));
        entry.ipAddress = convertIpToPacked(connection.ipAddress, connection.generation);
    }
    // Set after the loop, when at() has already ruled out more than 32 connections, so the cast to
    // 16 bits loses nothing.
    packed.entryCount = static_cast<std::uint16_t>(connections.size());
    return packed;
}

// Entries are decoded in stored order. One entry with an unknown generation byte throws out of the
// loop, so the caller gets no list at all rather than one with a gap.
std::vector<UnitConnection> SysConnectionsConverter::convertToType(const PackedSysConnections& packed,
                                                                   std::size_t entriesInBlock)
{
    std::vector<UnitConnection> connections;
    const std::size_t count = entryCount(packed.entryCount, entriesInBlock, kMaxEntries);
    for (std::size_t i = 0; i < count; ++i) {
        const PackedSysConnection entry = packed.entries.at(i); // std::out_of_range beyond 32
        const Generation generation = kxtypeplate::vtx::toInterface(entry.generation);
        // The packed entry is written without a hostname, so a name given when storing comes back
        // empty.
        connections.push_back(UnitConnection{
            .serialNumber = types::Serialnumber(entry.serialNumber).toString(),
            .ipAddress = convertIpToType(entry.ipAddress, generation),
            .hostname = {},
            .generation = generation,
        });
    }
    return connections;
}

PackedSysConnections SysConnectionsConverter::convert(const std::vector<UnitConnection>& connections)
{
    return convertToPacked(connections);
}

// With no block size given, the record counts as complete: passing kMaxEntries switches off the
// cut in entryCount.
std::vector<UnitConnection> SysConnectionsConverter::convert(const PackedSysConnections& packed)
{
    return convertToType(packed, kMaxEntries);
}

std::vector<UnitConnection> SysConnectionsConverter::convert(const PackedSysConnections& packed,
                                                             std::size_t entriesInBlock)
{
    return convertToType(packed, entriesInBlock);
}

// --- device configurations -----------------------------------------------------

PackedDeviceConfigs DeviceConfigsConverter::convert(const std::vector<DeviceConfig>& configs)
{
    PackedDeviceConfigs packed = zeroed<PackedDeviceConfigs>();
    packed.magic = 100;
    packed.fieldCount = 3;
    packed.fieldSizes = {1, 1, 1};
    // Slots without a configuration are stored as 1, 1, 1, 0 rather than zeros. With two configs,
    // slots 0 and 1 are overwritten below and the rest keep this fill; reading stops at entryCount
    // and does not return them.
    packed.entries.fill(PackedDeviceConfig{1, 1, 1, 0});
    for (std::size_t i = 0; i < configs.size(); ++i) {
        packed.entries.at(i) = PackedDeviceConfig{static_cast<std::uint8_t>(configs[i].noOfRfPaths),
                                                  static_cast<std::uint8_t>(configs[i].noOfRfPathGroups),
                                                  static_cast<std::uint8_t>(configs[i].enabled ? 1 : 0), 0};
    }
    packed.entryCount = static_cast<std::uint16_t>(configs.size());
    return packed;
}

std::vector<DeviceConfig> DeviceConfigsConverter::convert(const PackedDeviceConfigs& packed)
{
    return convert(packed, kMaxEntries);
}

std::vector<DeviceConfig> DeviceConfigsConverter::convert(const PackedDeviceConfigs& packed,
                                                          std::size_t entriesInBlock)
{
    std::vector<DeviceConfig> configs;
    const std::size_t count = entryCount(packed.entryCount, entriesInBlock, kMaxEntries);
    for (std::size_t i = 0; i < count; ++i) {
        const PackedDeviceConfig entry = packed.entries.at(i);
        // The member order differs between the two types: enabled comes first here but third in
        // the packed entry. Writing stores 0 or 1, while reading takes any nonzero byte as
        // enabled.
        configs.push_back(DeviceConfig{entry.enabled != 0, entry.noOfRfPaths, entry.noOfRfPathGroups});
    }
    return configs;
}

// --- VTA520 addresses ----------------------------------------------------------

PackedVta520Addrs Vta520AddrsConverter::convert(const Vta520Addrs& addrs)
{
    PackedVta520Addrs packed{};
    // There is no header or count in this record. The length of Vta520Addrs alone fixes how many
    // addresses are copied, so the packed array must have at least that many.
    for (std::size_t i = 0; i < addrs.size(); ++i) {
        packed.addrs[i] = static_cast<std::uint8_t>(addrs[i]);
    }
    return packed;
}

Vta520Addrs Vta520AddrsConverter::convert(const PackedVta520Addrs& packed)
{
    Vta520Addrs addrs{};
    for (std::size_t i = 0; i < addrs.size(); ++i) {
        addrs[i] = packed.addrs[i];
    }
    return addrs;
}

} // namespace kxeepromdata2::converter
