// PCB records: their stored forms against eepimage.py, and the handler that
// publishes one record, parses its text setters and stores it.

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EepromImageTool.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "typeplate/PcbTypeplateHandler.h"
#include "typeplate/UserPcb.h"

namespace businesslogic::vtx::hw::test {
namespace {

using kxeepromdata2::converter::UserPcbAmpConverter;
using kxeepromdata2::converter::UserPcbMcConverter;

/// The data bytes of the first block `id` of an image eepimage.py builds
/// from `blocks` (a JSON list).
std::vector<std::uint8_t> blockData(const std::string& blocks, unsigned id)
{
    // The tool both builds the image and takes it apart again, so the bytes compared with the
    // converters come from an independent implementation.
    const auto image = kxeepromdata2::test::buildImage(R"({"windowSize": 512, "blocks": )" + blocks + "}");
    const Json::Value parsed = kxeepromdata2::test::parseImage(image);
    for (const auto& block : parsed["blocks"]) {
        if (block["id"].asUInt() == id) {
            const std::string hex = block["data"].asString();
            std::vector<std::uint8_t> bytes;
            // Two hex digits make one byte: "0a1f" gives 10 and 31. The condition i + 1 < size
            // leaves out a single digit at the end.
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            }
            return bytes;
        }
    }
    // Does not stop the test. The empty result then also fails the size check in packedFrom.
    ADD_FAILURE() << "no block " << id;
    return {};
}

// Copies the bytes into a value-initialised record instead of casting the pointer, so alignment
// does not matter. With a wrong size the check fails and the copy is limited to the smaller size;
// bytes that are lacking stay zero.
template <typename Packed>
Packed packedFrom(const std::vector<std::uint8_t>& bytes)
{
    Packed packed{};
    EXPECT_EQ(bytes.size(), sizeof(Packed));
    std::memcpy(&packed, bytes.data(), std::min(bytes.size(), sizeof(Packed)));
    return packed;
}

// Takes the whole object representation. Comparing it with stored bytes makes sense just for types
// without padding, as padding bytes have no defined value.
template <typename Packed>
std::vector<std::uint8_t> bytesOf(const Packed& packed)
{
    const auto* first = reinterpret_cast<const std::uint8_t*>(&packed);
    return {first, first + sizeof(Packed)};
}

// Takes the numbers without their dot. The part number is split at 10000 and the product index at
// 100, so 41208410 is "4120.8410" and 102 is "01.02".
UserPcb pcbOf(unsigned partNumber, unsigned char variant, unsigned short productIndex, unsigned serialNumber)
{
    return UserPcb{kxeepromdata2::types::Pair<unsigned int, 10000>(partNumber), kxeepromdata2::types::Variant(variant),
                   kxeepromdata2::types::Pair<unsigned short, 100>(productIndex),
                   kxeepromdata2::types::Serialnumber(serialNumber)};
}

TEST(UserPcbPacking, TheAmplifierRecordMatchesTheImageTool)
{
    const std::string blocks =
        R"([{"id": 10000, "version": 7, "partNumber": "4120.8410", "variant": 3, "productIndex": "01.02",
             "serialNumber": 654321}])";
    const auto stored = blockData(blocks, 10000);
    const UserPcbAmp expected{7, pcbOf(41208410, 3, 102, 654321)};

    // Unpacking and packing are compared with the tool's bytes separately; a mistake made the same
    // way in both directions would survive a mere round trip.
    EXPECT_EQ(UserPcbAmpConverter::convert(packedFrom<UserPcbPackedAmp>(stored)), expected);
    EXPECT_EQ(bytesOf(UserPcbAmpConverter::convert(expected)), stored);
}

TEST(UserPcbPacking, TheDetectorRecordMatchesTheImageTool)
{
    const std::string blocks =
        R"([{"id": 10000, "type": "pdPcb", "version": 2,
             "mc": {"partNumber": "1111.2222", "variant": 1, "productIndex": "03.04", "serialNumber": 111111},
             "pd": {"partNumber": "3333.4444", "variant": 99, "productIndex": "99.99", "serialNumber": 123456789}}])";
    const auto stored = blockData(blocks, 10000);
    // The two boards have different values in all four fields, so swapping the mc and pd halves
    // would be noticed. Variant 99 and product index 9999 are the largest values accepted.
    const UserPcbMc expected{2, pcbOf(11112222, 1, 304, 111111), pcbOf(33334444, 99, 9999, 123456789)};

    EXPECT_EQ(UserPcbMcConverter::convert(packedFrom<UserPcbPackedMc>(stored)), expected);
    EXPECT_EQ(bytesOf(UserPcbMcConverter::convert(expected)), stored);
}

