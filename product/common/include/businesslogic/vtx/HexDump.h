#pragma once

#include <string>

namespace businesslogic::vtx {

/// A hex dump on one line, for log records: with `withSize` the length and
/// " bytes" first; for data that is not empty ":" and the base library's
/// dump (offset, 16 bytes as "0x.." and as characters per row) of at most
/// `maxBytes` bytes, "..." when bytes were left out. Every line feed becomes
/// a tab. Empty data gives "0 bytes" with `withSize`, else "".
std::string hexdump(std::string const& data, bool withSize, unsigned int maxBytes);

} // namespace businesslogic::vtx
