/*
 * Builds EEPROM images from JSON block descriptions, runs the image tool's parser over them and
 * picks single blocks or their bytes out of the result. The fixture methods close the loop:
 * startWith() puts an image into the simulator, and storedImage() and storedBlock() parse what
 * that EEPROM holds afterwards. They read the slot that startWith() remembered, so it has to run
 * first.
 */
#include "CalTestSupport.h"

#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "EepromImageTool.h"
#include "kx/testing/SandboxRoot.h"

namespace businesslogic::vtx::hw::test {

std::vector<std::uint8_t> moduleImage(const std::string& blocks)
{
    return kxeepromdata2::test::buildImage(R"({"windowSize": 512, "blocks": [)" + blocks + "]}");
}

Json::Value parseWithBoard(const std::vector<std::uint8_t>& image, const std::string& board)
{
    kx::testing::TempDir dir;
    kxeepromdata2::test::writeFile(dir.file("image.bin"), image);
    std::vector<std::string> args{"parse", "--json"};
    // The option goes in ahead of the image path, giving for example parse --json --board
    // preAmpCde <image>; with an empty board the tool gets no option at all.
    if (!board.empty()) {
        args.insert(args.end(), {"--board", board});
    }
    args.push_back(dir.file("image.bin"));
    const std::string text = kxeepromdata2::test::runImageTool(args);
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &parsed, &errors)) {
        // Unparsable output is a non-fatal failure: the test is marked failed but runs on with
        // whatever was parsed.
        ADD_FAILURE() << "eepimage.py parse printed no JSON: " << errors << "\n" << text;
    }
    return parsed;
}

Json::Value blockOf(const Json::Value& parsed, unsigned id)
{
    for (const auto& block : parsed["blocks"]) {
        if (block["id"].asUInt() == id) {
            return block;
        }
    }
    return Json::Value();
}

std::vector<std::uint8_t> dataOf(const Json::Value& block)
{
    const std::string hex = block["data"].asString();
    std::vector<std::uint8_t> bytes;
    // Two hex digits make one byte, so "0aff" gives 10 and 255. A trailing single digit is
    // dropped, and a block without data gives an empty vector.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string identBlock(const std::string& name, unsigned hwCode)
{
    return R"({"type": "ident", "name": ")" + name + R"(", "partNumber": "4120.8410", "variant": 2, "hwCode": )" +
           std::to_string(hwCode) + R"(, "serialNumber": 654321})";
}

std::vector<std::uint8_t> boardImage(const std::string& name)
{
    // An unset and an empty variable are treated alike: the path then starts at the working
    // directory.
    const char* built = std::getenv("KX_BINARY_DIR");
    const std::string path = std::string(built != nullptr && *built != '\0' ? built : ".") +
                             "/tools/mbsim/scenarios/images/" + name + ".bin";
    auto bytes = kxeepromdata2::test::readFile(path);
    EXPECT_FALSE(bytes.empty()) << "no image " << path;
    return bytes;
}

void CalTypeplateFixture::startWith(const kxmbsim::BoardSlot& slot, unsigned hwType, std::vector<std::uint8_t> eeprom)
{
    m_slot = slot;
    LinkOptions options;
    options.timeout = std::chrono::milliseconds(500);
    // Waits handed to the sleeper return at once, so they cost the tests no real time.
    options.sleeper = [](std::chrono::milliseconds) {};
    options.scenario.boards = {{slot, hwType, std::move(eeprom)}};
    start(std::move(options));
}

std::size_t CalTypeplateFixture::writeCount()
{
    std::size_t count = 0;
    for (const auto& command : served()) {
        // Data type 2 marks an EEPROM write among the served commands; the others add nothing.
        count += command.dataType == 2 ? 1 : 0;
    }
    return count;
}

Json::Value CalTypeplateFixture::storedImage(const std::string& board)
{
    return parseWithBoard(m_engine->eeprom(m_slot), board);
}

Json::Value CalTypeplateFixture::storedBlock(unsigned id, const std::string& board)
{
    const Json::Value parsed = storedImage(board);
    // Problems the parser reports fail the test here, yet the block is still returned for the
    // caller's own checks.
    EXPECT_TRUE(parsed["problems"].empty()) << parsed["problems"].toStyledString();
    return blockOf(parsed, id);
}

} // namespace businesslogic::vtx::hw::test
