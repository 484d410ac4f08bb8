// The VTx device type plate over a 16 KiB controller EEPROM file in a
// sandbox root, with region images built and parsed by the independent
// image tool.

#include "EepromImageTool.h"
#include "PublicationProbe.h"

#include <kx/testing/SandboxRoot.h>
#include <kxtypeplate/vtx/TypeplateVtx.h>
#include <tarvel/system/RootDir.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace kxtypeplate;
using namespace kxtypeplate::vtx;
using kxeepromdata2::test::buildImage;
using kxeepromdata2::test::CapturedLog;
using kxeepromdata2::test::expectValidChain;
using kxeepromdata2::test::parseImage;
using kxeepromdata2::test::readFile;
using kxeepromdata2::test::slice;
using kxeepromdata2::test::writeFile;
using kxtypeplate::test::typeplateOf;
using Tp = tarvel::vop::common::StringTypeplate;
using tarvel::vop::common::typeplate::ActionServiceCode;
using tarvel::vop::common::typeplate::ServiceCode;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Exercises TypeplateVtx over four EEPROM regions, from construction and start() to the setters
// that write back. writeEeprom lays the region images into one file, which must be there before
// the type plate is constructed, as construction already handles the system settings. Afterwards
// the tests look at the signals, the log and the file, which a separate tool parses. ProbeFactory
// puts ProbeAccess windows in place where a test has to refuse writes or watch them overlap. The
// order board, unit, device, system is shared by kRegions, the writeEeprom parameters and the
// factory's accesses.
constexpr std::size_t kEepromBytes = 16384;
// The position in this array is used as an index into the image descriptions and the type plates,
// so a change of order has to be made in all of them.
const Region* const kRegions[] = {&kBoardRegion, &kUnitRegion, &kDeviceRegion, &kSystemRegion};

/// A region window of the EEPROM file that can refuse writes and measures
/// how many of its writes overlap.
class ProbeAccess : public kxeepromdata2::IEepromAccess
{
public:
    // Resolves the path under the root in force at this moment, so the sandbox has to exist before
    // the type plate is built.
    ProbeAccess(unsigned int size, unsigned int offset)
        : m_file(tarvel::system::rootPath(EepromTypeplateFactory::kEepromPath), size, offset)
    {
    }

    std::vector<std::uint8_t> read() const override { return m_file.read(); }
    // Counts itself in, raises the maximum if needed, lingers, writes and counts itself out. Two
    // writes that overlap therefore leave maxActive at 2 or more.
    bool write(const std::vector<std::uint8_t>& bytes, unsigned int offset) override
    {
        const int now = ++m_active;
        int seen = maxActive.load();
        // A failed exchange reloads seen, so the loop ends once this thread's count is stored or
        // another thread has stored one at least as high.
        while (now > seen && !maxActive.compare_exchange_weak(seen, now)) {
        }
        // Long enough that unserialised callers would meet here.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // With failWrites set, the file isn't touched at all, yet the attempt still counts in
        // writes.
        const bool written = !failWrites && m_file.write(bytes, offset);
        --m_active;
        ++writes;
        return written;
    }
    unsigned int eepromSize() const override { return m_file.eepromSize(); }

    // Atomic because the test thread sets and reads these members while other threads may be
    // writing.
    std::atomic<bool> failWrites{false};
    std::atomic<int> maxActive{0};
    std::atomic<int> writes{0};

private:
    kxeepromdata2::GenericLinuxEepromAccess m_file;
    std::atomic<int> m_active{0};
};

/// Builds the regions over ProbeAccess windows, board first.
class ProbeFactory : public EepromTypeplateFactory
{
public:
    // Each call makes one window and remembers it, so a test can reach the access behind a region.
    std::unique_ptr<EepromTypeplate> create(unsigned int size, unsigned int offset) const override
    {
        auto access = std::make_unique<ProbeAccess>(size, offset);
        // The raw pointer is taken before ownership moves on. It stays usable only while the type
        // plate built with this factory is alive.
        accesses.push_back(access.get());
        return createEepromTypeplate(std::move(access));
    }
    // Mutable because create() is const. Index 2 is the device region and index 3 the system
    // region.
    mutable std::vector<ProbeAccess*> accesses;
};

