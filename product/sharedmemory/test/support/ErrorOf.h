#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace kxsharedmemory::test {

/// The text of the std::runtime_error that `f` throws, or a text saying
/// that none came, so that a test compares messages in one expectation.
inline std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no std::runtime_error";
}

} // namespace kxsharedmemory::test
