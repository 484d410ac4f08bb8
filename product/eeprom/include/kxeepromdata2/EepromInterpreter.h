#pragma once

#include "kxeepromdata2/Alignment.h"
#include "kxeepromdata2/IEepromAccess.h"
#include "kxeepromdata2/IEepromInterpreter.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kxeepromdata2 {

/// Interpreter over one window. The whole window is read once, at
/// construction; every later read is served from the buffer, and every write
/// sends only the touched block (plus the end marker after an append). A
/// failed write leaves buffer and metadata as they were, so the buffer keeps
/// mirroring the EEPROM. Construction throws nothing for bad content: it
/// leaves an empty buffer or an EEPROM size of 0 (logged).
class EepromInterpreter : public IEepromInterpreter
{
public:
    /// `access` is not owned and must outlive the interpreter.
    explicit EepromInterpreter(IEepromAccess& access);

    bool eraseAfterBlock(unsigned short id) override;
    std::vector<std::uint8_t> getData(unsigned short id) const override;
    bool setData(unsigned short id, const std::vector<std::uint8_t>& data) override;

    /// True once an ident block with a non-zero EEPROM size has been read.
    bool isValid() const { return m_eepromSize != 0; }
    Alignment alignment() const { return m_alignment; }
    /// EEPROM size from the ident block; bounds every write.
    std::uint32_t eepromSize() const { return m_eepromSize; }
    /// The image as the interpreter sees it (trimmed behind the end marker).
    const std::vector<std::uint8_t>& buffer() const { return m_buffer; }

private:
    void _updateInternalBuffer();
    void _trimBufferLengthToEndBlock();
    void _getIdentMetaData();
    /// nullopt when the update would end past the EEPROM size.
    std::optional<bool> _updateInPlace(std::uint16_t id, const std::vector<std::uint8_t>& data, std::size_t blockOffset);
    bool _addNewBlock(std::uint16_t id, const std::vector<std::uint8_t>& data);
    bool _updateData(const std::vector<std::uint8_t>& bytes, std::size_t blockOffset, std::size_t dataOffset,
                     bool added);
    bool _blockStartsAt(std::size_t offset) const;

    IEepromAccess& m_access;
    std::vector<std::uint8_t> m_buffer;
    Alignment m_alignment = Alignment::Bit16;
    std::uint32_t m_eepromSize = 0;
};

} // namespace kxeepromdata2
