#pragma once

namespace kxeepromdata2::converter {

/// Conversion between a packed block record and its value. Each
/// specialisation is stateless and provides `packed_t`, `unpacked_t`,
/// `static packed_t convert(const unpacked_t&)` and
/// `static unpacked_t convert(const packed_t&)`.
template <typename Packed, typename Unpacked>
struct ITypeConverter;

} // namespace kxeepromdata2::converter
