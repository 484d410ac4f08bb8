// The old generation's periodic limit check over a CDE unit's amplifier
// objects on the test clock: values through the amplifiers' slots, rounds
// through LimitsOld's check request, the real ACB module's inputs, the
// unit's logbook and error as the test unit records them.

#include "unit/limits/old/LimitsCheckerOld.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/FakeLimitsEeprom.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/OldCheckUnit.h"
#include "helper/Texts.h"
#include "lgb/code/Codes.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/old/AmpOld.h"
#include "unit/limits/ILimitsChecker.h"
#include "unit/limits/Limits.h"
#include "unit/limits/old/LimitsOld.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using amp::Currents;
using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::LogbookEntry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Eleven channels: eight transistors, two drivers and the pre-driver. The fixture's constructor
// walks this list to give each one an in-range drain, so that a test sees only the violation it
// sets itself.
constexpr Currents kChannels[] = {Currents::TRANS0, Currents::TRANS1, Currents::TRANS2, Currents::TRANS3,
                                  Currents::TRANS4, Currents::TRANS5, Currents::TRANS6, Currents::TRANS7,
                                  Currents::DRV0,   Currents::DRV1,   Currents::PRE_DRV};

/// "E1 <service text>" for an entry of the check, "E <text>" for a
/// service entry.
std::string entryText(LogbookEntry const& entry)
{
    // A code of 0 comes out as the bare letter of the type, "E" or "W", while any other code adds
    // its number, as in "W235".
    std::string const code = createStr(lgb::code::Code(static_cast<unsigned>(entry.code), entry.type));
    // The two kinds of entry keep their text in different places: a service entry in its
    // description, a coded entry in the "service" member of the JSON in details.params.
    if (entry.code == 0) {
        return code + " " + entry.description;
    }
    Json::Value params;
    std::istringstream(entry.details.params) >> params;
    return code + " " + params["service"].asString();
}

/// A CDE unit (main amplifiers at 0.0 and 1.0, the preamplifier at 0.1)
/// with its ACB module, no power detector, LimitsOld initialised and RF on
/// for more than the window; every value in range, the unit's logbook
/// recorded. Defaults of LimitsOld:
/// transistors 100..2500 mA, drivers 100..2200, pre-driver 360..500, 80 'C.
class OldLimitCheck : public ::testing::Test
{
protected:
    OldLimitCheck()
    {
        // The recorder captures this, and it runs on whichever thread writes the entry, so the
        // members it touches need m_mutex.
        unit.SetFuncLogbookOut([this](LogbookEntry const& entry) {
            std::function<void()> hold;
            {
                // The hold is copied under the lock but called after it. A hold may block for
                // long, and with m_mutex still taken each reader of the entries, and
                // holdEachEntry() itself, would block with it.
                std::lock_guard lock(m_mutex);
                m_entries.push_back(entry);
                hold = m_hold;
            }
            if (hold) {
                hold();
            }
        });
        main0 = hwOld.GetAmps().CreateAmp(first, AmpType::mainAmpCDE);
        pre = hwOld.GetAmps().CreateAmp(preAddress, AmpType::preAmpCDE);
        main1 = hwOld.GetAmps().CreateAmp(second, AmpType::mainAmpCDE);
        pre->SlotP3V6(3.6);
        pre->SlotP5V25(5.25);
        pre->SlotP6VInt(6.0);
        pre->SlotM5V(-5.0);

        // Init() creates the checker that takes the drain, gate and temperature values, so it has
        // to come before those slots. A test that calls Init() again has to feed the values it
        // needs once more.
        limitsOld.Init(business);
        for (AmpOld* main : {main0, main1}) {
            for (Currents const channel : kChannels) {
                // 400 mA lies within the pre-driver's 360..500, and 1000 mA within both the
                // transistors' 100..2500 and the drivers' 100..2200.
                main->SlotCurrDrain(channel, AmpHelper::IsPreDrv(channel) ? 400 : 1000);
                if (AmpHelper::IsPower(channel)) {
                    // 0.0 mA is the middle of the gate's range of -5.0..5.0 mA.
                    main->SlotCurrGate(channel, 0.0);
                }
            }
            // The first of the four temperatures is the one reported as BL0, which the tests raise
            // to provoke a temperature error.
            main->SlotMainTemp({40.0, 40.0, 40.0, 40.0, false});
        }
        pre->SlotPreTemp({40.0});
        rfOn();
    }

