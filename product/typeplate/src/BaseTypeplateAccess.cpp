/*
 * Reads and writes three records of a type plate, the ident, the modification codes and the
 * statistics, through one EEPROM interpreter that the constructor creates over the given access.
 * Ident and statistics go through the library's converters, while the modification block is packed
 * and unpacked here byte by byte. Getters let the interpreter's exceptions pass, setters return
 * its result.
 */
#include "kxtypeplate/BaseTypeplateAccess.h"

#include <kxeepromdata2/EepromException.h>
#include <kxeepromdata2/converter/TypeConverters.h>

#include <cstdint>
#include <vector>

namespace kxtypeplate {

using kxeepromdata2::external::IdentType;
using kxeepromdata2::external::ModificationType;
using kxeepromdata2::external::StatisticsType;

namespace {
using Modifications = ModificationType<unsigned short, 10u>;
// Ten codes of two bytes each, so 20 bytes.
constexpr std::size_t kModificationBytes = 2 * std::tuple_size_v<Modifications>;
} // namespace

// The factory decides which interpreter is used; the EEPROM type plates pass their own one here.
BaseTypeplateAccess::BaseTypeplateAccess(kxeepromdata2::IEepromAccess& access,
                                         const kxeepromdata2::EepromInterpreterFactory& factory)
    : m_interpreter(factory.create(access))
{
}

BaseTypeplateAccess::BaseTypeplateAccess(kxeepromdata2::IEepromAccess& access)
    : BaseTypeplateAccess(access, kxeepromdata2::EepromInterpreterFactory())
{
}

BaseTypeplateAccess::~BaseTypeplateAccess() = default;

kxeepromdata2::IEepromInterpreter& BaseTypeplateAccess::interpreter() const
{
    return *m_interpreter;
}

IdentType BaseTypeplateAccess::getIdent2() const
{
    return interpreter().get<kxeepromdata2::converter::IdentConverter>(kIdentBlock);
}

bool BaseTypeplateAccess::setIdent2(const IdentType& ident)
{
    return interpreter().set<kxeepromdata2::converter::IdentConverter>(kIdentBlock, ident);
}

Modifications BaseTypeplateAccess::getModification110() const
{
    const std::vector<std::uint8_t> data = interpreter().getData(kModificationBlock);
    // The loop below reads up to data[19], so a shorter record must not get that far. Bytes beyond
    // the 20th are ignored.
    if (data.size() < kModificationBytes) {
        kxeepromdata2::detail::throwRecordTooShort(kModificationBlock, data.size(), kModificationBytes);
    }
    Modifications codes;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Low byte first: the bytes 0x34, 0x12 give 0x1234.
        codes[i] = kxeepromdata2::types::Servicecode<unsigned short>(
            static_cast<unsigned short>(data[2 * i] | (data[2 * i + 1] << 8)));
    }
    return codes;
}

bool BaseTypeplateAccess::setModification110(const Modifications& codes)
{
    std::vector<std::uint8_t> data(kModificationBytes);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // The reverse of the getter: 0x1234 is stored as 0x34, 0x12. Both must keep the same byte
        // order, or stored codes read back swapped.
        const unsigned short value = codes[i].value();
        data[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
        data[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return interpreter().setData(kModificationBlock, data);
}

StatisticsType BaseTypeplateAccess::getStatistics() const
{
    return interpreter().get<kxeepromdata2::converter::StatisticsConverter>(kStatisticsBlock);
}

bool BaseTypeplateAccess::setStatistics(const StatisticsType& statistics)
{
    return interpreter().set<kxeepromdata2::converter::StatisticsConverter>(kStatisticsBlock, statistics);
}

} // namespace kxtypeplate
