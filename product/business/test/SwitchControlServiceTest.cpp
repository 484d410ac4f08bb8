// The switch-control service: the units and switches the paths use, the
// positions of every path set when it is selected, direct settings, and
// units that are misconfigured, unresolvable or unreachable; against
// switch-unit peers (tools/swunitsim) over the test system's device.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SwitchControlDriverFixture.h"
#include "device/DeviceMasterReq.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/LogLines.h"
#include "kit/SwUnitPeer.h"
#include "kit/SystemMasterAccess.h"
#include "kit/TestSystem.h"
#include "kx/testing/Net.h"
#include "kx/testing/Wait.h"
#include "switchControl/SwitchControlService.h"
#include "switchControl/SwitchControlSwitchDriverFactory.h"

using namespace businesslogic::vtx;
using namespace businesslogic::vtx::test;
using namespace std::chrono_literals;
using kx::testing::waitUntil;
using tarvel::vop::vtx::enums::SwitchType;
using tarvel::vop::vtx::enums::SwitchUse;
using tarvel::vop::vtx::structs::SwitchControlConfig;
using tarvel::vop::vtx::structs::SwitchControlSwitchConfig;

namespace {

using Switches = std::vector<std::pair<SwitchType, SwitchUse>>;

// A unit's number is its place in the list given to Init(), and a switch's number is its place in
// switches.
SwitchControlConfig unit(std::string address, Switches const& switches)
{
    return switchUnitConfig(std::move(address), switches);
}

constexpr auto switcher = SwitchUse::switcher;

// The service over the test system's device (paths 0 and 1), with a peer
// per unit address.
class SwitchControlServiceTest : public ::testing::Test
{
protected:
    // Each peer sits behind a unique_ptr, so the returned reference holds when a later call makes
    // the vector grow.
    SwUnitPeer& peer(std::string const& address)
    {
        m_peers.push_back(std::make_unique<SwUnitPeer>());
        m_telnet->add(address, *m_peers.back());
        return *m_peers.back();
    }

    // Call it once per test: the telnet factory is moved into the service, and a second call would
    // hand over a null pointer.
    SwitchControlService& service(SwitchControlDriverOptions options = testWaits())
    {
        m_service = std::make_unique<SwitchControlService>(m_system.master().Devices(), std::move(m_ownedTelnet),
                                                           std::make_unique<SwitchControlSwitchDriverFactory>(),
                                                           std::move(options));
        return *m_service;
    }

    // Each entry is {unit, switch, position}: {0, 0, 2} asks for Pos2 on switch 0 of unit 0. The
    // old list is replaced, and the service takes in the new one with the next Init().
    void paths(unsigned path, std::vector<SwitchControlSwitchConfig> configs)
    {
        m_system.localPath(path).SwitchControlSwitchConfigsGet() = std::move(configs);
    }

    // Sets both paths, so the one selected before is switched off.
    void select(unsigned path)
    {
        for (unsigned n = 0; n < 2; ++n) {
            m_system.localPath(n).Select(n == path);
        }
    }

    // Compares Index() and not the place in Drivers(), because the drivers stand in the order in
    // which the paths name them. Needs a finished Init() and a switch that the unit has.
    ISwitchControlSwitchDriver& sw(unsigned unitNo, unsigned switchNo)
    {
        for (auto const& driver : m_service->Drivers()) {
            if (driver->Index() == unitNo) {
                return *driver->Switch(switchNo);
            }
        }
        throw std::runtime_error("no such switch");
    }

    // The service, declared last, is destroyed first, while the devices, the peers and the log
    // still exist.
    LogLines m_log;
    TestSystem m_system{{.localGroups = 2, .init = false}};
    std::unique_ptr<SwUnitsTestTelnetClientFactory> m_ownedTelnet = std::make_unique<SwUnitsTestTelnetClientFactory>();
    SwUnitsTestTelnetClientFactory* m_telnet = m_ownedTelnet.get();
    std::vector<std::unique_ptr<SwUnitPeer>> m_peers;
    std::unique_ptr<SwitchControlService> m_service;
};

std::string const serviceLine = "SwitchControlService ";

} // namespace

