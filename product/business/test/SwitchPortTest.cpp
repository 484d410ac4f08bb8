// A unit's switch ports (break-before-make, unconnected and failing
// outputs), the unit's switch-port configuration with the timing of each
// switch type, and the configuration of a unit in another process.

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/TestSwitchPorts.h"
#include "tarvel/system/Exception.h"
#include "unit/switchPort/SwitchPorts.h"
#include "unit/switchPort/SwitchProperties.h"
#include "unit/switchPort/UnitSwPrtCfg.h"
#include "unit/switchPort/UnitSwPrtCfgReq.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::SwitchType;
using tarvel::vop::vtx::enums::SwitchUse;
using tarvel::vop::vtx::structs::SwitchConfig;
using tarvel::vop::vtx::structs::SwitchPortConfigGetAllResult;
using Strings = std::vector<std::string>;

// The tests drive a port or a unit's configuration and compare the recorded setter calls, the
// returned value and the log lines with exact expectations. Table rows that switch outputs build a
// fresh fixture, so inputs and recorded calls do not carry over. The port tests come first, then
// the table of switch timings, then the local configuration that relies on both, and last the
// counterpart that works through installed functions. LogLines objects are created or cleared
// shortly before the call whose lines are compared.
TEST(SwitchPorts, ThePortsOutputsBreakBeforeTheyMake)
{
    struct Row
    {
        char const* name;
        bool input1;
        bool input2;
        // A bit mask: 1 asks for Out0, 2 for Out1, 3 for both and 0 for neither.
        SwitchPortPositions positions;
        // The answer of Out0's setter; the row names count outputs from one, the recorded calls
        // from zero.
        bool output1Answers;
        // Compared in order, because the order of the two calls is what the rows are about.
        Strings calls;
        bool result;
    };
    // With input 2 active and position 1 requested, Out1 goes off before Out0 goes on, so the two
    // are not on together. With no input active there is nothing to break and the calls follow the
    // index, which is why "none active, to 1" switches on before it switches off. In the last row
    // the first setter fails, yet the second output is still set and only the result turns false.
    std::vector<Row> const rows{
        {"input 2 active, to 1", false, true, 1, true, {"SwitchPort1.Out1 false", "SwitchPort1.Out0 true"}, true},
        {"input 1 active, to 2", true, false, 2, true, {"SwitchPort1.Out0 false", "SwitchPort1.Out1 true"}, true},
        {"both active, to 1", true, true, 1, true, {"SwitchPort1.Out1 false", "SwitchPort1.Out0 true"}, true},
        {"none active, to 1", false, false, 1, true, {"SwitchPort1.Out0 true", "SwitchPort1.Out1 false"}, true},
        {"to 0", true, false, 0, true, {"SwitchPort1.Out0 false", "SwitchPort1.Out1 false"}, true},
        {"to 3", false, false, 3, true, {"SwitchPort1.Out0 true", "SwitchPort1.Out1 true"}, true},
        {"output 1 fails", false, false, 2, false, {"SwitchPort1.Out0 false", "SwitchPort1.Out1 true"}, false},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        TestSwitchPorts ports;
        // A stuck port's inputs do not follow its outputs, so the state set by the two updates
        // below is the one positionSet decides on.
        ports.stuck(1, true);
        auto& port = ports.port(1);
        port.positionUpdate(0, row.input1);
        port.positionUpdate(1, row.input2);
        // The inputs are packed like the requested positions: input 1 counts 1, input 2 counts 2,
        // both together give 3.
        EXPECT_EQ(port.positionGet(), (row.input1 ? 1U : 0U) + (row.input2 ? 2U : 0U));
        ports.answer(1, 0, row.output1Answers);
        LogLines logs;
        EXPECT_EQ(port.positionSet(row.positions), row.result);
        EXPECT_EQ(ports.calls(), row.calls);
        if (!row.output1Answers) {
            EXPECT_EQ(logs.texts("error"), Strings{"Output positionSet_ SwitchPort1.Out0 false failed"});
        }
    }
}