    /// As the unit at RF on: its error reset, the state on, the check
    /// notified, and the window passed; the records cleared.
    void rfOn()
    {
        // The steps have an order: ChangedToRfOn() starts the window and the counts anew, the
        // clock then has to move past the window before a request runs a round, and the records
        // are cleared last so that nothing from the preparation remains.
        unit.ResetError();
        unit.RfOperateState(StateRfOperate::on);
        limitsOld.ChangedToRfOn();
        // The extra millisecond matters because a request at exactly the window's end still runs
        // no round.
        time.advance(LimitsCheckerOld::window + 1ms);
        clear();
    }

    /// 20 ms later, one check request.
    void round()
    {
        // The step of 20 ms is what the tests calculate with: 20 rounds make up the 400 ms wait of
        // a transistor's high drain, and 5 rounds make 100 ms.
        time.advance(20ms);
        limitsOld.checkMeasuredValues();
    }
    void rounds(unsigned n)
    {
        for (unsigned i = 0; i < n; ++i) {
            round();
        }
    }

    std::vector<std::string> entries() const
    {
        // The texts are built under the lock, because a round on another thread may be adding an
        // entry meanwhile.
        std::lock_guard lock(m_mutex);
        std::vector<std::string> texts;
        for (auto const& entry : m_entries) {
            texts.push_back(entryText(entry));
        }
        return texts;
    }
    std::vector<LogbookEntry> rawEntries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    /// Runs on the writer's thread after each entry is recorded.
    void holdEachEntry(std::function<void()> hold)
    {
        // An empty function takes the hold away again. An entry whose writer has already copied
        // the old hold still runs that one.
        std::lock_guard lock(m_mutex);
        m_hold = std::move(hold);
    }
    /// SetError() was called since the last clear.
    bool unitError() const
    {
        // This looks at the recorded calls and not at the unit's present state, so an error set
        // before the last clear() does not count, even if it is still standing.
        auto const calls = unit.calls();
        return std::find(calls.begin(), calls.end(), "SetError()") != calls.end();
    }
    // Only the records go. The checker's counts, latches and running waits carry on, so a test can
    // clear between two rounds and see just what the next one adds.
    void clear()
    {
        {
            std::lock_guard lock(m_mutex);
            m_entries.clear();
        }
        unit.clearCalls();
        logs.clear();
    }

    static std::string const& id0()
    {
        static std::string const id = "amp0.0\"mainAmpCDE\"";
        return id;
    }

    hw::BusModule const first{0, 0};
    hw::BusModule const preAddress{0, 1};
    hw::BusModule const second{1, 0};

    // The clock and the log capture are declared before the parts, so they exist when the unit and
    // its checker are constructed and are destroyed after them.
    ManualTime time;
    LogLines logs;
    OldCheckUnit parts;
    // The references below point into parts and therefore have to stay declared after it.
    TestUnit& unit = parts.unit;
    TestBusiness& business = parts.business;
    std::optional<Acb>& acb = parts.acb;
    HwOld& hwOld = parts.hwOld;
    LimitsOld& limitsOld = *parts.limitsOld;
    AmpOld* main0 = nullptr;
    AmpOld* pre = nullptr;
    AmpOld* main1 = nullptr;

private:
    mutable std::mutex m_mutex; // guards m_entries and m_hold
    std::vector<LogbookEntry> m_entries;
    std::function<void()> m_hold;
};

// --------------------------------------------------------------- temperatures

TEST_F(OldLimitCheck, ATemperatureAboveItsMaximumIsE1AtTheThirdRoundAndStaysLatchedUntilRfOn)
{
    // This raises the maximum from the default 80 to 85, so that 85.3 is a violation by the
    // configured limit and the text has to name the new value.
    limitsOld.Temperature(LimitTemperatures::MaxMainAmpCDE, 85);
    main0->SlotMainTemp({85.3, 40.0, 40.0, 40.0, false});
    // With the gates open, the next line limited to once a minute is let through, which the fourth
    // round below relies on.
    time.openMinuteGates();
    clear();

    round();
    round();
    EXPECT_FALSE(unitError());
    round();
    std::string const text = id0() + " BL0 85.3'C > max(85'C)";
    EXPECT_THAT(entries(), ElementsAre("E " + text + " counter=1", "E " + text + " counter=2",
                                       "E1 " + text + " counter=3"));
    EXPECT_TRUE(unitError());

    // From the fourth failure on the logbook stays quiet, and the count goes on only in the log,
    // here with counter=4.
    clear();
    round();
    EXPECT_THAT(entries(), IsEmpty());
    EXPECT_THAT(logs.texts("error"), ElementsAre("(1min) Check " + text + " counter=4"));

    // The count has passed three, so the good round in between does not take it back to 0. The
    // failure after it is one more beyond the report and writes nothing.
    main0->SlotMainTemp({40.0, 40.0, 40.0, 40.0, false});
    round();
    main0->SlotMainTemp({85.3, 40.0, 40.0, 40.0, false});
    // The unit's error is reset so that a standing error cannot be the reason for the silence of
    // the next round. What keeps it quiet is the check's own latch.
    unit.ResetError();
    clear();
    round();
    EXPECT_THAT(entries(), IsEmpty()) << "a good value does not start the count anew";
    EXPECT_FALSE(unitError());

    // RF on does what the good value could not: the same 85.3 is counted from 1 again.
    rfOn();
    round();
    EXPECT_THAT(entries(), ElementsAre("E " + text + " counter=1"));
}

