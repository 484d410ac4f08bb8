/*
 * Keeps two hardware counters as a small record at the start of a device: a four-byte marker, a
 * four-byte length and a styled JSON text. store() writes these three parts in that order, and
 * fetch() has readRecordText() check them in the same order before it takes the counters from the
 * JSON. The length counts the eight header bytes as well as the text, so writer and reader must
 * change together. Each call opens the device anew and so starts at offset 0; no file position is
 * carried from one call to the next.
 */
#include "kxtypeplate/HwStatistics.h"

#include "StyledJson.h"
#include "TypeplateLog.h"

#include <tarvel/system/RootDir.h>

#include <json/reader.h>
#include <json/value.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kxtypeplate {

namespace {

constexpr std::size_t kMarkerLength = 4;
constexpr std::size_t kLengthBytes = 4;
// The stored length includes these eight bytes: a text of 100 bytes is recorded as 108.
constexpr std::size_t kRecordHeader = kMarkerLength + kLengthBytes;
// The record holds two counters; a length beyond this is no record of ours
// and must not make us read a whole partition into memory.
constexpr std::size_t kMaxText = 64 * 1024;

/// Closes the descriptor when the scope ends.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time, perhaps after its number was given to
    // another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

/// Reads up to `length` bytes from the descriptor's position; fewer only at
/// the end of the file or on an error.
std::vector<char> readUpTo(int fd, std::size_t length)
{
    std::vector<char> bytes(length);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(fd, bytes.data() + got, length - got);
        // A signal came before any byte was read; got is unchanged, so the same read is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the zero-filled rest, so that the size tells the caller how much was really read.
    bytes.resize(got);
    return bytes;
}

// One write() may take fewer bytes than asked, so the loop goes on behind the last byte taken.
// After a false, bytes from earlier rounds are already on the device.
bool writeAll(int fd, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int counter(const Json::Value& statistics, const char* name)
{
    const Json::Value& value = statistics[name];
    // A missing member reads as null, which converts to 0. A text or a number outside the int
    // range would make asInt() throw, so it counts as 0 too.
    return value.isConvertibleTo(Json::intValue) ? value.asInt() : 0;
}

/// The text of the record at the descriptor's start, or nothing when the
/// device holds no usable record.
std::optional<std::string> readRecordText(int fd, const std::string& marker, const std::string& path)
{
    const std::vector<char> head = readUpTo(fd, kRecordHeader);
    // The size is tested first so that memcmp stays within the bytes read. A device without the
    // marker ends here with no warning, unlike the damaged records further down.
    if (head.size() < kMarkerLength || std::memcmp(head.data(), marker.data(), kMarkerLength) != 0) {
        return std::nullopt;
    }
    if (head.size() < kRecordHeader) {
        KXTYPEPLATE_LOG(warning, "statistics record on " << path << " ends inside its length field");
        return std::nullopt;
    }
    std::uint32_t length = 0;
    // Copied bytewise because the buffer need not be aligned for a 32-bit value. The byte order is
    // the host's own, as in store().
    std::memcpy(&length, head.data() + kMarkerLength, sizeof length);
    // The first test also keeps the subtraction from wrapping below zero. A length of 8 would mean
    // an empty text and is refused; the largest length accepted is 65544, which is 8 + 65536.
    if (length <= kRecordHeader || length - kRecordHeader > kMaxText) {
        KXTYPEPLATE_LOG(warning, "statistics record on " << path << " has the unusable length " << length);
        return std::nullopt;
    }
    const std::size_t textLength = length - kRecordHeader;
    const std::vector<char> text = readUpTo(fd, textLength);
    if (text.size() < textLength) {
        KXTYPEPLATE_LOG(warning, "statistics record on " << path << " is cut short: " << text.size() << " of "
                                                         << textLength << " text bytes");
        return std::nullopt;
    }
    return std::string(text.begin(), text.end());
}

} // namespace

// A short marker is padded with zero bytes and a long one is cut, "ABCDEF" to "ABCD", so later
// code can compare and write four bytes without checking the size.
HwStatistics::HwStatistics(std::string marker, std::string devicePath)
    : m_marker(std::move(marker)), m_devicePath(std::move(devicePath))
{
    // The record format has room for exactly four marker characters.
    m_marker.resize(kMarkerLength, '\0');
}

// Returns false only when the device can not be opened, and then leaves both arguments untouched.
// A device without a usable record still gives true, with both counters 0.
bool HwStatistics::fetch(int& operatingHours, int& powerUpCycles)
{
    const Descriptor fd(::open(tarvel::system::rootPath(m_devicePath).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        KXTYPEPLATE_LOG(error, "could not open " << m_devicePath);
        return false;
    }
    Json::Value record;
    const std::optional<std::string> text = readRecordText(fd.get(), m_marker, m_devicePath);
    if (text) {
        // A text that does not parse is not reported: its counters read as 0.
        Json::CharReaderBuilder builder;
        builder["collectComments"] = true;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        reader->parse(text->data(), text->data() + text->size(), &record, &errors);
        KXTYPEPLATE_LOG(info, "read: " << *text);
    } else {
        KXTYPEPLATE_LOG(info, "create default JSON");
    }
    // Looking up a name in a JSON value that is neither object nor null would throw, for instance
    // when the text is an array; hence this test and the two below.
    const Json::Value& statistics = record.isObject() ? record["hwStatistics"] : Json::Value::nullSingleton();
    operatingHours = statistics.isObject() ? counter(statistics, "operatingHours") : 0;
    powerUpCycles = statistics.isObject() ? counter(statistics, "powerUpCycles") : 0;
    return true;
}

bool HwStatistics::store(int operatingHours, int powerUpCycles)
{
    // Opened without O_CREAT or O_TRUNC: the device must exist, and bytes behind a shorter new
    // record stay in place. The length field tells the reader where the text ends.
    const Descriptor fd(::open(tarvel::system::rootPath(m_devicePath).c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid()) {
        KXTYPEPLATE_LOG(error, "could not open " << m_devicePath);
        return false;
    }
    if (!writeAll(fd.get(), m_marker.data(), kMarkerLength)) {
        KXTYPEPLATE_LOG(error, "write mismatch");
        return false;
    }
    Json::Value record(Json::objectValue);
    record["hwStatistics"]["operatingHours"] = operatingHours;
    record["hwStatistics"]["powerUpCycles"] = powerUpCycles;
    const std::string text = detail::toStyledJson(record);
    const auto length = static_cast<std::uint32_t>(text.size() + kRecordHeader);
    if (!writeAll(fd.get(), &length, sizeof length) || !writeAll(fd.get(), text.data(), text.size())) {
        KXTYPEPLATE_LOG(error, "write mismatch");
        return false;
    }
    KXTYPEPLATE_LOG(info, "written: " << text);
    return true;
}

} // namespace kxtypeplate
