#pragma once

// Stored forms of the unit's configuration blocks in the ACB EEPROM and their
// conversions. Little-endian. The small records are byte-packed structures;
// the RF paths record is a plain byte array filled field by field, since its
// 16- and 32-bit fields and floats sit at odd offsets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "businesslogic/vtx/hw/config/Limits.h"
#include "businesslogic/vtx/hw/config/RfPathGroups.h"
#include "businesslogic/vtx/hw/config/RfPaths.h"
#include "businesslogic/vtx/hw/config/UnitConfig.h"
#include "kxeepromdata2/Packed.h"
#include "kxeepromdata2/converter/ITypeConverter.h"

/// One-byte code of a frequency range in the configuration blocks.
enum class FreqRange : std::uint8_t
{
    undefined = 0,
    A = 1,
    AB = 2,
    BC = 3,
    CDE = 4,
    DE = 5,
    F = 6,
    FG = 7,
};

namespace businesslogic::vtx::hw {

namespace config {

inline constexpr unsigned short kUnitBlock = 12002;
inline constexpr unsigned short kDeviceMasterBlock = 12003;
inline constexpr unsigned short kRfPathGroupsBlock = 12004;
inline constexpr unsigned short kRfPathsBlock = 12005;
inline constexpr unsigned short kLimitsBlock0 = 12100;
inline constexpr unsigned short kLimitsBlock1 = 12101;

/// Longest names the blocks hold (a terminating NUL follows when shorter than
/// the field).
inline constexpr std::size_t kUnitNameMax = 23;
inline constexpr std::size_t kDeviceNameMax = 11;
inline constexpr std::size_t kGroupNameMax = 20;
inline constexpr std::size_t kRfPathNameMax = 20;
inline constexpr std::size_t kFreqRangeTextLength = 9;

/// Slots of one RF path record.
inline constexpr std::size_t kPdSlots = 4;
inline constexpr std::size_t kAmpSlots = 16;
inline constexpr std::size_t kPabSlots = 2;
inline constexpr std::size_t kSwitchSlots = 10;
inline constexpr std::size_t kSwitchPortSlots = 10;

} // namespace config

/// Maps the interface's frequency ranges to their stored codes and back.
class FreqRangeConverter
{
public:
    /// Throws std::out_of_range "map::at" for a value without a code.
    static ::FreqRange convert(tarvel::vop::vtx::enums::FreqRange range);
    /// Throws std::out_of_range "value not in container" for an unknown code.
    static tarvel::vop::vtx::enums::FreqRange convert(::FreqRange code);
    /// True for the codes 0 to 7.
    static bool known(std::uint8_t code);
};

/// Stored unit type: the ordinal of TypeUnit.
enum class UnitType : std::uint8_t
{
};

#pragma pack(push, 1)

struct User12002Packed
{
    std::uint8_t leadByte;
    std::uint8_t reserved1;
    UnitType unitType;
    std::uint8_t reserved3[24];
    char nameOfType[24];
    std::uint8_t reserved51[101];
};

struct User12003Packed
{
    std::uint8_t leadByte;
    std::uint8_t productType;
    std::uint8_t reserved2[14];
    char nameOfType[12];
    std::uint8_t reserved28[100];
};

struct RfPathGroupPacked
{
    char name[21];
    std::uint8_t noOfRfPaths;
    std::uint8_t rfPaths[32];
    std::uint8_t reserved[8];
};

struct User12004Packed
{
    std::uint8_t leadByte;
    RfPathGroupPacked groups[32];
    std::uint8_t reserved[33];
};

struct User121xxPackedLimits
{
    std::uint8_t leadByte;
    std::uint8_t freqRange;
    std::uint16_t currents[16];
    std::uint8_t reserved34[8];
    std::uint8_t tempsMax[8];
    std::uint8_t reserved50[4];
};

#pragma pack(pop)

/// One RF path (594 bytes): name 0, gainMin 21, gainMax 25, powers 29 and 33,
/// the five counts 37-41, detector slots 42, amplifier slots 102, supply
/// slots 374, start 390, stop 394, range text 398, range code 407, switch
/// slots 412, switch-port slots 482.
struct RfPathPacked
{
    static constexpr std::size_t kSize = 594;
    std::array<std::uint8_t, kSize> bytes{};
};

/// Block 12005: the lead byte, 32 RF paths from offset 1, 301 reserved bytes.
struct User12005PackedRfPaths
{
    static constexpr std::size_t kSize = 19310;
    std::array<std::uint8_t, kSize> bytes{};

