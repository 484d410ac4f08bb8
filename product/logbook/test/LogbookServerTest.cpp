/*
 * Checks how the address and port of the logbook server are read from two environment variables:
 * the defaults when they are empty, the given values when they are valid, and an error that names
 * the variable and quotes its text otherwise.
 */
#include "lgb/LogbookServer.h"

#include <gtest/gtest.h>

#include "kx/testing/Env.h"
#include "tarvel/system/Exception.h"

namespace lgb::test {
namespace {

TEST(LogbookServer, DefaultsToPort6381OnTheIpv6LoopbackUnlessTheEnvironmentMovesIt)
{
    {
        // The inner block ends the life of these two guards before the next pair sets the same
        // variables.
        kx::testing::ScopedEnv host("KxRedisLogbookHost", "");
        kx::testing::ScopedEnv port("KxRedisLogbookPort", "");
        EXPECT_EQ(logbookHost(), "::1");
        EXPECT_EQ(logbookPort(), 6381u);
    }
    kx::testing::ScopedEnv host("KxRedisLogbookHost", "127.0.0.1");
    kx::testing::ScopedEnv port("KxRedisLogbookPort", "16381");
    EXPECT_EQ(logbookHost(), "127.0.0.1");
    EXPECT_EQ(logbookPort(), 16381u);
}

TEST(LogbookServer, SettingsThatAreNoAddressOrPortAreRefusedByName)
{
    // 0 and 65536 lie just outside the range, and the last text is too large even for 64 bits. A
    // sign, a leading blank or trailing letters must not be skipped over by the number conversion.
    for (const char* text : {"0", "65536", "-1", "+5", " 5", "12x", "99999999999999999999"}) {
        SCOPED_TRACE(text);
        kx::testing::ScopedEnv port("KxRedisLogbookPort", text);
        try {
            logbookPort();
            // Reached when no exception came; it ends the whole test, so later texts are not
            // tried.
            FAIL() << "accepted";
        } catch (const tarvel::system::LogicError& e) {
            EXPECT_EQ(tarvel::system::extractErrorMessage(e),
                      std::string("KxRedisLogbookPort must be a port number from 1 to 65535, not '") + text + "'");
        }
    }
    // A host name is refused because an address in digits is required, and 256 exceeds what one
    // part of an IPv4 address can hold.
    for (const char* text : {"localhost", "::1x", "127.0.0.256"}) {
        SCOPED_TRACE(text);
        kx::testing::ScopedEnv host("KxRedisLogbookHost", text);
        try {
            logbookHost();
            FAIL() << "accepted";
        } catch (const tarvel::system::LogicError& e) {
            EXPECT_EQ(tarvel::system::extractErrorMessage(e),
                      std::string("KxRedisLogbookHost must be an IPv4 or IPv6 address, not '") + text + "'");
        }
    }
}

} // namespace
} // namespace lgb::test