TEST_F(OldLimitCheck, TwoFailuresThenAGoodValueStartTheCountAnew)
{
    pre->SlotPreTemp({80.5});
    rounds(2);
    // Exactly 80.0 is still allowed, since only a value above the maximum fails. Coming after two
    // failures, before the report, it sets the count back to 0, so the four bad rounds count 1, 2,
    // 1, 2 and never reach the third.
    pre->SlotPreTemp({80.0});
    round();
    pre->SlotPreTemp({80.5});
    rounds(2);

    std::string const text = "amp0.1\"preAmpCDE\" TEMP_PRE 80.5'C > max(80'C)";
    EXPECT_THAT(entries(), ElementsAre("E " + text + " counter=1", "E " + text + " counter=2",
                                       "E " + text + " counter=1", "E " + text + " counter=2"));
    EXPECT_FALSE(unitError());
}

TEST_F(OldLimitCheck, TheDriversTemperaturesComeFromTheTransistorRecord)
{
    IAmpOld::MainAmpTransistors transistors;
    transistors.drvs[0].temperature = 41.0;
    // Index 1 of the record is reported as DRV2 and index 0 as DRV1, so the numbers in the texts
    // are one higher than the index.
    transistors.drvs[1].temperature = 81.0;
    main1->SlotTrans(transistors);
    rounds(3);

    std::string const text = "amp1.0\"mainAmpCDE\" DRV2 81.0'C > max(80'C)";
    EXPECT_THAT(entries(), ElementsAre("E " + text + " counter=1", "E " + text + " counter=2",
                                       "E1 " + text + " counter=3"));
    // The measured temperatures are looked up by module address and then by sensor. The values
    // from the transistor record stand beside those from SlotMainTemp, and neither slot wipes out
    // the other's.
    auto const temperatures = limitsOld.MeasuredTemps();
    EXPECT_EQ(temperatures.at(second).at(amp::Temperatures::DRV1), 41.0);
    EXPECT_EQ(temperatures.at(second).at(amp::Temperatures::BL0), 40.0);
    EXPECT_EQ(temperatures.at(preAddress).at(amp::Temperatures::TEMP_PRE), 40.0);
}

// -------------------------------------------------------- the unmute, the gate

TEST_F(OldLimitCheck, WithinThreeSecondsOfTheUnmuteThePreDriverMayExceedItsMaximumBy200AndNoLowIsChecked)
{
    // Taking mute ready away is the unmute, from which the three seconds run. For that time the
    // pre-driver's maximum is 500 + 200 = 700 mA, so 650 passes, and the 50 mA of TRANS4 is not
    // looked at.
    unit.ActivateMuteReady(false);
    main0->SlotCurrDrain(Currents::PRE_DRV, 650);
    main1->SlotCurrDrain(Currents::TRANS4, 50);
    rounds(5);
    EXPECT_THAT(entries(), IsEmpty());

    // One above the raised maximum fails, and the text gives the range in force at that moment, up
    // to 700 mA, not the configured 500.
    main0->SlotCurrDrain(Currents::PRE_DRV, 701);
    round();
    EXPECT_THAT(entries(),
                ElementsAre("E " + id0() + " PRE_DRV 701mA too high, out of range(360mA..700mA) counter=1"));

    clear();
    // The good round brings the pre-driver's count back to 0, which is why the failure after the
    // three seconds starts at counter=1.
    main0->SlotCurrDrain(Currents::PRE_DRV, 650);
    round();
    EXPECT_THAT(entries(), IsEmpty());
    // Seven rounds of 20 ms have passed since the unmute, so with these 3 s and the next round it
    // is 3160 ms. Now 650 mA is over the normal 500, and TRANS4 begins its count at 1 because its
    // low rounds before were not counted.
    time.advance(3s);
    round();
    EXPECT_THAT(entries(),
                ElementsAre("E " + id0() + " PRE_DRV 650mA too high, out of range(360mA..500mA) counter=1",
                            "E amp1.0\"mainAmpCDE\" TRANS4 50mA too low, out of range(100mA..2500mA) counter=1"));

    clear();
    main0->SlotCurrDrain(Currents::PRE_DRV, 400);
    // TRANS4 is still at 50 mA. With mute ready again the low check stays off however much time
    // passes, while the pre-driver was put back in range because its maximum still applies.
    unit.ActivateMuteReady(true);
    time.advance(10s);
    rounds(3);
    EXPECT_THAT(entries(), IsEmpty()) << "no low check while mute is ready";
}

