#pragma once

#include "kxeepromdata2/converter/BinaryTypeConverter.h"
#include "kxeepromdata2/types/Base.h"

namespace kxeepromdata2::types {

namespace detail {
struct DateMapping
{
    struct Day
    {
        static constexpr unsigned int shift = 0;
        static constexpr unsigned int bits = 5;
    };
    struct Month
    {
        static constexpr unsigned int shift = 5;
        static constexpr unsigned int bits = 4;
    };
    struct Year
    {
        static constexpr unsigned int shift = 9;
        static constexpr unsigned int bits = 7;
    };
};
} // namespace detail

/// A date in 16 bits: day in bits 0-4, month in 5-8, year - 1980 in 9-15.
/// Text form "yyyy-mm-dd"; the day is not checked against the month.
class Date : public Base<converter::BinaryTypeConverter<unsigned short, detail::DateMapping>>
{
public:
    static constexpr unsigned int kFirstYear = 1980;
    static constexpr unsigned int kLastYear = 2107;

    Date() = default;
    explicit Date(unsigned short stored);
    /// Parts out of range stay 0 (no error).
    Date(unsigned int day, unsigned int month, unsigned int year);

    Date& operator=(unsigned short stored);

    unsigned int day() const;
    unsigned int month() const;
    unsigned int year() const;

    /// Each sets its part and returns true inside its range (day 1-31,
    /// month 1-12, year 1980-2107); outside it changes nothing, false.
    bool setDay(unsigned int day);
    bool setMonth(unsigned int month);
    bool setYear(unsigned int year);

    /// "2021-01-05"; a stored 0 gives "1980-00-00".
    std::string toString() const override;
    /// Accepts "yyyy-m-d" with one or two digits for month and day. Sets
    /// year, month and day in that order: when a later part is out of range
    /// the earlier ones stay changed. std::invalid_argument on failure.
    void fromString(const std::string& text) override;

private:
    template <typename Field>
    bool _setDateValue(unsigned int minimum, unsigned int maximum, unsigned int value, unsigned int offset = 0);
};

} // namespace kxeepromdata2::types
