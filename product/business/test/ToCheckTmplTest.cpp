// The check records of the new-generation modules: their conversion into
// check entries over the caller's copy of a reading, the temperatures of an
// FG main amplifier as one list, and the value texts.

#include "unit/hw/amps/ToCheckTmpl.h"

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TarvelVop/converter/vtx/structs/fg/MainAmpVoltage.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpCurrent.h"
#include "helper/Texts.h"
#include "kit/RecordingLogbook.h"
#include "lgb/Entry.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::limits::Currents;
using tarvel::vop::vtx::structs::fg::MainAmpDrivers;
using tarvel::vop::vtx::structs::fg::MainAmpTemperature;
using tarvel::vop::vtx::structs::fg::MainAmpTransistors;
using tarvel::vop::vtx::structs::fg::MainAmpVoltage;
using tarvel::vop::vtx::structs::fg::PreAmpCurrent;

// Stands for no limit on that side. A comparison with NaN is false, so a record with a NaN minimum
// gives no minimum message, as the vddMon rows below show.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Turns the whole logbook into texts in writing order, so one comparison covers content, number
// and order of the entries.
std::vector<std::string> written(RecordingLogbook const& logbook)
{
    std::vector<std::string> texts;
    for (lgb::Entry const& entry : logbook.entries()) {
        texts.push_back(lgb::entryStr(entry));
    }
    return texts;
}

/// The values the entries read now; "-" for an empty one.
std::vector<std::string> values(std::vector<hw::ToCheckRangeRepetition> const& entries)
{
    std::vector<std::string> texts;
    for (auto const& entry : entries) {
        // The getter runs here, at each call of values(), so calling it again after a change of
        // the reading shows the new state.
        std::optional<double> const value = entry.value();
        // One decimal and the unit, so 21.0 becomes 21.0V; an entry without value must not be
        // dereferenced.
        texts.push_back(value ? voltStr<double, 1>(*value) : "-");
    }
    return texts;
}

struct ToCheckTmplTest : ::testing::Test
{
    // Makes a new counter at each call, so no two records share a count. With the limit 2 the
    // first two failures go to the callback as service texts, and the third writes the record's
    // own code. The callback captures this, so a counter must not outlive the fixture.
    std::unique_ptr<helper::CheckRepetition> counter()
    {
        return std::make_unique<helper::CheckRepetition>(2, [this](lgb::code::ServiceCode const& code,
                                                                   std::string const& text) {
            // The prefix names bus 0 and module 2, the same module as address below, so service
            // texts and coded entries point to one amplifier.
            logbookWriter.writeService(code, "mainAmpFG.0.2 " + text);
        });
    }

    // The order of these members matters: logbookWriter is initialised from address and logbook,
    // so both must be declared before it. The records come last and are destroyed first, together
    // with the counters whose callbacks use the writer.
    RecordingLogbook logbook;
    hw::BusModule const address{0, 2};
    HwLogbook logbookWriter{address, logbook.functions()};
    // The first rows of the main amplifier's voltage table: a warning above
    // 20 V and an error above 24 V, each with its own counter.
    std::array<VoltToCheckRepTmpl<MainAmpVoltage>, 3> const volts{{
        {{{{"vddMon", nan, 20.0}, lgb::code::W302(), lgb::code::W302()}, &MainAmpVoltage::vddMon}, counter()},
        {{{{"vddMon", nan, 24.0}, lgb::code::E302(), lgb::code::E302()}, &MainAmpVoltage::vddMon}, counter()},
        {{{{"p5FiltMon", 4.5, 5.5}, lgb::code::W287(), lgb::code::W287()}, &MainAmpVoltage::p5FiltMon}, counter()},
    }};
};

TEST_F(ToCheckTmplTest, EntriesOverAnEmptyReadingHaveNoValues)
{
    // No reading has arrived yet. The conversion still makes one entry per record, and the absence
    // only shows when a value is read.
    std::optional<MainAmpVoltage> const reading;
    std::vector<hw::ToCheckRangeRepetition> entries;
    hw::makeToCheckRange(entries, volts, reading);
    EXPECT_EQ(values(entries), (std::vector<std::string>{"-", "-", "-"}));
}