TEST_F(OldLimitCheck, AGateBelowItsRangeThreeRoundsInARowWarnsOnceForTheModule)
{
    // Each gate has its own count, but the coded warning belongs to the module. TRANS2 reaches 3
    // in the third round and writes W235. TRANS3 reaches 3 a round later and writes nothing, since
    // its module has already warned.
    main0->SlotCurrGate(Currents::TRANS2, -6.0);
    round();
    main0->SlotCurrGate(Currents::TRANS3, -6.0);
    rounds(4);

    std::string const gate2 = id0() + " GateTRANS2=-6.0mA out of range(-5.0mA..5.0mA)";
    std::string const gate3 = id0() + " GateTRANS3=-6.0mA out of range(-5.0mA..5.0mA)";
    EXPECT_THAT(entries(), ElementsAre("W " + gate2 + " counter=1", "W " + gate2 + " counter=2",
                                       "W " + gate3 + " counter=1", "W235 " + gate2 + " counter=3",
                                       "W " + gate3 + " counter=2"));
    EXPECT_FALSE(unitError()) << "a gate round never fails";

    clear();
    // The second module still has its own warning to give, and 5.5 shows that the upper end of the
    // range is checked like the lower one.
    main1->SlotCurrGate(Currents::TRANS0, 5.5);
    rounds(3);
    EXPECT_THAT(entries(), ElementsAre("W amp1.0\"mainAmpCDE\" GateTRANS0=5.5mA out of range(-5.0mA..5.0mA) counter=1",
                                       "W amp1.0\"mainAmpCDE\" GateTRANS0=5.5mA out of range(-5.0mA..5.0mA) counter=2",
                                       "W235 amp1.0\"mainAmpCDE\" GateTRANS0=5.5mA out of range(-5.0mA..5.0mA) counter=3"));
}

// ---------------------------------------------------------- too-high drains

class OldLimitCheckDrainTooHigh : public OldLimitCheck, public ::testing::WithParamInterface<bool>
{
};

// Both values of the setting run the same sequence. The setting decides whether the unit's error
// is set along with E83, not whether E83 is written.
TEST_P(OldLimitCheckDrainTooHigh, ATransistorWaits400msAfterItsThirdRoundThenWritesE83Once)
{
    bool const checkActive = GetParam();
    business.settings().tempAndCurrentChkActive = checkActive;
    main0->SlotCurrDrain(Currents::TRANS2, 2600);
    std::string const text = id0() + " TRANS2 2600mA too high, out of range(100mA..2500mA)";

    rounds(3);
    // The third failure writes no entry of its own, unlike a driver or a temperature. It only
    // starts the wait, so two entries stand until the wait is over.
    EXPECT_THAT(entries(), ElementsAre("E " + text + " counter=1", "E " + text + " counter=2"));
    // The third round started the wait.
    rounds(19);
    // 19 rounds of 20 ms are 380 ms, one round short of the 400 ms. The next round lands on the
    // end exactly, and that is enough for E83.
    EXPECT_EQ(entries().size(), 2u) << "380 ms into the wait";
    round();
    EXPECT_THAT(entries(), ElementsAre("E " + text + " counter=1", "E " + text + " counter=2",
                                       "E83 " + id0() + " TRANS2 2600mA > max(2500mA)"));
    EXPECT_EQ(unitError(), checkActive);

    // Later rounds, beyond another wait: the unit's error (check active) or
    // the reported flag (inactive) keeps E83 from coming again.
    clear();
    time.openMinuteGates();
    // 50 rounds are 1000 ms, enough for two more waits of 400 ms, yet well inside one minute, so
    // the line counted below may appear once at most.
    rounds(50);
    EXPECT_THAT(entries(), IsEmpty());
    EXPECT_FALSE(unitError());
    if (!checkActive) {
        EXPECT_EQ(logs.count("(1min) ManageHighCurrent " + id0() + " TRANS2 2600mA > max(2500mA)"), 1u)
            << logs.output();
    }
}

