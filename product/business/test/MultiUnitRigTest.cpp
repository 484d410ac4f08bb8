// Units on the rig in one process, each with its own simulator, on one
// time: the old generation's RF on and off of two units side by side, and
// a device whose device master holds the representative of its second unit
// bound directly to that unit's objects on the other rig, on the test
// business and on two business objects of the product.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Business.h"
#include "RfOldRigFixture.h"
#include "config/Config.h"
#include "device/DeviceMaster.h"
#include "device/paths/DeviceRfPathConstants.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "helper/LgbIfInterlock.h"
#include "kit/LogLines.h"
#include "kit/TestBusiness.h"
#include "kit/UnitReqBinding.h"
#include "unit/UnitBiasCurrCalCallbacks.h"
#include "unit/hw/AcbOut.h"
#include "unit/UnitBiasCurrentCalFactory.h"
#include "unit/Unit.h"
#include "unit/UnitReq.h"
#include "unit/UnitRfOperateOld.h"
#include "RfOperateOld.h"
#include "kit/ManualTime.h"
#include "kit/TestUnit.h"
#include "rig/BusinessRig.h"
#include "rig/RfOldOwner.h"
#include "rig/UnitRig.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;

// The two threads meet after every step, each waiting (in real time, with
// a deadline) for the other: the units' steps run side by side, neither
// waits for the other's whole sequence.
class Meeting
{
public:
    /// False when the other did not come in time.
    bool meet()
    {
        std::unique_lock lock(m_mutex);
        unsigned const round = m_round;
        if (++m_arrived == 2) {
            m_arrived = 0;
            ++m_round;
            m_met.notify_all();
            return true;
        }
        bool const met = m_met.wait_for(lock, 30s, [&] { return m_round != round; });
        if (!met) {
            // The other will not find this one waiting any more.
            --m_arrived;
        }
        return met;
    }

private:
    std::mutex m_mutex; // guards both counters
    std::condition_variable m_met;
    unsigned m_arrived = 0;
    unsigned m_round = 0;
};

// One CDE unit of the two, its own rig on the shared time and the owner's
// part of its old-generation sequence.
struct RigUnit
{
    explicit RigUnit(std::shared_ptr<UnitRigTime> time) : rig(options(std::move(time))), sequence(rig.unit()) {}

    /// The unit's old-generation calibration, bound to the rig as the unit
    /// binds it; after the rig has started.
    void addCalibration()
    {
        callbacks.rfInhibit = [this](bool inhibit) { rig.acbOut().rfInhibit(inhibit); };
        callbacks.logbookWrite = [this](lgb::Entry const& entry) { writer->write(entry); };
        callbacks.errorState = [this] { rig.unit().setErrorState(); };
        writer = std::make_unique<LgbIfInterlock>(rig.unit().lgbIfInterlockFunctions());
        calibration = UnitBiasCurrentCalFactory().createOld(rig.unit(), callbacks);
        rig.unit().setBiasCurrCal(*calibration);
    }

    static UnitRigOptions options(std::shared_ptr<UnitRigTime> time)
    {
        UnitRigOptions options;
        options.time = std::move(time);
        return options;
    }

    // Each step's name, then its commands, as the golden file lists them;
    // the steps meet the other unit's after each.
    std::vector<std::string> run(std::vector<RfOldStep> const& steps, bool on, Meeting& meeting)
    {
        std::size_t mark = rig.trace().calls().size();
        results = runSteps(steps, on, [&](RfOldStepResult const& step) {
            record.push_back("# " + step.name);
            auto const calls = rig.trace().calls();
            for (std::size_t i = mark; i < calls.size(); ++i) {
                if (!calls[i].result.empty()) {
                    record.push_back(commandText(calls[i]));
                }
            }
            mark = calls.size();
            met = meeting.meet() && met;
        });
        return record;
    }

