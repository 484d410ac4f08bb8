/*
 * Converts between the EEPROM library's type plate types and the ones the interface uses. Identity
 * data go from EEPROM form to interface form, with wrapper types reduced to their plain values.
 * Service codes go the other way, into a modification block of ten entries whose code width the
 * caller picks by template argument.
 */
#include "kxtypeplate/TypeConverter.h"

#include <stdexcept>

namespace kxtypeplate::typeconverter {

tarvel::vop::common::typeplate::Ident convert(const kxeepromdata2::external::IdentType& ident)
{
    tarvel::vop::common::typeplate::Ident result;
    result.name = ident.name;
    result.partNumber = ident.partNumber.value();
    // Passes on the date's raw number, not a formatted text.
    result.productDate = ident.productDate.value().raw();
    result.serialNumber = ident.serialNumber.value();
    result.variant = ident.variant.value();
    result.hwCode = ident.hwCode;
    result.productIndex = ident.productIndex.value();
    result.readCode = ident.readCode;
    result.testInstruction = ident.testInstruction.value();
    return result;
}

template <typename Modification>
Modification convert(const tarvel::vop::common::typeplate::ServiceCodeVector& codes)
{
    using Entry = typename Modification::value_type;
    using Stored = typename Entry::value_type;
    // Value-initialised, so with three codes the entries 3 to 9 hold their default value.
    Modification block{};
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // std::array::at gives the eleventh element its std::out_of_range.
        block.at(i) = Entry(static_cast<Stored>(codes[i].circular),
                            static_cast<kxeepromdata2::types::Action>(codes[i].action));
    }
    return block;
}

// The template body is visible only in this source file, so callers elsewhere link against these
// two instantiations. Another block type needs its own line here.
template kxeepromdata2::external::ModificationType<unsigned short, 10u>
convert<kxeepromdata2::external::ModificationType<unsigned short, 10u>>(
    const tarvel::vop::common::typeplate::ServiceCodeVector& codes);
template kxeepromdata2::external::ModificationType<unsigned int, 10u>
convert<kxeepromdata2::external::ModificationType<unsigned int, 10u>>(
    const tarvel::vop::common::typeplate::ServiceCodeVector& codes);

} // namespace kxtypeplate::typeconverter
