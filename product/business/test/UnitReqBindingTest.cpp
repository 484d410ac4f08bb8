// Representatives of other units bound directly to units of the same
// process: what each bound operation reaches, and a device of three units
// whose device master holds bound representatives of units 1 and 2 while
// the device layer switches RF.

#include "kit/UnitReqBinding.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvelVop/converter/common/Tristate.h"
#include "device/paths/IDeviceRfPath.h"
#include "kit/LogLines.h"
#include "kit/TestDevice.h"
#include "kit/TestUnit.h"
#include "kit/TestUnitHw.h"
#include "kit/TestUnitReq.h"
#include "kx/testing/Wait.h"
#include "unit/IUnitBiasCurrentCal.h"
#include "unit/UnitReq.h"
#include "unit/hw/AmpsOld.h"

namespace businesslogic::vtx::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tarvel::vop::common::Tristate;
using tarvel::vop::vtx::enums::OperatingClass;
using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::PdType;
using tarvel::vop::vtx::enums::TypeUnit;

// Units 0, 1 and 2 exist in a device of this type, so it serves both for single representatives of
// unit 1 or 2 and for the whole device of the fixture below.
constexpr TypeUnit ThreeUnitCde = TypeUnit::VTA930CDE400;

// A unit of its own with recording parts, standing for the unit of another
// process.
struct OwnUnit
{
    // attachTo links the unit and its hardware to the recording parts. It runs in the constructor
    // body, when the three members are already built.
    OwnUnit(UnitCallLog& log, unsigned index) : unit(index), parts(log, index)
    {
        parts.attachTo(unit, hw);
    }

    // The declaration order matters: parts is built last and destroyed first, so the unit and the
    // hardware outlive the parts that were attached to them.
    TestUnit unit;
    TestUnitHw hw;
    TestUnitParts parts;
};

TEST(UnitReqBinding, EveryOperationOfTheRepresentativeReachesTheUnit)
{
    UnitCallLog log;
    OwnUnit own(log, 2);
    // The representative of unit 2 has a detector at {0, 0}, so the bound unit gets one at the
    // same slot, and gets it before the binding is made.
    own.parts.pds.add({0, 0}, PdType::cdeInternal);
    // Both probe reads answer this one value, so the numbers alone cannot tell forward from
    // reflected. The recorded call names further down do.
    own.unit.setProbeMv(12.5);
    UnitReq req(2, 0, ThreeUnitCde);
    // Declared last and therefore destroyed first, while the representative and the unit it
    // connects are still alive.
    UnitReqBinding binding(req, own.unit);

    UnitRfOperateBase& rf = req.RfOperateOld();
    EXPECT_TRUE(rf.RfOnPowerSupplies({{0, 895}}));
    EXPECT_TRUE(rf.RfOnMainAmps(OperatingClass::AB, OutputMode::Power, {}, {}));
    EXPECT_TRUE(rf.RfOnPreAmps({}));
    EXPECT_TRUE(rf.RfOffPreAmps());
    EXPECT_TRUE(rf.RfOffMainAmps());
    EXPECT_TRUE(rf.RfOffPowerSupplies());
    IUnitBiasCurrentCal& cal = req.BiasCurrCal();
    // Bus and value differ from those of the RF call, {1, 437} against {0, 895}, so the logged
    // arguments show which list arrived where.
    EXPECT_TRUE(cal.preparePowerSupplies({{1, 437}}));
    EXPECT_TRUE(cal.prepareMainAmps());
    EXPECT_TRUE(cal.execute());
    EXPECT_TRUE(cal.finishMainAmps());
    EXPECT_TRUE(cal.finishPowerSupplies());
    // The exact list checks three things at once: each operation arrived, it arrived once, and it
    // kept the order of the calls above.
    EXPECT_EQ(log.operations(2),
              (std::vector<std::string>{"RfOnPowerSupplies", "RfOnMainAmps", "RfOnPreAmps", "RfOffPreAmps",
                                        "RfOffMainAmps", "RfOffPowerSupplies", "preparePowerSupplies",
                                        "prepareMainAmps", "execute", "finishMainAmps", "finishPowerSupplies"}));
    // A bus and its potentiometer value are logged as bus:value, so {0, 895} reads "0:895".
    EXPECT_EQ(log.callsOf("RfOnPowerSupplies").at(0).arguments, "0:895");
    EXPECT_EQ(log.callsOf("preparePowerSupplies").at(0).arguments, "1:437");

    EXPECT_EQ(req.pdFwdProbeMvGet({0, 0}), 12.5);
    EXPECT_EQ(req.pdRflProbeMvGet({0, 0}), 12.5);
    // The values 11 to 15 are all different. Two crossed operations would pair a name with the
    // wrong number, for example potiVoltPreDrv(1.0, 13).
    EXPECT_TRUE(req.potiFwdOffset({0, 0}, 11));
    EXPECT_TRUE(req.potiRflOffset({0, 0}, 12));
    EXPECT_TRUE(req.potiCurrDrain({1, 0}, 13));
    EXPECT_TRUE(req.potiVoltPreDrv({1, 0}, 14));
    EXPECT_TRUE(req.potiThrCntrl({1, 0}, 15));
    EXPECT_TRUE(req.potiPs(1, 640));
    // Nothing comes back from this call, so the entry in the unit's call list is the evidence that
    // it arrived.
    req.ActivateMuteReady(true);
    EXPECT_EQ(own.unit.calls(),
              (std::vector<std::string>{"pdFwdProbeMvGet(0.0)", "pdRflProbeMvGet(0.0)", "potiFwdOffset(0.0, 11)",
                                        "potiRflOffset(0.0, 12)", "potiCurrDrain(1.0, 13)",
                                        "potiVoltPreDrv(1.0, 14)", "potiThrCntrl(1.0, 15)", "potiPs(1, 640)",
                                        "ActivateMuteReady(true)"}));
    // The answers so far were true, which a constant would also give. A refusal shows that the
    // result really comes from the unit.
    own.unit.setPotiAnswer(false);
    EXPECT_FALSE(req.potiPs(1, 640)) << "the unit's answer";

    EXPECT_EQ(req.SwPrtCfg().GetAll().size(), own.parts.swPrtCfg.cfg.GetAll().size());
}