    UnitRig rig;
    RfOperateOld sequence;
    RfOldSettings settings = cdeUnitSettings();
    std::vector<std::string> record;
    std::vector<RfOldStepResult> results;
    bool met = true;
    std::unique_ptr<LgbIfInterlock> writer;
    UnitBiasCurrCalCallbacks callbacks;
    std::unique_ptr<IUnitBiasCurrentCal> calibration;
};

TEST(MultiUnitRig, TwoUnitsSwitchSideBySideEachOnItsOwnSimulator)
{
    auto const time = makeUnitRigTime();
    RigUnit first(time);
    RigUnit second(time);
    auto const built = testClock().now();
    auto const startFirst = first.rig.simulatorTime();
    auto const startSecond = second.rig.simulatorTime();
    prepareRfOldUnit(first.rig);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    prepareRfOldUnit(second.rig);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    for (bool const on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        Meeting meeting;
        auto const steps = [on](RigUnit& unit) {
            return on ? rfOnSteps(unit.sequence, unit.rig.hwOld(), unit.settings) : rfOffSteps(unit.sequence);
        };
        std::thread other([&] { second.run(steps(second), on, meeting); });
        first.run(steps(first), on, meeting);
        other.join();
        for (RigUnit const* unit : {&first, &second}) {
            EXPECT_TRUE(unit->met) << "each step met the other unit's";
            EXPECT_EQ(unit->results.size(), on ? 6u : 3u);
            for (auto const& result : unit->results) {
                EXPECT_TRUE(result.result) << result.name;
            }
        }
    }
    // One time: every sleep of either moved both simulators with the test
    // clock.
    auto const elapsed = testClock().now() - built;
    EXPECT_GT(elapsed, 100ms);
    EXPECT_EQ(first.rig.simulatorTime() - startFirst, elapsed);
    EXPECT_EQ(second.rig.simulatorTime() - startSecond, elapsed);
    // Each unit's simulator got its whole sequence, as one unit alone does.
    expectGolden("rf-old-cde-on-off.txt", first.record);
    expectGolden("rf-old-cde-on-off.txt", second.record);
    EXPECT_TRUE(first.rig.logbook().empty());
    EXPECT_TRUE(second.rig.logbook().empty());
    EXPECT_TRUE(first.rig.workerFailures().empty());
    EXPECT_TRUE(second.rig.workerFailures().empty());
}

// A unit's old-generation steps that meet the other unit's same step
// before they run it: the device layer must run the units' steps at the
// same time, or the meeting times out.
class MeetingRfOperate : public UnitRfOperateBase
{
public:
    MeetingRfOperate(IUnit& unit, Meeting& meeting) : UnitRfOperateBase(unit.Index()), m_steps(unit), m_meeting(meeting)
    {
    }

    bool RfOnMainAmps(OperatingClass operatingClass, OutputMode outputMode, AmpConfigs const& amps,
                      PdConfigs const& pds) override
    {
        _meet("RfOnMainAmps");
        return m_steps.RfOnMainAmps(operatingClass, outputMode, amps, pds);
    }
    bool RfOnPowerSupplies(BusPotiValues const& values) override
    {
        _meet("RfOnPowerSupplies");
        return m_steps.RfOnPowerSupplies(values);
    }
    bool RfOnPreAmps(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps) override
    {
        _meet("RfOnPreAmps");
        return m_steps.RfOnPreAmps(preAmps);
    }
    bool RfOffMainAmps() override
    {
        _meet("RfOffMainAmps");
        return m_steps.RfOffMainAmps();
    }
    bool RfOffPowerSupplies() override
    {
        _meet("RfOffPowerSupplies");
        return m_steps.RfOffPowerSupplies();
    }
    bool RfOffPreAmps() override
    {
        _meet("RfOffPreAmps");
        return m_steps.RfOffPreAmps();
    }

    /// The steps in the order they came, each marked when it did not meet
    /// the other unit's: "RfOnPowerSupplies", "RfOnMainAmps alone".
    std::vector<std::string> steps() const
    {
        std::lock_guard lock(m_mutex);
        return m_record;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_record.clear();
    }

private:
    void _meet(char const* step)
    {
        bool const met = m_meeting.meet();
        std::lock_guard lock(m_mutex);
        m_record.push_back(met ? std::string(step) : std::string(step) + " alone");
    }

