/*
 * Holds a serial number whose size decides how it is read: up to 999999 it is a plain number,
 * above that it also carries a variant in its last two digits. Construction and parsing both pass
 * through the maximum check before the value is stored.
 */
#include "kxeepromdata2/types/Serialnumber.h"

#include "kxeepromdata2/helper/StringHelper.h"

#include <stdexcept>

namespace kxeepromdata2::types {

namespace {
constexpr unsigned int kNewStyleMaximum = 999999;

unsigned int checked(unsigned int stored)
{
    if (stored > Serialnumber::kMaximum) {
        throw std::invalid_argument("serial number must be <= 999999999!");
    }
    return stored;
}
} // namespace

bool isOldStyle(unsigned int stored)
{
    return stored > kNewStyleMaximum;
}

Serialnumber::Serialnumber(unsigned int stored) : Base(checked(stored)) {}

// An old-style 123456789 gives serial number 123456 here and variant 89; the digit 7 appears in
// neither.
unsigned int Serialnumber::serialNumber() const
{
    return isOldStyle(m_value) ? m_value / 1000 : m_value;
}

unsigned int Serialnumber::variant() const
{
    // All bits set means that a new-style number has no variant.
    return isOldStyle(m_value) ? m_value % 100 : 0xFFFFFFFFu;
}

std::string Serialnumber::toString() const
{
    if (isOldStyle(m_value)) {
        return std::to_string(serialNumber()) + "/" + std::to_string(variant());
    }
    if (m_value == 0) {
        return "000000";
    }
    return std::to_string(m_value);
}

void Serialnumber::fromString(const std::string& text)
{
    if (text.size() != 6 && text.size() != 9) {
        throw std::invalid_argument("serial number has invalid length! " + std::to_string(text.size()) + " != 6|9");
    }
    m_value = checked(static_cast<unsigned int>(helper::strToUl(text)));
}

} // namespace kxeepromdata2::types
