/*
 * Keeps operating hours and cycles packed in one unsigned value, hours in the bits of kHoursMask
 * and cycles shifted up by kCyclesShift. Each setter replaces its own part and keeps the other;
 * counting up and parsing go through the setters, so a full counter never carries into its
 * neighbour.
 */
#include "kxeepromdata2/types/OpHours.h"

#include "kxeepromdata2/helper/StringHelper.h"

#include <stdexcept>

namespace kxeepromdata2::types {

namespace {
constexpr unsigned int kCyclesMask = 0x3FFF;
}

unsigned int OpHours::getValue(unsigned int hours, unsigned short cycles)
{
    return (hours & kHoursMask) | (static_cast<unsigned int>(cycles) << kCyclesShift);
}

void OpHours::setHours(unsigned int hours)
{
    m_value = (m_value & ~kHoursMask) | (hours & kHoursMask);
}

void OpHours::setCycles(unsigned int cycles)
{
    m_value = (m_value & kHoursMask) | ((cycles & kCyclesMask) << kCyclesShift);
}

void OpHours::addOneHour()
{
    setHours(hours() == kHoursMask ? 0 : hours() + 1);
}

// After 16383 (0x3FFF) the cycles restart at 0 and the hours stay unchanged.
void OpHours::addOneCylce()
{
    setCycles(cycles() == kCyclesMask ? 0 : cycles() + 1);
}

std::string OpHours::toString() const
{
    return std::to_string(hours()) + "/" + std::to_string(cycles());
}

void OpHours::fromString(const std::string& text)
{
    const auto slash = text.find('/');
    if (slash == std::string::npos) {
        throw std::invalid_argument("invalid format '" + text + "' expected: hours/cycles");
    }
    const auto nextSlash = text.find('/', slash + 1);
    // Cycles end at a second slash, so "12/3/4" gives 12 hours and 3 cycles.
    const std::string cyclesText =
        text.substr(slash + 1, nextSlash == std::string::npos ? std::string::npos : nextSlash - slash - 1);
    setHours(static_cast<unsigned int>(helper::strToUl(text.substr(0, slash))));
    setCycles(static_cast<unsigned short>(helper::strToUl(cyclesText)));
}

} // namespace kxeepromdata2::types
