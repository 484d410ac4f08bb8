// The unit's switch ports on the rig's in-process simulator: a position set
// of the unit's switch-port configuration goes out as swSetGPIO commands in
// break-before-make order, and the driver's reported position comes back
// to the port; on a latching RF switch the position stays after the pulse.

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/switchport/SwitchPorts.h"
#include "kit/LogLines.h"
#include "kxaddressmaps/AddressMaps.h"
#include "kxmbsim/Engine.h"
#include "rig/AcbBinding.h"
#include "rig/UnitRig.h"
#include "unit/switchPort/SwitchPorts.h"
#include "unit/switchPort/UnitSwPrtCfg.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::SwitchType;
using tarvel::vop::vtx::enums::SwitchUse;
using tarvel::vop::vtx::structs::SwitchConfig;
using Strings = std::vector<std::string>;

class SwitchPortOnTheRig : public ::testing::Test
{
protected:
    // Takes the options so that a derived fixture can choose another scenario before the rig is
    // built.
    explicit SwitchPortOnTheRig(UnitRigOptions options = {}) : rig(std::move(options)) {}

    void SetUp() override
    {
        ASSERT_TRUE(rig.start());
        rig.sleep(40ms);
        // Start-up has its own calls and commands. Clearing the trace and noting the log's length
        // leaves the tests with just what they cause themselves.
        rig.trace().clear();
        m_commandsSeen = rig.engine().commandLog().size();
    }

    /// The swSetGPIO commands since the last call: "<port> <output> <state>".
    Strings swSetGpio()
    {
        auto const log = rig.engine().commandLog();
        Strings texts;
        for (std::size_t i = m_commandsSeen; i < log.size(); ++i) {
            // Other commands are passed over but still counted as seen, because the mark moves to
            // the end of the whole log.
            if (log[i].number == kxaddressmaps::command::swSetGPIO) {
                std::string text;
                for (auto const& arg : log[i].args) {
                    text += (text.empty() ? "" : " ") + arg;
                }
                texts.push_back(text);
            }
        }
        m_commandsSeen = log.size();
        return texts;
    }

    /// The driver's calls made by the ports' setters.
    std::vector<TracedCall> setters() { return rig.trace().calls(); }

    LogLines logs;
    UnitRig rig;

private:
    // A position in the command log, not a command's index, so it relies on the log only growing.
    std::size_t m_commandsSeen = 0;
};

TEST_F(SwitchPortOnTheRig, ADrumSwitchKeepsItsOutputsAndTheDriverReportsThePosition)
{
    // The drum switch sits on port 0; port 1 keeps a default configuration.
    rig.swPrtCfg().Configs({SwitchConfig{SwitchType::SMA_Drum, SwitchUse::switcher}, SwitchConfig{}});
    EXPECT_EQ(rig.swPrtCfg().PositionSet(0, 1), "");
    // Two calls and no release afterwards: the outputs stay as set, so the position can still be
    // read after the long sleep below.
    EXPECT_EQ(setters(), (std::vector<TracedCall>{{"setPosE1(0)", "true", "true"}, {"setPosE2(0)", "false", "true"}}));
    EXPECT_EQ(swSetGpio(), (Strings{"0 0 1", "0 1 0"}));
    rig.sleep(600ms);
    EXPECT_TRUE(rig.hardware().switchPorts().port(0).posSigIn(0).value());
    EXPECT_FALSE(rig.hardware().switchPorts().port(0).posSigIn(1).value());
    EXPECT_EQ(rig.switchPorts().port(0).positionGet(), 1U);
}

TEST_F(SwitchPortOnTheRig, APulsedSwitchOnAMirroredPortReportsNoPositionAfterThePulse)
{
    rig.swPrtCfg().Configs({SwitchConfig{}, SwitchConfig{SwitchType::N_Radiall, SwitchUse::switcher}});
    // The port reports the outputs as they are, so once the pulse is over it reads 0, and
    // PositionSet answers with a message instead of the empty string that means success.
    EXPECT_EQ(rig.swPrtCfg().PositionSet(1, 2), "Current switch position (0) isn't equal to '2'");
    // The first pair of calls starts the pulse for position 2, the second pair takes both outputs
    // back to false.
    EXPECT_EQ(setters(), (std::vector<TracedCall>{{"setPosE1(1)", "false", "true"},
                                                  {"setPosE2(1)", "true", "true"},
                                                  {"setPosE1(1)", "false", "true"},
                                                  {"setPosE2(1)", "false", "true"}}));
    EXPECT_EQ(swSetGpio(), (Strings{"1 0 0", "1 1 1", "1 0 0", "1 1 0"}));
}

