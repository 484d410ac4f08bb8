/*
 * Looks up fixed fan speeds in a constant table. The constructor turns the frequency range into a
 * row index once, and each getter then reads its own column of that row through one shared
 * accessor. Nothing changes after construction.
 */
#include "unit/fans/FanSpeeds.h"

#include <array>
#include <cstdint>
#include <string>

#include "BusinessLog.h"
#include "helper/Texts.h"

namespace businesslogic::vtx {

namespace {

// The table's columns, in the order of a row.
enum Column : unsigned int
{
    // Enumerators are used directly as array indexes, so their order must match the values in each
    // table row.
    calOrSelfTest,
    fanWarning,
    mode1From65,
    mode1From45To64,
    mode1Below45,
    mode2From65,
    mode2From60To64,
    mode2From40To43,
    mode2Below40,
    openInterlock,
    // Stays last: its value, 10, is the number of columns and sets the row length.
    columns,
};

// Rows: default, AB, CDE, FG.
constexpr std::array<std::array<std::uint32_t, columns>, 4> kSpeeds{{
    {0, 100, 100, 100, 100, 100, 100, 0, 0, 0},
    {100, 100, 100, 100, 100, 100, 100, 0, 0, 0},
    {80, 100, 100, 80, 80, 100, 100, 0, 0, 0},
    {80, 100, 100, 80, 80, 100, 100, 0, 0, 0},
}};

unsigned int rowOf(FanSpeeds::FreqRange range)
{
    using FreqRange = FanSpeeds::FreqRange;
    // The returned numbers must follow the row order of the table; a range without a case shares
    // row 0.
    switch (range) {
    case FreqRange::AB: return 1;
    case FreqRange::CDE: return 2;
    case FreqRange::FG: return 3;
    default: return 0;
    }
}

} // namespace

FanSpeeds::FanSpeeds(FreqRange range) : m_range(range), m_row(rowOf(range))
{
    // Row 0 is returned for no range with a row of its own, so it also serves as the mark for a
    // missing one.
    if (m_row == 0) {
        std::string const rangeText = fixedText<FreqRange, 3>(m_range);
        KX_BL_LOG(error, "FanSpeeds FanSpeeds fan speeds are not defined for current frequency range ("
                             << rangeText << ") - using default values");
    }
}

unsigned int FanSpeeds::_value(unsigned int column) const
{
    // There is no bounds check: the row is 0 to 3 and the callers pass column enumerators. For
    // CDE, row 2 and column mode1From45To64 (3) give 80.
    return kSpeeds[m_row][column];
}

unsigned int FanSpeeds::BiasCurrentCalibrationOrSystemSelfTest() const
{
    return _value(calOrSelfTest);
}

unsigned int FanSpeeds::FanWarning() const
{
    return _value(fanWarning);
}

unsigned int FanSpeeds::Mode1Between45And64Degree() const
{
    return _value(mode1From45To64);
}

unsigned int FanSpeeds::Mode1LowerThan45Degree() const
{
    return _value(mode1Below45);
}

unsigned int FanSpeeds::Mode1HigherThan65Degree() const
{
    return _value(mode1From65);
}

unsigned int FanSpeeds::Mode2Between40And43Degree() const
{
    return _value(mode2From40To43);
}

unsigned int FanSpeeds::Mode2Between60And64Degree() const
{
    return _value(mode2From60To64);
}

unsigned int FanSpeeds::Mode2LowerThan40Degree() const
{
    return _value(mode2Below40);
}

unsigned int FanSpeeds::Mode2HigherThan65Degree() const
{
    return _value(mode2From65);
}

unsigned int FanSpeeds::OpenInterlock() const
{
    return _value(openInterlock);
}

} // namespace businesslogic::vtx
