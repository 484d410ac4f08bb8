// The RF paths block of the ACB EEPROM (12005) against records packed and
// parsed by eepimage.py.

#include <functional>

#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "config/RfPathsEepromConfigAccess.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::structs::RfPathConf;
namespace enums = tarvel::vop::vtx::enums;
namespace structs = tarvel::vop::vtx::structs;

// A path that uses every slot kind, with values that show byte order and
// offsets.
constexpr const char* kFullPath = R"({"name": "12345678901234567890", "gainMin": -31.75, "gainMax": 0.1,
    "nomPowerWatt": 305419896, "nomPowerWattWithHighPower": 4294967295,
    "freqRange": {"type": "FG", "string": "6-18 GHz ", "start": 6000000, "stop": 4294967294},
    "pds": [{"bus": 1, "module": 2, "unitOfDevice": 3, "values": [1, 258, 65535, 4, 5, 6]},
            {}, {}, {"bus": 255, "values": [0, 0, 0, 0, 0, 4660]}],
    "counts": {"pds": 5},
    "amps": [{"bus": 4, "module": 5, "unitOfDevice": 6, "values": [7, 8, 9, 10, 11, 12, 65534]},
             {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {"module": 9, "values": [0, 0, 0, 0, 0, 0, 43981]}],
    "pabs": [{"bus": 1, "unitOfDevice": 2, "poti": 1023}, {"bus": 3, "unitOfDevice": 4, "poti": 65535}],
    "switchCtrl": [{"switchControlNo": 1, "switchNo": 2, "switchPosition": 0},
                   {"switchControlNo": 3, "switchNo": 4, "switchPosition": 5}],
    "switchPort": [{"unitNo": 1, "switchPortNo": 2, "switchPosition": 0},
                   {"unitNo": 7, "switchPortNo": 8, "switchPosition": 255}]})";

/// What kFullPath reads as.
RfPathConf fullPath()
{
    RfPathConf path;
    path.name = "12345678901234567890";
    path.gainMin = -31.75;
    // The gains are 32-bit floats in the block. Widened to double, 0.1f is about 0.1000000015 and
    // not equal to 0.1, so the expected value takes the same detour; -31.75 is exact in both
    // types.
    path.gainMax = static_cast<double>(0.1f);
    path.nomPowerWatt = 305419896;
    path.nomPowerWattWithHighPower = 4294967295;
    path.freqRange = {enums::FreqRange::FG, "6-18 GHz ", 6000000, 4294967294};
    // The image states a count of 5, one more than the block has slots for. The read keeps the
    // count and leaves the fifth entry at its defaults.
    path.pds.resize(5);
    // The initializers begin with unitOfDevice, then bus and module, unlike the order in the JSON:
    // bus 1, module 2, unit 3 becomes {3, 1, 2}. The amps follow the same order, and the pabs have
    // unitOfDevice before bus.
    path.pds[0] = {3, 1, 2, {1, 258, 65535, 4, 5, 6}};
    path.pds[3] = {0, 255, 0, {0, 0, 0, 0, 0, 4660}};
    path.amps.resize(16);
    path.amps[0] = {6, 4, 5, {7, 8, 9, 10, 11, 12, 65534}};
    path.amps[15] = {0, 0, 9, {0, 0, 0, 0, 0, 0, 43981}};
    path.pabs = {{2, 1, 1023}, {4, 3, 65535}};
    // The first switch has position 0 in the image and reads as 1; the same holds for the first
    // switch port below.
    path.switchCtrl = {{1, 2, 1}, {3, 4, 5}};
    // The fourth value is switchPosition2, which the block does not carry, so it reads as 0.
    path.switchPort = {{1, 2, 1, 0}, {7, 8, 255, 0}};
    return path;
}

// Sets up the access object as a test needs it and compares whole RfPathConf values, so a field
// read from a wrong offset fails the comparison even where no test names it.
class RfPathsConfigTest : public ConfigFixture
{
protected:
    // Ties the setters to m_typeplateRead. Until a test sets that flag, setPath() refuses; reading
    // does not depend on it.
    void create()
    {
        m_access = std::make_unique<RfPathsEepromConfigAccess>(interpreter());
        m_access->connectSetter(m_typeplateRead);
    }
    const RfPaths& conf() const { return m_access->conf(); }
    const RfPathsSet& set() const { return m_access->confSet(); }
    // All paths are one configuration value, so this picks a single path out of a copy or view of
    // the whole array. It is also why a counter on conf().paths sees one emission however many
    // paths change.
    RfPathConf path(std::size_t index) const { return conf().paths.value()[index]; }

