#pragma once

#include "kxeepromdata2/IEepromAccess.h"

#include <cstdint>
#include <string>

namespace kxeepromdata2 {

/// A window of an EEPROM file (for example the sysfs file of an I2C EEPROM).
/// `read` may run on any thread; `write` calls of all instances in the
/// process are serialised by one mutex, so windows of one file never
/// interleave. Throws nothing: failures are logged and reported by the result.
class GenericLinuxEepromAccess : public IEepromAccess
{
public:
    /// `path` is used as given (callers pass it through the root prefix);
    /// `size` is the window length, `offset` its start in the file.
    GenericLinuxEepromAccess(std::string path, std::uint32_t size, std::uint32_t offset);

    /// Window-size bytes; bytes the file does not supply are 0x00. An
    /// unreadable file gives an empty vector (error log).
    std::vector<std::uint8_t> read() const override;

    /// Refuses (without opening the file) bytes that would end past the
    /// window; false also when the file cannot be opened or the write call
    /// fails or writes fewer bytes than given.
    bool write(const std::vector<std::uint8_t>& bytes, unsigned int offset) override;

    unsigned int eepromSize() const override { return m_size; }

    const std::string& path() const { return m_path; }
    std::uint32_t windowOffset() const { return m_offset; }

private:
    std::string m_path;
    std::uint32_t m_size;
    std::uint32_t m_offset;
};

} // namespace kxeepromdata2
