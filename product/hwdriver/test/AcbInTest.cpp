// The ACB's input part fed by the ACB model's records through the
// interpreter, as on the receive thread: the five values, hysteresis and
// thresholds, mute, invalid channels, the ADC-update callback and the
// service-logbook warnings on an injected clock.

#include <atomic>
#include <optional>

#include "BoardFixture.h"
#include "LinkFixture.h"
#include "acb/AcbIn.h"

namespace businesslogic::vtx::hw::test {
namespace {

using kxmbsim::ChannelValue;
using kxmbsim::models::kAcbAdcTable;
using kxmbsim::models::kAcbGpioTable;
using kxmbsim::models::kAcbRegisterTable;
using namespace std::chrono_literals;

/// Counts the notifications of one value.
template <class V>
class Notifications
{
public:
    // The connected lambda keeps `this`, so the object has to stay where it was built for as long
    // as the connection lives.
    explicit Notifications(const V& value)
    {
        m_guard.addConnection(value.connect([this](const typename V::value_type&) { ++m_count; }));
    }
    // Reads and resets in one step, so each call gives the notifications since the previous call
    // and none is lost in between.
    unsigned take() { return m_count.exchange(0); }

private:
    // Atomic because the notifications come from the thread that handles the records, while take()
    // runs on the test's thread.
    std::atomic<unsigned> m_count{0};
    // Declared after the counter and therefore destroyed before it, so the connection is given up
    // while the counter still exists.
    tarvel::system::ConnectionGuard m_guard;
};

class AcbInTest : public BoardFixture
{
protected:
    // The input part is routed only once the board is started. From then on an emitAcb() in a test
    // reaches m_in.
    void SetUp() override
    {
        start();
        route(m_in);
    }

    // The raw reading is the same for every call. The tests that use this helper vary only the
    // converted value and the valid flag.
    ChannelValue adc(double value, bool valid = true) { return {value, 0x100, valid}; }

