// The unit's limit blocks over a fake ACB EEPROM: reading with the slot
// maps and the family defaults, gets and sets by type, the change signals,
// concurrent sets and the store with its commit rules.

#include "unit/limits/Limits.h"

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/FakeLimitsEeprom.h"
#include "kit/LogLines.h"
#include "unit/limits/CurrentTempForReqRange.h"
#include "unit/limits/LimitsDefaults.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::enums::limits::Currents;
using tarvel::vop::vtx::enums::limits::Temps;
using tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage;
using tarvel::vop::vtx::structs::limits::CurrentWithType;
using tarvel::vop::vtx::structs::limits::TempWithType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Block = ILimits::Block;

// The first six values rise in steps of 10, so a value that lands in the wrong position is
// noticed. The 7s lie past the CDE positions and must never appear in a block that was read.
constexpr std::array<unsigned, 16> kCdeCurrents{1200, 1210, 1220, 1230, 1240, 1250, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
// 84 and 79 are each one below the CDE defaults 85 and 80, so a stored block can't be mistaken for
// the default. The 9s lie past the mapped positions.
constexpr std::array<unsigned, 8> kCdeTemps{84, 79, 9, 9, 9, 9, 9, 9};

/// Counts the signals of a block until destroyed.
class SignalCounter
{
public:
    // The slot captures this, so the counter has to stay where it is while it is connected.
    explicit SignalCounter(ILimits::BlockValue const& value)
        : m_connection(value.connect([this](std::optional<Block> const&) { ++m_count; }))
    {
    }
    // A plain boost::signals2::connection does not disconnect when it is destroyed. Without this
    // call the signal would go on calling a slot that points to a dead counter.
    ~SignalCounter() { m_connection.disconnect(); }
    unsigned count() const { return m_count; }

private:
    boost::signals2::connection m_connection;
    // The slot runs in whichever thread emits the signal, so the count can be raised outside the
    // thread that reads it.
    std::atomic<unsigned> m_count{0};
};

class LimitsTest : public ::testing::Test
{
protected:
    // Has to be called before init, which is when the blocks are read. The temperatures are the
    // same for either block; only the currents can be chosen.
    void storeCde(unsigned n, std::array<unsigned, 16> const& currents = kCdeCurrents)
    {
        m_eeprom.setStored(n, FakeLimitsEeprom::block(FreqRange::CDE, currents, kCdeTemps));
    }

    LogLines m_logs;
    FakeLimitsEeprom m_eeprom;
    // Constructed over m_eeprom and therefore declared after it. Init is left to each test, as the
    // stored blocks and the unit type differ.
    Limits m_limits{m_eeprom};
};

TEST_F(LimitsTest, ABlock0ThatCannotBeUsedGivesTheFamilysDefaultAndBlock1IsNeverDefaulted)
{
    hw::Limits withoutCurrents = FakeLimitsEeprom::block(FreqRange::CDE, {}, kCdeTemps);
    // Removes the currents altogether. Sixteen zeros would be a different case, since zero is a
    // valid limit.
    withoutCurrents.currents.reset();
    hw::Limits notValid = FakeLimitsEeprom::block(FreqRange::CDE, kCdeCurrents, kCdeTemps);
    // The content stays usable, so the flag alone must be enough to have the block turned down.
    notValid.isValid = false;
    struct Row
    {
        char const* what;
        TypeUnit type;
        hw::Limits stored;
        // What block 0 holds after init; nullopt for a unit type whose range has no default.
        std::optional<Block> expected;
        // Set only for a range without positions. The other unusable blocks are passed over
        // without an error line.
        char const* errorLine;
    } const rows[] = {
        {"CDE unit, nothing stored", TypeUnit::VTA930CDE200, {}, LimitsDefaults::cde(), nullptr},
        {"DE unit", TypeUnit::VTA930DE400, {}, LimitsDefaults::cde(), nullptr},
        {"FG unit", TypeUnit::VTA930FG50, {}, LimitsDefaults::fg(), nullptr},
        {"F unit", TypeUnit::VTL930F100, {}, LimitsDefaults::fg(), nullptr},
        {"AB unit: no default", TypeUnit::VTA930AB500, {}, std::nullopt, nullptr},
        {"block not valid", TypeUnit::VTA930CDE200, notValid, LimitsDefaults::cde(), nullptr},
        {"block without currents", TypeUnit::VTA930CDE200, withoutCurrents, LimitsDefaults::cde(), nullptr},
        {"undefined range", TypeUnit::VTA930CDE200, FakeLimitsEeprom::block(FreqRange::undefined, kCdeCurrents, kCdeTemps),
         LimitsDefaults::cde(), nullptr},
        {"range without slot maps", TypeUnit::VTA930FG50, FakeLimitsEeprom::block(FreqRange::A, kCdeCurrents, kCdeTemps),
         LimitsDefaults::fg(), "init limits block 0 not used: no limit positions for freqRange=1(A)"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        m_logs.clear();
        // A fresh EEPROM and reader for each row, since a second init on the same reader could
        // leave block 1 holding an earlier content.
        FakeLimitsEeprom eeprom;
        eeprom.setStored(0, row.stored);
        // Block 1 of a range without slot maps stays empty as well.
        eeprom.setStored(1, FakeLimitsEeprom::block(FreqRange::DE, kCdeCurrents, kCdeTemps));
        Limits limits(eeprom);

        // The mapping itself throws out_of_range for a range without positions. Init has to turn
        // that into a log line and carry on with the other block.
        EXPECT_NO_THROW(limits.init(row.type));

        EXPECT_EQ(limits.block(0).value(), row.expected);
        EXPECT_EQ(limits.block(1).value(), std::nullopt);
        std::ostringstream infoLine;
        // The line is expected in every row, also for the AB unit, where there is no default to
        // use and block 0 stays empty.
        infoLine << "Use default limits for unit type " << row.type;
        EXPECT_THAT(m_logs.texts("info"), ElementsAre(infoLine.str())) << m_logs.output();
        // Block 0 is handled before block 1, so its line, if there is one, comes first.
        std::vector<std::string> errors;
        if (row.errorLine != nullptr) {
            errors.emplace_back(row.errorLine);
        }
        errors.emplace_back("init limits block 1 not used: no limit positions for freqRange=5(DE)");
        EXPECT_EQ(m_logs.texts("error"), errors) << m_logs.output();
    }
}

TEST_F(LimitsTest, ACdeUnitOnDefaultsAnswersItsCdeLimitsAndNamesTheOthersAsNotSupported)
{
    m_limits.init(TypeUnit::VTA930CDE200);

    EXPECT_EQ(m_limits.currGet(Currents::cdeMainTransMax), (ValueUnsignedWithErrorMessage{2500, ""}));
    EXPECT_EQ(m_limits.tempGet(Temps::cdeMainMax), (ValueUnsignedWithErrorMessage{85, ""}));
    // A type that isn't held is answered with value 0 and a message naming type and unit. As 0 is
    // also a valid limit, the caller has to look at the message and not at the value.
    EXPECT_EQ(m_limits.currGet(Currents::fgMainDrvMax),
              (ValueUnsignedWithErrorMessage{0, "fgMainDrvMax is not supported for VTA930CDE200"}));
    EXPECT_EQ(m_limits.tempGet(Temps::fgPreOvenMax),
              (ValueUnsignedWithErrorMessage{0, "fgPreOvenMax is not supported for VTA930CDE200"}));
    // notUsed fills the unused entries but is never found.
    EXPECT_EQ(m_limits.currGet(Currents::notUsed),
              (ValueUnsignedWithErrorMessage{0, "notUsed is not supported for VTA930CDE200"}));
    // The value 0 is within range, so it is the type that gets refused here. The same goes for 300
    // in the next check.
    EXPECT_EQ(m_limits.tempSet({0, Temps::notUsed}), "notUsed is not supported for VTA930CDE200");
    EXPECT_EQ(m_limits.currSet({300, Currents::fgPreHmc994Min}), "fgPreHmc994Min is not supported for VTA930CDE200");
}

TEST_F(LimitsTest, AStoredFgBlockTypesItsFirstTenCurrentsByTheFgPositionsAndDropsTheRest)
{
    std::array<unsigned, 16> currents{};
    for (unsigned i = 0; i < currents.size(); ++i) {
        // Value minus 1000 gives the stored position, for example 1007 for position 7.
        currents[i] = 1000 + i;
    }
    m_eeprom.setStored(0, FakeLimitsEeprom::block(FreqRange::FG, currents, std::array<unsigned, 8>{81, 82, 83, 84, 85, 86, 87, 88}));
    // Currents without temperatures still make a usable block, while a block without currents is
    // turned down.
    m_eeprom.setStored(1, FakeLimitsEeprom::block(FreqRange::FG, currents, std::nullopt));

    m_limits.init(TypeUnit::VTA930FG100);

    Block const block0 = m_limits.block(0).value().value();
    EXPECT_EQ(block0.freqRange, FreqRange::FG);
    // The FG positions in stored order: three pairs for the main amplifier, then two for the
    // preamplifier, each with the minimum first.
    Currents const types[] = {Currents::fgMainPreDrvMin, Currents::fgMainPreDrvMax, Currents::fgMainDrvMin,
                              Currents::fgMainDrvMax,    Currents::fgMainTransMin,  Currents::fgMainTransMax,
                              Currents::fgPreHmc994Min,  Currents::fgPreHmc994Max,  Currents::fgPreHmc998Min,
                              Currents::fgPreHmc998Max};
    for (unsigned p = 0; p < 16; ++p) {
        SCOPED_TRACE(p);
        // Position 9 gives 1009 as fgPreHmc998Max. Position 10 holds 1010 in the EEPROM but has no
        // type, so value and type are both dropped.
        CurrentWithType const expected = p < 10 ? CurrentWithType{1000 + p, types[p]} : CurrentWithType{};
        EXPECT_EQ(block0.currents[p], expected);
    }
    // Only five temperature positions are mapped for FG, so 86, 87 and 88 are dropped in the same
    // way.
    EXPECT_THAT(block0.temps, ElementsAre(TempWithType{81, Temps::fgMainPixiMax}, TempWithType{82, Temps::fgMainTransMax},
                                          TempWithType{83, Temps::fgMainDrvMax}, TempWithType{84, Temps::fgPreMax},
                                          TempWithType{85, Temps::fgPreOvenMax}, TempWithType{}, TempWithType{},
                                          TempWithType{}));
    EXPECT_EQ(m_limits.block(1).value()->temps, (std::array<TempWithType, 8>{})) << "no stored temperatures";
    EXPECT_THAT(m_logs.texts("info"), IsEmpty()) << "no default used";
}

TEST_F(LimitsTest, AnUnreadableBlock1KeepsWhatItHeldAcrossASecondInit)
{
    storeCde(0);
    storeCde(1);
    m_limits.init(TypeUnit::VTA930CDE200);
    auto const block1 = m_limits.block(1).value();
    ASSERT_TRUE(block1);

    // Replaces only block 1 with an empty one; block 0 can still be read.
    m_eeprom.setStored(1, hw::Limits{});
    m_limits.init(TypeUnit::VTA930CDE200);

    // Init does not clear a block it can't read. An unusable block 0 would be overwritten by the
    // default, but block 1 has none and keeps its old content.
    EXPECT_EQ(m_limits.block(1).value(), block1);
}

TEST_F(LimitsTest, BeforeInitEveryGetAndSetAnswersWithTheUnsetUnitType)
{
    // A usable block is there to be read, so the answers below come from the missing init and not
    // from missing data.
    storeCde(0);
    std::string const message = "Not supported for unittype undefined";
    EXPECT_EQ(m_limits.currGet(Currents::cdeMainTransMax), (ValueUnsignedWithErrorMessage{0, message}));
    EXPECT_EQ(m_limits.tempGet(Temps::cdeMainMax), (ValueUnsignedWithErrorMessage{0, message}));
    EXPECT_EQ(m_limits.currSet({100, Currents::cdeMainTransMax}), message);
    EXPECT_EQ(m_limits.tempSet({70, Temps::cdeMainMax}), message);
    EXPECT_FALSE(m_limits.block(0).value()) << "nothing read before init";
}

TEST_F(LimitsTest, ATypeHeldByBothBlocksIsReadAndSetInBlock0)
{
    storeCde(0);
    // Position 5 holds 950 here and 1250 in block 0, which tells the checks below which block
    // answered.
    storeCde(1, {900, 910, 920, 930, 940, 950});
    m_limits.init(TypeUnit::VTA930CDE200);
    // Connected after init, so that the changes made by reading the blocks are not counted.
    SignalCounter signals0(m_limits.block(0));
    SignalCounter signals1(m_limits.block(1));

    EXPECT_EQ(m_limits.currGet(Currents::cdeMainTransMax).value, 1250u);
    EXPECT_EQ(m_limits.currSet({2000, Currents::cdeMainTransMax}), "");
    EXPECT_EQ(m_limits.tempSet({70, Temps::cdePreMax}), "");

    EXPECT_EQ(m_limits.currGet(Currents::cdeMainTransMax).value, 2000u);
    EXPECT_EQ(m_limits.tempGet(Temps::cdePreMax).value, 70u);
    EXPECT_EQ(m_limits.block(0).value()->currents[5], (CurrentWithType{2000, Currents::cdeMainTransMax}));
    // Block 1 holds the same type but keeps its 950. A set stops at the first block that has the
    // type.
    EXPECT_EQ(m_limits.block(1).value()->currents[5].value, 950u);
    // One signal for the current and one for the temperature: each accepted change signals its
    // block once.
    EXPECT_EQ(signals0.count(), 2u);
    EXPECT_EQ(signals1.count(), 0u);
    EXPECT_THAT(m_eeprom.calls(), IsEmpty()) << "a set stays in memory";
}

TEST_F(LimitsTest, AnEqualValueSignalsNothingAndValuesBeyondTheSchemaAreRefused)
{
    // With nothing stored, cdeMainTransMax starts at its default of 2500, which makes the first
    // row a set to an equal value.
    m_limits.init(TypeUnit::VTA930CDE200);
    SignalCounter signals(m_limits.block(0));
    struct Row
    {
        char const* what;
        // Wrapped in a function so that a set runs when the loop reaches its row and not while the
        // table is being built.
        std::function<std::string()> set;
        std::string answer;
        // A running total over all rows so far, not the signals of one row. The rows therefore
        // depend on their order, and a refused or equal value repeats the number before it.
        unsigned signalsAfter;
    } const rows[] = {
        {"equal current", [&] { return m_limits.currSet({2500, Currents::cdeMainTransMax}); }, "", 0},
        {"highest current", [&] { return m_limits.currSet({19999, Currents::cdeMainTransMax}); }, "", 1},
        {"current beyond", [&] { return m_limits.currSet({20000, Currents::cdeMainTransMax}); },
         "cdeMainTransMax value 20000 is out of range 0..19999", 1},
        {"zero current", [&] { return m_limits.currSet({0, Currents::cdeMainDrvMin}); }, "", 2},
        {"highest temperature", [&] { return m_limits.tempSet({199, Temps::cdeMainMax}); }, "", 3},
        {"temperature beyond", [&] { return m_limits.tempSet({250, Temps::cdeMainMax}); },
         "cdeMainMax value 250 is out of range 0..199", 3},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.set(), row.answer);
        EXPECT_EQ(signals.count(), row.signalsAfter);
    }
    // The refused 20000 left the 19999 accepted before it in place, and likewise 250 did not
    // replace 199.
    EXPECT_EQ(m_limits.currGet(Currents::cdeMainTransMax).value, 19999u);
    EXPECT_EQ(m_limits.currGet(Currents::cdeMainDrvMin).value, 0u);
    EXPECT_EQ(m_limits.tempGet(Temps::cdeMainMax).value, 199u);
}

// A block is signalled as one value, so a set is a read, a change and a write back of the whole
// block. If two sets overlapped there, one thread would write back the other's entry with an older
// value.
TEST_F(LimitsTest, TwoThreadsSettingDifferentEntriesOfBlock0LoseNoneOfTheirLastValues)
{
    m_limits.init(TypeUnit::VTA930CDE200);
    auto const setMany = [this](Currents type) {
        // Many rounds make overlaps likely. A loss in the middle is covered up by the thread's
        // next set, so the test judges only the last value of each, 1000.
        for (unsigned i = 1; i <= 1000; ++i) {
            EXPECT_EQ(m_limits.currSet({i, type}), "");
        }
    };
    std::thread first(setMany, Currents::cdeMainTransMax);
    std::thread second(setMany, Currents::cdeMainDrvMax);
    // Both threads must have ended before the values are read, because until then 1000 need not
    // have been reached.
    first.join();
    second.join();

    EXPECT_EQ(m_limits.currGet(Currents::cdeMainTransMax).value, 1000u);
    EXPECT_EQ(m_limits.currGet(Currents::cdeMainDrvMax).value, 1000u);
    // Looks at the positions directly as well: 5 for cdeMainTransMax and 1 for cdeMainDrvMax, so
    // neither set moved an entry.
    EXPECT_EQ(m_limits.block(0).value()->currents[5].value, 1000u);
    EXPECT_EQ(m_limits.block(0).value()->currents[1].value, 1000u);
}

TEST_F(LimitsTest, BlockBeyondOneIsOutOfRange)
{
    // Block 1 can be asked for even before init; the exception is about the index, not about an
    // empty block.
    EXPECT_NO_THROW(m_limits.block(1));
    EXPECT_THROW(m_limits.block(2), std::out_of_range);
}

TEST_F(LimitsTest, StoreHandsOverEachBlockWithItsValuesAndCommitsIt)
{
    storeCde(0);
    // Another range than block 0, so the calls below show that each block is stored with its own
    // range.
    m_eeprom.setStored(1, FakeLimitsEeprom::block(FreqRange::FG, {}, std::nullopt));
    m_limits.init(TypeUnit::VTA930CDE200);
    // Changes one entry in memory, which lets the checks tell a stored value from the one that was
    // read.
    ASSERT_EQ(m_limits.currSet({2000, Currents::cdeMainTransMax}), "");

    EXPECT_TRUE(m_limits.store());

    // Each block is handed over completely and committed before the next one starts. The commit
    // comes last, so that it covers currents, temperatures and range together. Block 1 hands over
    // temperatures although none were read for it.
    EXPECT_THAT(m_eeprom.calls(), ElementsAre("setCurrents(0)", "setTempsMax(0)", "setFreqRange(0,CDE)", "write(0)",
                                              "setCurrents(1)", "setTempsMax(1)", "setFreqRange(1,FG)", "write(1)"));
    hw::Limits const stored = m_eeprom.limitsConf(0);
    // Position 5 has the new 2000 in place of 1250. The ten 7s read from the EEPROM are gone,
    // because those entries were dropped on reading.
    EXPECT_EQ(stored.currents, (std::array<unsigned, 16>{1200, 1210, 1220, 1230, 1240, 2000}))
        << "positions past the slot map are stored as 0";
    EXPECT_EQ(stored.tempsMax, (std::array<unsigned, 8>{84, 79}));

    // A new reader reads what was stored.
    Limits again(m_eeprom);
    again.init(TypeUnit::VTA930CDE200);
    // Currents, temperatures and range all survive the round trip. The zeros past the mapped
    // positions come back as unused entries.
    EXPECT_EQ(again.block(0).value(), m_limits.block(0).value());
}

TEST_F(LimitsTest, StoreCommitsNothingAfterAFailureAndStopsAtAFailedCommit)
{
    struct Row
    {
        char const* what;
        unsigned block;
        // The step that is made to fail, in the block named above it. The failing call itself
        // still appears in the expected calls.
        char const* failing;
        std::vector<std::string> calls;
        // Expected only when the commit fails; a failed hand-over gives no warning line.
        char const* warning;
    } const rows[] = {
        {"hand-over of block 0",
         0,
         "setTempsMax",
         {"setCurrents(0)", "setTempsMax(0)", "setCurrents(1)", "setTempsMax(1)", "setFreqRange(1,CDE)"},
         nullptr},
        {"hand-over of block 1",
         1,
         "setFreqRange",
         {"setCurrents(0)", "setTempsMax(0)", "setFreqRange(0,CDE)", "write(0)", "setCurrents(1)", "setTempsMax(1)",
          "setFreqRange(1,CDE)"},
         nullptr},
        {"commit of block 0",
         0,
         "write",
         {"setCurrents(0)", "setTempsMax(0)", "setFreqRange(0,CDE)", "write(0)"},
         "Error while storing limits block 0"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        m_logs.clear();
        FakeLimitsEeprom eeprom;
        eeprom.setStored(0, FakeLimitsEeprom::block(FreqRange::CDE, kCdeCurrents, kCdeTemps));
        eeprom.setStored(1, FakeLimitsEeprom::block(FreqRange::CDE, kCdeCurrents, kCdeTemps));
        // Only the storing steps can be made to fail here, so init still reads both blocks
        // normally.
        eeprom.fail(row.block, row.failing);
        Limits limits(eeprom);
        limits.init(TypeUnit::VTA930CDE200);

        EXPECT_FALSE(limits.store());

        // A failed setTempsMax skips the rest of block 0, and block 1 is then handed over but not
        // committed. If block 1 fails, block 0 has already been written and stays so. A failed
        // commit ends the store before block 1 is touched.
        EXPECT_EQ(eeprom.calls(), row.calls);
        EXPECT_EQ(m_logs.texts("warning"), row.warning ? std::vector<std::string>{row.warning}
                                                       : std::vector<std::string>{})
            << m_logs.output();
    }
}

TEST_F(LimitsTest, StoreWithBothBlocksEmptyWritesNothing)
{
    // An AB unit with nothing stored has no default either, so both blocks stay empty.
    m_limits.init(TypeUnit::VTA930AB1000);
    // An empty block is skipped and does not count as a failure, so having nothing to store is
    // answered with true.
    EXPECT_TRUE(m_limits.store());
    EXPECT_THAT(m_eeprom.calls(), IsEmpty());
}

TEST(LimitsBlockToHw, RefusesTheUndefinedRangeAndHandsOverTheLow32BitsOfEachValue)
{
    LogLines logs;
    FakeLimitsEeprom eeprom;
    Block block = LimitsDefaults::cde();
    block.freqRange = FreqRange::undefined;
    // The range is checked before the first hand-over. That way a refused block leaves no currents
    // or temperatures behind without a range.
    EXPECT_FALSE(fillBlockToHw(block, eeprom.limitsConfSet(0)));
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"Can not save limits with undefined frequency range!"}));
    EXPECT_THAT(eeprom.calls(), IsEmpty());

    block.freqRange = FreqRange::CDE;
    // 0x100000005 is 2^32 + 5, so the low 32 bits are 5. The upper part is cut off without an
    // error, because the limits on size are checked when a value is set and not here.
    block.currents[0].value = 0x100000005ull;
    // The low 32 bits are 0x50, which is 80. Position 7 has no type in the CDE block, yet its
    // value is handed over: the positions are copied as they are, whether used or not.
    block.temps[7].value = 0xffffffff00000050ull;
    EXPECT_TRUE(fillBlockToHw(block, eeprom.limitsConfSet(0)));
    EXPECT_EQ(eeprom.held(0).currents->at(0), 5u);
    EXPECT_EQ(eeprom.held(0).tempsMax->at(7), 0x50u);
}

