// The power-detector template on fake detector boards: the potentiometer
// value of an output mode, the codes of a failed setting by which poti is
// the forward one, the one- and two-range settings with their lines and
// entries, and the identity.

#include "unit/hw/pds/Pd.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/FakePabPdBoards.h"
#include "kit/LogLines.h"
#include "kit/RecordingLogbook.h"
#include "unit/hw/pds/PdCde.h"
#include "unit/hw/pds/PdFg.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::PdType;
using Range = Pd<hw::IPdFg>::PotiRange;

// Compares codes by their text, so that the letter for error or warning and the number are checked
// together.
std::string codeText(lgb::code::Code const& code)
{
    return createStr(code);
}

// The cast also yields values without an enumerator, such as 11, which the tests for the upper
// limit need.
OutputMode mode(unsigned tenth)
{
    return static_cast<OutputMode>(tenth);
}

// The mode counts tenths from VSWR (0) to Power (10), and the value is (first - second) * (10 -
// mode) / 10 + second. For 100 and 300 at mode 5 this is -200 * 5 / 10 + 300 = 200.
TEST(PdGetPoti, TakesTheVswrElementTheLastTenthTheOtherAndRoundsHalvesAwayFromZero)
{
    struct Row
    {
        // Element 0 belongs to VSWR, element 1 to Power; the first may be the larger one.
        Range range;
        OutputMode mode;
        unsigned int value;
    };
    // The last row is -4294967295 * 9 / 10 + 4294967295 = 429496729.5, rounded to 429496730. Its
    // difference is negative, so subtracting in unsigned arithmetic would spoil the result.
    std::vector<Row> const rows{
        {{100, 300}, OutputMode::VSWR, 100},
        {{100, 300}, OutputMode::Power, 300},
        {{100, 300}, OutputMode::increased5, 200},
        {{101, 100}, OutputMode::increased3, 101}, // 100.7
        {{1, 0}, OutputMode::increased5, 1},       // 0.5
        {{0, 1}, OutputMode::increased5, 1},       // 0.5 again
        {{0, 4294967295u}, OutputMode::increased1, 429496730u}, // no wrap below 0
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(createStr(row.range[0], ", ", row.range[1], " mode ", static_cast<unsigned>(row.mode)));
        EXPECT_EQ(Pd<hw::IPdFg>::getPoti(row.mode, row.range), row.value);
    }
}

TEST(PdGetPoti, NeverLeavesTheIntervalOfItsTwoElements)
{
    // Rising, falling and equal pairs, with both ends of the 32-bit range and neighbours one
    // apart, where a rounding error would leave the interval first.
    std::vector<Range> const ranges{{0, 4294967295u}, {4294967295u, 0}, {7, 3}, {3, 7}, {5, 5}, {1000, 999}};
    for (Range const& range : ranges) {
        for (unsigned tenth = 0; tenth <= 10; ++tenth) {
            SCOPED_TRACE(createStr(range[0], ", ", range[1], " mode ", tenth));
            unsigned int const value = Pd<hw::IPdCde>::getPoti(mode(tenth), range);
            EXPECT_GE(value, std::min(range[0], range[1]));
            EXPECT_LE(value, std::max(range[0], range[1]));
        }
    }
    // Mode 11 would turn the factor 10 - mode negative and carry the value past the Power element,
    // so it throws instead.
    EXPECT_THROW(Pd<hw::IPdCde>::getPoti(mode(11), {1, 2}), std::out_of_range);
}

// The two boards sit in different slots, 1.0 and 0.1, so an entry shows which detector wrote it.
// Boards and callbacks stand before the detectors that are built on them.
struct PdTemplateTest : ::testing::Test
{
    RecordingLogbook logbook;
    PdCallbacks callbacks{logbook.functions()};
    FakePdFg fgBoard{{1, 0}};
    FakePdCde cdeBoard{{0, 1}};
    PdFg fg{fgBoard, callbacks};
    PdCde cde{cdeBoard, callbacks};
};

// The first argument asks for the forward poti, the second for an error instead of a warning. The
// number follows the board's poti, 227 for poti 0 and 228 for poti 1, so the same question gets
// different numbers from FG and CDE.
TEST_F(PdTemplateTest, AFailedSettingIsCodedByThePotiItConcerns)
{
    // FG: poti 0 is the forward one; CDE: poti 1.
    EXPECT_EQ(codeText(fg.getCodePoti(true, true)), "E227");
    EXPECT_EQ(codeText(fg.getCodePoti(false, true)), "E228");
    EXPECT_EQ(codeText(fg.getCodePoti(true, false)), "W227");
    EXPECT_EQ(codeText(fg.getCodePoti(false, false)), "W228");
    EXPECT_EQ(codeText(cde.getCodePoti(true, true)), "E228");
    EXPECT_EQ(codeText(cde.getCodePoti(false, true)), "E227");
    EXPECT_EQ(codeText(cde.getCodePoti(true, false)), "W228");
    EXPECT_EQ(codeText(cde.getCodePoti(false, false)), "W227");
}

