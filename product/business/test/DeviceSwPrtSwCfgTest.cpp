// The switch-port switch configurations of a device's paths gathered into
// one answer, and the remote device's answer with its error entries.

#include "device/DeviceSwPrtSwCfg.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "device/DeviceRfPathSwPrtSwCfg.h"
#include "device/DeviceSwCtrlSwCfg.h"
#include "device/paths/IDeviceRfPath.h"
#include "kit/LogLines.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::structs::SwitchPortSwitchConfig;
using tarvel::vop::vtx::structs::SwitchPortSwitchConfigGetAllResult;

TEST(DeviceSwPrtSwCfg, GathersEveryPathsEntriesInPathOrder)
{
    TestDevice device;
    auto& master = device.master();
    // A device without paths answers an empty list and not an error entry.
    EXPECT_TRUE(master.SwPrtSwCfg().GetAll().empty());
    // The indices are created as 3, 1, 2 on purpose: the answer lists 3 before 1, so the order is
    // that of creation and not that of the index.
    auto* first = master.PathCreate(3);
    auto* second = master.PathCreate(1);
    // This path gets no configurations and adds no entry to the answer.
    master.PathCreate(2);
    first->SwPrtSwCfg().configs = std::vector<SwitchPortSwitchConfig>{{0, 1, 2, 0}, {1, 0, 1, 3}};
    second->SwPrtSwCfg().configs = std::vector<SwitchPortSwitchConfig>{{2, 1, 1, 1}};
    auto const all = master.SwPrtSwCfg().GetAll();
    // Each entry repeats the device number and its path's index beside the configuration. Path 3
    // has two configurations and so appears twice; the empty text marks an entry without error.
    EXPECT_EQ(all, (std::vector<SwitchPortSwitchConfigGetAllResult>{
                       {0, 3, {0, 1, 2, 0}, ""}, {0, 3, {1, 0, 1, 3}, ""}, {0, 1, {2, 1, 1, 1}, ""}}));
    EXPECT_EQ(master.SwPrtSwCfg().name(), "Dev0.SwPrtSwCfg");
    EXPECT_EQ(master.SwCtrlSwCfg().name(), "Dev0.SwCtrlSwCfg");
}

TEST(DeviceSwPrtSwCfgReq, WithoutAFunctionItAnswersOneErrorEntry)
{
    LogLines logs;
    DeviceSwPrtSwCfgReq remote("deviceMaster.4", 4);
    auto const all = remote.GetAll();
    ASSERT_EQ(all.size(), 1u);
    // The failure comes back as an ordinary entry with the device number filled in, so a caller
    // has to look at the error text: the list is not empty and nothing is thrown.
    EXPECT_EQ(all[0], (SwitchPortSwitchConfigGetAllResult{4, 0, {0, 0, 1, 0}, "DB callback function isn't adapted"}));
    EXPECT_EQ(logs.count("SwitchPort: deviceMaster.4.SwPrtSwCfg Getting SwPortSwCfgs FAILED"), 1u) << logs.output();

    // The overload with a parameter stores the function and does not run it yet. The line about
    // one received entry is counted once, and it comes from the plain GetAll() after it.
    remote.GetAll([] { return DeviceSwPrtSwCfgBase::Results{{4, 2, {1, 1, 1, 1}, ""}}; });
    EXPECT_EQ(remote.GetAll().size(), 1u);
    EXPECT_EQ(logs.count("SwitchPort: deviceMaster.4.SwPrtSwCfg Getting SwPortSwCfgs 1 SwPortSwCfgs received"), 1u);
}

TEST(DeviceSwPrtSwCfgReq, AThrowingFunctionIsAnsweredByTheKindOfItsException)
{
    struct Row
    {
        std::function<void()> thrower;
        std::string message;
    };
    // The four rows cover the library's exception, a standard one, a thrown string and a type with
    // no text to show. The int ends in the general message, which does not carry the value 7.
    for (auto const& row : {
             Row{[] { TARVEL_THROW(tarvel::system::RuntimeError, "m"); },
                 "'TvException' occurred during accessing Zol database - errorMessage = 'm'"},
             Row{[] { throw std::runtime_error("boom"); },
                 "'StdException' occurred during accessing Zol database - ex.what = 'boom'"},
             Row{[] { throw std::string("text"); },
                 "'StringException' occurred during accessing Zol database - ex = 'text'"},
             Row{[] { throw 7; }, "'(Undefined)Exception' occurred during accessing Zol database"},
         }) {
        SCOPED_TRACE(row.message);
        DeviceSwPrtSwCfgReq remote("dev", 2);
        // The return type is spelled out because an empty brace list cannot be deduced. The return
        // is not reached, as each thrower throws, but the lambda needs it to be well formed.
        remote.GetAll([&row]() -> DeviceSwPrtSwCfgBase::Results {
            row.thrower();
            return {};
        });
        // The exception must not leave GetAll: it is turned into one entry, still with the right
        // device number.
        auto const all = remote.GetAll();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].errorMessage, row.message);
        EXPECT_EQ(all[0].deviceNo, 2u);
    }
}

TEST(DeviceSwCtrlSwCfgReq, CarriesItsNameAndDevice)
{
    // The name text and the number are separate arguments; the 3 in the name is not parsed to get
    // the device number.
    DeviceSwCtrlSwCfgReq remote("deviceMaster.3", 3);
    EXPECT_EQ(remote.name(), "deviceMaster.3.SwCtrlSwCfg");
    EXPECT_EQ(remote.deviceNo(), 3u);
}

} // namespace
} // namespace businesslogic::vtx::test
