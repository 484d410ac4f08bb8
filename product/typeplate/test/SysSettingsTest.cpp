// The system settings block 13000 over images built by the independent image
// tool and written through a real file access.

#include "EepromImageTool.h"

#include <kxeepromdata2/EepromInterpreterFactory.h>
#include <kxtypeplate/vtx/SysSettings.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kxeepromdata2;
using namespace kxeepromdata2::test;
using kxtypeplate::vtx::SysSettings;
using ::testing::HasSubstr;

namespace {

// Creates SysSettings over small images and checks what it reads, writes, logs and signals for
// block 13000. The constructor reads the block, or takes defaults and tries to write them when the
// block is absent; a failure there is logged and does not escape. setOrderNumber writes the block
// first and changes the value and signals only after success, so listeners do not hear of a number
// that was not stored. The log capture sits in the fixture because the constructor already logs.
class SysSettingsTest : public ::testing::Test
{
protected:
    CapturedLog m_log;
};

/// The order numbers the value signals.
struct OrderNumbers
{
    // The slot captures this, so the object has to stay at its address while connected. Connecting
    // does not replay the current value, hence seen starts empty and holds later changes.
    explicit OrderNumbers(const SysSettings& settings)
        : connection(settings.data().orderNumber.connect([this](unsigned int value) { seen.push_back(value); }))
    {
    }
    // Declared before connection on purpose: the list exists before the slot can run, and on
    // destruction the slot is disconnected before the list goes away.
    std::vector<unsigned int> seen;
    boost::signals2::scoped_connection connection;
};

} // namespace

TEST_F(SysSettingsTest, ARegionWithOnlyAnIdentGetsTheDefaultBlock)
{
    ImageFile image(R"({"windowSize": 256, "alignment": 32, "blocks": [{"id": 2}]})");
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysSettings settings(*interpreter);

    EXPECT_THAT(m_log.output(), HasSubstr("systemconfig written with default!"));
    EXPECT_EQ(settings.data().version, 1u);
    EXPECT_EQ(settings.data().orderNumber.value(), 0u);
    const auto parsed = image.parse();
    expectValidChain(parsed, {{0, 2}, {44, 13000}}, 88);
    // Byte 0 is the version and bytes 1 to 4 are the order number. The rest of the 36-byte record
    // is zero, and 44 + 8 + 36 = 88 ends the chain.
    std::vector<std::uint8_t> expected = hexBytes("01 00 00 00 00");
    expected.resize(36, 0);
    EXPECT_EQ(slice(image.bytes(), 52, 36), expected);
    EXPECT_EQ(parsed["blocks"][1]["decoded"]["version"].asUInt(), 1u);
}

TEST_F(SysSettingsTest, ReadsVersionAndTheOrderNumberAtItsOddOffset)
{
    ImageFile image(R"({"windowSize": 256, "alignment": 32, "blocks": [{"id": 2},
        {"type": "sysSettings", "version": 7, "orderNumber": 305419896}]})");
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysSettings settings(*interpreter);

    EXPECT_EQ(settings.data().version, 7u);
    // 305419896 is 0x12345678. Its four different bytes would reveal a wrong byte order or a
    // shifted offset.
    EXPECT_EQ(settings.data().orderNumber.value(), 0x12345678u);
    EXPECT_TRUE(image.access().writes.empty());
}

TEST_F(SysSettingsTest, AShortBlockWithVersionAndOrderNumberIsRead)
{
    // 16-bit image: the reader sees exactly the block's 5 data bytes.
    ImageFile image(R"({"windowSize": 256, "alignment": 16, "blocks": [{"id": 2},
        {"type": "sysSettings", "version": 2, "orderNumber": 4711, "dataLength": 5}]})");
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysSettings settings(*interpreter);
    // One byte of version and four of order number make up the 5 bytes, so the block counts as
    // present and is not replaced by the default.
    EXPECT_EQ(settings.data().version, 2u);
    EXPECT_EQ(settings.data().orderNumber.value(), 4711u);
    EXPECT_TRUE(image.access().writes.empty());
}

TEST_F(SysSettingsTest, SetOrderNumberWritesTheBlockThenSignals)
{
    ImageFile image(R"({"windowSize": 256, "alignment": 32, "blocks": [{"id": 2},
        {"type": "sysSettings", "version": 3, "orderNumber": 1}]})");
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysSettings settings(*interpreter);
    OrderNumbers signalled(settings);

    EXPECT_TRUE(settings.dataSet().setOrderNumber(999999999));
    EXPECT_THAT(m_log.output(), HasSubstr("update order number to 999999999"));
    EXPECT_EQ(signalled.seen, std::vector<unsigned int>{999999999});
    EXPECT_EQ(settings.data().orderNumber.value(), 999999999u);
    // Version kept, the number little-endian from offset 1 of the data.
    EXPECT_EQ(slice(image.bytes(), 52, 6), hexBytes("03 ff c9 9a 3b 00"));
    expectValidChain(image.parse(), {{0, 2}, {44, 13000}}, 88);

    // A second interpreter over the file itself shares no state with the first, so the number must
    // come from the stored bytes.
    const auto restarted = EepromInterpreterFactory().create(image.file());
    EXPECT_EQ(SysSettings(*restarted).data().orderNumber.value(), 999999999u);
}

TEST_F(SysSettingsTest, AFailedWriteKeepsTheOrderNumberAndSignalsNothing)
{
    ImageFile image(R"({"windowSize": 256, "alignment": 32, "blocks": [{"id": 2},
        {"type": "sysSettings", "orderNumber": 42}]})");
    const auto before = image.bytes();
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysSettings settings(*interpreter);
    OrderNumbers signalled(settings);
    // Switched on after construction, so that 42 is read normally and just the update fails.
    image.access().failWrites = true;

    EXPECT_FALSE(settings.dataSet().setOrderNumber(43));
    EXPECT_EQ(settings.data().orderNumber.value(), 42u);
    EXPECT_TRUE(signalled.seen.empty());
    EXPECT_EQ(image.bytes(), before);
    EXPECT_THAT(m_log.output(), HasSubstr("Can not write order number 43 to block 13000: it stays 42"));
}

TEST_F(SysSettingsTest, ADefaultThatCannotBeWrittenIsLoggedNotThrown)
{
    // No ident block: nothing but block 2 can be added.
    ImageFile image(R"({"windowSize": 256, "blocks": []})");
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const SysSettings settings(*interpreter);

    EXPECT_THAT(m_log.output(), HasSubstr("systemconfig written with default!"));
    EXPECT_THAT(m_log.output(),
                HasSubstr("Can not write default systemconfig data: can not add block without ident2 block!"));
    // The object stays usable with its default values although the image could not take them.
    EXPECT_EQ(settings.data().version, 1u);
    EXPECT_EQ(settings.data().orderNumber.value(), 0u);
    // The block is refused before a write reaches the access.
    EXPECT_TRUE(image.access().writes.empty());
}
