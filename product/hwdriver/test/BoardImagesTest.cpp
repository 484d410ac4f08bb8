// The simulator's board EEPROM images: every description builds (at build
// time) into an image that eepimage.py parses cleanly, in the layouts of its
// board, and each broken variant carries exactly the damage it describes.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "CalTestSupport.h"
#include "EepromImageTool.h"

namespace businesslogic::vtx::hw::test {
namespace {

namespace fs = std::filesystem;

// The result is the variable's value, a slash and the relative path. With KX_SOURCE_DIR unset,
// kImageFolder becomes "./tools/mbsim/scenarios/images", so the test then depends on the directory
// it is started from.
std::string dirFromEnv(const char* variable, const std::string& relative)
{
    const char* base = std::getenv(variable);
    // getenv returns null for an unset variable, so the null test has to come before the
    // dereference. An empty value counts as unset; otherwise the path would start at the file
    // system root.
    return std::string(base != nullptr && *base != '\0' ? base : ".") + "/" + relative;
}

// The same relative folder is looked up under the source root for the .json descriptions and under
// the build root for the .bin images.
const std::string kImageFolder = "tools/mbsim/scenarios/images";

Json::Value readJson(const fs::path& path)
{
    std::ifstream in(path);
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    // A parse error is recorded without stopping the test; the caller goes on with whatever value
    // was read.
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << path << ": " << errors;
    return value;
}

/// The layout eepimage.py reads block 16002 in for the board of a
/// description ("" for boards without that block).
std::string layoutBoard(const std::string& board)
{
    // The spelling changes on purpose: the descriptions write preAmpCDE, the parser's layout name
    // is preAmpCde. Both F and FG boards map to the one layout preAmpFg.
    if (board == "preAmpCDE") {
        return "preAmpCde";
    }
    if (board == "preAmpF" || board == "preAmpFG") {
        return "preAmpFg";
    }
    return "";
}

/// The block's id as the description gives it or implies it; 0 for a type
/// whose default id this test does not know (then the id is not compared).
unsigned idOf(const Json::Value& block)
{
    // An explicit id wins over the one implied by the type.
    if (block.isMember("id")) {
        return block["id"].asUInt();
    }
    const std::string type = block["type"].asString();
    // A block typed adjValues without an id ends up at 0, for example, and so does a block with
    // neither member, since a missing type reads as an empty string.
    return type == "ident" ? 2 : type == "modification" ? 110 : type == "statistics" ? 300 : 0;
}

/// The form eepimage.py decodes a module block of the description into; ""
/// for the blocks whose decoding carries no form (identity, service codes,
/// statistics, the ACB's configuration).
std::string formOf(const Json::Value& block)
{
    // A type decides alone, whatever the id says: a block typed pdPcb with id 10000 gives pdPcb,
    // and one typed ident gives "", which makes the caller skip the form checks.
    static const std::set<std::string> moduleForms{"ampPcb",       "pdPcb",       "adjValues",  "pdCal",
                                                   "preAmpCdeCal", "preAmpFgCal", "preAmpFgAssemblyCal"};
    if (block.isMember("type")) {
        const std::string type = block["type"].asString();
        return moduleForms.count(type) != 0 ? type : "";
    }
    // Used for blocks without a type, so {"id": 16001} gives pdCal. Id 16002 is left out because
    // its layout depends on the board, not on the id; an untyped 16002 therefore gives "".
    static const std::map<unsigned, std::string> byId{
        {16000, "adjValues"}, {16001, "pdCal"}, {16003, "preAmpFgCal"}, {10001, "ampPcb"},
        {10002, "ampPcb"},    {10003, "ampPcb"}, {10004, "ampPcb"}};
    const auto found = byId.find(idOf(block));
    if (found != byId.end()) {
        return found->second;
    }
    // Block 10000 holds an amplifier record unless it is typed pdPcb.
    return idOf(block) == 10000 ? "ampPcb" : "";
}

// Keeps the stored order and any duplicates, so comparing the result with a list checks order and
// count as well as the ids.
std::vector<unsigned> idsOf(const Json::Value& parsed)
{
    std::vector<unsigned> ids;
    for (const auto& block : parsed["blocks"]) {
        ids.push_back(block["id"].asUInt());
    }
    return ids;
}

/// The damage each broken variant must show, and nothing else.
const std::map<std::string, std::function<void(const Json::Value&)>>& brokenImages()
{
    // Keyed by the file stem of the description. The checks return void, which the ASSERT macros
    // need; a failed ASSERT leaves only that check, and the loop over the descriptions continues.
    static const std::map<std::string, std::function<void(const Json::Value&)>> table{
        {"broken-blank",
         [](const Json::Value& parsed) {
             EXPECT_TRUE(parsed["blocks"].empty());
             EXPECT_EQ(parsed["end"].asUInt(), 0u);
             EXPECT_TRUE(parsed["alignment"].isNull());
         }},
        {"broken-ident-checksum",
         [](const Json::Value& parsed) {
             // All four blocks are still listed: a bad checksum in the first block must not stop
             // the parser from reaching the later ones.
             EXPECT_EQ(idsOf(parsed), (std::vector<unsigned>{2, 10000, 16000, 16002}));
             EXPECT_FALSE(blockOf(parsed, 2)["checksumValid"].asBool());
             // The count must be exactly one before element 0 is read, and it also rules out a
             // second, unintended fault.
             ASSERT_EQ(parsed["problems"].size(), 1u);
             EXPECT_EQ(parsed["problems"][0].asString(), "block 2 at offset 0 has a bad checksum");
         }},
        {"broken-ident-damaged",
         [](const Json::Value& parsed) {
             // Here the damage is in the content: the parser reports no problem, and only the part
             // number shows it. Its digits are 4294967295, the largest unsigned 32-bit value, with
             // a point before the last four.
             EXPECT_TRUE(parsed["problems"].empty());
             const Json::Value ident = blockOf(parsed, 2)["decoded"];
             EXPECT_EQ(ident["partNumber"].asString(), "429496.7295");
             EXPECT_EQ(ident["name"].asString(), "PreAmpCde");
             EXPECT_EQ(idsOf(parsed), (std::vector<unsigned>{2, 10000, 16000, 16002}));
         }},
        {"broken-pd-no-cal",
         [](const Json::Value& parsed) {
             EXPECT_TRUE(parsed["problems"].empty());
             // The detector record 10000 is there, but the list has no 16001, the id that formOf
             // maps to pdCal.
             EXPECT_EQ(idsOf(parsed), (std::vector<unsigned>{2, 110, 300, 10000}));
             EXPECT_EQ(blockOf(parsed, 10000)["decoded"]["form"].asString(), "pdPcb");
         }},
        {"broken-pre-cde-no-adj",
         [](const Json::Value& parsed) {
             EXPECT_TRUE(parsed["problems"].empty());
             // Block 16000, which holds the adjValues form, is absent while the calibration block
             // 16002 remains.
             EXPECT_EQ(idsOf(parsed), (std::vector<unsigned>{2, 110, 300, 10000, 16002}));
             EXPECT_EQ(blockOf(parsed, 16002)["decoded"]["form"].asString(), "preAmpCdeCal");
         }},
    };
    return table;
}

TEST(BoardImages, EveryDescriptionBuildsIntoACleanImageOfItsBoard)
{
    const fs::path sources = dirFromEnv("KX_SOURCE_DIR", kImageFolder);
    const fs::path built = dirFromEnv("KX_BINARY_DIR", kImageFolder);
    std::vector<fs::path> descriptions;
    // A missing folder throws here and fails the test, instead of letting it pass with nothing to
    // check.
    for (const auto& entry : fs::directory_iterator(sources)) {
        if (entry.path().extension() == ".json") {
            descriptions.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting keeps the order of the checks the same
    // on each run.
    std::sort(descriptions.begin(), descriptions.end());
    std::vector<std::string> brokenSeen;
    for (const fs::path& description : descriptions) {
        const std::string name = description.stem().string();
        SCOPED_TRACE(name);
        const Json::Value source = readJson(description);
        const auto image = kxeepromdata2::test::readFile((built / (name + ".bin")).string());
        // This check is fatal for the whole test: the first image whose size differs from
        // windowSize ends the loop, and later descriptions are not looked at.
        ASSERT_EQ(image.size(), source["windowSize"].asUInt()) << "not built: " << (built / (name + ".bin"));
        const Json::Value parsed = parseWithBoard(image, layoutBoard(source["board"].asString()));

        // Broken variants leave the loop pass here, because the general checks below would reject
        // them; broken-ident-checksum, for one, has a non-empty problem list.
        const auto broken = brokenImages().find(name);
        if (broken != brokenImages().end()) {
            brokenSeen.push_back(name);
            broken->second(parsed);
            continue;
        }
        EXPECT_TRUE(parsed["problems"].empty()) << parsed["problems"].toStyledString();
        const Json::Value& blocks = source["blocks"];
        // Blocks are compared by position below, so the counts must match first.
        ASSERT_EQ(parsed["blocks"].size(), blocks.size());
        for (Json::ArrayIndex i = 0; i < blocks.size(); ++i) {
            const Json::Value& stored = parsed["blocks"][i];
            SCOPED_TRACE("block " + std::to_string(stored["id"].asUInt()));
            if (idOf(blocks[i]) != 0) {
                EXPECT_EQ(stored["id"].asUInt(), idOf(blocks[i]));
            }
            EXPECT_TRUE(stored["checksumValid"].asBool());
            const std::string form = formOf(blocks[i]);
            if (!form.empty()) {
                EXPECT_EQ(stored["decoded"]["form"].asString(), form);
                EXPECT_TRUE(stored["decoded"]["reservedZero"].asBool());
            }
        }
    }
    // Each stem occurs once in the folder, so equal counts mean that each entry of the table was
    // met. Without this, deleting or renaming a broken description would silently drop its check.
    EXPECT_EQ(brokenSeen.size(), brokenImages().size()) << "a broken variant is missing";
}

} // namespace
} // namespace businesslogic::vtx::hw::test
