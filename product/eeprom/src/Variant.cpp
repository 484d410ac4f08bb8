/*
 * Holds a variant number from 0 to 99, checked on construction and parsing, and prints it with two
 * digits.
 */
#include "kxeepromdata2/types/Variant.h"

#include "kxeepromdata2/helper/StringHelper.h"

#include <stdexcept>

namespace kxeepromdata2::types {

unsigned int checkValue(unsigned int value)
{
    if (value > 99) {
        throw std::invalid_argument("variant must be <= 99!");
    }
    return value;
}

Variant::Variant(unsigned char stored) : Base(static_cast<unsigned char>(checkValue(stored))) {}

std::string Variant::toString() const
{
    return helper::toStringWithWidth(m_value, 2);
}

void Variant::fromString(const std::string& text)
{
    // Checked before the narrowing cast, otherwise 261 would pass as 5.
    m_value = static_cast<unsigned char>(checkValue(static_cast<unsigned int>(helper::strToUl(text))));
}

} // namespace kxeepromdata2::types
