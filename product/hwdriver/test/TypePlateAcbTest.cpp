// The ACB typeplate over the simulator's EEPROM service with the ACB images
// of the simulator (built by eepimage.py from their descriptions).

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "BoardFixture.h"
#include "EepromImageTool.h"
#include "acb/TypePlateAcb.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::TypeProduct;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::RfPathConf;

/// The simulator's ACB image `name` (tools/mbsim/scenarios/images), built
/// by eepimage.py.
std::vector<std::uint8_t> acbImage(const std::string& name)
{
    // When the variable is unset or empty the path is relative, so the tests must then be run from
    // the top of the source tree.
    const char* source = std::getenv("KX_SOURCE_DIR");
    const std::string path =
        std::string(source && *source ? source : ".") + "/tools/mbsim/scenarios/images/" + name + ".json";
    std::ifstream in(path);
    // ASSERT_TRUE cannot be used in a function that returns a value. With a missing file the test
    // is marked as failed and the empty text still goes on to buildImage.
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    return kxeepromdata2::test::buildImage(text.str());
}

// Puts a typeplate on top of a simulated board whose EEPROM holds one of the simulator's images.
// The tests then compare what the typeplate reports, what it logs and which EEPROM commands
// reached the simulator.
class TypePlateAcbTest : public BoardFixture
{
protected:
    // An empty name leaves the board option for the EEPROM untouched, which is the case without a
    // typeplate. When this returns, the EEPROM has already been fetched; read() only interprets
    // it.
    void startWith(const std::string& image)
    {
        BoardOptions options;
        if (!image.empty()) {
            options.acbEeprom = acbImage(image);
        }
        start(std::move(options));
        m_typeplate = std::make_unique<TypePlateAcb>(*m_link, eHWTYPE_ACB_ACBX_00);
    }

    /// The EEPROM commands of `dataType` (1 read, 2 write) served so far.
    std::vector<kxmbsim::LoggedCommand> eepromCommands(unsigned dataType)
    {
        std::vector<kxmbsim::LoggedCommand> found;
        for (auto& command : served()) {
            if (command.dataType == dataType) {
                found.push_back(std::move(command));
            }
        }
        return found;
    }

    /// Where `part` first occurs in the log; npos when it does not.
    std::size_t logPosition(const std::string& part) const { return logs().find(part); }

    std::unique_ptr<TypePlateAcb> m_typeplate;
};

// The image holds the identity but none of the configuration blocks. The read still succeeds, and
// each missing block leaves a warning and a fallback value.
TEST_F(TypePlateAcbTest, AnIdentOnlyImageReadsTrueWithEveryBlocksFallbackInOrder)
{
    startWith("acb-ident");
    ASSERT_TRUE(m_typeplate->isInitialized());
    const auto reads = eepromCommands(1);
    // 49,152 / 4,096 = 12. These reads are counted before read() is called, so they belong to the
    // start-up.
    ASSERT_EQ(reads.size(), 12u) << "the whole 49,152-byte EEPROM in 4,096-byte reads";
    EXPECT_EQ(reads[0].data[0], 1u) << "major type ACB";

    EXPECT_TRUE(m_typeplate->read());

    const std::vector<std::string> warnings{
        "Can not read limit conf user block 12100: ", "Can not read limit conf user block 12101: ",
        "Can not read unit conf user block: ",        "Can not read device master conf user block: ",
        "Can not read rf path groups conf user block: ", "Can not read rf paths conf user block: "};
    // Each warning must stand later in the log than the one before it, which fixes the order in
    // which the blocks are read.
    std::size_t previous = 0;
    for (const auto& warning : warnings) {
        SCOPED_TRACE(warning);
        const std::size_t at = logPosition(warning);
        ASSERT_NE(at, std::string::npos) << logs();
        EXPECT_GT(at, previous);
        previous = at;
    }
    EXPECT_EQ(m_typeplate->unitConf().nameOfType.value(), std::string(23, '-'));
    EXPECT_EQ(m_typeplate->unitConf().type.value(), TypeUnit::undefined);
    EXPECT_EQ(m_typeplate->devMasterConf().nameOfType.value(), std::string(11, '-'));
    EXPECT_EQ(m_typeplate->rfPathGroupsConf().groups[0].value(), RfPathGroup::getDefault());
    EXPECT_EQ(m_typeplate->rfPathsConf().paths.value()[0], rfpath::createDefault());
    EXPECT_FALSE(m_typeplate->limitsConf(0).isValid);
    // Repeated calls must return the same object, and the two numbers different ones, so a caller
    // may keep the reference.
    EXPECT_EQ(&m_typeplate->limitsConf(1), &m_typeplate->limitsConf(1));
    EXPECT_NE(&m_typeplate->limitsConf(0), &m_typeplate->limitsConf(1));
    // Still the 12 reads from the start: read() sent no further command.
    EXPECT_EQ(eepromCommands(1).size(), 12u) << "the blocks are read from the buffer";
    // Only 0 and 1 are valid; they stand for the blocks 12100 and 12101 named in the warnings.
    kxeepromdata2::test::expectThrow<std::out_of_range>([&] { m_typeplate->limitsConf(2); }, "invalid block number 2");
    kxeepromdata2::test::expectThrow<std::out_of_range>([&] { m_typeplate->limitsConfSet(7); },
                                                        "invalid block number 7");
}

