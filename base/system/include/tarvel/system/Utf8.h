#pragma once

#include <cstddef>
#include <string_view>

namespace tarvel::system {

/// Offset of the first byte of `text` that does not belong to well-formed
/// UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above
/// U+10FFFF, no sequence cut short); text.size() when every byte does.
/// NUL bytes are well-formed. Reentrant; never throws.
std::size_t invalidUtf8Offset(std::string_view text) noexcept;

/// invalidUtf8Offset(text) == text.size().
inline bool isValidUtf8(std::string_view text) noexcept
{
    return invalidUtf8Offset(text) == text.size();
}

} // namespace tarvel::system