// Bool() yields false and true, and the lambda turns them into readable endings of the test names.
INSTANTIATE_TEST_SUITE_P(CheckActiveOrNot, OldLimitCheckDrainTooHigh, ::testing::Bool(),
                         [](auto const& info) { return info.param ? "CheckActive" : "CheckInactive"; });

// An over-current whose gate was seen too low during the wait ends in an info line instead of E83
// and the unit's error. One low round is enough, even though the gate is back at 0.0 when the wait
// ends.
TEST_F(OldLimitCheck, AGateTooLowBeforeTheEndOfTheWaitMakesTheOverCurrentACtoor)
{
    time.openMinuteGates();
    main0->SlotCurrDrain(Currents::TRANS2, 2600);
    rounds(3); // the wait ends 400 ms after this round
    rounds(4);
    main0->SlotCurrGate(Currents::TRANS2, -5.5); // 300 ms before the end
    round();
    main0->SlotCurrGate(Currents::TRANS2, 0.0);
    // Counted from the third round, the low gate is seen at 100 ms and these 14 rounds lead to 380
    // ms, so the single round after clear() is the one at 400 ms that decides.
    rounds(14);
    // This drops the entries of the first two high rounds and the gate's own warning, leaving only
    // what the end of the wait writes.
    clear();

    round();

    EXPECT_THAT(entries(), IsEmpty());
    EXPECT_FALSE(unitError());
    EXPECT_THAT(logs.texts("info"), ElementsAre("(1min) ManageHighCurrent CTOOR " + id0() + " TRANS2"));
}

// Drivers and the pre-driver have no wait: the third round writes the coded error and sets the
// unit's error at once. The fourth round adds nothing, and within a round the module at 0.0 comes
// before the one at 1.0.
TEST_F(OldLimitCheck, ADriverOrPreDriverTooHighIsAnErrorAtTheThirdRound)
{
    main1->SlotCurrDrain(Currents::DRV1, 2300);
    main0->SlotCurrDrain(Currents::PRE_DRV, 501);
    rounds(4);

    std::string const drv = "amp1.0\"mainAmpCDE\" DRV1 2300mA too high, out of range(100mA..2200mA)";
    std::string const preDrv = id0() + " PRE_DRV 501mA too high, out of range(360mA..500mA)";
    EXPECT_THAT(entries(), ElementsAre("E " + preDrv + " counter=1", "E " + drv + " counter=1",
                                       "E " + preDrv + " counter=2", "E " + drv + " counter=2",
                                       "E205 " + preDrv + " counter=3", "E62 " + drv + " counter=3"));
    EXPECT_TRUE(unitError());
}

// ----------------------------------------------------------- too-low drains

TEST_F(OldLimitCheck, OneTransistorTooLowWarnsAndTheRoundPasses)
{
    // 99 is just below the minimum of 100. A single low transistor gives only a warning at the
    // third round, so the unit's error is left alone.
    main1->SlotCurrDrain(Currents::TRANS5, 99);
    rounds(4);

    std::string const text = "amp1.0\"mainAmpCDE\" TRANS5 99mA too low, out of range(100mA..2500mA)";
    EXPECT_THAT(entries(),
                ElementsAre("E " + text + " counter=1", "E " + text + " counter=2", "W6 " + text + " counter=3"));
    EXPECT_FALSE(unitError());
}

// A low channel is a warning as long as another channel of its kind is not yet reported low. Here
// all four driver channels of both amplifiers reach their third round together, and the last of
// them, DRV1 at 1.0, turns the warning into E63 and fails the round.
TEST_F(OldLimitCheck, EveryDriverChannelTooLowIsE63AndTheRoundFails)
{
    for (AmpOld* main : {main0, main1}) {
        main->SlotCurrDrain(Currents::DRV0, 50);
        main->SlotCurrDrain(Currents::DRV1, -3);
    }
    rounds(3);

    auto const all = entries();
    // Four channels write one entry in each of three rounds, which makes 12. The last four are
    // those of the third round.
    ASSERT_EQ(all.size(), 12u);
    EXPECT_THAT(std::vector<std::string>(all.end() - 4, all.end()),
                ElementsAre("W63 " + id0() + " DRV0 50mA too low, out of range(100mA..2200mA) counter=3",
                            "W63 " + id0() + " DRV1 -3mA too low, out of range(100mA..2200mA) counter=3",
                            "W63 amp1.0\"mainAmpCDE\" DRV0 50mA too low, out of range(100mA..2200mA) counter=3",
                            "E63 amp1.0\"mainAmpCDE\" DRV1 -3mA too low, out of range(100mA..2200mA) counter=3"));
    EXPECT_TRUE(unitError());
}