TEST(UnitReqBinding, TheDetectorRepresentativeShowsTheUnitsDetectorAndSetsItsPotentiometers)
{
    UnitCallLog log;
    OwnUnit own(log, 2);
    TestPd& pd = own.parts.pds.add({0, 0}, PdType::cdeInternal);
    // Set before the binding is made, so the first check below can be met only by a reading taken
    // over at binding. The first argument shows up as vl.dBm.
    pd.setPowers(40.0, 10.0);
    UnitReq req(2, 0, ThreeUnitCde);
    UnitReqBinding binding(req, own.unit);
    // This is the representative's own detector object, not pd. Readings travel from pd to it,
    // potentiometer writes travel the other way.
    IPd* standIn = req.pds().get(hw::BusModule{0, 0});
    ASSERT_NE(standIn, nullptr);

    ASSERT_TRUE(standIn->probes().value().has_value()) << "the reading there at binding";
    EXPECT_EQ(standIn->probes().value()->vl.dBm, 40.0);
    // Nothing refreshes the representative between this change and the next read, so 41.5 has to
    // get there through the binding itself.
    pd.setPowers(41.5, 10.0);
    EXPECT_EQ(standIn->probes().value()->vl.dBm, 41.5) << "and every change";
    EXPECT_TRUE(standIn->potiFwd(300));
    EXPECT_TRUE(standIn->potiRfl(301));
    // The leading 2 is the unit index. The list is exact, so changing and reading the powers must
    // leave no entries of their own.
    EXPECT_THAT(log.texts(), ElementsAre("2 potiFwd(0.0, 300)", "2 potiRfl(0.0, 301)"));
}

