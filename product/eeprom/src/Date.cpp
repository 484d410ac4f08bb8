/*
 * Keeps a date packed in 16 bits and converts it to and from text. The three-part constructor and
 * fromString() both go through the setters, which share one range check, while a raw stored value
 * is taken unchecked.
 */
#include "kxeepromdata2/types/Date.h"

#include "kxeepromdata2/helper/StringHelper.h"

#include <regex>
#include <stdexcept>

namespace kxeepromdata2::types {

using detail::DateMapping;

Date::Date(unsigned short stored) : Base(stored) {}

// Starts from 0, so a rejected day or month reads as 0 and a rejected year as 1980.
Date::Date(unsigned int day, unsigned int month, unsigned int year) : Base(0)
{
    setDay(day);
    setMonth(month);
    setYear(year);
}

Date& Date::operator=(unsigned short stored)
{
    m_value = stored;
    return *this;
}

unsigned int Date::day() const { return m_value.get<DateMapping::Day>(); }
unsigned int Date::month() const { return m_value.get<DateMapping::Month>(); }
unsigned int Date::year() const { return m_value.get<DateMapping::Year>() + kFirstYear; }

template <typename Field>
bool Date::_setDateValue(unsigned int minimum, unsigned int maximum, unsigned int value, unsigned int offset)
{
    if (value < minimum || value > maximum) {
        return false;
    }
    // The offset is subtracted only after the range check, so the unsigned result cannot wrap:
    // year 2021 is stored as 41.
    m_value.set<Field>(value - offset);
    return true;
}

bool Date::setDay(unsigned int day) { return _setDateValue<DateMapping::Day>(1, 31, day); }
bool Date::setMonth(unsigned int month) { return _setDateValue<DateMapping::Month>(1, 12, month); }
bool Date::setYear(unsigned int year) { return _setDateValue<DateMapping::Year>(kFirstYear, kLastYear, year, kFirstYear); }

std::string Date::toString() const
{
    return std::to_string(year()) + "-" + helper::toStringWithWidth(month(), 2) + "-" +
           helper::toStringWithWidth(day(), 2);
}

void Date::fromString(const std::string& text)
{
    // Limits each part to a few digits, so the std::stoul calls below can neither fail nor
    // overflow. It leaves the ranges to the setters: "2021-13-05" matches here and is rejected by
    // setMonth(), with the year already changed.
    static const std::regex format("[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?");
    if (!std::regex_match(text, format)) {
        throw std::invalid_argument("invalid date format '" + text + " expected: 'yyyy-mm-dd'");
    }
    const auto firstDash = text.find('-');
    const auto secondDash = text.find('-', firstDash + 1);
    const unsigned int year = std::stoul(text.substr(0, firstDash));
    const unsigned int month = std::stoul(text.substr(firstDash + 1, secondDash - firstDash - 1));
    const unsigned int day = std::stoul(text.substr(secondDash + 1));
    if (!setYear(year)) {
        throw std::invalid_argument("year value not in range!");
    }
    if (!setMonth(month)) {
        throw std::invalid_argument("month value not in range!");
    }
    if (!setDay(day)) {
        throw std::invalid_argument("day value not in range!");
    }
}

} // namespace kxeepromdata2::types
