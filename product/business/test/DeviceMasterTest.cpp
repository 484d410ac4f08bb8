// The device master's structure: its units and representatives, paths and
// groups, type and name of type, the selection of its paths, the
// supervision of its units' interlocks and connections, and its states.

#include "device/DeviceMaster.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "StatesSignals.h"
#include "connection/IDeviceConnections.h"
#include "device/DeviceMasterSignals.h"
#include "device/DeviceStates.h"
#include "device/paths/IDeviceRfPath.h"
#include "kit/LogLines.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"
#include "lgb/Entry.h"
#include "lgb/code/Codes.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::common::Tristate;
using tarvel::vop::vtx::enums::TypeDevice;
using tarvel::vop::vtx::enums::TypeUnit;
using ::testing::HasSubstr;

TEST(DeviceMaster, ANewDeviceMasterHasOnlyItsOwnUnit)
{
    LogLines logs;
    TestDevice device;
    auto& master = device.master();
    EXPECT_EQ(master.Units().size(), 1u);
    EXPECT_EQ(master.GetUnit(0), &device.unit0);
    // An unknown unit is answered with null and a log line, not with an exception, so callers must
    // test the pointer.
    EXPECT_EQ(master.GetUnit(1), nullptr);
    EXPECT_EQ(logs.count("GetUnit deviceMaster.0 has no unit 1"), 1u) << logs.output();
    EXPECT_EQ(master.NoOfUnits(), 1u);

    auto& first = master.CreateUnitReq(1);
    // A second representative with the same number is built but doesn't replace the first in the
    // lookup. Both stay alive, so references handed out earlier remain usable.
    auto& second = master.CreateUnitReq(1);
    EXPECT_NE(&first, &second);
    EXPECT_EQ(master.GetUnit(1), &first) << "the first entry stays";
    EXPECT_EQ(device.business.unitFactory().made(1).size(), 2u);
    EXPECT_EQ(second.IdStr(), "unit.1") << "both are owned and alive";
    // The count doesn't follow CreateUnitReq: it is still 1 with the representatives added.
    EXPECT_EQ(master.NoOfUnits(), 1u);
    EXPECT_EQ(first.GetType(), TypeUnit::VTA930FG50) << "the type of unit 0";
}

TEST(DeviceMaster, GroupsKeepTheirAddressesAndAThirtyThirdIsRefused)
{
    LogLines logs;
    TestDevice device;
    auto& master = device.master();
    auto& group3 = master.RfPathGroupCreate(3);
    EXPECT_EQ(logs.count("RfPathGroupCreate 0.3"), 1u) << logs.output();
    // One group exists already, so MaxRfPathGroups - 1 = 31 more fill the limit of 32. They get
    // the numbers 10 to 40, which leaves 99 unused: the refusal below is about the count and not
    // about a duplicate number.
    for (unsigned g = 0; g < DeviceMaster::MaxRfPathGroups - 1; ++g) {
        master.RfPathGroupCreate(10 + g);
    }
    // Callers keep references to groups, so adding more must not move the existing ones. A
    // container that relocates its elements as it grows would fail here.
    EXPECT_EQ(&master.RfPathGroups().front(), &group3);
    EXPECT_EQ(master.RfPathGroupsBase().size(), 32u);
    EXPECT_EQ(master.RfPathGroupsBase()[0], &group3);
    // The exception is caught by hand because its message is checked as well; ADD_FAILURE reports
    // the case where nothing is thrown.
    try {
        master.RfPathGroupCreate(99);
        ADD_FAILURE() << "a 33rd group";
    } catch (tarvel::system::Exception const& e) {
        EXPECT_THAT(tarvel::system::extractErrorMessage(e), HasSubstr("group 99 refused"));
    }
    // The refused call leaves the list as it was, with no half-added entry.
    EXPECT_EQ(master.RfPathGroups().size(), 32u);
    EXPECT_EQ(&master.RfPathGroups().front(), &group3);
    EXPECT_THAT(logs.texts("error"), ::testing::ElementsAre(HasSubstr("RfPathGroupCreate deviceMaster.0 group 99")));
}

TEST(DeviceMaster, TheNameOfTypeIsDerivedOnlyFromTheDefault)
{
    struct Row
    {
        char const* stored; // nullptr: the default
        TypeDevice type;
        std::string raised;
    };
    // The derived name always has 11 characters in these rows: VTA930FG50 has 10 and gets one
    // blank, VTA930ABCDE1000 has 15 and is cut after the E, and the undefined type gives 11
    // dashes. A name stored earlier wins over the type and is raised as it is, without padding, as
    // Amp 12 shows.
    for (auto const& row : {Row{nullptr, TypeDevice::VTA930FG50, "VTA930FG50 "},
                            Row{nullptr, TypeDevice::VTA930ABCDE1000, "VTA930ABCDE"},
                            Row{nullptr, TypeDevice::undefined, "-----------"},
                            Row{"Amp 12", TypeDevice::VTA930FG50, "Amp 12"}}) {
        SCOPED_TRACE(row.raised);
        TestDevice device;
        auto& master = device.master();
        if (row.stored != nullptr) {
            master.SetNameOfType(row.stored);
        }
        std::vector<std::string> raised;
        // The listener is connected after the stored name is set, so the list holds only what
        // InitNameOfType raises. It must raise exactly once, even if the name doesn't change.
        master.signals().nameOfType.connect([&raised](std::string const& name) { raised.push_back(name); });
        master.InitNameOfType(row.type);
        EXPECT_EQ(raised, std::vector<std::string>{row.raised});
    }
    EXPECT_EQ(DeviceMaster::DefaultNameOfType(), "-----------");
}

