/*
 * Flattens two optional board readings into one temperature list and turns bias set points into
 * log text. A missing reading adds no entries, so the averages and maxima taken from the list are
 * not distorted by placeholders.
 */
#include "unit/hw/amps/ToCheckTmpl.h"

#include <ios>
#include <sstream>

namespace businesslogic::vtx {

std::vector<double> getTempsAsVector(
    std::optional<tarvel::vop::vtx::structs::fg::MainAmpTemperature> const& temps,
    std::optional<tarvel::vop::vtx::structs::fg::MainAmpTransistors> const& transistors)
{
    std::vector<double> values;
    if (temps) {
        values.insert(values.end(), temps->pixi.begin(), temps->pixi.end());
    }
    if (transistors) {
        for (auto const& transistor : transistors->pas) {
            values.push_back(transistor.temperature);
        }
        values.push_back(transistors->drv.temperature);
    }
    return values;
}

namespace {

/// A stream as the value texts use it: bool-alpha, fixed, three decimals
/// (integers print unchanged).
std::ostringstream fixedStream()
{
    // A new stream for every text, so no format flags carry over from one value to the next.
    std::ostringstream os;
    os.precision(3);
    os << std::fixed << std::boolalpha;
    return os;
}

} // namespace

template <>
std::string toStringFixed<std::array<unsigned long long, 6>, 3, true>(std::array<unsigned long long, 6> const& values)
{
    std::ostringstream os = fixedStream();
    os << "{";
    // Empty before the first value and a comma from then on, so the list gets neither a leading
    // nor a trailing one.
    char const* separator = "";
    for (unsigned long long value : values) {
        os << separator << value;
        separator = ", ";
    }
    os << "}";
    return os.str();
}

template <>
std::string toStringFixed<tarvel::vop::vtx::structs::fg::MainAmpDrivers, 3, true>(
    tarvel::vop::vtx::structs::fg::MainAmpDrivers const& drivers)
{
    // The set points are integers, so the three decimals of the stream do not show: 4000 prints as
    // 4000.
    std::ostringstream os = fixedStream();
    os << "drv: " << drivers.drv << " - " << "preDrv: " << drivers.preDrv;
    return os.str();
}

} // namespace businesslogic::vtx
