// The power detector's typeplate over the simulator's EEPROM service:
// default records written for missing blocks only, one version per block,
// damaged blocks left in place.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalTestSupport.h"
#include "businesslogic/vtx/hw/pd/Pd.h"
#include "typeplate/TypePlatePd.h"
#include "typeplate/UserCal.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::PdType;
using tarvel::vop::vtx::structs::Cal;

// kAddress goes to the typeplate and kSlot to the simulator. Both must name the same module, here
// 0 and 1, or the typeplate would talk to a slot that holds none of the test's data.
const BusModule kAddress{0, 1};
const kxmbsim::BoardSlot kSlot = kxmbsim::BoardSlot::pd(0, 1);
const DefaultTpValues kCdeDefaults{41208330, "typePlateMcCde", true, 2};
const DefaultTpValues kFgDefaults{41209380, "typePlateMcFg", true, 2};

// Calibration values lose precision when stored as 32-bit floats. 28.35 comes back as
// 28.350000381469727, so expected values pass through the same narrowing and can then be compared
// exactly.
double single(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

// 752.0 has an exact float form and needs no rounding; the other defaults do.
const Cal kDefaultFwd{single(28.35), single(46.97), single(836.2)};
const Cal kDefaultRfl{single(29.66), single(43.23), 752.0};

// The mc and pd halves carry different values, so a mix-up between the two records shows up.
// Numbers come back as padded text: variant 1 is read as "01".
std::string pcbBlock(unsigned version, const std::string& mcPart = "1111.2222")
{
    return R"({"id": 10000, "type": "pdPcb", "version": )" + std::to_string(version) +
           R"(, "mc": {"partNumber": ")" + mcPart +
           R"(", "variant": 1, "productIndex": "01.02", "serialNumber": 111111},
              "pd": {"partNumber": "3333.4444", "variant": 3, "productIndex": "03.04", "serialNumber": 222222}})";
}

// These values differ from the defaults and are exact as floats, so tests can compare them with
// plain literals.
std::string calBlock(unsigned version)
{
    return R"({"id": 16001, "version": )" + std::to_string(version) +
           R"(, "calFwd": {"slope": 25.0, "dBm": 40.0, "mVolt": 1000.0},
              "calRfl": {"slope": 20.0, "dBm": 30.0, "mVolt": 800.0}})";
}

// The order matters to callers that index the result: element 1 is the part number.
std::vector<std::string> texts(const PcbTypeplate& pcb)
{
    return {pcb.version.value(), pcb.partNumber.value(), pcb.variant.value(), pcb.productIndex.value(),
            pcb.serialNumber.value()};
}

class TypePlatePdTest : public CalTypeplateFixture
{
protected:
    // The simulator has to be started first, because the typeplate is built on *m_link.
    // cdeInternal and cdeCombiner share TypePlateMcCde and differ in the type passed on and in the
    // code given to the simulator.
    std::unique_ptr<TypePlatePd> startPd(std::vector<std::uint8_t> eeprom, PdType type = PdType::cdeInternal)
    {
        startWith(kSlot, Pd::convertType(type), std::move(eeprom));
        if (type == PdType::fg) {
            return std::make_unique<TypePlateMcFg>(*m_link, kAddress, kFgDefaults, type);
        }
        return std::make_unique<TypePlateMcCde>(*m_link, kAddress, kCdeDefaults, type);
    }

    // blocks is pasted behind the identity block's JSON, so a non-empty string must begin with its
    // own comma. An empty string gives an image with the identity alone.
    std::unique_ptr<TypePlatePd> startPd(const std::string& blocks, PdType type = PdType::cdeInternal)
    {
        return startPd(moduleImage(identBlock("McCde", Pd::convertType(type)) + blocks), type);
    }
};

