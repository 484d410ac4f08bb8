// The old generation's named limits: their table and names, setting them
// with their log lines, unknown types, the limits of amplifier types, the
// forwarders before Init; and the temporary limits adapter that copies the
// unit's CDE block 0 into them.

#include "unit/limits/old/LimitsOld.h"

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/FakeLimitsEeprom.h"
#include "kit/LogLines.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "kit/TestUnitHw.h"
#include "unit/hw/HwOld.h"
#include "unit/limits/Limits.h"
#include "unit/limits/old/TemporaryLimitsAdapter.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::enums::limits::Currents;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The limits' values in the order of the copy table: the six currents,
/// then MaxPreAmpCDE and MaxMainAmpCDE.
std::vector<unsigned> valuesOf(LimitsOld const& limits)
{
    // The position in this list is the only thing that ties a value to its limit. The expected
    // lists, kTable and the one in the copy test, use the same order, so a change here has to be
    // made there too.
    return {limits.GetCurrent(LimitCurrents::TransMinMainAmpCDE),
            limits.GetCurrent(LimitCurrents::TransMaxMainAmpCDE),
            limits.GetCurrent(LimitCurrents::DrvMinMainAmpCDE),
            limits.GetCurrent(LimitCurrents::DrvMaxMainAmpCDE),
            limits.GetCurrent(LimitCurrents::PreDrvMinMainAmpCDE),
            limits.GetCurrent(LimitCurrents::PreDrvMaxMainAmpCDE),
            limits.GetTemperature(LimitTemperatures::MaxPreAmpCDE),
            limits.GetTemperature(LimitTemperatures::MaxMainAmpCDE)};
}

// Minimum and maximum alternate for Trans, Drv and PreDrv in mA, followed by two temperatures in
// degrees. The last 80 differs from the 85 of the CDE default block, which lets the adapter test
// see that a copy took place.
std::vector<unsigned> const kTable{100, 2500, 100, 2200, 360, 500, 80, 80};

