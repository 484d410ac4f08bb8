#pragma once

// PCB records of the module EEPROMs and their stored forms: an amplifier
// module's 56-byte record (blocks 10000-10004) and a power detector's
// 24-byte record of two PCBs (block 10000). Byte-packed, little-endian.

#include <cstdint>

#include "kxeepromdata2/Packed.h"
#include "kxeepromdata2/converter/ITypeConverter.h"
#include "kxeepromdata2/types/Pair.h"
#include "kxeepromdata2/types/Serialnumber.h"
#include "kxeepromdata2/types/Variant.h"

namespace businesslogic::vtx::hw {

/// One PCB's identity. Each value type checks its range when built from a
/// raw value (std::invalid_argument).
struct UserPcb
{
    kxeepromdata2::types::Pair<unsigned int, 10000> partNumber;
    kxeepromdata2::types::Variant variant;
    kxeepromdata2::types::Pair<unsigned short, 100> productIndex;
    kxeepromdata2::types::Serialnumber serialNumber;

    friend bool operator==(const UserPcb&, const UserPcb&) = default;
};

/// The record of an amplifier module's PCB.
struct UserPcbAmp
{
    unsigned int version = 0;
    UserPcb pcb;

    friend bool operator==(const UserPcbAmp&, const UserPcbAmp&) = default;
};

/// A power detector's record: its MC board and its PD board.
struct UserPcbMc
{
    unsigned int version = 0;
    UserPcb mc;
    UserPcb pd;

    friend bool operator==(const UserPcbMc&, const UserPcbMc&) = default;
};

#pragma pack(push, 1)

struct UserPcbPacked
{
    std::uint32_t partNumber;
    std::uint8_t variant;
    std::uint16_t productIndex;
    std::uint32_t serialNumber;
};

struct UserPcbPackedAmp
{
    /// Low 8 bits of the version.
    std::uint8_t version;
    UserPcbPacked pcb;
    /// Written as 0, ignored when read.
    std::uint8_t reserved[44];
};

struct UserPcbPackedMc
{
    std::uint8_t version;
    UserPcbPacked mc;
    UserPcbPacked pd;
    std::uint8_t reserved;
};

#pragma pack(pop)

static_assert(sizeof(UserPcbPacked) == 11);
static_assert(sizeof(UserPcbPackedAmp) == 56);
static_assert(sizeof(UserPcbPackedMc) == 24);

} // namespace businesslogic::vtx::hw

namespace kxeepromdata2::converter {

/// Throws std::invalid_argument for a stored value out of its range.
businesslogic::vtx::hw::UserPcb convertType(const businesslogic::vtx::hw::UserPcbPacked& packed);
businesslogic::vtx::hw::UserPcbPacked convertType(const businesslogic::vtx::hw::UserPcb& pcb);

template <>
struct ITypeConverter<businesslogic::vtx::hw::UserPcbPackedAmp, businesslogic::vtx::hw::UserPcbAmp>
{
    using packed_t = businesslogic::vtx::hw::UserPcbPackedAmp;
    using unpacked_t = businesslogic::vtx::hw::UserPcbAmp;

    /// Only the version's low byte is kept; the reserved bytes are 0.
    static packed_t convert(const unpacked_t& value);
    /// Throws std::invalid_argument for a stored value out of its range.
    static unpacked_t convert(const packed_t& packed);
};

template <>
struct ITypeConverter<businesslogic::vtx::hw::UserPcbPackedMc, businesslogic::vtx::hw::UserPcbMc>
{
    using packed_t = businesslogic::vtx::hw::UserPcbPackedMc;
    using unpacked_t = businesslogic::vtx::hw::UserPcbMc;

    static packed_t convert(const unpacked_t& value);
    static unpacked_t convert(const packed_t& packed);
};

using UserPcbAmpConverter =
    ITypeConverter<businesslogic::vtx::hw::UserPcbPackedAmp, businesslogic::vtx::hw::UserPcbAmp>;
using UserPcbMcConverter = ITypeConverter<businesslogic::vtx::hw::UserPcbPackedMc, businesslogic::vtx::hw::UserPcbMc>;

} // namespace kxeepromdata2::converter
