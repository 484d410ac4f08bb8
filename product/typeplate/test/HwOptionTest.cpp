// The hardware option list of a region over images built by the independent
// image tool and written through a real file access.

#include "EepromImageTool.h"

#include <kxeepromdata2/EepromInterpreterFactory.h>
#include <kxtypeplate/vtx/HwOption.h>
#include <kxtypeplate/vtx/HwOptionConverter.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using namespace kxeepromdata2;
using namespace kxeepromdata2::test;
using kxtypeplate::vtx::HwOption;
using kxtypeplate::vtx::HwOptions;
using ::testing::HasSubstr;
using Option = tarvel::vop::common::structs::HwOption;
using OptionList = std::vector<Option>;

namespace {

// A region with just its ident block: the first added option has to append block 12001, not update
// it.
constexpr const char* kFreshRegion = R"({"windowSize": 1024, "alignment": 32, "blocks": [{"id": 2}]})";

// The 16 bytes expected in front of the first entry of the options record.
const std::string kHeader = "00 00 00 00 64 00 14 00 04 00 00 03 05 01 03 00";

/// Image description of a region whose block 12001 holds `options` (JSON list).
std::string regionWith(const std::string& options)
{
    // The text is pasted in as it is, so it must be a complete JSON list, brackets included; "[]"
    // gives a block without options.
    return R"({"windowSize": 1024, "alignment": 32, "blocks": [{"id": 2}, {"type": "hwOptions", "options": )" +
           options + "}]}";
}

/// Counts the lists the value signals.
struct SignalRecorder
{
    // Connecting calls nothing by itself, so the record starts empty. The lambda holds this
    // pointer, so the recorder must not be moved while it is connected.
    explicit SignalRecorder(const HwOptions& options)
        : connection(options.options.connect([this](const OptionList& list) { lists.push_back(list); }))
    {
    }
    // Declared before the connection, so it exists before a signal can arrive and is destroyed
    // after the connection is cut.
    std::vector<OptionList> lists;
    boost::signals2::scoped_connection connection;
};

class HwOptionTest : public ::testing::Test
{
protected:
    /// The list a freshly started type plate reads from the image file.
    OptionList readAfterRestart(ImageFile& image)
    {
        // Uses image.file() and a new interpreter, not the access and the objects of the running
        // test. What it returns must therefore have reached the file; a list held in memory could
        // not hide a missing write.
        const auto interpreter = EepromInterpreterFactory().create(image.file());
        const HwOption options(*interpreter);
        // Returned by value, as the options and the interpreter end with this function.
        return options.data().options.value();
    }

    CapturedLog m_log;
};

} // namespace

// The null entry leaves a gap in the block: four entries give three options, in unchanged order.
// The names are not part of the image description, and a number that is not in the table, such as
// 9999, gets "unknown".
TEST_F(HwOptionTest, ReadsTheOptionsInEntryOrderWithNamesFromTheTable)
{
    ImageFile image(regionWith(R"([{"optionNr": 101, "partNr": "0001.0002.03", "date": "2021-01-05"}, null,
        {"optionNr": 9999, "partNr": "1234.5678.99", "date": "2107-12-31"},
        {"optionNr": 122, "partNr": "9999.9999.00", "date": "1980-01-01"}])"));
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const HwOption options(*interpreter);

    EXPECT_EQ(options.data().options.value(),
              (OptionList{{101, "0001.0002.03", "GPIB Remote Control", "2021-01-05"},
                          {9999, "1234.5678.99", "unknown", "2107-12-31"},
                          {122, "9999.9999.00", "Output Switch 2:2", "1980-01-01"}}));
    // Starting up and reading must not write to the EEPROM.
    EXPECT_TRUE(image.access().writes.empty());
}

