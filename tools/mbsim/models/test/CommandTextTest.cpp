// The readable form of logged commands on hand-built commands: what has no
// line, a short command, several addressed modules and the gain ramp. The
// full forms of every board are checked against the driver's own commands
// by the unit tests' golden file.

#include <gtest/gtest.h>

#include "kxmbsim/Bytes.h"
#include "kxmbsim/models/CommandText.h"

namespace kxmbsim::models {
namespace {

using Lines = std::vector<std::string>;

LoggedCommand hwAccess(unsigned major, unsigned type, std::vector<ModuleAddress> const& modules, std::size_t size)
{
    LoggedCommand command;
    command.dataType = 4;
    command.data.assign(size, 0);
    CommandHeader header;
    header.hwMajor = major;
    header.hwMinor = type;
    for (auto const& module : modules) {
        header.destination[4 * module.bus + module.module] = 1;
    }
    command.header = header;
    return command;
}

TEST(CommandText, AGpioEntryOfAPabIsNamedAndEachAddressedModuleHasItsLine)
{
    auto command = hwAccess(kMajorPab, 3, {{0, 0}}, 43);
    bytes::putU8(command.data, 37 + 2 * 2, 1);
    bytes::putU8(command.data, 37 + 2 * 2 + 1, 1);
    EXPECT_EQ(commandText(command), Lines{"pab 0: relay=1"});

    auto pre = hwAccess(kMajorAmp, 6, {{3, 1}, {2, 1}}, 139);
    bytes::putU32(pre.data, 99, 1);
    bytes::putU32(pre.data, 99 + 4, 512);
    EXPECT_EQ(commandText(pre), (Lines{"amp 2.1: poti VGATECHA3024=512", "amp 3.1: poti VGATECHA3024=512"}));
}

TEST(CommandText, AShortCommandReadsAsFarAsItGoesAndSaysSo)
{
    auto command = hwAccess(kMajorAmp, 7, {{3, 0}}, 45);
    bytes::putU8(command.data, 37 + 2 * 2, 1);
    EXPECT_EQ(commandText(command), Lines{"amp 3.0: zeroGate=0 (short)"});
}

TEST(CommandText, OtherCommandsHaveNoLine)
{
    EXPECT_TRUE(commandText(hwAccess(kMajorAmp, 4, {{0, 0}}, 185)).empty()) << "a CDE main amplifier";
    auto eeprom = hwAccess(kMajorAmp, 7, {{3, 0}}, 233);
    eeprom.dataType = 1;
    EXPECT_TRUE(commandText(eeprom).empty());
    LoggedCommand text;
    text.dataType = 0;
    text.number = 6;
    EXPECT_TRUE(commandText(text).empty());
}

TEST(CommandText, TheGainRampNamesItsModule)
{
    LoggedCommand ramp;
    ramp.dataType = 0;
    ramp.number = 59;
    ramp.args = {"3", "1", "62", "32", "1"};
    EXPECT_EQ(commandText(ramp), Lines{"amp 3.1: gainRamp 62 32 1"});
    ramp.args.pop_back();
    EXPECT_TRUE(commandText(ramp).empty());
}

} // namespace
} // namespace kxmbsim::models
