// The system master and the external switch units: the selected path's
// switches follow group selection and sample type, direct settings with
// their log lines, and a start that goes on past a unit that does not
// resolve or does not answer; against switch-unit peers (tools/swunitsim).

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SwitchControlDriverFixture.h"
#include "device/paths/IDeviceRfPath.h"
#include "kit/LogLines.h"
#include "kit/SwUnitPeer.h"
#include "kit/SystemMasterAccess.h"
#include "kit/TestSystem.h"
#include "kx/testing/Net.h"
#include "kx/testing/Wait.h"

using namespace businesslogic::vtx;
using namespace businesslogic::vtx::test;
using namespace std::chrono_literals;
using kx::testing::waitUntil;
using tarvel::vop::vtx::enums::RfSampleTypeSetting;
using tarvel::vop::vtx::enums::SwitchType;
using tarvel::vop::vtx::enums::SwitchUse;
using tarvel::vop::vtx::structs::SwitchControlConfig;

namespace {

SwitchControlConfig drumUnit(std::string address)
{
    return switchUnitConfig(std::move(address), {{SwitchType::SMA_Drum, SwitchUse::switcher}});
}

// A system of one device with two groups (group n: path n) whose paths use
// switch 0 of unit 0, at Pos1 and Pos2; started up to RF off.
struct SwitchSystem
{
    explicit SwitchSystem(std::vector<SwitchControlConfig> const& units,
                          SwitchControlDriverOptions options = testWaits())
    {
        auto owned = std::make_unique<SwUnitsTestTelnetClientFactory>();
        telnet = owned.get();
        telnet->add("fe80::1", unit0);
        SystemMasterAccess::switchControlService(system.master(), std::move(owned), std::move(options));
        system.localPath(0).SwitchControlSwitchConfigsGet() = {{0, 0, 1}, {1, 0, 1}};
        system.localPath(1).SwitchControlSwitchConfigsGet() = {{0, 0, 2}};
        system.master().SwitchControlConfigs(units);
    }

    void start()
    {
        system.master().Init();
        system.master().InitRfOn(false);
    }

    SwUnitPeer unit0;
    TestSystem system{{.localGroups = 2, .init = false}};
    SwUnitsTestTelnetClientFactory* telnet = nullptr;
};

} // namespace

TEST(SystemMasterSwitchControl, TheSelectedPathsSwitchesFollowGroupSelectionAndSampleType)
{
    LogLines log;
    SwitchSystem test({drumUnit("fe80::1")});
    test.start();
    // The stored selection, group 0, applied at the start.
    EXPECT_TRUE(waitUntil([&] { return test.unit0.state().word == 0x01U; })) << log.output();

    ASSERT_TRUE(test.system.master().SelectRfPathGroup(1));
    EXPECT_TRUE(waitUntil([&] { return test.unit0.state().word == 0x02U; }));

    // The sample type applies the selected path's positions again.
    ASSERT_TRUE(waitUntil([&] {
        return log.count("SwitchControlDriver _SwitchesUpdate swCtl0 updating expander(s) with (0x2) - DONE") == 1;
    }));
    test.unit0.clear();
    test.system.master().SetRfSampleType(RfSampleTypeSetting::reflected);
    EXPECT_TRUE(waitUntil([&] { return outputWords(test.unit0.frames()) == std::vector<unsigned>{0x02}; }))
        << log.output();
}

TEST(SystemMasterSwitchControl, ADirectSettingAnswersItsErrorTextOrNothing)
{
    LogLines log;
    SwitchSystem test({drumUnit("fe80::1")});
    test.start();
    log.clear();
    EXPECT_EQ(test.system.master().SwitchControlSwitchSet(0, 0, 3), "");
    EXPECT_EQ(log.texts("info").front(), "SwitchControl: SwitchControlSwitchSet +(0, 0, 3)");
    EXPECT_EQ(log.count("SwitchControl: SwitchControlSwitchSet -"), 1U);
    EXPECT_TRUE(waitUntil([&] { return test.unit0.state().word == 0x04U; }));

    std::string const error = "parameter 'switchControlNo' (5) is out of range 0...0";
    EXPECT_EQ(test.system.master().SwitchControlSwitchSet(5, 0, 1), error);
    EXPECT_EQ(log.texts("error"), std::vector<std::string>{"SwitchControl: SwitchControlSwitchSet -(" + error + ")"});
}

TEST(SystemMasterSwitchControl, TheStartGoesOnPastAUnitWhoseAddressDoesNotResolve)
{
    LogLines log;
    SwitchSystem test({drumUnit("fe80::1"), drumUnit("no-such-host.invalid")});
    EXPECT_NO_THROW(test.start());
    auto const errors = log.texts("error");
    ASSERT_EQ(errors.size(), 1U) << log.output();
    EXPECT_TRUE(errors[0].starts_with(
        "SwitchControlService _TryCreateSwCtrlDrivers FAILED - 'swCtl1 (no-such-host.invalid)' resolve"));
    EXPECT_TRUE(waitUntil([&] { return test.unit0.state().word == 0x01U; }));
}

TEST(SystemMasterSwitchControl, AnUnreachableUnitDelaysTheStartOnceAndTheSystemStillGoesAtOnce)
{
    LogLines log;
    auto system = std::make_unique<SwitchSystem>(
        std::vector<SwitchControlConfig>{drumUnit("fe80::1"), drumUnit("fe80::2")}, shortAnswerWaits());
    system->telnet->add("fe80::2", kx::testing::freeTcpPort(), kx::testing::freeTcpPort());
    auto const started = std::chrono::steady_clock::now();
    system->start();
    // Its expander set-up and one cycle: ten exchanges of three 300 ms tries.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 9s);
    EXPECT_EQ(log.count("SwitchControlDriver Init swCtl1 DONE"), 1U);
    EXPECT_EQ(log.count("SwitchControlDriver _MessageWrite swCtl1 FAILED - repetition #2"), 10U) << log.output();
    EXPECT_TRUE(waitUntil([&] { return system->unit0.state().word == 0x01U; }));

    auto const start = std::chrono::steady_clock::now();
    system.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}
