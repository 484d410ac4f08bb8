#pragma once

namespace tarvel::system {

/// Base64 (RFC 4648 standard alphabet, "=" padding, no line breaks) into a
/// caller's buffer. Writes no terminating zero.
/// Returns the number of characters written (4·ceil(inLength/3)), or 0
/// without writing when outSize < floor(4·inLength/3) + 4.
int base64_encode(unsigned char* out, unsigned int outSize, const unsigned char* in, unsigned int inLength);

/// Decodes Base64, skipping every byte outside the alphabet and "=" (line
/// breaks, blanks). Returns the number of bytes written, or 0 when the text
/// holds no or not a multiple of 4 such characters, when outSize is below
/// 3 bytes per group of 4, or when a group holds three or more "=".
/// Decoding ends with the first group that holds "=".
int base64_decode(unsigned char* out, unsigned int outSize, const unsigned char* in, unsigned int inLength);

} // namespace tarvel::system
