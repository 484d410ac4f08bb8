// The reply utilities on their own: checksum, payload words and argument
// lists.

#include "ublaze/UBlazeUtils.h"

#include <gtest/gtest.h>

#include "LinkFixture.h"

namespace businesslogic::vtx::hw::test {
namespace {

// The CRC includes the separating blank, but the payload handed back does not: OK 12 7 followed by
// a blank and its CRC yields OK 12 7. The checksum may carry a 0x prefix, and every character of
// it must be hexadecimal.
TEST(UBlazeUtils, ChecksumIsTheTextAfterTheLastBlankOverEverythingBeforeIt)
{
    struct Case
    {
        std::string text;
        bool ok;
        std::string payload;
    };
    const Case cases[] = {
        {"OK 12 7 " + crcHex("OK 12 7 "), true, "OK 12 7"},
        {"OK " + crcHex("OK "), true, "OK"},
        {"OK 0x" + crcHex("OK "), true, "OK"},
        {"OK " + crcHex("OK"), false, ""},        // the blank left out of the CRC
        {"OK  " + crcHex("OK  "), true, "OK "},   // only the last blank separates
        {"OK", false, ""},                       // no delimiter
        {"OK zz", false, ""},                    // not hexadecimal
        {"OK ", false, ""},                      // nothing after the blank
        {"OK " + crcHex("OK ") + "g", false, ""}, // not all of it hexadecimal
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker value shows that a failed check leaves the output argument alone.
        std::string payload = "untouched";
        EXPECT_EQ(utils::checkChecksum(c.text, payload), c.ok);
        EXPECT_EQ(payload, c.ok ? c.payload : "untouched");
    }
}

// The first word alone decides the result and must be exactly OK, case included. The remaining
// words are handed back even for ERR. Two blanks in a row give an empty word between them, and a
// leading blank makes the first word empty, so OK then counts as an ordinary word.
TEST(UBlazeUtils, PayloadIsSplitAtEverySingleBlank)
{
    struct Case
    {
        std::string payload;
        bool ok;
        std::list<std::string> words;
    };
    const Case cases[] = {
        {"OK", true, {}},
        {"OK 1f", true, {"1f"}},
        {"OK 12  7", true, {"12", "", "7"}},
        {"OK ", true, {""}},
        {"ERR 3", false, {"3"}},
        {"ok 1", false, {"1"}},
        {" OK", false, {"OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // The old word must vanish, which shows that the list is replaced and not appended to.
        std::list<std::string> words{"old"};
        EXPECT_EQ(utils::getPayloadFromStr("6", c.payload, words), c.ok);
        EXPECT_EQ(words, c.words);
    }
    // An empty payload is the exception: it fails without touching the list.
    std::list<std::string> words{"old"};
    EXPECT_FALSE(utils::getPayloadFromStr("6", "", words));
    EXPECT_EQ(words, std::list<std::string>{"old"}) << "no answer leaves the words";
}

TEST(UBlazeUtils, LineEndsAndArgumentLists)
{
    // Line ends are removed wherever they stand, also in the middle, and nothing is put in their
    // place.
    EXPECT_EQ(utils::cleanUpString("OK 1\r\n 2\r\n"), "OK 1 2");
    EXPECT_EQ(utils::cleanUpString("a\rb\nc"), "a\rb\nc") << "only pairs go";
    EXPECT_EQ(utils::pushToFront({"1", "200"}, 3), (std::list<std::string>{"3", "1", "200"}));
    // Joining puts one blank between neighbours, so an empty element shows as two blanks. This
    // reverses the split above, where the same text gave back the empty word.
    EXPECT_EQ(utils::fromArray({"12", "", "7"}), "12  7");
    EXPECT_EQ(utils::fromArray({}), "");
    EXPECT_EQ(utils::quoted("a b"), "\"a b\"");
}

} // namespace
} // namespace businesslogic::vtx::hw::test