    AcbIn m_in{m_serviceLogger};
};

TEST_F(AcbInTest, TheModelsRecordsFillAllFiveValues)
{
    // Before the first record the values are empty, not zero, so a reader can tell "nothing
    // received yet" from a measured 0.
    EXPECT_FALSE(m_in.adc().value().has_value());
    EXPECT_FALSE(m_in.reg().value().has_value());

    emitAcb();

    const auto adcValue = m_in.adc().value();
    const auto voltage = m_in.voltage().value();
    const auto temperature = m_in.temperature().value();
    const auto gpio = m_in.gpio().value();
    const auto reg = m_in.reg().value();
    // Fatal, because the lines below dereference all five optionals.
    ASSERT_TRUE(adcValue && voltage && temperature && gpio && reg);
    EXPECT_DOUBLE_EQ(adcValue->vccaux, 1.8);
    EXPECT_DOUBLE_EQ(adcValue->abFRegMess0, 2.5);
    EXPECT_DOUBLE_EQ(voltage->vddNt1, 48.0);
    EXPECT_DOUBLE_EQ(voltage->m6v, -6.0);
    EXPECT_DOUBLE_EQ(voltage->p12vGInOut, 12.0);
    EXPECT_DOUBLE_EQ(temperature->xadc, 45.0);
    EXPECT_DOUBLE_EQ(temperature->board, 35.0);
    EXPECT_DOUBLE_EQ(temperature->device, 30.0);
    EXPECT_TRUE(gpio->pwrOk1);
    EXPECT_EQ(gpio->aux, (std::vector<bool>(4, false)));
    EXPECT_EQ(gpio->psFail.size(), 2u);
    EXPECT_EQ(gpio->excStatCntrActive.size(), 4u);
    EXPECT_EQ(reg->projectType, 930u);
    EXPECT_EQ(reg->fanSpeed1, 3000u);
    // A fully valid set of records must leave the service logbook untouched.
    EXPECT_TRUE(entries().empty());
}

TEST_F(AcbInTest, EachFieldComesFromItsOwnChannel)
{
    // A distinct value per channel shows where each field reads.
    for (unsigned channel = 0; channel < 23; ++channel) {
        // The value gives the channel away: a field holding 119 reads channel 19.
        setPv(kAcbAdcTable, channel, adc(100.0 + channel));
    }
    for (unsigned channel = 0; channel < 8; ++channel) {
        // The same idea for the registers with a distance of 10 between neighbours, so channel 7
        // carries 1070.
        setPv(kAcbRegisterTable, channel, {1000.0 + 10 * channel, 0, true});
    }
    // A GPIO carries only true or false and cannot name its channel. Fifteen channels are set
    // instead, and they answer to the fifteen true fields expected below. In the vectors the
    // position of the true element shows the index, while its neighbours must stay false.
    for (const unsigned channel : {0u, 5u, 7u, 9u, 10u, 13u, 18u, 22u, 23u, 31u, 33u, 36u, 42u, 44u, 45u}) {
        setPv(kAcbGpioTable, channel, {1.0, 0, true});
    }

    emitAcb();

    const auto a = m_in.adc().value().value();
    // The fields do not follow the channel order: the pair with index 0 comes from channels 19 and
    // 20, the pair with index 1 from 8 and 9.
    EXPECT_EQ((std::vector<double>{a.vccint, a.vbram, a.vccaux, a.vccpint, a.vccpaux, a.vccpdr0, a.cdeRegMess0,
                                   a.abFRegMess0, a.cdeRegMess1, a.abFRegMess1}),
              (std::vector<double>{101, 102, 103, 104, 105, 106, 119, 120, 108, 109}));
    const auto v = m_in.voltage().value().value();
    // Channel 14 is missing from this run because it is a temperature. Together the three ADC
    // values use each of the 23 channels exactly once: ten here, ten in the ADC value and three
    // temperatures.
    EXPECT_EQ((std::vector<double>{v.vddNt0, v.vddNt1, v.p5vFpga, v.p3v5, v.p12vSwitched, v.p6v, v.p1v8Pl, v.m6v, v.p5v,
                                   v.p12vGInOut}),
              (std::vector<double>{110, 111, 112, 113, 115, 116, 117, 118, 121, 122}));
    const auto t = m_in.temperature().value().value();
    EXPECT_EQ((std::vector<double>{t.xadc, t.board, t.device}), (std::vector<double>{100, 107, 114}));
    const auto r = m_in.reg().value().value();
    EXPECT_EQ((std::vector<std::uint64_t>{r.projectType, r.version, r.variant, r.patch, r.fanSpeed0, r.fanSpeed1,
                                          r.excStat, r.watchdog}),
              (std::vector<std::uint64_t>{1000, 1010, 1020, 1030, 1040, 1050, 1060, 1070}));
    const auto g = m_in.gpio().value().value();
    EXPECT_EQ(g.aux, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(g.tachoFan, (std::vector<bool>{false, true}));
    EXPECT_EQ(g.interlockGrCntr, (std::vector<bool>{false, true}));
    EXPECT_EQ(g.cntrMuteGr, (std::vector<bool>{false, true}));
    EXPECT_TRUE(g.muteEnableCont);
    EXPECT_FALSE(g.operateStandbyCont);
    EXPECT_TRUE(g.rfInhibitMod);
    EXPECT_TRUE(g.exceptionOccured);
    EXPECT_EQ(g.errorLevel, (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(g.muteReadyActive);
    EXPECT_EQ(g.excStatCntrActive, (std::vector<bool>{false, false, true, false}));
    EXPECT_TRUE(g.rfInhibit01);
    EXPECT_EQ(g.a1Mod, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(g.b11Mod, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(g.psFail, (std::vector<bool>{false, true}));
    EXPECT_TRUE(g.pwr1Fail);
    EXPECT_FALSE(g.wdt1Status);
}

TEST_F(AcbInTest, ValuesFollowTheirHysteresisAndThresholdsAndEqualRecordsNotifyNobody)
{
    // Connected before the first record, so the change from empty to the first value counts as a
    // notification in step one.
    Notifications adcNotes(m_in.adc());
    Notifications regNotes(m_in.reg());
    struct Step
    {
        double vccint;
        unsigned fanSpeed;
        double expectedVccint;
        unsigned expectedFanSpeed;
        unsigned adcNotes;
        unsigned regNotes;
    };
    // 12.34 is published as 12.3. 12.44 is too small a move and leaves 12.3 standing, while 12.56
    // passes and gives 12.6. The fan speed ignores a change of 1 but takes a change of 2, from
    // 1000 to 1002. Step four repeats the record of step three and must notify nobody.
    const std::vector<Step> steps = {
        {12.34, 1000, 12.3, 1000, 1, 1}, {12.44, 1001, 12.3, 1000, 0, 0}, {12.56, 1002, 12.6, 1002, 1, 1},
        {12.56, 1002, 12.6, 1002, 0, 0}, {12.31, 1000, 12.3, 1000, 1, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.vccint);
        setPv(kAcbAdcTable, 1, adc(step.vccint));
        setPv(kAcbRegisterTable, 4, {static_cast<double>(step.fanSpeed), 0, true});
        emitAcb();
        EXPECT_DOUBLE_EQ(m_in.adc().value()->vccint, step.expectedVccint);
        EXPECT_EQ(m_in.reg().value()->fanSpeed0, step.expectedFanSpeed);
        // take() also resets the count, so every step is judged by its own record alone.
        EXPECT_EQ(adcNotes.take(), step.adcNotes);
        EXPECT_EQ(regNotes.take(), step.regNotes);
    }
}

TEST_F(AcbInTest, WhileMutedVddMovesOnlyByTheLargerThreshold)
{
    // This record sets the baseline of 48.0. The listener is connected after it, so the baseline
    // itself is not counted.
    emitAcb();
    Notifications notes(m_in.voltage());

    m_in.muteEnabled(true);
    // A move of 0.5 from 48.0 stays below the threshold that applies while muted, so neither the
    // value nor a notification may appear.
    setPv(kAcbAdcTable, 10, adc(48.5));
    emitAcb();
    EXPECT_DOUBLE_EQ(m_in.voltage().value()->vddNt0, 48.0);
    EXPECT_EQ(notes.take(), 0u);
    // The other supplies keep their own threshold.
    setPv(kAcbAdcTable, 13, adc(3.8));
    emitAcb();
    EXPECT_DOUBLE_EQ(m_in.voltage().value()->p3v5, 3.8);
    EXPECT_EQ(notes.take(), 1u);

    // Channel 10 still reads 48.5 in the model. After unmuting, the same reading is enough to move
    // the value, which shows that the ignored record left the published 48.0 as the point of
    // comparison.
    m_in.muteEnabled(false);
    emitAcb();
    EXPECT_DOUBLE_EQ(m_in.voltage().value()->vddNt0, 48.5);
    EXPECT_EQ(notes.take(), 1u);
}

TEST_F(AcbInTest, AnInvalidChannelEmptiesOnlyTheValueThatReadsIt)
{
    // The five flags say which values must still be present while the named channel is invalid.
    struct Case
    {
        const char* table;
        unsigned channel;
        bool adc;
        bool voltage;
        bool temperature;
        bool gpio;
        bool reg;
    };
    // One ADC record feeds three values, so channels 14, 10 and 8 each empty a different one of
    // them and leave the other two filled. An invalid GPIO or register channel empties its own
    // value only, and only if some field reads that channel.
    const std::vector<Case> cases = {
        {kAcbAdcTable, 14, true, true, false, true, true},
        {kAcbAdcTable, 10, true, false, true, true, true},
        {kAcbAdcTable, 8, false, true, true, true, true},
        // Watchdog and spare inputs are read by nobody.
        {kAcbGpioTable, 61, true, true, true, true, true},
        {kAcbGpioTable, 26, true, true, true, true, true},
        {kAcbGpioTable, 45, true, true, true, false, true},
        {kAcbGpioTable, 0, true, true, true, false, true},
        {kAcbRegisterTable, 7, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.channel));
        // The model's present reading is kept so that it can be put back. Only the valid flag
        // differs in the bad copy, which rules out the number itself as the cause.
        const auto good = m_engine->processValue(kxmbsim::BoardSlot::acb(), c.table, c.channel);
        auto bad = good;
        bad.valid = false;
        setPv(c.table, c.channel, bad);
        emitAcb();
        EXPECT_EQ(m_in.adc().value().has_value(), c.adc);
        EXPECT_EQ(m_in.voltage().value().has_value(), c.voltage);
        EXPECT_EQ(m_in.temperature().value().has_value(), c.temperature);
        EXPECT_EQ(m_in.gpio().value().has_value(), c.gpio);
        EXPECT_EQ(m_in.reg().value().has_value(), c.reg);
        // The next case expects the untouched values to be present, so the channel has to be valid
        // again and a fresh record has to refill what was emptied.
        setPv(c.table, c.channel, good);
        emitAcb();
        EXPECT_TRUE(m_in.adc().value() && m_in.voltage().value() && m_in.temperature().value() && m_in.gpio().value() &&
                    m_in.reg().value());
    }
}

TEST_F(AcbInTest, TheCallbackRunsOncePerAdcRecordAfterTheThreeValues)
{
    // Atomics, because the callback runs while records are handled and the test's thread reads the
    // results.
    std::atomic<unsigned> calls{0};
    std::atomic<bool> sawRecord{true};
    std::atomic<double> expected{44.0};
    m_in.registerAdcsUpdatedCb([&] {
        ++calls;
        const auto a = m_in.adc().value();
        const auto v = m_in.voltage().value();
        const auto t = m_in.temperature().value();
        // Channels 1, 21 and 7 feed one field in each of the three values. Had the callback run
        // before one of them was updated, that field would still hold the number of the previous
        // round, such as 44 instead of 55.
        if (!a || !v || !t || a->vccint != expected || v->p5v != expected || t->board != expected) {
            // Never set back to true, so a single mismatch in any round survives until the check.
            sawRecord = false;
        }
    });
    for (const double value : {44.0, 55.0, 66.0}) {
        // Set before the record goes out, because the callback compares against it while the
        // record is handled.
        expected = value;
        setPv(kAcbAdcTable, 1, adc(value));
        setPv(kAcbAdcTable, 21, adc(value));
        setPv(kAcbAdcTable, 7, adc(value));
        emitAcb();
    }
    EXPECT_EQ(calls.load(), 3u);
    // Checked before the invalid record below: channel 0 empties the temperature, and the callback
    // would then clear this flag rightly.
    EXPECT_TRUE(sawRecord.load());

    // Also after an invalid record; and no more once removed.
    setPv(kAcbAdcTable, 0, adc(1.0, false));
    emitAcb();
    EXPECT_EQ(calls.load(), 4u);
    // An empty function takes the callback out, and the count must stay at 4 after the next
    // record.
    m_in.registerAdcsUpdatedCb({});
    emitAcb();
    EXPECT_EQ(calls.load(), 4u);
}

TEST_F(AcbInTest, InvalidRecordsWriteTheServiceWarningOnChangeAndThenOnceAMinute)
{
    openRateLimits();
    // A valid record comes first, so the invalid one that follows is a change and not the first
    // state.
    emitAcb();
    Notifications notes(m_in.temperature());
    setPv(kAcbAdcTable, 14, {31.5, 0x0c4e, false});

    emitAcb();
    EXPECT_FALSE(m_in.temperature().value().has_value());
    EXPECT_EQ(notes.take(), 1u);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].value.description, "Got invalid value and unpublish node for acb");
    EXPECT_EQ(entries()[0].value.type, tarvel::vop::vtx::enums::LogbookEntryType::warning);

    // A hundred steps of 500 ms make 50 s, which stays inside the minute that began with the first
    // warning.
    for (int i = 0; i < 100; ++i) {
        m_engine->emitProcessValues(kxmbsim::BoardSlot::acb());
        limitClock().advance(500ms);
    }
    // The counts below are read only after sync() has succeeded, since the loop emits without
    // checking anything itself.
    ASSERT_TRUE(m_engine->sync());
    EXPECT_EQ(entries().size(), 1u);
    // A value that is already empty and stays empty is no change, so the listener hears nothing
    // for the hundred records.
    EXPECT_EQ(notes.take(), 0u);
    // The channel's warnings went out once in that minute.
    EXPECT_EQ(countInLogs("(1min) channel 14 - maxChNum: 23 - valid: 0"), 1u);
    EXPECT_EQ(countInLogs("(1min) Invalid value: 0xc4e - 31.5"), 1u);
    EXPECT_EQ(countInLogs("(1min) ADC value was not updated from channel: TEMP_GERAET"), 1u);
    // The same line searched without its "(1min)" prefix. Still one hit, so no second copy was
    // written without the limit.
    EXPECT_EQ(countInLogs("channel 14 - maxChNum"), 1u);

    // 50 s and 11 s make 61 s since the first entry, just past the minute, so the warning is due
    // again.
    limitClock().advance(11s);
    emitAcb();
    EXPECT_EQ(entries().size(), 2u);

    // Valid again, then invalid again: at once, within the minute.
    setPv(kAcbAdcTable, 14, adc(31.5));
    emitAcb();
    EXPECT_TRUE(m_in.temperature().value().has_value());
    setPv(kAcbAdcTable, 14, adc(31.5, false));
    emitAcb();
    EXPECT_EQ(entries().size(), 3u);
    // Each value keeps its own count: an invalid voltage channel warns at once.
    setPv(kAcbAdcTable, 12, adc(5.0, false));
    // Channel 14 is still invalid here but within its minute, so the one new entry can only come
    // from the voltage.
    emitAcb();
    EXPECT_EQ(entries().size(), 4u);
}

TEST_F(AcbInTest, WithoutASinkTheWarningIsDroppedWithAnError)
{
    // An empty sink leaves the service logger with nowhere to deliver to.
    m_serviceLogger.setSink({});
    // The number is the model's usual 930; only the valid flag makes the record unusable.
    setPv(kAcbRegisterTable, 0, {930, 0, false});
    emitAcb();
    // The value is emptied all the same, so handling the record does not depend on the warning
    // being delivered.
    EXPECT_FALSE(m_in.reg().value().has_value());
    EXPECT_EQ(countInLogs("service logging is not connected! Check that!"), 1u);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