// Two memories are at work: RF on clears the count, but not the note that this channel was already
// warned about. That note goes only when a round sees the channel in range.
TEST_F(OldLimitCheck, AfterAResetAChannelStillLowIsNotWarnedAgainUntilItRecovered)
{
    main0->SlotCurrDrain(Currents::TRANS7, 10);
    rounds(3);
    std::string const text = id0() + " TRANS7 10mA too low, out of range(100mA..2500mA)";
    ASSERT_THAT(entries().back(), "W6 " + text + " counter=3");

    rfOn();
    // The count starts at 1 again, yet the third round writes no W6, and neither do the two after
    // it.
    rounds(5);
    EXPECT_THAT(entries(), ElementsAre("E " + text + " counter=1", "E " + text + " counter=2"));

    // RF on is needed here as well: the count is beyond three and latched, so the good round alone
    // would clear the note but not the count.
    rfOn();
    main0->SlotCurrDrain(Currents::TRANS7, 1000);
    round();
    main0->SlotCurrDrain(Currents::TRANS7, 10);
    rounds(3);
    EXPECT_THAT(entries(), ElementsAre("E " + text + " counter=1", "E " + text + " counter=2",
                                       "W6 " + text + " counter=3"));
}

// ------------------------------------------------ what the ACB and interlock gate

TEST_F(OldLimitCheck, TheRfInhibitExceptionTurnsEachErrorIntoE15)
{
    // With this exception set, the temperature error carries code 15 instead of 1 but keeps its
    // text. The low drain is a warning and keeps its W6.
    acb->in().SlotExcRegRfInhibitMod(true);
    main0->SlotMainTemp({81.0, 40.0, 40.0, 40.0, false});
    main0->SlotCurrDrain(Currents::TRANS0, 50);
    rounds(3);

    auto const all = entries();
    // Two violations over three rounds give six entries. The drains are checked before the
    // temperatures, so the last two are W6 and then the error.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[4], "W6 " + id0() + " TRANS0 50mA too low, out of range(100mA..2500mA) counter=3");
    EXPECT_EQ(all[5], "E15 " + id0() + " BL0 81.0'C > max(80'C) counter=3");
    // The raw parameters are compared once in full, because entryText() reads only the "service"
    // member and would not notice a wrong bus or module.
    EXPECT_EQ(rawEntries()[5].details.params,
              R"({"bus":0,"module":0,"service":"amp0.0\"mainAmpCDE\" BL0 81.0'C > max(80'C) counter=3"})");
    EXPECT_TRUE(unitError());
}

// Only the coded error and the unit's error are held back. The service entries of the first two
// rounds and the low drain's W6 are still written, which gives five entries instead of six.
TEST_F(OldLimitCheck, WhileTheAcbsErrorStateIsActiveNoErrorIsWrittenAndTheUnitErrorIsNotSet)
{
    acb->in().SlotExcRegErrorStateActiv(true);
    clear();
    main0->SlotMainTemp({81.0, 40.0, 40.0, 40.0, false});
    main1->SlotCurrDrain(Currents::TRANS1, 50);
    rounds(4);

    std::string const temperature = id0() + " BL0 81.0'C > max(80'C)";
    std::string const low = "amp1.0\"mainAmpCDE\" TRANS1 50mA too low, out of range(100mA..2500mA)";
    EXPECT_THAT(entries(), ElementsAre("E " + low + " counter=1", "E " + temperature + " counter=1",
                                       "E " + low + " counter=2", "E " + temperature + " counter=2",
                                       "W6 " + low + " counter=3"));
    EXPECT_FALSE(unitError());
}

// An open interlock silences more than the ACB's error state does: service entries and warnings
// are missing too, for a temperature, a drain and a gate alike.
TEST_F(OldLimitCheck, WhileTheInterlockIsOpenNothingIsWrittenAndTheUnitErrorIsNotSet)
{
    limitsOld.SetInterlockOpen();
    main0->SlotMainTemp({81.0, 40.0, 40.0, 40.0, false});
    main1->SlotCurrDrain(Currents::DRV0, 2300);
    main1->SlotCurrGate(Currents::TRANS1, -7.0);
    rounds(4);
    EXPECT_THAT(entries(), IsEmpty());
    EXPECT_FALSE(unitError());

    limitsOld.ResetInterlock();
    rfOn();
    rounds(3);
    // Three violations over three rounds make nine entries, counted from 1 after RF on. The
    // temperature's E1 is last because temperatures follow the currents.
    EXPECT_EQ(entries().size(), 9u) << ::testing::PrintToString(entries());
    EXPECT_EQ(entries().back(), "E1 " + id0() + " BL0 81.0'C > max(80'C) counter=3");
    EXPECT_TRUE(unitError());
}

