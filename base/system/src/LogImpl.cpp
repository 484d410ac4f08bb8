/*
 * Drives Boost.Log with one sink in force at a time: a stream, rotating files or a sink that
 * discards everything. The start functions build a back end, attach a formatter and hand the sink
 * to replaceSinks, which also updates the pointer used by withStreamSinkLocked. A message passes
 * the filter set by setLogLevel in open_record, gets its text in log and reaches the sink through
 * push_record. The Boost.Log core is global to the process, so its filter, attributes and sink are
 * shared by all threads.
 */
#include "tarvel/system/LogImpl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string_view>

#include <boost/core/null_deleter.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/expressions/formatters/date_time.hpp>
#include <boost/log/expressions/formatters/wrap_formatter.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/sinks/unlocked_frontend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/make_shared.hpp>

#include "LogBackend.h"
#include "LogFileLimits.h"

namespace logging = boost::log;
namespace attrs = boost::log::attributes;
namespace expr = boost::log::expressions;
namespace keywords = boost::log::keywords;
namespace sinks = boost::log::sinks;
namespace trivial = boost::log::trivial;

namespace tarvel::system::log::boost_log {

// Indexes the table with the level's number, so the order of the entries must follow
// detail::logLevel; at() throws std::out_of_range for a number outside 0 to 5.
trivial::severity_level toBoostLog(detail::logLevel level)
{
    static const std::array<trivial::severity_level, 6> severities{
        trivial::trace, trivial::debug, trivial::info, trivial::warning, trivial::error, trivial::fatal,
    };
    return severities.at(static_cast<std::size_t>(level));
}

} // namespace tarvel::system::log::boost_log