// Two damaged entries stand between two good ones, so the test shows that reading goes on after an
// error and does not stop at the first.
TEST_F(HwOptionTest, AnEntryOutOfRangeIsSkippedWithAnErrorNamingItsPosition)
{
    ImageFile image(regionWith(R"([{"optionNr": 132, "partNr": "1234.5678.02", "date": "2024-03-07"},
        {"optionNr": 140, "partNumber": 100000000, "variant": 1},
        {"optionNr": 141, "partNumber": 1, "variant": 100},
        {"optionNr": 160, "partNr": "0000.0001.01", "date": "2024-03-07"}])"));
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const HwOption options(*interpreter);

    const auto list = options.data().options.value();
    // Fatal, because the next lines index the list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].optionNr, 132u);
    EXPECT_EQ(list[1].optionNr, 160u);
    // Positions count from 0 over all entries of the block, so the second entry is reported as
    // entry 1.
    EXPECT_THAT(m_log.output(), HasSubstr("hardware option entry 1 (option 140) is skipped: value '100000000' "
                                          "must be <= 99999999"));
    EXPECT_THAT(m_log.output(), HasSubstr("hardware option entry 2 (option 141) is skipped: variant must be <= 99!"));
}

// Three regions from which no options can be read. In the last one the block holds 8 data bytes,
// fewer than the 16 in front of the first entry.
TEST_F(HwOptionTest, RegionsWithoutAUsableBlockStartWithAnEmptyList)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"no block 12001", kFreshRegion},
        {"blank window", R"({"windowSize": 256, "blocks": []})"},
        {"block shorter than its header",
         R"({"windowSize": 256, "blocks": [{"id": 2}, {"id": 12001, "data": "00 00 00 00 64 00 14 00"}]})"},
    };
    for (const auto& [name, description] : cases) {
        SCOPED_TRACE(name);
        ImageFile image(description);
        const auto interpreter = EepromInterpreterFactory().create(image.access());
        // The constructor must cope with each of these regions: no exception, an empty list, and
        // no block created on the way.
        const HwOption options(*interpreter);
        EXPECT_TRUE(options.data().options.value().empty());
        EXPECT_TRUE(image.access().writes.empty());
    }
}

// The 41 bytes are 16 in front of the entries, 2 x 10 for the whole ones and 5 of the third. The
// full record has 16 + 20 x 10 = 216 bytes.
TEST_F(HwOptionTest, AShortBlockGivesTheEntriesWhollyInsideIt)
{
    // 16-bit image: the reader sees exactly the block's data. Two whole
    // entries and 5 bytes of the third.
    ImageFile image(R"({"windowSize": 512, "alignment": 16, "blocks": [{"id": 2}, {"type": "hwOptions",
        "options": [{"optionNr": 101, "partNr": "0001.0002.03", "date": "2021-01-05"},
                    {"optionNr": 102, "partNr": "0001.0002.04", "date": "2021-01-05"},
                    {"optionNr": 105, "partNr": "0001.0002.05", "date": "2021-01-05"}],
        "dataLength": 41}]})");
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const HwOption options(*interpreter);
    const auto list = options.data().options.value();
    // The cut third entry is left out altogether, not filled up with zeros or with bytes from
    // behind the block.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].optionNr, 102u);
    EXPECT_THAT(m_log.output(), HasSubstr("block 12001 holds 41 data bytes, less than its 216-byte record: only the "
                                          "2 entries that lie wholly inside it are read"));
}

TEST_F(HwOptionTest, AddAppendsTheBlockByteExactAndTheOptionSurvivesARestart)
{
    ImageFile image(kFreshRegion);
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const HwOption options(*interpreter);
    SignalRecorder signals(options.data());

    EXPECT_TRUE(options.dataSet().add({132, "1234.5678.02", "given names are ignored", "2024-03-07"}));

    // The name comes from the table by option number. The name passed to add() appears in the log
    // line but not in the list.
    const Option expected{132, "1234.5678.02", "DC Block Input", "2024-03-07"};
    EXPECT_EQ(options.data().options.value(), OptionList{expected});
    // One add gives exactly one signal, and it carries the complete new list, not just the added
    // option.
    ASSERT_EQ(signals.lists.size(), 1u);
    EXPECT_EQ(signals.lists[0], OptionList{expected});
    EXPECT_THAT(m_log.output(), HasSubstr("Add hardware option: optionNr: 132 - partNr: 1234.5678.02 - partName: "
                                          "given names are ignored - date: 2024-03-07"));

    // A 216-byte block behind an 8-byte header in a 32-bit image.
    const auto parsed = image.parse();
    expectValidChain(parsed, {{0, 2}, {44, 12001}}, 268);
    // 8 header bytes and 216 data bytes make 224, and 44 + 224 = 268 is the end of the chain.
    EXPECT_EQ(parsed["blocks"][1]["size"].asUInt(), 224u);
    const auto bytes = image.bytes();
    // The data starts at 44 + 8 = 52. The 26 bytes are the 16 in front of the entries and the 10
    // of the first entry.
    EXPECT_EQ(slice(bytes, 52, 26), hexBytes(kHeader + " 84 00 4e 61 bc 00 02 67 58 00"));
    // The other 19 entries of 10 bytes are written as zeros and not left as the blank window had
    // them: 26 + 190 = 216.
    EXPECT_EQ(slice(bytes, 78, 190), std::vector<std::uint8_t>(190, 0));
    // The image tool decodes the entry on its own, so a mistake made alike in writing and reading
    // would still show.
    EXPECT_EQ(parsed["blocks"][1]["decoded"]["options"][0]["partNr"].asString(), "1234.5678.02");

    EXPECT_EQ(readAfterRestart(image), OptionList{expected});
}

