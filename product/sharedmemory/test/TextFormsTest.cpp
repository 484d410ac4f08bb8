/*
 * Checks the texts that payloads and status or measurement records print. Records are built from
 * raw little-endian bytes, as they lie in shared memory, then streamed and compared character by
 * character. Markers written after a record show the stream state its operator leaves behind.
 * Further tests cover a data size larger than the data, which operators flush, and the name tables
 * behind the printed values.
 */
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessageBytes.h"
#include "kxsharedmemory/Payload.h"
#include "kxsharedmemory/PvRecords.h"

using namespace kxsharedmemory;
using kxsharedmemory::test::MessageFields;
using kxsharedmemory::test::messageBytes;
using Bytes = std::vector<unsigned char>;

namespace {

Payload payloadOf(const MessageFields& fields, const Bytes& data)
{
    return toPayload(messageBytes(fields, data));
}

// Sets the size field to the real length and leaves the other fields at their defaults, which
// print as part 1 of 1 with zeros elsewhere.
Payload dataMessage(const Bytes& data)
{
    MessageFields fields;
    fields.dataSize = static_cast<unsigned>(data.size());
    return payloadOf(fields, data);
}

/// Streams `value`, then a marker of the stream's state and a test number
/// and boolean, which show what the operator left behind.
template <typename T>
std::string streamed(const T& value, std::ios_base::fmtflags before = {})
{
    std::ostringstream os;
    // Adds to the default flags, so a test can hand over a stream that is already set to hex or
    // boolalpha.
    os.flags(os.flags() | before);
    os << value;
    os << (os.good() ? "[good]" : "[bad]");
    // Clears a failure so that the probes below are written in any case. Left-over hex would turn
    // 255 into "ff", and left-over boolalpha would turn 1 into "true".
    os.clear();
    os << ' ' << 255 << ' ' << true;
    return os.str();
}

template <typename T>
T fromBytes(const Bytes& bytes)
{
    T record;
    // Copying avoids reading a record through a pointer that may not be aligned for it. The length
    // is not checked, so `bytes` must hold at least sizeof(T) bytes.
    std::memcpy(&record, bytes.data(), sizeof(T));
    return record;
}

SHARED_SHMMSG_STATUSMSGS_MSGCONTENT_CURRADJ currAdj(std::uint32_t opMode, std::uint32_t currState,
                                                   std::uint32_t results)
{
    // Two single bytes, three 32-bit values and three floats: 2 + 12 + 12 = 26, without padding.
    // The values therefore start at offsets 2, 6 and 10, off their natural alignment, which is why
    // they are copied in.
    Bytes bytes(26, 0);
    bytes[0] = 3;
    bytes[1] = 1;
    std::memcpy(&bytes[2], &opMode, 4);
    std::memcpy(&bytes[6], &currState, 4);
    std::memcpy(&bytes[10], &results, 4);
    // These values are exact in binary, so they print as 1.5, -2 and 0.25 without rounding digits.
    const float addVals[3] = {1.5f, -2.0f, 0.25f};
    std::memcpy(&bytes[14], addVals, sizeof(addVals));
    return fromBytes<SHARED_SHMMSG_STATUSMSGS_MSGCONTENT_CURRADJ>(bytes);
}

std::string currAdjText(const std::string& opMode, const std::string& currState, const std::string& results)
{
    return "  Transistor: 3\n"
           "  Set:        1\n"
           "  OpMode:     " + opMode + "\n"
           "  CurrState:  " + currState + "\n"
           "  Results:    " + results + "\n"
           "  AddVals[0]  1.5\n"
           "  AddVals[1]  -2\n"
           "  AddVals[2]  0.25\n";
}

const std::string kEmptyHeader = "SHMMSG_MSGHEADER (Payload header):\n"
                                 "  Channel Nr:   0\n"
                                 "  Msg Cnt:      0\n"
                                 "  Msg Part:     1\n"
                                 "  Msg Part Sum: 1\n"
                                 "  Data Type:    0\n"
                                 "  Data Size:    0\n";

TEST(TextForms, WriteEachFieldAsTheMessageLayerPrintsIt)
{
    struct Case
    {
        std::string name;
        std::function<std::string()> text;
        std::string expected;
    };
    // Each text is made by a function, so it is built inside the loop under its SCOPED_TRACE, and
    // a failure names its case. Fields are given in the order channel, count, part, part sum, type
    // and size: with size 2, "ABC" prints as "AB".
    const std::vector<Case> cases = {
        {"hex of 00 7f ff", [] { return dataMessage({0x00, 0x7f, 0xff}).hex(); }, "00 7f ff "},
        {"hex of a line end", [] { return dataMessage({'\r', '\n'}).hex(); }, "0d 0a "},
        {"hex of no data", [] { return dataMessage({}).hex(); }, ""},
        {"str of text", [] { return dataMessage({'A', 'B', 'C', '\r', '\n'}).str(false); }, "ABC\r\n"},
        {"str stops at dataSize", [] { return payloadOf(MessageFields{0, 0, 1, 1, 0, 2}, {'A', 'B', 'C'}).str(false); }, "AB"},
        {"str of no data", [] { return dataMessage({}).str(false); }, ""},
        {"verbose str of no data", [] { return dataMessage({}).str(true); }, kEmptyHeader + "\nPayload Data:\n  ''"},
        {"verbose str", [] { return payloadOf(MessageFields{4, 65535, 2, 3, 6, 2}, {'h', 'i'}).str(true); },
         "SHMMSG_MSGHEADER (Payload header):\n"
         "  Channel Nr:   4\n"
         "  Msg Cnt:      65535\n"
         "  Msg Part:     2\n"
         "  Msg Part Sum: 3\n"
         "  Data Type:    6\n"
         "  Data Size:    2\n"
         "\nPayload Data:\n  'hi'"},
        {"payload operator", [] { return streamed(dataMessage({'o', 'k'})); }, "ok[good] 255 1"},
        {"measured-value header",
         [] {
             // Four single bytes, then 39 00 as 0x0039 = 57, 78 56 34 12 as 0x12345678 =
             // 305419896, and 16. The numbers have to come out in decimal although the stream
             // arrives set to hex.
             return streamed(fromBytes<SHARED_SHMMSG_MEASVALS_MSGHEADER>(
                                 {3, 7, 1, 2, 0x39, 0x00, 0x78, 0x56, 0x34, 0x12, 0x10, 0x00, 0x00, 0x00}),
                             std::ios_base::hex);
         },
         "MEASVALS_MSGHEADER (Payload data header):\n"
         "  Hw Major:  3\n"
         "  Hw Minor:  7\n"
         "  Port:      1\n"
         "  Addr:      2\n"
         "  MaxChNum:  57\n"
         "  Timestamp: 305419896\n"
         "  Tick Cnt:  16\n"
         "[good] 255 1"},
        {"ADC entry from a hex, boolalpha stream",
         [] {
             // The valid flag comes first in the record but is printed last. 2b 1a reads as
             // 0x1a2b, and the float fills the remaining four bytes.
             Bytes bytes{1, 0x2b, 0x1a, 0, 0, 0, 0};
             const float value = 1.5f;
             std::memcpy(&bytes[3], &value, 4);
             return streamed(fromBytes<SHARED_SHMMSG_MEASVALS_MSGCONTENT_ADC>(bytes),
                             std::ios_base::hex | std::ios_base::boolalpha);
         },
         "  Hex-Val: 1a2b\n  Value:   1.5\n  Valid: true\n[good] 255 1"},
        {"GPIO entry", [] { return streamed(fromBytes<SHARED_SHMMSG_MEASVALS_MSGCONTENT_GPIO>({0, 1})); },
         "  Value:   true\n  Valid: false\n[good] 255 1"},
        {"register entry",
         [] { return streamed(fromBytes<SHARED_SHMMSG_MEASVALS_MSGCONTENT_REGISTER>({7, 0xef, 0xbe, 0xad, 0xde})); },
         "  Value: 0xdeadbeef\n  Valid: true\n[good] 255 1"},
        {"current adjust: opMode 18",
         [] { return streamed(currAdj(18, 1, 2)); },
         currAdjText("factoryData_dyn_valHold_with_tempCorr", "running", "ok") + "[good] 255 1"},
        // The null result name writes nothing; the stream stays usable.
        {"current adjust: results 3", [] { return streamed(currAdj(0, 3, 3)); },
         currAdjText("undefined", "finished", "") + "[good] 255 1"},
        // Values beyond the tables come from the MicroBlaze: their numbers.
        {"current adjust: beyond the tables", [] { return streamed(currAdj(19, 4, 4000000000u)); },
         currAdjText("19", "4", "4000000000") + "[good] 255 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text(), c.expected);
    }
}

TEST(TextForms, ADataSizeBeyondTheDataIsRefusedWithOutOfRange)
{
    // The size field claims one byte more than there is. Each of the three forms has to refuse
    // this on its own, since each reads the data up to the claimed size.
    const Payload payload = payloadOf(MessageFields{0, 0, 1, 1, 6, 1016}, Bytes(1015, 'x'));
    for (const auto& text : std::vector<std::function<std::string()>>{
             [&] { return payload.str(false); },
             [&] { return payload.str(true); },
             [&] { return payload.hex(); },
         }) {
        try {
            text();
            ADD_FAILURE() << "no std::out_of_range";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "dataSize 1016 is beyond the 1015 data bytes");
        }
    }
    // The full data is fine.
    EXPECT_EQ(payloadOf(MessageFields{0, 0, 1, 1, 6, 1015}, Bytes(1015, 'x')).str(false), std::string(1015, 'x'));
}

/// Counts how often the stream is flushed.
class CountingBuffer : public std::stringbuf
{
public:
    int syncs = 0;

protected:
    // A flush of the stream, such as the one in std::endl, ends up here, while plain writes do
    // not.
    int sync() override
    {
        ++syncs;
        return std::stringbuf::sync();
    }
};

TEST(TextForms, HeaderOperatorsFlushAfterTheLastLine)
{
    CountingBuffer buffer;
    std::ostream os(&buffer);
    // The cast selects the header's operator; streaming the payload itself would write only its
    // data text.
    os << static_cast<const SHARED_SHMMSG_MSGHEADER&>(dataMessage({}));
    EXPECT_EQ(buffer.syncs, 1);
    EXPECT_EQ(buffer.str(), kEmptyHeader);
    os << SHARED_SHMMSG_MEASVALS_MSGHEADER{};
    EXPECT_EQ(buffer.syncs, 2);
    // The small entries end their lines without flushing, so the count stays at 2.
    os << fromBytes<SHARED_SHMMSG_MEASVALS_MSGCONTENT_GPIO>({1, 1});
    EXPECT_EQ(buffer.syncs, 2);
}

TEST(TextForms, NameTablesHoldTheNamesByValue)
{
    const char* const* opModes = addrMap_shared_transOpModes();
    EXPECT_STREQ(opModes[0], "undefined");
    EXPECT_STREQ(opModes[11], "workData_calibration");
    // Checking the last entry ties each count constant to its table; a name added without raising
    // the count would fail here.
    EXPECT_STREQ(opModes[kTransOpModeNameCount - 1], "factoryData_dyn_valHold_with_tempCorr");
    const char* const* states = addrMap_shared_shmmsg_statusMsgs_currAdj_currState();
    EXPECT_STREQ(states[2], "finished_and_continues");
    EXPECT_STREQ(states[kCurrStateNameCount - 1], "finished");
    const char* const* results = addrMap_shared_shmmsg_statusMsgs_currAdj_results();
    EXPECT_STREQ(results[1], "ok_continues");
    // The last result has a null name, so code that prints from this table must test for it first.
    // "results 3" above shows the outcome, an empty text.
    EXPECT_EQ(results[kResultNameCount - 1], nullptr);
}

} // namespace
