/*
 * Keeps an EEPROM image in memory for the configuration tests: load() has it built from JSON and
 * puts a new interpreter over it, code under test changes it through write(), and stored() parses
 * the current bytes independently of that interpreter.
 */
#include "ConfigFixture.h"

#include <algorithm>

#include "EepromImageTool.h"
#include "kxeepromdata2/EepromInterpreterFactory.h"

namespace businesslogic::vtx::hw::test {

bool MemoryEeprom::write(const std::vector<std::uint8_t>& data, unsigned int offset)
{
    // Refused attempts count too; they leave the bytes as they were, since a write has to fit
    // entirely and never grows the image.
    ++writes;
    if (failWrites || offset + data.size() > bytes.size()) {
        return false;
    }
    std::copy(data.begin(), data.end(), bytes.begin() + offset);
    return true;
}

void ConfigFixture::load(const std::string& blocks, bool ident)
{
    std::string list = ident ? R"({"type": "ident", "name": "ACB", "partNumber": "4120.6130", "variant": 2})" : "";
    if (!blocks.empty()) {
        // The comma is added only behind an ident block, as a leading one would break the JSON
        // list.
        list += (list.empty() ? "" : ", ") + blocks;
    }
    m_eeprom.bytes = kxeepromdata2::test::buildImage(R"({"windowSize": )" + std::to_string(kAcbEepromSize) +
                                                     R"(, "blocks": [)" + list + "]}");
    ASSERT_EQ(m_eeprom.bytes.size(), kAcbEepromSize);
    m_interpreter.inner = kxeepromdata2::EepromInterpreterFactory().create(m_eeprom);
}

Json::Value ConfigFixture::stored(unsigned id) const
{
    const Json::Value parsed = kxeepromdata2::test::parseImage(m_eeprom.bytes);
    for (const auto& block : parsed["blocks"]) {
        if (block["id"].asUInt() == id) {
            EXPECT_TRUE(block["checksumValid"].asBool()) << block.toStyledString();
            return block["decoded"];
        }
    }
    return Json::Value::null;
}

std::size_t ConfigFixture::countInLogs(const std::string& part) const
{
    const std::string text = logs();
    std::size_t count = 0;
    // Matches do not overlap: "aa" is found twice in "aaaa". The part must not be empty, or the
    // search would never advance.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

} // namespace businesslogic::vtx::hw::test
