#pragma once

#include <string>

namespace businesslogic::vtx::test {

/// The captured log record that holds `part` (without its line feed), or ""
/// when none does.
inline std::string recordWith(std::string const& output, std::string const& part)
{
    std::size_t const at = output.find(part);
    if (at == std::string::npos) {
        return {};
    }
    std::size_t const previous = output.rfind('\n', at);
    std::size_t const begin = previous == std::string::npos ? 0 : previous + 1;
    std::size_t const end = output.find('\n', at);
    return output.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

/// How often `part` occurs in `text`.
inline std::size_t countOf(std::string const& text, std::string const& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

} // namespace businesslogic::vtx::test
