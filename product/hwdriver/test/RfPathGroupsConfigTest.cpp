// The RF path groups block of the ACB EEPROM (12004) against records packed
// and parsed by eepimage.py.

#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "config/RfPathGroupsEepromConfigAccess.h"

namespace businesslogic::vtx::hw::test {
namespace {

// Drives the access object through its read side, conf(), and its setter side, confSet(). The
// inherited m_typeplateRead is the gate for the setters.
class RfPathGroupsConfigTest : public ConfigFixture
{
protected:
    // The setters are tied to m_typeplateRead, so setGroup() refuses until a test sets that flag.
    // A later load() is seen by the same access object, which the missing-block test relies on.
    void create()
    {
        m_access = std::make_unique<RfPathGroupsEepromConfigAccess>(interpreter());
        m_access->connectSetter(m_typeplateRead);
    }
    const RfPathGroups& conf() const { return m_access->conf(); }
    const RfPathGroupsSet& set() const { return m_access->confSet(); }

    // Derives the count from the list, so {5, 6, 7} gives noOfRfPaths 3 and leaves the other path
    // slots as constructed. The copy has no bounds check: the list must not be longer than
    // rfPaths.
    static RfPathGroup group(const std::string& name, std::initializer_list<unsigned> paths)
    {
        RfPathGroup g;
        g.name = name;
        g.noOfRfPaths = static_cast<unsigned>(paths.size());
        std::copy(paths.begin(), paths.end(), g.rfPaths.begin());
        return g;
    }

    std::unique_ptr<RfPathGroupsEepromConfigAccess> m_access;
};

TEST_F(RfPathGroupsConfigTest, ReadsTheGroupsAsPackedByTheImageTool)
{
    // The second group has a name that fills its field and no paths. The third has a name one
    // character too long and a count above the 32 path slots.
    load(R"({"type": "rfPathGroups", "leadByte": 200, "groups": [
                {"name": "group0", "rfPaths": [5, 6, 7]},
                {"name": "12345678901234567890"},
                {"name": "123456789012345678901", "noOfRfPaths": 255, "rfPaths": [255]}]})");
    create();
    // The counters are attached before the read, so they count only what readConf() emits.
    Emissions lead(conf().leadByte);
    Emissions first(conf().groups[0]);
    Emissions last(conf().groups[31]);

    EXPECT_TRUE(m_access->readConf());

    EXPECT_EQ(conf().leadByte.value(), 200u);
    EXPECT_EQ(conf().groups[0].value(), group("group0", {5, 6, 7}));
    EXPECT_EQ(conf().groups[1].value().name, "12345678901234567890");
    EXPECT_EQ(conf().groups[1].value().noOfRfPaths, 0u);
    // A name field without NUL gives its first 20 characters.
    EXPECT_EQ(conf().groups[2].value().name, "12345678901234567890");
    // Reading takes the count as stored, although setGroup() would refuse anything above 32.
    EXPECT_EQ(conf().groups[2].value().noOfRfPaths, 255u);
    EXPECT_EQ(conf().groups[2].value().rfPaths[0], 255u);
    EXPECT_EQ(conf().groups[31].value(), group("", {}));
    EXPECT_EQ(lead.count, 1);
    EXPECT_EQ(first.count, 1);
    // Group 31 was not listed in the image and still emits once, so a read emits for it regardless
    // of content.
    EXPECT_EQ(last.count, 1);
}

TEST_F(RfPathGroupsConfigTest, StoresAllGroupsWithTheLeadByteAsRead)
{
    load(R"({"type": "rfPathGroups", "leadByte": 7, "groups": [{"name": "kept", "rfPaths": [1, 2]}]})");
    create();
    // The read is needed before the write: write() stores the whole block, and lead byte 7 and
    // group "kept" come from here.
    ASSERT_TRUE(m_access->readConf());
    m_typeplateRead = true;

    EXPECT_TRUE(set().setGroup(31, group("12345678901234567890", {5, 6, 7})));
    EXPECT_TRUE(set().write());

    const Json::Value block = stored(12004);
    EXPECT_EQ(block["leadByte"].asUInt(), 7u);
    EXPECT_EQ(block["groups"][0]["name"].asString(), "kept");
    EXPECT_EQ(block["groups"][0]["noOfRfPaths"].asUInt(), 2u);
    const Json::Value& g31 = block["groups"][31];
    EXPECT_EQ(g31["name"].asString(), "12345678901234567890");
    EXPECT_EQ(g31["noOfRfPaths"].asUInt(), 3u);
    for (Json::ArrayIndex i = 0; i < 32; ++i) {
        // Slots 0 to 2 give 5, 6 and 7; the unused ones must be stored as 0.
        EXPECT_EQ(g31["rfPaths"][i].asUInt(), i < 3 ? 5 + i : 0u) << i;
    }
    EXPECT_TRUE(block["reservedZero"].asBool());
    EXPECT_EQ(countInLogs("Write rf path groups configuration to eeprom"), 1u) << logs();

    ASSERT_TRUE(m_access->readConf());
    EXPECT_EQ(conf().groups[31].value(), group("12345678901234567890", {5, 6, 7}));
}

