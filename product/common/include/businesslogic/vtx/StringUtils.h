#pragma once

// The product's texts: fixed words for flags, composed value texts, number
// formats, regular-expression trimming and number parsing with a check that
// the whole text was a number. Everything here keeps no state and may run on
// any thread. Numbers are written in the classic "C" locale of the standard
// streams; texts are plain bytes, no character-set conversion anywhere.

#include <cstddef>
#include <functional>
#include <ios>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace businesslogic::vtx {

// Fixed texts of a flag: the text for true, then the one for false.
std::string yesNoStr(bool value);            // "yes" / "no"
std::string onOffStr(bool value);            // "on" / "off"
std::string openClosedStr(bool value);       // "open" / "closed"
std::string lowHighStr(bool value);          // "low" / "high"
std::string okNotOkStr(bool value);          // "ok" / "not ok"
std::string errorNoErrorStr(bool value);     // "error" / "no error"
std::string valueAndOkNotOkStr(bool value);  // "true(ok)" / "false(not ok)"
std::string valueAndErrorNoErrorStr(bool value); // "true(error)" / "false(no error)"

/// text + "(" + supplement + ")", without a blank.
std::string textAndSupplement(std::string const& text, std::string const& supplement);

/// "." and the decimal text of `n`: ".3".
std::string dottedNumber(unsigned int n);
/// dottedNumber(a) + dottedNumber(b): ".1.2".
std::string dottedNumbers(unsigned int a, unsigned int b);

/// The text between double quotes; "null" (no quotes) for a null pointer.
std::string quote(char const* text);
/// Drops one enclosing pair of double quotes (text of at least 2 characters
/// whose first and last are both '"'); other texts come back unchanged.
std::string unquote(std::string const& text);
/// As above; "null" for a null pointer.
std::string unquote(char const* text);

/// `value` written into a stream set to `Decimals` precision and textual
/// booleans, fixed notation when `Fixed`: a floating value with that many
/// decimals, an integer in plain decimal, a bool as "true" / "false".
template <typename T, int Decimals, bool Fixed>
std::string toStringFixed(T const& value)
{
    std::ostringstream os;
    os.precision(Decimals);
    if (Fixed) {
        os << std::fixed;
    }
    os << std::boolalpha << value;
    return os.str();
}

/// The value's text (as toStringFixed<T, Decimals, true>) with `name` in
/// parentheses: "true(ok)".
template <typename T, int Decimals>
std::string valueAndName(T const& value, std::string const& name)
{
    return textAndSupplement(toStringFixed<T, Decimals, true>(value), name);
}

/// All arguments written one after another without separators into one
/// stream with textual booleans (other stream settings at their defaults).
template <typename... Args>
std::string createStr(Args&&... args)
{
    std::ostringstream os;
    os << std::boolalpha;
    ((os << std::forward<Args>(args)), ...);
    return os.str();
}

/// A millisecond count and "ms" without a blank ("250ms"); a floating count
/// is rounded to a whole number.
template <typename T>
std::string milliSecondsStr(T const& count)
{
    std::ostringstream os;
    os.precision(0);
    os << std::fixed << count << "ms";
    return os.str();
}

/// Power in watts: "50W".
std::string wattStr(unsigned int watts);
/// Frequency in kilohertz: "100kHz".
std::string kHzStr(unsigned int kHz);

/// General string functions, called as String::Trim and so on.
class String
{
public:
    String() = delete;

    /// True when `text` ends with `suffix` (always for an empty suffix).
    static bool EndsWith(std::string const& text, std::string const& suffix);

    /// Each byte mapped by the C library's tolower / toupper ("C" locale:
    /// only A-Z and a-z change).
    static std::string ToLower(std::string const& text);
    static std::string ToUpper(std::string const& text);

    /// envelope + text + envelope, or `text` alone when `keepBare`.
    static std::string Envelop(std::string const& text, std::string const& envelope, bool keepBare);

    /// Every occurrence of `from` replaced by `to`, searching on after each
    /// inserted text (inserted text is never searched again); `text` comes
    /// back unchanged when `from` is empty.
    static std::string Replace(std::string const& text, std::string const& from, std::string const& to);

    /// The items with `separator` between neighbours; "" for no items.
    static std::string Join(std::vector<std::string> const& items, std::string const& separator);

    /// "true" / "false".
    static std::string ToString(bool value);

    /// Fixed notation with `decimals` decimals; `width` is the width of the
    /// integer part, padded on the left with `fill`; the sign of a negative
    /// value stands before the padding: (-1.5, 2, 3, '0') gives "-001.50".
    static std::string ToString(double value, unsigned int decimals, unsigned int width = 0,
                                char fill = ' ');