// An output without a setter is an error of its own and does not end the sequence: position 1
// tries Out0 with true and then Out1 with false, and each one logs its line.
TEST(SwitchPorts, WithoutSettersBothOutputsAreReportedNotConnected)
{
    SwitchPorts ports;
    LogLines logs;
    EXPECT_FALSE(ports.port(0).positionSet(1));
    EXPECT_EQ(logs.texts("error"), (Strings{"Output positionSet_ SwitchPort0.Out0 true -> but not connected!",
                                            "Output positionSet_ SwitchPort0.Out1 false -> but not connected!"}));

    // reset empties installed setters again.
    TestSwitchPorts recording;
    recording.reset();
    EXPECT_FALSE(recording.port(1).positionSet(2));
    // Nothing recorded means that the recording setters were really gone, not merely that they
    // answered false.
    EXPECT_TRUE(recording.calls().empty());
    recording.install();
    // Drops the lines of the refused attempt, so that only the successful one is compared.
    logs.clear();
    EXPECT_TRUE(recording.port(1).positionSet(2));
    EXPECT_EQ(logs.texts("info"), (Strings{"Output positionSet_ SwitchPort1.Out0 false",
                                           "Output positionSet_ SwitchPort1.Out1 true"}));
    // This port is not stuck, so its inputs follow the outputs: Out1 on is read back as 2.
    EXPECT_EQ(recording.port(1).positionGet(), 2U);
}

// Ports and outputs are both numbered 0 and 1. A wrong number is a programming error and throws,
// whereas an output that is not connected only logs and returns false.
TEST(SwitchPorts, NumbersOutsideTheTwoPortsAndOutputsAreOutOfRange)
{
    SwitchPorts ports;
    try {
        ports.port(2);
        FAIL() << "no exception";
    } catch (std::out_of_range const& e) {
        // This is the wording of libstdc++ for std::array::at, so the comparison depends on that
        // library; the 2 after _Nm is the number of ports.
        EXPECT_STREQ(e.what(), "array::at: __n (which is 2) >= _Nm (which is 2)");
    }
    EXPECT_THROW(ports.port(0).positionSet_(2, true), std::out_of_range);
    // The overload taking a Setter installs it instead of switching; it checks the output number
    // too, even for an empty setter.
    EXPECT_THROW(ports.port(0).positionSet_(5, SwitchPortSwitch::Setter{}), std::out_of_range);

    // An output setter's exception passes to the caller.
    ports.port(0).positionSet_(0, SwitchPortSwitch::Setter([](bool) -> bool { throw std::runtime_error("bus"); }));
    // Position 1 reaches Out0 first, and its exception is not turned into a false result.
    EXPECT_THROW(ports.port(0).positionSet(1), std::runtime_error);

    // A switch that does not belong to a SwitchPorts has no port number, which the log shows as a
    // question mark.
    SwitchPortSwitch loose;
    LogLines logs;
    loose.positionSet_(0, false);
    EXPECT_EQ(logs.texts("error"), Strings{"Output positionSet_ SwitchPort?.Out0 false -> but not connected!"});
}

// Spot checks of the values that PositionSet uses for its waiting time, for releasing the outputs
// and for reading back. A type without an entry throws, so callers must handle undefined before
// they look it up.
TEST(SwitchProperties, TheTableHoldsOneEntryPerDefinedType)
{
    auto const& radiall = switches::propertiesOf(SwitchType::N_Radiall);
    EXPECT_TRUE(radiall.readable);
    EXPECT_TRUE(radiall.impulsDriven);
    EXPECT_EQ(radiall.swTimeMs, 15U);
    EXPECT_EQ(switches::propertiesOf(SwitchType::Spinner_7div8).swTimeMs, 200U);
    EXPECT_FALSE(switches::propertiesOf(SwitchType::SMA_Drum).impulsDriven);
    EXPECT_EQ(switches::propertiesOf(SwitchType::N_Epx).swTimeMs, 1U);
    EXPECT_THROW(switches::propertiesOf(SwitchType::undefined), std::out_of_range);
    // The cast produces a value without an entry, which has to throw like undefined does.
    EXPECT_THROW(switches::propertiesOf(static_cast<SwitchType>(9)), std::out_of_range);
}

