// The CDE and FG detector modules on fake boards: which board poti each
// step sets, the codes of a refusal in step 2 and on a mode change, a
// configured value beyond the board's 32-bit field, the CDE voltage table
// with its counters, temperatures and the fixed answers.

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/FakePabPdBoards.h"
#include "kit/LogLines.h"
#include "kit/RecordingLogbook.h"
#include "kit/UnaskedLimits.h"
#include "unit/hw/pds/PdCde.h"
#include "unit/hw/pds/PdFg.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::structs::PdProbes;
using tarvel::vop::vtx::structs::cde::PdVoltage;

// Written out as a number so that the answers are held to a fixed value; the temperature test
// checks that it equals the library's min().
constexpr double noTemperature = 2.2250738585072014e-308;

/// The codes of the entries, "E228".
std::vector<std::string> codes(RecordingLogbook const& logbook)
{
    std::vector<std::string> texts;
    for (std::string const& text : logbook.texts()) {
        // The code ends at the first space. An entry without a number starts with "W " and yields
        // just "W"; a text without a space would come back whole.
        texts.push_back(text.substr(0, text.find(' ')));
    }
    return texts;
}

// Both detectors write to the same logbook, so a test that uses them in turn must clear it before
// comparing entries.
struct PdVariantsTest : ::testing::Test
{
    RecordingLogbook logbook;
    PdCallbacks callbacks{logbook.functions()};
    FakePdCde cdeBoard{{0, 1}};
    FakePdFg fgBoard{{1, 0}};
    PdCde cde{cdeBoard, callbacks};
    PdFg fg{fgBoard, callbacks};
};

