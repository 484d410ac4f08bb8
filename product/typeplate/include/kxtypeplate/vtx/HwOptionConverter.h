#pragma once

#include <kxtypeplate/vtx/HwOption.h>

#include <kxeepromdata2/converter/ITypeConverter.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kxtypeplate::vtx {

static_assert(std::endian::native == std::endian::little, "packed EEPROM records assume a little-endian host");

#pragma pack(push, 1)

/// One entry of block 12001 (10 bytes). Option number 0 marks an empty entry.
struct PackedHwOption
{
    std::uint16_t optionNr;
    /// Stored value of a Pair<unsigned int, 10000u>.
    std::uint32_t partNumber;
    /// Stored value of a Variant.
    std::uint8_t variant;
    /// Stored value of a Date.
    std::uint16_t date;
    std::uint8_t reserved;
};

/// The data of block 12001 (216 bytes): a constant header and 20 entries.
struct PackedHwOptions
{
    std::uint32_t reserved0;
    std::uint16_t magic;      // 100
    std::uint16_t entryCount; // always 20
    std::uint16_t fieldCount; // 4
    std::uint8_t reserved1;
    std::array<std::uint8_t, 4> fieldSizes; // 3, 5, 1, 3
    std::uint8_t reserved2;
    std::array<PackedHwOption, 20> entries;
};

#pragma pack(pop)

static_assert(sizeof(PackedHwOption) == 10);
static_assert(sizeof(PackedHwOptions) == 216);

} // namespace kxtypeplate::vtx

namespace kxeepromdata2::converter {

template <>
struct ITypeConverter<kxtypeplate::vtx::PackedHwOptions, kxtypeplate::vtx::HwOptions>
{
    using packed_t = kxtypeplate::vtx::PackedHwOptions;
    using unpacked_t = kxtypeplate::vtx::HwOptions;

    static constexpr std::size_t kHeaderBytes = 16;
    static constexpr std::size_t kEntryBytes = sizeof(kxtypeplate::vtx::PackedHwOption);

    /// The header and the list (copied under its lock): its first 20
    /// elements with an option number other than 0, each into the next
    /// entry (convertToPacked); later elements are dropped.
    static packed_t convert(const unpacked_t& options);
    /// convertToType.
    static unpacked_t convert(const packed_t& packed);
};

using HwOptionsConverter = ITypeConverter<kxtypeplate::vtx::PackedHwOptions, kxtypeplate::vtx::HwOptions>;

/// One option as its entry: the option number's low 16 bits, the Pair of the
/// first 9 characters of partNr, the Variant of the characters from position
/// 10 on (the one at 9 is a separator) and the Date of date. An option whose texts do not convert
/// gives an all-zero entry and the error log "Error by converting hw option: ".
kxtypeplate::vtx::PackedHwOption convertToPacked(const tarvel::vop::common::structs::HwOption& option);

/// As convertToPacked, but throws std::invalid_argument or std::out_of_range
/// (the conversion's own) for texts that do not convert.
kxtypeplate::vtx::PackedHwOption convertToPackedChecked(const tarvel::vop::common::structs::HwOption& option);

/// The options of the non-empty entries in entry order, partName empty. An
/// entry whose part number or variant is out of range is skipped with an
/// error log naming its position. The result's list is assigned without
/// anyone connected.
kxtypeplate::vtx::HwOptions convertToType(const kxtypeplate::vtx::PackedHwOptions& packed);

} // namespace kxeepromdata2::converter
