// The RF path's model: identity, names, selection, start-up, and the
// wiring of the active pre-amplifier's 0 dB attenuation, which must not
// outlive the path when the business re-creates the device master.

#include "device/paths/DeviceRfPath.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "config/Config.h"
#include "device/DeviceRfPathSwPrtSwCfg.h"
#include "device/paths/DeviceRfPathSignals.h"
#include "kit/LogLines.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/IAmpBase.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::OperatingClass;
using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeDevice;
using tarvel::vop::vtx::enums::TypeUnit;

TEST(DeviceRfPath, ANewPathHasItsNumberItsIdentityNameAndTheStartValues)
{
    TestDevice device;
    // PathCreate hands out the path through its interface; the cast to a reference throws
    // std::bad_cast if another class was made, so the test fails here and does not run on with a
    // null pointer.
    auto& path = dynamic_cast<DeviceRfPath&>(*device.master().PathCreate(2));
    EXPECT_EQ(path.Index(), 2u);
    EXPECT_EQ(path.IdentityName(), "deviceMaster.0.RfPath2");
    EXPECT_EQ(path.Name(), "");
    EXPECT_FALSE(path.Selected());
    EXPECT_EQ(path.GetOutputMode(), OutputMode::VSWR);
    EXPECT_EQ(path.GetOperatingClass(), OperatingClass::A);
    EXPECT_EQ(path.GetFreqRange(), FreqRange::undefined);
    EXPECT_EQ(path.GetSignals().forwardPower.value(), (tarvel::vop::vtx::structs::Power{0, 0.0}));
    // The name is the path's identity text plus a suffix. Index 2 shows up twice, once after
    // "rfPath." and once inside the quoted identity name.
    EXPECT_EQ(path.SwPrtSwCfg().name(), "rfPath.2\"deviceMaster.0.RfPath2\".SwPrtSwCfg");
    EXPECT_EQ(&path.Master(), &device.master());
    EXPECT_EQ(&path.Ifs(), &device.business);
}

TEST(DeviceRfPath, TheIdentityTextEndsInSelectedWhileSelected)
{
    LogLines logs;
    TestDevice device;
    // Built directly and not by PathCreate, so the owner's name is free to choose: "X" and index 2
    // give "X.RfPath2".
    DeviceRfPath path("X", 2, device.business);
    EXPECT_EQ(path.IdStr(), "rfPath.2\"X.RfPath2\"");
    path.Name("user");
    EXPECT_EQ(path.Name(), "user");
    path.Select(true);
    EXPECT_EQ(path.IdStr(), "rfPath.2\"X.RfPath2\"selected");
    // The Name line has no "selected" because it was written before the selection. The Select line
    // already ends in it, so Select must change the state first and log afterwards.
    EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{"Name rfPath.2\"X.RfPath2\" \"user\"",
                                                            "Select rfPath.2\"X.RfPath2\"selected"}));
}

TEST(DeviceRfPath, SelectionSignalsLogsAndAsksOnlyOnAChange)
{
    LogLines logs;
    TestDevice device;
    DeviceRfPath path("D", 1, device.business);
    std::vector<bool> emitted;
    // Connecting does not replay the current value: the list checked below holds just the true of
    // the change, with no leading false.
    path.GetSignals().selected.connect([&emitted](bool const& selected) { emitted.push_back(selected); });
    std::vector<std::string> asked;
    path.OnSelectedChangedFunc([&asked](bool) {
        asked.push_back("yes");
        return true;
    });
    // A second registration adds to the first and does not replace it. The refusing function comes
    // last, so the test leaves open whether a refusal would stop later functions from being asked.
    path.OnSelectedChangedFunc([&asked](bool) {
        asked.push_back("no");
        return false;
    });

    // One "yes" and one "no" make the result false. The result reports the refusal and does not
    // undo the selection, so a caller that wants the old state back has to restore it.
    EXPECT_FALSE(path.Select(true));
    EXPECT_TRUE(path.Selected()) << "a refused selection stays";
    EXPECT_EQ(emitted, std::vector<bool>{true});
    EXPECT_EQ(asked, (std::vector<std::string>{"yes", "no"}));
    EXPECT_EQ(logs.count("Select rfPath.1\"D.RfPath1\"selected"), 1u);

    logs.clear();
    // Without a change nobody is asked, so the answer is true even though the same call was
    // refused before. The counts stay at one emission and two questions.
    EXPECT_TRUE(path.Select(true));
    EXPECT_EQ(emitted.size(), 1u);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(logs.texts("info").empty()) << logs.output();
}

TEST(DeviceRfPath, IsInRfOperationOnlyWhenSelectedAndTheUnitIsOn)
{
    TestDevice device;
    DeviceRfPath path("D", 0, device.business);
    // The unit is switched on before the path is selected, to show that the unit's state alone is
    // not enough. The path was given just the business, so it reaches this unit's state through
    // that.
    device.unit0.RfOperateState(StateRfOperate::on);
    EXPECT_FALSE(path.PathIsRfOn());
    path.Select(true);
    EXPECT_TRUE(path.PathIsRfOn());
    // The unit leaves "on" while the path stays selected. A transition towards on does not count
    // as on, and the path needs no call of its own to notice.
    device.unit0.RfOperateState(StateRfOperate::onInProgress);
    EXPECT_FALSE(path.PathIsRfOn());
}