/// The 38 data bytes of an ident block, packed as the block stores them,
/// with any part out of range.
struct RawIdent
{
    // The defaults are all within range, so a case that changes one member has exactly one reason
    // to be refused. The numbers are the texts without their dot: 12345678 is 1234.5678, 102 is
    // 01.02 and 1203 is 12.03.
    std::uint32_t partNumber = 12345678;
    std::uint32_t variant = 2;
    std::uint32_t productIndex = 102;
    std::uint32_t serialNumber = 123456;
    std::uint32_t testInstruction = 1203;

    // Returns the block as hex text for the image tool's raw data. It bypasses the range checks of
    // the typed fields, which is the way to get a bad value under a valid checksum.
    std::string hex(std::uint32_t eepromSize) const
    {
        std::vector<std::uint8_t> bytes;
        // Appends the lowest byte first. The part number 12345678 is 0xBC614E and becomes 4e 61 bc
        // 00.
        const auto put = [&bytes](std::uint64_t value, int width) {
            for (int i = 0; i < width; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
            }
        };
        put(16, 2);
        put(eepromSize, 4);
        put(partNumber, 4);
        put(variant, 1);
        put(0, 1);
        put(productIndex, 2);
        put(serialNumber, 4);
        put(0x5867, 2);
        put(0, 2);
        put(testInstruction, 2);
        for (char c : std::string("Broken")) {
            bytes.push_back(static_cast<std::uint8_t>(c));
        }
        // The numbers take 24 bytes and the name 6, so 8 zero bytes fill up the 14 bytes that
        // remain for the name.
        bytes.resize(38, 0);
        std::string text;
        // Room for two hex digits, the space and the closing zero.
        char buffer[4];
        for (std::uint8_t b : bytes) {
            std::snprintf(buffer, sizeof buffer, "%02x ", b);
            text += buffer;
        }
        return text;
    }
};

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Moves on by one character, so overlapping matches count too: "aa" occurs twice in "aaa".
    for (auto position = text.find(part); position != std::string::npos; position = text.find(part, position + 1)) {
        ++count;
    }
    return count;
}

// Formats the region's default with the library's own part number type. The blank EEPROM test pins
// one result, 3180.1104 for the board, as a literal, so a formatting error can't hide on both
// sides.
std::string partNumberText(const Region& region)
{
    return PartNumber(region.defaultPartNumber).toString();
}

// The sandbox and the log exist before the test body runs, whereas each test creates its type
// plate itself, after writeEeprom.
class TypeplateVtxTest : public ::testing::Test
{
protected:
    /// Writes the EEPROM file from one image description per region (empty:
    /// an erased region).
    void writeEeprom(const std::string& board = "", const std::string& unit = "", const std::string& device = "",
                     const std::string& system = "")
    {
        // 0xFF is the erased state, so a region without a description and the space between
        // regions look like a blank chip.
        std::vector<std::uint8_t> eeprom(kEepromBytes, 0xFF);
        const std::string descriptions[] = {board, unit, device, system};
        for (std::size_t i = 0; i < 4; ++i) {
            if (descriptions[i].empty()) {
                continue;
            }
            const std::vector<std::uint8_t> image = buildImage(descriptions[i]);
            // An image of another size would spill into the neighbouring region or leave part of
            // this one erased. The assertion leaves this helper, not the calling test.
            ASSERT_EQ(image.size(), kRegions[i]->size);
            std::copy(image.begin(), image.end(), eeprom.begin() + kRegions[i]->offset);
        }
        // Puts an empty file at the path inside the sandbox first; the next line then fills it
        // with the 16384 bytes.
        root.writeFile("/sys/bus/i2c/devices/0-0054/eeprom", "");
        writeFile(eepromPath(), eeprom);
    }

    std::string eepromPath() const { return root.inside(EepromTypeplateFactory::kEepromPath); }
    // Reads the file anew on each call, so comparing two results compares what was on the chip at
    // two moments.
    std::vector<std::uint8_t> eeprom() const { return readFile(eepromPath()); }
    std::vector<std::uint8_t> regionBytes(const Region& region) const
    {
        return slice(eeprom(), region.offset, region.size);
    }
    // Decodes without the library under test, so an error made alike in writing and reading would
    // still be noticed.
    Json::Value parseRegion(const Region& region) const { return parseImage(regionBytes(region)); }

    // The smallest image to which further blocks can be added, since adding a block needs an ident
    // block in the region.
    static std::string identOnly(const Region& region)
    {
        return R"({"windowSize": )" + std::to_string(region.size) +
               R"(, "alignment": 32, "blocks": [{"id": 2, "name": "Stored"}]})";
    }