    /// Decimal, padded on the left with `fill` to `width`, the sign before the
    /// padding: (-5, 3, '0') gives "-005". The most negative int is always
    /// "-2147483648", whatever the width.
    static std::string ToString(int const& value, unsigned int width = 0, char fill = ' ');

    /// Lower-case hexadecimal padded on the left with `fill` to `width`,
    /// after "0x" when `prefix`: (255, 4, true, '0') gives "0x00ff".
    static std::string ToHex(unsigned int value, unsigned int width = 0, bool prefix = false,
                             char fill = '0');

    /// Converts like std::stoi (base 10, leading blanks skipped, anything
    /// after the digits ignored). When that fails (no digits, out of the int
    /// range): unless `quiet`, logs at error level "<context>: Exception
    /// occurred during converting string (<text>) to integer value" (no
    /// "<context>: " for an empty context); calls `onError` with the text
    /// when set; then rethrows (std::invalid_argument or std::out_of_range)
    /// when `rethrow`, else returns `defaultValue`.
    static int ToInt(std::string const& text, int defaultValue = 0, std::string const& context = {},
                     bool quiet = false, std::function<void(std::string const&)> onError = {},
                     bool rethrow = false);

    // Trimming with regular expressions. `pattern` is a fragment of an
    // ECMAScript expression (not a set of characters); "" stands for "\s*".
    // The expression must match the whole text up to its first zero byte,
    // else the text comes back unchanged. "." matches no line terminator, so
    // a text with a line feed in its body comes back unchanged. An invalid
    // fragment throws std::regex_error.

    /// "(<pattern>)(.*)": what follows the leading match.
    static std::string TrimBegin(std::string const& text, std::string const& pattern = {});
    /// "(.*\S)(<pattern>)": the text up to its last non-blank before the
    /// trailing match (a text of blanks only comes back unchanged).
    static std::string TrimEnd(std::string const& text, std::string const& pattern = {});
    /// "(.*\S)(\s*<pattern>)": as TrimEnd, also dropping blanks before the
    /// trailing match.
    static std::string TrimEndS(std::string const& text, std::string const& pattern = {});
    /// TrimBegin of TrimEnd, both with `pattern`.
    static std::string Trim(std::string const& text, std::string const& pattern = {});
};

// Parsing with a whole-text check. Each returns true only when the text was
// one number and nothing else (leading blanks allowed, trailing characters
// not). Unless the conversion itself fails, the value is written even when
// the answer is false ("12 " writes 12 and answers false). Failures are
// logged at debug level. The unsigned parsers accept a leading minus and
// wrap, as strtoul does ("-1" gives 4294967295). `base` as for std::stol:
// 0 detects "0x" and a leading "0", 16 accepts a "0x" prefix.

/// Finite, normal (or zero) values only: "1e400", "inf" and subnormal
/// values answer false.
bool stringToBinary(std::string const& text, double& value);
/// Out of the int range answers false and leaves `value` untouched.
bool stringToBinary(std::string const& text, int& value, int base = 10);
bool stringToBinary(std::string const& text, long long& value, int base = 10);
/// Out of the 32-bit range answers false and leaves `value` untouched.
bool stringToBinary(std::string const& text, unsigned int& value, int base = 10);
bool stringToBinary(std::string const& text, unsigned long long& value, int base = 10);
/// The unsigned int parse, then only 0 (false) and 1 (true) accepted.
bool stringToBinary(std::string const& text, bool& value, int base = 10);

/// The algorithm behind the integer parsers: converts with `convert`
/// (std::stol and its kin), writes the value and answers
/// checkSizes(text, characters consumed). A throwing conversion is logged
/// at debug level and answers false, `value` untouched. Instantiated for
/// long, long long, unsigned long and unsigned long long.
template <typename T>
bool StringToInteger(std::string const& text, T& value, int base,
                     T (*convert)(std::string const&, std::size_t*, int));

extern template bool StringToInteger<long>(std::string const&, long&, int,
                                           long (*)(std::string const&, std::size_t*, int));
extern template bool StringToInteger<long long>(
    std::string const&, long long&, int, long long (*)(std::string const&, std::size_t*, int));
extern template bool StringToInteger<unsigned long>(
    std::string const&, unsigned long&, int,
    unsigned long (*)(std::string const&, std::size_t*, int));
extern template bool StringToInteger<unsigned long long>(
    std::string const&, unsigned long long&, int,
    unsigned long long (*)(std::string const&, std::size_t*, int));

/// True when `size` is the length of `text`; else logs at debug level why.
bool checkSizes(std::string const& text, unsigned int size);

} // namespace businesslogic::vtx
