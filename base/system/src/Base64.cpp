/*
 * Converts between raw bytes and Base64 text in buffers the caller provides. Both directions check
 * the output size before writing and return the number of bytes written, without a terminating
 * null. A result of 0 means either empty input or a refusal, so callers must tell these apart
 * themselves.
 */
#include "tarvel/system/Base64.h"

#include <array>
#include <cstdint>

namespace tarvel::system {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char notInAlphabet = 0xff;
constexpr unsigned char padding = 0xfe;

constexpr std::array<unsigned char, 256> makeDecodeTable()
{
    std::array<unsigned char, 256> table{};
    for (auto& entry : table) {
        entry = notInAlphabet;
    }
    for (unsigned char i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = i;
    }
    table['='] = padding;
    return table;
}

constexpr auto decodeTable = makeDecodeTable();

} // namespace

int base64_encode(unsigned char* out, unsigned int outSize, const unsigned char* in, unsigned int inLength)
{
    // 64-bit arithmetic: 4·inLength overflows unsigned int for inputs over 1 GiB.
    const std::uint64_t required = std::uint64_t{4} * inLength / 3 + 4;
    // The bound is slightly generous: 3 input bytes yield 4 characters but need outSize 8.
    if (outSize < required) {
        return 0;
    }
    unsigned char* pos = out;
    unsigned int i = 0;
    for (; i + 3 <= inLength; i += 3) {
        *pos++ = alphabet[in[i] >> 2];
        *pos++ = alphabet[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
        *pos++ = alphabet[((in[i + 1] & 0x0f) << 2) | (in[i + 2] >> 6)];
        *pos++ = alphabet[in[i + 2] & 0x3f];
    }
    // One or two bytes are left over. A single 0x4d gives the indices 19 and 16, hence "TQ==".
    if (i < inLength) {
        *pos++ = alphabet[in[i] >> 2];
        if (i + 1 == inLength) {
            *pos++ = alphabet[(in[i] & 0x03) << 4];
            *pos++ = '=';
        } else {
            *pos++ = alphabet[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
            *pos++ = alphabet[(in[i + 1] & 0x0f) << 2];
        }
        *pos++ = '=';
    }
    return static_cast<int>(pos - out);
}

int base64_decode(unsigned char* out, unsigned int outSize, const unsigned char* in, unsigned int inLength)
{
    if (inLength == 0) {
        return 0;
    }
    std::uint64_t count = 0;
    for (unsigned int i = 0; i < inLength; ++i) {
        if (decodeTable[in[i]] != notInAlphabet) {
            ++count;
        }
    }
    // Characters outside the alphabet, such as line breaks, are not counted, but '=' is. The size
    // check ignores padding, so "TQ==" needs room for 3 bytes although 1 is returned.
    if (count == 0 || count % 4 != 0 || outSize < count / 4 * 3) {
        return 0;
    }

    unsigned char* pos = out;
    std::uint32_t group = 0;
    int inGroup = 0;
    int pads = 0;
    for (unsigned int i = 0; i < inLength; ++i) {
        const unsigned char code = decodeTable[in[i]];
        if (code == notInAlphabet) {
            continue;
        }
        if (code == padding) {
            ++pads;
        }
        group = (group << 6) | (code == padding ? 0u : code);
        if (++inGroup < 4) {
            continue;
        }
        *pos++ = static_cast<unsigned char>(group >> 16);
        *pos++ = static_cast<unsigned char>(group >> 8);
        *pos++ = static_cast<unsigned char>(group);
        group = 0;
        inGroup = 0;
        // Padding went in as zero bits, so its bytes are taken back: "TQ==" produces 4d 00 00 and
        // keeps only the first. Input after a padded group is ignored.
        if (pads > 0) {
            if (pads == 1) {
                pos -= 1;
            } else if (pads == 2) {
                pos -= 2;
            } else {
                return 0;
            }
            break;
        }
    }
    return static_cast<int>(pos - out);
}

} // namespace tarvel::system