TEST_F(TypePlatePdTest, TheDetectorBoardImagesReadWithoutWriting)
{
    for (const auto& [name, type] : std::vector<std::pair<std::string, PdType>>{
             {"pd-cde-internal", PdType::cdeInternal}, {"pd-cde-combiner", PdType::cdeCombiner}, {"pd-fg", PdType::fg}}) {
        SCOPED_TRACE(name);
        {
            // The inner scope destroys the typeplate before TearDown is called, since it was built
            // on the fixture's link.
            auto typeplate = startPd(boardImage(name), type);
            EXPECT_TRUE(typeplate->read());
            EXPECT_EQ(typeplate->mcPcb().partNumber.value(), "4120.8240");
            EXPECT_EQ(typeplate->pdPcb().partNumber.value(), "4120.8270");
            EXPECT_EQ(typeplate->pdCal().calFwd.value(), kDefaultFwd);
            EXPECT_EQ(typeplate->pdCal().calRfl.value(), kDefaultRfl);
            // The literal pins the widened float value without relying on single().
            EXPECT_EQ(typeplate->pdCal().calFwd.value().slope, 28.350000381469727);
            // The identity request carries the detector's MicroBlaze code.
            const auto commands = served();
            // Stops the test here if nothing was served, because the next lines index the first
            // command.
            ASSERT_FALSE(commands.empty());
            EXPECT_EQ(commands[0].data[0], 4);
            EXPECT_EQ(commands[0].data[1], Pd::convertType(type));
            EXPECT_EQ(writeCount(), 0u);
        }
        // Called by hand so that each image starts from a fresh simulator. The framework calls it
        // once more after the test body, so it has to tolerate a repeated call.
        TearDown();
    }
}

TEST_F(TypePlatePdTest, AnIdentityOnlyImageGetsBothDefaultBlocksOnceAndReadsTrue)
{
    auto typeplate = startPd("");
    EXPECT_TRUE(typeplate->read());
    // record gives an empty string when no log entry matches, so "not empty" means that the
    // message was logged.
    EXPECT_NE(record("Can not read mc pcb user block: "), "") << logs();
    EXPECT_NE(record("Write default pcb data for mc"), "");
    EXPECT_NE(record("Can not read pd cal values from eeprom! "), "");
    EXPECT_NE(record("Pd cal data updated successfully!"), "");

    EXPECT_EQ(texts(typeplate->mcPcb()), (std::vector<std::string>{"1", "4120.8240", "00", "00.00", "123456"}));
    EXPECT_EQ(texts(typeplate->pdPcb()), (std::vector<std::string>{"1", "4120.8270", "00", "00.00", "123456"}));
    EXPECT_EQ(recordOf(typeplate->pdCal()), (PdCalRecord{1, kDefaultFwd, kDefaultRfl}));

    const Json::Value pcb = storedBlock(10000);
    // The data sizes pin the stored layouts: 24 bytes for the two board records together and 66
    // for the calibration.
    EXPECT_EQ(dataOf(pcb).size(), 24u);
    EXPECT_EQ(pcb["decoded"]["version"].asUInt(), 1u);
    EXPECT_EQ(pcb["decoded"]["mc"]["partNumber"].asString(), "4120.8240");
    EXPECT_EQ(pcb["decoded"]["pd"]["partNumber"].asString(), "4120.8270");
    // The serial number is stored as a number, though the typeplate publishes it as the text
    // "123456".
    EXPECT_EQ(pcb["decoded"]["pd"]["serialRaw"].asUInt(), 123456u);
    const Json::Value cal = storedBlock(16001);
    EXPECT_EQ(dataOf(cal).size(), 66u);
    EXPECT_EQ(cal["decoded"]["version"].asUInt(), 1u);
    EXPECT_EQ(cal["decoded"]["calFwd"]["slope"].asDouble(), 28.350000381469727);
    EXPECT_EQ(cal["decoded"]["calRfl"]["mVolt"].asDouble(), 752.0);

    // The first read has created both blocks, so a second read must find them and leave this count
    // unchanged.
    const std::size_t writes = writeCount();
    EXPECT_GT(writes, 0u);
    // Without the reset, the message from the first read would still be found below.
    m_logs.reset();
    EXPECT_TRUE(typeplate->read());
    EXPECT_EQ(writeCount(), writes);
    EXPECT_EQ(record("Write default pcb data for mc"), "");
}

