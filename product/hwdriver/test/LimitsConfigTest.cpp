// The two limits blocks of the ACB EEPROM (12100, 12101) against records
// packed and parsed by eepimage.py.

#include <array>
#include <sstream>

#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "config/LimitsEepromConfigAccess.h"

namespace businesslogic::vtx::hw::test {
namespace {

using tarvel::vop::vtx::enums::FreqRange;

// Sixteen entries from 0 to 65535, the largest value setCurrents() accepts. 255 and 256 lie on
// either side of the low byte's limit, so swapped or lost bytes would show.
constexpr std::array<unsigned, 16> kCurrents{0, 1, 2, 255, 256, 1000, 4096, 12345, 30000, 40000, 50000, 60000,
                                             65000, 65534, 65535, 7};
// Eight entries from 0 to 255, the largest value setTempsMax() accepts; 127 and 128 would expose a
// signed reading of the byte.
constexpr std::array<unsigned, 8> kTemps{0, 1, 40, 85, 100, 127, 128, 255};

class LimitsConfigTest : public ConfigFixture
{
protected:
    void create()
    {
        // The access keeps working on the fixture's interpreter, and its setters follow the
        // typeplate flag, which starts out false. Tests that set values therefore raise the flag
        // first.
        m_access = std::make_unique<LimitsEepromConfigAccess>(interpreter());
        m_access->connectSetter(m_typeplateRead);
    }

    std::unique_ptr<LimitsEepromConfigAccess> m_access;
};

std::string jsonList(const auto& values)
{
    // Entries are joined with a comma before each one but the first: 1 and 2 give "[1, 2]", and an
    // empty list gives "[]".
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i ? ", " : "") + std::to_string(values[i]);
    }
    return text + "]";
}

TEST_F(LimitsConfigTest, ReadsBothBlocksAsPackedByTheImageTool)
{
    // The second block leaves out currents and temperatures, which the image tool stores as zeros;
    // they must read back as an array of zeros, not as an unset value.
    load(R"({"type": "limits", "id": 12100, "freqRange": "FG", "currents": )" + jsonList(kCurrents) +
         R"(, "tempsMax": )" + jsonList(kTemps) + R"(}, {"type": "limits", "id": 12101, "freqRange": "A"})");
    create();

    EXPECT_TRUE(m_access->readConf());
    const Limits& block0 = m_access->conf();
    EXPECT_TRUE(block0.isValid);
    EXPECT_EQ(block0.leadByte, 1u);
    EXPECT_EQ(block0.freqRange, FreqRange::FG);
    EXPECT_EQ(block0.currents, kCurrents);
    EXPECT_EQ(block0.tempsMax, kTemps);
    const Limits& block1 = m_access->conf1();
    EXPECT_TRUE(block1.isValid);
    EXPECT_EQ(block1.freqRange, FreqRange::A);
    EXPECT_EQ(block1.currents, (std::array<unsigned, 16>{}));
    EXPECT_EQ(logs().find("Can not read"), std::string::npos) << logs();
}

TEST_F(LimitsConfigTest, ABlockWithoutValidMarkReadsInvalidWithoutMessageAndTheOtherIsReadAllTheSame)
{
    load(R"({"type": "limits", "id": 12100, "leadByte": 0, "currents": [5]},
            {"type": "limits", "id": 12101, "freqRange": "CDE", "tempsMax": [9]})");
    create();

    // The result is false because of block 12100, yet 12101 has been read. A missing valid mark is
    // an ordinary state, so it leaves the defaults in place and logs nothing.
    EXPECT_FALSE(m_access->readConf());
    EXPECT_EQ(m_access->conf(), Limits{});
    EXPECT_TRUE(m_access->conf1().isValid);
    EXPECT_EQ(m_access->conf1().tempsMax->at(0), 9u);
    EXPECT_EQ(countInLogs("libKxVTxHwDriver"), 0u) << logs();
}

TEST_F(LimitsConfigTest, UnreadableBlocksKeepWhatTheyHeldAndNameTheBlock)
{
    // Block 12100 carries a range code without an entry; 12101 is missing.
    load(R"({"type": "limits", "id": 12100, "freqRange": 9, "currents": [5]})");
    create();
    m_typeplateRead = true;
    // Puts a value into memory without storing it, so the failed read below has something to
    // preserve.
    ASSERT_TRUE(m_access->conf1Set().setFreqRange(FreqRange::DE));

    EXPECT_FALSE(m_access->readConf());

    // The current of 5 in the damaged block must not get through: a bad range code rejects the
    // whole record.
    EXPECT_EQ(m_access->conf(), Limits{});
    EXPECT_EQ(m_access->conf1().freqRange, FreqRange::DE);
    EXPECT_FALSE(m_access->conf1().isValid);
    EXPECT_EQ(countInLogs("Can not read limit conf user block 12100: frequency range code 9: value not in container"),
              1u)
        << logs();
    EXPECT_EQ(countInLogs("Can not read limit conf user block 12101: "), 1u) << logs();
}

