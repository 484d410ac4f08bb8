#pragma once

#include <string>

namespace kxeepromdata2::helper {

/// The leading decimal number of `text`, read the way strtoul reads it on the
/// 32-bit target: leading white space, an optional sign and trailing
/// characters are accepted; a negative number wraps modulo 2^32.
/// Throws std::invalid_argument "conversion error from string to unsigned
/// type!" when there are no digits, std::out_of_range "stoul" for a magnitude
/// beyond 32 bits and std::out_of_range "value must be positive!" for a result
/// of 2^31 or more (every negative input among them).
unsigned long strToUl(const std::string& text);

/// `number` in decimal, padded on the left with '0' to at least `width`.
std::string toStringWithWidth(unsigned long long number, unsigned int width);

} // namespace kxeepromdata2::helper