TEST(UnitSwPrtCfg, GetAllAndConfigs)
{
    TestSwPrtCfg unit("Unit2", 2);
    LogLines logs;
    auto all = unit.cfg.GetAll();
    ASSERT_EQ(all.size(), 1U);
    // Device number, unit number, configurations and error text; an empty text means success.
    EXPECT_EQ(all[0], (SwitchPortConfigGetAllResult{32, 2, {}, ""}));
    EXPECT_EQ(logs.texts("debug"),
              (Strings{"SwitchPort: GetAll Unit2.SwPrtCfg +", "SwitchPort: GetAll Unit2.SwPrtCfg -(...)"}));

    logs.clear();
    // The list is ordered by port, and the log line shows the old and the new list in full, which
    // makes an accidental swap of the two ports visible.
    unit.cfg.Configs({SwitchConfig{SwitchType::N_Radiall, SwitchUse::switcher},
                      SwitchConfig{SwitchType::SMA_Drum, SwitchUse::rfsps}});
    EXPECT_EQ(logs.texts("info"),
              Strings{"Unit2.SwPrtCfg Configs changing from '{switchType: undefined - switchUse: undefined, "
                      "switchType: undefined - switchUse: undefined}' to '{switchType: N_Radiall - switchUse: "
                      "switcher, switchType: SMA_Drum - switchUse: rfsps}'"});
    EXPECT_TRUE(unit.ports.calls().empty()) << "Configs moves no port";

    // Built with a function for the device number, and GetAll reports the 4 which that function
    // returns.
    UnitSwPrtCfg withDevice("Unit1", 1, [] { return 4U; }, unit.ports);
    EXPECT_EQ(withDevice.GetAll()[0].deviceNo, 4U);
}

// PositionSet sets the outputs and sleeps for the type's switching time. An impulse-driven type
// then has both outputs switched off, followed by a second sleep. Only a readable type has its
// inputs compared with the request, and a mismatch becomes the returned text.
TEST(UnitSwPrtCfg, PositionSetFollowsTheSwitchType)
{
    struct Row
    {
        char const* name;
        SwitchType type;
        bool stuck;
        bool output1Answers;
        Strings calls;
        std::string result;
    };
    // For N_Radiall and position 2 the sequence is Out1 on, 15 ms, both off, 15 ms; with stuck
    // inputs the position reads 0 and the result names the mismatch. SMA_Drum keeps its outputs as
    // set and is not readable, so neither the failed setter nor the stuck inputs show in the
    // result. An undefined type is refused before any output is touched.
    std::vector<Row> const rows{
        {"undefined", SwitchType::undefined, false, true, {}, "SwitchType is 'UNDEFINED'"},
        {"N_Radiall, input 2 reports",
         SwitchType::N_Radiall,
         false,
         true,
         {"SwitchPort1.Out0 false", "SwitchPort1.Out1 true", "sleep 15ms", "SwitchPort1.Out0 false",
          "SwitchPort1.Out1 false", "sleep 15ms"},
         ""},
        {"N_Radiall, no input reports",
         SwitchType::N_Radiall,
         true,
         true,
         {"SwitchPort1.Out0 false", "SwitchPort1.Out1 true", "sleep 15ms", "SwitchPort1.Out0 false",
          "SwitchPort1.Out1 false", "sleep 15ms"},
         "Current switch position (0) isn't equal to '2'"},
        {"SMA_Drum, a setter fails",
         SwitchType::SMA_Drum,
         true,
         false,
         {"SwitchPort1.Out0 false", "SwitchPort1.Out1 true", "sleep 10ms"},
         ""},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        TestSwPrtCfg unit("Unit0", 0);
        // The tested type is the second entry, because PositionSet(1, 2) below addresses port 1.
        unit.cfg.Configs({SwitchConfig{}, SwitchConfig{row.type, SwitchUse::switcher}});
        unit.ports.stuck(1, row.stuck);
        unit.ports.answer(1, 0, row.output1Answers);
        LogLines logs;
        EXPECT_EQ(unit.cfg.PositionSet(1, 2), row.result);
        EXPECT_EQ(unit.ports.calls(), row.calls);
        if (row.type == SwitchType::SMA_Drum) {
            EXPECT_EQ(logs.count("Unit0.SwPrtCfg PositionSet_ relay isn't readable"), 1U) << logs.output();
        }
        if (row.type == SwitchType::N_Radiall) {
            EXPECT_EQ(logs.count("Unit0.SwPrtCfg PositionSet_ swTypeNo='1,' swTimeMs='15', readable='true', "
                                 "impulsDriven='true'"),
                      1U)
                << logs.output();
        }
        // A failure is both returned and logged, together with the arguments of the call.
        if (!row.result.empty()) {
            EXPECT_EQ(logs.count("Unit0.SwPrtCfg PositionSet(1, 2) FAILED - " + row.result), 1U) << logs.output();
        }
    }
    TestSwPrtCfg unit("Unit0", 0);
    // A wrong port number throws instead of returning an error text.
    EXPECT_THROW(unit.cfg.PositionSet(2, 1), std::out_of_range);
}

