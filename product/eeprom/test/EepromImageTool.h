#pragma once

// Test support around the independent image tool tools/eepromimage/eepimage.py
// and a recording decorator of a real EEPROM access.

#include <kx/testing/SandboxRoot.h>
#include <tarvel/system/Log.h>
#include <tarvel/system/test/LoggingFixture.h>
#include <kxeepromdata2/GenericLinuxEepromAccess.h>
#include <kxeepromdata2/IEepromAccess.h>

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kxeepromdata2::test {

/// Runs eepimage.py (found through KX_SOURCE_DIR) with `args`; fails the
/// test (ADD_FAILURE) and returns its stderr when it exits with an error.
std::string runImageTool(const std::vector<std::string>& args);

/// The image eepimage.py builds from the JSON description `description`.
std::vector<std::uint8_t> buildImage(const std::string& description);

/// eepimage.py parse --json of `image`.
Json::Value parseImage(const std::vector<std::uint8_t>& image);

/// One expected chain element: offset and id.
struct ChainBlock
{
    std::size_t offset;
    unsigned int id;
};

/// Checks that `parsed` (parseImage) shows exactly the blocks of `chain`,
/// each with a valid checksum, and the end marker at `endOffset`.
void expectValidChain(const Json::Value& parsed, const std::vector<ChainBlock>& chain, std::size_t endOffset);

/// The access's writes as (offset, length), and a switch that makes the next
/// writes fail without reaching the device. Decorates a real access.
class RecordingAccess : public IEepromAccess
{
public:
    explicit RecordingAccess(IEepromAccess& inner) : m_inner(inner) {}

    std::vector<std::uint8_t> read() const override { return m_inner.read(); }
    bool write(const std::vector<std::uint8_t>& bytes, unsigned int offset) override;
    unsigned int eepromSize() const override { return m_inner.eepromSize(); }

    std::vector<std::pair<unsigned int, std::size_t>> writes;
    bool failWrites = false;
    /// Makes the next writes throw std::runtime_error("device gone").
    bool throwWrites = false;

private:
    IEepromAccess& m_inner;
};

/// An image file in a temporary folder, built by eepimage.py, with a real
/// GenericLinuxEepromAccess over its whole window and a recorder on top.
class ImageFile
{
public:
    /// Builds the image of `description`; the window is the image's length.
    explicit ImageFile(const std::string& description);
    /// A file of `bytes`.
    explicit ImageFile(const std::vector<std::uint8_t>& bytes);

    const std::string& path() const { return m_path; }
    std::vector<std::uint8_t> bytes() const;
    Json::Value parse() const { return parseImage(bytes()); }

    GenericLinuxEepromAccess& file() { return m_file; }
    RecordingAccess& access() { return m_recorder; }

private:
    kx::testing::TempDir m_dir;
    std::string m_path;
    GenericLinuxEepromAccess m_file;
    RecordingAccess m_recorder;
};

/// The process's log output, captured at every level while it lives (tests
/// run without the process frame, whose options would set the level).
class CapturedLog : public tarvel::system::test::LoggingFixture
{
public:
    CapturedLog() : m_saved(tarvel::system::log::detail::getLogLevel())
    {
        tarvel::system::log::detail::setLogLevel(tarvel::system::log::detail::logLevel::trace);
    }
    ~CapturedLog() override { tarvel::system::log::detail::setLogLevel(m_saved); }

private:
    tarvel::system::log::detail::logLevel m_saved;
};

/// `length` bytes of `bytes` from `offset`.
inline std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t length)
{
    return {bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + length)};
}

/// Expects `call` to throw `Exception` with exactly `message`.
template <typename Exception, typename Call>
void expectThrow(Call&& call, const std::string& message)
{
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(), message);
    }
}

/// Reads a whole file.
std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

/// Bytes from a hex text ("02 00 2c 00").
std::vector<std::uint8_t> hexBytes(const std::string& text);

} // namespace kxeepromdata2::test
