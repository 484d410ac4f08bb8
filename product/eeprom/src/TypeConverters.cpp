/*
 * Translates ident, statistics and service data between the packed structs of the EEPROM and the
 * external types used by callers. Each converter has one convert overload per direction: packing
 * takes the raw value() of each checked type, unpacking builds those types again from the raw
 * numbers. The converters hold no state. The stream operator at the end prints an ident as one
 * line of text.
 */
#include "kxeepromdata2/converter/TypeConverters.h"

#include <cstring>
#include <ostream>

namespace kxeepromdata2 {

namespace converter {

using external::IdentType;
using external::ServiceType;
using external::StatisticsType;

PackedIdent ITypeConverter<PackedIdent, IdentType>::convert(const IdentType& ident)
{
    // Value-initialised, so a member not assigned below would be 0 rather than indeterminate.
    PackedIdent packed{};
    packed.alignment = static_cast<std::uint16_t>(ident.alignment);
    packed.eepromsize = ident.eepromsize;
    packed.partNumber = ident.partNumber.value();
    packed.variant = ident.variant.value();
    // Only the low 8 bits are kept, without a range check: 300 would be stored as 44.
    packed.hwCode = static_cast<std::uint8_t>(ident.hwCode);
    packed.productIndex = ident.productIndex.value();
    packed.serialNumber = ident.serialNumber.value();
    packed.productDate = ident.productDate.value();
    packed.readCode = static_cast<std::uint16_t>(ident.readCode);
    packed.testInstruction = ident.testInstruction.value();
    // A name that does not fit with its terminating zero is not cut: the
    // block then carries no name at all.
    std::memset(packed.name, 0, sizeof(packed.name));
    // The field has 14 bytes, so 13 characters is the longest name that is stored; the copy of
    // size + 1 bytes includes the terminating zero.
    if (ident.name.size() < sizeof(packed.name)) {
        std::memcpy(packed.name, ident.name.c_str(), ident.name.size() + 1);
    }
    return packed;
}

IdentType ITypeConverter<PackedIdent, IdentType>::convert(const PackedIdent& packed)
{
    IdentType ident;
    // The cast accepts whatever number is stored, so the result need not be a named Alignment
    // value.
    ident.alignment = static_cast<Alignment>(packed.alignment);
    ident.eepromsize = packed.eepromsize;
    ident.hwCode = packed.hwCode;
    ident.readCode = packed.readCode;
    // The checking constructors run in this order, so a damaged block names
    // its first bad part.
    ident.partNumber = types::Pair<unsigned int, 10000u>(packed.partNumber);
    ident.productIndex = types::Pair<unsigned short, 100u>(packed.productIndex);
    ident.serialNumber = types::Serialnumber(packed.serialNumber);
    ident.productDate = types::Date(packed.productDate);
    ident.testInstruction = types::Pair<unsigned short, 100u>(packed.testInstruction);
    ident.variant = types::Variant(packed.variant);
    ident.name = convertName(packed.name);
    return ident;
}

// Taking the array by reference keeps its length of 14 in the type; with a plain pointer, sizeof
// would give the pointer's size.
std::string ITypeConverter<PackedIdent, IdentType>::convertName(const char (&name)[14])
{
    std::size_t length = 0;
    // Stops after 13 characters at the latest, so a field without a terminating zero is not read
    // past its end.
    while (length < sizeof(name) - 1 && name[length] != '\0') {
        ++length;
    }
    return std::string(name, length);
}

PackedStatistics ITypeConverter<PackedStatistics, StatisticsType>::convert(const StatisticsType& statistics)
{
    return PackedStatistics{statistics.opHours.value()};
}

StatisticsType ITypeConverter<PackedStatistics, StatisticsType>::convert(const PackedStatistics& packed)
{
    return StatisticsType{types::OpHours(packed.opHours)};
}

PackedService ITypeConverter<PackedService, ServiceType>::convert(const ServiceType& service)
{
    PackedService packed{};
    std::memset(packed.text, 0, sizeof(packed.text));
    // Copies as many characters as the field holds and adds no terminator, so a text may fill the
    // field completely.
    for (std::size_t i = 0; i < sizeof(packed.text); ++i) {
        packed.text[i] = service.text.at(i);
    }
    packed.date = service.date.value();
    packed.opHours = service.opHours.value();
    // Both values are cut to their low 16 bits; 65537 would be stored as 1.
    packed.value1 = static_cast<std::uint16_t>(service.value1);
    packed.value2 = static_cast<std::uint16_t>(service.value2);
    return packed;
}

ServiceType ITypeConverter<PackedService, ServiceType>::convert(const PackedService& packed)
{
    std::size_t length = 0;
    // The bound must come first in the condition: a text that fills the field has no zero to stop
    // at.
    while (length < sizeof(packed.text) && packed.text[length] != '\0') {
        ++length;
    }
    ServiceType service;
    service.text = std::string(packed.text, length);
    service.date = types::Date(packed.date);
    service.opHours = types::OpHours(packed.opHours);
    service.value1 = packed.value1;
    service.value2 = packed.value2;
    return service;
}

} // namespace converter

namespace external {

std::ostream& operator<<(std::ostream& out, const IdentType& ident)
{
    // Tests for Bit16 only, so an unknown alignment from a damaged block is printed as 32Bit too.
    return out << "alignment: " << (ident.alignment == Alignment::Bit16 ? "16Bit" : "32Bit")
               << " - eepromsize: " << ident.eepromsize << " - name: " << ident.name
               << " - partNumber: " << ident.partNumber.toString()
               << " - productDate: " << ident.productDate.toString()
               << " - serialNumber: " << ident.serialNumber.toString()
               << " - variant: " << ident.variant.toString() << " - hwCode: " << ident.hwCode
               << " - productIndex: " << ident.productIndex.toString() << " - readCode: " << ident.readCode
               << " - testInstruction: " << ident.testInstruction.toString();
}

} // namespace external

} // namespace kxeepromdata2
