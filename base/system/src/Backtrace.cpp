/*
 * Writes the calling thread's stack either as text to a stream, allocating on the way, or straight
 * to a file descriptor from a fixed frame array. Calling initBacktraceLib beforehand gets the
 * allocating first use over with before writeBacktrace has to run.
 */
#include <atomic>
#include <cstdlib>
#include <sstream>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "tarvel/system/Process.h"

namespace tarvel::system {

namespace {

// writeBacktrace may run where allocating is not safe (a crash handler).
void* s_writeFrames[100];

} // namespace

std::ostream& dumpBacktrace(std::ostream& os)
{
    void* frames[256];
    const int count = ::backtrace(frames, 256);
    char** symbols = ::backtrace_symbols(frames, count);
    os << "stacktrace: \n";
    if (symbols == nullptr) {
        os << " NULL\n";
        return os;
    }
    for (int i = 0; i < count; ++i) {
        os << " " << symbols[i] << "\n";
    }
    // backtrace_symbols returns one malloc block holding the array and its strings, so a single
    // free releases everything.
    std::free(symbols);
    return os;
}

void writeBacktrace(const char* path)
{
    const int count = ::backtrace(s_writeFrames, 100);
    const int fd = ::open(path, O_CREAT | O_RDWR, 0440);
    if (fd < 0) {
        return;
    }
    ::backtrace_symbols_fd(s_writeFrames, count, fd);
    ::close(fd);
}

void initBacktraceLib()
{
    // The first backtrace() loads libgcc's unwinder, which allocates.
    static std::atomic<bool> done{false};
    if (done.exchange(true)) {
        return;
    }
    std::ostringstream discarded;
    dumpBacktrace(discarded);
}

} // namespace tarvel::system