// Goes through operator<<, so a check made with it covers the text that a log line or trace would
// show, not only the result of str().
template <typename E>
std::string streamed(E value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

TEST(LimitsOld, StartsWithItsTableAsDefaultsAndValuesAndNamesEachLimit)
{
    LimitsOld const limits;
    EXPECT_EQ(valuesOf(limits), kTable);
    EXPECT_EQ(limits.DefaultCurrent(LimitCurrents::DrvMaxMainAmpCDE), 2200u);
    EXPECT_EQ(limits.DefaultTemperature(LimitTemperatures::MaxMainAmpCDE), 80u);

    EXPECT_EQ(LimitsOld::NameCurrent(LimitCurrents::PreDrvMinMainAmpCDE), "PreDrvMinMainAmpCDE");
    EXPECT_EQ(LimitsOld::NameTemperature(LimitTemperatures::MaxPreAmpCDE), "MaxPreAmpCDE");
    EXPECT_EQ(streamed(LimitCurrents::None), "None");
    EXPECT_EQ(streamed(LimitTemperatures::MaxMainAmpCDE), "MaxMainAmpCDE");
    // 7 and, in the next check, 3 match no enumerator. Both ways of making text, the stream and
    // str(), answer with a fixed phrase for such a value instead of throwing.
    EXPECT_EQ(streamed(static_cast<LimitCurrents>(7)), "unknown LimitCurrents");
    EXPECT_EQ(str(static_cast<LimitTemperatures>(3)), "unknown LimitTemperatures");
}

TEST(LimitsOld, SettingALimitLogsItsChangeOrThatItStayedAndLeavesTheDefault)
{
    LogLines logs;
    LimitsOld limits;
    limits.Current(LimitCurrents::TransMaxMainAmpCDE, 2000);
    // Repeats the value just set. It is logged again, but in the short form without "changed
    // from", because old and new value are both 2000.
    limits.Current(LimitCurrents::TransMaxMainAmpCDE, 2000);
    limits.Temperature(LimitTemperatures::MaxMainAmpCDE, 85);

    EXPECT_EQ(limits.GetCurrent(LimitCurrents::TransMaxMainAmpCDE), 2000u);
    // Defaults are kept apart from the current values, so the table value is still available after
    // a limit was changed.
    EXPECT_EQ(limits.DefaultCurrent(LimitCurrents::TransMaxMainAmpCDE), 2500u);
    EXPECT_EQ(limits.GetTemperature(LimitTemperatures::MaxMainAmpCDE), 85u);
    EXPECT_EQ(limits.DefaultTemperature(LimitTemperatures::MaxMainAmpCDE), 80u);
    EXPECT_THAT(logs.texts("info"), ElementsAre("Current TransMaxMainAmpCDE changed from 2500mA to 2000mA",
                                                "Current TransMaxMainAmpCDE 2000mA",
                                                "Temperature MaxMainAmpCDE changed from 80'C to 85'C"));
}

TEST(LimitsOld, AnUnknownTypeIsNamedByIsThrowsOnReadingAndChangesNothingOnSetting)
{
    LogLines logs;
    LimitsOld limits;
    // The three reading calls first log an error line and then throw, as the list of error lines
    // below shows. A caller without a handler is therefore stopped by an unknown type.
    EXPECT_THROW(limits.GetCurrent(LimitCurrents::None), std::out_of_range);
    EXPECT_THROW(limits.DefaultTemperature(LimitTemperatures::None), std::out_of_range);
    EXPECT_THROW(limits.LimitTemperature(static_cast<LimitTemperatures>(9)), std::out_of_range);
    // Setting an unknown type takes the same check but only logs and returns, so the value 5 ends
    // up nowhere.
    EXPECT_NO_THROW(limits.Current(LimitCurrents::None, 5));
    EXPECT_NO_THROW(limits.Temperature(static_cast<LimitTemperatures>(9), 5));
    // Is writes an error line itself when the answer is false and stays silent when it is true.
    EXPECT_FALSE(limits.Is(LimitCurrents::None));
    EXPECT_TRUE(limits.Is(LimitTemperatures::MaxPreAmpCDE));

    EXPECT_EQ(valuesOf(limits), kTable);
    // Seven calls give six lines, in call order: GetCurrent, DefaultTemperature, LimitTemperature,
    // the two setters, and Is for None. Only the last Is call, with a known type, adds nothing.
    EXPECT_THAT(logs.texts("error"),
                ElementsAre("Is no current type 0(None)", "Is no temperature type 0(None)",
                            "Is no temperature type 9(unknown LimitTemperatures)", "Is no current type 0(None)",
                            "Is no temperature type 9(unknown LimitTemperatures)", "Is no current type 0(None)"));
    EXPECT_THAT(logs.texts("info"), IsEmpty());
}

TEST(LimitsOld, OnlyTheCdeAmplifiersHaveLimitsAndTheOthersAreNamedInAnErrorLine)
{
    LogLines logs;
    using MinMax = LimitsOld::MinMax;
    // The minimum is the first half of the pair and the maximum the second. The lookups are
    // static, so they need neither an object nor Init.
    EXPECT_EQ(LimitsOld::MinMaxTrans(AmpType::mainAmpCDE),
              (MinMax{LimitCurrents::TransMinMainAmpCDE, LimitCurrents::TransMaxMainAmpCDE}));
    EXPECT_EQ(LimitsOld::MinMaxDrv(AmpType::mainAmpCDE),
              (MinMax{LimitCurrents::DrvMinMainAmpCDE, LimitCurrents::DrvMaxMainAmpCDE}));
    EXPECT_EQ(LimitsOld::MinMaxPreDrv(AmpType::mainAmpCDE),
              (MinMax{LimitCurrents::PreDrvMinMainAmpCDE, LimitCurrents::PreDrvMaxMainAmpCDE}));
    EXPECT_EQ(LimitsOld::TempMax(AmpType::preAmpCDE), LimitTemperatures::MaxPreAmpCDE);
    EXPECT_EQ(LimitsOld::TempMax(AmpType::mainAmpCDE), LimitTemperatures::MaxMainAmpCDE);
    // Checked before the failing lookups, so that a line written by a successful one can't hide
    // among the expected errors.
    EXPECT_THAT(logs.texts("error"), IsEmpty());

    // An amplifier without limits is answered with None in both halves, not with an exception. The
    // caller has to test for it, since GetCurrent throws when it is given None.
    MinMax const none{LimitCurrents::None, LimitCurrents::None};
    EXPECT_EQ(LimitsOld::MinMaxTrans(AmpType::preAmpCDE), none);
    EXPECT_EQ(LimitsOld::MinMaxDrv(AmpType::mainAmpFG), none);
    EXPECT_EQ(LimitsOld::MinMaxPreDrv(AmpType::undefined), none);
    EXPECT_EQ(LimitsOld::TempMax(AmpType::mainAmpFG), LimitTemperatures::None);
    // Each line starts with the name of the lookup that was asked and shows the amplifier type as
    // number and name. TempMax speaks of a missing maximum because it has no minimum to offer.
    EXPECT_THAT(logs.texts("error"), ElementsAre("MinMaxTrans no limits for amp type 1(preAmpCDE)",
                                                 "MinMaxDrv no limits for amp type 8(mainAmpFG)",
                                                 "MinMaxPreDrv no limits for amp type 0(undefined)",
                                                 "TempMax no maximum for amp type 8(mainAmpFG)"));
}

TEST(LimitsOld, BeforeInitTheForwardersDoNothingAndMeasuredTempsThrows)
{
    LimitsOld limits;
    EXPECT_NO_THROW(limits.checkMeasuredValues());
    EXPECT_NO_THROW(limits.ChangedToRfOn());
    EXPECT_NO_THROW(limits.ChangedToCheckActive());
    EXPECT_NO_THROW(limits.ResetInterlock());
    EXPECT_NO_THROW(limits.SetInterlockOpen());
    // Caught by hand because the text matters as well as the type. ADD_FAILURE covers the case
    // that the call returns normally.
    try {
        limits.MeasuredTemps();
        ADD_FAILURE() << "no exception";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "MeasuredTemps checker nullptr");
    }

    // Init makes the checker over the unit's old-generation hardware; a
    // second Init replaces it.
    TestUnit unit;
    TestBusiness business(unit);
    HwOld hwOld;
    TestUnitHw hw;
    hw.setHwOld(hwOld);
    unit.setHw(hw);
    unit.setBusiness(business);
    unit.setLimitsOld(limits);
    // The unit has its hardware, business and limits set before this call, because the checker is
    // made over them.
    limits.Init(business);
    // The call that threw above now answers with an empty list, as no temperature has been
    // measured yet.
    EXPECT_THAT(limits.MeasuredTemps(), IsEmpty());
    limits.Init(business);
    // The replaced checker must leave the forwarder usable, so one call goes through it after the
    // second Init.
    EXPECT_NO_THROW(limits.checkMeasuredValues());
}

