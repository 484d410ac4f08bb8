#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kx::testing {

/// Sets an environment variable while the object lives; the previous value
/// (or its absence) comes back when it goes. Not thread-safe, as setenv is
/// not: tests set the environment before they start threads that read it.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace kx::testing
