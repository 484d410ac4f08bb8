#pragma once

#include <string>

namespace tarvel::system::utils {

/// A readable dump of `size` bytes, 16 per line, in lower-case hexadecimal:
/// each line starts with its offset (six digits) and ends with the bytes as
/// characters (non-printable ones as "."). With `asCArray` the dump is a C
/// array initialiser ("{", lines of " 0x..", "};") without offsets and
/// characters. Always ends with a line feed (and "};" for a C array).
std::string hexdump(const void* data, unsigned int size, bool asCArray);

} // namespace tarvel::system::utils