    UnitRfOperateOld m_steps;
    Meeting& m_meeting;
    mutable std::mutex m_mutex; // guards m_record
    std::vector<std::string> m_record;
};

// The three-unit CDE device with two units present, each a CDE unit on its
// own rig on one time: unit 0 is the first rig's unit, whose business holds
// the device master; unit 1 is the second rig's unit, which the device
// master reaches through its representative, bound directly to that unit.
// Each unit's path share names its own boards (two main amplifiers, the
// preamplifier, PAB 0); the device's active preamplifier would sit on the
// absent unit 2.
class TwoUnitDevice : public ::testing::Test
{
protected:
    TwoUnitDevice() : first(time), second(time), rfFirst(first.rig.unit(), meeting), rfSecond(second.rig.unit(), meeting)
    {
    }

    void SetUp() override
    {
        prepareRfOldUnit(first.rig);
        ASSERT_FALSE(HasFatalFailure());
        second.rig.unit().Index(1);
        prepareRfOldUnit(second.rig);
        ASSERT_FALSE(HasFatalFailure());
        first.rig.unit().InitType(ThreeUnitCde);
        first.rig.unit().setRfOperateOld(rfFirst);
        second.rig.unit().setRfOperateOld(rfSecond);
        first.addCalibration();
        second.addCalibration();

        factory.add(1, second.rig.unit());
        first.rig.business().setUnitFactory(&factory);
        DeviceMaster& device = first.rig.business().CreateDeviceMaster(0);
        device.CreateUnitReq(1);
        IDeviceRfPath& path = *device.PathCreate(0);
        bool changed = false;
        path.SetFreqRange(
            DeviceRfPathConstants::InitFreqRange(ThreeUnitCde, DeviceRfPathConstants::DefaultFreqRange(), changed));
        RfPathModuleConfig unitShare = GetConfigPath(Config::GetHwUnit(TypeUnit::VTA930CDE200));
        unitShare.pds.clear();
        path.SetConfig({{0, unitShare}, {1, unitShare}});
        path.Init(device.Type());
        path.InitOperatingClass(tarvel::vop::vtx::enums::OperatingClass::AB);
        path.InitOutputMode(tarvel::vop::vtx::enums::OutputMode::Power);
        path.Select(true);
        first.rig.trace().clear();
        second.rig.trace().clear();
    }

    void TearDown() override
    {
        // The representative is bound to the second unit: it goes first.
        first.rig.business().GetDeviceMaster().reset();
        first.rig.business().setUnitFactory(nullptr);
    }

    DeviceMaster& device() { return first.rig.business().GetDeviceMaster().value(); }

    std::vector<std::string> commands(UnitRig& rig)
    {
        std::vector<std::string> texts;
        for (auto const& call : rig.trace().calls()) {
            if (!call.result.empty()) {
                texts.push_back(commandText(call));
            }
        }
        return texts;
    }

    static constexpr TypeUnit ThreeUnitCde = TypeUnit::VTA930CDE400;
    std::shared_ptr<UnitRigTime> const time = makeUnitRigTime();
    Meeting meeting;
    RigUnit first;
    RigUnit second;
    MeetingRfOperate rfFirst;
    MeetingRfOperate rfSecond;
    BoundUnitReqFactory factory;
};

