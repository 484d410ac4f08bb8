#pragma once

#include <kxtypeplate/vtx/SysConfig.h>
#include <kxtypeplate/vtx/SysSettings.h>

#include <TarvelVop/converter/vtx/enums/Generation.h>
#include <kxeepromdata2/converter/ITypeConverter.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxtypeplate::vtx {

static_assert(std::endian::native == std::endian::little, "packed EEPROM records assume a little-endian host");

/// The generation byte of a stored connection.
enum class Generation : std::uint8_t
{
    Unknown = 0,
    VTA520 = 1,
    VTx930 = 2,
};

/// The fixed map between the interface's and the stored generation. Both
/// throw std::out_of_range "value not in container" for a value outside it.
Generation toPacked(tarvel::vop::vtx::enums::Generation generation);
tarvel::vop::vtx::enums::Generation toInterface(std::uint8_t stored);

#pragma pack(push, 1)

/// Block 13000 (36 bytes). orderNumber sits at the odd offset 1: copy the
/// record byte for byte, never view block data through a pointer to it.
struct PackedSysSettings
{
    std::uint8_t version;
    std::uint32_t orderNumber;
    std::array<std::uint8_t, 31> reserved;
};

/// One connection (26 bytes).
struct PackedSysConnection
{
    /// IPv4 (4 bytes and 12 zeros) or IPv6, network order; zeros for none.
    std::array<std::uint8_t, 16> ipAddress;
    /// Stored value of a Serialnumber; 0 for none.
    std::uint32_t serialNumber;
    std::uint8_t generation;
    std::array<std::uint8_t, 5> reserved;
};

/// Blocks 13001 and 13002 (860 bytes): header, up to 32 connections.
struct PackedSysConnections
{
    std::uint32_t reserved0;
    std::uint16_t magic; // 100
    std::uint16_t entryCount;
    std::uint16_t fieldCount; // 15
    std::uint8_t reserved1;
    std::array<std::uint8_t, 15> fieldSizes; // 3 x 8, 5, 1 x 6
    std::uint8_t reserved2;
    std::array<PackedSysConnection, 32> entries;
    std::uint8_t reserved3;
};

/// One device configuration (4 bytes).
struct PackedDeviceConfig
{
    std::uint8_t noOfRfPaths;
    std::uint8_t noOfRfPathGroups;
    std::uint8_t enabled;
    std::uint8_t reserved;
};

/// Block 13003 (144 bytes): header, up to 32 device configurations.
struct PackedDeviceConfigs
{
    std::uint32_t reserved0;
    std::uint16_t magic; // 100
    std::uint16_t entryCount;
    std::uint16_t fieldCount; // 3
    std::uint8_t reserved1;
    std::array<std::uint8_t, 3> fieldSizes; // 1, 1, 1
    std::uint8_t reserved2;
    std::array<PackedDeviceConfig, 32> entries;
    std::uint8_t reserved3;
};

/// Block 13004 (32 bytes): the low 8 bits of each address.
struct PackedVta520Addrs
{
    std::array<std::uint8_t, 32> addrs;
};

#pragma pack(pop)

static_assert(sizeof(PackedSysSettings) == 36);
static_assert(sizeof(PackedSysConnection) == 26);
static_assert(sizeof(PackedSysConnections) == 860);
static_assert(sizeof(PackedDeviceConfig) == 4);
static_assert(sizeof(PackedDeviceConfigs) == 144);
static_assert(sizeof(PackedVta520Addrs) == 32);

} // namespace kxtypeplate::vtx

namespace kxeepromdata2::converter {

template <>
struct ITypeConverter<kxtypeplate::vtx::PackedSysSettings, kxtypeplate::vtx::SystemSettings>
{
    using packed_t = kxtypeplate::vtx::PackedSysSettings;
    using unpacked_t = kxtypeplate::vtx::SystemSettings;

    /// Version and order number are what a reader needs.
    static constexpr std::size_t kHeaderBytes = 5;
    static constexpr std::size_t kEntryBytes = 0;

    /// Byte 1 then 35 zeros, with the version's low 8 bits and the order
    /// number (read under its lock) put in.
    static packed_t convert(const unpacked_t& settings);
    static unpacked_t convert(const packed_t& packed);
};

template <>
struct ITypeConverter<kxtypeplate::vtx::PackedSysConnections, std::vector<tarvel::vop::vtx::structs::UnitConnection>>
{
    using packed_t = kxtypeplate::vtx::PackedSysConnections;
    using unpacked_t = std::vector<tarvel::vop::vtx::structs::UnitConnection>;

