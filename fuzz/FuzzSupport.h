#pragma once

// Shared by the fuzz targets: each defines LLVMFuzzerTestOneInput and
// checks what must hold for every input. A violation aborts, so that
// libFuzzer (or the corpus replay under ctest) reports the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace kx::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

/// The input before its first NUL byte and the rest after it (empty when
/// there is none): two texts from one input.
inline std::pair<std::string, std::string> splitAtNul(const std::uint8_t* data, std::size_t size)
{
    const std::string_view all = text(data, size);
    const std::size_t nul = all.find('\0');
    if (nul == std::string_view::npos) {
        return {std::string(all), std::string()};
    }
    return {std::string(all.substr(0, nul)), std::string(all.substr(nul + 1))};
}

/// Reports a broken rule and aborts.
[[noreturn]] inline void violated(const char* rule, std::string_view detail = {})
{
    std::fprintf(stderr, "fuzz rule violated: %s\n%.*s\n", rule, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

#define KX_FUZZ_CHECK(condition, detail)                                                                              \
    do {                                                                                                              \
        if (!(condition)) {                                                                                           \
            ::kx::fuzz::violated(#condition, (detail));                                                               \
        }                                                                                                             \
    } while (false)

/// Takes bytes off the front of the input for choices.
class Bytes
{
public:
    Bytes(const std::uint8_t* data, std::size_t size)
        : m_data(data), m_size(size)
    {
    }

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }

    std::uint8_t byte()
    {
        if (m_size == 0) {
            return 0;
        }
        --m_size;
        return *m_data++;
    }

    unsigned short word() { return static_cast<unsigned short>(byte() | (byte() << 8)); }

    /// Up to `count` bytes.
    std::basic_string_view<std::uint8_t> take(std::size_t count)
    {
        count = count < m_size ? count : m_size;
        const std::basic_string_view<std::uint8_t> part(m_data, count);
        m_data += count;
        m_size -= count;
        return part;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

} // namespace kx::fuzz
