#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace kxeepromdata2::helper {

/// Bytes in the form the logs use: "{0x06, 0x57}", "{}" for none. Streamed
/// as `out << ByteList{bytes}`; the stream's format flags stay as they were.
/// The referenced bytes must outlive the object.
struct ByteList
{
    const std::vector<std::uint8_t>& bytes;
};

std::ostream& operator<<(std::ostream& out, const ByteList& list);

/// The same text as a string.
std::string toByteList(const std::vector<std::uint8_t>& bytes);

} // namespace kxeepromdata2::helper
