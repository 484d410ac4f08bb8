// The ACB inputs on a test unit, the test business and settings and a
// recording system master: the interlock handling with its RF reactions,
// the exception register, the contacts, fans, and the three-stage checks
// of the supply voltages and the internal temperature.

#include "unit/hw/AcbIn.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kit/AcbRecorders.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "kit/TestUnitHw.h"
#include "lgb/code/Codes.h"
#include "unit/hw/AcbOut.h"
#include "unit/limits/old/ILimitsOld.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::InterlockMode;
using tarvel::vop::vtx::enums::LocalRemote;
using tarvel::vop::vtx::enums::LogbookEntryType;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::LogbookEntry;
using Voltages = IAcbIn::Voltages;

/// "W0 <description>" for a service entry, "W250 <params>" for a coded one.
std::string entryStr(LogbookEntry const& entry)
{
    // Any type other than info and warning is shown as E.
    char const letter = entry.type == LogbookEntryType::info      ? 'I'
                        : entry.type == LogbookEntryType::warning ? 'W'
                                                                  : 'E';
    // Code 0 marks a service entry, which has its text in the description. A coded entry is told
    // apart by its parameters, so those are shown instead.
    return std::string(1, letter) + std::to_string(entry.code) + " " +
           (entry.code == 0 ? entry.description : entry.details.params);
}

/// A unit with its business, settings, unit hardware with real ACB outputs
/// on recording functions, old-generation limits and a system master that
/// leads; the ACB inputs initialised.
class AcbInRig
{
public:
    // Wires the unit completely before the inputs are created and initialised, because init
    // already works with the unit, its hardware and the system master. The calls and log lines of
    // this set-up are dropped at the end, so a test sees only what its own steps cause.
    AcbInRig()
    {
        m_unit.setBusiness(m_business);
        m_unit.setHw(m_hw);
        m_unit.setLimitsOld(limitsOld);
        m_unit.InitType(TypeUnit::VTA930FG50);
        // The function captures this rig and stores each entry as short text. It takes the same
        // mutex as entries() and clearRecords().
        m_unit.SetFuncLogbookOut([this](LogbookEntry const& entry) {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(entryStr(entry));
        });
        m_hw.setAcbOut(m_out);
        outputs.bind(m_out);
        in.emplace(m_business, master.lookup());
        in->init();
        m_unit.clearCalls();
        logs.clear();
    }

    TestUnit& unit() { return m_unit; }
    TestSettings& settings() { return m_business.settings(); }

