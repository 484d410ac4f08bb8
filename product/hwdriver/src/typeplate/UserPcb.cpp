/*
 * Converts PCB identities between their checked types and the byte-packed EEPROM records. The two
 * convertType functions handle a single PCB, and the converters for the amplifier and
 * power-detector records add the version and call them once or twice. Range checks happen on the
 * way in, while the way out just takes the raw values.
 */
#include "typeplate/UserPcb.h"

namespace kxeepromdata2::converter {

using businesslogic::vtx::hw::UserPcb;
using businesslogic::vtx::hw::UserPcbAmp;
using businesslogic::vtx::hw::UserPcbMc;
using businesslogic::vtx::hw::UserPcbPacked;
using businesslogic::vtx::hw::UserPcbPackedAmp;
using businesslogic::vtx::hw::UserPcbPackedMc;

UserPcb convertType(const UserPcbPacked& packed)
{
    // The value types check while being built, so a bad raw value throws before a UserPcb exists.
    return UserPcb{
        types::Pair<unsigned int, 10000>(packed.partNumber),
        types::Variant(packed.variant),
        types::Pair<unsigned short, 100>(packed.productIndex),
        types::Serialnumber(packed.serialNumber),
    };
}

UserPcbPacked convertType(const UserPcb& pcb)
{
    UserPcbPacked packed{};
    packed.partNumber = pcb.partNumber.value();
    packed.variant = pcb.variant.value();
    packed.productIndex = pcb.productIndex.value();
    packed.serialNumber = pcb.serialNumber.value();
    return packed;
}

UserPcbPackedAmp ITypeConverter<UserPcbPackedAmp, UserPcbAmp>::convert(const UserPcbAmp& value)
{
    UserPcbPackedAmp packed{};
    // Version 258 would be stored as 2.
    packed.version = static_cast<std::uint8_t>(value.version & 0xff);
    packed.pcb = convertType(value.pcb);
    return packed;
}

UserPcbAmp ITypeConverter<UserPcbPackedAmp, UserPcbAmp>::convert(const UserPcbPackedAmp& packed)
{
    return UserPcbAmp{packed.version, convertType(UserPcbPacked(packed.pcb))};
}

UserPcbPackedMc ITypeConverter<UserPcbPackedMc, UserPcbMc>::convert(const UserPcbMc& value)
{
    UserPcbPackedMc packed{};
    packed.version = static_cast<std::uint8_t>(value.version & 0xff);
    packed.mc = convertType(value.mc);
    packed.pd = convertType(value.pd);
    return packed;
}

UserPcbMc ITypeConverter<UserPcbPackedMc, UserPcbMc>::convert(const UserPcbPackedMc& packed)
{
    // A value out of range in either PCB rejects the whole record, including the other PCB.
    return UserPcbMc{packed.version, convertType(UserPcbPacked(packed.mc)), convertType(UserPcbPacked(packed.pd))};
}

} // namespace kxeepromdata2::converter
