#pragma once

// What the configuration-block tests share: the ACB EEPROM in memory, filled
// with an image that eepimage.py builds (so the records are packed
// independently of the driver) and read back through eepimage.py's parser,
// the image interpreter over it, the typeplate's read flag and the captured
// log.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "kxeepromdata2/IEepromAccess.h"
#include "kxeepromdata2/IEepromInterpreter.h"
#include "tarvel/system/Signals.h"
#include "tarvel/system/test/LoggingFixture.h"

namespace businesslogic::vtx::hw::test {

/// Size of the ACB's EEPROM.
inline constexpr unsigned kAcbEepromSize = 49152;

/// An EEPROM window in memory that counts its writes and can refuse them.
class MemoryEeprom : public kxeepromdata2::IEepromAccess
{
public:
    std::vector<std::uint8_t> read() const override { return bytes; }
    bool write(const std::vector<std::uint8_t>& data, unsigned int offset) override;
    unsigned int eepromSize() const override { return static_cast<unsigned int>(bytes.size()); }

    std::vector<std::uint8_t> bytes;
    std::size_t writes = 0;
    bool failWrites = false;
};

/// The image interpreter of whatever image was loaded last, so that an
/// access can read a new image through the same reference.
class ReloadableInterpreter : public kxeepromdata2::IEepromInterpreter
{
public:
    bool eraseAfterBlock(unsigned short id) override { return inner->eraseAfterBlock(id); }
    std::vector<std::uint8_t> getData(unsigned short id) const override { return inner->getData(id); }
    bool setData(unsigned short id, const std::vector<std::uint8_t>& data) override
    {
        return inner->setData(id, data);
    }

    std::unique_ptr<kxeepromdata2::IEepromInterpreter> inner;
};

class ConfigFixture : public ::testing::Test
{
protected:
    /// Puts the image of an ident block (unless `ident` is false) and
    /// `blocks` (members of eepimage.py's "blocks" list, without brackets)
    /// into the EEPROM and reads it with a new interpreter behind
    /// interpreter().
    void load(const std::string& blocks, bool ident = true);
    kxeepromdata2::IEepromInterpreter& interpreter() { return m_interpreter; }

    /// eepimage.py's decoding of block `id` in the EEPROM now; null when the
    /// image has no such block.
    Json::Value stored(unsigned id) const;
    std::string logs() const { return m_logs.output(); }
    std::size_t countInLogs(const std::string& part) const;

    tarvel::system::test::LoggingFixture m_logs;
    std::atomic<bool> m_typeplateRead{false};
    MemoryEeprom m_eeprom;
    ReloadableInterpreter m_interpreter;
};

/// Counts the emissions of an observable value while it lives.
class Emissions
{
public:
    template <typename V>
    explicit Emissions(const V& value)
        : m_connection(value.connect([this](const auto&) { ++count; }))
    {
    }
    ~Emissions() { m_connection.disconnect(); }

    int count = 0;

private:
    boost::signals2::connection m_connection;
};

} // namespace businesslogic::vtx::hw::test