TEST(UserPcbPacking, OnlyTheVersionsLowByteIsStored)
{
    const UserPcbAmp record{300, pcbOf(12345678, 0, 0, 123456)};
    // The inner call packs and the outer one unpacks; the overload follows from the argument's
    // type. 300 is 256 + 44, so 44 comes back.
    EXPECT_EQ(UserPcbAmpConverter::convert(UserPcbAmpConverter::convert(record)).version, 44u);
}

TEST(UserPcbPacking, StoredValuesOutOfRangeAreRefusedWhenUnpacked)
{
    struct Case
    {
        std::string pcb;
        std::string message;
    };
    // Each value is exactly one above its limit, and each row sets a single field, so the message
    // can come from that field alone.
    for (const Case& c : std::vector<Case>{
             {R"("partNumber": 100000000)", "value '100000000' must be <= 99999999"},
             {R"("variant": 100)", "variant must be <= 99!"},
             {R"("productIndex": 10000)", "value '10000' must be <= 9999"},
             {R"("serialNumber": 1000000000)", "serial number must be <= 999999999!"},
         }) {
        SCOPED_TRACE(c.pcb);
        const auto stored = blockData(R"([{"id": 10001, )" + c.pcb + "}]", 10001);
        try {
            UserPcbAmpConverter::convert(packedFrom<UserPcbPackedAmp>(stored));
            // Reached when the value was accepted. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

class PcbTypeplateHandlerTest : public ::testing::Test
{
protected:
    // The five published texts in one comparable value, so a test can check a whole record at once
    // or compare it with an earlier one.
    struct Published
    {
        std::string version, partNumber, variant, productIndex, serialNumber;
        friend bool operator==(const Published&, const Published&) = default;
        // Lets gtest print readable texts instead of raw bytes when a comparison fails.
        friend std::ostream& operator<<(std::ostream& out, const Published& p)
        {
            return out << p.version << " " << p.partNumber << " " << p.variant << " " << p.productIndex << " "
                       << p.serialNumber;
        }
    };

    Published published() const
    {
        const PcbTypeplate& pcb = m_handler.pcb();
        return {pcb.version.value(), pcb.partNumber.value(), pcb.variant.value(), pcb.productIndex.value(),
                pcb.serialNumber.value()};
    }

    /// Counts the signals of all five values.
    void countSignals()
    {
        const PcbTypeplate& pcb = m_handler.pcb();
        // The five values share one counter, so the tests see how many fields changed but not
        // which ones.
        for (auto* value : {&pcb.version, &pcb.partNumber, &pcb.variant, &pcb.productIndex, &pcb.serialNumber}) {
            value->connect([this](const std::string&) { ++m_signals; });
        }
    }

    // Members are constructed in the order of their declaration, so the log capture is in place
    // before the handler exists.
    tarvel::system::test::LoggingFixture m_logs;
    PcbTypeplateHandler m_handler;
    int m_signals = 0;
};

TEST_F(PcbTypeplateHandlerTest, TheDefaultRecordIsPublishedAsText)
{
    m_handler.init(m_handler.defaultPcb(PcbTypeplateHandler::kDefaultAmpPartNumber),
                   PcbTypeplateHandler::kDefaultVersion);
    // The default part number 12345678 is shown with its dot, and the small numbers are padded
    // with zeros: variant 0 as "00", product index 0 as "00.00".
    EXPECT_EQ(published(), (Published{"1", "1234.5678", "00", "00.00", "123456"}));
    EXPECT_EQ(m_handler.version(), 1u);
}

TEST_F(PcbTypeplateHandlerTest, PublishingTheSameRecordTwiceEmitsNothingTheSecondTime)
{
    // Connected before the first init, so that the change from the empty handler to the first
    // record is counted too: one signal for each of the five values.
    countSignals();
    const UserPcb record = pcbOf(41208410, 3, 102, 654321);
    m_handler.init(record, 2);
    EXPECT_EQ(m_signals, 5);
    m_handler.init(record, 2);
    EXPECT_EQ(m_signals, 5);
    // The record is the same and the version goes from 2 to 3, so one signal is added to the 5.
    m_handler.init(record, 3);
    EXPECT_EQ(m_signals, 6);
}

TEST_F(PcbTypeplateHandlerTest, TextSettersChangeOnlyThePendingRecordAndRefuseMalformedTexts)
{
    m_handler.init(m_handler.defaultPcb(PcbTypeplateHandler::kDefaultAmpPartNumber), 1);
    const Published before = published();
    const PcbTypeplateSet& set = m_handler.pcbSet();
    struct Case
    {
        std::string field;
        std::string text;
        /// The text the pending field shows afterwards.
        std::string pending;
        /// Empty: accepted.
        std::string error;
    };
    // The rows build on one another, since the pending record is kept between them. The third row
    // is refused and therefore still shows "4120.8410" from the second, not the default.
    const std::vector<Case> cases{
        {"partNumber", "1234.567", "1234.5678", "invalid format! format must be 'x.x' with count of x == 4"},
        {"partNumber", "4120.8410", "4120.8410", ""},
        {"partNumber", "41208410", "4120.8410", "invalid format! format must be 'x.x' with count of x == 4"},
        {"variant", "100", "00", "variant must be <= 99!"},
        {"variant", "99", "99", ""},
        {"productIndex", "12.34", "12.34", ""},
        {"productIndex", "1234", "12.34", "invalid format! format must be 'x.x' with count of x == 2"},
        {"serialNumber", "12345", "123456", "serial number has invalid length! 5 != 6|9"},
        {"serialNumber", "654321", "654321", ""},
        {"serialNumber", "123456789", "123456/89", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " " + c.text);
        // Empties the captured log, so the message searched for below must come from this row.
        m_logs.reset();
        // Binds to the chosen setter without copying it. A field name other than the first three
        // falls through to serialNumber, so a misspelt name in a row would test the wrong setter.
        const auto& setter = c.field == "partNumber"     ? set.partNumber
                             : c.field == "variant"      ? set.variant
                             : c.field == "productIndex" ? set.productIndex
                                                         : set.serialNumber;
        // The setters report a malformed text by returning false and logging; the caller gets no
        // exception.
        EXPECT_EQ(setter(c.text), c.error.empty());
        const UserPcb& pending = m_handler.value();
        const std::string now = c.field == "partNumber"     ? pending.partNumber.toString()
                                : c.field == "variant"      ? pending.variant.toString()
                                : c.field == "productIndex" ? pending.productIndex.toString()
                                                            : pending.serialNumber.toString();
        EXPECT_EQ(now, c.pending);
        if (!c.error.empty()) {
            EXPECT_NE(m_logs.output().find("Can not update pcb typeplate: " + c.error), std::string::npos)
                << m_logs.output();
        }
    }
    // Even the accepted rows changed nothing that is published; that takes a store.
    EXPECT_EQ(published(), before);
}

TEST_F(PcbTypeplateHandlerTest, StorePublishesThePendingRecordOnlyWhenTheCallbackWrote)
{
    m_handler.init(m_handler.defaultPcb(PcbTypeplateHandler::kDefaultAmpPartNumber), 1);
    ASSERT_TRUE(m_handler.pcbSet().partNumber("4120.8410"));

    // Without a write callback store cannot succeed, and the pending record stays as it was for
    // the attempts below.
    EXPECT_FALSE(m_handler.pcbSet().store());
    EXPECT_NE(m_logs.output().find("Can not write pcb data without write callback!"), std::string::npos);

    bool writes = false;
    int calls = 0;
    // The lambda holds writes and calls by reference, so the test changes the outcome of the next
    // store by setting writes.
    m_handler.setUpdateCb([&] {
        ++calls;
        return writes;
    });
    EXPECT_FALSE(m_handler.pcbSet().store());
    // The callback ran but reported failure, so the old part number remains published.
    EXPECT_EQ(published().partNumber, "1234.5678");

    writes = true;
    EXPECT_TRUE(m_handler.pcbSet().store());
    // The part number set before the two failed attempts was still pending and is published now,
    // without being set again.
    EXPECT_EQ(published(), (Published{"1", "4120.8410", "00", "00.00", "123456"}));
    // The first store came before the callback was set, so two of the three attempts are counted.
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