TEST_F(TypePlatePdTest, EachBlockIsStoredWithItsOwnVersion)
{
    // Versions 2 and 3 differ from each other and from the default 1, so a version taken from the
    // wrong place is noticed.
    auto typeplate = startPd("," + pcbBlock(2) + "," + calBlock(3));
    ASSERT_TRUE(typeplate->read());
    EXPECT_EQ(texts(typeplate->mcPcb()), (std::vector<std::string>{"2", "1111.2222", "01", "01.02", "111111"}));
    EXPECT_EQ(typeplate->pdCal().version.value(), 3u);

    ASSERT_TRUE(typeplate->pdPcbSet().serialNumber("654321"));
    EXPECT_TRUE(typeplate->mcPcbSet().store());
    Json::Value pcb = storedBlock(10000)["decoded"];
    EXPECT_EQ(pcb["version"].asUInt(), 2u);
    // One block holds both records: the other's pending change goes too.
    EXPECT_EQ(pcb["pd"]["serialRaw"].asUInt(), 654321u);

    // 28.35 has no exact float form, which separates the two views: the EEPROM holds
    // 28.350000381469727 while the published value is still the double 28.35. The untouched calRfl
    // must survive the store with its 800.0.
    ASSERT_TRUE(typeplate->pdCalSet().calFwd(Cal{28.35, 45.0, 900.0}));
    EXPECT_TRUE(typeplate->pdCalSet().store());
    const Json::Value cal = storedBlock(16001)["decoded"];
    EXPECT_EQ(cal["version"].asUInt(), 3u);
    EXPECT_EQ(cal["calFwd"]["slope"].asDouble(), 28.350000381469727);
    EXPECT_EQ(cal["calRfl"]["mVolt"].asDouble(), 800.0);
    // The published value stays as set until read again.
    EXPECT_EQ(typeplate->pdCal().calFwd.value(), (Cal{28.35, 45.0, 900.0}));
}

// A damaged block may still hold data worth recovering, so read() reports false and uses defaults
// in memory, where a missing block would have been written. The intact block is still read.
TEST_F(TypePlatePdTest, ABlockThatIsPresentButUnusableIsNeverOverwritten)
{
    struct Case
    {
        std::string name;
        std::string blocks;
        // Selects the expected log message and which of the two blocks must show defaults.
        unsigned damagedId;
    };
    // The part number 100000000 has nine digits, one more than the 4+4 digits of the text form.
    // The other two cases cut the data below the 24 and 66 bytes of the full layouts.
    const std::vector<Case> cases{
        {"out-of-range part number in block 10000",
         R"(, {"id": 10000, "type": "pdPcb", "version": 2, "mc": {"partNumber": 100000000}},)" + calBlock(3), 10000},
        {"block 10000 shorter than its layout", R"(, {"id": 10000, "type": "pdPcb", "dataLength": 20},)" + calBlock(3),
         10000},
        {"block 16001 shorter than its layout", "," + pcbBlock(2) + R"(, {"id": 16001, "dataLength": 30})", 16001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto typeplate = startPd(c.blocks);
            // Comparing the whole content also catches a change that the write count would miss.
            const auto before = m_engine->eeprom(kSlot);
            EXPECT_FALSE(typeplate->read());
            EXPECT_EQ(writeCount(), 0u);
            EXPECT_EQ(m_engine->eeprom(kSlot), before);
            const std::string log = c.damagedId == 10000 ? "Can not read mc pcb user block: "
                                                         : "Can not read pd cal values from eeprom! ";
            EXPECT_NE(record(log).find("defaults in memory only"), std::string::npos) << logs();
            // Each branch checks both sides: defaults for the damaged block, and the image's own
            // version (3 for the calibration, 2 for the board data) for the other.
            if (c.damagedId == 10000) {
                EXPECT_EQ(typeplate->mcPcb().partNumber.value(), "4120.8240");
                EXPECT_EQ(typeplate->pdCal().version.value(), 3u);
            } else {
                EXPECT_EQ(typeplate->mcPcb().version.value(), "2");
                EXPECT_EQ(recordOf(typeplate->pdCal()), (PdCalRecord{1, kDefaultFwd, kDefaultRfl}));
            }
        }
        TearDown();
    }
}