TEST_F(TypePlateAcbTest, SettersAreGatedByTheBoardTypeplateRead)
{
    startWith("acb-ident");
    RfPathGroup group = RfPathGroup::getDefault();
    // Gives the group a name of its own, so that a kept group can be told from a fallback at the
    // end of the test.
    group.name = "set";

    // The board is initialized but read() has not been called, and that alone makes all five
    // setters refuse.
    EXPECT_FALSE(m_typeplate->limitsConfSet(0).setFreqRange(FreqRange::A));
    EXPECT_FALSE(m_typeplate->unitConfSet().setNameOfType("unit"));
    EXPECT_FALSE(m_typeplate->devMasterConfSet().setNameOfType("device"));
    EXPECT_EQ(countInLogs("Can not set value if no read was called before!"), 3u) << logs();
    EXPECT_FALSE(m_typeplate->rfPathGroupsConfSet().setGroup(0, group));
    EXPECT_FALSE(m_typeplate->rfPathsConfSet().setPath(0, RfPathConf{}));
    EXPECT_EQ(countInLogs("Can not set value if no read was called before!"), 3u) << "groups and paths refuse silently";

    ASSERT_TRUE(m_typeplate->read());

    EXPECT_TRUE(m_typeplate->rfPathGroupsConfSet().setGroup(31, group));
    // The groups are numbered 0 to 31. A number beyond them is refused by the return value, not by
    // an exception as with limitsConf.
    EXPECT_FALSE(m_typeplate->rfPathGroupsConfSet().setGroup(32, group));
    EXPECT_TRUE(m_typeplate->unitConfSet().setNameOfType("unit"));
    // Setting takes effect in the value that limitsConf returns, without any store.
    EXPECT_TRUE(m_typeplate->limitsConfSet(1).setFreqRange(FreqRange::A));
    EXPECT_EQ(m_typeplate->limitsConf(1).freqRange, FreqRange::A);

    // A later read overwrites what was set but not stored, here with the
    // fallbacks; a missing groups block replaces group 0 only.
    ASSERT_TRUE(m_typeplate->read());
    EXPECT_EQ(m_typeplate->unitConf().nameOfType.value(), std::string(23, '-'));
    EXPECT_EQ(m_typeplate->rfPathGroupsConf().groups[31].value(), group);
}

// Reads an image with all blocks present, then changes one path and stores it, checking the result
// in the simulator's EEPROM and not through the typeplate itself.
TEST_F(TypePlateAcbTest, AFullImageReadsAsDescribedAndAStoreWritesTheWholeRecord)
{
    startWith("acb-config");
    ASSERT_TRUE(m_typeplate->read());
    EXPECT_EQ(logPosition("Can not read"), std::string::npos) << logs();
    EXPECT_EQ(m_typeplate->unitConf().type.value(), TypeUnit::VTA930CDE200);
    EXPECT_EQ(m_typeplate->unitConf().nameOfType.value(), "VTA930CDE200");
    EXPECT_EQ(m_typeplate->devMasterConf().productType.value(), TypeProduct::VTA930);
    EXPECT_EQ(m_typeplate->devMasterConf().nameOfType.value(), "VTA930");
    EXPECT_EQ(m_typeplate->rfPathGroupsConf().groups[2].value().name, "High");
    const auto paths = m_typeplate->rfPathsConf().paths.value();
    EXPECT_EQ(paths[1].name, "CDE high");
    EXPECT_EQ(paths[1].freqRange.string, "6-18 GHz ");
    EXPECT_EQ(paths[1].switchPort.at(0).switchPosition, 2u);
    EXPECT_EQ(m_typeplate->limitsConf(0).freqRange, FreqRange::CDE);
    EXPECT_EQ(m_typeplate->limitsConf(1).tempsMax->at(0), 80u);
    // Forgets the commands served so far, so that the writes counted below belong to the store
    // alone.
    clearServed();

    // Starts from the path as read, so that only the name differs when it is written back.
    RfPathConf changed = paths[1];
    changed.name = "changed";
    ASSERT_TRUE(m_typeplate->rfPathsConfSet().setPath(1, changed));
    EXPECT_TRUE(m_typeplate->rfPathsConfSet().write());

    // 19,310 data bytes behind a 6-byte header, in writes of at most 512.
    const auto writes = eepromCommands(2);
    // 19,316 bytes need 38 writes: 37 full ones of 512 make 18,944, and the last carries the
    // remaining 372.
    ASSERT_EQ(writes.size(), 38u);
    std::size_t total = 0;
    for (const auto& write : writes) {
        ASSERT_TRUE(write.eepromLength);
        EXPECT_LE(*write.eepromLength, 512u);
        total += *write.eepromLength;
    }
    EXPECT_EQ(total, 19316u);
    // The image is parsed by the tool that builds such images, so an error shared by the
    // typeplate's own reading and writing would still show.
    const Json::Value parsed = kxeepromdata2::test::parseImage(m_engine->eeprom(kxmbsim::BoardSlot::acb()));
    EXPECT_TRUE(parsed["problems"].empty()) << parsed["problems"].toStyledString();
    // Without this flag the test would pass when the block is absent, because the checks inside
    // the loop would not run.
    bool found = false;
    for (const auto& block : parsed["blocks"]) {
        if (block["id"].asUInt() == 12005) {
            found = true;
            EXPECT_TRUE(block["checksumValid"].asBool());
            EXPECT_EQ(block["decoded"]["paths"][1]["name"].asString(), "changed");
            // Path 0 was not touched; finding its old name shows that the record was written whole
            // and not just the changed path.
            EXPECT_EQ(block["decoded"]["paths"][0]["name"].asString(), "CDE low");
        }
    }
    EXPECT_TRUE(found);
}

