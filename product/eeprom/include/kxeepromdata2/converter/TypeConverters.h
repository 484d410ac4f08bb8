#pragma once

#include "kxeepromdata2/Packed.h"
#include "kxeepromdata2/converter/ITypeConverter.h"
#include "kxeepromdata2/external/IdentType.h"
#include "kxeepromdata2/external/ServiceType.h"
#include "kxeepromdata2/external/StatisticsType.h"

namespace kxeepromdata2::converter {

template <>
struct ITypeConverter<PackedIdent, external::IdentType>
{
    using packed_t = PackedIdent;
    using unpacked_t = external::IdentType;

    /// hwCode is cut to 8 bits, readCode and alignment to 16; a name longer
    /// than 13 characters leaves all 14 name bytes zero.
    static packed_t convert(const unpacked_t& ident);
    /// Throws std::invalid_argument for a part number, product index, serial
    /// number, product date, test instruction or variant out of range (in
    /// that order of checking).
    static unpacked_t convert(const packed_t& packed);
    /// The bytes before the first zero, at most 13 characters.
    static std::string convertName(const char (&name)[14]);
};

template <>
struct ITypeConverter<PackedStatistics, external::StatisticsType>
{
    using packed_t = PackedStatistics;
    using unpacked_t = external::StatisticsType;

    static packed_t convert(const unpacked_t& statistics);
    static unpacked_t convert(const packed_t& packed);
};

template <>
struct ITypeConverter<PackedService, external::ServiceType>
{
    using packed_t = PackedService;
    using unpacked_t = external::ServiceType;

    /// Throws std::out_of_range when the text has fewer than six characters.
    static packed_t convert(const unpacked_t& service);
    static unpacked_t convert(const packed_t& packed);
};

using IdentConverter = ITypeConverter<PackedIdent, external::IdentType>;
using StatisticsConverter = ITypeConverter<PackedStatistics, external::StatisticsType>;
using ServiceConverter = ITypeConverter<PackedService, external::ServiceType>;

} // namespace kxeepromdata2::converter