TEST(DeviceMaster, InitRaisesTheTypeAndNamesIt)
{
    LogLines logs;
    TestDevice device(TypeUnit::VTA930CDE200);
    auto& master = device.master();
    std::vector<TypeDevice> types;
    // Init raises the type while it runs, so the listener has to be connected before; a later one
    // would miss this event.
    master.signals().type.connect([&types](TypeDevice const& type) { types.push_back(type); });
    EXPECT_EQ(master.Init(), TypeDevice::VTA930CDE200);
    EXPECT_EQ(types, std::vector<TypeDevice>{TypeDevice::VTA930CDE200});
    EXPECT_EQ(master.TypeStr(), "\"VTA930CDE200\"");
    EXPECT_EQ(DeviceMaster::TypeStr(TypeDevice::undefined), "\"undefined\"");
    EXPECT_EQ(logs.count("Init deviceMaster.0 \"VTA930CDE200\""), 1u) << logs.output();

    // Not every unit type maps to a device type. For this one Init throws instead of falling back
    // to undefined, so a caller has to expect an exception.
    TestDevice ab(TypeUnit::VTA930AB500);
    EXPECT_THROW(ab.master().Init(), std::out_of_range) << "an AB unit makes no device";
}

TEST(DeviceMaster, APathsSelectionAsksTheSelectionChangedFunctionOnlyWhenSelected)
{
    struct Row
    {
        bool selected;
        int installed; // -1: none, 0: refuses, 1: approves
        bool result;
        int asked;
    };
    // Deselecting always succeeds and asks nobody, even with a function that would refuse.
    // Selecting asks once and returns the answer, or is approved when no function is installed.
    for (auto const& row : {Row{false, 1, true, 0}, Row{false, 0, true, 0}, Row{true, 0, false, 1},
                            Row{true, 1, true, 1}, Row{true, -1, true, 0}}) {
        SCOPED_TRACE(std::to_string(row.selected) + " " + std::to_string(row.installed));
        TestDevice device;
        auto* path = device.master().PathCreate(4);
        int asked = 0;
        // With -1 nothing is installed, which differs from a function that refuses: the selection
        // then succeeds without a question.
        if (row.installed >= 0) {
            device.master().OnSelectedChangedFunc([&asked, &row](unsigned deviceIndex, unsigned pathNo) {
                ++asked;
                EXPECT_EQ(deviceIndex, 0u);
                EXPECT_EQ(pathNo, 4u);
                return row.installed == 1;
            });
        }
        // To make the deselection meaningful, the path is first selected. That call asks the
        // function too, so the counter is set back to count only the call under test. In the row
        // that refuses, this first selection is turned down.
        if (!row.selected) {
            path->Select(true);
            asked = 0;
        }
        EXPECT_EQ(path->Select(row.selected), row.result);
        EXPECT_EQ(asked, row.asked);
    }
}

// The supervision logs each report it receives: "interlockState <open> for
// unit <n>".
TEST(DeviceMaster, AnInterlockIsReportedAtInitWhenKnownElseAtItsFirstAssignment)
{
    LogLines logs;
    TestDevice device(TypeUnit::VTA930FG50, 1);
    // Set before Init, so the supervision finds a known value and reports it straight away. Unit 1
    // has none yet and must stay silent until it gets one.
    device.unit0.interlockOpen(true);
    device.master().Init();
    EXPECT_EQ(logs.count("interlockState true for unit 0"), 1u) << logs.output();
    EXPECT_EQ(logs.count("interlockState false for unit 1"), 0u);
    // The first value is false and is still reported: going from unset to false counts as a
    // change.
    device.unit(1).interlockOpen(false);
    EXPECT_EQ(logs.count("interlockState false for unit 1"), 1u) << logs.output();
}

TEST(DeviceMaster, AReCreatedDeviceMasterAloneFollowsTheUnitsInterlock)
{
    LogLines logs;
    TestDevice device;
    device.master().Init();
    // The address is noted before the device is created again, to show that the new object takes
    // the same place. Equal addresses alone therefore don't prove that it is still the same
    // device.
    DeviceMaster* first = &device.master();
    DeviceMaster& second = device.recreate();
    EXPECT_EQ(first, &second) << "built in place";
    // The new object needs its own Init before it supervises anything.
    second.Init();
    logs.clear();
    device.unit0.interlockOpen(true);
    // Exactly one line is expected. A connection left over from the first device master would make
    // it two.
    EXPECT_EQ(logs.count("interlockState true for unit 0"), 1u) << logs.output();
}

