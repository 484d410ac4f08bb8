#pragma once

// What every enumeration of the package shares: its definition from the
// enumeration table, its texts indexed by number, and the look-ups both
// directions. Light on purpose (no JSON): the hardware driver includes the
// type headers for its value types.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <string_view>

namespace tarvel::vop::detail {

/// Texts of `Enum`, element n the text of enumerator n. Specialised for each
/// enumeration by TARVEL_VOP_DEFINE_ENUM_TEXTS.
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

#define TARVEL_VOP_ENUMERATOR(enumerator, text) enumerator,
#define TARVEL_VOP_ENUM_TEXT(enumerator, text) std::string_view{text},

/// Defines `enum class Name` from its table rows, numbered from 0 in row
/// order and stored in 32 bits. Use inside the enumeration's namespace.
#define TARVEL_VOP_DEFINE_ENUM(Name, ROWS)                                                      \
    enum class Name : std::uint32_t                                                             \
    {                                                                                           \
        ROWS(TARVEL_VOP_ENUMERATOR)                                                             \
    };

/// Attaches the table's texts to the enumeration `QualifiedName`. Use at
/// global scope, after the enumeration.
#define TARVEL_VOP_DEFINE_ENUM_TEXTS(QualifiedName, ROWS)                                       \
    template <>                                                                                 \
    struct tarvel::vop::detail::EnumTexts<QualifiedName>                                        \
    {                                                                                           \
        static constexpr std::string_view texts[] = {ROWS(TARVEL_VOP_ENUM_TEXT)};               \
    };
