// Board and amplifier typeplates over the simulator's EEPROM service, with
// images built and parsed by eepimage.py and writes read back from the
// simulator's command log.

#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EepromImageTool.h"
#include "LinkFixture.h"
#include "kxtypeplate/IdentStatisticTypeplate.h"
#include "typeplate/TypePlateAmp.h"
#include "typeplate/TypeplateHelpers.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;

// The same module seen from both sides: the typeplate addresses it by kAddress, the simulator by
// kSlot. The two must be changed together.
const BusModule kAddress{1, 2};
const kxmbsim::BoardSlot kSlot = kxmbsim::BoardSlot::amp(1, 2);

// The part number is the one that defaults() supplies as 41208410, so a test on that number alone
// cannot tell a read identity from a default one; the name can.
constexpr const char* kIdent =
    R"({"type": "ident", "name": "PreAmp", "partNumber": "4120.8410", "variant": 2, "serialNumber": 654321})";
/// A checksum-valid identity whose part number is out of range.
constexpr const char* kDamagedIdent =
    R"({"id": 2, "data": "10 00 00 02 00 00 ff ff ff ff 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"})";

/// A 512-byte module image of `blocks` (JSON objects, comma-separated).
std::vector<std::uint8_t> image(const std::string& blocks)
{
    // The window makes the image as large as the EEPROM read of the amplifier, which also asks for
    // 512 bytes.
    return kxeepromdata2::test::buildImage(R"({"windowSize": 512, "blocks": [)" + blocks + "]}");
}

// `fields` is the inside of a JSON object without braces: pcbBlock(10000, R"("variant": 100)")
// gives {"id": 10000, "variant": 100}. With no fields the comma is left out, since the JSON would
// be invalid with it.
std::string pcbBlock(unsigned id, const std::string& fields)
{
    return R"({"id": )" + std::to_string(id) + (fields.empty() ? "" : ", " + fields) + "}";
}

// Goes through the stream operator, so an exception thrown there for an unknown value reaches the
// caller.
std::string text(enums::FMainAmpPcbs pcb)
{
    std::ostringstream out;
    out << pcb;
    return out.str();
}

// Starts the simulator with one amplifier module, builds a typeplate on its link and checks three
// views of the same data: the published signals, the commands the simulator served and the EEPROM
// content it holds afterwards.
class TypePlateAmpTest : public LinkFixture
{
protected:
    /// Starts the simulator with the module at 1.2 and `eeprom` (none: an
    /// erased EEPROM).
    void startWith(std::optional<std::vector<std::uint8_t>> eeprom, unsigned hwType = 3,
                   std::vector<kxmbsim::Fault> faults = {}, std::vector<kxmbsim::AnswerOverride> answers = {})
    {
        LinkOptions options;
        options.timeout = std::chrono::milliseconds(500);
        // The pause between attempts is skipped, so the tests with permanent faults lose no time
        // on it.
        options.sleeper = [](std::chrono::milliseconds) {};
        // `hwType` should be the code that belongs to the AmpType given to make(), for instance 6
        // for preAmpFG.
        options.scenario.boards = {{kSlot, hwType, std::move(eeprom)}};
        options.scenario.faults = std::move(faults);
        options.scenario.answers = std::move(answers);
        start(std::move(options));
    }

    static DefaultTpValues defaults(bool readAlways)
    {
        // 41208410 is the number that is shown as "4120.8410".
        return DefaultTpValues{41208410, "PreAmp", readAlways, 2};
    }

    // A template so that the FG main amplifier's typeplate is built the same way. Building it
    // already reads the EEPROM, so startWith() has to come first.
    template <typename Typeplate = TypePlateAmp>
    std::unique_ptr<Typeplate> make(bool readAlways = false, AmpType type = AmpType::preAmpCDE)
    {
        return std::make_unique<Typeplate>(*m_link, kAddress, defaults(readAlways), type);
    }

