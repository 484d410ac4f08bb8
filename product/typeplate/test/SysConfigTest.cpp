// The system configuration blocks 13001-13004 over images built by the
// independent image tool and written through a real file access.

#include "EepromImageTool.h"

#include <kxeepromdata2/EepromInterpreterFactory.h>
#include <kxtypeplate/vtx/SysConfig.h>
#include <kxtypeplate/vtx/SysConfigConverter.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using namespace kxeepromdata2;
using namespace kxeepromdata2::test;
using kxtypeplate::vtx::SysConfig;
using kxtypeplate::vtx::Vta520Addrs;
using tarvel::vop::vtx::enums::Generation;
using tarvel::vop::vtx::structs::DeviceConfig;
using tarvel::vop::vtx::structs::UnitConnection;
using ::testing::HasSubstr;
using Connections = std::vector<UnitConnection>;
using Configs = std::vector<DeviceConfig>;

namespace {

// Stores system configurations through SysConfig into image files and checks them as raw bytes,
// through the image tool's parse and through the getters. A test builds an image from a JSON
// description, then an interpreter over its access, then a SysConfig over the interpreter; each
// refers to the one before, so the order of declaration matters. storeSystemConfig converts its
// four inputs before the first write, so bad input leaves the image untouched, while a failed
// write affects just its own block. The getters decode the image on each call, accept short blocks
// and throw on contradictory ones.
constexpr const char* kFreshRegion = R"({"windowSize": 4096, "alignment": 32, "blocks": [{"id": 2}]})";

/// A region that already holds all four blocks: 13002 at 44, 13001 at 912,
/// 13003 at 1780, 13004 at 1932 (32-bit image, 8-byte headers).
constexpr const char* kFullRegion = R"({"windowSize": 4096, "alignment": 32, "blocks": [{"id": 2},
    {"id": 13002, "connections": [{"ipAddress": "10.0.0.1", "serialNumber": 111111, "generation": "VTA520"}]},
    {"id": 13001, "connections": [{"ipAddress": "10.0.0.2", "serialNumber": 222222, "generation": "VTA520"}]},
    {"type": "deviceConfigs", "configs": [{"enabled": false, "rfPaths": 9, "rfPathGroups": 9}]},
    {"type": "vta520Addrs", "addresses": [9, 9, 9]}]})";

/// Makes the writes at the given window offsets fail; passes the rest on.
class FailingAtOffsets : public IEepromAccess
{
public:
    // Keeps a reference to the wrapped access, which must therefore outlive this object.
    FailingAtOffsets(IEepromAccess& inner, std::set<unsigned int> offsets) : m_inner(inner), m_offsets(std::move(offsets))
    {
    }
    std::vector<std::uint8_t> read() const override { return m_inner.read(); }
    bool write(const std::vector<std::uint8_t>& bytes, unsigned int offset) override
    {
        // The start of the write must equal a listed offset: with {912}, a write at 912 fails,
        // while one that starts earlier and runs across 912 is passed on. A listed offset returns
        // false before the inner access is asked, so no byte changes.
        return !m_offsets.contains(offset) && m_inner.write(bytes, offset);
    }
    unsigned int eepromSize() const override { return m_inner.eepromSize(); }

private:
    IEepromAccess& m_inner;
    std::set<unsigned int> m_offsets;
};

Vta520Addrs addrs(std::initializer_list<unsigned long long> values)
{
    // Value-initialised, so the places after the given values are zero. The list must not be
    // longer than the array, because std::copy checks no bounds.
    Vta520Addrs result{};
    std::copy(values.begin(), values.end(), result.begin());
    return result;
}

class SysConfigTest : public ::testing::Test
{
protected:
    // A fixture member exists before the test body runs, so it also sees what is logged while the
    // objects of a test are created.
    CapturedLog m_log;
};

} // namespace