TEST(DeviceRfPath, InitSetsTheVswrTextOnce)
{
    TestDevice device;
    auto* path = device.master().PathCreate(0);
    std::vector<std::string> vswr;
    // Connected ahead of the first Init, so the one entry expected below proves both that the
    // first call emits and that the second does not.
    path->GetSignals().vswr.connect([&vswr](std::string const& text) { vswr.push_back(text); });
    path->Init(TypeDevice::VTA930FG50);
    path->Init(TypeDevice::VTA930FG50);
    EXPECT_EQ(vswr, std::vector<std::string>{"---"});
    EXPECT_EQ(path->GetSignals().vswr.value(), "---");
}

/// Counts the gain-range reports of a path.
struct RangeReports
{
    // Both slots capture this, so the object must stay where it was built and must outlive the
    // last gain report. Make it after Init when just the later reports are to be counted.
    explicit RangeReports(IDeviceRfPath& path)
    {
        path.GetSignals().userGainMin.connect([this](double const& v) { minimums.push_back(v); });
        path.GetSignals().userGainMax.connect([this](double const& v) { maximums.push_back(v); });
    }

    std::vector<double> minimums;
    std::vector<double> maximums;
};

TEST(DeviceRfPath, ANewGenerationZeroDbReportReachesOnlyThePathsOfTheCurrentDeviceMaster)
{
    LogLines logs;
    TestDevice device(TypeUnit::VTA930FG50);
    auto const active = Config::GetActivePreAmpOfDevice(TypeUnit::VTA930FG50).value().first;
    // The board is added and given its limits before a path is created and initialised, so it is
    // there when Init runs.
    auto& preAmp = device.parts0.amps.addPre(active.busModule());
    preAmp.setGainLimits(-10.0, 20.0);

    // This path belongs to the device master that recreate() replaces. Its successor has the same
    // index and so the same log name: a connection left over from here would show as a second log
    // line below.
    device.master().PathCreate(0)->Init(TypeDevice::VTA930FG50);
    device.recreate();
    // The path is created anew, since a pointer taken before recreate() would belong to the
    // replaced master.
    auto* path = device.master().PathCreate(0);
    path->Init(TypeDevice::VTA930FG50);
    RangeReports reports(*path);
    logs.clear();

    // The log shows 5 for 5.9, so the value is cut to a whole number and not rounded. The range is
    // the board's own limits, -10 to 20, and does not come from the reported value.
    preAmp.report0dB(5.9);
    EXPECT_EQ(reports.minimums, std::vector<double>{-10.0});
    EXPECT_EQ(reports.maximums, std::vector<double>{20.0});
    EXPECT_EQ(logs.count("OnRfAttFor0dBGain rfPath.0\"deviceMaster.0.RfPath0\", set value 5 -> range of "
                         "gain(-10.00dB(min)..20.00dB(max))"),
              1u)
        << logs.output();
}

TEST(DeviceRfPath, AnOldGenerationZeroDbReportReachesOnlyThePathsOfTheCurrentDeviceMaster)
{
    LogLines logs;
    TestDevice device(TypeUnit::VTA930CDE100);
    auto const active = Config::GetActivePreAmpOfDevice(TypeUnit::VTA930CDE100).value().first;
    device.parts0.hwOld.GetIAmps().CreateAmpReq(active, tarvel::vop::vtx::enums::AmpType::preAmpCDE);
    IAmpBase* preAmp = device.parts0.hwOld.GetAmps().GetAmpBase(active.busModule());
    // An ASSERT and not an EXPECT, because the pointer is dereferenced further down and the test
    // must end here if no amplifier was created.
    ASSERT_NE(preAmp, nullptr);

    device.master().PathCreate(0)->Init(TypeDevice::VTA930CDE100);
    device.recreate();
    auto* path = device.master().PathCreate(0);
    path->Init(TypeDevice::VTA930CDE100);
    RangeReports reports(*path);
    logs.clear();

    // The slot is called directly in place of a report from hardware. No limits were set in this
    // test, and the range goes with the value: 35.0 is a quarter of 140, and 3.25 lies 31.75 below
    // it.
    preAmp->SlotRfAttFor0dBGain(140);
    EXPECT_EQ(reports.minimums, std::vector<double>{3.25});
    EXPECT_EQ(reports.maximums, std::vector<double>{35.0});
    // A count of exactly one is the point of the test: two lines would mean that the path of the
    // replaced master still listens.
    EXPECT_EQ(logs.count("OnRfAttFor0dBGain rfPath.0\"deviceMaster.0.RfPath0\", set value 140 -> range of "
                         "gain(3.25dB(min)..35.00dB(max))"),
              1u)
        << logs.output();
}

} // namespace
} // namespace businesslogic::vtx::test