    /// The unit's logbook entries, oldest first.
    std::vector<std::string> entries() const
    {
        // Returns a copy made under the lock, so the caller can compare it while further entries
        // may still be written.
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // Forgets what was recorded but leaves the state alone: the inputs keep their values, the
    // master its flags, and the setInterlockOpen counter of limitsOld runs on.
    void clearRecords()
    {
        {
            // The inner block ends the lock before the other recorders are cleared, so no foreign
            // call runs under m_mutex.
            std::lock_guard lock(m_mutex);
            m_entries.clear();
        }
        m_unit.clearCalls();
        outputs.clear();
        master.clearCalls();
        logs.clear();
    }

    /// The unit's calls of one kind ("interlock" gives interlock1Open and
    /// interlock2Open).
    std::vector<std::string> unitCalls(std::string const& prefix) const
    {
        // Keeps the order of the calls. The filter is needed because the unit also records calls
        // such as SetStateError().
        std::vector<std::string> calls;
        for (std::string const& call : m_unit.calls()) {
            if (call.starts_with(prefix)) {
                calls.push_back(call);
            }
        }
        return calls;
    }

private:
    // The order of the members matters, as they are constructed from top to bottom: m_business
    // takes m_unit, and m_out takes the sleep function of m_time.
    ManualTime m_time;
    TestUnit m_unit;
    TestBusiness m_business{m_unit};
    TestUnitHw m_hw;
    AcbOut m_out{m_time.sleepFunction()};
    mutable std::mutex m_mutex; // guards m_entries
    std::vector<std::string> m_entries;

public:
    RecordingAcbOutFunctions outputs;
    RecordingLimitsOld limitsOld;
    RecordingAcbSystemMaster master;
    // Optional, so the constructor can create the inputs after the wiring and a test can destroy
    // them early with reset(). It stands below the business and the master it is built from and is
    // therefore destroyed before them.
    std::optional<AcbIn> in;
    LogLines logs;
};

// ---------------------------------------------------------------- interlocks

struct InterlockStep
{
    // 0 goes to SlotInterlockGr0Cntr, any other number to SlotInterlockGr1Cntr. The unit calls
    // these two interlock 1 and interlock 2.
    unsigned input;
    // No value means that the input has lost its state, which differs from both open and closed.
    std::optional<bool> closed;
};

// One row of the interlock table: the settings before the first step, the reports in order, and
// everything that must have been recorded after the last one. The lists are compared whole, so an
// extra call fails a case just as a missing one does.
struct InterlockCase
{
    char const* name;
    InterlockMode mode1;
    InterlockMode mode2;
    // Whether the test unit's system master leads; without it the case expects no master calls,
    // while unit, output and old limits still react.
    bool leading;
    bool rfOn;
    std::vector<InterlockStep> steps;
    std::vector<std::string> masterCalls;
    std::vector<std::string> unitCalls;
    // The combined value for both interlocks. It stays empty until both inputs have reported, as
    // in the case where input 1 is never fed.
    std::optional<bool> unitInterlockOpen;
    // The output follows the combined value, so a call is expected only when that value changes:
    // two first reports of "closed" give a single OutputAux6(false).
    std::vector<std::string> aux6;
    // Counts the openings of the combined value; closings add nothing. Opening input 0 and later
    // input 1, with a closing between them, gives 2.
    unsigned limitsOldMarks;
    // Whether RF is still waiting to be switched on again after the last step.
    bool restartPending;
};

constexpr auto kInteractive = InterlockMode::interactive;
constexpr auto kAutomatic = InterlockMode::automatic;
constexpr std::optional<bool> kClosed{true};
constexpr std::optional<bool> kOpen{false};

// The code tells input and direction: 127 and 128 are input 0 opening and closing, 129 and 130
// input 1 opening and closing. The parameter carries the mode of that same interlock.
std::string const kI127Interactive = R"(LgbDeviceLocal(I127, {"interlockMode":"interactive"}))";
std::string const kI128Interactive = R"(LgbDeviceLocal(I128, {"interlockMode":"interactive"}))";
std::string const kI127Automatic = R"(LgbDeviceLocal(I127, {"interlockMode":"automatic"}))";
std::string const kI128Automatic = R"(LgbDeviceLocal(I128, {"interlockMode":"automatic"}))";
std::string const kI129Automatic = R"(LgbDeviceLocal(I129, {"interlockMode":"automatic"}))";
std::string const kI130Automatic = R"(LgbDeviceLocal(I130, {"interlockMode":"automatic"}))";
// Expected directly before RfOnMutex(false), when an opening interlock finds RF on. It has no
// parameters.
std::string const kI206 = "LgbDeviceLocal(I206, )";

// Runs each case on a fresh rig, so no stored input value or pending restart carries over from the
// case before.
TEST(AcbInInterlocks, EachCaseTellsTheUnitAndActsOnTheSystemOnlyAsItShould)
{
    // The restart case as an example: both inputs close and the combined value becomes false.
    // Input 0 opens with RF on, which gives entry 127, SetInterlockOpen, entry 206 and RF off, and
    // marks the restart. Input 0 closes, which gives entry 128 and RF on and clears the mark. In
    // interactive mode the same steps end after entry 128 with RF still off.
    std::vector<InterlockCase> const cases{
        {"the first value of each input writes no entry",
         kInteractive,
         kAutomatic,
         true,
         false,
         {{0, kClosed}, {1, kClosed}},
         {},
         {"interlock1Open(false)", "interlock2Open(false)"},
         false,
         {"OutputAux6(false)"},
         0,
         false},
        {"a change writes 127 to 130 with the mode of its interlock",
         kInteractive,
         kAutomatic,
         true,
         false,
         {{0, kClosed}, {1, kClosed}, {0, kOpen}, {0, kClosed}, {1, kOpen}, {1, kClosed}},
         {kI127Interactive, "SetInterlockOpen()", kI128Interactive, kI129Automatic, "SetInterlockOpen()",
          kI130Automatic},
         {"interlock1Open(false)", "interlock2Open(false)", "interlock1Open(true)", "interlock1Open(false)",
          "interlock2Open(true)", "interlock2Open(false)"},
         false,
         {"OutputAux6(false)", "OutputAux6(true)", "OutputAux6(false)", "OutputAux6(true)", "OutputAux6(false)"},
         2,
         false},
        {"a report equal to the stored one is no change",
         kInteractive,
         kAutomatic,
         true,
         false,
         {{0, kClosed}, {1, kClosed}, {0, kClosed}, {1, kClosed}},
         {},
         {"interlock1Open(false)", "interlock2Open(false)"},
         false,
         {"OutputAux6(false)"},
         0,
         false},
        {"not the system master: nothing towards the system",
         kAutomatic,
         kAutomatic,
         false,
         true,
         {{0, kClosed}, {1, kClosed}, {0, kOpen}, {0, kClosed}, {1, kOpen}, {1, kClosed}},
         {},
         {"interlock1Open(false)", "interlock2Open(false)", "interlock1Open(true)", "interlock1Open(false)",
          "interlock2Open(true)", "interlock2Open(false)"},
         false,
         {"OutputAux6(false)", "OutputAux6(true)", "OutputAux6(false)", "OutputAux6(true)", "OutputAux6(false)"},
         2,
         false},
        {"with input 1 never reported changes of input 0 reach the unit only",
         kAutomatic,
         kAutomatic,
         true,
         true,
         {{0, kClosed}, {0, kOpen}, {0, kClosed}},
         {kI127Automatic, kI128Automatic},
         {"interlock1Open(false)", "interlock1Open(true)", "interlock1Open(false)"},
         std::nullopt,
         {},
         0,
         false},
        {"an automatic interlock opening with RF on switches RF off and marks the restart",
         kAutomatic,
         kAutomatic,
         true,
         true,
         {{0, kClosed}, {1, kClosed}, {0, kOpen}},
         {kI127Automatic, "SetInterlockOpen()", kI206, "RfOnMutex(false)"},
         {"interlock1Open(false)", "interlock2Open(false)", "interlock1Open(true)"},
         true,
         {"OutputAux6(false)", "OutputAux6(true)"},
         1,
         true},
        {"closing restarts once and clears the mark",
         kAutomatic,
         kAutomatic,
         true,
         true,
         {{0, kClosed}, {1, kClosed}, {0, kOpen}, {0, kClosed}},
         {kI127Automatic, "SetInterlockOpen()", kI206, "RfOnMutex(false)", kI128Automatic, "RfOnMutex(true)"},
         {"interlock1Open(false)", "interlock2Open(false)", "interlock1Open(true)", "interlock1Open(false)"},
         false,
         {"OutputAux6(false)", "OutputAux6(true)", "OutputAux6(false)"},
         1,
         false},
        {"an interactive interlock switches RF off without a restart",
         kInteractive,
         kAutomatic,
         true,
         true,
         {{0, kClosed}, {1, kClosed}, {0, kOpen}, {0, kClosed}},
         {kI127Interactive, "SetInterlockOpen()", kI206, "RfOnMutex(false)", kI128Interactive},
         {"interlock1Open(false)", "interlock2Open(false)", "interlock1Open(true)", "interlock1Open(false)"},
         false,
         {"OutputAux6(false)", "OutputAux6(true)", "OutputAux6(false)"},
         1,
         false},
        {"an automatic interlock opening with RF off marks nothing",
         kAutomatic,
         kAutomatic,
         true,
         false,
         {{0, kClosed}, {1, kClosed}, {1, kOpen}, {1, kClosed}},
         {kI129Automatic, "SetInterlockOpen()", kI130Automatic},
         {"interlock1Open(false)", "interlock2Open(false)", "interlock2Open(true)", "interlock2Open(false)"},
         false,
         {"OutputAux6(false)", "OutputAux6(true)", "OutputAux6(false)"},
         1,
         false},
        {"an input losing its value counts as open but the reaction waits for both",
         kAutomatic,
         kAutomatic,
         true,
         true,
         {{0, kClosed}, {1, kClosed}, {0, std::nullopt}},
         {kI127Automatic},
         {"interlock1Open(false)", "interlock2Open(false)", "interlock1Open(true)"},
         false,
         {"OutputAux6(false)"},
         0,
         false},
    };
    for (InterlockCase const& c : cases) {
        SCOPED_TRACE(c.name);
        AcbInRig rig;
        // Modes and master flags are set before the first step, since the reactions to the steps
        // depend on them.
        rig.settings().modeInterlock1 = c.mode1;
        rig.settings().modeInterlock2 = c.mode2;
        rig.master.leading = c.leading;
        rig.master.rfOn = c.rfOn;
        for (InterlockStep const& step : c.steps) {
            if (step.input == 0) {
                rig.in->SlotInterlockGr0Cntr(step.closed);
            } else {
                rig.in->SlotInterlockGr1Cntr(step.closed);
            }
        }
        EXPECT_EQ(rig.master.calls(), c.masterCalls);
        EXPECT_EQ(rig.unitCalls("interlock"), c.unitCalls);
        // Read from the unit itself, because the recorded calls show only the single inputs and
        // not the combined value.
        EXPECT_EQ(rig.unit().isInterlockOpenVal().value(), c.unitInterlockOpen);
        EXPECT_EQ(rig.outputs.calls(), c.aux6);
        EXPECT_EQ(rig.limitsOld.setInterlockOpen, c.limitsOldMarks);
        EXPECT_TRUE(rig.entries().empty()) << "interlock entries go through the system master";

        // The pending restart cannot be read directly. ResetRfOnForInterlock logs its line only
        // when it drops one, so the log is emptied first and the line counted afterwards.
        rig.logs.clear();
        rig.in->ResetRfOnForInterlock();
        EXPECT_EQ(rig.logs.count("ResetRfOnForInterlock rfOn no more pending"), c.restartPending ? 1u : 0u);
    }
}

// Takes input 1 through open and closed with RF on in automatic mode, so the log must show the
// restart being marked and then started, each directly after the report that causes it.
TEST(AcbInInterlocks, TheSlotsLogEachChangeWithItsValue)
{
    AcbInRig rig;
    rig.master.rfOn = true;
    rig.settings().modeInterlock2 = kAutomatic;
    rig.in->SlotInterlockGr0Cntr(kClosed);
    rig.in->SlotInterlockGr1Cntr(kClosed);
    rig.in->SlotInterlockGr1Cntr(kOpen);
    rig.in->SlotInterlockGr1Cntr(kClosed);
    // Losing the value is logged as "empty_optional_value". No restart line may follow, because
    // the RF reaction needs a value on both inputs.
    rig.in->SlotInterlockGr0Cntr(std::nullopt);
    std::vector<std::string> lines;
    for (std::string const& line : rig.logs.texts("info")) {
        // The ACB outputs log at the same level with the prefix "Output "; those lines are left
        // out so that only the lines of the inputs are compared.
        if (!line.starts_with("Output ")) {
            lines.push_back(line);
        }
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{"SlotInterlockGr0Cntr true", "SlotInterlockGr1Cntr true",
                                        "SlotInterlockGr1Cntr false", "UpdateForInterlockOpen rfOn pending",
                                        "SlotInterlockGr1Cntr true", "UpdateForInterlockClosed rfOn pending -> start rfOn",
                                        "SlotInterlockGr0Cntr empty_optional_value"}));
}

