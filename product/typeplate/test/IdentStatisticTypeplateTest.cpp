// The observable identity, statistics and service codes of one type plate.

#include "PublicationProbe.h"

#include <kxtypeplate/IdentStatisticTypeplate.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using kxtypeplate::IdentStatisticTypeplate;
using tarvel::vop::common::typeplate::ActionServiceCode;
using tarvel::vop::common::typeplate::ServiceCode;
using ::testing::ElementsAre;

namespace {

/// Every value each counter and the list signal.
struct Signalled
{
    // The slots keep the address of this object, so it has to stay where it was constructed while
    // the connections last.
    explicit Signalled(const IdentStatisticTypeplate& typeplate)
    {
        connections.emplace_back(typeplate.operatingHours.connect([this](int v) { hours.push_back(v); }));
        connections.emplace_back(typeplate.powerUpCycles.connect([this](int v) { cycles.push_back(v); }));
        connections.emplace_back(typeplate.modification.connect(
            [this](const IdentStatisticTypeplate::ServiceCodes& codes) { lists.push_back(codes); }));
    }
    std::vector<int> hours;
    std::vector<int> cycles;
    std::vector<IdentStatisticTypeplate::ServiceCodes> lists;
    // Declared last and so destroyed first: the slots are disconnected before the vectors they
    // append to are gone.
    std::vector<boost::signals2::scoped_connection> connections;
};

} // namespace

TEST(IdentStatisticTypeplate, CountersSignalOnlyWhenTheyChange)
{
    IdentStatisticTypeplate typeplate;
    const Signalled seen(typeplate);
    typeplate.setOpHours(5, 7);
    typeplate.setOpHours(5, 7);
    // One entry after two equal calls: the second one signals nothing, and neither does
    // connecting, which would have put the initial value in front.
    EXPECT_THAT(seen.hours, ElementsAre(5));
    EXPECT_THAT(seen.cycles, ElementsAre(7));
    // The counters are compared separately; new cycles with the same hours signal only the cycles.
    typeplate.setOpHours(5, 8);
    EXPECT_THAT(seen.hours, ElementsAre(5));
    EXPECT_THAT(seen.cycles, ElementsAre(7, 8));

    // The packed statistics counter: hours in bits 0-17, cycles above.
    typeplate.setOpHours((3u << 18) | 262143u);
    // 262143 is 2^18 - 1, the largest value of the 18 bits for the hours. With all of them set,
    // the 3 above must still come out unchanged, and no cycle bit may reach the hours.
    EXPECT_EQ(typeplate.operatingHours.value(), 262143);
    EXPECT_EQ(typeplate.powerUpCycles.value(), 3);
}

TEST(IdentStatisticTypeplate, OneServiceCodeIsReplacedOnlyInsideTheList)
{
    IdentStatisticTypeplate typeplate;
    const Signalled seen(typeplate);
    // Ten codes make 0 to 9 the valid positions, so 10 below is the first one outside and 9 the
    // last one inside.
    const IdentStatisticTypeplate::ServiceCodes ten(10);
    typeplate.setModification(ten);
    typeplate.setModification(ten);
    ASSERT_EQ(seen.lists.size(), 1u);

    const ServiceCode code{7, ActionServiceCode::AllLikeAction2};
    // A refused position neither grows the list nor signals.
    EXPECT_FALSE(typeplate.setModification(10, code));
    EXPECT_EQ(typeplate.modification.value(), ten);
    EXPECT_EQ(seen.lists.size(), 1u);

    EXPECT_TRUE(typeplate.setModification(9, code));
    // Fatal on purpose, since the next line indexes the second list.
    ASSERT_EQ(seen.lists.size(), 2u);
    EXPECT_EQ(seen.lists[1][9], code);
    EXPECT_TRUE(typeplate.setModification(9, code)) << "an unchanged list is still a success";
    EXPECT_EQ(seen.lists.size(), 2u) << "but signals nothing";
}

TEST(IdentStatisticTypeplate, SetIdentPublishesTheTextsWithTheSeparatorAndLeavesTheRecord)
{
    IdentStatisticTypeplate typeplate;
    const kxtypeplate::test::PublicationProbe probe(typeplate.signals);
    // 31803301 becomes "3180.3301", and the flag true puts a K in front of the variant 40; with
    // false it would be a point.
    typeplate.setIdent({"Device", 31803301, 0, 4711, 40, 0, 0, 0, 0}, true);
    EXPECT_EQ(typeplate.signals.partNumberVariant.value(), "3180.3301K40");
    EXPECT_EQ(typeplate.signals.serialNumber.value(), "4711");
    // Thirteen single texts and the type plate as a whole.
    EXPECT_EQ(probe.names().size(), 14u);
    // setIdent only publishes texts; the ident member keeps its default value.
    EXPECT_EQ(typeplate.ident, kxeepromdata2::external::IdentType{});
}