// Each refused option must leave no trace: no change to the list, no signal, no write and the same
// bytes. The checks have to happen before the record is touched.
TEST_F(HwOptionTest, AddRefusesOptionsThatWouldNotSurviveARestart)
{
    // Each entry ends with a comma, so the text is valid JSON only with another entry behind it.
    // The last case adds that one and reaches the full 20.
    std::string nineteen;
    for (int i = 0; i < 19; ++i) {
        nineteen += R"({"optionNr": 101, "partNr": "0001.0002.03", "date": "2021-01-05"},)";
    }
    struct Case
    {
        std::string name;
        std::string stored; // JSON list of block 12001
        Option option;
        std::string error;
    };
    // The number cases lie just outside both ends of 1 to 65535. The later cases use a valid
    // number and break one other thing each, so the message can be traced to one cause.
    const std::vector<Case> cases{
        {"option number 65536", "[]", {65536, "1234.5678.02", "", "2024-03-07"},
         "Can not add hardware option 65536: the option number must be 1 to 65535"},
        {"option number 0", "[]", {0, "1234.5678.02", "", "2024-03-07"},
         "Can not add hardware option 0: the option number must be 1 to 65535"},
        {"part number without variant", "[]", {132, "1234.5678", "", "2024-03-07"},
         "Can not add hardware option 132: part number '1234.5678' has no variant, expected: 'xxxx.xxxx.vv'"},
        {"part number of the wrong form", "[]", {132, "1234-5678.02", "", "2024-03-07"},
         "Can not add hardware option 132: invalid format! format must be 'x.x' with count of x == 4"},
        {"variant above 99", "[]", {132, "1234.5678.123", "", "2024-03-07"},
         "Can not add hardware option 132: variant must be <= 99!"},
        {"date of the wrong form", "[]", {132, "1234.5678.02", "", "07.03.2024"},
         "Can not add hardware option 132: invalid date format '07.03.2024 expected: 'yyyy-mm-dd'"},
        {"month out of range", "[]", {132, "1234.5678.02", "", "2024-13-01"},
         "Can not add hardware option 132: month value not in range!"},
        {"21st option",
         "[" + nineteen + R"({"optionNr": 220, "partNr": "0001.0002.03", "date": "2021-01-05"}])",
         {132, "1234.5678.02", "", "2024-03-07"},
         "Can not add hardware option 132: the list already holds 20 options"},
    };
    // The log is shared by all cases and not cleared. That works because no expected text is
    // contained in another, so an earlier message cannot satisfy a later case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFile image(regionWith(c.stored));
        const auto before = image.bytes();
        const auto interpreter = EepromInterpreterFactory().create(image.access());
        const HwOption options(*interpreter);
        const auto listBefore = options.data().options.value();
        SignalRecorder signals(options.data());

        EXPECT_FALSE(options.dataSet().add(c.option));
        EXPECT_THAT(m_log.output(), HasSubstr(c.error));
        EXPECT_EQ(options.data().options.value(), listBefore);
        EXPECT_TRUE(signals.lists.empty());
        // Even a write of unchanged bytes would be recorded here, which the comparison of the
        // image alone could not show.
        EXPECT_TRUE(image.access().writes.empty());
        EXPECT_EQ(image.bytes(), before);
    }
}