// Here the blocks exist but hold values that are out of range. The outcome is the same as with
// missing blocks: read() returns true, and the damage shows only in the log and the fallbacks.
TEST_F(TypePlateAcbTest, DamagedBlocksReadAsUnreadableWithoutAnException)
{
    startWith("acb-damaged");

    bool result = false;
    EXPECT_NO_THROW(result = m_typeplate->read());
    EXPECT_TRUE(result);

    EXPECT_EQ(countInLogs("Can not read limit conf user block 12100: frequency range code 9"), 1u) << logs();
    EXPECT_FALSE(m_typeplate->limitsConf(0).isValid);
    EXPECT_FALSE(m_typeplate->limitsConf(1).isValid);
    EXPECT_EQ(countInLogs("Can not read unit conf user block: unit type code 45"), 1u) << logs();
    EXPECT_EQ(m_typeplate->unitConf().nameOfType.value(), std::string(23, '-'));
    EXPECT_EQ(countInLogs("Can not read device master conf user block: product type code 2"), 1u) << logs();
    EXPECT_EQ(m_typeplate->devMasterConf().nameOfType.value(), std::string(11, '-'));
    EXPECT_EQ(countInLogs("Can not read rf path groups conf user block: "), 1u) << logs();
    EXPECT_EQ(m_typeplate->rfPathGroupsConf().groups[0].value(), RfPathGroup::getDefault());
    EXPECT_EQ(countInLogs("Can not read rf paths conf user block: rf path 1 has the unknown frequency range code 9"),
              1u)
        << logs();
    const auto paths = m_typeplate->rfPathsConf().paths.value();
    // A bad range code does not discard the paths: path 1 keeps its name and only its range
    // becomes undefined, while path 0 is read normally.
    EXPECT_EQ(paths[1].name, "CDE high");
    EXPECT_EQ(paths[1].freqRange.type, FreqRange::undefined);
    EXPECT_EQ(paths[0].freqRange.type, FreqRange::CDE);
}

TEST_F(TypePlateAcbTest, WithoutAnEepromTypeplateNothingIsReadAndTheAccessorsThrow)
{
    startWith("");

    EXPECT_FALSE(m_typeplate->isInitialized());
    EXPECT_FALSE(m_typeplate->read());
    // The read gives up before it tries any block, so not even the warnings of the identity-only
    // image appear.
    EXPECT_EQ(logPosition("conf user block"), std::string::npos) << logs();
    // With no typeplate there is no value to return a reference to, so the accessors throw, each
    // naming itself. Callers have to check isInitialized() first.
    kxeepromdata2::test::expectThrow<std::logic_error>([&] { m_typeplate->unitConf(); },
                                                       "unitConf: the ACB EEPROM typeplate was not found");
    kxeepromdata2::test::expectThrow<std::logic_error>([&] { m_typeplate->limitsConfSet(1); },
                                                       "limitsConfSet: the ACB EEPROM typeplate was not found");
    kxeepromdata2::test::expectThrow<std::logic_error>([&] { m_typeplate->rfPathsConf(); },
                                                       "rfPathsConf: the ACB EEPROM typeplate was not found");
}

} // namespace
} // namespace businesslogic::vtx::hw::test