    kx::testing::SandboxRoot root;
    // Gathers output from the start of the test on. Tests that look for the message of a single
    // call reset it first.
    CapturedLog log;
};

} // namespace

TEST_F(TypeplateVtxTest, BlankEepromPublishesEveryRegionsDefaultsAndWritesNothing)
{
    writeEeprom();
    // Taken before construction, so a write by the constructor would show up in the final
    // comparison just like one by start().
    const std::vector<std::uint8_t> before = eeprom();
    TypeplateVtx typeplate;
    EXPECT_EQ(typeplate.board().signals.name.value(), "") << "nothing is published before start";

    typeplate.start();

    IdentStatisticTypeplate* const plates[] = {&typeplate.board(), &typeplate.unit(), &typeplate.device(),
                                               &typeplate.system()};
    for (std::size_t i = 0; i < 4; ++i) {
        const Region& region = *kRegions[i];
        const IdentStatisticTypeplate& plate = *plates[i];
        SCOPED_TRACE("region at " + std::to_string(region.offset));
        // Variants are published with two digits: 2 becomes 02, while 40 stays as it is.
        const std::string variant = (region.defaultVariant < 10 ? "0" : "") + std::to_string(region.defaultVariant);
        EXPECT_EQ(plate.signals.name.value(), "DefaultBlock");
        EXPECT_EQ(plate.signals.partNumber.value(), partNumberText(region));
        EXPECT_EQ(plate.signals.variant.value(), variant);
        // Regions with kSeparator join with a K, the others with a dot, for example 3180.3301K40
        // and 3180.4408.90.
        EXPECT_EQ(plate.signals.partNumberVariant.value(),
                  partNumberText(region) + (region.kSeparator ? "K" : ".") + variant);
        EXPECT_EQ(plate.signals.manufacturer.value(), "VELMORA");
        // The default ident brings its own size of 140 and not the region's size; storing it later
        // replaces the value.
        EXPECT_EQ(plate.ident.eepromsize, 140u);
        // Ten codes, each with value 0 and action 0.
        EXPECT_EQ(plate.modification.value(),
                  IdentStatisticTypeplate::ServiceCodes(10, ServiceCode{0, ActionServiceCode::ServiceCircular}));
        EXPECT_EQ(plate.operatingHours.value(), 0);
        EXPECT_EQ(plate.powerUpCycles.value(), 0);
    }
    EXPECT_EQ(typeplate.board().signals.partNumber.value(), "3180.1104");
    EXPECT_EQ(typeplate.board().signals.variant.value(), "02");

    const std::string output = log.output();
    // Four regions with three missing blocks each: ident, modification and statistics.
    EXPECT_EQ(countOf(output, "Error by reading "), 12u);
    for (const char* block : {"ident 2", "modification 110", "statistics 300"}) {
        EXPECT_EQ(countOf(output, std::string("Error by reading ") + block + ": "), 4u) << block;
        EXPECT_EQ(countOf(output, std::string("-> Create default ") + block + " block..."), 4u) << block;
    }
    EXPECT_EQ(eeprom(), before) << "an erased EEPROM stays untouched, the settings default included";
    // Options and system settings have no stored blocks either and have to offer usable empty
    // values.
    EXPECT_TRUE(typeplate.hwOptionsDevice().options.value().empty());
    EXPECT_EQ(typeplate.systemSettings().orderNumber.value(), 0u);
}