// remove() takes a position counted from 0, not an option number.
TEST_F(HwOptionTest, RemoveRewritesTheWholeBlockWithoutThePosition)
{
    ImageFile image(regionWith(R"([{"optionNr": 101, "partNr": "0001.0002.03", "date": "2021-01-05"},
        {"optionNr": 102, "partNr": "0001.0002.04", "date": "2021-01-06"},
        {"optionNr": 105, "partNr": "0001.0002.05", "date": "2021-01-07"},
        {"optionNr": 110, "partNr": "0001.0002.06", "date": "2021-01-08"},
        {"optionNr": 116, "partNr": "0001.0002.07", "date": "2021-01-09"}])"));
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const HwOption options(*interpreter);
    SignalRecorder signals(options.data());

    // With five options the last valid position is 4, so 5 is the first one out of range. It
    // changes nothing, so the next call still meets the full list.
    EXPECT_FALSE(options.dataSet().remove(5));
    EXPECT_THAT(m_log.output(), HasSubstr("Can not remove option! Index out of range: 5"));
    EXPECT_TRUE(signals.lists.empty());
    EXPECT_TRUE(image.access().writes.empty());

    // Takes out option 102. The three behind it each move up by one position and keep their order.
    EXPECT_TRUE(options.dataSet().remove(1));
    ASSERT_EQ(signals.lists.size(), 1u);
    const OptionList expected{{101, "0001.0002.03", "GPIB Remote Control", "2021-01-05"},
                              {105, "0001.0002.05", "F.O. Remote Control", "2021-01-07"},
                              {110, "0001.0002.06", "Input Switch 1:2", "2021-01-08"},
                              {116, "0001.0002.07", "Input Switch 1:6", "2021-01-09"}};
    EXPECT_EQ(signals.lists[0], expected);
    // Updated in place; the entries move up and the last one is cleared.
    expectValidChain(image.parse(), {{0, 2}, {44, 12001}}, 268);
    // The fifth entry, index 4, starts at 52 + 16 + 4 x 10 = 108. Four options remain, so its 10
    // bytes must be zero, or the removed tail would come back at the next start.
    EXPECT_EQ(slice(image.bytes(), 52 + 16 + 40, 10), std::vector<std::uint8_t>(10, 0));
    EXPECT_EQ(readAfterRestart(image), expected);
}

// The list may change and be signalled only after the write has succeeded; otherwise it would show
// options that are lost at the next start.
TEST_F(HwOptionTest, AFailedWriteLeavesTheListAsItWasAndUnsignalled)
{
    ImageFile image(regionWith(R"([{"optionNr": 101, "partNr": "0001.0002.03", "date": "2021-01-05"}])"));
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const HwOption options(*interpreter);
    const auto before = options.data().options.value();
    SignalRecorder signals(options.data());
    // Switched on after the options have been read, so that just the two changes below meet the
    // error.
    image.access().failWrites = true;

    EXPECT_FALSE(options.dataSet().add({132, "1234.5678.02", "", "2024-03-07"}));
    EXPECT_FALSE(options.dataSet().remove(0));
    EXPECT_EQ(options.data().options.value(), before);
    EXPECT_TRUE(signals.lists.empty());
    // The access records failed attempts too: one for add() and one for remove(), without a retry.
    EXPECT_EQ(image.access().writes.size(), 2u);
    EXPECT_THAT(m_log.output(), HasSubstr("Can not write the hardware options to block 12001"));
}

// A missing ident block is not reported like a failed write. The interpreter's exception passes
// through add() to the caller instead of becoming false, and the list must still be unchanged.
TEST_F(HwOptionTest, ARegionWithoutIdentRefusesTheBlockAndKeepsTheList)
{
    ImageFile image(R"({"windowSize": 512, "blocks": []})");
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const HwOption options(*interpreter);
    SignalRecorder signals(options.data());

    expectThrow<MissingIdentException>([&] { options.dataSet().add({132, "1234.5678.02", "", "2024-03-07"}); },
                                       "can not add block without ident2 block!");
    EXPECT_TRUE(options.data().options.value().empty());
    EXPECT_TRUE(signals.lists.empty());
}

