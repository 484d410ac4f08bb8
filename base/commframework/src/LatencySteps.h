#pragma once

#include <atomic>

namespace tarvel::commframework::detail {

/// Points on the way of a function call and of a value write. The transport
/// bench installs a recorder to print where one call's or one write's time
/// goes; without one, passing a point costs one relaxed load.
enum class Step : unsigned {
    CallStarted,        // the caller entered call()
    CallSubscribed,     // the result channel's subscription is confirmed
    CallPublished,      // the request went out and its receivers were counted
    CallHandlerEntered, // the provider is about to run its handler
    CallResultSent,     // the provider published the result
    CallResultReceived, // the result reached the caller's delivering thread
    CallCallerWoken,    // the blocking caller has the result in hand
    CallUnsubscribed,   // the result channel's subscription is ended
    WriteStarted,       // a value write entered its data point
    WritePublished,     // the key is set and the change message went out
    MessageArrived,     // a subscribed message reached the back end's delivering thread
    WriteDelivered,     // a data point's change callback is about to run
    Count
};

using StepRecorder = void (*)(Step);

extern std::atomic<StepRecorder> g_stepRecorder;

/// Installs `recorder` (nullptr: none). It runs on whichever thread passes a
/// point, so it must be quick and thread-safe.
void setStepRecorder(StepRecorder recorder);

inline void passStep(Step step)
{
    if (const StepRecorder recorder = g_stepRecorder.load(std::memory_order_relaxed)) {
        recorder(step);
    }
}

} // namespace tarvel::commframework::detail