    /// The EEPROM write commands served so far.
    std::vector<kxmbsim::LoggedCommand> writes()
    {
        std::vector<kxmbsim::LoggedCommand> found;
        for (const auto& command : served()) {
            // 2 marks an EEPROM write; reads are served under another data type and are left out.
            if (command.dataType == 2) {
                found.push_back(command);
            }
        }
        return found;
    }

    /// Block `id` of the simulated EEPROM as eepimage.py parses it; null
    /// when the image lacks it.
    Json::Value storedBlock(unsigned id)
    {
        const Json::Value parsed = kxeepromdata2::test::parseImage(m_engine->eeprom(kSlot));
        // Any damage in the image fails the test here, even when the block asked for is intact.
        EXPECT_TRUE(parsed["problems"].empty()) << parsed["problems"].toStyledString();
        for (const auto& block : parsed["blocks"]) {
            if (block["id"].asUInt() == id) {
                return block;
            }
        }
        // A null value lets a test check with isNull() that a block was never written.
        return Json::Value();
    }

    static std::vector<std::string> texts(const PcbTypeplate& pcb)
    {
        // The order is version, part number, variant, product index and serial number;
        // m_defaultPcb and the lists in the tests follow it.
        return {pcb.version.value(), pcb.partNumber.value(), pcb.variant.value(), pcb.productIndex.value(),
                pcb.serialNumber.value()};
    }

    // What a PCB shows when its block could not be read although a read was done. Before any read
    // the texts are empty instead.
    const std::vector<std::string> m_defaultPcb{"1", "1234.5678", "00", "00.00", "123456"};
};

