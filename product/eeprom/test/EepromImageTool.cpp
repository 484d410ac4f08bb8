/*
 * Turns a JSON description into an EEPROM image, and an image back into JSON, by running the
 * Python tool as a child process, with files in temporary folders carrying the images. An
 * ImageFile puts its bytes on disk first and then opens the real access on that file, so a test
 * can compare what reached the file with what the code under test holds in memory. The recorder
 * sits in front of that access and notes each attempted write. A failing tool run marks the test
 * as failed but does not stop it.
 */
#include "EepromImageTool.h"

#include <kx/testing/ChildProcess.h>

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace kxeepromdata2::test {

namespace {

std::string toolPath()
{
    // An unset or empty variable falls back to ".", so the script is then looked up from the
    // working directory.
    const char* source = std::getenv("KX_SOURCE_DIR");
    return std::string(source && *source ? source : ".") + "/tools/eepromimage/eepimage.py";
}

std::size_t fileSize(const std::string& path)
{
    // Opening at the end makes tellg() the length; the file must exist by then.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<std::size_t>(in.tellg());
}

} // namespace

std::string runImageTool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{kx::testing::ChildProcess::python(), toolPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = kx::testing::runProgram(argv);
    if (result.exitCode != 0) {
        ADD_FAILURE() << "eepimage.py failed (" << result.exitCode << "): " << result.err;
        return result.err;
    }
    return result.out;
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> buildImage(const std::string& description)
{
    kx::testing::TempDir dir;
    {
        // The inner scope closes the stream, so the description is flushed before the tool opens
        // it.
        std::ofstream out(dir.file("image.json"));
        out << description;
    }
    runImageTool({"build", dir.file("image.json"), dir.file("image.bin")});
    return readFile(dir.file("image.bin"));
}

Json::Value parseImage(const std::vector<std::uint8_t>& image)
{
    kx::testing::TempDir dir;
    writeFile(dir.file("image.bin"), image);
    const std::string text = runImageTool({"parse", "--json", dir.file("image.bin")});
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &parsed, &errors)) {
        ADD_FAILURE() << "eepimage.py parse printed no JSON: " << errors << "\n" << text;
    }
    return parsed;
}

void expectValidChain(const Json::Value& parsed, const std::vector<ChainBlock>& chain, std::size_t endOffset)
{
    const Json::Value& blocks = parsed["blocks"];
    // Fatal because the loop indexes `chain` by the block count; it leaves only this helper, and
    // the calling test goes on.
    ASSERT_EQ(blocks.size(), chain.size()) << parsed.toStyledString();
    for (Json::ArrayIndex i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_EQ(blocks[i]["offset"].asUInt64(), chain[i].offset);
        EXPECT_EQ(blocks[i]["id"].asUInt(), chain[i].id);
        EXPECT_TRUE(blocks[i]["checksumValid"].asBool());
    }
    EXPECT_EQ(parsed["end"].asUInt64(), endOffset) << parsed.toStyledString();
    EXPECT_EQ(parsed["problems"].size(), 0u) << parsed.toStyledString();
}

bool RecordingAccess::write(const std::vector<std::uint8_t>& bytes, unsigned int offset)
{
    // Recorded before the outcome is decided, so refused and throwing writes count as attempts
    // too.
    writes.emplace_back(offset, bytes.size());
    if (throwWrites) {
        throw std::runtime_error("device gone");
    }
    if (failWrites) {
        return false;
    }
    return m_inner.write(bytes, offset);
}

ImageFile::ImageFile(const std::string& description) : ImageFile(buildImage(description)) {}

// Members initialise in declaration order: the folder, then the path, whose comma expression
// writes the file first, then the access, which needs the file's length.
ImageFile::ImageFile(const std::vector<std::uint8_t>& bytes)
    : m_path((writeFile(m_dir.file("eeprom"), bytes), m_dir.file("eeprom"))),
      m_file(m_path, static_cast<std::uint32_t>(fileSize(m_path)), 0),
      m_recorder(m_file)
{
}

std::vector<std::uint8_t> ImageFile::bytes() const
{
    return readFile(m_path);
}

std::vector<std::uint8_t> hexBytes(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        // Base 16 without a prefix: "2c" gives 44. A token that is no hex number makes stoul
        // throw.
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
    }
    return bytes;
}

} // namespace kxeepromdata2::test