namespace tarvel::system::log::impl {

namespace {

using ThreadId = attrs::current_thread_id::value_type;

// A record without a severity, or with one Boost.Log has no name for, yields an empty string and
// not null, so strlen in writeSeverityAligned can take it.
const char* severityName(const logging::record_view& record)
{
    if (auto severity = logging::extract<trivial::severity_level>("Severity", record)) {
        if (const char* name = trivial::to_string(severity.get())) {
            return name;
        }
    }
    return "";
}

void writeSeverityAligned(const logging::record_view& record, logging::formatting_ostream& os)
{
    const char* name = severityName(record);
    os << name;
    // Pads to the width of "warning", 7 characters: "info" gets three spaces.
    for (std::size_t n = std::strlen(name); n < 7; ++n) {
        os << ' ';
    }
}

void writeSeverity(const logging::record_view& record, logging::formatting_ostream& os)
{
    os << severityName(record);
}

logging::formatter consoleFormat()
{
    return expr::stream << expr::format_date_time<boost::posix_time::ptime>("TimeStamp", "%Y-%m-%d %H:%M:%S.%f")
                        << " [" << expr::wrap_formatter<char>(&writeSeverityAligned) << "] ["
                        << expr::attr<ThreadId>("ThreadID") << "] " << expr::smessage;
}

logging::formatter fileFormat()
{
    return expr::stream << expr::format_date_time<boost::posix_time::ptime>("TimeStamp", "%Y-%m-%d %H:%M:%S.%f")
                        << " [" << expr::wrap_formatter<char>(&writeSeverity) << "] "
                        << " [" << expr::attr<ThreadId>("ThreadID") << "] "
                        << " " << expr::smessage;
}

// Takes every record and drops it. Boost.Log writes to stdout through its
// default sink whenever the core has no sink at all; this one stands in for
// "no sink" after stopLogging. Its filter refuses every record, so the core
// does not even open one.
class DiscardBackend : public sinks::basic_sink_backend<sinks::concurrent_feeding>
{
public:
    void consume(const logging::record_view&) {}
};

using StreamSink = sinks::synchronous_sink<sinks::text_ostream_backend>;

// The stream sink in force, for withStreamSinkLocked; the mutex guards the
// pointer only, the sink's own lock guards its stream.
std::mutex streamSinkMutex;
boost::shared_ptr<StreamSink> streamSink;

void replaceSinks(const boost::shared_ptr<sinks::sink>& sink)
{
    auto core = logging::core::get();
    core->remove_all_sinks();
    core->add_sink(sink);
    std::lock_guard lock(streamSinkMutex);
    // The cast gives null for a file or discard sink, and withStreamSinkLocked then runs its work
    // without a lock.
    streamSink = boost::dynamic_pointer_cast<StreamSink>(sink);
}

} // namespace

FileSizeLimits fileSizeLimits(int rotationSizeMB, int maxSizeMB)
{
    // A rotation size of 0 becomes 1 MB; sizes of 5 and 3 give a total of 5 MB. The bytes are
    // computed as std::uintmax_t because 2048 MB already exceeds a 32-bit int.
    const int rotationMB = std::max(rotationSizeMB, 1);
    const int totalMB = std::max(maxSizeMB, rotationMB);
    return {static_cast<std::uintmax_t>(rotationMB) * bytesPerMB,
            static_cast<std::uintmax_t>(totalMB) * bytesPerMB};
}

void initLogger()
{
    trivial::logger::get();
}

void startConsoleLogging()
{
    startStreamLogging(std::clog, true);
}

void startStreamLogging(std::ostream& os, bool autoFlush)
{
    auto backend = boost::make_shared<sinks::text_ostream_backend>();
    // The sink does not own the stream, hence the null deleter; os must live until another sink
    // has replaced this one.
    backend->add_stream(boost::shared_ptr<std::ostream>(&os, boost::null_deleter()));
    backend->auto_flush(autoFlush);
    auto sink = boost::make_shared<StreamSink>(backend);
    sink->set_formatter(consoleFormat());

    stopLogging();
    // Supplies the TimeStamp and ThreadID attributes that the formatter reads.
    logging::add_common_attributes();
    replaceSinks(sink);
}

void startFileLogging(const std::string& title, const std::string& directory, int rotationSizeMB,
                      int maxSizeMB)
{
    const FileSizeLimits limits = fileSizeLimits(rotationSizeMB, maxSizeMB);

    logging::add_common_attributes();
    logging::core::get()->add_global_attribute("TimeStamp", attrs::local_clock());

    // %6N is the file counter, padded with zeros to six digits; the date and time follow it.
    const boost::filesystem::path pattern =
        boost::filesystem::path(directory) / (title + "_%6N_%Y%m%d_%H%M%S.log");
    auto backend = boost::make_shared<sinks::text_file_backend>(
        keywords::file_name = pattern, keywords::rotation_size = limits.rotationBytes,
        keywords::auto_flush = true);
    // The collector has to be in place before scan_for_files, which searches the collector's
    // directory.
    backend->set_file_collector(sinks::file::make_collector(
        keywords::target = boost::filesystem::path(directory), keywords::max_size = limits.totalBytes,
        keywords::min_free_space = minFreeSpaceBytes));
    // Existing files count towards the total and the counter continues
    // after the highest one.
    backend->scan_for_files(sinks::file::scan_matching, true);

    auto sink = boost::make_shared<sinks::synchronous_sink<sinks::text_file_backend>>(backend);
    sink->set_formatter(fileFormat());
    replaceSinks(sink);
}

void setLogLevel(detail::logLevel level)
{
    // The filter sits in the core, so it applies whatever sink is in force and survives
    // replaceSinks.
    logging::core::get()->set_filter(trivial::severity >= boost_log::toBoostLog(level));
}

void log(detail::logLevel level, const char* tag, std::ostringstream&& text)
{
    auto& logger = trivial::logger::get();
    logging::record record = logger.open_record(keywords::severity = boost_log::toBoostLog(level));
    // The record is empty when the core's filter or the sink's own refuses it; there is then
    // nothing to write into.
    if (!record) {
        return;
    }
    {
        // The stream writes into the record and must be gone before push_record takes the record
        // away, hence the inner block.
        logging::record_ostream os(record);
        os << (tag != nullptr ? tag : "") << ": ";
        const std::string_view message = text.view();
        os.write(message.data(), static_cast<std::streamsize>(message.size()));
        os.flush();
    }
    logger.push_record(boost::move(record));
}

void flushLogger()
{
    logging::core::get()->flush();
}

void withStreamSinkLocked(std::function<void()> const& work)
{
    boost::shared_ptr<StreamSink> sink;
    {
        std::lock_guard lock(streamSinkMutex);
        // Copying the pointer keeps the sink alive if another thread replaces it meanwhile, and
        // work() runs without streamSinkMutex held.
        sink = streamSink;
    }
    if (!sink) {
        work();
        return;
    }
    // Holds the lock under which the sink feeds records to its stream.
    auto const locked = sink->locked_backend();
    work();
}

void stopLogging()
{
    auto core = logging::core::get();
    // Flushed while the old sink is still registered; after replaceSinks the core no longer
    // reaches it.
    core->flush();
    auto discard = boost::make_shared<sinks::unlocked_sink<DiscardBackend>>();
    discard->set_filter([](const logging::attribute_value_set&) { return false; });
    replaceSinks(discard);
}

} // namespace tarvel::system::log::impl