TEST_F(TypeplateVtxTest, StoredRegionsArePublishedWithTheirSeparators)
{
    // Gives all four regions the same ident and adds one further block per region. Differences in
    // the published texts can then come from the region alone.
    const auto region = [](const Region& r, const std::string& extra) {
        return R"({"windowSize": )" + std::to_string(r.size) + R"(, "blocks": [{"id": 2, "name": "Plate", )" +
               R"("partNumber": "1234.5678", "variant": 7, "serialNumber": 4711, "hwCode": 3, "readCode": 300, )" +
               R"("productIndex": "01.02", "testInstruction": "12.03", "productDate": "2024-03-07"}, )" + extra +
               "]}";
    };
    // Board, device and system lack the modification block and unit lacks the statistics, so
    // defaults for one block have to work next to stored data in another.
    writeEeprom(region(kBoardRegion, R"({"id": 300, "hours": 12, "cycles": 3})"),
                region(kUnitRegion, R"({"id": 110, "serviceCodes": ["5/1", "9/3"]})"),
                region(kDeviceRegion, R"({"id": 300, "hours": 1, "cycles": 1})"),
                region(kSystemRegion, R"({"id": 300, "hours": 0, "cycles": 0})"));
    TypeplateVtx typeplate;
    typeplate.start();

    // The serial number 4711 has four digits. The setter would refuse that length, but a stored
    // value is published as it is.
    const tarvel::vop::common::StringTypeplate expected = typeplateOf({{&Tp::manufacturer, "VELMORA"},
                                                                       {&Tp::name, "Plate"},
                                                                       {&Tp::partNumber, "1234.5678"},
                                                                       {&Tp::variant, "07"},
                                                                       {&Tp::serialNumber, "4711"},
                                                                       {&Tp::productDate, "2024-03-07"},
                                                                       {&Tp::productIndex, "01.02"},
                                                                       {&Tp::hwCode, "3"},
                                                                       {&Tp::readCode, "300"},
                                                                       {&Tp::testInstruction, "12.03"},
                                                                       {&Tp::partNumberVariant, "1234.5678.07"},
                                                                       {&Tp::kMat, "1234.5678.07"}});
    EXPECT_EQ(typeplate.board().signals.stringTypeplate.value(), expected);
    EXPECT_EQ(typeplate.board().operatingHours.value(), 12);
    EXPECT_EQ(typeplate.board().powerUpCycles.value(), 3);
    // The text 9/3 is code 9 with action 3.
    EXPECT_EQ(typeplate.unit().modification.value()[1], (ServiceCode{9, ActionServiceCode::AllLikeAction2And3}));
    // The same part number and variant as on the board, yet joined with K, because the separator
    // belongs to the region and isn't stored in the ident.
    EXPECT_EQ(typeplate.device().signals.kMat.value(), "1234.5678K07");
    EXPECT_EQ(typeplate.system().signals.kMat.value(), "1234.5678.07");
    EXPECT_EQ(countOf(log.output(), "Error by reading ident 2"), 0u);
}

TEST_F(TypeplateVtxTest, StartEndsWithTheSoftwareTypeplatesAndTheLoginInformation)
{
    // Only the system region has an ident, so finding 4321.8765 and 987654 in the document proves
    // that the hardware part comes from that region.
    writeEeprom("", "", "",
                R"({"windowSize": 7168, "blocks": [{"id": 2, "name": "Sys", "partNumber": "4321.8765", )"
                R"("variant": 3, "serialNumber": 987654}]})");
    root.writeFile("/opt/velmora/etc/sw_name", "firmware\n");
    root.writeFile("/opt/velmora/etc/sw_partnumber", "1234.5678\n");
    root.writeFile("/opt/velmora/etc/factoryImage/sw_name", "factory\n");
    // The login information is written into this folder, which has to exist before start().
    std::filesystem::create_directories(root.inside("/run"));
    TypeplateVtx typeplate;
    typeplate.start();

    // There is no software variant, so the text ends right after the separator.
    EXPECT_EQ(typeplate.softwareSignals.kMat.value(), "1234.5678.");
    EXPECT_EQ(typeplate.softwareSignals.manufacturer.value(), "VELMORA");
    EXPECT_EQ(typeplate.factoryImageSignals.name.value(), "factory");
    const std::string document = root.readFile("/run/login-info.json");
    for (const char* part : {R"("applicationName" : "VTA930")", R"("deviceCategory" : "Power Stage Unit")",
                             R"("partNumber" : "4321.8765")", R"("serialNumber" : "987654")",
                             R"("partNumber" : "1234.5678")", R"("name" : "firmware")"}) {
        EXPECT_THAT(document, HasSubstr(part));
    }
}

TEST_F(TypeplateVtxTest, TheSystemSettingsAreReadOrWrittenAtConstruction)
{
    writeEeprom("", "", "", identOnly(kSystemRegion));
    // Deliberately not started: what the file holds afterwards was written by the constructor.
    const TypeplateVtx typeplate;
    const Json::Value parsed = parseRegion(kSystemRegion);
    // The ident that was there and the new settings block. On a region without an ident the
    // constructor writes nothing, as the blank EEPROM test shows.
    ASSERT_EQ(parsed["blocks"].size(), 2u);
    EXPECT_EQ(parsed["blocks"][1]["id"].asUInt(), 13000u);
    EXPECT_EQ(parsed["blocks"][1]["decoded"]["version"].asUInt(), 1u);
    EXPECT_EQ(typeplate.system().signals.name.value(), "");
}