TEST_F(PdVariantsTest, TheCdeDetectorSetsPotiOneForwardThenPotiZeroReflected)
{
    // Elements 0 and 1 are the forward values for VSWR and Power, 2 and 3 the reflected ones.
    // Power therefore sets 20 and 40; 50 and 60 are not used.
    EXPECT_TRUE(cde.onStep2(OutputMode::Power, {10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(cdeBoard.calls(), (std::vector<std::string>{"potiSet(fwdOffset, 20)", "potiSet(rflOffset, 40)"}));
    EXPECT_EQ(cdeBoard.outputs().potis().value().fwdOffset, 20u);
    EXPECT_EQ(cdeBoard.outputs().potis().value().rflOffset, 40u);
    EXPECT_FALSE(cde.isFwdPoti0());

    // The board's log keeps growing, so without clearing it the two calls of step 2 would still
    // stand before those of the mode change.
    cdeBoard.log().clear();
    EXPECT_TRUE(cde.changeOutputMode(OutputMode::VSWR, {10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(cdeBoard.calls(), (std::vector<std::string>{"potiSet(fwdOffset, 10)", "potiSet(rflOffset, 30)"}));
    EXPECT_TRUE(logbook.entries().empty());
}

TEST_F(PdVariantsTest, TheFgDetectorSetsPotiZeroForwardThenPotiOneReflected)
{
    // The value layout is the same as for CDE, so VSWR sets 10 and 30; only the board's potis
    // change places.
    EXPECT_TRUE(fg.onStep2(OutputMode::VSWR, {10, 20, 30, 40, 0, 0}));
    EXPECT_EQ(fgBoard.calls(), (std::vector<std::string>{"potiSet(vlPwrC, 10)", "potiSet(reflPwrC, 30)"}));
    EXPECT_EQ(fgBoard.outputs().potis().value().vlPwrC, 10u);
    EXPECT_EQ(fgBoard.outputs().potis().value().reflPwrC, 30u);
    EXPECT_TRUE(fg.isFwdPoti0());

    fgBoard.log().clear();
    // The single setters take the value as it is, with no output mode or range involved.
    EXPECT_TRUE(fg.setPotiFwd(7));
    EXPECT_TRUE(fg.setPotiRfl(8));
    EXPECT_EQ(fgBoard.calls(), (std::vector<std::string>{"potiSet(vlPwrC, 7)", "potiSet(reflPwrC, 8)"}));
}

TEST_F(PdVariantsTest, ARefusedForwardPotiIsAnErrorInStepTwoAndAWarningOnAModeChange)
{
    IPd::PotiValues const values{10, 20, 30, 40, 50, 60};
    cdeBoard.answer("potiSet", false);
    fgBoard.answer("potiSet", false);
    // The boards refuse every setting: the forward poti's code first, then
    // the reflected one's, as the reflected one is still tried.
    struct Row
    {
        char const* name;
        // Kept as a function so that the setting runs inside the loop, after the logbook was
        // cleared, and not while the table is built.
        std::function<bool()> call;
        std::vector<std::string> codes;
    };
    // The step decides the letter, E in step 2 and W on a mode change; the detector decides the
    // number, so CDE and FG show the same pair in opposite order.
    std::vector<Row> const rows{
        {"cde onStep2", [&] { return cde.onStep2(OutputMode::Power, values); }, {"E228", "E227"}},
        {"cde changeOutputMode", [&] { return cde.changeOutputMode(OutputMode::Power, values); }, {"W228", "W227"}},
        {"fg onStep2", [&] { return fg.onStep2(OutputMode::Power, values); }, {"E227", "E228"}},
        {"fg changeOutputMode", [&] { return fg.changeOutputMode(OutputMode::Power, values); }, {"W227", "W228"}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        logbook.clear();
        EXPECT_FALSE(row.call());
        EXPECT_EQ(codes(logbook), row.codes);
    }
}

TEST_F(PdVariantsTest, AConfiguredValueBeyondThirtyTwoBitsIsRefusedAndTheOtherPotiStillSet)
{
    // 4294967396 in full; its low 32 bits alone are 100, a plausible poti value that a silent
    // narrowing would set.
    unsigned long long const tooLarge = 4294967296ull + 100;
    struct Row
    {
        char const* name;
        IPd::PotiValues values;
        // Picks the call: true runs onStep2, which enters an error, false runs changeOutputMode,
        // which enters a warning.
        bool asError;
        std::vector<std::string> calls;
        std::string entry;
        std::string line;
    };
    // In the first row the wide value stands at VSWR while the mode is Power, which would take 20.
    // It is refused all the same: both ends of a range must fit, not just the one the mode
    // selects.
    std::vector<Row> const rows{
        {"forward at VSWR, step 2", {tooLarge, 20, 30, 40, 0, 0}, true, {"potiSet(rflOffset, 40)"},
         R"(E228 {"bus":0,"module":1,"service":"pd_cdeInternal.0.1 outpMode=10(\"High Power\") potiFwd value 4294967396 does not fit 32 bits"})",
         R"(setPoti pd_cdeInternal.0.1 outpMode=10("High Power") potiFwd value 4294967396 does not fit 32 bits)"},
        {"reflected at Power, mode change", {10, 20, 30, tooLarge, 0, 0}, false, {"potiSet(fwdOffset, 20)"},
         R"(W227 {"bus":0,"module":1,"service":"pd_cdeInternal.0.1 outpMode=10(\"High Power\") potiRfl value 4294967396 does not fit 32 bits"})",
         R"(setPoti pd_cdeInternal.0.1 outpMode=10("High Power") potiRfl value 4294967396 does not fit 32 bits)"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        cdeBoard.log().clear();
        logbook.clear();
        // A new object for each row, so that the comparison sees the lines of this row alone.
        LogLines logs;
        bool const set = row.asError ? cde.onStep2(OutputMode::Power, row.values)
                                     : cde.changeOutputMode(OutputMode::Power, row.values);
        EXPECT_FALSE(set);
        EXPECT_EQ(cdeBoard.calls(), row.calls) << "never the value cut to its low bits (100)";
        EXPECT_EQ(logbook.texts(), std::vector<std::string>{row.entry});
        EXPECT_EQ(logs.texts("error"), std::vector<std::string>{row.line});
    }

    // The largest value the field holds is set; the elements 4 and 5 play
    // no part, however large.
    logbook.clear();
    // 4294967295 is the value VSWR selects, so it really reaches the board. The FG board was not
    // touched by the rows above and its log needs no clearing.
    EXPECT_TRUE(fg.onStep2(OutputMode::VSWR, {4294967295ull, 2, 3, 4, tooLarge, tooLarge}));
    EXPECT_EQ(fgBoard.calls(), (std::vector<std::string>{"potiSet(vlPwrC, 4294967295)", "potiSet(reflPwrC, 3)"}));
    EXPECT_TRUE(logbook.entries().empty());
}

TEST_F(PdVariantsTest, AVoltageOutsideItsRangeIsWarnedAtTheThirdCheckInARowAndTheCheckPasses)
{
    // Only p5vRef is out of range, 5.6 V against a maximum of 5.5 V. The 0.0 of p2v5Ref and
    // voltCntr draws no entry.
    cdeBoard.inputs().voltages(PdVoltage{.p2v5Ref = 0.0, .p3v3Ref = 3.3, .p3v6Int = 3.6, .p5vRef = 5.6, .p6v = 6.0,
                                         .voltCntr = 0.0});
    // Checks 1 and 2 write a plain service entry with the count, check 3 the coded one, check 4
    // nothing. The result stays true throughout, so a caller cannot detect a bad voltage from it.
    for (int check = 1; check <= 4; ++check) {
        SCOPED_TRACE(check);
        EXPECT_TRUE(cde.checkVoltages());
    }
    std::string const text = "pd_cdeInternal.0.1 p5vRef=5.6V is > max(5.5V)";
    // The plain entries name the detector in their text; the coded one carries bus and module as
    // fields instead and leaves the name out.
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{
                                    R"(W ")" + text + R"( counter=1")",
                                    R"(W ")" + text + R"( counter=2")",
                                    R"(W242 {"bus":0,"module":1,"service":"p5vRef=5.6V is > max(5.5V) counter=3"})",
                                }))
        << "nothing more after the code";
}

TEST_F(PdVariantsTest, ResetRestartsTheCountingOfAllFourVoltages)
{
    // Two values are too low (3.0 and 4.4) and two too high (3.9 and 6.6), so both limits take
    // part in the counting.
    cdeBoard.inputs().voltages(PdVoltage{.p3v3Ref = 3.0, .p3v6Int = 3.9, .p5vRef = 4.4, .p6v = 6.6});
    cde.checkVoltages();
    cde.checkVoltages();
    // The counters stand at 2 here. Without the reset the next check would be the third in a row
    // and write the codes at once.
    cde.reset();
    logbook.clear();
    cde.checkVoltages();
    cde.checkVoltages();
    // Four voltages in two checks make eight entries, each without a number; the third check after
    // the reset then brings one code per voltage.
    EXPECT_EQ(codes(logbook), std::vector<std::string>(8, "W")) << "two service entries each, no code yet";
    logbook.clear();
    EXPECT_TRUE(cde.checkVoltages());
    EXPECT_EQ(codes(logbook), (std::vector<std::string>{"W240", "W241", "W242", "W243"}));
}

TEST_F(PdVariantsTest, WithoutAVoltageReadingNothingIsWritten)
{
    // Four rounds go past the third check, the one at which a voltage out of range gets its code.
    for (int check = 0; check < 4; ++check) {
        EXPECT_TRUE(cde.checkVoltages());
    }
    EXPECT_TRUE(logbook.entries().empty());
}

TEST_F(PdVariantsTest, TheCdeTemperatureIsTheBoardsElseTheSmallestNormalDouble)
{
    EXPECT_EQ(noTemperature, std::numeric_limits<double>::min());
    EXPECT_EQ(cde.temperatureAverage(), noTemperature);
    EXPECT_EQ(cde.temperatureMax(), noTemperature);
    // The board has a single temperature, which serves as average and as maximum.
    cdeBoard.inputs().temp(41.5);
    EXPECT_EQ(cde.temperatureAverage(), 41.5);
    EXPECT_EQ(cde.temperatureMax(), 41.5);
    // Once the reading is gone the fallback returns: the detector does not hold on to the last
    // temperature.
    cdeBoard.inputs().temp(std::nullopt);
    EXPECT_EQ(cde.temperatureMax(), noTemperature);

    EXPECT_EQ(fg.temperatureAverage(), noTemperature);
    EXPECT_EQ(fg.temperatureMax(), noTemperature);
}

TEST_F(PdVariantsTest, ProbesAreTheBoardsAndTheChecksAnswerWithoutTouchingIt)
{
    // Each detector passes on the signal object of its board, so a value set on the board below is
    // visible through the detector at once.
    EXPECT_EQ(&cde.probes(), &cdeBoard.in().probes());
    EXPECT_EQ(&fg.probes(), &fgBoard.in().probes());
    cdeBoard.inputs().probes(PdProbes{});
    EXPECT_TRUE(cde.probes().value().has_value());

    UnaskedLimits const limits;
    EXPECT_TRUE(cde.init());
    EXPECT_TRUE(fg.init());
    // The answers differ in sense: the temperature checks return false while the voltage check
    // returns true, with nothing entered in either case.
    EXPECT_FALSE(cde.checkTemperatures(limits));
    EXPECT_FALSE(fg.checkTemperatures(limits));
    EXPECT_TRUE(fg.checkVoltages());
    cde.reset();
    fg.reset();
    EXPECT_TRUE(cdeBoard.calls().empty());
    EXPECT_TRUE(fgBoard.calls().empty());
    EXPECT_TRUE(logbook.entries().empty());
}

} // namespace
} // namespace businesslogic::vtx::test