TEST_F(TwoUnitDevice, RfOnAndOffThroughTheDeviceLayerSwitchBothUnitsAtTheSameTime)
{
    auto* representative = dynamic_cast<UnitReq*>(device().GetUnit(1));
    ASSERT_NE(representative, nullptr);
    LogLines logs;

    EXPECT_TRUE(device().SetRfOn(true)) << logs.output();
    std::vector<std::string> const on{"RfOnPowerSupplies", "RfOnMainAmps", "RfOnPreAmps"};
    EXPECT_EQ(rfFirst.steps(), on);
    EXPECT_EQ(rfSecond.steps(), on) << "through the representative, meeting unit 0's steps";
    for (RigUnit* unit : {&first, &second}) {
        SCOPED_TRACE(unit->rig.unit().IdStr());
        EXPECT_EQ(unit->rig.unit().RfOperateState(), StateRfOperate::on);
        auto const sent = commands(unit->rig);
        EXPECT_THAT(sent, ::testing::Contains("amp 0.0: gpioSet(onOffP6V) true -> true"));
        EXPECT_THAT(sent, ::testing::Contains("amp 1.0: gpioSet(onOffP6V) true -> true"));
        EXPECT_EQ(sent.back(), "acb: OutputAux(4) false -> true") << "RF on signalled last";
        unit->rig.trace().clear();
    }
    EXPECT_EQ(logs.count("RfOnMainAmps unitRfOperate.1 RfOnMainAmps"), 1u);

    rfFirst.clear();
    rfSecond.clear();
    EXPECT_TRUE(device().SetRfOn(false)) << logs.output();
    std::vector<std::string> const off{"RfOffPreAmps", "RfOffMainAmps", "RfOffPowerSupplies"};
    EXPECT_EQ(rfFirst.steps(), off);
    EXPECT_EQ(rfSecond.steps(), off);
    for (RigUnit* unit : {&first, &second}) {
        SCOPED_TRACE(unit->rig.unit().IdStr());
        EXPECT_EQ(unit->rig.unit().RfOperateState(), StateRfOperate::off);
        auto const sent = commands(unit->rig);
        EXPECT_THAT(sent, ::testing::Contains("amp 0.0: gpioSet(onOffP6V) false -> true"));
        EXPECT_EQ(sent.back(), "acb: OutputAux(4) true -> true") << "RF off signalled last";
        EXPECT_TRUE(unit->rig.workerFailures().empty());
    }
}

TEST_F(TwoUnitDevice, ABiasCurrentCalibrationThroughTheDeviceLayerCalibratesBothUnits)
{
    LogLines logs;

    EXPECT_TRUE(device().BiasCurrCalExecute()) << logs.output();

    for (char const* phase : {"preparePowerSupplies ", "prepareMainAmps", "execute", "finishMainAmps",
                              "finishPowerSupplies"}) {
        std::string const line = std::string(phase).ends_with(' ') ? "Output unitBiasCurrCal unit.1 " + std::string(phase)
                                                                   : "OutV unitBiasCurrCal unit.1 " + std::string(phase);
        EXPECT_EQ(logs.count(line), 1u) << line << "\n" << logs.output();
    }
    for (RigUnit* unit : {&first, &second}) {
        SCOPED_TRACE(unit->rig.unit().IdStr());
        auto const sent = commands(unit->rig);
        // Its supplies on for the calibration and off again.
        EXPECT_THAT(sent, ::testing::Contains("amp 0.0: gpioSet(onOffP6V) true -> true"));
        EXPECT_THAT(sent, ::testing::Contains("amp 0.0: gpioSet(onOffP6V) false -> true"));
        EXPECT_EQ(unit->rig.unit().RfOperateState(), StateRfOperate::off);
        EXPECT_TRUE(unit->rig.logbook().empty());
    }
}

TEST_F(TwoUnitDevice, AFailureOnTheSecondUnitUnwindsBoth)
{
    second.rig.faults().set("pab 0 RelayOn", BindingFaults::Kind::answerFalse);
    LogLines logs;

    EXPECT_FALSE(device().SetRfOn(true));

    std::vector<std::string> const unwound{"RfOnPowerSupplies", "RfOffPowerSupplies"};
    EXPECT_EQ(rfFirst.steps(), unwound);
    EXPECT_EQ(rfSecond.steps(), unwound);
    EXPECT_THAT(logs.texts("error"), ::testing::Contains("On power failed")) << logs.output();
    EXPECT_THAT(logs.texts("error"), ::testing::Contains("Output unitRfOperate.1 RfOnPowerSupplies  failed"));
    for (RigUnit* unit : {&first, &second}) {
        SCOPED_TRACE(unit->rig.unit().IdStr());
        EXPECT_EQ(unit->rig.unit().RfOperateState(), StateRfOperate::off);
        EXPECT_EQ(commands(unit->rig).back(), "acb: OutputAux(4) true -> true") << "RF off signalled at last";
    }
}

