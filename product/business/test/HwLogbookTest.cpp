// The board logbook: the address in every coded entry.

#include "unit/hw/HwLogbook.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/RecordingLogbook.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx::test {
namespace {

// The address goes into the parameters as JSON, with an added text under "service". A service
// entry keeps its text as the description and has empty parameters, so its text has to name the
// board itself.
TEST(HwLogbook, CodedEntriesCarryTheBoardAddressAndServiceEntriesDoNot)
{
    RecordingLogbook recorder;
    hw::BusModule const address{0, 3};
    HwLogbook logbook(address, recorder.functions());
    // Through the base, as the checks and modules hold it.
    LgbIfInterlock& writer = logbook;
    // Called through the base reference, the address appears only if the virtual override is
    // reached.
    writer.write(lgb::code::E82());
    writer.write(lgb::code::W250(), "5V=5.8V");
    writer.writeService(lgb::code::WService(), "pab.0.3 relay");

    auto const entries = recorder.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].code, 82u);
    EXPECT_EQ(entries[0].details.params, R"({"bus":0,"module":3})");
    EXPECT_EQ(entries[1].code, 250u);
    EXPECT_EQ(entries[1].details.params, R"({"bus":0,"module":3,"service":"5V=5.8V"})");
    EXPECT_EQ(entries[2].description, "pab.0.3 relay");
    EXPECT_EQ(entries[2].details.params, "");
}

// Both coded forms, with and without a text, are dropped while the interlock is open.
TEST(HwLogbook, WritesNothingWhileTheInterlockIsOpen)
{
    RecordingLogbook recorder;
    hw::BusModule const address{1, 2};
    HwLogbook logbook(address, recorder.functions());
    recorder.setInterlockOpen(true);
    logbook.write(lgb::code::E82());
    logbook.write(lgb::code::E82(), "x");
    EXPECT_TRUE(recorder.entries().empty());
    recorder.setInterlockOpen(false);
    logbook.write(lgb::code::E82());
    // One entry, not three: writes dropped earlier are not made up for when the interlock closes.
    EXPECT_EQ(recorder.entries().size(), 1u);
}

} // namespace
} // namespace businesslogic::vtx::test
