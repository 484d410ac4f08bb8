#pragma once

#include <TarvelVop/converter/common/typeplate/Ident.h>
#include <TarvelVop/converter/common/typeplate/ServiceCodeVector.h>
#include <kxeepromdata2/external/IdentType.h>
#include <kxeepromdata2/external/ModificationType.h>

namespace kxtypeplate::typeconverter {

/// The interface identity of an EEPROM ident: the name and the stored values
/// of its parts, widened to 64 bits.
tarvel::vop::common::typeplate::Ident convert(const kxeepromdata2::external::IdentType& ident);

/// A service-code block of ten entries from a list: entry i from element i
/// (circular value cut to the width of the entry, action), the rest 0.
/// Defined for ModificationType<unsigned short, 10u> and <unsigned int, 10u>.
/// Throws std::out_of_range for more than ten elements.
template <typename Modification>
Modification convert(const tarvel::vop::common::typeplate::ServiceCodeVector& codes);

extern template kxeepromdata2::external::ModificationType<unsigned short, 10u>
convert<kxeepromdata2::external::ModificationType<unsigned short, 10u>>(
    const tarvel::vop::common::typeplate::ServiceCodeVector& codes);
extern template kxeepromdata2::external::ModificationType<unsigned int, 10u>
convert<kxeepromdata2::external::ModificationType<unsigned int, 10u>>(
    const tarvel::vop::common::typeplate::ServiceCodeVector& codes);

/// The list of service codes of a block: entry i becomes element i with the
/// entry's circular value and action.
template <typename T, std::size_t N>
tarvel::vop::common::typeplate::ServiceCodeVector convert(const kxeepromdata2::external::ModificationType<T, N>& block)
{
    tarvel::vop::common::typeplate::ServiceCodeVector codes;
    codes.reserve(N);
    for (const auto& entry : block) {
        codes.push_back({
            .circular = entry.circular(),
            .action = static_cast<tarvel::vop::common::typeplate::ActionServiceCode>(entry.action()),
        });
    }
    return codes;
}

} // namespace kxtypeplate::typeconverter