    static constexpr std::size_t kHeaderBytes = 27;
    static constexpr std::size_t kEntryBytes = sizeof(kxtypeplate::vtx::PackedSysConnection);
    static constexpr std::size_t kMaxEntries = 32;

    /// convertToPacked.
    static packed_t convert(const unpacked_t& connections);
    /// convertToType with all 32 entries inside the block.
    static unpacked_t convert(const packed_t& packed);
    /// convertToType of a block that holds only `entriesInBlock` entries.
    static unpacked_t convert(const packed_t& packed, std::size_t entriesInBlock);

    /// The header, then each connection: serial number value (0 for an
    /// empty text, else Serialnumber::fromString, whose exception passes),
    /// generation byte, address. Throws std::out_of_range for more than 32.
    static packed_t convertToPacked(const unpacked_t& connections);
    /// The first `count` entries (the stored count, cut to `entriesInBlock`
    /// when the block is short). Throws std::out_of_range for a count above
    /// 32 or an unknown generation byte.
    static unpacked_t convertToType(const packed_t& packed, std::size_t entriesInBlock = kMaxEntries);
    /// VTA520: the IPv4 address, VTx930: the IPv6 address, network order;
    /// Unknown or a text that does not convert: 16 zeros.
    static std::array<std::uint8_t, 16> convertIpToPacked(const std::string& address,
                                                          tarvel::vop::vtx::enums::Generation generation);
    /// The text of the stored address, empty when all its bytes are 0 or for
    /// Unknown.
    static std::string convertIpToType(const std::array<std::uint8_t, 16>& address,
                                       tarvel::vop::vtx::enums::Generation generation);
};

template <>
struct ITypeConverter<kxtypeplate::vtx::PackedDeviceConfigs, std::vector<tarvel::vop::vtx::structs::DeviceConfig>>
{
    using packed_t = kxtypeplate::vtx::PackedDeviceConfigs;
    using unpacked_t = std::vector<tarvel::vop::vtx::structs::DeviceConfig>;

    static constexpr std::size_t kHeaderBytes = 15;
    static constexpr std::size_t kEntryBytes = sizeof(kxtypeplate::vtx::PackedDeviceConfig);
    static constexpr std::size_t kMaxEntries = 32;

    /// Low 8 bits of both counts, enabled as 1 or 0; entries at and beyond
    /// the count hold 1, 1, 1, 0. Throws std::out_of_range for more than 32.
    static packed_t convert(const unpacked_t& configs);
    /// Throws std::out_of_range for a stored count above 32.
    static unpacked_t convert(const packed_t& packed);
    /// Of a block that holds only `entriesInBlock` entries.
    static unpacked_t convert(const packed_t& packed, std::size_t entriesInBlock);
};

template <>
struct ITypeConverter<kxtypeplate::vtx::PackedVta520Addrs, kxtypeplate::vtx::Vta520Addrs>
{
    using packed_t = kxtypeplate::vtx::PackedVta520Addrs;
    using unpacked_t = kxtypeplate::vtx::Vta520Addrs;

    static constexpr std::size_t kHeaderBytes = 0;
    static constexpr std::size_t kEntryBytes = 1;

    /// The low 8 bits of each address.
    static packed_t convert(const unpacked_t& addrs);
    static unpacked_t convert(const packed_t& packed);
};

using SysSettingsConverter = ITypeConverter<kxtypeplate::vtx::PackedSysSettings, kxtypeplate::vtx::SystemSettings>;
using SysConnectionsConverter =
    ITypeConverter<kxtypeplate::vtx::PackedSysConnections, std::vector<tarvel::vop::vtx::structs::UnitConnection>>;
using DeviceConfigsConverter =
    ITypeConverter<kxtypeplate::vtx::PackedDeviceConfigs, std::vector<tarvel::vop::vtx::structs::DeviceConfig>>;
using Vta520AddrsConverter = ITypeConverter<kxtypeplate::vtx::PackedVta520Addrs, kxtypeplate::vtx::Vta520Addrs>;

} // namespace kxeepromdata2::converter