    std::unique_ptr<RfPathsEepromConfigAccess> m_access;
};

TEST_F(RfPathsConfigTest, ReadsEverySlotKindAsPackedByTheImageTool)
{
    // Three empty paths come first, so the full one lands at index 3 and a wrong record size would
    // show as shifted fields.
    load(std::string(R"({"type": "rfPaths", "leadByte": 3, "paths": [{}, {}, {}, )") + kFullPath + "]}");
    create();
    Emissions emitted(conf().paths);

    EXPECT_TRUE(m_access->readConf());

    EXPECT_EQ(conf().leadByte.value(), 3u);
    EXPECT_EQ(path(3), fullPath());
    // A zero range text reads as blanks; a zero switch position as 1.
    RfPathConf empty;
    // The text field has nine characters, and a zeroed one gives nine blanks instead of an empty
    // string. That is the one field in which an unused path differs from a default-constructed
    // one.
    empty.freqRange.string = "         ";
    EXPECT_EQ(path(0), empty);
    EXPECT_EQ(path(31), empty);
    EXPECT_EQ(emitted.count, 1);
    EXPECT_EQ(logs().find("Can not read"), std::string::npos) << logs();
}

TEST_F(RfPathsConfigTest, StoresTheWholeRecordFieldByField)
{
    load(R"({"type": "rfPaths", "leadByte": 200, "paths": [{"name": "kept", "gainMax": 31.75}]})");
    create();
    // Loads lead byte 200 and path "kept" into the configuration, from where write() stores them
    // again beside the new path.
    ASSERT_TRUE(m_access->readConf());
    m_typeplateRead = true;
    RfPathConf stored31 = fullPath();
    // fullPath() has five pds, which can be read but not set: the block holds four, and setPath()
    // would refuse the fifth.
    stored31.pds.resize(4);
    // This and the next two lines choose values that change on the way through the block: position
    // 0 comes back as 1, switchPosition2 is lost, and the double 0.1 is narrowed to float.
    stored31.switchPort[0].switchPosition = 0;
    stored31.switchPort[1].switchPosition2 = 9;
    stored31.gainMin = 0.1;

    ASSERT_TRUE(set().setPath(31, stored31));
    EXPECT_TRUE(set().write());

    const Json::Value block = stored(12005);
    // A null value would make the following lookups report many misleading differences, so the
    // test stops here.
    ASSERT_FALSE(block.isNull());
    EXPECT_EQ(block["leadByte"].asUInt(), 200u);
    EXPECT_EQ(block["paths"][0]["name"].asString(), "kept");
    EXPECT_EQ(block["paths"][0]["gainMax"].asDouble(), 31.75);
    const Json::Value& p = block["paths"][31];
    EXPECT_EQ(p["name"].asString(), "12345678901234567890");
    EXPECT_EQ(p["gainMin"].asDouble(), static_cast<double>(0.1f));
    EXPECT_EQ(p["gainMax"].asDouble(), static_cast<double>(0.1f));
    EXPECT_EQ(p["nomPowerWatt"].asUInt(), 305419896u);
    EXPECT_EQ(p["nomPowerWattWithHighPower"].asUInt(), 4294967295u);
    EXPECT_EQ(p["freqRange"]["type"].asString(), "FG");
    EXPECT_EQ(p["freqRange"]["string"].asString(), "6-18 GHz ");
    EXPECT_EQ(p["freqRange"]["start"].asUInt(), 6000000u);
    EXPECT_EQ(p["freqRange"]["stop"].asUInt(), 4294967294u);
    EXPECT_EQ(p["counts"]["pds"].asUInt(), 4u);
    EXPECT_EQ(p["counts"]["amps"].asUInt(), 16u);
    // 258 is 0x0102, so exchanged bytes would give 513 instead. The value 4660 in the last slot
    // checks the far end of the pds in the same way.
    EXPECT_EQ(p["pds"][0]["values"][1].asUInt(), 258u);
    EXPECT_EQ(p["pds"][3]["values"][5].asUInt(), 4660u);
    EXPECT_EQ(p["amps"][15]["values"][6].asUInt(), 43981u);
    EXPECT_EQ(p["pabs"][1]["poti"].asUInt(), 65535u);
    EXPECT_EQ(p["switchCtrl"][0]["switchPosition"].asUInt(), 1u) << "position 0 is stored as 1";
    EXPECT_EQ(p["switchPort"][0]["switchPosition"].asUInt(), 1u);
    EXPECT_EQ(p["switchPort"][1]["switchPosition"].asUInt(), 255u);
    EXPECT_EQ(countInLogs("Write rf paths configuration to eeprom"), 1u) << logs();

    ASSERT_TRUE(m_access->readConf());
    // What was set and what is read back differ in just the three fields that the block cannot
    // hold as given.
    RfPathConf expected = stored31;
    expected.gainMin = static_cast<double>(0.1f);
    expected.switchPort[0].switchPosition = 1;
    expected.switchPort[1].switchPosition2 = 0;
    EXPECT_EQ(path(31), expected);
}

