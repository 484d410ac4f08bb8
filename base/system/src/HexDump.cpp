/*
 * Formats memory as hex text, 16 bytes per line, either with an offset and a printable-character
 * column or as a C array initializer. Size 0 still yields a line break, inside the braces in array
 * form.
 */
#include "tarvel/system/HexDump.h"

#include <cctype>
#include <iomanip>
#include <sstream>

namespace tarvel::system::utils {

std::string hexdump(const void* data, unsigned int size, bool asCArray)
{
    constexpr unsigned int bytesPerLine = 16;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::ostringstream dump;
    dump << std::hex << std::setfill('0');
    if (asCArray) {
        dump << "{\n";
    }
    for (unsigned int offset = 0; offset < size; offset += bytesPerLine) {
        if (asCArray) {
            dump << ' ';
        } else {
            // setw applies to one output only, unlike hex and the fill character. The offset is
            // hexadecimal too: the second line starts with 000010.
            dump << std::setw(6) << offset;
        }
        for (unsigned int i = 0; i < bytesPerLine; ++i) {
            const unsigned int index = offset + i;
            if (index < size) {
                if (i > 0) {
                    dump << ',';
                }
                dump << " 0x" << std::setw(2) << static_cast<unsigned int>(bytes[index]);
            } else {
                // Six blanks are as wide as a comma plus " 0x00", which keeps the character column
                // of a short last line aligned.
                dump << "      ";
            }
        }
        const bool moreFollows = offset + bytesPerLine < size;
        if (asCArray) {
            if (moreFollows) {
                dump << ",\n";
            }
        } else {
            dump << ' ';
            for (unsigned int i = 0; i < bytesPerLine && offset + i < size; ++i) {
                const unsigned char c = bytes[offset + i];
                dump << (std::isprint(c) ? static_cast<char>(c) : '.');
            }
            if (moreFollows) {
                dump << '\n';
            }
        }
    }
    dump << '\n';
    if (asCArray) {
        dump << "};";
    }
    return dump.str();
}

} // namespace tarvel::system::utils