// A restart belongs only to the opening that switched RF off. If the exception register reports an
// error afterwards, closing the interlock must not bring RF back, whether the restart has already
// happened or is still waiting.
TEST(AcbInInterlocks, RfThatAnotherCauseSwitchedOffStaysOffWhenTheInterlocksCloseAgain)
{
    struct SoundCase
    {
        char const* name;
        bool closeBeforeTheError;
    };
    for (SoundCase const c : {SoundCase{"after a restart", true}, SoundCase{"while a restart is pending", false}}) {
        SCOPED_TRACE(c.name);
        AcbInRig rig;
        rig.settings().modeInterlock1 = kAutomatic;
        rig.master.rfOn = true;
        rig.in->SlotInterlockGr0Cntr(kClosed);
        rig.in->SlotInterlockGr1Cntr(kClosed);
        // Opens in automatic mode with RF on: RF goes off and a restart is marked. Both variants
        // share this start.
        rig.in->SlotInterlockGr0Cntr(kOpen);
        if (c.closeBeforeTheError) {
            // The first variant uses up the restart here, so the error then meets RF switched on;
            // in the second variant RF is already off and the mark still set.
            rig.in->SlotInterlockGr0Cntr(kClosed);
            EXPECT_TRUE(rig.master.rfOn) << "restarted";
        }
        rig.in->SlotExcRegErrorStateActiv(true);
        EXPECT_FALSE(rig.master.rfOn);

        // Removes the RfOnMutex(true) of the wanted restart, which the loop below would otherwise
        // find.
        rig.master.clearCalls();
        // The first variant has its interlock closed and must open it again to get another closing
        // edge. RF is off by now, so this opening marks no restart. The second variant is still
        // open.
        if (c.closeBeforeTheError) {
            rig.in->SlotInterlockGr0Cntr(kOpen);
        }
        rig.in->SlotInterlockGr0Cntr(kClosed);
        EXPECT_FALSE(rig.master.rfOn);
        // Logbook calls for the interlock change are allowed here; only switching RF on is ruled
        // out.
        for (std::string const& call : rig.master.calls()) {
            EXPECT_NE(call, "RfOnMutex(true)");
        }
    }
}