TEST(LimitsIndex, FindsTheFirstEntryOfATypeBlock0FirstAndSkipsAnEmptyBlock)
{
    Block first = LimitsDefaults::fg();
    // Position 12 lies past the ten mapped FG positions, so this entry is a second fgMainDrvMax
    // behind the regular one at position 3.
    first.currents[12] = {1, Currents::fgMainDrvMax}; // a second entry of one type
    LimitsBlocks const both{first, LimitsDefaults::cde()};
    // The pair is block number, then position. The search runs from the front, so it answers 3 and
    // does not get to 12.
    EXPECT_EQ(getCurrIndex(both, Currents::fgMainDrvMax), (std::pair<unsigned, std::size_t>{0, 3}));
    // The FG block in front has no CDE type, so the search goes on to block 1 and finds position 1
    // there.
    EXPECT_EQ(getCurrIndex(both, Currents::cdeMainDrvMax), (std::pair<unsigned, std::size_t>{1, 1}));
    EXPECT_EQ(getTempIndex(both, Temps::cdePreMax), (std::pair<unsigned, std::size_t>{1, 1}));
    // The empty block is skipped but still counted, so the answer names block 1 and can be used
    // directly as an index.
    LimitsBlocks const secondOnly{std::nullopt, LimitsDefaults::fg()};
    EXPECT_EQ(getTempIndex(secondOnly, Temps::fgPreMax), (std::pair<unsigned, std::size_t>{1, 3}));
    try {
        // Both blocks contain notUsed entries. They must not be found, or a set could give a value
        // to a position that has no meaning.
        getCurrIndex(both, Currents::notUsed);
        ADD_FAILURE() << "notUsed found";
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "index not found in map!");
    }
    EXPECT_THROW(getTempIndex(secondOnly, Temps::cdeMainMax), std::out_of_range);
    // DE has no positions of its own. Init depends on this exception to report such a block as not
    // used.
    EXPECT_THROW(fillCurrentsFromHw(kCdeCurrents, FreqRange::DE), std::out_of_range);
}

