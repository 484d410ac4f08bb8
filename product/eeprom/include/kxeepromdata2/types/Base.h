#pragma once

#include <string>

namespace kxeepromdata2::types {

/// A value stored in an EEPROM block with a fixed text form. `T` is the
/// stored value (an unsigned integer, or a bit-field view of one).
template <typename T>
class Base
{
public:
    using value_type = T;

    Base() = default;
    explicit Base(T value) : m_value(value) {}
    virtual ~Base() = default;

    /// The fixed text form (see each type).
    virtual std::string toString() const = 0;
    /// Sets the value from its text form; throws std::invalid_argument or
    /// std::out_of_range for a text the type does not accept.
    virtual void fromString(const std::string& text) = 0;

    /// The stored value.
    T value() const { return m_value; }

    friend bool operator==(const Base& a, const Base& b) { return a.m_value == b.m_value; }

protected:
    Base(const Base&) = default;
    Base& operator=(const Base&) = default;

    T m_value{};
};

} // namespace kxeepromdata2::types
