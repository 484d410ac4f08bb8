#pragma once

// What every enumeration of the package shares: its texts indexed by
// number and the look-ups both directions. The enumerations and their
// EnumTexts specialisations are generated from the interface tables
// (tools/vopgen). Light on purpose (no JSON): the hardware driver includes
// the type headers for its value types.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <string_view>

namespace tarvel::vop::detail {

/// Texts of `Enum`, element n the text of enumerator n. Specialised in each
/// enumeration's generated header.
template <class Enum>
struct EnumTexts;

/// Number of enumerators of `Enum`.
template <class Enum>
inline constexpr std::size_t enumCount() noexcept
{
    return std::size(EnumTexts<Enum>::texts);
}

/// The text of `value`; nullopt for a value outside the enumerators.
template <class Enum>
inline constexpr std::optional<std::string_view> enumText(Enum value) noexcept
{
    const auto number = static_cast<std::uint32_t>(value);
    if (number >= enumCount<Enum>()) {
        return std::nullopt;
    }
    return EnumTexts<Enum>::texts[number];
}

/// The enumerator whose text equals `text` exactly (case-sensitive); the
/// empty text gives enumerator 0. nullopt for any other text.
template <class Enum>
inline constexpr std::optional<Enum> enumFromText(std::string_view text) noexcept
{
    for (std::size_t number = 0; number < enumCount<Enum>(); ++number) {
        if (EnumTexts<Enum>::texts[number] == text) {
            return static_cast<Enum>(number);
        }
    }
    if (text.empty()) {
        return static_cast<Enum>(0);
    }
    return std::nullopt;
}

/// Writes the text of `value`, nothing for a value outside the enumerators.
template <class Enum>
inline std::ostream& streamEnumText(std::ostream& out, Enum value)
{
    if (const auto text = enumText(value)) {
        out << *text;
    }
    return out;
}

} // namespace tarvel::vop::detail