TEST_F(TypePlatePdTest, ABadChecksumCountsAsMissingAndTheDefaultsAreAppended)
{
    auto typeplate = startPd("," + pcbBlock(2) + R"(, {"id": 16001, "version": 4, "checksum": "bad"})");
    EXPECT_TRUE(typeplate->read());
    const Json::Value parsed = storedImage();
    std::vector<bool> calBlocks;
    // The walk follows the image order, so {false, true} means that the bad block is still there
    // and the valid default comes after it.
    for (const auto& block : parsed["blocks"]) {
        if (block["id"].asUInt() == 16001) {
            calBlocks.push_back(block["checksumValid"].asBool());
        }
    }
    EXPECT_EQ(calBlocks, (std::vector<bool>{false, true}));
    // Version 1 belongs to the default record; the block with the bad checksum carried 4.
    EXPECT_EQ(typeplate->pdCal().version.value(), 1u);
}

TEST_F(TypePlatePdTest, AMissingCalibrationBlockOfTheBoardImageIsWritten)
{
    auto typeplate = startPd(boardImage("broken-pd-no-cal"));
    EXPECT_TRUE(typeplate->read());
    EXPECT_EQ(storedBlock(16001)["decoded"]["calFwd"]["dBm"].asDouble(), single(46.97));
    // This serial number comes from the image. A default board record would show 123456.
    EXPECT_EQ(typeplate->mcPcb().serialNumber.value(), "310014");
}

TEST_F(TypePlatePdTest, ABlankEepromWithReadAlwaysEndsInAFalseReadNotAnException)
{
    auto typeplate = startPd(boardImage("broken-blank"));
    // Starts as true so that a read that throws, and so assigns nothing, also fails the check for
    // false.
    bool result = true;
    EXPECT_NO_THROW(result = typeplate->read());
    EXPECT_FALSE(result);
    // The base board counts as read even though read() returned false, so this flag says nothing
    // about the detector's own blocks.
    EXPECT_TRUE(typeplate->baseBoard().typeplateRead());
    EXPECT_NE(record("Can not update mc pcb values: "), "") << logs();
    EXPECT_NE(record("Can not update pd cal values: "), "") << logs();
    EXPECT_EQ(texts(typeplate->mcPcb())[1], "4120.8240");
    EXPECT_EQ(writeCount(), 0u);
    // A blank EEPROM is 512 bytes of 0xff, and the refused updates must leave it that way.
    EXPECT_EQ(m_engine->eeprom(kSlot), std::vector<std::uint8_t>(512, 0xff));
}

TEST_F(TypePlatePdTest, NothingIsStoredBeforeTheTypeplateWasRead)
{
    // Both blocks are valid here, so the refusals below can only come from the missing read().
    auto typeplate = startPd("," + pcbBlock(2) + "," + calBlock(3));
    EXPECT_FALSE(typeplate->pdCalSet().calFwd(Cal{1, 2, 3}));
    EXPECT_FALSE(typeplate->pdCalSet().store());
    EXPECT_NE(record("Pd cal data was not read before! Can not update..."), "");
    EXPECT_FALSE(typeplate->mcPcbSet().store());
    EXPECT_FALSE(typeplate->updatePdCal(true));
    EXPECT_EQ(writeCount(), 0u);
    // The refused setter must not publish its value either: calFwd is still a default Cal and not
    // {1, 2, 3}.
    EXPECT_EQ(typeplate->pdCal().calFwd.value(), Cal{});
}

} // namespace
} // namespace businesslogic::vtx::hw::test
