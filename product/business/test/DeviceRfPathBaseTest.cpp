// The RF path base with its selection functions, the representatives of
// remote paths and both path collections.

#include "device/paths/DeviceRfPathBase.h"
#include "device/paths/DeviceRfPathCollection.h"
#include "device/paths/DeviceRfPathReq.h"
#include "device/paths/DeviceRfPathReqCollection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"

namespace businesslogic::vtx::test {
namespace {

// The name is joined from the owner and the number, so "D" and 3 give "D.RfPath3".
TEST(DeviceRfPathBase, IsNamedAfterItsOwnerAndNotSelected)
{
    DeviceRfPathReq path("D", 3);
    EXPECT_EQ(path.Name(), "D.RfPath3");
    EXPECT_EQ(path.Index(), 3u);
    EXPECT_FALSE(path.Selected());
    EXPECT_TRUE(path.SwitchControlSwitchConfigsGet().empty());
}

// `Select` stores the flag first and foremost as requested; the registered functions decide just
// the returned value.
TEST(DeviceRfPathBase, SelectStoresTheFlagAndAndsEveryFunctionsAnswer)
{
    DeviceRfPathReq path("D", 0);
    // With no function registered there is nothing to refuse, so both values return true.
    EXPECT_TRUE(path.Select(true));
    EXPECT_TRUE(path.Select(false));
    EXPECT_FALSE(path.Selected());

    std::vector<std::string> calls;
    path.OnSelectedChangedFunc([&calls](bool selected) {
        calls.push_back("first " + std::to_string(selected));
        return false;
    });
    // An empty function has to be skipped, since calling an empty `std::function` throws.
    path.OnSelectedChangedFunc({});
    path.OnSelectedChangedFunc([&calls](bool selected) {
        calls.push_back("second " + std::to_string(selected));
        return true;
    });
    EXPECT_FALSE(path.Select(true));
    EXPECT_TRUE(path.Selected()) << "a refused selection stays";
    // The second function is called although the first already answered false, so the answers are
    // combined without stopping early. The 1 is the flag passed on, as `std::to_string` prints
    // true.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1"}));
}

// Numbers need not be unique: the second path with number 4 is kept as a separate entry, but a
// lookup by number yields the older one. An unknown number gives null.
TEST(DeviceRfPathReqCollection, OwnsItsPathsInCreationOrderAndFindsTheFirstOfANumber)
{
    DeviceRfPathReqCollection paths;
    auto* first = paths.create("D", 4);
    auto* second = paths.create("D", 1);
    auto* third = paths.create("D", 4);
    EXPECT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths.getAllBase(), (std::vector<IDeviceRfPathBase*>{first, second, third}));
    EXPECT_EQ(paths.get(4), first);
    EXPECT_EQ(paths.get(7), nullptr);
}

TEST(DeviceRfPathCollection, OwnsLocalPathsSeenAlikeThroughBothLists)
{
    TestDevice device;
    DeviceRfPathCollection paths;
    auto* first = paths.create("deviceMaster.0", 2, device.business);
    auto* second = paths.create("deviceMaster.0", 0, device.business);
    auto* third = paths.create("deviceMaster.0", 2, device.business);
    EXPECT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths.getAll(), (std::vector<IDeviceRfPath*>{first, second, third}));
    EXPECT_EQ(paths.get(2), first);
    EXPECT_EQ(paths.get(5), nullptr);
    // Changed through the pointer from `create`, so the loop can show that both lists see the
    // change.
    first->Name("user");
    first->Select(true);
    // Stops the test before the loop indexes a list that is too short.
    ASSERT_EQ(paths.getAllBase().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        IDeviceRfPathBase* base = paths.getAllBase()[i];
        IDeviceRfPath* path = paths.getAll()[i];
        EXPECT_EQ(base->Index(), path->Index());
        // Compares addresses rather than texts: both interfaces must hand out the same string
        // object, not equal copies. The switch configurations are checked the same way below.
        EXPECT_EQ(&base->Name(), &path->Name());
        EXPECT_EQ(base->Selected(), path->Selected());
        EXPECT_EQ(&base->SwitchControlSwitchConfigsGet(), &path->SwitchControlSwitchConfigsGet());
    }
    EXPECT_EQ(paths.getAllBase()[0]->Name(), "user");
}

} // namespace
} // namespace businesslogic::vtx::test
