#pragma once

// Logging back end on Boost.Log: the trivial global logger, one sink at a
// time (console, any output stream, or a rotating set of files) and a
// severity filter in the logging core. The sink functions are meant for
// start-up, shutdown and test set-up, not for concurrent use with each
// other; log and flushLogger may be called from any thread.

#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "tarvel/system/Log.h"

namespace tarvel::system::log::impl {

/// Creates (gets) the global logger.
void initLogger();

/// Makes std::clog, flushed after every record, the only sink.
void startConsoleLogging();

/// Makes `os` the only sink, with the console layout
/// "<date> <time>.<us> [<severity, 7 wide>] [<thread>] <message>".
/// `os` is not owned: the caller keeps it alive while it is the sink.
void startStreamLogging(std::ostream& os, bool autoFlush);

/// Makes a rotating set of files the only sink: files
/// "<directory>/<title>_<6-digit counter>_<YYYYMMDD>_<HHMMSS>.log", a new
/// one when a file reaches max(rotationSizeMB, 1) MB, the oldest deleted
/// beyond max(maxSizeMB, rotation size) MB in total or when the drive has
/// less than 100 MB free. The counter continues after the highest existing
/// matching file. Layout: "<date> <time>.<us> [<severity>]  [<thread>]  <message>".
void startFileLogging(const std::string& title, const std::string& directory, int rotationSizeMB,
                      int maxSizeMB);

/// Lets records at `level` and above through the logging core.
void setLogLevel(detail::logLevel level);

/// Writes one record "<tag>: <text>" (the core filter may reject it).
void log(detail::logLevel level, const char* tag, std::ostringstream&& text);

/// Flushes every sink.
void flushLogger();

/// Runs `work` while no record is being written to the stream sink in force
/// (under that sink's own lock), so that the owner of the stream handed to
/// startStreamLogging may read or reset it while other threads log. Without
/// a stream sink it just runs `work`. `work` must not log.
void withStreamSinkLocked(std::function<void()> const& work);

/// Flushes and removes the sink in force; records then go nowhere until a
/// new sink is started.
void stopLogging();

} // namespace tarvel::system::log::impl
