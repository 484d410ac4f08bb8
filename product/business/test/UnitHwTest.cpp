// The unit hardware on the rig's in-process simulator: the modules it
// creates for each scenario's boards, what its init does on the boards (and
// leaves undone when the hardware model fails), a module whose init fails,
// the RF-inhibit function it hands to the amplifiers, and a second init.

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/amps/IAmps.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFg.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFgIn.h"
#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "kit/LogLines.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Faults.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/models/AcbModel.h"
#include "kxmbsim/models/PabModel.h"
#include "lgb/Entry.h"
#include "tarvel/system/Exception.h"
#include "rig/UnitRig.h"
#include "unit/hw/AmpCallbacks.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/PabSpi.h"
#include "unit/hw/Pabs.h"
#include "unit/hw/UnitHw.h"
#include "unit/hw/UnitHwCallbacks.h"
#include "unit/hw/amps/AmpMainCde.h"
#include "unit/hw/amps/AmpPreCde.h"
#include "unit/hw/amps/Amps.h"
#include "unit/hw/amps/fg/AmpMainFg.h"
#include "unit/hw/amps/fg/AmpPreFg.h"
#include "unit/hw/pds/PdCde.h"
#include "unit/hw/pds/PdFg.h"
#include "unit/hw/pds/Pds.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using kxmbsim::BoardSlot;
using kxmbsim::models::AcbModel;
using kxmbsim::models::PabModel;

/// The ACB output that switches the MicroBlaze watchdog.
constexpr std::size_t kWatchdogOutput = 181;
/// The FG main amplifier's ADC channel of its first PIXI temperature.
constexpr char const* kPixiTemperature = "20";

/// The business class of a module, by name.
template <class Module>
std::string kindOf(Module const* module)
{
    // The casts are tried in turn and the first match names the module. A null pointer fails each
    // cast, so it ends at the "?" below instead of being dereferenced.
    if (dynamic_cast<AmpMainCde const*>(module) != nullptr) {
        return "AmpMainCde";
    }
    if (dynamic_cast<AmpMainFg const*>(module) != nullptr) {
        return "AmpMainFg";
    }
    if (dynamic_cast<AmpPreCde const*>(module) != nullptr) {
        return "AmpPreCde";
    }
    if (dynamic_cast<AmpPreFg const*>(module) != nullptr) {
        return "AmpPreFg";
    }
    if (dynamic_cast<PdCde const*>(module) != nullptr) {
        return "PdCde";
    }
    if (dynamic_cast<PdFg const*>(module) != nullptr) {
        return "PdFg";
    }
    if (dynamic_cast<PabSpi const*>(module) != nullptr) {
        return "PabSpi";
    }
    // An unknown class becomes an ordinary map value, so a wrong module shows up as a readable
    // difference in the comparison of the maps.
    return "?";
}

using Kinds = std::map<std::string, std::string>; // dotted slot -> class

// Keyed by address, the result no longer tells the order of the modules, and two modules at one
// address would collapse into one entry. Both are covered by the add lines, which are compared as
// a list.
template <class Module>
Kinds kindsOf(std::vector<Module*> const& modules)
{
    Kinds kinds;
    for (Module const* module : modules) {
        kinds[module->addr().dotted()] = kindOf(module);
    }
    return kinds;
}

// Keeps the info lines that begin with "add ", in the order they were logged. The search is
// anchored at position 0, so a line with "add " further on is left out.
std::vector<std::string> addLines(LogLines const& logs)
{
    std::vector<std::string> lines;
    for (auto const& text : logs.texts("info")) {
        if (text.rfind("add ", 0) == 0) {
            lines.push_back(text);
        }
    }
    return lines;
}

// Counts over the whole command log, so a caller that wants the commands of one step has to clear
// the log before it.
std::size_t pabAccesses(kxmbsim::Engine& engine)
{
    constexpr unsigned hwAccess = 4;
    auto const log = engine.commandLog();
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](kxmbsim::LoggedCommand const& c) {
        // The header is tested before it is read: a logged command without one counts as no access
        // to the PAB.
        return c.dataType == hwAccess && c.header && c.header->hwMajor == kxmbsim::kMajorPab;
    }));
}