TEST_F(SysConfigTest, StoresTheFourBlocksByteExactAndReadsThemBack)
{
    ImageFile image(kFreshRegion);
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysConfig config(*interpreter);

    // Units go to block 13002 and devices to 13001, so the units come first in the image although
    // their block number is the higher one.
    const Connections units{{"123456", "192.168.0.7", "vta-1", Generation::VTA520}};
    const Connections devices{{"654321", "fe80::1", "vtx-1", Generation::VTx930},
                              {"000042", "10.1.2.3", "other", Generation::Unknown}};
    const Configs configs{{true, 300, 2}, {false, 4, 1}};
    ASSERT_TRUE(config.dataSet().storeSystemConfig(units, devices, configs, addrs({7, 300, 0, 255})));

    const auto parsed = image.parse();
    // Each offset is the previous one plus an 8-byte header and the data: 44 + 8 + 860 = 912,
    // again 868 more gives 1780, 1780 + 8 + 144 = 1932, and 1932 + 8 + 32 = 1972 ends the chain.
    expectValidChain(parsed, {{0, 2}, {44, 13002}, {912, 13001}, {1780, 13003}, {1932, 13004}}, 1972);
    const auto bytes = image.bytes();
    // Connection header, then entry 0: address, serial number, generation.
    EXPECT_EQ(slice(bytes, 52, 27), hexBytes("00 00 00 00 64 00 01 00 0f 00 00 03 03 03 03 03 03 03 03 05 01 01 01 "
                                             "01 01 01 00"));
    EXPECT_EQ(slice(bytes, 52 + 27, 26), hexBytes("c0 a8 00 07 00 00 00 00 00 00 00 00 00 00 00 00 "
                                                  "40 e2 01 00 01 00 00 00 00 00"));
    // Data of block 13001 begins at 912 + 8 = 920. An IPv6 address uses the full sixteen bytes.
    EXPECT_EQ(slice(bytes, 920 + 27, 16), hexBytes("fe 80 00 00 00 00 00 00 00 00 00 00 00 00 00 01"));
    EXPECT_EQ(slice(bytes, 920 + 27 + 26, 21), hexBytes("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                                        "2a 00 00 00 00"));
    // Device configurations: header, {true, 300, 2} keeps 300's low byte,
    // entries beyond the count hold 01 01 01 00.
    EXPECT_EQ(slice(bytes, 1788, 15), hexBytes("00 00 00 00 64 00 02 00 03 00 00 01 01 01 00"));
    // Entries are 4 bytes long, so this slice covers the two given configurations and the first
    // unused entry. 300 is 0x12c; the byte 2c that remains reads back as 44.
    EXPECT_EQ(slice(bytes, 1788 + 15, 12), hexBytes("2c 02 01 00 04 01 00 00 01 01 01 00"));
    // One byte per address: 300 is cut to 2c here too, while 255 still fits unchanged.
    EXPECT_EQ(slice(bytes, 1940, 5), hexBytes("07 2c 00 ff 00"));
    EXPECT_EQ(parsed["blocks"][2]["decoded"]["connections"][0]["ipAddress"].asString(), "fe80::1");

    // Host names are not stored; addresses come back through their text forms.
    EXPECT_EQ(config.data().getUnitConnections(),
              (Connections{{"123456", "192.168.0.7", "", Generation::VTA520}}));
    // With generation Unknown the number 42 comes back without padding and the address as an empty
    // text, so this entry does not survive the round trip unchanged.
    EXPECT_EQ(config.data().getDeviceConnections(),
              (Connections{{"654321", "fe80::1", "", Generation::VTx930}, {"42", "", "", Generation::Unknown}}));
    EXPECT_EQ(config.data().getDeviceConfigs(), (Configs{{true, 44, 2}, {false, 4, 1}}));
    EXPECT_EQ(config.data().getVta520Addrs(), addrs({7, 44, 0, 255}));
}

TEST_F(SysConfigTest, AddressesThatDoNotFitTheGenerationAreStoredAsNone)
{
    ImageFile image(kFreshRegion);
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysConfig config(*interpreter);
    // In turn: an IPv6 address for a VTA520, an octet above 255, an IPv4 address for a VTx930, and
    // no address at all. None of them makes the store fail.
    const Connections units{{"", "fe80::1", "", Generation::VTA520},
                            {"", "192.168.0.300", "", Generation::VTA520},
                            {"", "192.168.0.7", "", Generation::VTx930},
                            {"", "", "", Generation::VTx930}};
    ASSERT_TRUE(config.dataSet().storeSystemConfig(units, {}, {}, {}));

    const auto parsed = image.parse()["blocks"][1]["decoded"]["connections"];
    ASSERT_EQ(parsed.size(), 4u);
    for (Json::ArrayIndex i = 0; i < parsed.size(); ++i) {
        // 32 hexadecimal zeros are the sixteen address bytes. The empty serial number is accepted
        // too and stored as 0.
        EXPECT_EQ(parsed[i]["ipBytes"].asString(), std::string(32, '0')) << i;
        EXPECT_EQ(parsed[i]["serialValue"].asUInt(), 0u) << i;
    }
    const auto read = config.data().getUnitConnections();
    ASSERT_EQ(read.size(), 4u);
    for (const auto& connection : read) {
        EXPECT_EQ(connection.ipAddress, "");
        // For both generations used here 0 is padded to six digits, so an empty serial number does
        // not come back empty.
        EXPECT_EQ(connection.serialNumber, "000000");
    }
}

TEST_F(SysConfigTest, AnEmptyRegionGivesEmptyListsAndGettersReadOnEveryCall)
{
    ImageFile image(kFreshRegion);
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysConfig config(*interpreter);
    EXPECT_TRUE(config.data().getUnitConnections().empty());
    EXPECT_TRUE(config.data().getDeviceConnections().empty());
    EXPECT_TRUE(config.data().getDeviceConfigs().empty());
    EXPECT_EQ(config.data().getVta520Addrs(), Vta520Addrs{});
    // Neither creating the object nor reading absent blocks may add them to the image.
    EXPECT_TRUE(image.access().writes.empty());

    // A block written behind the object's back is seen by the next call.
    ASSERT_TRUE(interpreter->set<converter::DeviceConfigsConverter>(13003, Configs{{true, 3, 1}}));
    EXPECT_EQ(config.data().getDeviceConfigs(), (Configs{{true, 3, 1}}));
}

TEST_F(SysConfigTest, InvalidInputWritesNothing)
{
    const Connections valid{{"123456", "192.168.0.7", "", Generation::VTA520}};
    // One more than a block can hold: 32 copies fill indexes 0 to 31, and the 33rd is refused at
    // index 32.
    const Connections thirtyThree(33, valid[0]);
    const Connections badSerial{{"12345", "192.168.0.7", "", Generation::VTA520}};
    // The cast yields a value for which the converter has no entry.
    const Connections badGeneration{{"123456", "192.168.0.7", "", static_cast<Generation>(7)}};
    const Configs thirtyThreeConfigs(33, DeviceConfig{true, 1, 1});
    // This is the wording of libstdc++'s std::array::at, so the comparison ties the test to that
    // library.
    const std::string arrayMessage = "array::at: __n (which is 32) >= _Nm (which is 32)";

    struct Case
    {
        std::string name;
        // Takes the object as a parameter because the loop below makes a new image and a new
        // SysConfig for each case.
        std::function<void(const SysConfig&)> call;
        std::string message;
    };
    // A valid list stands before the bad one in each call. A store that converted and wrote block
    // by block would therefore have changed the image by the time it threw.
    const std::vector<Case> cases{
        {"33 device connections",
         [&](const SysConfig& c) { c.dataSet().storeSystemConfig(valid, thirtyThree, {}, {}); }, arrayMessage},
        {"33 device configurations",
         [&](const SysConfig& c) { c.dataSet().storeSystemConfig(valid, valid, thirtyThreeConfigs, {}); },
         arrayMessage},
        {"serial number of 5 characters",
         [&](const SysConfig& c) { c.dataSet().storeSystemConfig(valid, badSerial, {}, {}); },
         "serial number has invalid length! 5 != 6|9"},
        {"unknown generation",
         [&](const SysConfig& c) { c.dataSet().storeSystemConfig(valid, badGeneration, {}, {}); },
         "value not in container"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A full region makes a stray write visible: block 13002 holds serial number 111111, which
        // the valid list would replace with 123456.
        ImageFile image(kFullRegion);
        const auto before = image.bytes();
        const auto interpreter = EepromInterpreterFactory().create(image.access());
        const SysConfig config(*interpreter);
        try {
            c.call(config);
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) { // std::out_of_range and std::invalid_argument
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_TRUE(image.access().writes.empty());
        EXPECT_EQ(image.bytes(), before);
    }
}

TEST_F(SysConfigTest, ThirtyTwoConnectionsFitTheBlock)
{
    ImageFile image(kFreshRegion);
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysConfig config(*interpreter);
    Connections units;
    for (int i = 0; i < 32; ++i) {
        units.push_back({std::to_string(100000 + i), "10.0.0." + std::to_string(i + 1), "", Generation::VTA520});
    }
    // The full list needs 27 + 32 * 26 = 859 bytes, which the 860-byte record just holds.
    ASSERT_TRUE(config.dataSet().storeSystemConfig(units, {}, {}, {}));
    const auto read = config.data().getUnitConnections();
    ASSERT_EQ(read.size(), 32u);
    EXPECT_EQ(read[31].ipAddress, "10.0.0.32");
    EXPECT_EQ(read[31].serialNumber, "100031");
}

TEST_F(SysConfigTest, AFailedWriteDoesNotStopTheOthers)
{
    ImageFile image(kFullRegion);
    const auto before = image.bytes();
    // The interpreter works through this wrapper, so it is declared after the image and before the
    // interpreter.
    FailingAtOffsets access(image.file(), {912}); // block 13001
    const auto interpreter = EepromInterpreterFactory().create(access);
    const SysConfig config(*interpreter);

    // False means that at least one block was not written; the other three are replaced all the
    // same.
    EXPECT_FALSE(config.dataSet().storeSystemConfig({{"333333", "10.0.0.3", "", Generation::VTA520}},
                                                    {{"444444", "10.0.0.4", "", Generation::VTA520}},
                                                    {{true, 5, 2}}, addrs({1, 2, 3})));
    EXPECT_THAT(m_log.output(), HasSubstr("Can not write system configuration block 13001"));

    const auto after = image.bytes();
    // 868 bytes are the 8-byte header and the 860 data bytes, so the failed block must be
    // unchanged as a whole.
    EXPECT_EQ(slice(after, 912, 868), slice(before, 912, 868));
    const auto parsed = image.parse();
    expectValidChain(parsed, {{0, 2}, {44, 13002}, {912, 13001}, {1780, 13003}, {1932, 13004}}, 1972);
    // Index 0 is the ident block. Index 1 is therefore 13002 with the new units, and index 2 is
    // 13001, which still holds its old address.
    EXPECT_EQ(parsed["blocks"][1]["decoded"]["connections"][0]["ipAddress"].asString(), "10.0.0.3");
    EXPECT_EQ(parsed["blocks"][2]["decoded"]["connections"][0]["ipAddress"].asString(), "10.0.0.2");
    EXPECT_EQ(parsed["blocks"][3]["decoded"]["configs"][0]["rfPaths"].asUInt(), 5u);
    EXPECT_EQ(parsed["blocks"][4]["decoded"]["addresses"][2].asUInt(), 3u);
}

TEST_F(SysConfigTest, ShortBlocksGiveTheEntriesWhollyInsideThem)
{
    // 16-bit image: the reader sees exactly each block's data.
    ImageFile image(R"({"windowSize": 4096, "alignment": 16, "blocks": [{"id": 2},
        {"id": 13002, "dataLength": 89, "connections": [
            {"ipAddress": "10.0.0.1", "serialNumber": 111111, "generation": "VTA520"},
            {"ipAddress": "10.0.0.2", "serialNumber": 222222, "generation": "VTA520"},
            {"ipAddress": "10.0.0.3", "serialNumber": 333333, "generation": "VTA520"}]},
        {"id": 13001, "dataLength": 26, "connections": [{"ipAddress": "10.0.0.1", "generation": "VTA520"}]},
        {"type": "deviceConfigs", "dataLength": 20, "configs": [{"rfPaths": 2}, {"rfPaths": 3}]},
        {"type": "vta520Addrs", "dataLength": 3, "addresses": [5, 6, 7, 8]}]})");
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysConfig config(*interpreter);

    const auto units = config.data().getUnitConnections();
    // 89 bytes hold the 27-byte header and two 26-byte entries, 79 in total; the third entry would
    // need 105. Its first 10 bytes are present but must not produce a partial connection.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1].ipAddress, "10.0.0.2");
    EXPECT_THAT(m_log.output(), HasSubstr("block 13002 holds 89 data bytes, less than its 860-byte record: only the "
                                          "2 entries that lie wholly inside it are read"));
    EXPECT_TRUE(config.data().getDeviceConnections().empty()); // shorter than its header
    // 20 bytes hold the 15-byte header and one 4-byte entry, 19 in total; a second would need 23.
    EXPECT_EQ(config.data().getDeviceConfigs(), (Configs{{true, 2, 1}}));
    // This block has no header, so 3 bytes are three addresses. The fourth one in the description
    // is cut off and reads as zero.
    EXPECT_EQ(config.data().getVta520Addrs(), addrs({5, 6, 7}));
}

TEST_F(SysConfigTest, DamagedBlocksReachTheCaller)
{
    // The blocks are long enough but contradict themselves: two counts exceed the 32 places and
    // one generation is unknown. Creating a SysConfig over them does not throw, because decoding
    // happens in the getters.
    ImageFile image(R"({"windowSize": 4096, "alignment": 32, "blocks": [{"id": 2},
        {"id": 13002, "count": 33, "connections": []},
        {"id": 13001, "connections": [{"generation": 3}]},
        {"type": "deviceConfigs", "count": 40}]})");
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysConfig config(*interpreter);
    expectThrow<std::out_of_range>([&] { config.data().getUnitConnections(); },
                                   "array::at: __n (which is 32) >= _Nm (which is 32)");
    expectThrow<std::out_of_range>([&] { config.data().getDeviceConnections(); }, "value not in container");
    // A count of 40 gives the same message as 33, since reading stops at the first index past the
    // end, which is 32.
    expectThrow<std::out_of_range>([&] { config.data().getDeviceConfigs(); },
                                   "array::at: __n (which is 32) >= _Nm (which is 32)");
}