TEST_F(PdTemplateTest, ASettingIsLoggedAndARefusalEnteredWithItsCode)
{
    LogLines logs;
    EXPECT_TRUE(fg.setPoti(OutputMode::Power, true, {100, 300}, true));
    // The refusal is switched on between the two settings, so one test sees an accepted and a
    // refused one.
    fgBoard.answer("potiSet", false);
    EXPECT_FALSE(fg.setPoti(OutputMode::VSWR, false, {100, 300}, false));

    EXPECT_EQ(fgBoard.calls(), (std::vector<std::string>{"potiSet(vlPwrC, 300)", "potiSet(reflPwrC, 100)"}));
    // The calculation is logged before the board is asked, the setting only once it is accepted.
    // Hence three info lines for two settings, the refused one ending in an error line.
    EXPECT_EQ(logs.texts("info"),
              (std::vector<std::string>{
                  "valueProportionalToOutputMode outpMode=10(\"High Power\"): (100-300) * 0 / 10 + 300 = 300",
                  "setPoti pd_fg.1.0 outpMode=10(\"High Power\") potiFwd=300",
                  "valueProportionalToOutputMode outpMode=0(\"High VSWR\"): (100-300) * 10 / 10 + 300 = 100",
              }));
    EXPECT_EQ(logs.texts("error"),
              std::vector<std::string>{"setPoti pd_fg.1.0 outpMode=0(\"High VSWR\") potiRfl=100 failed"});
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{
                                    R"(W228 {"bus":1,"module":0,"service":"pd_fg.1.0 outpMode=0(\"High VSWR\") potiRfl=100 failed"})"});
}

TEST_F(PdTemplateTest, TheReflectedPotiIsSetEvenWhenTheForwardOneFailed)
{
    LogLines logs;
    cdeBoard.answer("potiSet", false);
    // Mode 5 lies halfway: 10 and 20 give 15, 30 and 40 give 35. The board refuses both, and each
    // refusal gets its own entry.
    EXPECT_FALSE(cde.setPoti(OutputMode::increased5, Range{10, 20}, Range{30, 40}, false));
    EXPECT_EQ(cdeBoard.calls(), (std::vector<std::string>{"potiSet(fwdOffset, 15)", "potiSet(rflOffset, 35)"}));
    EXPECT_EQ(logbook.entries().size(), 2u);

    // Only the forward one refused: false, one warning, the reflected one set.
    cdeBoard.log().clear();
    logbook.clear();
    logs.clear();
    FakePdCde board({0, 0});
    // The fake board's answer holds for potiSet as a whole and cannot refuse one poti alone. The
    // override refuses the forward one before the board is reached, which works because setPoti
    // goes through the virtual setter.
    class ForwardRefused : public PdCde
    {
    public:
        using PdCde::PdCde;
        bool setPotiFwd(unsigned int) override { return false; }
    } refusing(board, callbacks);
    EXPECT_FALSE(refusing.setPoti(OutputMode::increased5, Range{10, 20}, Range{30, 40}, false));
    EXPECT_EQ(board.calls(), std::vector<std::string>{"potiSet(rflOffset, 35)"});
    EXPECT_EQ(board.outputs().potis().value().rflOffset, 35u);
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{
                                    R"(W228 {"bus":0,"module":0,"service":"pd_cdeInternal.0.0 outpMode=5(\"5\") potiFwd=15 failed"})"});
    EXPECT_EQ(logs.count("src/unit/hw/pds/Pd:setPoti pd_cdeInternal.0.0 outputMode=increased5 rangeRfl={30, 40} "
                         "rangeFwd={10, 20}"),
              1u);
}

TEST_F(PdTemplateTest, AnOutputModeBeyondPowerThrowsBeforeAnyPotiIsTouched)
{
    // The third element is 2^32 + 100, too wide for the board's field and normally worth an entry
    // of its own. The empty logbook below therefore shows that the mode is checked before the
    // values.
    IPd::PotiValues const outOfRange{10, 20, 4294967396ull, 40, 0, 0};
    EXPECT_THROW(cde.setPoti(mode(11), true, {1, 2}, true), std::out_of_range);
    EXPECT_THROW(cde.setPoti(mode(11), Range{1, 2}, Range{3, 4}, true), std::out_of_range);
    EXPECT_THROW(cde.onStep2(mode(11), {1, 2, 3, 4, 5, 6}), std::out_of_range);
    EXPECT_THROW(fg.changeOutputMode(mode(12), outOfRange), std::out_of_range);
    EXPECT_TRUE(cdeBoard.calls().empty());
    EXPECT_TRUE(fgBoard.calls().empty());
    EXPECT_TRUE(logbook.entries().empty()) << "not even for the value that does not fit";
}

TEST_F(PdTemplateTest, IdentifiesItselfByTheDetectorsTypeAndSlot)
{
    // The last row has no enumerator: the name stays empty, but the identity is still built and
    // nothing throws.
    std::vector<std::pair<PdType, std::string>> const rows{
        {PdType::undefined, "pd_undefined.0.1"}, {PdType::cdeInternal, "pd_cdeInternal.0.1"},
        {PdType::cdeCombiner, "pd_cdeCombiner.0.1"}, {PdType::fg, "pd_fg.0.1"},
        {static_cast<PdType>(4), "pd_.0.1"},
    };
    for (auto const& [type, identity] : rows) {
        // The type is changed after the detector was built, so the identity has to be read from
        // the board at each call and not kept from construction.
        cdeBoard.setType(type);
        EXPECT_EQ(cde.idStr(), identity);
        EXPECT_EQ(cde.type(), type);
    }
    EXPECT_EQ(&cde.addr(), &cdeBoard.addr()) << "the board's own address";
}

} // namespace
} // namespace businesslogic::vtx::test