// Reads the simulator's model of the ACB directly, so the check itself sends no command and leaves
// the command log as it was.
bool watchdogOutput(UnitRig& rig)
{
    bool on = false;
    rig.engine().withModel<AcbModel>(BoardSlot::acb(), [&](AcbModel& acb) { on = acb.gpioOutputs[kWatchdogOutput]; });
    return on;
}

// The text of a pointer is up to the standard library and differs from run to run. Streaming it
// here as a void pointer gives the tests the expected text without spelling out an address.
std::string addressText(void const* module)
{
    std::ostringstream text;
    text << module;
    return text.str();
}

/// A platform without the unit's shared memory.
class MissingPlatform : public hw::HardwareFactory
{
public:
    // Throws rather than returning null, so the failure has to travel through the UnitHw
    // constructor that asks for the hardware model.
    std::unique_ptr<hw::IHardware> create() const override
    {
        TARVEL_THROW(tarvel::system::RuntimeError, "no shared memory");
    }
};

// The factory is a temporary that lives until the constructor is done, so the exception has to
// come from the construction itself. If none comes, FAIL ends the test; an exception of another
// type is not caught here and fails it too.
TEST(UnitHwTest, TheFactorysExceptionPassesOn)
{
    TestBusiness business;
    TestUnit unit;
    business.setUnit(unit);
    try {
        UnitHw const unitHw(business, unit.lgbIfInterlockFunctions(), MissingPlatform());
        FAIL() << "built without a hardware model";
    } catch (tarvel::system::RuntimeError const& e) {
        EXPECT_EQ(tarvel::system::extractErrorMessage(e), "no shared memory");
    }
}

// One scenario with what init must make of its boards. The four maps give slot and class without
// order; the order is checked through the add lines alone.
struct BoardsCase
{
    char const* scenario;
    Kinds mains;
    Kinds pres;
    Kinds pds;
    Kinds pabs;
    /// The collections' add lines in order: amplifiers (main amplifiers
    /// first), detectors, supplies.
    std::vector<std::string> adds;
};

class UnitHwBoards : public ::testing::TestWithParam<BoardsCase>
{
};

// The maps are compared as a whole, so a missing module, an extra one and one of the wrong
// generation all fail. The log must also show a single init without warnings.
TEST_P(UnitHwBoards, InitCreatesOneModuleOfItsGenerationPerBoardMainAmplifiersFirst)
{
    BoardsCase const& expected = GetParam();
    UnitRig rig(rigOptions(expected.scenario));
    // Both old collections are noted before the start, so that the comparison at the end shows
    // whether init touched them.
    auto const oldAmps = rig.hwOld().GetAmps().Get();
    auto const oldPabs = rig.hwOld().pabs_.GetPabs();
    // Collects from here on, so the counts of one below belong to this start.
    LogLines logs;

    ASSERT_TRUE(rig.start(true));

    EXPECT_EQ(kindsOf(rig.amps().getMains()), expected.mains);
    EXPECT_EQ(kindsOf(rig.amps().getPres()), expected.pres);
    EXPECT_EQ(kindsOf(rig.pds().get()), expected.pds);
    EXPECT_EQ(kindsOf(rig.pabs().get()), expected.pabs);
    EXPECT_EQ(addLines(logs), expected.adds) << logs.output();
    EXPECT_EQ(logs.count("init hardware..."), 1u) << logs.output();
    EXPECT_EQ(logs.count("init hardware done! succeeded: 1"), 1u) << logs.output();
    EXPECT_TRUE(logs.texts("warning").empty()) << logs.output();
    // The old generation's collections are the business process's (here
    // the rig's binding's).
    EXPECT_EQ(rig.hwOld().GetAmps().Get(), oldAmps);
    EXPECT_EQ(rig.hwOld().pabs_.GetPabs(), oldPabs);
}