TEST_F(TypeplateVtxTest, TextSettersChangeOnlyTheIdentUntilStore)
{
    writeEeprom();
    TypeplateVtx typeplate;
    typeplate.start();
    const SetIdent& set = typeplate.boardSet().setIdent;

    // The setters are callable members, so a pointer to member picks the one to call for each
    // case.
    struct Case
    {
        SetIdent::TextSetter SetIdent::*setter;
        std::string text;
        bool accepted;
        std::string logged;
    };
    // Every field has an accepted text, and the refused ones come after it, so that the checks
    // behind the loop can tell whether a refusal changed anything. Many pairs sit right at the
    // limit: 13 against 14 letters, 65535 against 65536.
    const Case cases[] = {
        {&SetIdent::setName, "ABCDEFGHIJKLM", true, "Set Name to ABCDEFGHIJKLM"},
        {&SetIdent::setName, "ABCDEFGHIJKLMN", false, "Can not set Name: Name length > 13"},
        {&SetIdent::setHwCode, "7", true, "Set Hw Code to 7"},
        {&SetIdent::setHwCode, "abc", false, "Can not set Hw Code: stoul"},
        {&SetIdent::setHwCode, "300", false, "Can not set Hw Code: value '300' must be <= 255"},
        {&SetIdent::setReadCode, "65535", true, "Set ReadCode to 65535"},
        {&SetIdent::setReadCode, "65536", false, "Can not set ReadCode: value '65536' must be <= 65535"},
        {&SetIdent::setPartNumber, "1234.5678", true, "Set PartNumber to 1234.5678"},
        {&SetIdent::setPartNumber, "1234.567", false,
         "Can not set PartNumber: invalid format! format must be 'x.x' with count of x == 4"},
        {&SetIdent::setVariant, "07", true, "Set Variant to 07"},
        {&SetIdent::setVariant, "100", false, "Can not set Variant: variant must be <= 99!"},
        {&SetIdent::setSerialNumber, "123456", true, "Set SerialNumber to 123456"},
        {&SetIdent::setSerialNumber, "12345", false,
         "Can not set SerialNumber: serial number has invalid length! 5 != 6|9"},
        {&SetIdent::setProductDate, "2024-03-07", true, "Set ProductDate to 2024-03-07"},
        {&SetIdent::setProductDate, "2024-13-07", false, "Can not set ProductDate: "},
        {&SetIdent::setProductIndex, "01.02", true, "Set ProductIndex to 01.02"},
        {&SetIdent::setProductIndex, "1.2", false, "Can not set ProductIndex: invalid format!"},
        {&SetIdent::setTestInstruction, "12.03", true, "Set TestInstruction to 12.03"},
        {&SetIdent::setTestInstruction, "12.3", false, "Can not set TestInstruction: invalid format!"},
    };
    const std::vector<std::uint8_t> before = eeprom();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without the reset, the message of an earlier case could satisfy the check.
        log.reset();
        EXPECT_EQ((set.*c.setter)(c.text), c.accepted);
        EXPECT_THAT(log.output(), HasSubstr(c.logged));
    }

    // Every refused text left the accepted value in place.
    const kxeepromdata2::external::IdentType& ident = typeplate.board().ident;
    EXPECT_EQ(ident.name, "ABCDEFGHIJKLM");
    EXPECT_EQ(ident.hwCode, 7u);
    EXPECT_EQ(ident.readCode, 65535u);
    EXPECT_EQ(ident.partNumber.value(), 12345678u);
    EXPECT_EQ(ident.variant.value(), 7u);
    EXPECT_EQ(ident.productDate.toString(), "2024-03-07");
    // The ident already holds 7 here while the signal still shows the default, so a setter's
    // effect stays in memory until store().
    EXPECT_EQ(typeplate.board().signals.hwCode.value(), "0") << "published only by store";
    EXPECT_EQ(eeprom(), before) << "written only by store";

    // Writes the ident to the region and publishes it in one call. An assertion, because the
    // checks below read the stored block.
    ASSERT_TRUE(set.store());
    EXPECT_EQ(typeplate.board().signals.hwCode.value(), "7");
    EXPECT_EQ(typeplate.board().signals.partNumberVariant.value(), "1234.5678.07");
    const Json::Value parsed = parseRegion(kBoardRegion);
    expectValidChain(parsed, {{0, 2}}, 44);
    const Json::Value& stored = parsed["blocks"][0]["decoded"];
    EXPECT_EQ(stored["name"].asString(), "ABCDEFGHIJKLM");
    EXPECT_EQ(stored["hwCode"].asUInt(), 7u);
    EXPECT_EQ(stored["readCode"].asUInt(), 65535u);
    EXPECT_EQ(stored["partNumber"].asString(), "1234.5678");
    EXPECT_EQ(stored["serialNumber"].asString(), "123456");
    EXPECT_EQ(stored["testInstruction"].asString(), "12.03");
    // The size of the board region, in place of the 140 that the default ident carried.
    EXPECT_EQ(stored["eepromSize"].asUInt(), 256u);
}