TEST_F(SwitchPortOnTheRig, AFaultyOutputIsReportedAndTheOtherStillCommanded)
{
    rig.faults().set("SwitchPort0.Out0", BindingFaults::Kind::answerFalse);
    // One failed output makes the whole answer false, yet the second output is still commanded.
    EXPECT_FALSE(rig.switchPorts().port(0).positionSet(2));
    EXPECT_EQ(setters(), (std::vector<TracedCall>{{"setPosE1(0)", "false", "false"}, {"setPosE2(0)", "true", "true"}}));
    // The faulty call is answered before it reaches the driver: there is no "0 0 0" command on the
    // simulator, only the one for output 1.
    EXPECT_EQ(swSetGpio(), (Strings{"0 1 1"}));
}

/// Port 0 drives a latching RF switch, port 1 stays mirrored.
UnitRigOptions latchingPort0()
{
    // A private copy of the scenario, so the change to the plant text stays with this rig.
    auto scenario = std::make_shared<kxmbsim::Scenario>(rigScenario("unit-cde"));
    std::string& plant = scenario->plant.value();
    std::string const options = R"("options":{)";
    auto const at = plant.find(options);
    // Without this check a scenario lacking the options object would go unnoticed until insert was
    // called with a meaningless position.
    if (at == std::string::npos) {
        throw std::logic_error("the scenario's plant has no options: " + plant);
    }
    // Goes in right behind the opening brace and ends with a comma, so the options object must
    // already hold at least one other entry for the text to stay valid JSON.
    plant.insert(at + options.size(), R"("switchPorts":["latching","mirrored"],)");
    UnitRigOptions rigOptions;
    rigOptions.scenario = scenario;
    return rigOptions;
}

class SwitchPortOnALatchingSwitch : public SwitchPortOnTheRig
{
protected:
    SwitchPortOnALatchingSwitch() : SwitchPortOnTheRig(latchingPort0()) {}
};

TEST_F(SwitchPortOnALatchingSwitch, APulsedSwitchKeepsThePositionAfterThePulse)
{
    rig.swPrtCfg().Configs({SwitchConfig{SwitchType::N_Radiall, SwitchUse::switcher}, SwitchConfig{}});
    // The same pulse as on the mirrored port gives an empty answer here, because the latching
    // switch still reports position 2 after both outputs have gone back to false.
    EXPECT_EQ(rig.swPrtCfg().PositionSet(0, 2), "");
    EXPECT_EQ(setters(), (std::vector<TracedCall>{{"setPosE1(0)", "false", "true"},
                                                  {"setPosE2(0)", "true", "true"},
                                                  {"setPosE1(0)", "false", "true"},
                                                  {"setPosE2(0)", "false", "true"}}));
    EXPECT_EQ(swSetGpio(), (Strings{"0 0 0", "0 1 1", "0 0 0", "0 1 0"}));
    // Input 0 stands for position 1 and input 1 for position 2, so false and true together read as
    // 2.
    EXPECT_FALSE(rig.hardware().switchPorts().port(0).posSigIn(0).value());
    EXPECT_TRUE(rig.hardware().switchPorts().port(0).posSigIn(1).value());
    EXPECT_EQ(rig.switchPorts().port(0).positionGet(), 2U);

    // The other output's pulse moves it back; the mirrored port saw nothing.
    EXPECT_EQ(rig.swPrtCfg().PositionSet(0, 1), "");
    EXPECT_EQ(rig.switchPorts().port(0).positionGet(), 1U);
    EXPECT_EQ(rig.switchPorts().port(1).positionGet(), 0U);
}

} // namespace
} // namespace businesslogic::vtx::test