    /// Where RF path `index` starts.
    static constexpr std::size_t pathOffset(std::size_t index) { return 1 + RfPathPacked::kSize * index; }
    /// Offset of the range code inside a path record.
    static constexpr std::size_t kFreqRangeCode = 407;
};

static_assert(sizeof(User12002Packed) == 152);
static_assert(sizeof(User12003Packed) == 128);
static_assert(sizeof(RfPathGroupPacked) == 62);
static_assert(sizeof(User12004Packed) == 2018);
static_assert(sizeof(User121xxPackedLimits) == 54);
static_assert(sizeof(RfPathPacked) == 594);
static_assert(sizeof(User12005PackedRfPaths) == 19310);

/// The product type's stored code; nothing for VTA410 and VTA520.
std::optional<std::uint8_t> productTypeCode(tarvel::vop::vtx::enums::TypeProduct type);

/// One RF path from its record; a range code without an entry reads as
/// undefined.
tarvel::vop::vtx::structs::RfPathConf convertRfPath(const RfPathPacked& packed);
/// The record of one RF path; what does not fit is cut as stored (see the
/// block's layout).
RfPathPacked convertRfPath(const tarvel::vop::vtx::structs::RfPathConf& path);

/// Block `id`'s record of a limits block, or nothing when byte 0 is not 1.
/// Throws std::out_of_range "value not in container" for an unknown range
/// code.
std::optional<Limits> convertLimits(const User121xxPackedLimits& packed);
/// Throws std::bad_optional_access when currents or temperatures are unset.
User121xxPackedLimits convertLimits(const Limits& limits);

} // namespace businesslogic::vtx::hw

namespace kxeepromdata2::converter {

template <>
struct ITypeConverter<businesslogic::vtx::hw::User12002Packed, businesslogic::vtx::hw::UnitConfig>
{
    using packed_t = businesslogic::vtx::hw::User12002Packed;
    using unpacked_t = businesslogic::vtx::hw::UnitConfig;

    /// A name longer than 23 characters leaves the field zero.
    static packed_t convert(const unpacked_t& conf);
    /// Throws std::out_of_range "value not in container" for a type code
    /// above 44.
    static unpacked_t convert(const packed_t& packed);
};

template <>
struct ITypeConverter<businesslogic::vtx::hw::User12003Packed, businesslogic::vtx::hw::DeviceMasterConf>
{
    using packed_t = businesslogic::vtx::hw::User12003Packed;
    using unpacked_t = businesslogic::vtx::hw::DeviceMasterConf;

    /// Throws std::out_of_range "map::at" for a product type without a code;
    /// a name longer than 11 characters leaves the field zero.
    static packed_t convert(const unpacked_t& conf);
    /// Throws std::out_of_range "value not in container" for a product code
    /// above 1.
    static unpacked_t convert(const packed_t& packed);
};

template <>
struct ITypeConverter<businesslogic::vtx::hw::User12004Packed, businesslogic::vtx::hw::RfPathGroups>
{
    using packed_t = businesslogic::vtx::hw::User12004Packed;
    using unpacked_t = businesslogic::vtx::hw::RfPathGroups;

    static packed_t convert(const unpacked_t& conf);
    static unpacked_t convert(const packed_t& packed);
};

template <>
struct ITypeConverter<businesslogic::vtx::hw::User12005PackedRfPaths, businesslogic::vtx::hw::RfPaths>
{
    using packed_t = businesslogic::vtx::hw::User12005PackedRfPaths;
    using unpacked_t = businesslogic::vtx::hw::RfPaths;

    static packed_t convert(const unpacked_t& conf);
    /// Unknown range codes read as undefined.
    static unpacked_t convert(const packed_t& packed);
};

using UnitConfigConverter =
    ITypeConverter<businesslogic::vtx::hw::User12002Packed, businesslogic::vtx::hw::UnitConfig>;
using DeviceMasterConfConverter =
    ITypeConverter<businesslogic::vtx::hw::User12003Packed, businesslogic::vtx::hw::DeviceMasterConf>;
using RfPathGroupsConverter =
    ITypeConverter<businesslogic::vtx::hw::User12004Packed, businesslogic::vtx::hw::RfPathGroups>;
using RfPathsConverter =
    ITypeConverter<businesslogic::vtx::hw::User12005PackedRfPaths, businesslogic::vtx::hw::RfPaths>;

} // namespace kxeepromdata2::converter