TEST(DeviceMaster, ATriggeredErrorInvalidatesTheConfigurationOnceAndPutsTheUnitInError)
{
    TestDevice device;
    auto& master = device.master();
    master.Init();
    std::vector<std::optional<bool>> valid;
    // Connected after Init, so the list holds only the changes caused by the two calls below.
    master.States().hwConfigValid.connect([&valid](std::optional<bool> const& v) { valid.push_back(v); });
    master.connections().unitsConnected({1});
    master.connections().unitsConnected({2});
    // Both calls trigger the error, but the second finds the configuration already invalid and
    // raises nothing. The unit isn't spared in the same way: SetError is called each time, hence
    // the count of 2.
    EXPECT_EQ(valid, std::vector<std::optional<bool>>{false});
    auto const calls = device.unit0.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetError()"), 2);
}

TEST(DeviceMaster, ASystemEntryWithoutALogbookFunctionThrows)
{
    TestDevice device;
    auto& master = device.master();
    // Calling an empty std::function throws std::bad_function_call, and this path lets it out.
    // AddLogbookEntry in contrast logs and drops an entry without a function. SetFuncLogbook
    // therefore has to come before such a configuration check.
    EXPECT_THROW(master.connections().systemConfCheckDevices(
                     {{"1", "h", "::1", tarvel::vop::vtx::enums::Generation::Unknown}},
                     {{true, 1, 1}}),
                 std::bad_function_call);
}

TEST(DeviceMaster, InitLogbookRoutesEveryUnitsEntriesThroughTheDevice)
{
    TestDevice device(TypeUnit::VTA930FG50, 1);
    auto& master = device.master();
    std::vector<tarvel::vop::vtx::structs::LogbookEntry> entries;
    master.SetFuncLogbook(
        [&entries](tarvel::vop::vtx::structs::LogbookEntry const& entry) { entries.push_back(entry); });
    // This call links the units to the device; the function it ends in is installed just before.
    master.InitLogbook();
    // The entry is created without an address here and arrives with unit 1 and device 0 filled in
    // on its way.
    device.unit(1).AddLogbookEntry(lgb::Entry(lgb::code::E73()));
    master.PushLogbookEntry(lgb::code::E28());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].details.unit, 1);
    EXPECT_EQ(entries[0].details.device, 0);
    EXPECT_EQ(entries[1].code, 28u);
}

TEST(DeviceStates, OneUnitsWarningMakesTheDeviceFault)
{
    TestDevice device(TypeUnit::VTA930FG50, 1);
    // Both units get okay and a valid configuration before Init, so the device starts from okay
    // and the later fault can only come from the one change.
    auto& master = device.master();
    // A unit still empty at Init would make the device's configuration
    // invalid until its owner says otherwise.
    device.unit0.States().sumState = std::optional<Tristate>(Tristate::okay);
    device.unit0.States().hwConfigValid = std::optional<bool>(true);
    device.unit(1).States().sumState = std::optional<Tristate>(Tristate::okay);
    device.unit(1).States().hwConfigValid = std::optional<bool>(true);
    master.Init();
    EXPECT_EQ(master.States().sumState.value(), std::optional<Tristate>(Tristate::okay));
    // The warning isn't passed on as it is: any lower state would hide that the device as a whole
    // is affected, and the sum goes from okay directly to fault.
    device.unit(1).States().sumState = std::optional<Tristate>(Tristate::warning);
    EXPECT_EQ(master.States().sumState.value(), std::optional<Tristate>(Tristate::fault));
}

TEST(DeviceStates, WithoutUnitsOnlyTheOwnValueCounts)
{
    StatesSignals record;
    DeviceStates states("deviceMaster.7", record);
    // With an empty list there is no unit to wait for, so the sum is okay at once instead of
    // staying unset.
    states.InitWithUnits({});
    EXPECT_EQ(record.sumState.value(), std::optional<Tristate>(Tristate::okay));
    // The device's own configuration counts as well: false turns the sum into fault although no
    // unit reports anything. The sum is read after an explicit update.
    record.hwConfigValid = std::optional<bool>(false);
    states.sumStateUpdate();
    EXPECT_EQ(record.sumState.value(), std::optional<Tristate>(Tristate::fault));

    StatesSignals remote;
    // The states of a representative start unset and are not computed here, so creating one must
    // leave the record untouched.
    DeviceStatesReq req("deviceMaster.8", remote);
    EXPECT_FALSE(remote.sumState.value().has_value());
}

} // namespace
} // namespace businesslogic::vtx::test
