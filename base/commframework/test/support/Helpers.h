#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "Recorder.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/WireFormat.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/Process.h"
#include "tarvel/system/ProtectedRun.h"

namespace kx::commtest {

/// The message of the `E` that `f` throws (the error information for the
/// system's exceptions, what() for others), or "<nothing thrown>".
template <typename E>
std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        if constexpr (std::is_base_of_v<tarvel::system::Exception, E>) {
            return tarvel::system::extractErrorMessage(e);
        } else {
            return e.what();
        }
    }
    return "<nothing thrown>";
}

/// Milliseconds since `start`.
inline std::chrono::milliseconds since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

/// Nothing has stopped the process frame: no exception escaped a worker.
inline bool processUnharmed()
{
    auto& process = tarvel::system::Process::get();
    return process.isRunning() && process.getExceptionList().getList().empty();
}

/// A subscription on the raw client (no strand: the callback runs on the
/// delivering thread), ended with the returned guard.
inline std::shared_ptr<tarvel::commframework::SubscriptionGuard> rawSubscribe(
    const std::shared_ptr<tarvel::commframework::IBackendClient>& client, const std::string& channel,
    std::function<void(const std::string&)> callback)
{
    const auto handle = client->subscribeChanged(channel, std::move(callback), nullptr, false);
    return std::make_shared<tarvel::commframework::SubscriptionGuard>(client, handle);
}

/// The payloads of an enveloped channel as they travel.
inline std::function<void(const std::string&)> payloadsTo(Recorder& recorder)
{
    return [&recorder](const std::string& text) {
        recorder.add(tarvel::commframework::wire::unwrapEnvelope(text).payload);
    };
}

} // namespace kx::commtest
