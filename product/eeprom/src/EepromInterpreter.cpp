#include "kxeepromdata2/EepromInterpreter.h"

#include "EepromLog.h"
#include "kxeepromdata2/BlockCreator.h"
#include "kxeepromdata2/BlockKind.h"
#include "kxeepromdata2/EepromException.h"
#include "kxeepromdata2/EepromParser.h"
#include "kxeepromdata2/helper/ByteList.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

namespace kxeepromdata2 {

namespace {

constexpr std::uint16_t kIdentId = 2;
/// Alignment word and EEPROM size: the ident data the interpreter itself uses.
constexpr std::size_t kIdentMetaDataLength = 6;

std::uint16_t readWord(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t readLong(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(readWord(bytes, offset)) |
           (static_cast<std::uint32_t>(readWord(bytes, offset + 2)) << 16);
}

} // namespace

EepromInterpreter::EepromInterpreter(IEepromAccess& access) : m_access(access)
{
    _updateInternalBuffer();
    _getIdentMetaData();
}

void EepromInterpreter::_updateInternalBuffer()
{
    m_buffer = m_access.read();
    _trimBufferLengthToEndBlock();
    KXEEPROM_LOG(debug, "Trimmed eeprom buffer content: " << helper::ByteList{m_buffer});
}

void EepromInterpreter::_trimBufferLengthToEndBlock()
{
    KXEEPROM_LOG(debug, "buffer size: " << m_buffer.size());
    try {
        const std::size_t endOffset = eepromparser::findOffset(kEndId, m_buffer);
        m_buffer.resize(endOffset + 2);
        m_buffer.shrink_to_fit();
        KXEEPROM_LOG(debug, "buffer size shrinked: " << m_buffer.size());
    } catch (const EepromException& e) {
        KXEEPROM_LOG(warning, "clear complete buffer with invalid eeprom content! " << e.what());
        m_buffer.clear();
        m_buffer.shrink_to_fit();
    }
}

void EepromInterpreter::_getIdentMetaData()
{
    try {
        const std::size_t offset = eepromparser::findOffset(kIdentId, m_buffer);
        const ModuleHeader header = eepromparser::getBlock(m_buffer, offset);
        if (header.size < kHeaderSize + kIdentMetaDataLength) {
            // Without alignment word and EEPROM size the block cannot stand
            // for the image: it counts as no ident at all.
            m_eepromSize = 0;
            throw InvalidEepromException("ident2 block holds only " + std::to_string(header.size - kHeaderSize) +
                                         " data bytes!");
        }
        const std::size_t data = offset + kHeaderSize;
        m_alignment = readWord(m_buffer, data) == 32 ? Alignment::Bit32 : Alignment::Bit16;
        m_eepromSize = readLong(m_buffer, data + 2);
        KXEEPROM_LOG(info, "eeprom alignment: " << (m_alignment == Alignment::Bit32 ? "32Bit" : "16Bit"));
        KXEEPROM_LOG(info, "eeprom size:      " << m_eepromSize);
    } catch (const EmptyBufferException& e) {
        KXEEPROM_LOG(warning, "eeprom content is not valid or has no ident2 block! " << e.what());
    } catch (const BlockNotFoundException& e) {
        KXEEPROM_LOG(warning, "eeprom content is not valid or has no ident2 block! " << e.what());
    } catch (const InvalidEepromException& e) {
        KXEEPROM_LOG(warning, "eeprom content is not valid or has no ident2 block! " << e.what());
    }
}

std::vector<std::uint8_t> EepromInterpreter::getData(unsigned short id) const
{
    KXEEPROM_LOG(info, "get block with id " << id);
    if (isEndId(id)) {
        // The end marker has neither size nor data.
        throw BlockNotFoundException("Found end block while searching block id: " + std::to_string(id));
    }
    const std::size_t offset = eepromparser::findOffset(id, m_buffer);
    const ModuleHeader header = eepromparser::getBlock(m_buffer, offset);
    const std::size_t length = header.size - kHeaderSize;
    KXEEPROM_LOG(debug, "data size of block " << id << ": " << length);
    const std::size_t begin = offset + getOffsetToData(id, m_alignment);
    if (begin + length > m_buffer.size()) {
        throw InvalidEepromException("Data of block " + std::to_string(id) + " exceed buffer length!");
    }
    return {m_buffer.begin() + static_cast<std::ptrdiff_t>(begin),
            m_buffer.begin() + static_cast<std::ptrdiff_t>(begin + length)};
}

bool EepromInterpreter::setData(unsigned short id, const std::vector<std::uint8_t>& data)
{
    if (isEndId(id)) {
        KXEEPROM_LOG(error, "block id " << id << " is the end marker and can hold no data");
        return false;
    }
    // A failed write must leave the buffer mirroring the EEPROM: keep what is
    // needed to undo every change (an appended block and end marker, the
    // temporary size of an ident repair).
    const std::vector<std::uint8_t> savedBuffer = m_buffer;
    const std::uint32_t savedEepromSize = m_eepromSize;
    const auto restore = [&] {
        m_buffer = savedBuffer;
        m_eepromSize = savedEepromSize;
    };

    bool result = false;
    try {
        std::optional<std::size_t> offset;
        try {
            offset = eepromparser::findOffset(id, m_buffer);
        } catch (const EepromException&) {
            // Block missing, empty or broken image: append instead.
        }
        std::optional<bool> updated;
        if (offset) {
            KXEEPROM_LOG(info, "update block " << id);
            updated = _updateInPlace(id, data, *offset);
        }
        // An update past the EEPROM size tries an append as well; the
        // append's own failures reach the caller.
        result = updated ? *updated : _addNewBlock(id, data);
    } catch (...) {
        restore();
        throw;
    }
    if (!result) {
        restore();
        return false;
    }
    if (id == kIdentId) {
        _getIdentMetaData();
    }
    return true;
}

std::optional<bool> EepromInterpreter::_updateInPlace(std::uint16_t id, const std::vector<std::uint8_t>& data,
                                                      std::size_t blockOffset)
{
    const ModuleHeader header = eepromparser::getBlock(m_buffer, blockOffset);
    const std::size_t dataOffset = getOffsetToData(id, m_alignment);
    const std::size_t room = header.size > dataOffset ? header.size - dataOffset : 0;
    std::vector<std::uint8_t> bytes;
    if (data.size() <= room) {
        bytes = data;
    } else if (m_alignment == Alignment::Bit16 && isBetween(id, 100, 400) &&
               data.size() == header.size - kHeaderSize) {
        // Blocks 100-399 of 16-bit images used to be created with a 6-byte
        // header but are read at offset 8: their last two data bytes lie
        // behind the block. Update what lies inside and leave the next block alone.
        KXEEPROM_LOG(warning, "block " << id << " has a 6-byte header: its last 2 data bytes lie behind the "
                                        "block and are not written");
        bytes.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(room));
    } else {
        // Appending instead would not help: the walk never reaches a second
        // block with this id.
        KXEEPROM_LOG(error, "data of block " << id << " (" << data.size() << " bytes) do not fit into the block ("
                                             << room << " bytes from data offset " << dataOffset
                                             << ")! update refused");
        return false;
    }
    if (blockOffset + dataOffset + bytes.size() > m_eepromSize) {
        return std::nullopt;
    }
    return _updateData(bytes, blockOffset, blockOffset + dataOffset, false);
}

bool EepromInterpreter::_addNewBlock(std::uint16_t id, const std::vector<std::uint8_t>& data)
{
    const std::vector<std::uint8_t> block = blockcreator::create(id, data, m_alignment);
    std::size_t offset = 0;
    if (isValid()) {
        offset = eepromparser::findOffset(kEndId, m_buffer);
    } else {
        KXEEPROM_LOG(warning, "got invalid eeprom content (eepromsize in ident2 block == 0) - only ident2 block "
                              "writing is allowed to fix that!");
        if (id != kIdentId) {
            throw MissingIdentException("can not add block without ident2 block!");
        }
        m_eepromSize = static_cast<std::uint32_t>(block.size() + 2);
        KXEEPROM_LOG(warning, "internal eeprom size is temporary set to " << m_eepromSize);
        if (m_buffer.size() > block.size() && !_blockStartsAt(block.size())) {
            // The repaired ident goes to offset 0; what follows it must be a
            // block or the end marker, or the written chain would continue
            // in the middle of an old block.
            KXEEPROM_LOG(warning, "old blocks behind the new ident2 block do not start at its end and are dropped");
            m_buffer.clear();
        }
    }
    KXEEPROM_LOG(info, "add block '" << id << "' to the end");
    return _updateData(block, offset, offset, true);
}

bool EepromInterpreter::_blockStartsAt(std::size_t target) const
{
    std::size_t offset = 0;
    while (offset < target && offset + kHeaderSize <= m_buffer.size()) {
        const std::uint16_t id = readWord(m_buffer, offset);
        const std::uint16_t size = readWord(m_buffer, offset + 2);
        if (isEndId(id) || size < kHeaderSize) {
            return false;
        }
        offset += size;
    }
    return offset == target && offset + 2 <= m_buffer.size();
}

bool EepromInterpreter::_updateData(const std::vector<std::uint8_t>& bytes, std::size_t blockOffset,
                                    std::size_t dataOffset, bool added)
{
    const std::size_t need = dataOffset + bytes.size() + (added ? 2 : 0);
    if (need > m_eepromSize) {
        throw OutOfRangeException("new block (size: " + std::to_string(need) + ") does not fit into eeprom! (" +
                                  std::to_string(m_eepromSize) + ")");
    }

    // Put the bytes into the buffer: behind the last block when the end
    // marker is the last thing in the buffer, else over what is there (after
    // an erase: 0xFF bytes, grown as far as the new block needs).
    if (m_buffer.empty() || m_buffer.size() == blockOffset + 2) {
        if (!m_buffer.empty()) {
            m_buffer.resize(m_buffer.size() - 2);
        }
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    } else {
        if (m_buffer.size() < dataOffset + bytes.size()) {
            m_buffer.resize(dataOffset + bytes.size(), 0xFF);
        }
        std::copy(bytes.begin(), bytes.end(), m_buffer.begin() + static_cast<std::ptrdiff_t>(dataOffset));
    }

    const std::size_t blockSize = readWord(m_buffer, blockOffset + 2);
    const std::uint16_t checksum = eepromparser::calculateChecksum(
        std::span<const std::uint8_t>(m_buffer).subspan(blockOffset, blockSize));
    m_buffer[blockOffset + 4] = static_cast<std::uint8_t>(checksum & 0xFF);
    m_buffer[blockOffset + 5] = static_cast<std::uint8_t>(checksum >> 8);

    if (added) {
        m_buffer.push_back(0xFF);
        m_buffer.push_back(0xFF);
    }

    // Exactly the block's length (its size field never changes on an
    // update), plus the two bytes behind it after an append: the end marker.
    const std::size_t writeLength = blockSize + (added ? 2 : 0);
    const std::vector<std::uint8_t> toWrite(m_buffer.begin() + static_cast<std::ptrdiff_t>(blockOffset),
                                            m_buffer.begin() + static_cast<std::ptrdiff_t>(blockOffset + writeLength));
    return m_access.write(toWrite, static_cast<unsigned int>(blockOffset));
}

bool EepromInterpreter::eraseAfterBlock(unsigned short id)
{
    try {
        std::size_t offset = 0;
        std::size_t length = m_access.eepromSize();
        if (id != 0) {
            const std::size_t blockOffset = eepromparser::findOffset(id, m_buffer);
            offset = blockOffset + eepromparser::getBlock(m_buffer, blockOffset).size;
            length = m_buffer.size() - offset;
        }
        if (!m_access.write(std::vector<std::uint8_t>(length, 0xFF), static_cast<unsigned int>(offset))) {
            return false;
        }
        if (offset < m_buffer.size()) {
            std::fill(m_buffer.begin() + static_cast<std::ptrdiff_t>(offset), m_buffer.end(), 0xFF);
        }
        return true;
    } catch (const EepromException& e) {
        KXEEPROM_LOG(warning, "exception on erasing after block id " << id << ": " << e.what());
        return false;
    }
}

} // namespace kxeepromdata2
