#pragma once

#include "kxeepromdata2/EepromException.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace kxeepromdata2 {

/// Reader and writer of one block-structured EEPROM image. Not thread-safe:
/// its owner uses it from one thread at a time. Errors of the image are
/// EepromException subclasses (see each operation).
class IEepromInterpreter
{
public:
    virtual ~IEepromInterpreter() = default;

    /// Fills everything behind block `id` (the whole window for id 0) with
    /// 0xFF, in the EEPROM and in the buffer. False when the block is missing
    /// or the write fails; never throws for an absent block.
    virtual bool eraseAfterBlock(unsigned short id) = 0;

    /// Data of the first valid block `id`: size - 6 bytes from its data
    /// offset (for blocks read at offset 8 the last two are the bytes behind
    /// the block). Throws the walk's exceptions (BlockNotFoundException, ...).
    virtual std::vector<std::uint8_t> getData(unsigned short id) const = 0;

    /// Updates block `id` in place, or appends it when the image lacks it,
    /// and writes the touched bytes. Returns the write's result; false also
    /// when the data do not fit the existing block. Throws
    /// MissingIdentException, OutOfRangeException or a walk exception when
    /// the block cannot be appended.
    virtual bool setData(unsigned short id, const std::vector<std::uint8_t>& data) = 0;

    /// The packed record of `Converter` at the start of block `id`, unpacked.
    /// Throws InvalidEepromException when the block's data are shorter than
    /// the record, and whatever getData and the converter throw.
    template <typename Converter>
    typename Converter::unpacked_t get(unsigned short id) const
    {
        using Packed = typename Converter::packed_t;
        static_assert(std::is_trivially_copyable_v<Packed>);
        const std::vector<std::uint8_t> data = getData(id);
        if (data.size() < sizeof(Packed)) {
            detail::throwRecordTooShort(id, data.size(), sizeof(Packed));
        }
        Packed packed;
        std::memcpy(&packed, data.data(), sizeof(Packed));
        return Converter::convert(packed);
    }

    /// Packs `value` with `Converter` and stores exactly the packed record as
    /// the data of block `id` (setData).
    template <typename Converter>
    bool set(unsigned short id, const typename Converter::unpacked_t& value)
    {
        using Packed = typename Converter::packed_t;
        static_assert(std::is_trivially_copyable_v<Packed>);
        const Packed packed = Converter::convert(value);
        std::vector<std::uint8_t> data(sizeof(Packed));
        std::memcpy(data.data(), &packed, sizeof(Packed));
        return setData(id, data);
    }
};

} // namespace kxeepromdata2