TEST_F(OldLimitCheck, NoRoundRunsWithin100msOfTheChecksConstruction)
{
    main0->SlotMainTemp({81.0, 40.0, 40.0, 40.0, false});
    // The second Init() makes a new checker whose 100 ms begin now. RF has been on for longer than
    // the window, so it is the construction that holds the rounds back here.
    limitsOld.Init(business);
    main0->SlotMainTemp({81.0, 40.0, 40.0, 40.0, false}); // to the new checker
    time.advance(100ms);
    // The request is made directly, because round() would move the clock by another 20 ms and miss
    // the boundary.
    limitsOld.checkMeasuredValues();
    EXPECT_THAT(entries(), IsEmpty()) << "100 ms";
    time.advance(1ms);
    limitsOld.checkMeasuredValues();
    EXPECT_EQ(entries().size(), 1u) << "101 ms";
}

TEST_F(OldLimitCheck, NoRoundRunsWithin100msOfRfOnOrWithoutRf)
{
    main0->SlotMainTemp({81.0, 40.0, 40.0, 40.0, false});
    // These are the steps of rfOn() without its advance, so that requests can be made inside the
    // window.
    unit.ResetError();
    unit.RfOperateState(StateRfOperate::on);
    limitsOld.ChangedToRfOn();
    // Three requests at 33, 66 and 99 ms are all turned away, and being turned away does not
    // lengthen the window: the one at 101 ms runs.
    for (int i = 0; i < 3; ++i) {
        time.advance(33ms);
        limitsOld.checkMeasuredValues();
    }
    EXPECT_THAT(entries(), IsEmpty()) << "99 ms";
    time.advance(2ms);
    limitsOld.checkMeasuredValues();
    EXPECT_EQ(entries().size(), 1u) << "101 ms";

    clear();
    unit.RfOperateState(StateRfOperate::offInProgress);
    // 101.0 is above the ACB's maximum of 100.0. The 81.0 of the amplifier is still there but
    // leaves no entry, since without RF only the ACB's values are checked.
    acb->in().SlotTempInt(101.0);
    rounds(3);
    std::string const acbText = "acb 101.0'C > max(100.0'C)";
    EXPECT_THAT(entries(), ElementsAre("W " + acbText + " counter=1", "W " + acbText + " counter=2",
                                       "W257 " + acbText + " counter=3"))
        << "the ACB's own values are checked without RF too, the amplifiers' not";
    EXPECT_FALSE(unitError());
}

TEST_F(OldLimitCheck, AmplifiersOfTypesWithoutLimitsAreSkippedWithTheirLineOnceAMinute)
{
    AmpOld* ab = hwOld.GetAmps().CreateAmp({2, 0}, AmpType::mainAmpAB);
    // The amplifier was created after the fixture's Init(), so Init() runs once more with it
    // present. That starts a new checker, which then needs RF on and the values again.
    limitsOld.Init(business);
    rfOn();
    time.openMinuteGates();
    // One channel of each kind is enough for the three current lines, and the temperatures below
    // bring the fourth. 9999 mA would break any of the CDE limits, so an entry would show if the
    // type were measured against them.
    for (Currents const channel : {Currents::TRANS0, Currents::DRV0, Currents::PRE_DRV}) {
        ab->SlotCurrDrain(channel, 9999);
    }
    ab->SlotMainTemp({99.0, 99.0, 99.0, 99.0, false});
    main0->SlotMainTemp({81.0, 40.0, 40.0, 40.0, false});
    rounds(3);

    std::string const type = valueAndNameE(AmpType::mainAmpAB);
    std::vector<std::string> const lines{"MinMaxTrans no limits for amp type " + type,
                                         "MinMaxDrv no limits for amp type " + type,
                                         "MinMaxPreDrv no limits for amp type " + type,
                                         "TempMax no maximum for amp type " + type};
    EXPECT_EQ(logs.texts("error"), lines);
    auto const all = entries();
    ASSERT_EQ(all.size(), 3u) << "the CDE amplifiers are checked";
    EXPECT_EQ(all.back(), "E1 " + id0() + " BL0 81.0'C > max(80'C) counter=3");

    // The temperature has been reported, so further failures would put a "Check" line among the
    // error lines compared below.
    main0->SlotMainTemp({40.0, 40.0, 40.0, 40.0, false});
    rounds(7);
    EXPECT_EQ(logs.texts("error"), lines) << "once in ten rounds";
    logs.clear();
    // The lines were written in the first round. The ten rounds end 180 ms later, so with 59 s and
    // two rounds it is 59.22 s and still quiet. One more second and a round make 60.24 s, and all
    // four lines return.
    time.advance(59s);
    rounds(2);
    EXPECT_THAT(logs.texts("error"), IsEmpty());
    time.advance(1s);
    round();
    EXPECT_EQ(logs.texts("error"), lines);
}