TEST_F(TypeplateVtxTest, StoreBeforeStartIsRefused)
{
    // A valid ident is in the region, so the refusal can only come from the missing start() and
    // not from an erased EEPROM.
    writeEeprom(identOnly(kBoardRegion));
    const std::vector<std::uint8_t> before = eeprom();
    TypeplateVtx typeplate;
    // Setting works before start(), since it changes the ident in memory and needs nothing from
    // the chip.
    EXPECT_TRUE(typeplate.boardSet().setIdent.setHwCode("7"));
    EXPECT_FALSE(typeplate.boardSet().setIdent.store());
    EXPECT_THAT(log.output(), HasSubstr("Ident must be read before it can be stored!"));
    EXPECT_EQ(eeprom(), before);
}

TEST_F(TypeplateVtxTest, StoringADefaultIdentTakesTheRegionsSizeAndOneReadAllowsEveryRegion)
{
    writeEeprom();
    TypeplateVtx typeplate;
    typeplate.start();
    log.reset();

    // The unit region is erased, yet storing is allowed: start() has tried to read it, and that is
    // the condition, not a successful read.
    ASSERT_TRUE(typeplate.unitSet().setIdent.store());

    EXPECT_THAT(log.output(),
                HasSubstr("invalid eeprom size found! 140 != 1792 overwrite alignment and eeprom size"));
    const Json::Value parsed = parseRegion(kUnitRegion);
    expectValidChain(parsed, {{0, 2}}, 44);
    // The region had no header to keep, so alignment and size come from the region's own setup.
    EXPECT_EQ(parsed["alignment"].asUInt(), 16u);
    EXPECT_EQ(parsed["eepromSize"].asUInt(), 1792u);
    EXPECT_EQ(parsed["blocks"][0]["decoded"]["name"].asString(), "DefaultBlock");
    EXPECT_EQ(parsed["blocks"][0]["decoded"]["partNumber"].asString(), "3180.2207");
    EXPECT_EQ(parsed["blocks"][0]["decoded"]["variant"].asString(), "05");
    // The ident in memory takes over the corrected size as well, so it agrees with the image.
    EXPECT_EQ(typeplate.unit().ident.eepromsize, 1792u);
    EXPECT_EQ(slice(eeprom(), 0, 256), std::vector<std::uint8_t>(256, 0xFF)) << "the neighbour is untouched";
}

TEST_F(TypeplateVtxTest, StoreRepublishesWithTheRegionsOwnSeparator)
{
    writeEeprom();
    TypeplateVtx typeplate;
    typeplate.start();
    // Attached after start(), so that it records what store() publishes and not the first
    // publication.
    kxtypeplate::test::PublicationProbe probe(typeplate.device().signals);

    ASSERT_TRUE(typeplate.deviceSet().setIdent.setSerialNumber("654321"));
    ASSERT_TRUE(typeplate.deviceSet().setIdent.store());

    // Just the serial number was changed, yet the whole plate is published again.
    EXPECT_EQ(probe.names().size(), 14u);
    EXPECT_EQ(typeplate.device().signals.serialNumber.value(), "654321");
    EXPECT_EQ(typeplate.device().signals.partNumberVariant.value(), "3180.3301K40");
    EXPECT_EQ(typeplate.device().signals.kMat.value(), "3180.3301K40");

    ASSERT_TRUE(typeplate.systemSet().setIdent.store());
    EXPECT_EQ(typeplate.system().signals.partNumberVariant.value(), "3180.4408.90");
}