TEST_F(LimitsConfigTest, ANeverValidBlockSetAndStoredReadsValid)
{
    load("");
    create();
    m_typeplateRead = true;
    const LimitsSet& set = m_access->conf1Set();
    ASSERT_TRUE(set.setCurrents(kCurrents));
    ASSERT_TRUE(set.setTempsMax(kTemps));
    ASSERT_TRUE(set.setFreqRange(FreqRange::BC));
    // Setting all three fields changes only the values in memory; the valid mark comes from
    // storing and reading back.
    EXPECT_FALSE(m_access->conf1().isValid);

    EXPECT_TRUE(set.write());

    const Json::Value block = stored(12101);
    // write() stores the lead byte as 1, which is what a later read takes as the valid mark.
    EXPECT_EQ(block["leadByte"].asUInt(), 1u);
    EXPECT_EQ(block["freqRange"].asString(), "BC");
    for (Json::ArrayIndex i = 0; i < kCurrents.size(); ++i) {
        EXPECT_EQ(block["currents"][i].asUInt(), kCurrents[i]) << i;
    }
    for (Json::ArrayIndex i = 0; i < kTemps.size(); ++i) {
        EXPECT_EQ(block["tempsMax"][i].asUInt(), kTemps[i]) << i;
    }
    EXPECT_TRUE(block["reservedZero"].asBool());
    EXPECT_TRUE(stored(12100).isNull()) << "block 0 untouched";
    EXPECT_EQ(countInLogs("Write limits configuration to eeprom block 12101"), 1u) << logs();

    // As before, one missing block makes the result false without keeping 12101 from being read.
    EXPECT_FALSE(m_access->readConf()) << "block 0 is still missing";
    EXPECT_TRUE(m_access->conf1().isValid);
    EXPECT_EQ(m_access->conf1().currents, kCurrents);
}

TEST_F(LimitsConfigTest, StoringWithoutCurrentsOrTemperaturesIsRefusedAndWritesNothing)
{
    load("");
    create();
    m_typeplateRead = true;
    ASSERT_TRUE(m_access->confSet().setCurrents(kCurrents));
    // Compared with the count after the refusal, this shows that not even an attempt reached the
    // EEPROM, since failed writes are counted as well.
    const auto writes = m_eeprom.writes;

    EXPECT_FALSE(m_access->confSet().write());

    EXPECT_EQ(m_eeprom.writes, writes);
    EXPECT_TRUE(stored(12100).isNull());
    EXPECT_EQ(countInLogs("Can not update limits conf values for block 12100: tempsMax not set"), 1u) << logs();
}

TEST_F(LimitsConfigTest, SettersRefuseValuesTheBlockCannotHoldAndWorkOnlyAfterTheTypeplateRead)
{
    load("");
    create();
    const LimitsSet& set = m_access->confSet();

    // While the flag is false each setter returns false, logs one message and leaves the values
    // unset, hence the count of two.
    EXPECT_FALSE(set.setCurrents(kCurrents));
    EXPECT_FALSE(set.setFreqRange(FreqRange::F));
    EXPECT_EQ(countInLogs("Can not set value if no read was called before!"), 2u) << logs();
    EXPECT_EQ(m_access->conf(), Limits{});

    m_typeplateRead = true;
    auto currents = kCurrents;
    // One entry above the limit refuses the whole array: conf() still equals the defaults
    // afterwards. The message gives the zero-based index, here 3.
    currents[3] = 70000;
    EXPECT_FALSE(set.setCurrents(currents));
    EXPECT_EQ(countInLogs("setCurrents entry 3 70000 is above 65535"), 1u) << logs();
    auto temps = kTemps;
    temps[7] = 256;
    EXPECT_FALSE(set.setTempsMax(temps));
    EXPECT_EQ(countInLogs("setTempsMax entry 7 256 is above 255"), 1u) << logs();
    EXPECT_EQ(m_access->conf(), Limits{});

    EXPECT_TRUE(set.setCurrents(kCurrents));
    EXPECT_TRUE(set.setTempsMax(kTemps));
    EXPECT_EQ(m_access->conf().currents, kCurrents);
    EXPECT_FALSE(m_access->conf().isValid) << "no setter touches the valid mark";
}

TEST_F(LimitsConfigTest, AFailedStoreIsReportedAsError)
{
    // Without an ident block the image cannot take a new block.
    load("", false);
    create();
    m_typeplateRead = true;
    // The setters succeed even on this image because they touch only memory; the failure appears
    // when write() tries to add the block.
    ASSERT_TRUE(m_access->confSet().setCurrents(kCurrents));
    ASSERT_TRUE(m_access->confSet().setTempsMax(kTemps));

    EXPECT_FALSE(m_access->confSet().write());
    EXPECT_EQ(countInLogs("Can not update limits conf values for block 12100: "), 1u) << logs();
}

TEST(LimitsPrint, PrintsTheBlockForLogs)
{
    Limits limits;
    std::ostringstream fresh;
    fresh << limits;
    EXPECT_EQ(fresh.str(),
              "isValid 0 freqRange \u2019undefined\u2019 currents: empty_optional_value tempsMax: "
              "empty_optional_value");

    limits.isValid = true;
    limits.freqRange = FreqRange::CDE;
    // The array holds sixteen entries, so the fourteen not given are zero and are printed. Only an
    // optional without a value prints as empty_optional_value, as in the first half.
    limits.currents = std::array<unsigned, 16>{1, 2};
    limits.tempsMax = std::array<unsigned, 8>{};
    std::ostringstream set;
    set << limits;
    EXPECT_EQ(set.str(), "isValid 1 freqRange \u2019CDE\u2019 currents: [1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                         "0, 0] tempsMax: [0, 0, 0, 0, 0, 0, 0, 0]");
}

} // namespace
} // namespace businesslogic::vtx::hw::test
