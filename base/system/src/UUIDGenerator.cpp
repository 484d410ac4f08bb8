/*
 * Builds an identifier from the system clock in nanoseconds, the calling thread's id and the
 * process id, joined by underscores, so simultaneous calls from different threads still differ.
 */
#include "tarvel/system/UUIDGenerator.h"

#include <chrono>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace tarvel::system {

std::string UUIDGenerator::generateUUID()
{
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::ostringstream text;
    text << now.count() << '_' << std::this_thread::get_id() << '_' << ::getpid();
    return text.str();
}

} // namespace tarvel::system