TEST_F(RfPathsConfigTest, SetPathEmitsTheArrayOnceAndRefusesSilentlyOutsideTheGateAndRange)
{
    load("");
    create();
    Emissions emitted(conf().paths);

    // Only the gate is wrong here, and in the next refusal only the index: 32 is one past the last
    // path. Both must stay without a log line, unlike the refusals for content in the next test.
    EXPECT_FALSE(set().setPath(31, fullPath()));
    m_typeplateRead = true;
    EXPECT_FALSE(set().setPath(32, fullPath()));
    EXPECT_EQ(emitted.count, 0);
    EXPECT_EQ(countInLogs("libKxVTxHwDriver"), 0u) << logs();

    RfPathConf named;
    named.name = "x";
    EXPECT_TRUE(set().setPath(31, named));
    EXPECT_EQ(emitted.count, 1);
    EXPECT_EQ(path(31), named);
    // Setting one path emits the whole array but leaves the neighbour untouched.
    EXPECT_EQ(path(30), RfPathConf{});
}

TEST_F(RfPathsConfigTest, SetPathRefusesWhatTheBlockCannotHold)
{
    load("");
    create();
    m_typeplateRead = true;
    // Each change breaks one limit, and most go just one step over it: 21 characters for 20, 256
    // for 255, 65536 for 65535, 4294967296 for 4294967295. The expected message names the field
    // with its index, which shows that the later entries of a list are checked too.
    const struct
    {
        std::function<void(RfPathConf&)> change;
        std::string message;
    } cases[] = {
        {[](RfPathConf& p) { p.name = std::string(21, 'n'); }, "setPath name of 21 characters is longer than 20"},
        {[](RfPathConf& p) { p.freqRange.string = "6-18 GHz"; },
         "setPath freqRange.string of 8 characters is neither empty nor 9 characters long"},
        {[](RfPathConf& p) { p.nomPowerWatt = 4294967296; }, "setPath nomPowerWatt 4294967296 is above 4294967295"},
        {[](RfPathConf& p) { p.nomPowerWattWithHighPower = 1ull << 40; },
         "setPath nomPowerWattWithHighPower 1099511627776 is above 4294967295"},
        {[](RfPathConf& p) { p.freqRange.start = 4294967296; }, "setPath freqRange.start 4294967296 is above"},
        {[](RfPathConf& p) { p.freqRange.stop = 4294967296; }, "setPath freqRange.stop 4294967296 is above"},
        {[](RfPathConf& p) { p.pds.resize(5); }, "setPath pds has 5 entries, the block holds 4"},
        {[](RfPathConf& p) { p.amps.resize(17); }, "setPath amps has 17 entries, the block holds 16"},
        {[](RfPathConf& p) { p.pabs.resize(3); }, "setPath pabs has 3 entries, the block holds 2"},
        {[](RfPathConf& p) { p.switchCtrl.resize(11); }, "setPath switchCtrl has 11 entries, the block holds 10"},
        {[](RfPathConf& p) { p.switchPort.resize(11); }, "setPath switchPort has 11 entries, the block holds 10"},
        {[](RfPathConf& p) { p.pds[3].bus = 256; }, "setPath pds[3].bus 256 is above 255"},
        {[](RfPathConf& p) { p.pds[0].values[5] = 65536; }, "setPath pds[0].values[5] 65536 is above 65535"},
        {[](RfPathConf& p) { p.amps[15].unitOfDevice = 256; }, "setPath amps[15].unitOfDevice 256 is above 255"},
        {[](RfPathConf& p) { p.amps[0].values[6] = 65536; }, "setPath amps[0].values[6] 65536 is above 65535"},
        {[](RfPathConf& p) { p.pabs[1].poti = 65536; }, "setPath pabs[1].poti 65536 is above 65535"},
        {[](RfPathConf& p) { p.pabs[0].bus = 256; }, "setPath pabs[0].bus 256 is above 255"},
        {[](RfPathConf& p) { p.switchCtrl[1].switchPosition = 256; },
         "setPath switchCtrl[1].switchPosition 256 is above 255"},
        {[](RfPathConf& p) { p.switchPort[1].switchPortNo = 256; },
         "setPath switchPort[1].switchPortNo 256 is above 255"},
    };
    // The base must be acceptable by itself, or each case would be refused for its five pds
    // instead of for its own change. Four entries also make pds[3] a valid index for the bus case.
    RfPathConf base = fullPath();
    base.pds.resize(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        m_logs.reset();
        // A fresh copy for each case keeps the changes from adding up.
        RfPathConf changed = base;
        c.change(changed);
        EXPECT_FALSE(set().setPath(2, changed));
        EXPECT_EQ(countInLogs(c.message), 1u) << logs();
        // A refused path leaves nothing behind, not even the fields that were valid.
        EXPECT_EQ(path(2), RfPathConf{});
    }
    // The range text may be empty or exactly nine characters long. Eight were refused above, and
    // the empty text passes here.
    RfPathConf emptyText = base;
    emptyText.freqRange.string.clear();
    EXPECT_TRUE(set().setPath(2, emptyText));
    // The unchanged base is accepted, which proves that the refusals above came from the changes.
    EXPECT_TRUE(set().setPath(1, base));
}

