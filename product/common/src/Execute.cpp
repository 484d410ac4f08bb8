#include "businesslogic/vtx/Execute.h"

#include <atomic>
#include <future>
#include <string>

#include "LogTag.h"
#include "businesslogic/vtx/StringUtils.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/Thread.h"

namespace businesslogic::vtx {

namespace {

unsigned int countFailures(std::vector<std::function<bool()>> const& functions)
{
    unsigned int failures = 0;
    for (auto const& function : functions) {
        if (function && !function()) {
            ++failures;
        }
    }
    return failures;
}

} // namespace

bool executeAll(std::vector<std::function<bool()>> const& functions)
{
    return countFailures(functions) == 0;
}

bool executeAll(char const* name, std::vector<std::function<bool()>> const& functions)
{
    unsigned int const failures = countFailures(functions);
    auto const count = static_cast<unsigned int>(functions.size());
    // A stream refuses a null text and everything after it: the record is
    // then empty. Said outright here, the stream never sees the null.
    if (failures > 0) {
        if (name == nullptr) {
            TARVEL_LOG(error, detail::logTag, "");
        } else {
            TARVEL_LOG(error, detail::logTag,
                       name << ' ' << failures << " of" << createStr(' ', count, " items ") << "failed");
        }
    } else {
        if (name == nullptr) {
            TARVEL_LOG(debug, detail::logTag, "");
        } else {
            TARVEL_LOG(debug, detail::logTag, name << " all" << createStr(' ', count, " items ") << "ok");
        }
    }
    return failures == 0;
}

namespace common {

void executeSimultaneously(std::vector<std::function<void()>> const& functions)
{
    // Destroying a future of std::async waits for its thread: an exception
    // taken from one future leaves only after every task has ended.
    std::vector<std::future<void>> futures;
    futures.reserve(functions.size());
    for (auto const& function : functions) {
        futures.push_back(std::async(std::launch::async, function));
    }
    for (auto& future : futures) {
        if (!future.valid()) {
            TARVEL_LOG(warning, detail::logTag, "executeSimultaneously future invalid");
            continue;
        }
        future.get();
    }
}

bool executeSimultaneously(std::vector<std::function<bool()>> const& functions)
{
    // Written by every task, read by the caller after all have ended (the
    // futures' completion orders the writes before the read).
    std::atomic<bool> allOk{true};
    std::vector<std::function<void()>> wrapped;
    wrapped.reserve(functions.size());
    for (auto const& function : functions) {
        wrapped.emplace_back([function, &allOk] {
            if (!function()) {
                TARVEL_LOG(warning, detail::logTag, "operator() function failed");
                allOk.store(false);
            }
        });
    }
    executeSimultaneously(wrapped);
    return allOk.load();
}

void setThreadName(char const* name)
{
    std::string text = name == nullptr ? std::string() : std::string(name);
    constexpr std::size_t limit = 15;
    if (text.size() > limit) {
        text.erase(0, text.size() - limit);
    }
    tarvel::system::this_thread::setThreadName(text);
}

} // namespace common

} // namespace businesslogic::vtx