// The slot alone does not tell a main amplifier from a preamplifier: .0.0 is a main amplifier in
// unit-cde and a preamplifier in unit-full. In unit-full the add lines run amp0.1 to amp1.3 before
// amp0.0 and amp1.0, so the order follows the role and not the address.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, UnitHwBoards,
    ::testing::Values(
        BoardsCase{"unit-fg",
                   {{".3.0", "AmpMainFg"}},
                   {{".3.1", "AmpPreFg"}},
                   {{".1.0", "PdFg"}},
                   {{".0.0", "PabSpi"}},
                   {"add amp3.0", "add amp3.1", "add pd.1.0", "add pab.0.0"}},
        BoardsCase{"unit-cde",
                   {{".0.0", "AmpMainCde"}, {".1.0", "AmpMainCde"}},
                   {{".0.1", "AmpPreCde"}},
                   {{".0.0", "PdCde"}},
                   {{".0.0", "PabSpi"}},
                   {"add amp0.0", "add amp1.0", "add amp0.1", "add pd.0.0", "add pab.0.0"}},
        BoardsCase{"unit-full",
                   {{".0.1", "AmpMainCde"},
                    {".0.2", "AmpMainCde"},
                    {".0.3", "AmpMainCde"},
                    {".1.1", "AmpMainFg"},
                    {".1.2", "AmpMainFg"},
                    {".1.3", "AmpMainFg"}},
                   {{".0.0", "AmpPreCde"}, {".1.0", "AmpPreFg"}},
                   {{".0.0", "PdCde"}, {".1.0", "PdFg"}},
                   {{".0.0", "PabSpi"}},
                   {"add amp0.1", "add amp0.2", "add amp0.3", "add amp1.1", "add amp1.2", "add amp1.3", "add amp0.0",
                    "add amp1.0", "add pd.0.0", "add pd.1.0", "add pab.0.0"}}),
    [](auto const& info) {
        // GoogleTest accepts letters, digits and underscores in these names, so "unit-fg" becomes
        // "unit_fg".
        std::string name = info.param.scenario;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(UnitHwTest, InitSwitchesThePabOffSetsTheWatchdogAndRoutesTheValuesToTheModules)
{
    UnitRig rig(rigOptions("unit-fg"));
    // As a supply left on: the module's init switches it off.
    rig.engine().withModel<PabModel>(BoardSlot::pab(0), [](PabModel& pab) {
        // Both outputs are set in the model without a command. Had they been off already, the
        // check after the start could not show that init switched them.
        pab.gpioOutputs[PabModel::kRelay] = true;
        pab.gpioOutputs[PabModel::kDrainSwitch] = true;
    });
    // The watchdog output must be off beforehand, or finding it on later would prove nothing about
    // the start.
    ASSERT_FALSE(watchdogOutput(rig));
    // Cleared right before the start, so that the two PAB commands counted afterwards are those of
    // the start.
    rig.engine().clearCommandLog();

    ASSERT_TRUE(rig.start(true));

    EXPECT_EQ(pabAccesses(rig.engine()), 2u) << "relay and drain switch, one command each";
    rig.engine().withModel<PabModel>(BoardSlot::pab(0), [](PabModel& pab) {
        EXPECT_FALSE(pab.gpioOutputs[PabModel::kRelay]);
        EXPECT_FALSE(pab.gpioOutputs[PabModel::kDrainSwitch]);
    });
    EXPECT_TRUE(watchdogOutput(rig));

    IAmpMain* const main = rig.amps().getMain({3, 0});
    ASSERT_NE(main, nullptr);
    // Two different values show that the module follows the stream instead of keeping its first
    // reading. What is read is a maximum, so the forced channel must lie above the amplifier's
    // other temperatures for the check to hold.
    for (double const celsius : {71.0, 83.5}) {
        SCOPED_TRACE(celsius);
        rig.stuck("amp 3.0", "adc", kPixiTemperature, celsius);
        rig.sleep(100ms);
        EXPECT_NEAR(main->temperatureMax(), celsius, 0.1);
    }
}

// A failed init must leave everything as constructed: empty collections, no RF-inhibit function,
// no measurement cycles and the watchdog output off.
TEST(UnitHwTest, AnUnreadableAcbTypeplateFailsInitWithoutModulesStartOrWatchdog)
{
    // The scenario is changed in a copy of its own before the rig gets it, so the boards come up
    // with the ACB's EEPROM already missing.
    auto erased = std::make_shared<kxmbsim::Scenario>(rigScenario("unit-fg"));
    for (auto& board : erased->boards) {
        if (board.slot == BoardSlot::acb()) {
            board.eeprom.reset();
        }
    }
    UnitRigOptions options;
    options.scenario = erased;
    UnitRig rig(options);
    std::atomic<unsigned> cycles{0};
    // Hooked in before the start, so a cycle arriving at any time from the start on would be
    // counted.
    rig.addMeasurementHook([&cycles] { ++cycles; });
    LogLines logs;

    EXPECT_FALSE(rig.start(true));

    EXPECT_EQ(logs.count("init hardware..."), 1u) << logs.output();
    EXPECT_EQ(logs.count("init hardware done! succeeded: 0"), 1u) << logs.output();
    EXPECT_TRUE(rig.amps().getMains().empty());
    EXPECT_TRUE(rig.amps().getPres().empty());
    EXPECT_TRUE(rig.pds().get().empty());
    EXPECT_TRUE(rig.pabs().get().empty());
    EXPECT_FALSE(rig.unitHw().callbacks().ampCallbacks().rfInhibit) << "the callbacks stay as constructed";
    // Not started: the stream reaches no board and the watchdog is left.
    rig.sleep(200ms);
    EXPECT_EQ(cycles.load(), 0u);
    // The board is taken from the hardware model, which knows it although no module was created.
    // std::get throws if the slot holds the other generation's amplifier.
    auto* const board = std::get<hw::IMainAmpFg*>(rig.hardware().amps().mainAmp({3, 0}));
    ASSERT_NE(board, nullptr);
    // An empty value means that no temperature record has reached the board, which a check on the
    // absent modules could not show.
    EXPECT_FALSE(board->in().temp().value().has_value());
    EXPECT_FALSE(watchdogOutput(rig));
    EXPECT_EQ(logs.output().find("enable ublaze watchdog"), std::string::npos) << logs.output();
}

// A module's failed init costs a warning but not the result: start still answers true, and the
// modules that follow get their init.
TEST(UnitHwTest, APabRefusingItsRelayAtInitIsWarnedByAddressAndTheOtherModulesAreInitialised)
{
    UnitRig rig(rigOptions("unit-fg"));
    kxmbsim::Fault refusal;
    refusal.kind = kxmbsim::FaultKind::ResultBitZero;
    refusal.board = kxmbsim::BoardMatch::of(BoardSlot::pab(0));
    // The fault stays in force after its first hit, so the relay command and the drain switch
    // command are both refused. That gives two E82 entries but a single warning for the module.
    refusal.persistent = true;
    rig.engine().addFault(refusal);
    LogLines logs;

    ASSERT_TRUE(rig.start(true));

    IPab* const pab = rig.pabs().get({0, 0});
    ASSERT_NE(pab, nullptr);
    EXPECT_EQ(logs.texts("warning"), (std::vector<std::string>{"Error while init of " + addressText(pab)}))
        << logs.output();
    EXPECT_EQ(logs.count("init hardware done! succeeded: 1"), 1u) << logs.output();

    // The modules after it were initialised too: the main amplifier now
    // listens to its fault lines.
    rig.engine().clearFaults();
    rig.stuck("amp 3.0", "gpio", "2", 1.0);
    rig.sleep(100ms);
    std::vector<std::string> entries;
    for (auto const& entry : rig.logbook()) {
        entries.push_back(lgb::entryStr(entry));
    }
    // The exact list also fixes the order: the drain switch is still commanded after the relay was
    // refused, and the temperature entry follows once the line is forced.
    EXPECT_EQ(entries, (std::vector<std::string>{R"(E82 unit=0 {"bus":0,"module":0,"service":"relayOn false"})",
                                                 R"(E82 unit=0 {"bus":0,"module":0,"service":"drainSwOn false"})",
                                                 R"(E unit=0 "Temp Fail occured for amp 3.0")"}));
}

// A row holds the state before the call, the request, and what must come out: the answer to the
// amplifier and the commands that reached the ACB.
struct InhibitCase
{
    char const* name;
    bool muteReady;
    bool request;
    bool refused;
    bool answer;
    /// The ACB command the binding saw ({} for none).
    std::vector<TracedCall> commands;
};

// One function object, taken after init, serves all the cases, so it has to look up the mute ready
// state at each call and not when it was created.
TEST(UnitHwTest, TheAmplifiersRfInhibitIsAbsorbedWhileMuteReadyElseTheAcbsAnswer)
{
    UnitRig rig(rigOptions("unit-fg"));
    EXPECT_FALSE(rig.unitHw().callbacks().ampCallbacks().rfInhibit) << "empty until init";
    ASSERT_TRUE(rig.start());
    auto const& rfInhibit = rig.unitHw().callbacks().ampCallbacks().rfInhibit;
    ASSERT_TRUE(rfInhibit);

    // A traced command reads name, argument, answer. While mute ready, an inhibit is answered true
    // without a command, but a release still goes to the ACB. The last row sets a refusal and
    // still expects true, which shows that the absorbed request does not ask the ACB at all.
    std::vector<InhibitCase> const cases{
        {"inhibit while mute ready", true, true, false, true, {}},
        {"release while mute ready", true, false, false, true, {{"rfInhibit", "false", "true"}}},
        {"inhibit", false, true, false, true, {{"rfInhibit", "true", "true"}}},
        {"release", false, false, false, true, {{"rfInhibit", "false", "true"}}},
        {"inhibit refused", false, true, true, false, {{"rfInhibit", "true", "false"}}},
        {"absorbed though the ACB would refuse", true, true, true, true, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        rig.unit().ActivateMuteReady(c.muteReady);
        // Faults outlive a case, so they are cleared before the next one decides whether it wants
        // a refusal.
        rig.faults().clear();
        if (c.refused) {
            rig.faults().set("RfInhibit", BindingFaults::Kind::answerFalse);
        }
        // Cleared after the mute ready switch, so that the trace holds just what the call below
        // causes.
        rig.trace().clear();
        EXPECT_EQ(rfInhibit(c.request), c.answer);
        EXPECT_EQ(rig.trace().calls("rfInhibit"), c.commands);
    }
}

// The second call must hand back the first result, log one error and leave modules, boards and
// routes alone.
TEST(UnitHwTest, ASecondInitIsAnErrorThatCreatesAndRoutesNothingAgain)
{
    UnitRig rig(rigOptions("unit-fg"));
    std::atomic<unsigned> cycles{0};
    rig.addMeasurementHook([&cycles] { ++cycles; });
    ASSERT_TRUE(rig.start(true));
    // These are copies of the pointer lists, so the later comparison demands the very same module
    // objects and not just equal ones.
    auto const mains = rig.amps().getMains();
    auto const pabs = rig.pabs().get();
    // The order matters: the streams are paused, what is still under way is settled, and then the
    // log is cleared. Otherwise late commands or cycles of the first start could be taken for
    // effects of the second init.
    rig.engine().pauseStreams();
    rig.settle();
    rig.engine().clearCommandLog();
    LogLines logs;

    EXPECT_TRUE(rig.unitHw().init(true)) << "the first result";

    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{"init hardware called again, nothing done! succeeded: 1"}))
        << logs.output();
    EXPECT_TRUE(addLines(logs).empty()) << logs.output();
    EXPECT_EQ(logs.count("init hardware..."), 0u) << logs.output();
    EXPECT_EQ(rig.amps().getMains(), mains);
    EXPECT_EQ(rig.pabs().get(), pabs);
    EXPECT_TRUE(rig.engine().commandLog().empty()) << "no command to any board";

    // One ACB record is taken over once: its route is not doubled.
    unsigned const before = cycles.load();
    rig.engine().emitProcessValues(BoardSlot::acb());
    rig.settle();
    EXPECT_EQ(cycles.load(), before + 1);
}

} // namespace
} // namespace businesslogic::vtx::test