// The same device on two business objects of the product, each with its
// own Unit on its own simulator, on one time: the first one's device master
// makes the representative of unit 1, bound directly to the second one's
// unit, whose own RF operate object and calibration it calls.
class TwoBusinessDevice : public ::testing::Test
{
protected:
    TwoBusinessDevice() : second(options(nullptr)), first(options(factory)) {}

    void SetUp() override
    {
        second.unit().Index(1);
        ASSERT_TRUE(second.startUp(ThreeUnitCde, false));
        factory->add(1, second.unit());
        ASSERT_TRUE(first.startUp(ThreeUnitCde, false));
        first.sleep(200ms);
        first.trace().clear();
        second.trace().clear();
    }

    BusinessRigOptions options(std::shared_ptr<BoundUnitReqFactory> unitReqs) const
    {
        BusinessRigOptions options = businessRigOptions("unit-cde");
        options.time = time;
        if (unitReqs) {
            options.unitReqs = unitReqs;
            // Each unit's share of the path names its own boards (two main
            // amplifiers, the preamplifier, PAB 0), not the device's
            // default of four main amplifiers a unit.
            options.configureDevice = [](DeviceMaster& device) {
                device.CreateUnitReq(1);
                IDeviceRfPath& path = *device.Paths().getAll().at(0);
                RfPathModuleConfig unitShare = GetConfigPath(Config::GetHwUnit(TypeUnit::VTA930CDE200));
                unitShare.pds.clear();
                path.SetConfig({{0, unitShare}, {1, unitShare}});
                path.Select(true);
            };
        }
        return options;
    }

    DeviceMaster& device() { return first.business().GetDeviceMaster().value(); }

    static std::vector<std::string> commands(BusinessRig& rig)
    {
        std::vector<std::string> texts;
        for (auto const& call : rig.trace().calls()) {
            if (!call.result.empty()) {
                texts.push_back(commandText(call));
            }
        }
        return texts;
    }

    /// Where `command` ran first on `rig` among both rigs' commands; none:
    /// the largest place.
    static std::uint64_t placeOf(BusinessRig& rig, std::string const& command)
    {
        auto const calls = rig.trace().calls();
        auto const places = rig.trace().places();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!calls[i].result.empty() && commandText(calls[i]) == command) {
                return places[i];
            }
        }
        ADD_FAILURE() << "no " << command;
        return UINT64_MAX;
    }

    /// Each unit's last command of a step ran before either unit's first
    /// command of the next: the units go step by step side by side.
    void expectSideBySide(std::vector<std::pair<std::string, std::string>> const& boundaries)
    {
        for (auto const& [last, next] : boundaries) {
            for (BusinessRig* one : {&first, &second}) {
                for (BusinessRig* other : {&first, &second}) {
                    EXPECT_LT(placeOf(*one, last), placeOf(*other, next))
                        << one->unit().IdStr() << " " << last << " / " << other->unit().IdStr() << " " << next;
                }
            }
        }
    }

    static constexpr TypeUnit ThreeUnitCde = TypeUnit::VTA930CDE400;
    std::shared_ptr<UnitRigTime> const time = makeUnitRigTime();
    std::shared_ptr<BoundUnitReqFactory> const factory = std::make_shared<BoundUnitReqFactory>();
    // Before the first: the first one's representative is bound to its unit.
    BusinessRig second;
    BusinessRig first;
};

