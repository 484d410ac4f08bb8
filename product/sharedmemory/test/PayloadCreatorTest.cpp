/*
 * Checks how payloads are framed into messages of 1,024 bytes and which inputs are refused.
 * Results are compared as raw bytes at fixed offsets, so a change in the layout shows up even if
 * writer and reader inside the library still agree with each other.
 */
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessageBytes.h"
#include "kxsharedmemory/Payload.h"

using namespace kxsharedmemory;
using kxsharedmemory::test::le16;
using Bytes = std::vector<unsigned char>;

namespace {

// Copies the bytes into a vector, so that the result stays valid after a temporary payload is
// gone.
Bytes bytesOf(const Payload& payload)
{
    const PayloadBytes bytes = toBytes(payload);
    return {bytes.begin(), bytes.end()};
}

TEST(PayloadCreator, FramesOnePartMessagesWithZerosBehindTheData)
{
    const Bytes data = {0xde, 0xad, 0xbe, 0xef};
    const Bytes message = bytesOf(payloadcreator::create(4, data.data(), 4, 0x1ABCD, 5));
    Bytes expected(1024, 0);
    expected[0] = 5;
    expected[1] = 0xCD, expected[2] = 0xAB; // the low 16 bits of the number
    expected[3] = 1, expected[4] = 1;
    expected[5] = 4;
    expected[7] = 4;
    std::copy(data.begin(), data.end(), expected.begin() + 9);
    EXPECT_EQ(message, expected);

    const Bytes text = bytesOf(payloadcreator::create("*IDN?", 7, 0));
    EXPECT_EQ(le16(&text[1]), 7u);
    // Five characters plus the appended carriage return and line feed make 7; the zero behind them
    // is not counted.
    EXPECT_EQ(le16(&text[7]), 7u);
    EXPECT_EQ(std::string(text.begin() + 9, text.begin() + 16), "*IDN?\r\n");
    EXPECT_EQ(text[16], 0);

    // The whole data, and a text that fills it with its line end.
    const Bytes full(1015, 0x5a);
    // The 9 header bytes and 1,015 data bytes fill all 1,024, so the last byte must be data and
    // not padding.
    EXPECT_EQ(bytesOf(payloadcreator::create(2, full.data(), 1015, 0, 0)).back(), 0x5a);
    EXPECT_EQ(unsigned{payloadcreator::create(std::string(1013, 'a'), 0, 0).dataSize}, 1015u);
}

TEST(PayloadCreator, RefusesWhatDoesNotFitIntoOneMessage)
{
    // One byte more than fits. The text case below reaches the same 1,016 with 1,014 characters
    // and the two of the line end.
    const Bytes big(1016, 1);
    struct Case
    {
        std::string name;
        std::function<void()> create;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"1,016 data bytes", [&] { payloadcreator::create(1, big.data(), 1016, 0, 4); },
         "content with dataLength > one packet not supported atm!"},
        {"1,014 text characters", [] { payloadcreator::create(std::string(1014, 'a'), 0, 4); },
         "content with dataLength > one packet not supported atm!"},
        {"channel 256", [&] { payloadcreator::create(1, big.data(), 1, 0, 256); },
         "channelNr 256 does not fit into one byte"},
        {"data type 65536", [&] { payloadcreator::create(65536, big.data(), 1, 0, 4); },
         "dataType 65536 does not fit into 16 bits"},
        {"no data", [] { payloadcreator::create(1, nullptr, 3, 0, 4); }, "no data for dataLength 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.create();
            // Reached when create() returns normally. An exception of another type is not caught
            // here and fails the test through the framework.
            ADD_FAILURE() << "no std::invalid_argument";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

} // namespace