TEST(AcbInInterlocks, InterlockOpenCountsAnInputWithoutValueAsOpenAndSaysSoOnceAMinute)
{
    ManualTime time;
    // Done before the first query, because the single "(1min)" line expected below depends on the
    // state of the minute gates.
    time.openMinuteGates();
    AcbInRig rig;
    EXPECT_TRUE(rig.in->Interlock1Open());
    EXPECT_TRUE(rig.in->Interlock2Open());
    EXPECT_FALSE(rig.in->InterlocksInitialized());
    // The first of two queries without complete values. The second comes after input 0 has closed
    // and still answers open, since input 1 has not reported.
    EXPECT_TRUE(rig.in->InterlockOpen());
    rig.in->SlotInterlockGr0Cntr(kClosed);
    EXPECT_FALSE(rig.in->Interlock1Open());
    EXPECT_TRUE(rig.in->InterlockOpen());
    // Two queries give one "(1min)" error line, while the plain message is counted for each of
    // them.
    EXPECT_EQ(rig.logs.texts("error"), (std::vector<std::string>{"(1min) InterlockOpen not initialized"}));
    EXPECT_EQ(rig.logs.count("src/unit/hw/AcbIn:InterlockOpen not initialized"), 2u);

    rig.in->SlotInterlockGr1Cntr(kClosed);
    // With both values present the query must be silent, so the earlier lines are removed before
    // the log is checked for emptiness.
    rig.logs.clear();
    EXPECT_TRUE(rig.in->InterlocksInitialized());
    EXPECT_FALSE(rig.in->InterlockOpen());
    EXPECT_TRUE(rig.logs.business().empty()) << rig.logs.output();
}

