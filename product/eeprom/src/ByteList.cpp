/*
 * Formats bytes as lower-case hex in braces for log output.
 */
#include "kxeepromdata2/helper/ByteList.h"

#include <ostream>

namespace kxeepromdata2::helper {

std::string toByteList(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The separator precedes each byte but the first, so none trails.
        text += i == 0 ? "0x" : ", 0x";
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text + "}";
}

std::ostream& operator<<(std::ostream& out, const ByteList& list)
{
    // Inserting finished text avoids setting hex or fill on the stream.
    return out << toByteList(list.bytes);
}

} // namespace kxeepromdata2::helper