class TemporaryLimitsAdapterTest : public ::testing::Test
{
protected:
    LogLines m_logs;
    FakeLimitsEeprom m_eeprom;
    // Built over m_eeprom, so it has to be declared after it: members are constructed in the order
    // of their declaration.
    Limits m_limits{m_eeprom};
    LimitsOld m_limitsOld;
};

TEST_F(TemporaryLimitsAdapterTest, CopiesEachCdeLimitFromItsPositionInBlock0)
{
    // Each number tells its stored position: 11 to 16 are the first six currents and 81 and 82 the
    // first two temperatures. A swapped pair would show up at once.
    m_eeprom.setStored(0, FakeLimitsEeprom::block(FreqRange::CDE, {11, 12, 13, 14, 15, 16},
                                                  std::array<unsigned, 8>{81, 82}));
    m_limits.init(TypeUnit::VTA930CDE200);

    TemporaryLimitsAdapter const adapter(m_limits, m_limitsOld);

    // The block stores Drv, PreDrv, Trans, while this list starts with Trans, so 15 and 16 come
    // first. The temperatures change places too: 82 from position 1 is MaxPreAmpCDE, 81 from
    // position 0 is MaxMainAmpCDE.
    EXPECT_EQ(valuesOf(m_limitsOld), (std::vector<unsigned>{15, 16, 11, 12, 13, 14, 82, 81}));
}