// Both conditions must hold for the same interlock. At first interlock 1 is interactive but closed
// and interlock 2 open but automatic, which together do not count.
TEST(AcbInInterlocks, AnInteractiveInterlockIsOneThatIsOpenInInteractiveMode)
{
    AcbInRig rig;
    rig.settings().modeInterlock1 = kInteractive;
    rig.settings().modeInterlock2 = kAutomatic;
    rig.in->SlotInterlockGr0Cntr(kClosed);
    rig.in->SlotInterlockGr1Cntr(kOpen);
    EXPECT_FALSE(rig.in->IsInteractiveInterlockOpen());
    rig.in->SlotInterlockGr0Cntr(kOpen);
    EXPECT_TRUE(rig.in->IsInteractiveInterlockOpen());
    // Only the setting changes from here on, with both inputs left open. The answer changes with
    // it, so the mode is read at each query and not kept from the last report.
    rig.settings().modeInterlock1 = kAutomatic;
    EXPECT_FALSE(rig.in->IsInteractiveInterlockOpen());
    rig.settings().modeInterlock2 = kInteractive;
    EXPECT_TRUE(rig.in->IsInteractiveInterlockOpen());
}

TEST(AcbInInterlocks, TheUnitsInterlockValueIsMirroredUntilTheInputsAreDestroyed)
{
    AcbInRig rig;
    // Sets the combined value directly on the unit, past the input slots, to show that the output,
    // the old limits and the master react to the unit's value.
    rig.unit().interlockOpen(true);
    EXPECT_EQ(rig.outputs.calls(), (std::vector<std::string>{"OutputAux6(true)"}));
    EXPECT_EQ(rig.limitsOld.setInterlockOpen, 1u);
    EXPECT_EQ(rig.master.calls(), (std::vector<std::string>{"SetInterlockOpen()"}));

    rig.clearRecords();
    // Destroying the inputs must end their connection to the unit's value.
    rig.in.reset();
    // The value was true, so false and then true are two real changes; a remaining connection
    // would react to them.
    rig.unit().interlockOpen(false);
    rig.unit().interlockOpen(true);
    EXPECT_TRUE(rig.outputs.calls().empty());
    // clearRecords does not reset this counter, so it still holds the one opening from before.
    EXPECT_EQ(rig.limitsOld.setInterlockOpen, 1u);
    EXPECT_TRUE(rig.master.calls().empty());
}

// --------------------------------------------------------- other switches

TEST(AcbInSwitches, TheExceptionRegistersErrorSetsTheUnitStatePulsesTheAlarmAndSwitchesRfOff)
{
    AcbInRig rig;
    // RF has to be on for the error to have something to switch off.
    rig.master.rfOn = true;
    rig.in->SlotExcRegErrorStateActiv(true);
    EXPECT_TRUE(rig.in->ExcRegErrorStateActiv());
    EXPECT_EQ(rig.unit().calls(), (std::vector<std::string>{"SetStateError()"}));
    EXPECT_EQ(rig.unit().GetState(), tarvel::vop::common::Tristate::fault);
    // The opposite contact is released first, then the error contact is switched on and off again,
    // which makes the pulse.
    EXPECT_EQ(rig.outputs.calls(),
              (std::vector<std::string>{"AlarmCont1(false)", "AlarmCont2(true)", "AlarmCont2(false)"}));
    EXPECT_EQ(rig.master.calls(), (std::vector<std::string>{"RfOnMutex(false)"}));
    // The first report acts on state, alarm and RF but writes no logbook entry; the later changes
    // below do.
    EXPECT_TRUE(rig.entries().empty()) << "the first value after start";
    EXPECT_EQ(rig.logs.texts("info"), (std::vector<std::string>{"SlotExcRegErrorStateActiv true",
                                                                "Output AcbOut:AlarmCont1 false",
                                                                "Output AcbOut:AlarmCont2 true(error)",
                                                                "Output AcbOut:AlarmCont2 false(no error)"}));

    rig.clearRecords();
    // A repeated value is no change and must cause neither a state call nor another RF switch-off.
    rig.in->SlotExcRegErrorStateActiv(true);
    EXPECT_TRUE(rig.unit().calls().empty());
    EXPECT_TRUE(rig.master.calls().empty());

    // The way back mirrors the error: AlarmCont2 is released and AlarmCont1 pulsed. RF is not
    // switched on again, so the master gets no call.
    rig.in->SlotExcRegErrorStateActiv(false);
    EXPECT_FALSE(rig.in->ExcRegErrorStateActiv());
    EXPECT_EQ(rig.entries(), (std::vector<std::string>{"I0 SlotExcRegErrorStateActiv false"}));
    EXPECT_EQ(rig.unit().calls(), (std::vector<std::string>{"SetStateNoError()"}));
    EXPECT_EQ(rig.outputs.calls(),
              (std::vector<std::string>{"AlarmCont2(false)", "AlarmCont1(true)", "AlarmCont1(false)"}));
    EXPECT_TRUE(rig.master.calls().empty());

    rig.clearRecords();
    // Without leadership the unit's own state and logbook still follow the error; only the RF
    // command to the system is left out.
    rig.master.leading = false;
    rig.in->SlotExcRegErrorStateActiv(true);
    EXPECT_EQ(rig.entries(), (std::vector<std::string>{"I0 SlotExcRegErrorStateActiv true"}));
    EXPECT_EQ(rig.unit().calls(), (std::vector<std::string>{"SetStateError()"}));
    EXPECT_TRUE(rig.master.calls().empty());
}

