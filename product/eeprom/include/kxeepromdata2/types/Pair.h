#pragma once

#include "kxeepromdata2/helper/StringHelper.h"
#include "kxeepromdata2/types/Base.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace kxeepromdata2::types {

namespace detail {
constexpr unsigned int digitCount(unsigned long long step)
{
    unsigned int digits = 0;
    for (; step > 1; step /= 10) {
        ++digits;
    }
    return digits;
}
} // namespace detail

/// Two decimal halves in one number: first * step + second (a part number
/// 1234.5678 with step 10000, an index 12.34 with step 100). Text form: both
/// halves zero-padded to the digit count, joined by ".".
template <typename T, T step>
class Pair : public Base<T>
{
    static_assert(std::is_unsigned_v<T>);

public:
    static constexpr unsigned int kDigitCount = detail::digitCount(step);
    static constexpr T kMaximum = static_cast<T>(static_cast<unsigned long long>(step) * step - 1);

    Pair() = default;
    /// Throws std::invalid_argument "value '<v>' must be <= <maximum>".
    explicit Pair(T stored) : Base<T>(stored) { checkRange(); }
    Pair(T first, T second) : Base<T>(static_cast<T>((first % step) * step + second % step)) {}

    T first() const { return static_cast<T>(this->m_value / step); }
    T second() const { return static_cast<T>(this->m_value % step); }

    unsigned int digitCount() const { return m_digitCount; }
    T maximum() const { return m_maximum; }

    /// Throws std::invalid_argument when the stored value is above the maximum.
    void checkRange() const
    {
        if (this->m_value > m_maximum) {
            throw std::invalid_argument("value '" + std::to_string(this->m_value) + "' must be <= " +
                                        std::to_string(m_maximum));
        }
    }

    std::string toString() const override
    {
        return helper::toStringWithWidth(first(), m_digitCount) + "." +
               helper::toStringWithWidth(second(), m_digitCount);
    }

    /// The text must hold a "." and be 2 * digit count + 1 characters long;
    /// the value is the number left when every "." is removed, stored
    /// without the range check.
    void fromString(const std::string& text) override
    {
        if (text.find('.') == std::string::npos || text.size() != 2 * m_digitCount + 1) {
            throw std::invalid_argument("invalid format! format must be 'x.x' with count of x == " +
                                        std::to_string(m_digitCount));
        }
        std::string digits = text;
        digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
        this->m_value = static_cast<T>(helper::strToUl(digits));
    }

private:
    unsigned int m_digitCount = kDigitCount;
    T m_maximum = kMaximum;
};

} // namespace kxeepromdata2::types
