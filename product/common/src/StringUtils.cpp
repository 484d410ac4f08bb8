/*
 * Turns values into readable text and parses text back into numbers. The formatting half consists
 * of helpers that keep no state and return new strings, including padding, joining and trimming by
 * regular expression. The stringToBinary functions pass the text to a std::sto* call, turn its
 * exceptions into a logged false, and have checkSizes refuse text that was not consumed to its
 * end. The destination can already be written when that last check fails, so a caller that gets
 * false must not rely on it being unchanged.
 */
#include "businesslogic/vtx/StringUtils.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <iomanip>
#include <limits>
#include <regex>
#include <stdexcept>

#include "LogTag.h"
#include "tarvel/system/Log.h"

namespace businesslogic::vtx {

using detail::logTag;

std::string yesNoStr(bool value)
{
    return value ? "yes" : "no";
}

std::string onOffStr(bool value)
{
    return value ? "on" : "off";
}

std::string openClosedStr(bool value)
{
    return value ? "open" : "closed";
}

std::string lowHighStr(bool value)
{
    return value ? "low" : "high";
}

std::string okNotOkStr(bool value)
{
    return value ? "ok" : "not ok";
}

std::string errorNoErrorStr(bool value)
{
    return value ? "error" : "no error";
}

std::string valueAndOkNotOkStr(bool value)
{
    return valueAndName<bool, 3>(value, okNotOkStr(value));
}

std::string valueAndErrorNoErrorStr(bool value)
{
    return valueAndName<bool, 3>(value, errorNoErrorStr(value));
}

std::string textAndSupplement(std::string const& text, std::string const& supplement)
{
    return text + "(" + supplement + ")";
}

std::string dottedNumber(unsigned int n)
{
    return "." + std::to_string(n);
}

std::string dottedNumbers(unsigned int a, unsigned int b)
{
    // Each number brings its own leading dot: 1 and 2 give ".1.2".
    return dottedNumber(a) + dottedNumber(b);
}

std::string quote(char const* text)
{
    if (text == nullptr) {
        // Left without quotes, so a null pointer reads differently from the text "null".
        return "null";
    }
    return std::string("\"") + text + "\"";
}

std::string unquote(std::string const& text)
{
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing one. Only the outermost pair is taken off.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

std::string unquote(char const* text)
{
    // Tested before a std::string is built, because building one from a null pointer is undefined.
    if (text == nullptr) {
        return "null";
    }
    return unquote(std::string(text));
}

std::string wattStr(unsigned int watts)
{
    return toStringFixed<unsigned int, 3, true>(watts) + "W";
}

std::string kHzStr(unsigned int kHz)
{
    return toStringFixed<unsigned int, 3, true>(kHz) + "kHz";
}

// --- String ---------------------------------------------------------------

bool String::EndsWith(std::string const& text, std::string const& suffix)
{
    // The length test comes first because the subtraction would wrap around for a suffix longer
    // than the text. An empty suffix matches every text.
    return suffix.size() <= text.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string String::ToLower(std::string const& text)
{
    std::string result(text);
    for (char& c : result) {
        // std::tolower is defined only for unsigned char values and EOF, so a char that is
        // negative where char is signed must be cast first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

std::string String::ToUpper(std::string const& text)
{
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

std::string String::Envelop(std::string const& text, std::string const& envelope, bool keepBare)
{
    // The same envelope goes on both ends, so a bracket is not mirrored: "a" with "(" gives "(a(".
    return keepBare ? text : envelope + text + envelope;
}

std::string String::Replace(std::string const& text, std::string const& from, std::string const& to)
{
    // An empty search text is found at every position, so the loop below would go on without end.
    if (from.empty()) {
        return text;
    }
    std::string result(text);
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: "a" by "aa" in "aba" gives "aabaa".
    for (std::size_t pos = result.find(from); pos != std::string::npos;
         pos = result.find(from, pos + to.size())) {
        result.replace(pos, from.size(), to);
    }
    return result;
}

std::string String::Join(std::vector<std::string> const& items, std::string const& separator)
{
    std::string result;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator goes in front of each item but the first, so none trails and an empty list
        // gives an empty string.
        if (i != 0) {
            result += separator;
        }
        result += items[i];
    }
    return result;
}

std::string String::ToString(bool value)
{
    return value ? "true" : "false";
}

std::string String::ToString(double value, unsigned int decimals, unsigned int width, char fill)
{
    // The caller's width counts the digits before the decimal point; the point and the decimals
    // are added here. -2.5 with one decimal, width 3 and fill '0' gets width 5 and gives "-002.5".
    if (decimals != 0) {
        width += decimals + 1;
    }
    std::ostringstream os;
    // The minus is written apart from the padded magnitude, because a fill of '0' would otherwise
    // land in front of it, as in "0-2.5".
    if (value < 0) {
        os << '-';
    }
    os << std::fixed << std::setprecision(static_cast<int>(decimals)) << std::setw(static_cast<int>(width))
       << std::setfill(fill) << std::fabs(value);
    return os.str();
}

std::string String::ToString(int const& value, unsigned int width, char fill)
{
    if (value == INT_MIN) {
        // Its magnitude has no int; the text is fixed whatever the width.
        return "-2147483648";
    }
    std::ostringstream os;
    if (value < 0) {
        os << '-';
    }
    // The sign does not count toward the width: -7 with width 3 and fill '0' gives "-007".
    // Negating cannot overflow here, since INT_MIN has already returned.
    os << std::setw(static_cast<int>(width)) << std::setfill(fill) << (value < 0 ? -value : value);
    return os.str();
}

std::string String::ToHex(unsigned int value, unsigned int width, bool prefix, char fill)
{
    std::ostringstream os;
    if (prefix) {
        os << "0x";
    }
    // setw applies to the next output alone, so the width covers the digits but not the prefix:
    // 0x1f with width 4, prefix and fill '0' gives "0x001f".
    os << std::hex << std::setw(static_cast<int>(width)) << std::setfill(fill) << value;
    return os.str();
}

int String::ToInt(std::string const& text, int defaultValue, std::string const& context, bool quiet,
                  std::function<void(std::string const&)> onError, bool rethrow)
{
    try {
        // std::stoi stops at the first character that does not fit, so "12ab" gives 12 without an
        // error. Unlike the stringToBinary functions, nothing checks the rest of the text.
        return std::stoi(text);
    } catch (std::logic_error const&) {
        // Text without a number and numbers outside int both arrive here. quiet silences the log
        // alone; onError still gets the text, and it runs before the rethrow.
        if (!quiet) {
            TARVEL_LOG(error, logTag,
                       context << (context.empty() ? "" : ": ")
                               << "Exception occurred during converting string (" << text
                               << ") to integer value");
        }
        if (onError) {
            onError(text);
        }
        if (rethrow) {
            throw;
        }
        return defaultValue;
    }
}

namespace {

// Matches the whole text up to its first zero byte, as the C-string
// interface of std::regex_match does.
std::string trimWith(std::string const& text, std::string const& expression, std::size_t group)
{
    // An invalid pattern makes this constructor throw std::regex_error, which goes on to the
    // caller.
    std::regex const re(expression, std::regex::ECMAScript);
    std::cmatch match;
    // The expression has to cover the whole text, or the text comes back unchanged. A '.' does not
    // match a line break, so text with one inside the kept part is not trimmed.
    if (std::regex_match(text.c_str(), match, re)) {
        return match[group].str();
    }
    return text;
}

std::string orBlanks(std::string const& pattern)
{
    return pattern.empty() ? std::string(R"(\s*)") : pattern;
}

} // namespace

std::string String::TrimBegin(std::string const& text, std::string const& pattern)
{
    // Group 2 is what follows the pattern. A capturing group inside the caller's pattern would
    // take that number, so such a pattern needs (?:...) instead.
    return trimWith(text, "(" + orBlanks(pattern) + ")(.*)", 2);
}

std::string String::TrimEnd(std::string const& text, std::string const& pattern)
{
    // The kept part must end in a non-blank character, so text of blanks alone does not match and
    // comes back unchanged.
    return trimWith(text, R"((.*\S)()" + orBlanks(pattern) + ")", 1);
}

std::string String::TrimEndS(std::string const& text, std::string const& pattern)
{
    // Unlike in TrimEnd, blanks in front of a given pattern go as well: "12 ms" with the pattern
    // "ms" gives "12".
    return trimWith(text, R"((.*\S)(\s*)" + pattern + ")", 1);
}

std::string String::Trim(std::string const& text, std::string const& pattern)
{
    // Text of blanks alone passes TrimEnd unchanged; with the default pattern TrimBegin then
    // empties it.
    return TrimBegin(TrimEnd(text, pattern), pattern);
}

// --- Parsing ----------------------------------------------------------------

bool checkSizes(std::string const& text, unsigned int size)
{
    // size is the number of characters a conversion consumed, so a difference means that something
    // trails the number: "12x" consumes 2 of 3 and is refused.
    if (size == text.size()) {
        return true;
    }
    TARVEL_LOG(debug, logTag,
               "Size from string and output does not fit! size of '" << text << "' " << text.size()
                                                                     << " != hex size " << size);
    return false;
}

namespace {

// One conversion: false when it threw (logged), else the value and the
// count of characters it consumed.
template <typename T>
bool convertInteger(std::string const& text, T& value, std::size_t& consumed, int base,
                    T (*convert)(std::string const&, std::size_t*, int))
{
    try {
        // When this throws, value keeps what it held.
        value = convert(text, &consumed, base);
        return true;
    } catch (std::logic_error const& e) {
        TARVEL_LOG(debug, logTag, "Got exception from StringToInteger " << e.what());
        return false;
    }
}

long toLong(std::string const& text, std::size_t* consumed, int base)
{
    // Gives convertInteger a single function to point at, as std::stol is overloaded for wide
    // strings. The three functions below do the same for their types.
    return std::stol(text, consumed, base);
}

long long toLongLong(std::string const& text, std::size_t* consumed, int base)
{
    return std::stoll(text, consumed, base);
}

unsigned long toULong(std::string const& text, std::size_t* consumed, int base)
{
    return std::stoul(text, consumed, base);
}

unsigned long long toULongLong(std::string const& text, std::size_t* consumed, int base)
{
    return std::stoull(text, consumed, base);
}

void logOutOfRange(std::string const& text, char const* type)
{
    TARVEL_LOG(debug, logTag, "Got exception from StringToInteger " << text << " out of " << type << " range");
}

bool negativeText(std::string const& text)
{
    // Skips leading blanks as std::stoul does, so the sign is looked for in the same place.
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            return c == '-';
        }
    }
    return false;
}

} // namespace

template <typename T>
bool StringToInteger(std::string const& text, T& value, int base,
                     T (*convert)(std::string const&, std::size_t*, int))
{
    std::size_t consumed = 0;
    T converted{};
    if (!convertInteger(text, converted, consumed, base, convert)) {
        return false;
    }
    // Written before the length check: "12x" sets value to 12 and still returns false.
    value = converted;
    return checkSizes(text, static_cast<unsigned int>(consumed));
}

// The template's body is in this source file, so other translation units can link only against the
// types instantiated here.
template bool StringToInteger<long>(std::string const&, long&, int,
                                    long (*)(std::string const&, std::size_t*, int));
template bool StringToInteger<long long>(std::string const&, long long&, int,
                                         long long (*)(std::string const&, std::size_t*, int));
template bool StringToInteger<unsigned long>(
    std::string const&, unsigned long&, int, unsigned long (*)(std::string const&, std::size_t*, int));
template bool StringToInteger<unsigned long long>(
    std::string const&, unsigned long long&, int,
    unsigned long long (*)(std::string const&, std::size_t*, int));

bool stringToBinary(std::string const& text, double& value)
{
    try {
        std::size_t consumed = 0;
        value = std::stod(text, &consumed);
        // Refuses "inf" and "nan", which std::stod accepts, and subnormal numbers. Zero does not
        // count as normal either, hence its own exemption.
        if (!std::isfinite(value) || (value != 0.0 && !std::isnormal(value))) {
            return false;
        }
        return checkSizes(text, static_cast<unsigned int>(consumed));
    } catch (std::logic_error const& e) {
        TARVEL_LOG(debug, logTag, "Got exception from stringToBinary " << e.what());
        return false;
    }
}

// long is 32 bits on the target but 64 on a PC; the range of the
// destination is checked here so that both answer alike instead of the PC
// silently cutting the number.
bool stringToBinary(std::string const& text, int& value, int base)
{
    std::size_t consumed = 0;
    long converted = 0;
    if (!convertInteger<long>(text, converted, consumed, base, toLong)) {
        return false;
    }
    // Checked before the cast, so value keeps its old content when the number does not fit.
    if (converted < std::numeric_limits<int>::min() || converted > std::numeric_limits<int>::max()) {
        logOutOfRange(text, "int");
        return false;
    }
    value = static_cast<int>(converted);
    return checkSizes(text, static_cast<unsigned int>(consumed));
}

bool stringToBinary(std::string const& text, long long& value, int base)
{
    return StringToInteger<long long>(text, value, base, toLongLong);
}

// As for int: strtoul wraps a negative number in the width of unsigned long,
// so the magnitude is checked against 32 bits and wrapped in 32 bits.
bool stringToBinary(std::string const& text, unsigned int& value, int base)
{
    std::size_t consumed = 0;
    unsigned long converted = 0;
    if (!convertInteger<unsigned long>(text, converted, consumed, base, toULong)) {
        return false;
    }
    // std::stoul returns a negative number wrapped around; subtracting that from 0 gets the
    // magnitude back. With a 64-bit unsigned long, "-1" arrives as 2^64 - 1, has magnitude 1,
    // passes and ends as 4294967295, while "4294967296" is refused.
    unsigned long const magnitude = negativeText(text) ? 0UL - converted : converted;
    if (magnitude > std::numeric_limits<unsigned int>::max()) {
        logOutOfRange(text, "unsigned int");
        return false;
    }
    value = static_cast<unsigned int>(converted); // keeps the low 32 bits: the wrap of a minus
    return checkSizes(text, static_cast<unsigned int>(consumed));
}

bool stringToBinary(std::string const& text, unsigned long long& value, int base)
{
    return StringToInteger<unsigned long long>(text, value, base, toULongLong);
}

bool stringToBinary(std::string const& text, bool& value, int base)
{
    unsigned int number = 0;
    // A larger number such as "2" is refused without a log record, and value stays untouched on
    // every refusal.
    if (!stringToBinary(text, number, base) || number > 1) {
        return false;
    }
    value = number == 1;
    return true;
}

} // namespace businesslogic::vtx