TEST_F(TwoBusinessDevice, RfOnAndOffThroughTheDeviceLayerSwitchBothUnitsStepByStep)
{
    auto* representative = dynamic_cast<UnitReq*>(device().GetUnit(1));
    ASSERT_NE(representative, nullptr);
    EXPECT_EQ(representative, &factory->last(1));
    LogLines logs;

    EXPECT_TRUE(device().SetRfOn(true)) << logs.output();
    for (BusinessRig* rig : {&first, &second}) {
        SCOPED_TRACE(rig->unit().IdStr());
        EXPECT_EQ(rig->unit().RfOperateState(), StateRfOperate::on);
        auto const sent = commands(*rig);
        EXPECT_THAT(sent, ::testing::Contains("amp 0.0: gpioSet(onOffP6V) true -> true"));
        EXPECT_THAT(sent, ::testing::Contains("amp 1.0: gpioSet(onOffP6V) true -> true"));
        EXPECT_THAT(sent, ::testing::Contains("amp 1.0: opState operate -> true"));
        EXPECT_THAT(sent, ::testing::Contains("amp 0.1: opState operate -> true"));
    }
    expectSideBySide({{"pab 0: relayOn true -> true", "pab 0: drainSwOn true -> true"},
                      {"amp 1.0: opState operate -> true", "amp 0.1: EnableSplitter true -> true"}});
    EXPECT_EQ(logs.count("RfOnMainAmps unitRfOperate.1 RfOnMainAmps"), 1u) << logs.output();
    first.trace().clear();
    second.trace().clear();

    EXPECT_TRUE(device().SetRfOn(false)) << logs.output();
    for (BusinessRig* rig : {&first, &second}) {
        SCOPED_TRACE(rig->unit().IdStr());
        EXPECT_EQ(rig->unit().RfOperateState(), StateRfOperate::off);
        EXPECT_THAT(commands(*rig), ::testing::Contains("amp 0.0: gpioSet(onOffP6V) false -> true"));
        EXPECT_TRUE(rig->workerFailures().empty());
    }
    expectSideBySide({{"amp 0.1: dacSet(vAttCtrl) 4095 -> true", "acb: enableMuteMode false -> true"},
                      {"pab 0: drainSwOn false -> true", "amp 0.0: gpioSet(onOffP6V) false -> true"}});
}

TEST_F(TwoBusinessDevice, ABiasCurrentCalibrationThroughTheDeviceLayerCalibratesBothUnits)
{
    LogLines logs;

    EXPECT_TRUE(device().BiasCurrCalExecute()) << logs.output();

    EXPECT_EQ(logs.count("OutV unitBiasCurrCal unit.1 execute"), 1u) << logs.output();
    for (BusinessRig* rig : {&first, &second}) {
        SCOPED_TRACE(rig->unit().IdStr());
        auto const sent = commands(*rig);
        EXPECT_THAT(sent, ::testing::Contains("amp 0.0: gpioSet(onOffP6V) true -> true"));
        EXPECT_THAT(sent, ::testing::Contains("amp 0.0: gpioSet(onOffP6V) false -> true"));
        EXPECT_EQ(rig->unit().RfOperateState(), StateRfOperate::off);
    }
}

TEST_F(TwoBusinessDevice, ARefusedPabRelayOnTheSecondUnitUnwindsBoth)
{
    second.faults().set("pab 0 RelayOn", BindingFaults::Kind::answerFalse);
    LogLines logs;

    EXPECT_FALSE(device().SetRfOn(true));

    EXPECT_THAT(logs.texts("error"), ::testing::Contains("On power failed")) << logs.output();
    EXPECT_THAT(logs.texts("error"), ::testing::Contains("Output unitRfOperate.1 RfOnPowerSupplies  failed"));
    for (BusinessRig* rig : {&first, &second}) {
        SCOPED_TRACE(rig->unit().IdStr());
        EXPECT_EQ(rig->unit().RfOperateState(), StateRfOperate::off);
        auto const sent = commands(*rig);
        EXPECT_THAT(sent, ::testing::Contains("amp 0.0: gpioSet(onOffP6V) false -> true")) << "its supplies off again";
        EXPECT_THAT(sent, ::testing::Not(::testing::Contains("pab 0: drainSwOn true -> true")));
    }
    EXPECT_THAT(commands(first), ::testing::Contains("pab 0: relayOn true -> true"));
}

} // namespace
} // namespace businesslogic::vtx::test