TEST_F(TemporaryLimitsAdapterTest, FollowsTheCdeDefaultsAtOnceAndEveryChangeUntilDestroyed)
{
    m_limits.init(TypeUnit::VTA930CDE200);
    // With nothing stored, init logs that it uses the defaults. That line is dropped here so that
    // the count of eight below holds the adapter's lines alone.
    m_logs.clear();
    {
        TemporaryLimitsAdapter const adapter(m_limits, m_limitsOld);
        EXPECT_EQ(m_limitsOld.GetTemperature(LimitTemperatures::MaxMainAmpCDE), 85u) << "the table has 80";
        // Six currents and two temperatures are each set once when the adapter is constructed.
        EXPECT_EQ(m_logs.texts("info").size(), 8u) << m_logs.output();
        EXPECT_EQ(m_logs.count("Temperature MaxMainAmpCDE changed from 80'C to 85'C"), 1u);
        EXPECT_EQ(m_logs.count("Current TransMaxMainAmpCDE 2500mA"), 1u) << "equal values are logged too";

        m_logs.clear();
        ASSERT_EQ(m_limits.currSet({2000, Currents::cdeMainTransMax}), "");
        EXPECT_EQ(m_limitsOld.GetCurrent(LimitCurrents::TransMaxMainAmpCDE), 2000u);
        EXPECT_EQ(m_logs.count("Current TransMaxMainAmpCDE changed from 2500mA to 2000mA"), 1u) << m_logs.output();
    }
    // The adapter ended with the scope above. The next set still changes the block, but nobody
    // carries it over, so the old limits stay at 2000 and log nothing.
    m_logs.clear();
    ASSERT_EQ(m_limits.currSet({1500, Currents::cdeMainTransMax}), "");
    EXPECT_EQ(m_limitsOld.GetCurrent(LimitCurrents::TransMaxMainAmpCDE), 2000u);
    EXPECT_THAT(m_logs.texts("info"), IsEmpty());
}

TEST_F(TemporaryLimitsAdapterTest, AnEmptyOrFgBlock0ChangesNothing)
{
    // The AB unit has no default, so its block 0 stays empty. The FG unit gets the FG default,
    // which holds no CDE type.
    for (TypeUnit const type : {TypeUnit::VTA930AB500, TypeUnit::VTA930FG50}) {
        SCOPED_TRACE(streamed(type));
        // A fresh reader for each type, so the second pass does not start with a block left by the
        // first. The old limits are shared by both passes and must stay untouched throughout.
        Limits limits(m_eeprom);
        limits.init(type);
        m_logs.clear();

        TemporaryLimitsAdapter const adapter(limits, m_limitsOld);
        // Only the FG pass has a block to set in. 3000 differs from the default 5600, so the block
        // really changes while the adapter is connected.
        if (limits.block(0).value()) {
            ASSERT_EQ(limits.currSet({3000, Currents::fgMainDrvMax}), "");
        }

        EXPECT_EQ(valuesOf(m_limitsOld), kTable);
        EXPECT_THAT(m_logs.texts("info"), IsEmpty());
    }
}

} // namespace
} // namespace businesslogic::vtx::test