TEST(LimitsCheckerOldCodes, AChannelsCodeFollowsItsKindAndDirection)
{
    using lgb::code::Code;
    // The fields low and warning are the arguments handed to LogId(), and code is the expected
    // text with its letter.
    struct Row
    {
        Currents channel;
        bool low;
        bool warning;
        char const* code;
    };
    // The number depends on the kind of channel and the direction, and the letter on the warning
    // flag only when the channel is too low: DRV1 too high with the flag set is still E62.
    for (Row const& row : std::vector<Row>{{Currents::TRANS3, false, false, "E83"},
                                           {Currents::TRANS3, true, true, "W6"},
                                           {Currents::TRANS3, true, false, "E6"},
                                           {Currents::DRV1, false, true, "E62"},
                                           {Currents::DRV1, true, true, "W63"},
                                           {Currents::DRV0, true, false, "E63"},
                                           {Currents::PRE_DRV, false, false, "E205"},
                                           {Currents::PRE_DRV, true, true, "W204"},
                                           {Currents::PRE_DRV, true, false, "E204"}}) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(createStr(LimitsCheckerOld::LogId(row.channel, row.low, row.warning)), row.code);
    }
}

// ------------------------------------------------------------------- rounds

TEST_F(OldLimitCheck, ARequestDuringARoundIsOutOfSyncAndTheNextOnlyReportsInSync)
{
    time.openMinuteGates();
    main0->SlotMainTemp({81.0, 40.0, 40.0, 40.0, false});
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    // The hold stops the writer in the middle of a round: it announces that it got there and then
    // waits until the test lets it go. The captured locals have to live until the thread is
    // joined.
    holdEachEntry([&] {
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    // The clock is moved here because the request goes out on a separate thread and does not pass
    // through round().
    time.advance(20ms);
    std::thread first([&] { limitsOld.checkMeasuredValues(); });
    {
        std::unique_lock lock(mutex);
        // The 10 s are real time, not the test clock. They keep the test from waiting without end
        // if no entry is ever written.
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return held; }));
    }

    // This request meets the round still held in the other thread. It returns without waiting for
    // it and without a round of its own, leaving only the warning.
    limitsOld.checkMeasuredValues();
    EXPECT_THAT(logs.texts("warning"), ElementsAre("(1min) Trigger limits checking out of sync"));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    first.join();
    // The hold refers to locals of this test, so it is removed once the thread has ended and
    // before further entries are written.
    holdEachEntry({});
    EXPECT_EQ(entries().size(), 1u);

    // The first request after the overlap is spent on reporting that the timing is right again.
    // The entry count stays at 1, and only the request after it runs a round.
    round();
    EXPECT_THAT(logs.texts("info"), ElementsAre("(1min) Trigger limits checking in sync"));
    EXPECT_EQ(entries().size(), 1u) << "no round";
    round();
    EXPECT_EQ(entries().size(), 2u) << "a round";
}

TEST_F(OldLimitCheck, AnFgUnitHandsTheRoundToTheUnitsCheckerAndSetsTheErrorWhenItFails)
{
    struct Checker : ILimitsChecker
    {
        bool operator()(bool unmuted, ILimitsGet const&) override
        {
            calls.push_back(unmuted);
            return answer;
        }
        void reset() override {}
        std::vector<bool> calls;
        bool answer = true;
    } checker;
    FakeLimitsEeprom eeprom;
    Limits limits{eeprom};
    unit.setLimitsChecker(checker);
    unit.setLimits(limits);
    // The unit type is what moves the check from the old amplifiers to the checker given to the
    // unit. The 81.0 set next would write entries if the old check still ran.
    unit.InitType(TypeUnit::VTA930FG50);
    main0->SlotMainTemp({81.0, 40.0, 40.0, 40.0, false});

    rounds(3);
    EXPECT_THAT(checker.calls, ElementsAre(true, true, true));
    EXPECT_THAT(entries(), IsEmpty()) << "no check of the old amplifiers";
    EXPECT_FALSE(unitError());

    checker.answer = false;
    // The flag passed on is the opposite of mute ready, so this call is recorded as false.
    unit.ActivateMuteReady(true);
    // A single failed answer sets the unit's error at once, with no counting to three on this
    // path.
    round();
    EXPECT_THAT(checker.calls, ElementsAre(true, true, true, false));
    EXPECT_TRUE(unitError());
}

} // namespace
} // namespace businesslogic::vtx::test