// Starts with a list that already holds an entry, converts the three records behind it, and then
// alters the reading to show that entries look it up on each call. The reading therefore has to
// outlive the entries.
TEST_F(ToCheckTmplTest, EntriesCarryTheRecordsRangesCodesAndCountersAndReadTheCallersCopy)
{
    std::optional<MainAmpVoltage> reading = MainAmpVoltage{.vddMon = 21.0, .p5FiltMon = 5.0};
    std::vector<hw::ToCheckRangeRepetition> entries;
    // Built by hand with a getter of its own, so later changes of the reading leave its 0.5 alone.
    // It borrows the counter of the third record, since an entry refers to a counter and does not
    // own one.
    entries.push_back({{{{"before", 0.0, 1.0}, lgb::code::W1(), lgb::code::W1()}, [] { return 0.5; }},
                       *volts[2].repetition});
    hw::makeToCheckRange(entries, volts, reading);

    ASSERT_EQ(entries.size(), 4u) << "appended after what the list held";
    for (std::size_t i = 0; i < volts.size(); ++i) {
        SCOPED_TRACE(i);
        // Skips the entry pushed by hand: record 0 is found at index 1, record 2 at index 3.
        auto const& entry = entries[i + 1];
        EXPECT_EQ(entry.name, volts[i].name);
        // NaN is not equal to itself, so a plain equality check would fail for the two vddMon
        // rows.
        EXPECT_TRUE(std::isnan(entry.min) == std::isnan(volts[i].min));
        EXPECT_EQ(entry.max, volts[i].max);
        EXPECT_EQ(entry.codeMin.id(), volts[i].codeMin.id());
        EXPECT_EQ(entry.codeMax.type(), volts[i].codeMax.type());
        // Compares addresses, because an equal but separate counter would lose the count between
        // two conversions.
        EXPECT_EQ(&entry.repetition, volts[i].repetition.get()) << "the record's own counter";
    }
    EXPECT_EQ(values(entries), (std::vector<std::string>{"0.5V", "21.0V", "21.0V", "5.0V"}));
    // Both vddMon entries must follow, since they read the same field through separate records.
    reading->vddMon = 25.0;
    EXPECT_EQ(values(entries), (std::vector<std::string>{"0.5V", "25.0V", "25.0V", "5.0V"})) << "the caller's copy";
    // The entries stay in the list and fall back to no value; only the one with its own getter
    // still answers.
    reading.reset();
    EXPECT_EQ(values(entries), (std::vector<std::string>{"0.5V", "-", "-", "-"}));
}

// 25.0 V is above both 20 V and 24 V, so the warning row and the error row fail side by side, each
// with its own count. p5FiltMon at 5.0 lies within 4.5 to 5.5 and leaves no line.
TEST_F(ToCheckTmplTest, EachRecordCountsItsOwnFailuresBeforeItsCodeIsWritten)
{
    std::optional<MainAmpVoltage> const reading = MainAmpVoltage{.vddMon = 25.0, .p5FiltMon = 5.0};
    // Two lines per check in the order of the table. Counts 1 and 2 appear as service texts, count
    // 3 as the codes W302 and E302 with bus and module.
    std::vector<std::string> const service{
        R"(W "mainAmpFG.0.2 vddMon=25.0V is > max(20.0V) counter=1")",
        R"(E "mainAmpFG.0.2 vddMon=25.0V is > max(24.0V) counter=1")",
        R"(W "mainAmpFG.0.2 vddMon=25.0V is > max(20.0V) counter=2")",
        R"(E "mainAmpFG.0.2 vddMon=25.0V is > max(24.0V) counter=2")",
        R"(W302 {"bus":0,"module":2,"service":"vddMon=25.0V is > max(20.0V) counter=3"})",
        R"(E302 {"bus":0,"module":2,"service":"vddMon=25.0V is > max(24.0V) counter=3"})",
    };
    bool ok = true;
    for (int check = 0; check < 3; ++check) {
        // The entries are made anew for each check, yet the count goes on from 1 to 3 because it
        // lives in the record's counter.
        std::vector<hw::ToCheckRangeRepetition> entries;
        hw::makeToCheckRange(entries, volts, reading);
        // Overwritten each time, so the expectation below judges the third check alone.
        ok = hw::checkRepetition(entries, logbookWriter, &voltStr<double, 1>);
    }
    EXPECT_FALSE(ok) << "the error row's code at the third check";
    EXPECT_EQ(written(logbook), service);
}

TEST_F(ToCheckTmplTest, CurrentEntriesCarryTheFixedRangeForTheCallerToReplace)
{
    // Besides getter and counter, these records name a minimum and a maximum out of Currents. The
    // conversion does not look them up: the entries keep the NaN range until the caller sets
    // limits.
    std::array<CurrToCheckTmpl<PreAmpCurrent>, 2> const currents{{
        {{{{"d1Hmc998Mon", nan, nan}, lgb::code::E305(), lgb::code::E306()}, &PreAmpCurrent::d1Hmc998Mon},
         Currents::fgPreHmc998Min,
         Currents::fgPreHmc998Max,
         counter()},
        {{{{"d1Hmc994Mon", nan, nan}, lgb::code::E307(), lgb::code::E308()}, &PreAmpCurrent::d1Hmc994Mon},
         Currents::fgPreHmc994Min,
         Currents::fgPreHmc994Max,
         counter()},
    }};
    std::optional<PreAmpCurrent> const reading = PreAmpCurrent{120.0, 80.0};
    std::vector<hw::ToCheckRangeRepetition> entries;
    hw::makeToCheckRange(entries, currents, reading);

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(std::isnan(entries[0].min) && std::isnan(entries[0].max));
    EXPECT_EQ(entries[1].codeMin.id(), 307u);
    EXPECT_EQ(entries[1].codeMax.id(), 308u);
    EXPECT_EQ(entries[0].value(), 120.0);
    EXPECT_EQ(entries[1].value(), 80.0);
    // The caller's step: with a minimum of 100.0 the reading of 80.0 now fails, where the NaN
    // range had nothing to compare with.
    entries[1].min = 100.0;
    EXPECT_EQ(hw::checkDouble(entries[1], &milliAmpereStr<double>, false).text, "d1Hmc994Mon=80.0mA is < min(100.0mA)");
}

