#include "tarvel/system/Signals.h"

#include <charconv>
#include <locale>
#include <sstream>
#include <string_view>

namespace tarvel::system::signals {

namespace detail {

namespace {

// Fixed notation with `precision` decimals, as the classic-locale stream
// prints it. to_chars gives the same correctly rounded digits without a
// locale or an allocation; very long texts fall back to the stream.
class FixedText
{
public:
    FixedText(double value, int precision)
    {
        if (precision >= 0 && precision <= MaxFastPrecision) {
            const auto result = std::to_chars(m_buffer, m_buffer + sizeof(m_buffer), value,
                                              std::chars_format::fixed, precision);
            if (result.ec == std::errc()) {
                m_text = std::string_view(m_buffer, static_cast<std::size_t>(result.ptr - m_buffer));
                return;
            }
        }
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream << std::fixed;
        stream.precision(precision);
        stream << value;
        m_fallback = stream.str();
        m_text = m_fallback;
    }

    std::string_view text() const { return m_text; }

private:
    static constexpr int MaxFastPrecision = 64;
    // The largest double has 309 integer digits; sign, point and decimals fit.
    char m_buffer[400];
    std::string m_fallback;
    std::string_view m_text;
};

} // namespace

bool is_equal(const double& a, const double& b, int precision)
{
    return FixedText(a, precision).text() == FixedText(b, precision).text();
}

} // namespace detail

template class Value<bool, AssignAlways>;
template class Value<bool, AssignOnlyOnChange<2>>;
template class Value<int, AssignAlways>;
template class Value<int, AssignOnlyOnChange<2>>;
template class Value<unsigned int, AssignAlways>;
template class Value<unsigned int, AssignOnlyOnChange<2>>;
template class Value<double, AssignAlways>;
template class Value<double, AssignOnlyOnChange<2>>;
template class Value<std::string, AssignAlways>;
template class Value<std::string, AssignOnlyOnChange<2>>;

} // namespace tarvel::system::signals
