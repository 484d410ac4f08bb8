// The representative of a device in another process: readiness, the
// forwarding through the installed functions with the lines for missing
// ones, the path selection without switch ports, its paths, groups, states
// and switch configurations.

#include "device/DeviceMasterReq.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "StatesSignals.h"
#include "device/DeviceSwCtrlSwCfg.h"
#include "device/DeviceSwPrtSwCfg.h"
#include "device/paths/DeviceRfPathReqCollection.h"
#include "kit/LogLines.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::common::Tristate;
using tarvel::vop::vtx::enums::RfSampleTypeSetting;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The macro is wrapped in a function marked noreturn so that the lambdas with a bool or double
// result can call it without a return statement of their own.
[[noreturn]] void throwPlatform(std::string const& message)
{
    TARVEL_THROW(tarvel::system::RuntimeError, message);
}

TEST(DeviceMasterReq, IsReadyOnlyOnceBothRemoteNodesArePublished)
{
    DeviceMasterReq device(1);
    EXPECT_FALSE(device.IsReady());
    // One published node isn't enough: the device stays not ready until the RF node is published
    // too. Nothing here calls the two in the opposite order.
    device.OnPublishedSelection();
    EXPECT_FALSE(device.IsReady());
    LogLines logs;
    device.OnPublishedSetRfOn();
    EXPECT_TRUE(device.IsReady());
    EXPECT_THAT(logs.texts("info"), Contains("OnPublishedSetRfOn deviceMaster.1"));
}

TEST(DeviceMasterReq, OperationsWithoutTheirFunctionSayWhatIsMissing)
{
    DeviceMasterReq device(1);
    LogLines logs;
    // Calling an empty std::function throws std::bad_function_call, so each operation has to test
    // its function first. The caller gets false or 0.0, and an operation without a result leaves
    // only the log line.
    EXPECT_FALSE(device.SetRfOn(true));
    EXPECT_FALSE(device.ActivateMuteReady(false));
    EXPECT_FALSE(device.SelectRfPathGroup(0, 2));
    device.SetRfSampleType(RfSampleTypeSetting::reflected);
    EXPECT_EQ(device.PdFwdProbeMvGet(0), 0.0);
    EXPECT_EQ(device.PdRflProbeMvGet(0), 0.0);
    device.SlotState(Tristate::fault);
    // The whole list is compared, so each of the seven calls has to write exactly one error line,
    // in the order of the calls. The wording differs between the operations and is part of what is
    // fixed here.
    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{
                  "Output deviceMaster.1 SetRfOn \"on\" -> but not connected!",
                  "Output deviceMaster.1 ActivateMuteReady false -> but not connected!",
                  "SelectRfPathGroup deviceMaster.1 0, 2: disconnected",
                  "SetRfSampleType deviceMaster.1 SetRfSampleType disconnected",
                  "deviceMaster.1 PdFwdProbeMvGet FAILED - 'pdFwdProbeMvGetFunc_' not initialized",
                  "deviceMaster.1 PdRflProbeMvGet FAILED - 'pdRflProbeMvGetFunc_' not initialized",
                  "SlotState deviceMaster.1 fault: disconnected",
              }));
}

TEST(DeviceMasterReq, InstalledFunctionsGetTheArgumentsAndAnswer)
{
    DeviceMasterReq device(1);
    std::vector<std::string> calls;
    // Three functions are plain members that are assigned directly; the others are installed
    // through overloads that share the name of the operation.
    device.selectRfPathGroupFunc = [&](int deviceGroup, unsigned systemGroup) {
        calls.push_back("select " + std::to_string(deviceGroup) + " " + std::to_string(systemGroup));
        return true;
    };
    device.setRfOnFunc = [&](bool on) {
        calls.push_back(std::string("rf ") + (on ? "on" : "off"));
        // Returning the opposite of the request lets one function cover both outcomes: off
        // succeeds, on is refused and must be logged as failed.
        return !on;
    };
    device.activateMuteReadyFunc = [&](bool on) {
        calls.push_back(std::string("mute ") + (on ? "true" : "false"));
        return true;
    };
    // Given a function, this overload installs it; given a setting, as further down, it forwards
    // the setting to that function.
    device.SetRfSampleType([&](RfSampleTypeSetting setting) {
        calls.push_back("sample " + std::to_string(static_cast<int>(setting)));
    });
    // The offsets 10 and 20 identify the function and the rest is the group: 12.0 is forward with
    // group 2, 23.0 is reflected with group 3. Swapped functions or a lost argument would show in
    // the sum.
    device.PdFwdProbeMvGet([&](unsigned group) { return 10.0 + group; });
    device.PdRflProbeMvGet([&](unsigned group) { return 20.0 + group; });
    std::vector<std::pair<unsigned, Tristate>> states;
    device.SetFuncState([&](unsigned index, Tristate state) { states.emplace_back(index, state); });

    LogLines logs;
    // The group index -1 is forwarded as it is; no range check takes place on this side.
    EXPECT_TRUE(device.SelectRfPathGroup(-1, 0));
    EXPECT_TRUE(device.SetRfOn(false));
    EXPECT_FALSE(device.SetRfOn(true));
    EXPECT_TRUE(device.ActivateMuteReady(true));
    device.SetRfSampleType(RfSampleTypeSetting::reflected);
    EXPECT_EQ(device.PdFwdProbeMvGet(2), 12.0);
    EXPECT_EQ(device.PdRflProbeMvGet(3), 23.0);
    device.SlotState(Tristate::warning);

    EXPECT_EQ(calls, (std::vector<std::string>{"select -1 0", "rf off", "rf on", "mute true", "sample 1"}));
    // The function receives the device's index, 1, along with the state, so one function can serve
    // several devices.
    EXPECT_THAT(states, ElementsAre(std::pair{1u, Tristate::warning}));
    EXPECT_THAT(logs.texts("info"), Contains("SelectRfPathGroup deviceMaster.1 -1, 0"));
    EXPECT_THAT(logs.texts("info"), Contains("Output deviceMaster.1 SetRfOn \"off\""));
    EXPECT_THAT(logs.texts("error"), Contains("Output deviceMaster.1 SetRfOn \"on\" failed"));
}

