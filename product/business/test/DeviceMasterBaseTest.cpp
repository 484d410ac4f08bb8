// The device master base (names, logbook stamping, the selection function)
// and the device type plate.

#include "device/DeviceMasterBase.h"

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceTypeplate.h"
#include "StatesSignals.h"
#include "kit/LogLines.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::Generation;
using tarvel::vop::vtx::enums::LogbookEntryType;
using tarvel::vop::vtx::structs::LogbookEntry;

/// The base with every device operation refused; exposes the selection
/// function.
class BareDevice : public DeviceMasterBase
{
public:
    using DeviceMasterBase::DeviceMasterBase;
    using DeviceMasterBase::selectedChangedFunc;

    // The operations that return a value refuse with false, 0.0, null or an empty list, which lets
    // the base be built without units, paths or groups.
    bool SelectRfPathGroup(int, unsigned) const override { return false; }
    bool SetRfOn(bool) override { return false; }
    bool ActivateMuteReady(bool) const override { return false; }
    void SetRfSampleType(tarvel::vop::vtx::enums::RfSampleTypeSetting) const override {}
    double PdFwdProbeMvGet(unsigned) override { return 0.0; }
    double PdRflProbeMvGet(unsigned) override { return 0.0; }
    IDeviceRfPathBase* PathCreate(unsigned) override { return nullptr; }
    // A reference has no empty value to return, so this function and the two switch configurations
    // throw instead. A test that makes the base reach for one of them fails with the message
    // rather than working on a dummy.
    IRfPathBaseCollection& PathsBase() override { throw std::logic_error("no paths"); }
    std::vector<DeviceRfPathGroupBase*> RfPathGroupsBase() override { return {}; }
    unsigned NoOfUnits() const override { return 0; }
    DeviceSwCtrlSwCfgBase& SwCtrlSwCfg() override { throw std::logic_error("no switch control"); }
    DeviceSwPrtSwCfgBase& SwPrtSwCfg() override { throw std::logic_error("no switch ports"); }
};

// Only the device number varies between the tests. The other fields are fixed because the expected
// log text further down spells them out one by one, with the type warning printed as W, so a
// change here has to be made there too.
LogbookEntry entry(std::int64_t device)
{
    return LogbookEntry{.type = LogbookEntryType::warning,
                        .code = 19,
                        .description = "desc",
                        .details = {.unit = 1, .device = device, .params = "p", .generation = Generation::VTA520}};
}

TEST(DeviceMasterBase, NamesFollowTheIndex)
{
    struct Row
    {
        unsigned index;
        std::string name;
        std::string id;
    };
    for (auto const& row : {Row{0, "Dev0", "deviceMaster.0"}, Row{12, "Dev12", "deviceMaster.12"}}) {
        SCOPED_TRACE(row.index);
        BareDevice device(row.index);
        EXPECT_EQ(device.Index(), row.index);
        EXPECT_EQ(device.Name(), row.name);
        EXPECT_EQ(device.IdStr(), row.id);
    }
}

TEST(DeviceMasterBase, IsReadyWithEmptyStatesAndFunctionsWithoutSetUp)
{
    BareDevice device(3);
    EXPECT_TRUE(device.IsReady());
    // value() yields an optional, so an unset state is distinct from each Tristate value and, for
    // hwConfigValid below, from false.
    EXPECT_FALSE(device.States().sumState.value().has_value());
    EXPECT_FALSE(device.States().hwConfigValid.value().has_value());
    EXPECT_FALSE(device.GetFuncLogbook());
    EXPECT_FALSE(device.GetFuncState());
    EXPECT_FALSE(device.selectedChangedFunc());
    EXPECT_EQ(device.DisconnectedStr(), "disconnected");
}

TEST(DeviceMasterBase, AnEntryWithoutLogbookFunctionIsLoggedWithTheCallersFieldsAndDropped)
{
    LogLines logs;
    BareDevice device(3);
    // The entry is added before a logbook function exists. Installing one afterwards and finding
    // nothing written shows that the entry isn't queued for later delivery.
    device.AddLogbookEntry(entry(-1));
    std::vector<LogbookEntry> written;
    device.SetFuncLogbook([&](LogbookEntry const& e) { written.push_back(e); });
    EXPECT_TRUE(written.empty());
    // The text still carries device -1, the number the caller gave, and not 3. The index of this
    // device appears only in the deviceMaster.3 prefix, so the entry is logged unstamped.
    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{"AddLogbookEntry deviceMaster.3: disconnected for entry type: W - code: 19 - "
                                        "description: desc - details: unit: 1 - device: -1 - params: p - "
                                        "generation: VTA520"}))
        << logs.output();
}

TEST(DeviceMasterBase, AnEntryReachesTheLogbookFunctionStampedWithTheIndex)
{
    LogLines logs;
    BareDevice device(5);
    std::vector<LogbookEntry> written;
    device.SetFuncLogbook([&](LogbookEntry const& e) { written.push_back(e); });
    device.AddLogbookEntry(entry(-1));
    // The second entry names a plausible device, 2, and is overwritten as well: -1 and 2 both
    // arrive as 5. The stamp is therefore unconditional and not just a default for a missing
    // number.
    device.AddLogbookEntry(entry(2));
    LogbookEntry expected = entry(5);
    EXPECT_EQ(written, (std::vector<LogbookEntry>{expected, expected}));
    EXPECT_TRUE(logs.texts("error").empty()) << logs.output();
}

TEST(DeviceMasterBase, ReplacingTheSelectionFunctionLogsBothAddresses)
{
    LogLines logs;
    BareDevice device(0);
    device.OnSelectedChangedFunc([](unsigned deviceIndex, unsigned path) { return deviceIndex == 0 && path == 4; });
    ASSERT_TRUE(device.selectedChangedFunc());
    // One accepted and one refused path show that the stored function is the one installed, with
    // its arguments in the order device, path.
    EXPECT_TRUE(device.selectedChangedFunc()(0, 4));
    EXPECT_FALSE(device.selectedChangedFunc()(0, 3));
    auto const info = logs.texts("info");
    ASSERT_EQ(info.size(), 1u) << logs.output();
    // Addresses differ from run to run, so only their form is matched. The old side must be a
    // hexadecimal number too, although no function had been installed before.
    EXPECT_TRUE(std::regex_match(info[0], std::regex("OnSelectedChangedFunc Dev0 changing from '0x[0-9a-f]+' to "
                                                     "'0x[0-9a-f]+'")))
        << info[0];
}

TEST(DeviceTypeplate, SettingTheSerialNumberLogsOldAndNew)
{
    LogLines logs;
    DeviceTypeplate typeplate("deviceMaster.0");
    EXPECT_EQ(typeplate.Name(), "deviceMaster.0.Typeplate");
    EXPECT_EQ(typeplate.SerialNo(), "");
    typeplate.SerialNo("SN1");
    // Setting the value it already has still writes a log line, from 'SN1' to 'SN1'. A shortcut
    // for equal values in the setter would drop the second expected line.
    typeplate.SerialNo(typeplate.SerialNo());
    EXPECT_EQ(typeplate.SerialNo(), "SN1");
    EXPECT_EQ(logs.texts("info"),
              (std::vector<std::string>{"SwitchControl: deviceMaster.0.Typeplate.SerialNo: changing from '' to 'SN1'",
                                        "SwitchControl: deviceMaster.0.Typeplate.SerialNo: changing from 'SN1' to "
                                        "'SN1'"}))
        << logs.output();
}

} // namespace
} // namespace businesslogic::vtx::test