// GetAll with an argument installs the function, GetAll without one calls it. A failure does not
// reach the caller as an exception: the result is one entry with the remote's own device 1 and
// unit 3 and the error text.
TEST(UnitSwPrtCfgReq, GetAllThroughTheInstalledFunction)
{
    UnitSwPrtCfgReq remote("Unit3", 3, 1);
    LogLines logs;
    EXPECT_EQ(remote.GetAll(),
              (std::vector<SwitchPortConfigGetAllResult>{{1, 3, {}, "DB callback function isn't adapted"}}));
    EXPECT_EQ(logs.count("SwitchPort: Unit3.SwPrtCfg (ext) Getting SwPortCfgs FAILED"), 1U) << logs.output();

    struct Row
    {
        char const* name;
        UnitSwPrtCfgReq::GetAllFunction function;
        std::string error;
    };
    // The explicit return types are needed, since a lambda that only throws would otherwise be
    // deduced to return void and would not fit the function type. An exception without a message,
    // such as the thrown int, yields the text without a suffix.
    std::vector<Row> const rows{
        {"std::exception", [] () -> std::vector<SwitchPortConfigGetAllResult> { throw std::runtime_error("boom"); },
         "Exception occurred during getting SwPortCfgs - boom"},
        {"platform exception",
         [] () -> std::vector<SwitchPortConfigGetAllResult> {
             TARVEL_THROW(tarvel::system::RuntimeError, "link down");
         },
         "Exception occurred during getting SwPortCfgs - link down"},
        {"anything else", [] () -> std::vector<SwitchPortConfigGetAllResult> { throw 7; },
         "Exception occurred during getting SwPortCfgs"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the function of the previous row, so one object can serve all rows.
        remote.GetAll(row.function);
        EXPECT_EQ(remote.GetAll(), (std::vector<SwitchPortConfigGetAllResult>{{1, 3, {}, row.error}}));
    }

    SwitchConfig const drum{SwitchType::SMA_Drum, SwitchUse::switcher};
    // The other process numbers itself differently: the first entry arrives as device 32, unit 0
    // and is returned as device 1, unit 3. Its configurations are kept, and the second entry, 5
    // and 7, passes through unchanged.
    remote.GetAll([&] {
        return std::vector<SwitchPortConfigGetAllResult>{{32, 0, {drum, {}}, ""}, {5, 7, {}, ""}};
    });
    logs.clear();
    EXPECT_EQ(remote.GetAll(),
              (std::vector<SwitchPortConfigGetAllResult>{{1, 3, {drum, {}}, ""}, {5, 7, {}, ""}}));
    EXPECT_TRUE(logs.texts("error").empty());
}

// PositionSet is overloaded in the same way, one argument to install and two to call. An empty
// string means success.
TEST(UnitSwPrtCfgReq, PositionSetThroughTheInstalledFunction)
{
    UnitSwPrtCfgReq remote("Unit3", 3, 1);
    LogLines logs;
    EXPECT_EQ(remote.PositionSet(1, 2), "DB callback function isn't adapted");
    EXPECT_EQ(logs.texts("error"),
              Strings{"SwitchPort: Unit3.SwPrtCfg (extern) Setting 'SwPort1 to Position #2' FAILED - DB callback "
                      "function isn't adapted"});

    std::vector<std::pair<unsigned, unsigned>> calls;
    remote.PositionSet([&](unsigned port, unsigned position) {
        calls.emplace_back(port, position);
        return std::string();
    });
    logs.clear();
    EXPECT_EQ(remote.PositionSet(0, 1), "");
    EXPECT_EQ(calls, (std::vector<std::pair<unsigned, unsigned>>{{0, 1}}));
    EXPECT_EQ(logs.texts("info"), Strings{"SwitchPort: Unit3.SwPrtCfg (extern) Setting 'SwPort0 to Position #1'"});

    // Unlike in GetAll, an exception of the installed function reaches the caller here, who has to
    // be ready for it.
    remote.PositionSet([](unsigned, unsigned) -> std::string { throw std::runtime_error("gone"); });
    EXPECT_THROW(remote.PositionSet(0, 1), std::runtime_error);
}

} // namespace
} // namespace businesslogic::vtx::test
