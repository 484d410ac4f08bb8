/*
 * Tests three small helpers: a moving average over a fixed window, Base64 coding into buffers of
 * limited size, and the generation of process-wide identifiers. The Base64 tests go through encode
 * and decode, which turn the pointer and length interface into strings and show a result of 0 as
 * "<0>". That marker stands for a failure as well as for empty output.
 */
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "tarvel/system/Base64.h"
#include "tarvel/system/MovingAverageCalc.h"
#include "tarvel/system/UUIDGenerator.h"

using tarvel::system::base64_decode;
using tarvel::system::base64_encode;
using tarvel::system::MovingAverageCalc;
using tarvel::system::UUIDGenerator;

namespace {

// Returns a view into the string, not a copy, so the string must outlive its use. Callers pass the
// size separately, which keeps zero bytes in the data intact.
const unsigned char* bytes(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Encodes into a buffer of exactly `outSize` bytes; nullopt for a 0 result.
std::string encode(const std::string& in, unsigned int outSize)
{
    // The '#' filling is outside the Base64 alphabet, so a position counted in n but never written
    // would show up in the result.
    std::vector<unsigned char> out(outSize, '#');
    const int n = base64_encode(out.data(), outSize, bytes(in), static_cast<unsigned int>(in.size()));
    return n == 0 ? std::string("<0>") : std::string(out.begin(), out.begin() + n);
}

std::string decode(const std::string& in, unsigned int outSize)
{
    // Has one byte more than the decoder is told about, so a byte written just past outSize would
    // still land inside the vector.
    std::vector<unsigned char> out(outSize + 1, '#');
    const int n = base64_decode(out.data(), outSize, bytes(in), static_cast<unsigned int>(in.size()));
    return n == 0 ? std::string("<0>") : std::string(out.begin(), out.begin() + n);
}

} // namespace

TEST(MovingAverageCalc, AveragesTheLastValuesOfItsWindow)
{
    MovingAverageCalc window(3);
    EXPECT_EQ(window.value(), 0.0);
    // An empty window answers false, however wide the range.
    EXPECT_FALSE(window.allValuesWithin(1000.0));
    EXPECT_FALSE(window.hasFullData());
    EXPECT_EQ(window.add(1), 1.0);
    EXPECT_EQ(window.add(2), 1.5);
    EXPECT_EQ(window.add(3), 2.0);
    EXPECT_TRUE(window.hasFullData());
    // The window now holds 2, 3 and 4, so the average is 9 / 3 = 3.
    EXPECT_EQ(window.add(4), 3.0); // 1 dropped
    EXPECT_TRUE(window.hasFullData());
    EXPECT_FALSE(window.allValuesWithin(2.0)); // 4 - 2 is not below 2
    EXPECT_TRUE(window.allValuesWithin(2.5));

    window.clear();
    EXPECT_EQ(window.value(), 0.0);
    EXPECT_FALSE(window.hasFullData());
    EXPECT_EQ(window.add(10), 10.0); // the capacity stayed 3
    window.add(20);
    window.add(30);
    // The 10 is dropped, leaving (20 + 30 + 40) / 3 = 30; with all four values kept it would be
    // 25.
    EXPECT_EQ(window.add(40), 30.0);

    MovingAverageCalc pair(2);
    pair.add(0.5);
    EXPECT_EQ(pair.add(0.5), 0.5);
    // Equal values have a spread of 0, which is below even this tiny range.
    EXPECT_TRUE(pair.allValuesWithin(1e-12));
}

TEST(Base64, EncodesTheRfc4648Vectors)
{
    // The last entry gives its length explicitly because it contains a zero byte, at which a plain
    // literal would end. Its first two bytes also bring the character "/" into the output.
    const std::pair<std::string, std::string> vectors[] = {
        {"f", "Zg=="},     {"fo", "Zm8="},         {"foo", "Zm9v"},         {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"Man", "TWFu"},     {"M", "TQ=="},
        {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(encoded);
        EXPECT_EQ(encode(plain, 64), encoded);
        EXPECT_EQ(decode(encoded, 64), plain);
    }
}

TEST(Base64, EncodingNeedsFourThirdsPlusFourBytesOfRoom)
{
    // floor(4·3/3) + 4 = 8, although only 4 characters are written.
    EXPECT_EQ(encode("Man", 8), "TWFu");
    EXPECT_EQ(encode("Man", 7), "<0>");
    // floor(4·1/3) + 4 = 5.
    EXPECT_EQ(encode("M", 5), "TQ==");
    EXPECT_EQ(encode("M", 4), "<0>");
    // Even empty input asks for 4 bytes of room, but both calls return 0, so the result does not
    // tell the lack of room from an empty output.
    EXPECT_EQ(encode("", 3), "<0>");
    EXPECT_EQ(encode("", 4), "<0>"); // nothing to write: 0 characters
}

TEST(Base64, DecodingRulesAndFailures)
{
    struct Case
    {
        std::string in;
        unsigned int outSize;
        std::string out;
    };
    // Blanks and line breaks are skipped before characters are grouped in fours. Each group needs
    // 3 bytes of room, even if padding makes it yield fewer.
    const Case cases[] = {
        {"TWFu", 3, "Man"},
        {"TWFu", 2, "<0>"},         // 3 bytes per group of 4
        {"TQ==", 3, "M"},           // room for the whole group is needed
        {"TQ", 64, "<0>"},          // 2 characters are no group
        {"TW\nFu", 64, "Man"},      // a line break is skipped
        {" T W F u ", 64, "Man"},   // so are blanks
        {"T===", 64, "<0>"},        // three "=" in a group
        {"TQ==TWFu", 64, "M"},      // decoding ends with the padded group
        {"", 64, "<0>"},
        {"!!!!", 64, "<0>"},        // nothing of the alphabet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(decode(c.in, c.outSize), c.out);
    }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip)
{
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    // 37 leaves remainder 1 when divided by 3, so successive lengths take the remainders 0, 1 and
    // 2 in turn and cover both kinds of padding as well as none.
    for (std::size_t length = 0; length <= all.size(); length += 37) {
        SCOPED_TRACE(length);
        const std::string plain = all.substr(0, length);
        const std::string encoded = encode(plain, 400);
        // Empty input comes back as the marker "<0>", whose length of 3 would not fit the formula
        // below.
        if (length == 0) {
            continue;
        }
        // Each started group of 3 bytes gives 4 characters: 37 bytes make 13 groups and 52
        // characters.
        EXPECT_EQ(encoded.size(), 4 * ((length + 2) / 3));
        EXPECT_EQ(decode(encoded, 300), plain);
    }
}

TEST(UUIDGenerator, NamesTimeThreadAndProcess)
{
    const std::regex shape("^[0-9]+_[0-9]+_" + std::to_string(::getpid()) + "$");
    std::set<std::string> seen;
    // Thread and process stay the same in this loop, so the first number alone has to differ
    // between calls, however quickly they follow each other.
    for (int i = 0; i < 100; ++i) {
        const auto id = UUIDGenerator::generateUUID();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    std::string fromOtherThread;
    // The join has to come before the string is read, as the other thread writes it.
    std::thread([&] { fromOtherThread = UUIDGenerator::generateUUID(); }).join();
    EXPECT_TRUE(std::regex_match(fromOtherThread, shape)) << fromOtherThread;
    // Cuts out the text between the first and the last underscore: "12_34_56" gives "34".
    auto threadPart = [](const std::string& id) {
        const auto first = id.find('_');
        return id.substr(first + 1, id.rfind('_') - first - 1);
    };
    EXPECT_NE(threadPart(fromOtherThread), threadPart(UUIDGenerator::generateUUID()));
    seen.insert(fromOtherThread);
    // 100 identifiers from the loop and one from the other thread, all different.
    EXPECT_EQ(seen.size(), 101u);
}