// One row for a contact test, used for both the operate/standby and the mute contact: the reports
// in order, then the complete list of master calls and of info lines.
struct ContactCase
{
    char const* name;
    bool leading;
    // Applied only by the operate/standby test; the mute test leaves the unit's setting as it is.
    LocalRemote local;
    std::vector<bool> contact;
    std::vector<std::string> masterCalls;
    std::vector<std::string> lines;
};

// A rising edge needs a known "false" before it, so "true" as the first value does nothing. Of the
// reports false, true, false, true the second switches RF on and the fourth off again. Local
// lockout still lets the contact act, plain local does not.
TEST(AcbInSwitches, EachRisingEdgeOfTheOperateStandbyContactTogglesRfOnASystemMasterThatIsNotLocal)
{
    // The start that all expected lines share; each case adds only the decision taken.
    std::string const edge = R"(SlotOperateStandbyCont changed from "false" to "true" -> )";
    std::vector<ContactCase> const cases{
        {"true at start", true, LocalRemote::remote, {true}, {}, {}},
        {"two rising edges, remote",
         true,
         LocalRemote::remote,
         {false, true, false, true},
         {"SetRfOn(true)", "SetRfOn(false)"},
         {edge + "switch rf on", edge + "switch rf off"}},
        {"local lockout", true, LocalRemote::localLockout, {false, true}, {"SetRfOn(true)"}, {edge + "switch rf on"}},
        {"local", true, LocalRemote::local, {false, true}, {}, {edge + "but local"}},
        {"not the system master", false, LocalRemote::remote, {false, true}, {}, {edge + "but not system master"}},
        {"falling edge", true, LocalRemote::remote, {false}, {}, {}},
    };
    for (ContactCase const& c : cases) {
        SCOPED_TRACE(c.name);
        AcbInRig rig;
        rig.unit().SetLocal(c.local);
        rig.master.leading = c.leading;
        for (bool const closed : c.contact) {
            rig.in->SlotOperateStandbyCont(closed);
        }
        EXPECT_EQ(rig.master.calls(), c.masterCalls);
        EXPECT_EQ(rig.logs.texts("info"), c.lines);
    }
}

// The first "false" changes nothing, but a first "true" does. The reports true, true, false give
// two changes with two master calls each: a service entry and then the command.
TEST(AcbInSwitches, TheMuteEnableContactSetsMuteReadyThroughTheSystemMaster)
{
    std::vector<ContactCase> const cases{
        {"unchanged at start", true, LocalRemote::remote, {false}, {}, {}},
        {"system master",
         true,
         LocalRemote::local,
         {true, true, false},
         {"LgbSystemService(I, SlotMuteEnableCont true)", "ActivateMuteReadyByHw(true)",
          "LgbSystemService(I, SlotMuteEnableCont false)", "ActivateMuteReadyByHw(false)"},
         {}},
        {"not the system master",
         false,
         LocalRemote::local,
         {true},
         {},
         {"SlotMuteEnableCont true -> but not system master"}},
    };
    for (ContactCase const& c : cases) {
        SCOPED_TRACE(c.name);
        AcbInRig rig;
        rig.master.leading = c.leading;
        for (bool const enabled : c.contact) {
            rig.in->SlotMuteEnableCont(enabled);
        }
        // The reader returns the last report even when the unit does not lead and the command was
        // withheld.
        EXPECT_EQ(rig.in->MuteEnableCont(), c.contact.back());
        EXPECT_EQ(rig.master.calls(), c.masterCalls);
        EXPECT_EQ(rig.logs.texts("info"), c.lines);
        // The entries for this contact go to the system's logbook through the master, so the
        // unit's own logbook stays empty.
        EXPECT_TRUE(rig.entries().empty()) << "not through the unit";
    }
}