TEST_F(SwitchControlServiceTest, AnUndefinedSwitchOfAPathIsIgnoredAndTheRestApplied)
{
    auto& unit0 = peer("fe80::1");
    paths(0, {{0, 0, 2}, {0, 1, 1}});
    auto& svc = service();
    // False reports the ignored entry; the driver for the valid one exists all the same and is
    // used below.
    EXPECT_FALSE(svc.Init({unit("fe80::1", {{SwitchType::SMA_Radiall, switcher}})}));

    EXPECT_EQ(m_log.count(serviceLine + "_TryGetSwCtrlPortCfgs 'swCtrl0@fe80::1:sw0 = {SMA_Radiall, switcher}'"), 1U);
    EXPECT_EQ(m_log.count(serviceLine + "_TryGetSwCtrlPortCfgs 'swCtrl0@fe80::1:sw1 = {undefined, undefined}' (ignored)"),
              1U);
    EXPECT_EQ(m_log.count(serviceLine + "_TryGetSwCtrlSwAssoziations Dev0.RfPath0.SwCtl0.Sw0 = {Pos2, {fe80::1, "
                                    "SMA_Radiall, switcher}}"),
              1U);
    EXPECT_EQ(m_log.count(serviceLine + "_TryGetSwCtrlSwAssoziations Dev0.RfPath0.SwCtl0.Sw1 = {Pos1, {?.?.?.?, "
                                    "undefined, undefined}} (invalid -> ignored)"),
              1U)
        << m_log.output();
    EXPECT_EQ(m_log.count(serviceLine + "_TryCreateSwCtrlDrivers 'swCtl0 (fe80::1)' created"), 1U);
    EXPECT_EQ(m_log.count(serviceLine + "_TryAssoziateSwCtrlSwDrvsToRfPaths 'Device0:RfPath0 --> SwCtrl0.Sw0 = Pos2'"), 1U);
    ASSERT_EQ(svc.Drivers().size(), 1U);
    EXPECT_EQ(svc.Drivers()[0]->Switches().size(), 1U);

    // Init() writes outputs too, and its frames must not count among the words checked below.
    unit0.clear();
    select(0);
    EXPECT_TRUE(svc.SwitchesTryUpdate(0, 0));
    // The call only queues the position; the frames follow later.
    EXPECT_TRUE(waitUntil([&] { return outputWords(unit0.frames()).size() == 2; })) << m_log.output();
    // Pos2 is bit 1, 0x02. The Radiall switch gets it as a pulse, so a word with all bits off
    // follows.
    EXPECT_EQ(outputWords(unit0.frames()), (std::vector<unsigned>{0x000002, 0x000000}));
}

TEST_F(SwitchControlServiceTest, EachPathSetsItsOwnPositionAndAnUnselectedPathNothing)
{
    peer("fe80::1");
    paths(0, {{0, 0, 1}});
    paths(1, {{0, 0, 3}});
    auto& svc = service();
    EXPECT_TRUE(svc.Init({unit("fe80::1", {{SwitchType::SMA_Drum, switcher}})}));
    ASSERT_EQ(svc.Drivers().size(), 1U);
    ASSERT_EQ(svc.Drivers()[0]->Switches().size(), 1U);
    auto& drum = sw(0, 0);

    select(1);
    // The result is true even when there was nothing to do. That no position was added shows only
    // in the empty queue.
    EXPECT_TRUE(svc.SwitchesTryUpdate(0, 0));
    EXPECT_TRUE(drum.IsNextPositionsEmpty()) << "path 0 is not selected";
    m_log.clear();
    EXPECT_TRUE(svc.SwitchesTryUpdate(0, 1));
    // Position n is bit n - 1: Pos3 gives 1 << 2 = 0x4 and Pos1 gives 0x1.
    EXPECT_EQ(m_log.count("SwitchControlSwitchDriver _Set swCtl0:sw0 positionValue 0x4 (Pos3) added"), 1U);
    select(0);
    m_log.clear();
    EXPECT_TRUE(svc.SwitchesTryUpdate(0, 0));
    EXPECT_EQ(m_log.count("SwitchControlSwitchDriver _Set swCtl0:sw0 positionValue 0x1 (Pos1) added"), 1U);
    // Every selected path of the table, whatever the sample type: path 0's
    // position again (queued again, or refused while still queued).
    m_log.clear();
    EXPECT_TRUE(svc.SwitchesTryUpdate(true));
    auto const texts = m_log.texts();
    // Which of the two texts appears depends on how far the driver has got with its queue, so both
    // count and the sum must be one.
    auto const sets = std::count_if(texts.begin(), texts.end(), [](std::string const& text) {
        return text == "SwitchControlSwitchDriver _Set swCtl0:sw0 positionValue 0x1 (Pos1) added" ||
               text == "SwitchControlSwitchDriver _Set swCtl0:sw0 IGNORED - Requested position value (1) already "
                       "commanded";
    });
    EXPECT_EQ(sets, 1) << m_log.output();
    EXPECT_EQ(m_log.count("SwitchControlSwitchDriver _Set swCtl0:sw0 positionValue 0x4 (Pos3) added"), 0U);
}

