#pragma once

#include <kxeepromdata2/IEepromInterpreter.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace kxtypeplate::vtx {

namespace detail {

/// How much of a packed record a block holds: the bytes to take and the
/// number of whole entries among them.
struct RecordExtent
{
    std::size_t bytes;
    std::size_t entries;
};

/// A block of `available` data bytes for a record of `recordBytes` (a
/// header of `headerBytes`, then entries of `entryBytes`, none when 0).
/// A full block gives the whole record. A shorter one gives its header and
/// the entries that lie wholly inside it, with a warning naming block `id`.
/// Throws kxeepromdata2::InvalidEepromException when the block is shorter
/// than the header: such a block counts as missing.
RecordExtent recordExtent(unsigned short id, std::size_t available, std::size_t recordBytes,
                          std::size_t headerBytes, std::size_t entryBytes);

} // namespace detail

/// Reads block `id` and converts its packed record with `Converter`. A block
/// shorter than the record gives what it holds (the rest of the record is
/// zero, and a converter that counts entries is told how many lie inside the
/// block). Throws the interpreter's EepromException for a missing or
/// unreadable block, InvalidEepromException for a block shorter than the
/// record's header, and whatever the converter throws.
template <typename Converter>
typename Converter::unpacked_t readConfBlock(const kxeepromdata2::IEepromInterpreter& interpreter, unsigned short id)
{
    using Packed = typename Converter::packed_t;
    static_assert(std::is_trivially_copyable_v<Packed>);
    const std::vector<std::uint8_t> data = interpreter.getData(id);
    const detail::RecordExtent extent =
        detail::recordExtent(id, data.size(), sizeof(Packed), Converter::kHeaderBytes, Converter::kEntryBytes);
    Packed packed;
    std::memset(&packed, 0, sizeof packed);
    std::memcpy(&packed, data.data(), extent.bytes);
    if constexpr (requires { Converter::convert(packed, extent.entries); }) {
        return Converter::convert(packed, extent.entries);
    } else {
        return Converter::convert(packed);
    }
}

} // namespace kxtypeplate::vtx