TEST(AcbInSwitches, ARunningFanTheUnitDoesNotHaveIsWarnedOfAndEachInputLogsItsChanges)
{
    AcbInRig rig;
    // The unit has fan 0 but not fan 1, so only a running fan 1 is unexpected.
    rig.unit().setHasFans(true, false);
    rig.in->SlotTachoFan0(true);
    rig.in->SlotTachoFan1(true);
    // Repeats the stored value, so it must add neither an info line nor a second warning.
    rig.in->SlotTachoFan1(true);
    rig.in->SlotTachoFan0(false);
    rig.in->SlotExcRegRfInhibitMod(true);
    rig.in->SlotExcRegRfInhibitMod(true);
    EXPECT_EQ(rig.logs.texts("info"),
              (std::vector<std::string>{"SlotTachoFan0 true", "SlotTachoFan1 true", "SlotTachoFan0 false",
                                        "SlotExcRegRfInhibitMod true"}));
    EXPECT_EQ(rig.logs.texts("warning"),
              (std::vector<std::string>{R"(SlotTachoFan1 unexpected fan running for unit"VTA930FG50")"}));
    EXPECT_FALSE(rig.in->TachoFan0());
    // The unexpected fan's value is stored all the same; the warning does not reject it.
    EXPECT_TRUE(rig.in->TachoFan1());
    EXPECT_TRUE(rig.in->IsExcRegRfInhibitMod());
    EXPECT_TRUE(rig.master.calls().empty());
}

// A missing value reads as false or 0.0. For the supply voltages the readers then return what was
// reported, including a negative number.
TEST(AcbInSwitches, ReadersAnswerFalseOrZeroUntilAValueArrives)
{
    AcbInRig rig;
    EXPECT_FALSE(rig.in->TachoFan0());
    EXPECT_FALSE(rig.in->IsExcRegRfInhibitMod());
    EXPECT_FALSE(rig.in->ExcRegErrorStateActiv());
    EXPECT_FALSE(rig.in->MuteEnableCont());
    EXPECT_EQ(rig.in->VddPs0(), 0.0);
    rig.in->SlotVddPs0(28.5);
    rig.in->SlotVddPs1(-1.0);
    EXPECT_EQ(rig.in->VddPs0(), 28.5);
    EXPECT_EQ(rig.in->VddPs1(), -1.0);

    std::atomic<std::optional<bool>> value;
    // An empty value differs from false for the change test although valueOrFalse reads both as
    // false. This lets a first report of "false" count as a change.
    EXPECT_TRUE(isValueChanged(value, false));
    EXPECT_FALSE(valueOrFalse(value));
    value = std::optional<bool>(true);
    EXPECT_FALSE(isValueChanged(value, true));
    EXPECT_TRUE(isValueChanged(value, false));
    EXPECT_TRUE(valueOrFalse(value));
}

// ------------------------------------------------------------------- checks

/// Good values on every rail but the one given.
void feedGoodRails(AcbIn& in)
{
    // Several values sit exactly on a limit, such as 4.5 for 5V_FPGA, 3.7 for 3V5 and -6.5 for
    // -6V, so the checks must accept the limits themselves. All seven rails are fed; a test then
    // overwrites the one it wants out of range.
    for (auto const& [voltage, volts] : std::vector<std::pair<Voltages, double>>{{Voltages::p5v, 5.0},
                                                                                {Voltages::p5vFpga, 4.5},
                                                                                {Voltages::p3v5, 3.7},
                                                                                {Voltages::p12vSwitched, 12.0},
                                                                                {Voltages::p6v, 6.5},
                                                                                {Voltages::p1v8Pl, 1.6},
                                                                                {Voltages::m6v, -6.5}}) {
        in.SlotVoltage(voltage, volts);
    }
}