TEST_F(SwitchControlServiceTest, ASwitchNamedTwiceByAPathKeepsItsFirstPosition)
{
    peer("fe80::1");
    paths(0, {{0, 0, 2}, {0, 0, 1}});
    auto& svc = service();
    EXPECT_FALSE(svc.Init({unit("fe80::1", {{SwitchType::SMA_Drum, switcher}})}));
    EXPECT_EQ(m_log.count(serviceLine + "_TryGetSwCtrlSwAssoziations Dev0.RfPath0.SwCtl0.Sw0 = {Pos1, {fe80::1, SMA_Drum, "
                                    "switcher}} (exist -> ignored)"),
              1U);
    auto const& associations = svc.AssociationsGet();
    ASSERT_EQ(associations.count(0), 1U);
    // The table leads from device to path to its entries, each {{unit, switch}, position}. Pos2
    // was named first and stays; Pos1 is dropped.
    EXPECT_EQ(associations.at(0).at(0),
              (std::vector<SwitchControlService::Association>{{{0, 0}, 2}}));
}

// Without drivers an update still succeeds, since no path has anything to set. A direct setting
// names a switch that must exist, so it fails and says why.
TEST_F(SwitchControlServiceTest, WithoutConfigurationsThereAreNoDrivers)
{
    paths(0, {{0, 0, 2}});
    auto& svc = service();
    EXPECT_FALSE(svc.Init({}));
    EXPECT_TRUE(svc.Drivers().empty());
    EXPECT_TRUE(svc.AssociationsGet().empty());
    std::string error;
    EXPECT_FALSE(svc.SwitchTrySet(0, 0, 1, [&](std::string const& text) { error = text; }));
    EXPECT_EQ(error, "no. of 'SwitchControls' is EMPTY");
    EXPECT_TRUE(svc.SwitchesTryUpdate(0, 0));
}

TEST_F(SwitchControlServiceTest, DirectSettingsFindUnitsAndSwitchesByNumber)
{
    // Path 0 names unit 1 and path 1 unit 0: the drivers come in that order.
    auto& unit0 = peer("fe80::10");
    auto& unit1 = peer("fe80::11");
    paths(0, {{1, 0, 1}});
    paths(1, {{0, 0, 1}, {0, 2, 4}});
    auto& svc = service();
    // The empty middle entry keeps the N_Drum at number 2.
    Switches const drums{{SwitchType::SMA_Drum, switcher}, {}, {SwitchType::N_Drum, SwitchUse::rfsps}};
    EXPECT_TRUE(svc.Init({unit("fe80::10", drums), unit("fe80::11", drums)}));
    ASSERT_EQ(svc.Drivers().size(), 2U);
    EXPECT_EQ(svc.Drivers()[0]->Index(), 1U);
    EXPECT_EQ(svc.Drivers()[1]->Index(), 0U);

    unit0.clear();
    unit1.clear();
    m_log.clear();
    // A direct setting goes by unit and switch, with no path given, and finds unit 0 though its
    // driver stands second. The error callback may be null.
    EXPECT_TRUE(svc.SwitchTrySet(0, 0, 2, nullptr));
    EXPECT_TRUE(waitUntil([&] { return unit0.state().word == 0x02U; }));
    EXPECT_EQ(m_log.count(serviceLine + "SwitchTrySet  noOfSwCtrlDrvs='2'"), 1U) << m_log.output();
    EXPECT_EQ(m_log.count(serviceLine + "SwitchTrySet errorMessage =''"), 1U);
    EXPECT_TRUE(svc.SwitchTrySet(0, 2, 6, nullptr));
    // Switch 2's bits start at bit 12 of the word and Pos6 is 0x20, so the word is 0x20000. The
    // comparison is exact: switch 0's 0x02 must be gone.
    EXPECT_TRUE(waitUntil([&] { return unit0.state().word == 0x20U << 12; }));
    EXPECT_TRUE(outputWords(unit1.frames()).empty()) << "unit 1 is not moved";

    struct Row
    {
        unsigned unitNo, switchNo, position;
        std::string error;
    };
    // Unit 1 allows only 0...0, although its configuration lists a switch 2, because path 0 uses
    // just its switch 0. Unit 0 is used with switches 0 and 2, so 1 lies in range but is a gap.
    std::vector<Row> const rows{
        {3, 0, 1, "parameter 'switchControlNo' (3) is out of range 0...1"},
        {2, 0, 1, "parameter 'switchControlNo' (2) is out of range 0...1"},
        {1, 2, 1, "parameter 'switchNo' (2) is out of range 0...0"},
        {0, 1, 1, "parameter 'switchNo' (1) isn't configured"},
        {0, 0, 7, "parameter 'switchPosition' (7) isn't valid for 'swCtl0:sw0 (SMA_Drum,switcher)'"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.error);
        std::vector<std::string> errors;
        EXPECT_FALSE(svc.SwitchTrySet(row.unitNo, row.switchNo, row.position,
                                      [&](std::string const& text) { errors.push_back(text); }));
        EXPECT_EQ(errors, std::vector<std::string>{row.error});
        // The same failure without a callback: the result must not depend on one being there.
        EXPECT_FALSE(svc.SwitchTrySet(row.unitNo, row.switchNo, row.position, nullptr));
    }
}

