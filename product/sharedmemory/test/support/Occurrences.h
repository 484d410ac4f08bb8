#pragma once

#include <string>

namespace kxsharedmemory::test {

/// How often `needle` stands in `text`, overlapping ones counted: log lines
/// that must appear exactly once are counted with it.
inline int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

} // namespace kxsharedmemory::test
