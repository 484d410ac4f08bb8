/*
 * Checks the IPv4 and IPv6 helpers by comparing their results with tables of texts and numbers.
 * The mask tests go both ways between prefix lengths and dotted masks, and fix what unusable input
 * gives: an empty text one way, -1 the other. Rewriting an address and validating it are tested
 * apart, because the same text can pass one and fail the other. The binary tests convert text to
 * address bytes and back, and also look at the bytes in memory, so that two mistakes that cancel
 * out in a round trip still show.
 */
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tarvel/system/IpHelper.h"

namespace ip = tarvel::system::iphelper;

TEST(IpHelper, MaskTableHoldsThePrefixLengthsOneToThirtyTwo)
{
    const auto table = ip::createLookupTable();
    ASSERT_EQ(table.size(), 32u);
    // With 32 entries and a first key of 1 there is no entry for prefix length 0, which the loop
    // at the end expects to be refused.
    EXPECT_EQ(table.begin()->first, 1);
    const std::pair<int, const char*> samples[] = {
        {1, "128.0.0.0"},     {7, "254.0.0.0"},       {8, "255.0.0.0"},         {12, "255.240.0.0"},
        {23, "255.255.254.0"}, {24, "255.255.255.0"}, {31, "255.255.255.254"}, {32, "255.255.255.255"},
    };
    for (const auto& [bits, mask] : samples) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(table.at(bits), mask);
        EXPECT_EQ(ip::subnetBitsToMask(bits), mask);
        EXPECT_TRUE(ip::isValidMask(bits));
        EXPECT_EQ(ip::subnetMaskToBits(mask), bits);
        EXPECT_TRUE(ip::isValidMask(std::string(mask)));
    }
    // 0 and 33 lie directly beside the accepted range. -1 is what subnetMaskToBits returns for a
    // bad mask, so passing such a result on gives an empty text.
    for (const int bits : {0, 33, -1}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(ip::subnetBitsToMask(bits), "");
        EXPECT_FALSE(ip::isValidMask(bits));
    }
}

TEST(IpHelper, MaskTextsAreCleanedBeforeTheLookUp)
{
    const std::pair<const char*, int> cases[] = {
        {"255.255.255.000", 24}, {"255.255.255.0", 24}, {"0255.255.0.0", 16},
        {"255.0.255.0", -1},     {"0.0.0.0", -1},       {"", -1},
        {"a.b.c.d", -1},         {"255.255.255", -1},
        // Numbers beyond int are no masks (instead of std::out_of_range).
        {"255.255.255.99999999999", -1}, {"4294967296.0.0.0", -1},
    };
    for (const auto& [mask, bits] : cases) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(ip::subnetMaskToBits(mask), bits);
        // A mask is valid exactly when it has a prefix length, so one expected number serves both
        // checks.
        EXPECT_EQ(ip::isValidMask(std::string(mask)), bits != -1);
    }
}

TEST(IpHelper, CleanupRewritesEachPartAsAPlainNumber)
{
    const std::pair<const char*, const char*> cases[] = {
        {"010.000.000.001", "10.0.0.1"},
        {"192.168.001.010", "192.168.1.10"},
        {"300.1.1.1", "300.1.1.1"},   // values are not limited
        {"-1.2.3.4", "-1.2.3.4"},     // signs stay
        {"1.2", "1.2"},               // fewer parts stay fewer
        {"1.2.3.4.5", "1.2.3.4."},    // ends with the fourth part and a dot
        {" 1.2x.3.4", "1.2.3.4"},     // leading blanks and trailing non-digits
        {"", "0.0.0.0"},
        {"a.b.c.d", "0.0.0.0"},
        {"1..2.3", "0.0.0.0"},        // an empty part
        {"99999999999.1.1.1", "0.0.0.0"},
        {"1.1.1.99999999999", "0.0.0.0"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(ip::cleanupIP(in), out);
    }
}

TEST(IpHelper, ValidIpIsFourDecimalPartsUpTo255)
{
    // Leading zeros are fine as long as a part has at most three digits: 002 passes, 0004 does
    // not.
    for (const char* valid : {"192.168.1.1", "01.002.3.4", "0.0.0.0", "255.255.255.255", "000.000.000.000"}) {
        SCOPED_TRACE(valid);
        EXPECT_TRUE(ip::isValidIp(valid));
    }
    for (const char* invalid : {"256.1.1.1", "1.2.3", "1.2.3.4 ", " 1.2.3.4", "1.2.3.4.5", "1.2.3.0004", "a.b.c.d",
                                "", "1.2.3.-4", "1,2.3.4"}) {
        SCOPED_TRACE(invalid);
        EXPECT_FALSE(ip::isValidIp(invalid));
    }
}

TEST(IpHelper, Ipv4BinaryFormIsInNetworkOrder)
{
    const unsigned int binary = ip::toBinary("1.2.3.4");
    unsigned char memory[4];
    // Looking at the copied bytes gives the same answer on every machine; comparing the integer
    // with a constant would depend on the byte order.
    std::memcpy(memory, &binary, sizeof memory);
    EXPECT_EQ(memory[0], 1);
    EXPECT_EQ(memory[1], 2);
    EXPECT_EQ(memory[2], 3);
    EXPECT_EQ(memory[3], 4);
    EXPECT_EQ(ip::toString(binary), "1.2.3.4");
    EXPECT_EQ(ip::toString(ip::toBinary("255.255.255.0")), "255.255.255.0");

    // toBinary is stricter than isValidIp here: it refuses the leading zero in 01.2.3.4.
    for (const char* bad : {"1.2.3", "1.2.3.256", "", "::1", "01.2.3.4"}) {
        SCOPED_TRACE(bad);
        try {
            ip::toBinary(bad);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Can not convert ") + bad + " to binary!");
        }
    }
}

TEST(IpHelper, Ipv6TextsComeBackInCanonicalForm)
{
    // 2001:db8:0:0:1:0:0:1 has two runs of zeros of equal length, and only the first is shortened.
    const std::pair<const char*, const char*> cases[] = {
        {"fe80:1234:5678:9abc:def0:1234:5678:9abc", "fe80:1234:5678:9abc:def0:1234:5678:9abc"},
        {"FE80:0:0:0:0:0:0:1", "fe80::1"},
        {"::1", "::1"},
        {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(ip::ipv6::toString(ip::ipv6::toBinary(in)), out);
    }
    // The bytes in memory are the address bytes in order.
    const auto binary = ip::ipv6::toBinary("fe80::1");
    unsigned char memory[16];
    std::memcpy(memory, binary.data(), sizeof memory);
    EXPECT_EQ(memory[0], 0xfe);
    EXPECT_EQ(memory[1], 0x80);
    EXPECT_EQ(memory[15], 0x01);

    // With two double colons nobody could tell how many zero groups each stands for.
    EXPECT_THROW(ip::ipv6::toBinary("fe80::1::2"), std::invalid_argument);
    try {
        ip::ipv6::toBinary("1.2.3.4");
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Can not convert 1.2.3.4 to binary!");
    }
}