TEST_F(SwitchControlServiceTest, AUnitWhoseAddressDoesNotResolveIsLeftOutAndTheOthersWork)
{
    auto& unit0 = peer("fe80::1");
    paths(0, {{0, 0, 1}, {1, 0, 1}});
    auto& svc = service();
    Switches const drum{{SwitchType::SMA_Drum, switcher}};
    // Names under invalid are reserved never to resolve, so the outcome doesn't hang on the
    // network. Init() returns false, yet unit 0 keeps its driver.
    EXPECT_FALSE(svc.Init({unit("fe80::1", drum), unit("no-such-host.invalid", drum)}));
    auto const errors = m_log.texts("error");
    ASSERT_EQ(errors.size(), 1U) << m_log.output();
    EXPECT_TRUE(errors[0].starts_with(serviceLine + "_TryCreateSwCtrlDrivers FAILED - 'swCtl1 (no-such-host.invalid)' "
                                                "resolve"))
        << errors[0];
    ASSERT_EQ(svc.Drivers().size(), 1U);
    // Unit 1's entry is left out of the table together with its driver, so updates of the path
    // concern unit 0 alone.
    EXPECT_EQ(svc.AssociationsGet().at(0).at(0), (std::vector<SwitchControlService::Association>{{{0, 0}, 1}}));

    select(0);
    EXPECT_TRUE(svc.SwitchesTryUpdate(0, 0));
    EXPECT_TRUE(waitUntil([&] { return unit0.state().word == 0x01U; }));
}

