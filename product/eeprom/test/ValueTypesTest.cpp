// Stored encodings, text forms, ranges and messages of the EEPROM value types.

#include <kxeepromdata2/helper/ByteList.h>
#include <kxeepromdata2/helper/StringHelper.h>
#include <kxeepromdata2/types/Date.h>
#include <kxeepromdata2/types/OpHours.h>
#include <kxeepromdata2/types/Pair.h>
#include <kxeepromdata2/types/Serialnumber.h>
#include <kxeepromdata2/types/Servicecode.h>
#include <kxeepromdata2/types/Variant.h>

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <optional>
#include <sstream>

using namespace kxeepromdata2;
using namespace kxeepromdata2::types;

namespace {

/// Runs `call` and checks the exception type by name and its message; an
/// empty `type` expects no exception.
void expectOutcome(const std::function<void()>& call, const std::string& type, const std::string& message)
{
    // The two caught types are siblings under std::logic_error, so the order of the handlers does
    // not matter. An exception of another type leaves this function and fails the calling test.
    // When the call returns normally, the expected message is not looked at.
    try {
        call();
        EXPECT_EQ(type, "") << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(type, "invalid_argument");
        EXPECT_EQ(e.what(), message);
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(type, "out_of_range");
        EXPECT_EQ(e.what(), message);
    }
}

} // namespace