// The two gaps show at different times: a missing counter is refused during conversion, a missing
// getter only when a value is read from a reading that is present.
TEST_F(ToCheckTmplTest, ARecordWithoutCounterOrGetterIsRefusedWhenUsed)
{
    std::array<VoltToCheckRepTmpl<MainAmpVoltage>, 1> const noCounter{{
        {{{{"vddMon", nan, 24.0}, lgb::code::E302(), lgb::code::E302()}, &MainAmpVoltage::vddMon}, nullptr},
    }};
    std::optional<MainAmpVoltage> const reading = MainAmpVoltage{};
    std::vector<hw::ToCheckRangeRepetition> entries;
    // A try block instead of EXPECT_THROW, because the message has to name the record at fault.
    try {
        hw::makeToCheckRange(entries, noCounter, reading);
        FAIL() << "a record without counter was converted";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "makeToCheckRange vddMon has no repetition counter");
    }
    // The refused record left no half-made entry behind.
    EXPECT_TRUE(entries.empty());

    // Wrapping an empty getter succeeds; the call throws, since the reading holds a value and the
    // getter is really needed.
    auto const noGetter = hw::valueFromOpt<MainAmpVoltage>(reading, {});
    EXPECT_THROW(noGetter(), std::bad_function_call);
    std::optional<MainAmpVoltage> const empty;
    EXPECT_EQ(hw::valueFromOpt<MainAmpVoltage>(empty, {})(), std::nullopt) << "the getter is not called";
}

TEST(GetTempsAsVector, HoldsThePixiTemperaturesThenTheTransistorsAndTheDriverOfTheReadingsPresent)
{
    // 99.0 is the test value, chosen far from the others so that it would stand out if it slipped
    // into the list.
    MainAmpTemperature const temps{{40.5, 41.5}, 99.0};
    MainAmpTransistors transistors;
    for (std::size_t i = 0; i < transistors.pas.size(); ++i) {
        // Gives each transistor a different temperature, 50.0 to 55.0, so that a wrong order is
        // noticed.
        transistors.pas[i].temperature = 50.0 + static_cast<double>(i);
    }
    transistors.drv.temperature = 60.0;

    EXPECT_EQ(getTempsAsVector(std::nullopt, std::nullopt), std::vector<double>{});
    EXPECT_EQ(getTempsAsVector(temps, std::nullopt), (std::vector<double>{40.5, 41.5})) << "not the test value";
    EXPECT_EQ(getTempsAsVector(std::nullopt, transistors),
              (std::vector<double>{50.0, 51.0, 52.0, 53.0, 54.0, 55.0, 60.0}))
        << "pas[0] to pas[5], then drv";
    // Two pixi values, six transistors and one driver make nine.
    EXPECT_EQ(getTempsAsVector(temps, transistors).size(), 9u);
}

TEST(AmpValueTexts, FormatLevelsCurrentsAndSetPoints)
{
    // Rounded to one decimal, not cut to a whole number: -3.04 gives -3.0 and 12.34 gives 12.3.
    EXPECT_EQ(decibelStr<1>(-3.04), "-3.0dB");
    EXPECT_EQ(decibelStr<1>(12.34), "12.3dB");
    // Integers are printed without decimals, unlike the 80.0mA that the double version gives
    // above.
    EXPECT_EQ(milliAmpereStr<unsigned long long>(25), "25mA");
    // The outer parentheses keep the commas of the template arguments from splitting the macro's
    // arguments. The precision of 3 adds no decimals to integers.
    EXPECT_EQ((toStringFixed<std::array<unsigned long long, 6>, 3, true>({1, 2, 3, 4, 5, 6})), "{1, 2, 3, 4, 5, 6}");
    EXPECT_EQ((toStringFixed<MainAmpDrivers, 3, true>(MainAmpDrivers{4000, 500})), "drv: 4000 - preDrv: 500");
    unsigned int const value = 7;
    EXPECT_EQ(createStr("onStep2Set", ' ', value), "onStep2Set 7");
}

} // namespace
} // namespace businesslogic::vtx::test