TEST(LimitsDefaults, BothBlocksHoldTheDefaultTablesAtTheirRangesPositions)
{
    Block const cde = LimitsDefaults::cde();
    EXPECT_EQ(cde.freqRange, FreqRange::CDE);
    // The positions are the same as in a stored CDE block: Drv, PreDrv, Trans, each as minimum and
    // maximum. A default block can therefore be stored and read back like any other.
    EXPECT_THAT(cde.currents,
                ElementsAre(CurrentWithType{100, Currents::cdeMainDrvMin}, CurrentWithType{2200, Currents::cdeMainDrvMax},
                            CurrentWithType{360, Currents::cdeMainPreDrvMin},
                            CurrentWithType{500, Currents::cdeMainPreDrvMax},
                            CurrentWithType{100, Currents::cdeMainTransMin},
                            CurrentWithType{2500, Currents::cdeMainTransMax}, CurrentWithType{}, CurrentWithType{},
                            CurrentWithType{}, CurrentWithType{}, CurrentWithType{}, CurrentWithType{},
                            CurrentWithType{}, CurrentWithType{}, CurrentWithType{}, CurrentWithType{}));
    // The main amplifier comes before the preamplifier here, the reverse of the order of the old
    // limits' names.
    EXPECT_THAT(cde.temps, ElementsAre(TempWithType{85, Temps::cdeMainMax}, TempWithType{80, Temps::cdePreMax},
                                       TempWithType{}, TempWithType{}, TempWithType{}, TempWithType{}, TempWithType{},
                                       TempWithType{}));

    Block const fg = LimitsDefaults::fg();
    EXPECT_EQ(fg.freqRange, FreqRange::FG);
    // Ten currents are used instead of six, and the main amplifier's pairs start with PreDrv, not
    // with Drv as in the CDE block. A position therefore has a meaning only together with the
    // block's range.
    EXPECT_THAT(fg.currents,
                ElementsAre(CurrentWithType{100, Currents::fgMainPreDrvMin}, CurrentWithType{600, Currents::fgMainPreDrvMax},
                            CurrentWithType{100, Currents::fgMainDrvMin}, CurrentWithType{5600, Currents::fgMainDrvMax},
                            CurrentWithType{100, Currents::fgMainTransMin},
                            CurrentWithType{5600, Currents::fgMainTransMax},
                            CurrentWithType{125, Currents::fgPreHmc994Min},
                            CurrentWithType{450, Currents::fgPreHmc994Max},
                            CurrentWithType{300, Currents::fgPreHmc998Min},
                            CurrentWithType{550, Currents::fgPreHmc998Max}, CurrentWithType{}, CurrentWithType{},
                            CurrentWithType{}, CurrentWithType{}, CurrentWithType{}, CurrentWithType{}));
    EXPECT_THAT(fg.temps, ElementsAre(TempWithType{85, Temps::fgMainPixiMax}, TempWithType{95, Temps::fgMainTransMax},
                                      TempWithType{90, Temps::fgMainDrvMax}, TempWithType{90, Temps::fgPreMax},
                                      TempWithType{90, Temps::fgPreOvenMax}, TempWithType{}, TempWithType{},
                                      TempWithType{}));
    // The default table has no entry for notUsed, so unused positions must be left out when a
    // block is filled from it.
    EXPECT_THROW(LimitsDefaults::fillTempMax(Temps::notUsed), std::out_of_range);
}

} // namespace
} // namespace businesslogic::vtx::test