TEST(UnitReqBinding, InterlockAndStatesFollowTheUnit)
{
    UnitCallLog log;
    OwnUnit own(log, 1);
    // Interlock and sum state get a value before the binding, hwConfigValid does not. That covers
    // both the take-over of existing values and of a missing one.
    own.unit.interlockOpen(true);
    own.unit.States().sumState = std::optional<Tristate>(Tristate::okay);
    UnitReq req(1, 0, ThreeUnitCde);
    UnitReqBinding binding(req, own.unit);
    EXPECT_EQ(req.isInterlockOpenVal().value(), std::optional<bool>(true));
    EXPECT_EQ(req.States().sumState.value(), std::optional<Tristate>(Tristate::okay));
    // A state the unit has not set yet must stay empty in the representative and not turn into
    // false, which would mean an invalid configuration.
    EXPECT_EQ(req.States().hwConfigValid.value(), std::nullopt);

    // Two values are replaced and the third goes from empty to true, so a later change has to be
    // followed from either starting point.
    own.unit.interlockOpen(false);
    own.unit.States().sumState = std::optional<Tristate>(Tristate::fault);
    own.unit.States().hwConfigValid = std::optional<bool>(true);
    EXPECT_EQ(req.isInterlockOpenVal().value(), std::optional<bool>(false));
    EXPECT_EQ(req.States().sumState.value(), std::optional<Tristate>(Tristate::fault));
    EXPECT_EQ(req.States().hwConfigValid.value(), std::optional<bool>(true));
}

TEST(UnitReqBinding, AfterTheBindingEndsTheRepresentativeIsUnboundAgain)
{
    UnitCallLog log;
    OwnUnit own(log, 2);
    own.parts.pds.add({0, 0}, PdType::cdeInternal);
    UnitReq req(2, 0, ThreeUnitCde);
    {
        // The inner block ends the binding while the representative and the unit live on, so the
        // calls below meet a representative that was bound once.
        UnitReqBinding binding(req, own.unit);
    }
    LogLines logs;
    EXPECT_FALSE(req.RfOperateOld().RfOffMainAmps());
    EXPECT_FALSE(req.BiasCurrCal().execute());
    EXPECT_FALSE(req.potiPs(0, 1));
    EXPECT_FALSE(req.pds().get(hw::BusModule{0, 0})->potiFwd(1));
    // Changed only after the binding ended: a feed left in place would show true in the next
    // check.
    own.unit.interlockOpen(true);
    EXPECT_EQ(req.isInterlockOpenVal().value(), std::nullopt) << "no feed any more";
    EXPECT_THAT(log.texts(), IsEmpty());
    EXPECT_THAT(own.unit.calls(), IsEmpty());
    // One error line for each of the four refused calls: RfOffMainAmps, execute, potiPs and
    // potiFwd.
    EXPECT_EQ(logs.texts("error").size(), 4u);
}

// The three-unit CDE device: unit 0 is the local test unit of the test
// device, units 1 and 2 units of their own, each reached through the bound
// representative the device master made for it. Path 0 is configured and
// selected.
class BoundDevice : public ::testing::Test
{
protected:
    BoundDevice()
    {
        // The factory must know both units and be handed to the business before recreate, because
        // the new device master gets its representatives from it.
        factory.add(1, own1.unit);
        factory.add(2, own2.unit);
        device.useParts(1, own1.parts);
        device.useParts(2, own2.parts);
        device.business.setUnitFactory(&factory);
        device.recreate(2);
        IDeviceRfPath& configured = *device.master().PathCreate(0);
        device.equip(configured);
        configured.Init(device.master().Type());
        configured.InitOperatingClass(OperatingClass::AB);
        configured.InitOutputMode(OutputMode::Power);
        configured.Select(true);
        path = &configured;
        device.log().clear();
    }

    // The representatives are bound to the units: they go first.
    ~BoundDevice() override { device.business.GetDeviceMaster().reset(); }

    UnitCallLog& log() { return device.log(); }

    // Declared first, so the units below can write into its log and the calls of all three units
    // end up in one record. It is also destroyed last, after the units, which is why the
    // destructor drops the device master by hand.
    TestDevice device{ThreeUnitCde, 0};
    OwnUnit own1{device.log(), 1};
    OwnUnit own2{device.log(), 2};
    BoundUnitReqFactory factory;
    IDeviceRfPath* path = nullptr;
};

