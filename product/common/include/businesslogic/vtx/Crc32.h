#pragma once

namespace businesslogic::vtx {

/// The CRC-32 of zlib and Ethernet (ISO-HDLC, IEEE 802.3: reflected
/// polynomial 0xEDB88320, initial value and final complement 0xFFFFFFFF) of
/// `length` bytes at `data`. A length of 0 gives 0 and does not read `data`.
/// "123456789" gives 0xCBF43926.
unsigned int crc32(unsigned char const* data, unsigned int length);

} // namespace businesslogic::vtx