TEST(StrToUl, ReadsTheLeadingNumberLikeStrtoulOnTheTarget)
{
    struct Case
    {
        std::string text;
        unsigned long value;
        std::string type;
        std::string message;
    };
    // The limits are those of a 32-bit long, whatever the width on the host. Values from
    // 2147483648 to 4294967295 count as negative; -1 wraps to 4294967295 and gets the same
    // message. From 4294967296 on, with either sign, the number no longer fits and the message is
    // "stoul". Leading white space is skipped and reading stops at the first non-digit, so "
    // 42abc" gives 42.
    const Case cases[] = {
        {" 42abc", 42, "", ""},
        {"\t\n 9", 9, "", ""},
        {"+7", 7, "", ""},
        {"-0", 0, "", ""},
        {"2147483647", 2147483647ul, "", ""},
        {"-1", 0, "out_of_range", "value must be positive!"},
        {"2147483648", 0, "out_of_range", "value must be positive!"},
        {"4294967295", 0, "out_of_range", "value must be positive!"},
        {"4294967296", 0, "out_of_range", "stoul"},
        {"-4294967296", 0, "out_of_range", "stoul"},
        {"abc", 0, "invalid_argument", "conversion error from string to unsigned type!"},
        {"", 0, "invalid_argument", "conversion error from string to unsigned type!"},
        {" -", 0, "invalid_argument", "conversion error from string to unsigned type!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        // A throwing call never reaches the assignment, so the failing cases list 0 as their
        // value; the exception type tells them apart from "-0", which really yields 0.
        unsigned long value = 0;
        expectOutcome([&] { value = helper::strToUl(c.text); }, c.type, c.message);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(helper::toStringWithWidth(7, 3), "007");
    // The width is a minimum: shorter numbers get leading zeros, longer ones keep all their
    // digits.
    EXPECT_EQ(helper::toStringWithWidth(12345, 2), "12345");
    EXPECT_EQ(helper::toStringWithWidth(0, 0), "0");
}

TEST(ByteList, BracesAroundTwoDigitLowerCaseBytesAndTheStreamUntouched)
{
    struct Row
    {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    const std::vector<Row> rows{
        {{}, "{}"},
        {{0x06}, "{0x06}"},
        {{0x06, 0x57, 0xAB, 0x00, 0xFF}, "{0x06, 0x57, 0xab, 0x00, 0xff}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(helper::toByteList(row.bytes), row.text);
        std::ostringstream out;
        // The width of 3 is used up by the first number, giving "**1". The list must pad with its
        // own zeros despite the '*' fill, and must leave the base alone: 17 then still prints in
        // hexadecimal as 11.
        out << std::hex << std::setfill('*') << std::setw(3) << 1 << helper::ByteList{row.bytes} << 17;
        EXPECT_EQ(out.str(), "**1" + row.text + "11");
    }
}

TEST(Date, StoredValueAndTextForms)
{
    // The day sits in bits 0-4, the month in bits 5-8 and the years since 1980 from bit 9 up:
    // 0x5225 is 41, 1 and 5.
    const Date date(static_cast<unsigned short>(0x5225));
    EXPECT_EQ(date.day(), 5u);
    EXPECT_EQ(date.month(), 1u);
    EXPECT_EQ(date.year(), 2021u);
    EXPECT_EQ(date.toString(), "2021-01-05");
    // The stored value 0 is no calendar date, but it still has a text form: base year 1980 with
    // month and day 0.
    EXPECT_EQ(Date().toString(), "1980-00-00");
    // 2107 is the last year that fits, 1980 + 127 in seven bits.
    EXPECT_EQ(Date(31, 12, 2107).toString(), "2107-12-31");
    // A part out of range stays 0.
    EXPECT_EQ(Date(5, 13, 2021).toString(), "2021-00-05");

    struct Case
    {
        std::string text;
        unsigned short stored; // afterwards, starting from 0
        std::string message;
    };
    // Month and day may have one digit, the year needs four. Each part is checked against its own
    // range and not against the calendar, so February 31 is accepted and stored.
    const Case cases[] = {
        {"2021-1-5", 0x5225, ""},
        {"2021-01-05", 0x5225, ""},
        {"2021-02-31", static_cast<unsigned short>((41 << 9) | (2 << 5) | 31), ""},
        {"21-01-05", 0, "invalid date format '21-01-05 expected: 'yyyy-mm-dd'"},
        {"2021-01-05x", 0, "invalid date format '2021-01-05x expected: 'yyyy-mm-dd'"},
        {"2108-01-01", 0, "year value not in range!"},
        {"1979-01-01", 0, "year value not in range!"},
        // Year set before the month fails; year and month before the day.
        {"2021-13-05", static_cast<unsigned short>(41 << 9), "month value not in range!"},
        {"2021-12-0", static_cast<unsigned short>((41 << 9) | (12 << 5)), "day value not in range!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Date parsed;
        expectOutcome([&] { parsed.fromString(c.text); }, c.message.empty() ? "" : "invalid_argument", c.message);
        // Compared after failures too, since parsing writes year, month and day in turn and does
        // not undo the parts already set.
        EXPECT_EQ(parsed.value(), c.stored);
    }

    Date date2;
    // The setters report a bad value by returning false instead of throwing, and the stored value
    // stays as it was. Month 0 is refused although a default date contains it.
    EXPECT_FALSE(date2.setDay(32));
    EXPECT_FALSE(date2.setMonth(0));
    EXPECT_FALSE(date2.setYear(2108));
    EXPECT_EQ(date2.value(), 0);
    date2 = static_cast<unsigned short>(0x5225);
    // The new year fills all seven year bits; month and day must come through unchanged.
    EXPECT_TRUE(date2.setYear(2107));
    EXPECT_EQ(date2.toString(), "2107-01-05");
}

TEST(OpHours, HoursAndCyclesShareThirtyTwoBits)
{
    const OpHours hours(1234, 56);
    // Hours take the low 18 bits, cycles the upper 14.
    EXPECT_EQ(hours.value(), 1234u | (56u << 18));
    EXPECT_EQ(hours.toString(), "1234/56");
    EXPECT_EQ(OpHours(1, 0xFFFF).cycles(), 16383u); // cycles keep 14 bits

    // 262143 is 2^18 - 1, the largest hour count. A plain increment of the stored word would carry
    // into bit 18 and turn 5 cycles into 6; the count must wrap to 0 by itself.
    OpHours wrap(262143, 5);
    wrap.addOneHour();
    EXPECT_EQ(wrap.hours(), 0u);
    EXPECT_EQ(wrap.cycles(), 5u);
    // 16383 is the largest cycle count, and it wraps to 0 without touching the hours.
    OpHours cycles(7, 16383);
    cycles.addOneCylce();
    EXPECT_EQ(cycles.cycles(), 0u);
    EXPECT_EQ(cycles.hours(), 7u);
    cycles.setHours(300000);
    EXPECT_EQ(cycles.hours(), 300000u % 262144u);

    struct Case
    {
        std::string text;
        std::string expected; // toString afterwards, starting from 100/7
        std::string type;
        std::string message;
    };
    // Numbers too large are cut to their bits, not refused: 300000 - 262144 = 37856 and 20000 -
    // 16384 = 3616. Hours are stored before the cycles are read, so "12/" leaves 12/7, while "x/3"
    // fails earlier and changes nothing. In "1/2/3" the second number ends at the next slash.
    const Case cases[] = {
        {"1234/56", "1234/56", "", ""},
        {"300000/20000", "37856/3616", "", ""},
        {"1/2/3", "1/2", "", ""},
        {"5", "100/7", "invalid_argument", "invalid format '5' expected: hours/cycles"},
        {"12/", "12/7", "invalid_argument", "conversion error from string to unsigned type!"},
        {"x/3", "100/7", "invalid_argument", "conversion error from string to unsigned type!"},
        {"-1/3", "100/7", "out_of_range", "value must be positive!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both halves start out nonzero, so the text afterwards shows which of them a failed parse
        // has overwritten.
        OpHours value(100, 7);
        expectOutcome([&] { value.fromString(c.text); }, c.type, c.message);
        EXPECT_EQ(value.toString(), c.expected);
    }
}

TEST(Serialnumber, NewAndOlderStyle)
{
    struct Case
    {
        unsigned int stored;
        std::string text;
        unsigned int serialNumber;
        unsigned int variant;
    };
    // Values above 999999 carry a variant in their last two digits and the number in front of the
    // last three: 123456789 / 1000 = 123456 and 123456789 % 100 = 89. Smaller values are the
    // number itself, and 0xFFFFFFFF stands for no variant. The text is not padded to six digits,
    // except that 0 gives "000000".
    const Case cases[] = {
        {123456789, "123456/89", 123456, 89}, // the hundreds digit is shown nowhere
        {999999, "999999", 999999, 0xFFFFFFFF},
        {1000000, "1000/0", 1000, 0},
        {42, "42", 42, 0xFFFFFFFF},
        {0, "000000", 0, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const Serialnumber number(c.stored);
        EXPECT_EQ(number.toString(), c.text);
        EXPECT_EQ(number.serialNumber(), c.serialNumber);
        EXPECT_EQ(number.variant(), c.variant);
        // True for the values that are split into number and variant, from 1000000 up.
        EXPECT_EQ(isOldStyle(c.stored), c.stored > 999999);
    }
    expectOutcome([] { Serialnumber(1000000000); }, "invalid_argument", "serial number must be <= 999999999!");

    struct TextCase
    {
        std::string text;
        unsigned int stored; // afterwards, starting from 7
        std::string message;
    };
    // The length is checked before the digits: "abcdef" has six characters, passes that check and
    // fails in the conversion. Leading zeros count towards the length but are not kept, so
    // "000042" is stored as 42.
    const TextCase texts[] = {
        {"000042", 42, ""},
        {"123456789", 123456789, ""},
        {"12345", 7, "serial number has invalid length! 5 != 6|9"},
        {"1234567", 7, "serial number has invalid length! 7 != 6|9"},
        {"abcdef", 7, "conversion error from string to unsigned type!"},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.text);
        // Starts from a value that no text here produces, so a failed parse is seen to leave the
        // old number in place.
        Serialnumber number(7);
        expectOutcome([&] { number.fromString(c.text); }, c.message.empty() ? "" : "invalid_argument", c.message);
        EXPECT_EQ(number.value(), c.stored);
    }
}

TEST(Servicecode, CircularValueAndAction)
{
    struct Case
    {
        std::string text;
        unsigned short stored; // afterwards, starting from 0x4005 (5/1)
        std::string message;
    };
    // The circular number takes the low 14 bits and the action the bits above: 37/3 is (3 << 14) |
    // 37 = 0xC025. A circular number too large is cut, 20000 to 3616, whereas an action above 3 is
    // refused. The failing texts leave both parts as they were.
    const Case cases[] = {
        {"37/3", 0xC025, ""},
        {"20000/2", static_cast<unsigned short>(0x8000 | 3616), ""},
        {"37/4", 0x4005, "action must be between 0 and 3"},
        {"37", 0x4005, "invalid format '37' expected: circular/action"},
        {"x/2", 0x4005, "conversion error from string to unsigned type!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Servicecode<unsigned short> code(static_cast<unsigned short>(0x4005));
        expectOutcome([&] { code.fromString(c.text); }, c.message.empty() ? "" : "invalid_argument", c.message);
        EXPECT_EQ(code.value(), c.stored);
    }

    Servicecode<unsigned short> code(37, Action::AllLikeAction2And3);
    EXPECT_EQ(code.value(), 0xC025);
    EXPECT_EQ(code.toString(), "37/3");
    EXPECT_EQ(Servicecode<unsigned short>(20000, Action::ServiceCircular).circular(), 3616u);
    // Each setter replaces its own part of the word and must keep the other: action 3 survives
    // here, circular 12 survives the next change.
    code.setCircular(12);
    EXPECT_EQ(code.toString(), "12/3");
    code.setAction(Action::PartiallyExecuted);
    EXPECT_EQ(code.toString(), "12/1");
    EXPECT_EQ(getCircularValue<unsigned short>(0xC025), 37);
    EXPECT_EQ(getActionValue<unsigned short>(0xC025), 3);

    // The 32-bit code keeps every action bit above bit 13.
    const Servicecode<unsigned int> wide((5u << 14) | 7u);
    // Cut to two bits, action 5 would read as 1 and the text would be "7/1".
    EXPECT_EQ(wide.toString(), "7/5");

    std::ostringstream names;
    names << Action::ServiceCircular << ',' << Action::PartiallyExecuted << ',' << Action::AllLikeAction2 << ','
          << Action::AllLikeAction2And3 << ',' << static_cast<Action>(5) << ',';
    // An action without a name writes nothing, which leaves the two commas at the end next to each
    // other.
    EXPECT_EQ(names.str(), "ServiceCircular,PartiallyExecuted,AllLikeAction2,AllLikeAction2And3,,");
}

TEST(Variant, TwoDigitsUpTo99)
{
    EXPECT_EQ(Variant(7).toString(), "07");
    EXPECT_EQ(Variant(99).toString(), "99");
    expectOutcome([] { Variant(100); }, "invalid_argument", "variant must be <= 99!");
    // The check hands the accepted value back.
    EXPECT_EQ(checkValue(99), 99u);

    Variant variant(5);
    variant.fromString("42");
    EXPECT_EQ(variant.value(), 42);
    expectOutcome([&] { variant.fromString("100"); }, "invalid_argument", "variant must be <= 99!");
    // The range is checked before the value is stored, so the refused 100 leaves 42 in place.
    EXPECT_EQ(variant.value(), 42);
}

TEST(Pair, DecimalHalvesWithFixedDigitCounts)
{
    using PartNumber = Pair<unsigned int, 10000u>;
    using Index = Pair<unsigned short, 100u>;

    // The second template argument is the divisor between the halves: 12345678 / 10000 = 1234 and
    // 12345678 % 10000 = 5678. It also sets the digits per half, four for 10000 and two for 100,
    // and the largest value, divisor * divisor - 1. Both halves are padded, so 5 becomes
    // "0000.0005".
    EXPECT_EQ(PartNumber(12345678).toString(), "1234.5678");
    EXPECT_EQ(PartNumber(5).toString(), "0000.0005");
    EXPECT_EQ(PartNumber(1234, 5678).value(), 12345678u);
    EXPECT_EQ(Index(static_cast<unsigned short>(1234)).toString(), "12.34");
    EXPECT_EQ(Index(static_cast<unsigned short>(12), static_cast<unsigned short>(34)).value(), 1234);
    EXPECT_EQ(PartNumber(12345678).first(), 1234u);
    EXPECT_EQ(PartNumber(12345678).second(), 5678u);
    EXPECT_EQ(PartNumber().digitCount(), 4u);
    EXPECT_EQ(Index().maximum(), 9999);
    expectOutcome([] { PartNumber(100000000); }, "invalid_argument", "value '100000000' must be <= 99999999");
    expectOutcome([] { Index(static_cast<unsigned short>(10000)); }, "invalid_argument",
                  "value '10000' must be <= 9999");

    struct Case
    {
        std::string text;
        unsigned int stored; // afterwards, starting from 1
        std::string message;
    };
    // For four digits per half the text must have nine characters and contain a "."; "123456789"
    // has the length but no point. The digits are then read as one number without the point, which
    // is why "12.345678" gives the same value as "1234.5678".
    const Case cases[] = {
        {"1234.5678", 12345678, ""},
        {"12.345678", 12345678, ""}, // the length is checked, not the place of the "."
        {"1234.567", 1, "invalid format! format must be 'x.x' with count of x == 4"},
        {"123456789", 1, "invalid format! format must be 'x.x' with count of x == 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PartNumber number(1);
        expectOutcome([&] { number.fromString(c.text); }, c.message.empty() ? "" : "invalid_argument", c.message);
        EXPECT_EQ(number.value(), c.stored);
    }
    Index index;
    index.fromString("01.02");
    // Leading zeros do not switch to octal: 1 * 100 + 2 = 102.
    EXPECT_EQ(index.value(), 102);
    // Parsing does not pad short halves: "1.2" has three characters where two digits per half need
    // five.
    expectOutcome([&] { index.fromString("1.2"); }, "invalid_argument",
                  "invalid format! format must be 'x.x' with count of x == 2");
}