TEST_F(RfPathsConfigTest, AMissingBlockGivesTheDefaultPathZero)
{
    load(R"({"type": "rfPaths", "leadByte": 5, "paths": [{"name": "p0"}, {"name": "p1"}]})");
    create();
    ASSERT_TRUE(m_access->readConf());
    // Removes the block after a good read, so both paths have names that the failed read could
    // keep or drop.
    load("");
    Emissions emitted(conf().paths);

    EXPECT_FALSE(m_access->readConf());

    EXPECT_EQ(conf().leadByte.value(), 1u);
    // Path 0 gets the default with its dashes and full gain range, not an empty path.
    EXPECT_EQ(path(0), rfpath::createDefault());
    EXPECT_EQ(path(0).name, "---");
    EXPECT_EQ(path(0).freqRange.string, "---------");
    EXPECT_EQ(path(0).gainMin, -31.75);
    EXPECT_EQ(path(0).gainMax, 31.75);
    // Here the whole array is replaced, so "p1" is gone. The path groups behave differently: there
    // a missing block leaves the groups after the first as they were.
    EXPECT_EQ(path(1), RfPathConf{});
    EXPECT_EQ(emitted.count, 1);
    EXPECT_EQ(countInLogs("Can not read rf paths conf user block: "), 1u) << logs();
}

TEST_F(RfPathsConfigTest, AnUnknownRangeCodeLosesOnlyThatPathsRange)
{
    // Path 3 gives the range type as the bare number 9, while path 0 has the known type A. The two
    // can thus be compared within one read.
    load(std::string(R"({"type": "rfPaths", "paths": [{"name": "p0", "freqRange": {"type": "A"}}, {}, {}, )") +
         R"({"name": "bad", "gainMax": 2.5, "nomPowerWatt": 100, "freqRange": {"type": 9, "string": "123456789",
              "start": 1, "stop": 2}, "pabs": [{"poti": 7}]}]})");
    create();

    // The result is false although the values were taken over, so a caller cannot conclude from it
    // that the configuration is unchanged.
    EXPECT_FALSE(m_access->readConf());

    const RfPathConf bad = path(3);
    // Only the type falls back. The text and the frequencies of the same range, and the fields
    // stored after it, keep their values, so reading goes on past the unknown code.
    EXPECT_EQ(bad.freqRange.type, enums::FreqRange::undefined);
    EXPECT_EQ(bad.freqRange.string, "123456789");
    EXPECT_EQ(bad.freqRange.start, 1u);
    EXPECT_EQ(bad.name, "bad");
    EXPECT_EQ(bad.gainMax, 2.5);
    EXPECT_EQ(bad.nomPowerWatt, 100u);
    ASSERT_EQ(bad.pabs.size(), 1u);
    EXPECT_EQ(bad.pabs[0].poti, 7u);
    EXPECT_EQ(path(0).freqRange.type, enums::FreqRange::A);
    EXPECT_EQ(path(0).name, "p0");
    EXPECT_EQ(countInLogs("Can not read rf paths conf user block: rf path 3 has the unknown frequency range code 9"),
              1u)
        << logs();
}

TEST_F(RfPathsConfigTest, AStoreThatFailsIsReportedAsError)
{
    load("", false);
    create();

    // No path was set and the gate is still closed, yet the failure is logged, in contrast to
    // setPath(), which refuses silently behind the gate.
    EXPECT_FALSE(set().write());
    EXPECT_EQ(countInLogs("Can not update rf paths conf values: "), 1u) << logs();
}

} // namespace
} // namespace businesslogic::vtx::hw::test