// An add that read the list before another one had stored its change would drop that option. The
// total of 17 shows that reading, writing and publishing happen as one step.
TEST_F(HwOptionTest, ConcurrentAddsAreAllKept)
{
    ImageFile image(kFreshRegion);
    const auto interpreter = EepromInterpreterFactory().create(image.access());
    const HwOption options(*interpreter);
    // The first add appends the block; the concurrent ones update it.
    ASSERT_TRUE(options.dataSet().add({200, "0000.0000.00", "", "2024-01-01"}));

    std::vector<std::thread> threads;
    // Four threads add four options each. With the first one that makes 17, below the limit of 20,
    // so no add may be refused for lack of room.
    for (unsigned int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop changes it while the thread
        // runs.
        threads.emplace_back([&options, t] {
            for (unsigned int i = 0; i < 4; ++i) {
                // The numbers do not overlap: thread 0 adds 100 to 103, thread 3 adds 130 to 133.
                EXPECT_TRUE(options.dataSet().add({100u + 10 * t + i, "0000.0000.00", "", "2024-01-01"}));
            }
        });
    }
    // All threads must have ended before the list and the file are compared.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(options.data().options.value().size(), 17u);
    // The file must hold all of them too: an older record written last would leave the list right
    // and the image wrong.
    EXPECT_EQ(readAfterRestart(image).size(), 17u);
}

// Some numbers share a name: 121 with 122, and 120 with 123. Both 0 and 221, the number just above
// the entry for 220, give "unknown".
TEST(HwOptionNames, SharedNamesAndUnknownNumbers)
{
    using kxtypeplate::vtx::optionlist::getOptionName;
    EXPECT_EQ(getOptionName(121), getOptionName(122));
    EXPECT_EQ(getOptionName(120), getOptionName(123));
    EXPECT_EQ(getOptionName(123), "Output Switch 2:1");
    EXPECT_EQ(getOptionName(210), "Frequency Range Extension 4kHz - 400MHz");
    EXPECT_EQ(getOptionName(220), "Equalizer");
    EXPECT_EQ(getOptionName(0), "unknown");
    EXPECT_EQ(getOptionName(221), "unknown");
}

// Packs 22 elements, more than the record can hold, with one element without a number and one that
// cannot be converted.
TEST(HwOptionsConverter, PacksTheFirstTwentyNonEmptyElementsIntoConsecutiveEntries)
{
    CapturedLog log;
    OptionList list{{0, "1234.5678.02", "", "2024-03-07"}};
    for (unsigned int i = 1; i <= 21; ++i) {
        list.push_back({i, "1234.5678.02", "", "2024-03-07"});
    }
    // Element 3 has the option number 3. As element 0 takes no entry, it belongs to entry 2.
    list[3].date = "no date"; // packed as an empty entry that keeps its place
    const auto packed = converter::HwOptionsConverter::convert(HwOptions{list});

    EXPECT_EQ(packed.magic, 100);
    // This is the number of places in the record, not of options in it: just 18 of the 20 are
    // filled.
    EXPECT_EQ(packed.entryCount, 20);
    // Element 0 (number 0) takes no entry; elements 1-19 fill entries 0-18;
    // elements 20 and 21 lie beyond the first 20 and are dropped.
    EXPECT_EQ(packed.entries[0].optionNr, 1);
    EXPECT_EQ(packed.entries[2].optionNr, 0);
    EXPECT_EQ(packed.entries[18].optionNr, 19);
    EXPECT_EQ(packed.entries[19].optionNr, 0);
    EXPECT_THAT(log.output(), HasSubstr("Error by converting hw option: invalid date format 'no date expected: 'yyyy-mm-dd'"));

    const auto unpacked = converter::HwOptionsConverter::convert(packed).options.value();
    // Elements 1 to 19 were packed and one of them is empty, which leaves 18. Unpacking skips
    // empty entries, wherever they stand.
    ASSERT_EQ(unpacked.size(), 18u);
    // The name stays empty: this conversion does not fill it in.
    EXPECT_EQ(unpacked[0], (Option{1, "1234.5678.02", "", "2024-03-07"}));
}
