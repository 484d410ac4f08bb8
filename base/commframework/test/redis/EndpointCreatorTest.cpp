/*
 * Checks how a host text and a port become an endpoint: literal addresses are accepted, names are
 * refused, and a link-local IPv6 address receives the index of the interface "local" as its scope.
 * RecordingCreator replaces the interface look-up with a fixed answer and notes what was asked, so
 * the address cases do not depend on the machine's interfaces. The last two tests use the plain
 * EndpointCreator and compare it with the system's own look-up.
 */
#include "detail/redis/EndpointCreator.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include <boost/system/system_error.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

using tarvel::commframework::redis::EndpointCreator;

namespace {

/// Counts the interface look-ups and answers a fixed index.
class RecordingCreator : public EndpointCreator
{
public:
    // createEndpoint reaches this through virtual dispatch. The 7 must reappear as the scope id,
    // which proves that the answer is used.
    unsigned resolveInterfaceIndex(const std::string& name) override
    {
        asked.push_back(name);
        return 7;
    }
    std::vector<std::string> asked;
};

} // namespace

TEST(EndpointCreator, TurnsAddressTextsIntoEndpointsAndScopesOnlyLinkLocalOnes)
{
    struct Case
    {
        std::string host;
        bool v6;
        // Empty demands more than a missing scope: the interface must not have been looked up at
        // all.
        std::optional<unsigned> scope; // set: the interface "local" was asked
    };
    // fe80::/10 fixes the top ten bits. febf masked with ffc0 gives fe80 and is inside; fec0 gives
    // fec0 and is outside.
    const std::vector<Case> cases = {
        {"127.0.0.1", false, {}},
        {"10.1.2.3", false, {}},
        {"::1", true, {}},
        {"fd00::2", true, {}},
        {"fe80::1", true, 7},
        {"febf::1", true, 7}, // the last /10 block still is link-local
        {"fec0::1", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        // New for each case, so that asked holds the look-ups of this address alone.
        RecordingCreator creator;
        const auto endpoint = creator.createEndpoint(c.host, 6379);
        EXPECT_EQ(endpoint.port(), 6379);
        EXPECT_EQ(endpoint.address().is_v6(), c.v6);
        if (c.scope) {
            EXPECT_EQ(creator.asked, std::vector<std::string>{"local"});
            EXPECT_EQ(endpoint.address().to_v6().scope_id(), *c.scope);
        } else {
            EXPECT_TRUE(creator.asked.empty());
        }
    }
}

TEST(EndpointCreator, RefusesNamesServiceNamesAndPortsBeyondSixteenBits)
{
    RecordingCreator creator;
    for (const std::string host : {"device1", "localhost", "_redis._tcp", "unit_1", "", "127.0.0.256"}) {
        SCOPED_TRACE(host);
        EXPECT_THROW(creator.createEndpoint(host, 6379), boost::system::system_error);
    }
    // One above the largest 16-bit port; cut to 16 bits it would become 0. The exception type
    // differs from that of an unreadable address.
    EXPECT_THROW(creator.createEndpoint("127.0.0.1", 65536), std::invalid_argument);
    EXPECT_TRUE(creator.asked.empty());
}

TEST(EndpointCreator, ServiceNamesAreTextsWithAnUnderscoreAndStayUnresolved)
{
    EXPECT_TRUE(EndpointCreator::isServiceName("_redis._tcp"));
    EXPECT_TRUE(EndpointCreator::isServiceName("unit_1"));
    EXPECT_FALSE(EndpointCreator::isServiceName("127.0.0.1"));
    EXPECT_EQ(EndpointCreator::serviceToIP("unit_1"), "unit_1");
}

TEST(EndpointCreator, MissingInterfaceLocalFailsWithItsName)
{
    // if_nametoindex returns 0 for an unknown name. With such an interface present the failure
    // cannot be provoked.
    if (::if_nametoindex("local") != 0) {
        GTEST_SKIP() << "this machine has an interface named local";
    }
    EndpointCreator creator;
    try {
        creator.createEndpoint("fe80::1", 6379);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Could not resolve network interfacelocal");
    }
}

TEST(EndpointCreator, ResolvesAnExistingInterfaceByTheSystemsIndex)
{
    EndpointCreator creator;
    // Compared with the system's answer instead of a fixed number, since the index depends on the
    // machine.
    EXPECT_EQ(creator.resolveInterfaceIndex("lo"), ::if_nametoindex("lo"));
}