TEST_F(TypeplateVtxTest, ADamagedIdentWithAValidChecksumGivesTheDefaults)
{
    struct Case
    {
        const char* what;
        RawIdent ident;
        const char* reason;
    };
    // Each value is one above its limit, for example 100000000 against 99999999, and still fits
    // the bytes of its field, so nothing is cut off on the way into the block.
    const Case cases[] = {
        {"part number", RawIdent{.partNumber = 100000000}, "value '100000000' must be <= 99999999"},
        {"variant", RawIdent{.variant = 100}, "variant must be <= 99!"},
        {"serial number", RawIdent{.serialNumber = 1000000000}, "serial number must be <= 999999999!"},
        {"product index", RawIdent{.productIndex = 10000}, "value '10000' must be <= 9999"},
        {"test instruction", RawIdent{.testInstruction = 10000}, "value '10000' must be <= 9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeEeprom(R"({"windowSize": 256, "blocks": [{"id": 2, "type": "raw", "data": ")" + c.ident.hex(256) +
                    R"("}]})");
        // Makes sure that the case tests the range check: with a wrong checksum the block would be
        // refused before its values mattered.
        ASSERT_TRUE(parseRegion(kBoardRegion)["blocks"][0]["checksumValid"].asBool());
        const std::vector<std::uint8_t> before = eeprom();
        log.reset();

        TypeplateVtx typeplate;
        // The refused value must end in defaults and a log line, not in an exception that leaves
        // start().
        ASSERT_NO_THROW(typeplate.start());

        EXPECT_EQ(typeplate.board().signals.name.value(), "DefaultBlock");
        EXPECT_EQ(typeplate.board().signals.partNumber.value(), "3180.1104");
        EXPECT_THAT(log.output(), HasSubstr(std::string("Error by reading ident 2: ") + c.reason +
                                            " -> Create default ident 2 block..."));
        // The damaged block stays on the chip; the defaults live in memory until somebody stores
        // them.
        EXPECT_EQ(eeprom(), before);
    }
}

TEST_F(TypeplateVtxTest, AServiceCodeIsWrittenAndPublishedOnlyWhenStored)
{
    writeEeprom("", "", identOnly(kDeviceRegion));
    ProbeFactory factory;
    TypeplateVtx typeplate(factory, DataFactory());
    // Must come before the accesses are indexed in spirit of the other tests too: the baselines
    // below are taken once everything has been read.
    typeplate.start();
    ProbeAccess& device = *factory.accesses[2];
    const auto setServiceCode = typeplate.deviceSet().setModification.setServiceCode;
    const IdentStatisticTypeplate::ServiceCodes zeros(10);
    // Taken after start(), so the comparison covers the refused calls alone.
    const int writesBefore = device.writes;

    // Ten codes give the valid indexes 0 to 9, so 10 is the first one out of range.
    EXPECT_FALSE(setServiceCode(10, {7, ActionServiceCode::AllLikeAction2}));
    EXPECT_THAT(log.output(), HasSubstr("Index for modification is out of range: 10"));
    // The index is fine but the value isn't: 16384 is 2 to the power of 14, one more than the
    // 16383 that are allowed. Both refusals happen before any write.
    EXPECT_FALSE(setServiceCode(3, {16384, ActionServiceCode::ServiceCircular}));
    EXPECT_THAT(log.output(), HasSubstr("Can not set service code 3: circular value 16384 must be <= 16383"));
    EXPECT_EQ(device.writes, writesBefore);
    EXPECT_EQ(typeplate.device().modification.value(), zeros);

    device.failWrites = true;
    // Index and value are valid here, so the write is attempted and fails. Publishing has to wait
    // for its result.
    EXPECT_FALSE(setServiceCode(9, {7, ActionServiceCode::AllLikeAction2}));
    EXPECT_EQ(typeplate.device().modification.value(), zeros) << "a refused write publishes nothing";

    device.failWrites = false;
    // The same call succeeds once writes do, so the failed attempt left nothing behind that blocks
    // a retry.
    EXPECT_TRUE(setServiceCode(9, {7, ActionServiceCode::AllLikeAction2}));
    EXPECT_EQ(typeplate.device().modification.value()[9], (ServiceCode{7, ActionServiceCode::AllLikeAction2}));
    const Json::Value parsed = parseRegion(kDeviceRegion);
    // The region had just its ident; the first stored code creates the modification block with all
    // ten codes, the untouched ones as 0/0.
    ASSERT_EQ(parsed["blocks"].size(), 2u);
    EXPECT_EQ(parsed["blocks"][1]["id"].asUInt(), 110u);
    EXPECT_TRUE(parsed["blocks"][1]["checksumValid"].asBool());
    EXPECT_EQ(parsed["blocks"][1]["decoded"]["serviceCodes"][9].asString(), "7/2");
    EXPECT_EQ(parsed["blocks"][1]["decoded"]["serviceCodes"][8].asString(), "0/0");
}

TEST_F(TypeplateVtxTest, AServiceCodeForARegionWithoutIdentAnswersFalse)
{
    writeEeprom();
    const std::vector<std::uint8_t> before = eeprom();
    TypeplateVtx typeplate;
    typeplate.start();
    // Index and value are valid, which leaves the missing ident as the reason for the refusal. The
    // failure comes back as false with a log line.
    EXPECT_FALSE(typeplate.unitSet().setModification.setServiceCode(0, {1, ActionServiceCode::PartiallyExecuted}));
    EXPECT_THAT(log.output(), HasSubstr("Can not set service code 0: can not add block without ident2 block!"));
    EXPECT_EQ(eeprom(), before);
}

TEST_F(TypeplateVtxTest, CallsOnOneRegionFromManyThreadsReachItsImageOneAtATime)
{
    // The ident is needed up front, because three of the four threads add other blocks to this
    // region.
    writeEeprom("", "", "", identOnly(kSystemRegion));
    ProbeFactory factory;
    TypeplateVtx typeplate(factory, DataFactory());
    typeplate.start();
    ProbeAccess& system = *factory.accesses[3];

    constexpr int kRounds = 8;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Counts refusals from the worker threads; the checks themselves run on the test thread after
    // the joins.
    const auto count = [&failures](bool ok) {
        if (!ok) {
            ++failures;
        }
    };
    // Each of the four threads owns one kind of block, so the last value of each is known however
    // the threads interleave. What they share is the region's image.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            count(typeplate.systemSettingsSet().setOrderNumber(static_cast<unsigned int>(1000 + i)));
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Round i writes the value i + 1 at index i; eight rounds stay within the ten indexes.
            count(typeplate.systemSet().setModification.setServiceCode(
                static_cast<unsigned int>(i), {static_cast<std::uint64_t>(i + 1), ActionServiceCode::AllLikeAction2}));
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Name and store belong to the same thread, so every store writes the name set just
            // before it.
            count(typeplate.systemSet().setIdent.setName("Name" + std::to_string(i)));
            count(typeplate.systemSet().setIdent.store());
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds / 2; ++i) {
            // Adds the option numbers 101 to 104, one per round.
            count(typeplate.hwOptionsSystemSet().add({.optionNr = static_cast<std::uint64_t>(101 + i),
                                                      .partNr = "1234.5678.02",
                                                      .partName = "",
                                                      .date = "2024-03-07"}));
        }
    });
    // All threads must be finished before the file and the counters are read.
    for (std::thread& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(failures, 0);
    // Exactly 1 also shows that writes took place at all, since it would be 0 otherwise.
    EXPECT_EQ(system.maxActive, 1) << "two writes of one region overlapped";
    const Json::Value parsed = parseRegion(kSystemRegion);
    EXPECT_TRUE(parsed["problems"].empty()) << parsed["problems"].toStyledString();
    // Collected by id, because the order of the blocks in the image depends on which thread came
    // first.
    std::map<unsigned int, Json::Value> blocks;
    for (const Json::Value& block : parsed["blocks"]) {
        EXPECT_TRUE(block["checksumValid"].asBool()) << block["id"].asUInt();
        blocks[block["id"].asUInt()] = block["decoded"];
    }
    // The last of eight rounds has i = 7: Name7, order number 1007 and code 8 with action 2 at
    // index 7. An update lost between two blocks would show up here even though every checksum is
    // valid.
    EXPECT_EQ(blocks[2]["name"].asString(), "Name7");
    EXPECT_EQ(blocks[13000]["orderNumber"].asUInt(), 1000u + kRounds - 1);
    EXPECT_EQ(blocks[110]["serviceCodes"][7].asString(), "8/2");
    EXPECT_EQ(blocks[12001]["options"].size(), static_cast<unsigned>(kRounds / 2));
}
