// The FG scenario of the simulator against the product type table: the
// hardware driver, built by its factory on the simulator process, reads
// the unit type from the ACB and finds exactly the boards of that type.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"
#include "config/ConfigChecker.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/Env.h"
#include "kx/testing/SandboxRoot.h"
#include "kxsharedmemory/PlatformCreator.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;

// Runs the simulator as a child process in its own sandbox, connects the real hardware driver to
// it and checks the boards found against the type read from the unit. The order is fixed: the
// start-up text must have arrived before the interrupt value can be taken from it, and that value
// must be in the environment before the driver is created. scenarioFile() looks below
// KX_BINARY_DIR, or below the working directory if the variable is unset or empty.
std::string scenarioFile(std::string const& name)
{
    const char* build = std::getenv("KX_BINARY_DIR");
    return std::string(build != nullptr && *build != '\0' ? build : ".") + "/tools/mbsim/scenarios/" + name;
}

/// The value of NAME=value in the simulator's start-up text.
std::string printedValue(std::string const& text, std::string const& name)
{
    // Takes the first match anywhere in the text, not just at the start of a line. An absent name
    // gives an empty string, which the caller has to test for.
    const auto at = text.find(name + "=");
    if (at == std::string::npos) {
        return {};
    }
    const auto begin = at + name.size() + 1;
    // For "A=17\nB=2" and the name A, begin is 2 and the newline is at 4, so two characters are
    // taken. Without a newline the count becomes huge and substr stops at the end of the text.
    return text.substr(begin, text.find('\n', begin) - begin);
}

std::vector<std::string> findingsOf(hw::PresentBoards const& present, TypeUnit type, std::vector<bool>& results)
{
    std::vector<std::string> findings;
    const ConfigChecker checker(present, [&](lgb::code::Code const&, hw::BusModule const& slot, char const* word,
                                             std::string const& text) {
        std::ostringstream line;
        line << word << slot << " " << text;
        findings.push_back(line.str());
    });
    const Config::Hw hw = Config::GetHwUnit(type);
    // A braced list is evaluated from left to right, so verdicts and findings both come in the
    // order detectors, amplifiers, supplies.
    results = {checker.checkHwPds(hw.pds), checker.checkHwAmps(hw.amps), checker.checkHwPabs(hw.pabs)};
    return findings;
}

TEST(ConfigCheckerOnTheSimulator, TheFgUnitCarriesExactlyTheBoardsOfTheTypeItsAcbStores)
{
    kx::testing::SandboxRoot root;
    kx::testing::ChildProcess sim({kx::testing::ChildProcess::builtProgram("mbsim"), "--root", root.path(),
                                   "--scenario", scenarioFile("unit-fg.json"), "--control",
                                   root.inside("/run/mbsim.ctl")});
    // Fatal on failure, because nothing after it can work without the simulator; its output is
    // attached to show why.
    ASSERT_TRUE(sim.waitForOutput("control socket", 20s)) << sim.stdoutText() << sim.stderrText();
    const std::string irq = printedValue(sim.stdoutText(), kxsharedmemory::kSimIrqEnv);
    ASSERT_FALSE(irq.empty()) << sim.stdoutText();
    kx::testing::ScopedEnv irqEnv(kxsharedmemory::kSimIrqEnv, irq);

    {
        // The inner block destroys the driver while the simulator is still running, before the
        // signal below ends it.
        std::unique_ptr<hw::IHardware> hardware = hw::HardwareFactory().create();
        ASSERT_TRUE(hardware->init());
        const TypeUnit type = hardware->acb().tp().unitConf().type.value();
        EXPECT_EQ(type, TypeUnit::VTA930FG50);

        std::vector<bool> results;
        EXPECT_EQ(findingsOf(hardware->present(), type, results), std::vector<std::string>{});
        EXPECT_EQ(results, (std::vector<bool>{true, true, true}));

        // The same boards do not make a unit with two main amplifiers.
        EXPECT_FALSE(findingsOf(hardware->present(), TypeUnit::VTA930FG100, results).empty());
        // Each of the three board groups differs from the larger type, so no verdict may stay
        // true.
        EXPECT_EQ(results, (std::vector<bool>{false, false, false}));
    }
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.waitExit(), 0) << sim.stderrText();
}

} // namespace
} // namespace businesslogic::vtx::test