TEST_F(RfPathGroupsConfigTest, SetGroupRefusesSilentlyOutsideTheGateAndTheIndexRange)
{
    load("");
    create();
    Emissions emitted(conf().groups[31]);

    // The index is valid here, so only the closed gate can be the reason. The next refusal has the
    // gate open and an index one past the last group.
    EXPECT_FALSE(set().setGroup(31, group("a", {1})));
    m_typeplateRead = true;
    EXPECT_FALSE(set().setGroup(32, group("a", {1})));
    EXPECT_EQ(emitted.count, 0);
    EXPECT_EQ(countInLogs("libKxVTxHwDriver"), 0u) << logs();

    EXPECT_TRUE(set().setGroup(31, conf().groups[31].value()));
    EXPECT_EQ(emitted.count, 1) << "emits also an unchanged group";
}

TEST_F(RfPathGroupsConfigTest, SetGroupRefusesWhatTheBlockCannotHold)
{
    load("");
    create();
    m_typeplateRead = true;
    RfPathGroup pathTooHigh = group("a", {1});
    // The last slot lies far behind the count of 1 and is refused all the same, so the check
    // covers the whole array and not just the counted paths.
    pathTooHigh.rfPaths[31] = 256;
    RfPathGroup countTooHigh = group("a", {1});
    countTooHigh.noOfRfPaths = 33;
    const struct
    {
        RfPathGroup group;
        std::string message;
    } cases[] = {
        {group("123456789012345678901", {}), "setGroup name of 21 characters is longer than 20"},
        {countTooHigh, "setGroup noOfRfPaths 33 is above 32"},
        {pathTooHigh, "setGroup rfPaths[31] 256 is above 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared for each case, so that the count of 1 belongs to this refusal alone.
        m_logs.reset();
        EXPECT_FALSE(set().setGroup(4, c.group));
        EXPECT_EQ(countInLogs(c.message), 1u) << logs();
        EXPECT_EQ(conf().groups[4].value(), RfPathGroup{});
    }
}

TEST_F(RfPathGroupsConfigTest, AMissingBlockReplacesOnlyGroupZero)
{
    load(R"({"type": "rfPathGroups", "leadByte": 9, "groups": [{"name": "g0"}, {"name": "g1"}, {"name": "g2"},
            {"name": "g3"}, {"name": "g4"}, {"name": "g5"}, {"name": "g6"}, {"name": "g7", "rfPaths": [3]}]})");
    create();
    ASSERT_TRUE(m_access->readConf());
    // Takes the block away after a good read, so that what the failed read replaces can be told
    // from what it keeps.
    load("");
    Emissions lead(conf().leadByte);
    Emissions first(conf().groups[0]);
    Emissions second(conf().groups[1]);

    EXPECT_FALSE(m_access->readConf());

    EXPECT_EQ(conf().leadByte.value(), 1u);
    EXPECT_EQ(conf().groups[0].value(), RfPathGroup::getDefault());
    // The default group is not an empty one: it has a count of 1 with path 0 in it.
    EXPECT_EQ(conf().groups[0].value(), group("---", {0}));
    // Groups 1 to 31 are not reset by the failed read. They keep the earlier values and do not
    // emit, as the count for group 1 shows.
    EXPECT_EQ(conf().groups[1].value().name, "g1");
    EXPECT_EQ(conf().groups[7].value(), group("g7", {3}));
    EXPECT_EQ(lead.count, 1);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 0);
    EXPECT_EQ(countInLogs("Can not read rf path groups conf user block: "), 1u) << logs();
}

TEST_F(RfPathGroupsConfigTest, AShortBlockReadsAsMissing)
{
    // The block exists and holds g0, but its data length is cut. It is refused as a whole, so g0
    // is not taken over and group 0 becomes the default.
    load(R"({"type": "rfPathGroups", "groups": [{"name": "g0"}], "dataLength": 2017})");
    create();

    EXPECT_FALSE(m_access->readConf());
    EXPECT_EQ(conf().groups[0].value(), RfPathGroup::getDefault());
    EXPECT_EQ(countInLogs("Can not read rf path groups conf user block: "), 1u) << logs();
}

} // namespace
} // namespace businesslogic::vtx::hw::test