TEST(DeviceMasterReq, PlatformExceptionsOfTheRemoteCallsAreFalseOthersPass)
{
    DeviceMasterReq device(1);
    // These functions throw instead of answering. The operation turns the exception into false and
    // puts its message at the end of the error line, so a caller can't tell a lost connection from
    // a refusal by the result alone.
    device.selectRfPathGroupFunc = [](int, unsigned) -> bool { throwPlatform("select lost"); };
    device.setRfOnFunc = [](bool) -> bool { throwPlatform("rf lost"); };
    device.activateMuteReadyFunc = [](bool) -> bool { throwPlatform("mute lost"); };
    LogLines logs;
    EXPECT_FALSE(device.SelectRfPathGroup(1, 4));
    EXPECT_FALSE(device.SetRfOn(true));
    EXPECT_FALSE(device.ActivateMuteReady(true));
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{
                                       "SelectRfPathGroup deviceMaster.1 1, 4: select lost",
                                       "Exec deviceMaster.1 SetRfOn \"on\": rf lost",
                                       "Exec deviceMaster.1 ActivateMuteReady true: mute lost",
                                   }));

    // The catch is limited to the platform's exceptions. A std::runtime_error is not swallowed and
    // reaches the caller, so widening the catch would break the two expectations below.
    device.setRfOnFunc = [](bool) -> bool { throw std::runtime_error("not a platform one"); };
    device.selectRfPathGroupFunc = [](int, unsigned) -> bool { throw std::runtime_error("not a platform one"); };
    // The probe readings don't follow the rule of the operations above: even a platform exception
    // passes through. Since 0.0 is already the answer for a missing function, a caller has to be
    // ready for both.
    device.PdFwdProbeMvGet([](unsigned) -> double { throwPlatform("probe lost"); });
    EXPECT_THROW(device.SetRfOn(true), std::runtime_error);
    EXPECT_THROW(device.SelectRfPathGroup(0, 0), std::runtime_error);
    EXPECT_THROW(device.PdFwdProbeMvGet(0), tarvel::system::Exception);
}

TEST(DeviceMasterReq, SelectingAPathAsksTheSelectionChangedFunctionWithTheDeviceAndPath)
{
    DeviceMasterReq device(1);
    auto* path = device.PathCreate(3);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->Select(true)) << "without a function the selection is approved";

    std::vector<std::pair<unsigned, unsigned>> asked;
    // The lambda captures this by reference, so changing it later changes the answer without
    // installing a new function.
    bool answer = false;
    device.OnSelectedChangedFunc([&](unsigned deviceIndex, unsigned pathNo) {
        asked.emplace_back(deviceIndex, pathNo);
        return answer;
    });
    // The path was approved once already and the function is asked all the same, so a repeated
    // selection isn't skipped.
    EXPECT_FALSE(path->Select(true));
    answer = true;
    EXPECT_TRUE(path->Select(true));
    EXPECT_TRUE(path->Select(false)) << "a deselection is not asked";
    // Two questions for four calls: the first came before the function was installed and the
    // deselection doesn't ask. Each question carries device 1 and path 3, in that order.
    EXPECT_THAT(asked, ElementsAre(std::pair{1u, 3u}, std::pair{1u, 3u}));
}

TEST(DeviceMasterReq, HoldsItsPathsGroupsStatesAndSwitchConfigurations)
{
    DeviceMasterReq device(4);
    EXPECT_EQ(device.NoOfUnits(), 1u);
    EXPECT_THAT(device.RfPathGroupsBase(), IsEmpty());
    device.PathCreate(0);
    device.PathCreate(1);
    EXPECT_EQ(device.PathsBase().size(), 2u);
    EXPECT_EQ(device.PathsBase().get(1)->Index(), 1u);

    LogLines logs;
    device.RfPathGroupCreate(0);
    // The number is free and independent of the position: group 7 is the second entry in the list
    // below, which keeps the order of creation.
    auto& second = device.RfPathGroupCreate(7);
    EXPECT_EQ(second.Number(), 7u);
    EXPECT_THAT(logs.texts("info"), Contains("RfPathGroupCreate 4.7"));
    auto const groups = device.RfPathGroupsBase();
    // The size is asserted because the next lines index into the list and would read past its end
    // if a group were missing.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->Number(), 0u);
    EXPECT_EQ(groups[1]->Number(), 7u);

    EXPECT_EQ(device.SwCtrlSwCfg().name(), "deviceMaster.4.SwCtrlSwCfg");
    EXPECT_EQ(device.SwPrtSwCfg().name(), "deviceMaster.4.SwPrtSwCfg");
    auto const results = device.SwPrtSwCfg().GetAll();
    // The result isn't an empty list when no function is installed. The single entry carries
    // device number 4, so a caller that merges several devices can still assign the error.
    ASSERT_EQ(results.size(), 1u) << "without a function: one error entry";
    EXPECT_EQ(results[0].deviceNo, 4u);

    // The states are only assigned from outside and stay the device's.
    device.States().sumState = Tristate::warning;
    EXPECT_EQ(device.States().sumState.value(), Tristate::warning);
}

} // namespace
} // namespace businesslogic::vtx::test