TEST_F(TypePlateAmpTest, ReadsTheIdentityAndTheMainPcbAndAsksWithTheTypesCode)
{
    startWith(image(std::string(kIdent) + "," +
                    pcbBlock(10000, R"("version": 3, "partNumber": "1111.2222", "variant": 4, "productIndex": "01.02",
                                       "serialNumber": 222333)")),
              6);
    auto typeplate = make(false, AmpType::preAmpFG);
    EXPECT_TRUE(typeplate->isInitialized());
    EXPECT_TRUE(typeplate->read());
    EXPECT_EQ(typeplate->board().signals.name.value(), "PreAmp");
    EXPECT_EQ(typeplate->board().signals.partNumber.value(), "4120.8410");
    EXPECT_EQ(texts(typeplate->pcb()), (std::vector<std::string>{"3", "1111.2222", "04", "01.02", "222333"}));

    const auto commands = served();
    // A single command serves construction, isInitialized() and read(): the PCB block is taken
    // from the bytes that were fetched first.
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_GE(commands[0].data.size(), 2u);
    EXPECT_EQ(commands[0].data[0], 3);
    // The type code follows from preAmpFG and equals the hwType that the simulated board was
    // started with.
    EXPECT_EQ(commands[0].data[1], 6);
    EXPECT_EQ(commands[0].eepromLength, 512u);
}

TEST_F(TypePlateAmpTest, ABlankEepromIsNotInitializedAndNotReadWithoutReadAlways)
{
    startWith(std::nullopt);
    auto typeplate = make(false);
    const std::string id = typeplate->baseBoard().uBlazeClient().IdStr();
    EXPECT_FALSE(typeplate->isInitialized());
    EXPECT_NE(record(id + " is not initialized!"), "") << logs();

    EXPECT_FALSE(typeplate->read());
    EXPECT_NE(record("Can not read not initialized eeprom " + id), "") << logs();
    EXPECT_FALSE(typeplate->baseBoard().typeplateRead());
    // Empty, not the default record: without readAlways the read stops before anything is
    // published.
    EXPECT_EQ(typeplate->pcb().version.value(), "");
    // Refused because no read has taken place, so an unread record can never reach the EEPROM.
    EXPECT_FALSE(typeplate->pcbSet().store());
    EXPECT_TRUE(writes().empty());
}

// With readAlways the blank EEPROM still makes read() return false, but the read counts as done
// and the default values are published.
TEST_F(TypePlateAmpTest, ABlankEepromWithReadAlwaysPublishesTheDefaultsAndWritesNothing)
{
    startWith(std::nullopt);
    auto typeplate = make(true);
    EXPECT_FALSE(typeplate->isInitialized());
    EXPECT_FALSE(typeplate->read());
    EXPECT_TRUE(typeplate->baseBoard().typeplateRead());
    // The name does not come from defaults(), which says "PreAmp", while the part number below
    // does.
    EXPECT_EQ(typeplate->board().signals.name.value(), "DefaultBlock");
    EXPECT_EQ(typeplate->board().signals.partNumber.value(), "4120.8410");
    EXPECT_EQ(texts(typeplate->pcb()), m_defaultPcb);
    EXPECT_NE(record("Can not read amp pcb typeplate: "), "");
    EXPECT_NE(record("Init with default values!"), "");
    EXPECT_TRUE(writes().empty());
    // An erased EEPROM is all 0xff; finding it unchanged shows that publishing defaults stores
    // nothing.
    EXPECT_EQ(m_engine->eeprom(kSlot), std::vector<std::uint8_t>(512, 0xff));

    // The image has no identity a PCB block could follow: the store fails
    // instead of throwing into the caller's callback.
    bool stored = true;
    EXPECT_NO_THROW(stored = typeplate->pcbSet().store());
    EXPECT_FALSE(stored);
    EXPECT_NE(record("updatePcb can not write block 10000 of PreAmp: "), "") << logs();
    // The failed store leaves the published values as they were.
    EXPECT_EQ(texts(typeplate->pcb()), m_defaultPcb);
    EXPECT_TRUE(writes().empty());
}

// Tries three ways in which the EEPROM gives no usable identity, each with and without readAlways.
// In all six runs the typeplate counts as not initialized and read() returns false.
TEST_F(TypePlateAmpTest, UnreadableEepromsNeverThrowAndCountAsNotInitialized)
{
    struct Case
    {
        std::string name;
        std::optional<std::vector<std::uint8_t>> eeprom;
        std::vector<kxmbsim::Fault> faults;
        std::vector<kxmbsim::AnswerOverride> answers;
    };
    auto shortReply = fault(kxmbsim::FaultKind::EepromShortReply, true);
    auto damaged = image(kDamagedIdent);
    const std::vector<Case> cases{
        {"damaged identity", damaged, {}, {}},
        {"reply shorter than its length field", image(kIdent), {shortReply}, {}},
        {"30-byte reply", image(kIdent), {}, {binaryAnswer(1, std::vector<std::uint8_t>(30, 1))}},
    };
    for (const Case& c : cases) {
        for (const bool readAlways : {false, true}) {
            SCOPED_TRACE(c.name + (readAlways ? ", readAlways" : ""));
            startWith(c.eeprom, 3, c.faults, c.answers);
            std::unique_ptr<TypePlateAmp> typeplate;
            // Building reads the EEPROM, so the bad reply is already met here and must not escape
            // as an exception.
            ASSERT_NO_THROW(typeplate = make(readAlways));
            const std::string id = typeplate->baseBoard().uBlazeClient().IdStr();
            EXPECT_FALSE(typeplate->isInitialized());
            EXPECT_NE(record(id + " is not initialized!"), "");
            bool result = true;
            EXPECT_NO_THROW(result = typeplate->read());
            EXPECT_FALSE(result);
            // Only readAlways turns a failed read into one that counts as done; the defaults are
            // published in just that case.
            EXPECT_EQ(typeplate->baseBoard().typeplateRead(), readAlways);
            if (readAlways) {
                EXPECT_EQ(typeplate->board().signals.name.value(), "DefaultBlock");
                EXPECT_EQ(texts(typeplate->pcb()), m_defaultPcb);
            } else {
                EXPECT_NE(record("Can not read not initialized eeprom " + id), "");
            }
            EXPECT_TRUE(writes().empty());
            // The typeplate works on the link that TearDown() takes away, so it has to go first.
            typeplate.reset();
            // GoogleTest calls this once after the whole test, so each round does it by hand
            // before the next startWith(). It therefore runs again at the end and must cope with a
            // link that is already gone.
            TearDown();
            // Otherwise record() could find a message of the previous round and hide that this one
            // logged nothing.
            m_logs.reset();
        }
    }
}

TEST_F(TypePlateAmpTest, ReadingTwiceKeepsTheReadFlag)
{
    startWith(image(std::string(kIdent) + "," + pcbBlock(10000, R"("partNumber": "1111.2222")")));
    auto typeplate = make();
    EXPECT_TRUE(typeplate->read());
    EXPECT_TRUE(typeplate->read());
    EXPECT_TRUE(typeplate->baseBoard().typeplateRead());
    EXPECT_EQ(typeplate->pcb().partNumber.value(), "1111.2222");
}

TEST_F(TypePlateAmpTest, InitAgainReplacesTheTypeplateAndReadsTheEepromAgain)
{
    startWith(image(kIdent));
    auto typeplate = make();
    // Only kept for comparing addresses; after init() it must not be used to reach the old
    // typeplate.
    const auto* first = &typeplate->board();
    typeplate->baseBoard().init(eHWMAJORTYPE_AMP, 3, 512);
    // One read from the construction and one from init(). References taken from board() earlier do
    // not follow to the new typeplate.
    EXPECT_EQ(served().size(), 2u);
    EXPECT_NE(&typeplate->board(), first);
    EXPECT_TRUE(typeplate->isInitialized());
}

TEST_F(TypePlateAmpTest, StoringTheMainPcbWritesExactlyItsRecordToBlock10000)
{
    startWith(image(std::string(kIdent) + "," + pcbBlock(10000, R"("version": 5, "partNumber": "1111.2222")")));
    auto typeplate = make();
    // The reference is kept across read(), which therefore must not replace the set object.
    const PcbTypeplateSet& set = typeplate->pcbSet();
    // The text setters work before a read; only the store waits for it.
    ASSERT_TRUE(set.partNumber("4120.8410"));
    // The setter accepted the text, but the store depends on a read, just as on a blank EEPROM.
    EXPECT_FALSE(set.store());
    EXPECT_TRUE(writes().empty());

    ASSERT_TRUE(typeplate->read());
    // Set again because the read has brought in the stored record with 1111.2222.
    ASSERT_TRUE(set.partNumber("4120.8410"));
    ASSERT_TRUE(set.variant("07"));
    ASSERT_TRUE(set.serialNumber("123456789"));
    EXPECT_TRUE(set.store());
    // Version 5 comes from the stored block and is carried over. The serial number is shown split
    // after six digits, so 123456789 becomes "123456/89".
    EXPECT_EQ(texts(typeplate->pcb()), (std::vector<std::string>{"5", "4120.8410", "07", "00.00", "123456/89"}));

    const Json::Value block = storedBlock(10000);
    ASSERT_FALSE(block.isNull());
    // A 6-byte block header and the 56-byte record.
    EXPECT_EQ(block["size"].asUInt(), 6u + 56u);
    EXPECT_TRUE(block["checksumValid"].asBool());
    const Json::Value& decoded = block["decoded"];
    EXPECT_EQ(decoded["form"].asString(), "ampPcb");
    EXPECT_EQ(decoded["version"].asUInt(), 5u);
    EXPECT_EQ(decoded["partNumber"].asString(), "4120.8410");
    EXPECT_EQ(decoded["variant"].asString(), "07");
    // The EEPROM holds the plain number; the slash exists only in the shown text.
    EXPECT_EQ(decoded["serialRaw"].asUInt(), 123456789u);
    EXPECT_TRUE(decoded["reservedZero"].asBool());
    EXPECT_FALSE(writes().empty());
}

// In each case the identity is good and only the main PCB's block is not. One bad field is enough
// to replace the whole record by the default one, and the EEPROM is left as it was.
TEST_F(TypePlateAmpTest, MissingShortOrDamagedMainPcbBlocksGiveTheDefaultRecord)
{
    struct Case
    {
        std::string name;
        std::string blocks;
        std::string logged;
    };
    const std::vector<Case> cases{
        {"missing", kIdent, "Can not read amp pcb typeplate: "},
        {"short", std::string(kIdent) + "," + pcbBlock(10000, R"("partNumber": "1111.2222", "dataLength": 40)"),
         "Can not read amp pcb typeplate: "},
        {"part number out of range", std::string(kIdent) + "," + pcbBlock(10000, R"("partNumber": 100000000)"),
         "Can not read amp pcb typeplate: value '100000000' must be <= 99999999"},
        {"variant out of range", std::string(kIdent) + "," + pcbBlock(10000, R"("variant": 100)"),
         "Can not read amp pcb typeplate: variant must be <= 99!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept so that the EEPROM can be compared byte for byte after the read.
        const auto stored = image(c.blocks);
        startWith(stored);
        auto typeplate = make();
        bool result = true;
        EXPECT_NO_THROW(result = typeplate->read());
        EXPECT_FALSE(result);
        // The read counts as done although it returned false, because the identity was readable.
        // This is why a store is possible afterwards, unlike on a blank EEPROM without readAlways.
        EXPECT_TRUE(typeplate->baseBoard().typeplateRead());
        EXPECT_EQ(texts(typeplate->pcb()), m_defaultPcb);
        EXPECT_NE(record(c.logged), "") << logs();
        EXPECT_NE(record("Init with default values!"), "");
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(m_engine->eeprom(kSlot), stored);
        // The same order as in the unreadable cases above: typeplate, link, then log.
        typeplate.reset();
        TearDown();
        m_logs.reset();
    }
}

// The image has the main PCB's block 10000 and the blocks 10001 and 10003, but not 10002 (mic2)
// and 10004 (sdb). The missing two get defaults, the others keep what was read.
TEST_F(TypePlateAmpTest, TheFgMainAmplifierDefaultsOnlyItsMissingPcbs)
{
    startWith(image(std::string(kIdent) + "," + pcbBlock(10000, R"("version": 2, "partNumber": "1000.0000")") + "," +
                    pcbBlock(10001, R"("version": 3, "partNumber": "1000.0001", "serialNumber": 100001)") + "," +
                    pcbBlock(10003, R"("version": 4, "partNumber": "1000.0003", "serialNumber": 100003)")),
              7);
    auto typeplate = make<TypePlateAmpFg>(false, AmpType::mainAmpFG);
    // One missing PCB already makes the result false, so false does not mean that nothing was
    // read.
    EXPECT_FALSE(typeplate->read());
    EXPECT_EQ(typeplate->pcb().partNumber.value(), "1000.0000");
    using enums::FMainAmpPcbs;
    EXPECT_EQ(texts(typeplate->pcbF(FMainAmpPcbs::mic1)),
              (std::vector<std::string>{"3", "1000.0001", "00", "00.00", "100001"}));
    EXPECT_EQ(texts(typeplate->pcbF(FMainAmpPcbs::mic2)), m_defaultPcb);
    EXPECT_EQ(texts(typeplate->pcbF(FMainAmpPcbs::mic3)),
              (std::vector<std::string>{"4", "1000.0003", "00", "00.00", "100003"}));
    EXPECT_EQ(texts(typeplate->pcbF(FMainAmpPcbs::sdb)), m_defaultPcb);
    for (const std::string missing : {"mic2", "sdb"}) {
        EXPECT_NE(record("Can not read amp pcb user block " + missing + ":"), "") << logs();
        EXPECT_NE(record("Write default pcb data for " + missing), "");
    }
    EXPECT_EQ(countInLogs("Can not read amp pcb user block "), 2u);
    EXPECT_TRUE(writes().empty());

    // The defaults reach the EEPROM by the PCB's own store, with version 1,
    // in the PCB's own block.
    ASSERT_TRUE(typeplate->pcbFSet(FMainAmpPcbs::sdb).serialNumber("444444"));
    EXPECT_TRUE(typeplate->pcbFSet(FMainAmpPcbs::sdb).store());
    EXPECT_EQ(typeplate->pcbF(FMainAmpPcbs::sdb).serialNumber.value(), "444444");
    const Json::Value sdb = storedBlock(10004);
    ASSERT_FALSE(sdb.isNull());
    EXPECT_EQ(sdb["decoded"]["version"].asUInt(), 1u);
    EXPECT_EQ(sdb["decoded"]["partNumber"].asString(), "1234.5678");
    EXPECT_EQ(sdb["decoded"]["serialRaw"].asUInt(), 444444u);
    // Storing sdb must not write the default record that mic2 shows at the same time.
    EXPECT_TRUE(storedBlock(10002).isNull());
    // The neighbouring block still has its own serial number after the new block was added to the
    // image.
    EXPECT_EQ(storedBlock(10003)["decoded"]["serialRaw"].asUInt(), 100003u);
}

TEST_F(TypePlateAmpTest, TheFgPcbsAreReachedByTheirValuesOnly)
{
    startWith(image(std::string(kIdent) + "," + pcbBlock(10004, R"("partNumber": "4444.0004")")), 7);
    auto typeplate = make<TypePlateAmpFg>(false, AmpType::mainAmpFG);
    // The result is not checked: the image has only the block of sdb, so the read cannot report
    // success.
    typeplate->read();
    EXPECT_EQ(typeplate->pcbF(enums::FMainAmpPcbs::sdb).partNumber.value(), "4444.0004");
    EXPECT_EQ(TypePlateAmpFg::blockOf(enums::FMainAmpPcbs::sdb), 10004u);
    // A value just past the four named PCBs. Both accessors have to throw for it instead of
    // handing out a record that belongs to no block.
    const auto outside = static_cast<enums::FMainAmpPcbs>(4);
    EXPECT_THROW(typeplate->pcbF(outside), std::out_of_range);
    EXPECT_THROW(typeplate->pcbFSet(outside), std::out_of_range);
}

TEST(FMainAmpPcbs, StreamsItsNamesAndRefusesOtherValues)
{
    EXPECT_EQ(text(enums::FMainAmpPcbs::mic1), "mic1");
    EXPECT_EQ(text(enums::FMainAmpPcbs::mic2), "mic2");
    EXPECT_EQ(text(enums::FMainAmpPcbs::mic3), "mic3");
    EXPECT_EQ(text(enums::FMainAmpPcbs::sdb), "sdb");
    try {
        text(static_cast<enums::FMainAmpPcbs>(4));
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        // The text comes from the at() of libstdc++'s std::unordered_map: the names are looked up
        // in such a map, and the test depends on that library's wording.
        EXPECT_STREQ(e.what(), "_Map_base::at");
    }
}

// Uses a base board that has been given no client, so no simulator is needed. Setting up and
// reaching the interpreter are errors in the calling order and throw, while read() only returns
// false.
TEST(BaseBoardTypeplate, NeedsItsClientAndItsTypeplateBeforeUse)
{
    BaseBoardTypeplate base(DefaultTpValues{12345678, "Pab", false, 0});
    try {
        base.init(eHWMAJORTYPE_PAB, 1, 512);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "not initialized ublaze client!");
    }
    try {
        base.interpreter();
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Eepromtypelate was not constructed!");
    }
    EXPECT_FALSE(base.read());

    // readAlways changes nothing here: without a client there is no typeplate that could take the
    // defaults.
    BaseBoardTypeplate always(DefaultTpValues{12345678, "Pab", true, 0});
    EXPECT_FALSE(always.read());
}

} // namespace
} // namespace businesslogic::vtx::hw::test