TEST_F(BoundDevice, TheDeviceMasterHoldsRepresentativesOfItsOtherUnits)
{
    for (unsigned const n : {1u, 2u}) {
        SCOPED_TRACE(n);
        // Comparing addresses shows that the master holds the very object the factory bound, so a
        // call through the master reaches the recording unit.
        EXPECT_EQ(device.master().GetUnit(n), &factory.last(n));
        EXPECT_EQ(factory.last(n).RfOperateOld().Name(), "unitRfOperate." + std::to_string(n));
    }
    EXPECT_EQ(factory.last(2).pdsHw().size(), 1u);
    EXPECT_EQ(factory.last(2).GetHw().GetAmps().GetPrePreOrPreReq().size(), 1u);
}

TEST_F(BoundDevice, RfOnAndOffSwitchEveryUnitStepByStepAtTheSameTime)
{
    // The latch is set before the thread starts, so the call cannot slip past it. SetRfOn blocks
    // until the release and therefore needs a thread of its own.
    log().latch(2, "RfOnPowerSupplies");
    std::atomic<bool> result{false};
    std::thread rfOn([&] { result = device.master().SetRfOn(true); });
    // Unit 2's remote call holds its step; the other units have taken theirs.
    ASSERT_TRUE(kx::testing::waitUntil(
        [&] { return log().held(2, "RfOnPowerSupplies") == 1 && log().callsOf("RfOnPowerSupplies").size() == 3; }));
    EXPECT_THAT(log().callsOf("RfOnMainAmps"), IsEmpty()) << "the next step waits for unit 2";
    log().release(2, "RfOnPowerSupplies");
    rfOn.join();
    EXPECT_TRUE(result);
    // The order is checked within each unit only. Between units it is open, since they take a step
    // at the same time.
    for (unsigned unit = 0; unit < 3; ++unit) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(log().operations(unit),
                  (std::vector<std::string>{"RfOnPowerSupplies", "RfOnMainAmps", "RfOnPreAmps"}));
    }
    for (auto const& call : log().callsOf("RfOnPreAmps")) {
        EXPECT_EQ(call.arguments.starts_with("true"), call.unit == 2)
            << "the active preamplifier, found in unit 2's representative";
    }

    log().clear();
    EXPECT_TRUE(device.master().SetRfOn(false));
    for (unsigned unit = 0; unit < 3; ++unit) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(log().operations(unit),
                  (std::vector<std::string>{"RfOffPreAmps", "RfOffMainAmps", "RfOffPowerSupplies"}));
    }
}

TEST_F(BoundDevice, AFailureOnARepresentedUnitUnwindsEveryUnit)
{
    struct Row
    {
        char const* name;
        bool throws;
        // The error line expected ahead of the device layer's own two, or null when the unit
        // merely answers false.
        char const* line;
    };
    for (auto const& row : {Row{"false", false, nullptr},
                            Row{"throws", true, "RfOnMainAmps unitRfOperate.2 RfOnMainAmps: remote unit gone"}}) {
        SCOPED_TRACE(row.name);
        // The second row must not inherit the first row's prepared answer or its records: the
        // lists compared below would then hold eight entries instead of four.
        log().reset();
        log().clear();
        if (row.throws) {
            log().fail(2, "RfOnMainAmps", "remote unit gone");
        } else {
            log().answer(2, "RfOnMainAmps", false);
        }
        LogLines logs;
        EXPECT_FALSE(device.master().SetRfOn(true));
        for (unsigned unit = 0; unit < 3; ++unit) {
            SCOPED_TRACE(unit);
            // Units 0 and 1 succeeded in RfOnMainAmps and are still taken back with unit 2.
            // Undoing starts at the failed step, so neither preamplifier step appears.
            EXPECT_EQ(log().operations(unit),
                      (std::vector<std::string>{"RfOnPowerSupplies", "RfOnMainAmps", "RfOffMainAmps",
                                                "RfOffPowerSupplies"}));
        }
        std::vector<std::string> expected;
        if (row.line != nullptr) {
            expected.emplace_back(row.line);
        }
        // An exception adds its line in front of these two, which makes three lines for "throws"
        // and two for "false".
        expected.emplace_back("On main failed");
        expected.emplace_back("device rf on failed");
        EXPECT_EQ(logs.texts("error"), expected) << logs.output();
    }
}

} // namespace
} // namespace businesslogic::vtx::test