TEST(AcbInChecks, AVoltageOutOfRangeIsReportedAtTheThirdCheckInARowAndThenNoMore)
{
    AcbInRig rig;
    feedGoodRails(*rig.in);
    rig.in->SlotVoltage(Voltages::p5v, 5.8);
    // The rail is logged by its number, which is 0 for p5v.
    EXPECT_EQ(rig.logs.count("src/unit/hw/AcbIn:SlotVoltage acb 0 5.8"), 1u) << rig.logs.output();

    // 5.8 V lies above the upper limit of 5.5 V. The first two checks write service entries with
    // the counter, and the third writes the coded warning 250.
    for (int i = 0; i < 3; ++i) {
        rig.in->CheckMeasured();
    }
    EXPECT_EQ(rig.entries(), (std::vector<std::string>{
                                 "W0 acb 5V=5.8V out of range(4.5V..5.5V) counter=1",
                                 "W0 acb 5V=5.8V out of range(4.5V..5.5V) counter=2",
                                 R"(W250 {"service":"acb 5V=5.8V out of range(4.5V..5.5V) counter=3"})",
                             }));

    // From here on the rail is checked while out of range, in range and out of range again. None
    // of this may write an entry, because the warning has already been given.
    rig.clearRecords();
    rig.in->CheckVolts();
    rig.in->SlotVoltage(Voltages::p5v, 5.0);
    rig.in->CheckVolts();
    rig.in->SlotVoltage(Voltages::p5v, 5.8);
    rig.in->CheckVolts();
    EXPECT_TRUE(rig.entries().empty()) << "reported once per run";
    // The log, too, must not raise the matter to error level.
    EXPECT_TRUE(rig.logs.texts("error").empty()) << "a warning";
}

// No range contains 0.0, so all seven rails fail when nothing has been fed. The codes run from 250
// to 256 in the order of the rails.
TEST(AcbInChecks, ARailNeverFedReadsZeroAndIsReportedAfterThreeChecks)
{
    AcbInRig rig;
    for (int i = 0; i < 3; ++i) {
        rig.in->CheckMeasured();
    }
    std::vector<std::string> reported;
    for (std::string const& entry : rig.entries()) {
        // Leaves out the service entries of the first two checks, so only the coded warnings are
        // compared.
        if (!entry.starts_with("W0 ")) {
            reported.push_back(entry);
        }
    }
    EXPECT_EQ(reported, (std::vector<std::string>{
                            R"(W250 {"service":"acb 5V=0.0V out of range(4.5V..5.5V) counter=3"})",
                            R"(W251 {"service":"acb 5V_FPGA=0.0V out of range(4.5V..5.5V) counter=3"})",
                            R"(W252 {"service":"acb 3V5=0.0V out of range(3.3V..3.7V) counter=3"})",
                            R"(W253 {"service":"acb 12V_SWITCHED=0.0V out of range(10.5V..13.0V) counter=3"})",
                            R"(W254 {"service":"acb 6V=0.0V out of range(5.5V..6.5V) counter=3"})",
                            R"(W255 {"service":"acb 1V8_PL=0.0V out of range(1.6V..2.0V) counter=3"})",
                            R"(W256 {"service":"acb -6V=0.0V out of range(-6.5V..-5.5V) counter=3"})",
                        }));
    // Seven rails write one entry in each of three checks, 21 in all. A temperature entry would
    // raise the number.
    EXPECT_EQ(rig.entries().size(), 7u * 3) << "the temperature at 0.0 passes";
}

TEST(AcbInChecks, TheInternalTemperaturePassesUpToOneHundredDegreesIncluded)
{
    AcbInRig rig;
    // With good rails CheckMeasured can write entries only for the temperature.
    feedGoodRails(*rig.in);
    rig.in->SlotTempInt(100.0);
    rig.in->CheckMeasured();
    EXPECT_TRUE(rig.entries().empty());

    rig.in->SlotTempInt(100.1);
    // CheckMeasured and CheckTempInt advance the same counter: one call of the first and two of
    // the second reach 3, where the coded warning 257 is written.
    rig.in->CheckMeasured();
    rig.in->CheckTempInt();
    rig.in->CheckTempInt();
    EXPECT_EQ(rig.entries(), (std::vector<std::string>{
                                 "W0 acb 100.1'C > max(100.0'C) counter=1",
                                 "W0 acb 100.1'C > max(100.0'C) counter=2",
                                 R"(W257 {"service":"acb 100.1'C > max(100.0'C) counter=3"})",
                             }));
}

TEST(AcbInChecks, TheLimitTableNamesEachRailItsRangeAndItsWarning)
{
    AcbInRig rig;
    // For a negative rail the lower limit is the one further from zero: -6.5 is lower and -5.5
    // upper.
    AcbIn::VoltageLimits const& m6v = rig.in->GetVoltageLimits(Voltages::m6v);
    EXPECT_EQ(m6v.label, "-6V");
    EXPECT_EQ(m6v.lower, -6.5);
    EXPECT_EQ(m6v.upper, -5.5);
    // The same number that appears as W256 in the logbook when this rail stays out of range.
    EXPECT_EQ(m6v.code.id(), 256u);
    EXPECT_EQ(m6v.code.type(), LogbookEntryType::warning);
    EXPECT_EQ(rig.in->GetVoltageLimits(Voltages::p12vSwitched).label, "12V_SWITCHED");
}

} // namespace
} // namespace businesslogic::vtx::test
