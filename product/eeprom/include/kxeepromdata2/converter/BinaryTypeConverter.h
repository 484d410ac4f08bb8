#pragma once

#include <type_traits>

namespace kxeepromdata2::converter {

/// A stored integer seen as bit fields. `Mapping` lists the fields as types
/// with `shift` and `bits` members.
template <typename Raw, typename Mapping>
class BinaryTypeConverter
{
public:
    static_assert(std::is_unsigned_v<Raw>);

    constexpr BinaryTypeConverter(Raw raw = 0) : m_raw(raw) {} // NOLINT: implicit on purpose, a stored value
    constexpr operator Raw() const { return m_raw; }            // NOLINT: reads as the stored value
    constexpr Raw raw() const { return m_raw; }

    template <typename Field>
    constexpr unsigned int get() const
    {
        return (m_raw >> Field::shift) & mask<Field>();
    }

    /// Stores the low bits of `value`; the other fields keep theirs.
    template <typename Field>
    constexpr void set(unsigned int value)
    {
        const unsigned int cleared = m_raw & ~(mask<Field>() << Field::shift);
        m_raw = static_cast<Raw>(cleared | ((value & mask<Field>()) << Field::shift));
    }

private:
    template <typename Field>
    static constexpr unsigned int mask()
    {
        return (1u << Field::bits) - 1u;
    }

    Raw m_raw;
};

} // namespace kxeepromdata2::converter
