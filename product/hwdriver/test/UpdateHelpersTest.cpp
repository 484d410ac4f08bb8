// Taking over process-value channels: the channel check, hysteresis and
// thresholds, GPIO groups, and the once-a-minute warnings of bad channels.

#include <cstdint>
#include <string>
#include <vector>

#include "LinkFixture.h"
#include "Records.h"
#include "board/Update.h"
#include "businesslogic/vtx/hw/Names.h"

namespace businesslogic::vtx::hw::test {
namespace {

using kxsharedmemory::adcpv::Acbx;

// Each test fills a record, hands one channel of it to an update helper together with a target
// variable, and checks the return value, the target and, for bad channels, the log text. The
// return value tells whether the channels were usable, not whether the target changed: a reading
// too close to the old value also returns true. Warnings are rate limited, so SetUp opens the
// limits before each test, and a test opens them again before it provokes further warnings.
class UpdateHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override { openRateLimits(); }

    std::size_t countInLogs(const std::string& part) const { return countOf(m_logs.output(), part); }

    tarvel::system::test::LoggingFixture m_logs;
};

TEST_F(UpdateHelpersTest, AnAdcValueIsRoundedAndTakenOverOnlyBeyondTheHysteresis)
{
    struct Step
    {
        float reading;
        // The target after this step, which is also the starting point of the next one, so the
        // order of the steps matters.
        double published;
    };
    struct Case
    {
        std::string name;
        AdcValueConfig config;
        std::vector<Step> steps;
    };
    // The config holds hysteresis, decimal places and factor. With {0.2, 1, 1} and 12.3 published,
    // 12.44 rounds to 12.4 and is dropped, while 12.56 rounds to 12.6 and is taken. With {0.2, 0,
    // 1000}, 0.0128 becomes 12.8 and is published as 13.
    const std::vector<Case> cases = {
        {"common", {0.2, 1, 1}, {{12.34f, 12.3}, {12.44f, 12.3}, {12.56f, 12.6}, {12.31f, 12.3}, {12.45f, 12.3}}},
        // The comparison is with the rounded value: 30.45 rounds to 30.5,
        // just the hysteresis away, and 29.96 to 30.0.
        {"temperature", {0.5, 1, 1}, {{30.0f, 30.0}, {30.45f, 30.5}, {30.24f, 30.5}, {29.96f, 30.0}}},
        {"factor", {0.2, 0, 1000}, {{0.0123f, 12.0}, {0.0124f, 12.0}, {0.0128f, 13.0}}},
        {"negative", {0.2, 1, 1}, {{-6.04f, -6.0}, {-6.14f, -6.0}, {-6.26f, -6.3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives across the steps of a case; a fresh target for each step would leave no old value
        // to compare with.
        double target = 0.0;
        auto record = validRecord<Acbx>();
        for (const auto& step : c.steps) {
            SCOPED_TRACE(step.reading);
            record.entries[3].value = step.reading;
            EXPECT_TRUE(updateAdc(target, record, 3, NameAcbAdc, c.config));
            EXPECT_DOUBLE_EQ(target, step.published);
        }
    }
}

TEST_F(UpdateHelpersTest, ARegisterMovesByItsThresholdInUnsignedArithmetic)
{
    struct Case
    {
        std::uint64_t target;
        std::uint32_t reading;
        unsigned int threshold;
        std::uint64_t expected;
    };
    // With threshold 2 and target 10, the readings 9 and 11 are dropped, 8 and 12 are taken.
    // Threshold 0 lets every change through. The last row shows that a full 32-bit reading reaches
    // the 64-bit target without sign extension.
    const std::vector<Case> cases = {
        // Below the threshold every change passes.
        {1, 2, 2, 2},
        {1, 0, 2, 0},
        {0, 1, 2, 1},
        {10, 9, 2, 10},
        {10, 11, 2, 10},
        {10, 8, 2, 8},
        {10, 12, 2, 12},
        {1000, 1001, 2, 1000},
        {1000, 1002, 2, 1002},
        {5, 6, 0, 6},
        {0, 0xffffffff, 2, 0xffffffff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " <- " + std::to_string(c.reading));
        auto record = validRecord<kxsharedmemory::registerpv::Acbx>();
        record.entries[4].value = c.reading;
        std::uint64_t target = c.target;
        EXPECT_TRUE(updateReg(target, record, 4, NameAcbRegx, c.threshold));
        EXPECT_EQ(target, c.expected);
        // The same with the other spelling of an unsigned 64-bit target.
        unsigned long long wide = c.target;
        EXPECT_TRUE(updateReg(wide, record, 4, NameAcbRegx, c.threshold));
        EXPECT_EQ(wide, c.expected);
    }
}

TEST_F(UpdateHelpersTest, AGpioGroupStopsChangingAtItsFirstBadChannel)
{
    auto record = validRecord<kxsharedmemory::gpiopv::Acbx>();
    // With every channel at 1, a false left in the group means that its element was not written.
    for (auto& entry : record.entries) {
        entry.value = 1;
    }
    record.entries[20].valid = 0;
    std::vector<bool> group = {false, false, false};

    // Channel 19 is taken over, 20 fails, and 21 is no longer applied although it is valid.
    EXPECT_FALSE(updateGpios(group, record, {19, 20, 21}, NameAcbGpio));

    EXPECT_EQ(group, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(countInLogs("(1min) GPIO value was not updated from channel: EXCREG_ERRORLEVEL1"), 1u);

    // A group of another length is sized to its channel list first.
    std::vector<bool> resized = {true};
    record.entries[20].valid = 1;
    EXPECT_TRUE(updateGpios(resized, record, {4, 5}, NameAcbGpio));
    EXPECT_EQ(resized, (std::vector<bool>{true, true}));
}

TEST_F(UpdateHelpersTest, AChannelBeyondTheRecordsCountIsNotOkAndWarnedOnceAMinute)
{
    auto record = validRecord<Acbx>();
    // Channels count from 0, so 13 is now the last usable one. Entry 14 stays marked valid; only
    // the count rejects it.
    record.header.maxChNum = 14;
    record.entries[14].hexVal = 0x0c4e;
    record.entries[14].value = 31.5f;
    double target = 7.0;

    // Three failures in a row, yet each of the three warning texts may appear just once.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(updateAdc(target, record, 14, NameAcbAdc, AdcValueConfig{}));
    }

    EXPECT_DOUBLE_EQ(target, 7.0);
    EXPECT_EQ(countInLogs("(1min) channel 14 - maxChNum: 14 - valid: 1"), 1u);
    EXPECT_EQ(countInLogs("(1min) Invalid value: 0xc4e - 31.5"), 1u);
    EXPECT_EQ(countInLogs("(1min) ADC value was not updated from channel: TEMP_GERAET"), 1u);

    // The log keeps its earlier lines, so one more warning brings the count to 2.
    openRateLimits();
    EXPECT_FALSE(updateAdc(target, record, 14, NameAcbAdc, AdcValueConfig{}));
    EXPECT_EQ(countInLogs("channel 14 - maxChNum: 14"), 2u);
}

TEST_F(UpdateHelpersTest, ABadGpioOrRegisterChannelLeavesItsTargetAlone)
{
    auto gpio = validRecord<kxsharedmemory::gpiopv::Acbx>();
    gpio.entries[12].valid = 0;
    // Differs from the target, so a wrongly accepted channel would show.
    gpio.entries[12].value = 1;
    bool flag = false;
    EXPECT_FALSE(updateGpio(flag, gpio, 12, NameAcbGpio));
    EXPECT_FALSE(flag);
    EXPECT_EQ(countInLogs("(1min) GPIO value was not updated from channel: PWR_OK1"), 1u);

    openRateLimits();
    auto reg = validRecord<kxsharedmemory::registerpv::Acbx>();
    reg.entries[7].valid = 0;
    reg.entries[7].value = 99;
    std::uint64_t value = 3;
    // Threshold 0 would pass any change, so only the valid flag keeps the 3.
    EXPECT_FALSE(updateReg(value, reg, 7, NameAcbRegx, 0));
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(countInLogs("(1min) Register value was not updated from channel: WATCHDOG"), 1u);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