TEST_F(SwitchControlServiceTest, AnUnreachableUnitCostsItsStartButNeitherTheResultNorTheOtherUnit)
{
    auto& unit0 = peer("fe80::1");
    // Nothing listens there: the unit's link gives up, every exchange times
    // out.
    m_telnet->add("fe80::2", kx::testing::freeTcpPort(), kx::testing::freeTcpPort());
    paths(0, {{0, 0, 1}, {1, 0, 1}});
    // Each failed exchange uses up its wait, and there are 30 of them, so the waits are kept
    // short.
    auto& svc = service(shortAnswerWaits());
    Switches const drum{{SwitchType::SMA_Drum, switcher}};
    // Unlike a unit whose address doesn't resolve, one that doesn't answer still gets a driver,
    // and Init() returns true.
    EXPECT_TRUE(svc.Init({unit("fe80::1", drum), unit("fe80::2", drum)}));
    // The two expander set-ups and the cycle of the Pos0 pattern (two
    // writes, the read-back's four exchanges, the contacts' two), three
    // tries each.
    auto const unreachable = [&](std::string const& what) {
        // Empty braces in the text mean that no byte came in, as opposed to a refusal. With an
        // empty what, the failures of every swCtl1 exchange are counted.
        auto const texts = m_log.texts("error");
        return std::count_if(texts.begin(), texts.end(), [&](std::string const& text) {
            return text.starts_with("SwitchControlDriver _MessageWrite swCtl1 " + what) &&
                   text.ends_with("FAILED - Answer ({}) wasn't 'ACK'.");
        });
    };
    // Three exchanges write to Expander1, each tried three times.
    EXPECT_EQ(unreachable("Expander1 (write)"), 3 + 3 + 3) << m_log.output();
    EXPECT_EQ(unreachable("Expander2.Port1 (read)"), 3);
    // 2 set-ups + 2 writes + 4 read-back exchanges + 2 for the contacts make 10; with three tries
    // each that is 30 lines.
    EXPECT_EQ(unreachable(""), 10 * 3);
    EXPECT_EQ(m_log.count("SwitchControlDriver Init swCtl1 DONE"), 1U);

    select(0);
    unit0.clear();
    EXPECT_TRUE(svc.SwitchesTryUpdate(0, 0));
    EXPECT_TRUE(waitUntil([&] { return unit0.state().word == 0x01U; }));
    auto const start = std::chrono::steady_clock::now();
    m_service.reset();
    // Destruction must not sit out the tries of the unreachable unit. svc must not be used after
    // the reset.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(SwitchControlServiceTest, ASecondInitClosesTheOldLinksAndBuildsTheNewDrivers)
{
    auto& unit0 = peer("fe80::1");
    auto& unit1 = peer("fe80::2");
    paths(0, {{0, 0, 1}});
    auto& svc = service();
    Switches const drum{{SwitchType::SMA_Drum, switcher}};
    EXPECT_TRUE(svc.Init({unit("fe80::1", drum)}));
    EXPECT_EQ(unit0.command("CONNS"), "1 1");

    paths(0, {{1, 0, 2}});
    // Unit 0 is still configured, but no path names it now, so it gets no driver: drivers exist
    // only for units in use.
    EXPECT_TRUE(svc.Init({unit("fe80::1", drum), unit("fe80::2", drum)}));
    ASSERT_EQ(svc.Drivers().size(), 1U);
    EXPECT_EQ(svc.Drivers()[0]->Index(), 1U);
    // The old unit's peer sees its connections end.
    EXPECT_TRUE(waitUntil([&] { return unit0.command("OPEN") == "0 0"; })) << unit0.command("OPEN");
    EXPECT_EQ(unit1.command("CONNS"), "1 1");
    select(0);
    EXPECT_TRUE(svc.SwitchesTryUpdate(0, 0));
    EXPECT_TRUE(waitUntil([&] { return unit1.state().word == 0x02U; }));
}

// The service has to look at the master's device list itself and not at a copy taken when it was
// built: a remote device added later must be found, and a null entry passed over both in Init()
// and in updates.
TEST_F(SwitchControlServiceTest, SeesRepresentativesAddedAfterItAndSkipsNullEntries)
{
    auto& unit0 = peer("fe80::1");
    auto& svc = service();
    // Both come after the service was built over the list.
    SystemMasterAccess::addNullDevice(m_system.master());
    auto& remote = m_system.addRemote(3, 1);
    IDeviceRfPathBase* const remotePath = remote.PathsBase().get(0);
    ASSERT_NE(remotePath, nullptr);
    remotePath->SwitchControlSwitchConfigsGet() = {{0, 0, 2}};
    EXPECT_TRUE(svc.Init({unit("fe80::1", {{SwitchType::SMA_Drum, switcher}})}));
    EXPECT_EQ(m_log.count(serviceLine + "_TryAssoziateSwCtrlSwDrvsToRfPaths 'Device3:RfPath0 --> SwCtrl0.Sw0 = Pos2'"),
              1U);
    EXPECT_EQ(m_log.count(serviceLine + "_TryGetSwCtrlSwAssoziations device skipped (nullptr)"), 1U);

    // select() covers the two local paths only.
    remotePath->Select(true);
    m_log.clear();
    EXPECT_TRUE(svc.SwitchesTryUpdate(3, 0));
    EXPECT_TRUE(waitUntil([&] { return unit0.state().word == 0x02U; }));
    // The search for device 3 passes the null entry, which was added before it, once.
    EXPECT_EQ(m_log.count(serviceLine + "Device_ SKIPPED - device is nullptr"), 1U) << m_log.output();
    // A device the table does not name is not looked for.
    EXPECT_TRUE(svc.SwitchesTryUpdate(4, 0));
    // Still one: device 4 isn't in the table, so the update returns true without searching the
    // list.
    EXPECT_EQ(m_log.count(serviceLine + "Device_ SKIPPED - device is nullptr"), 1U);
}
