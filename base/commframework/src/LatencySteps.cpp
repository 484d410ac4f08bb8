/*
 * Holds the program-wide step recorder; the relaxed store does not order other data the recorder
 * reads.
 */
#include "LatencySteps.h"

namespace tarvel::commframework::detail {

std::atomic<StepRecorder> g_stepRecorder{nullptr};

void setStepRecorder(StepRecorder recorder)
{
    g_stepRecorder.store(recorder, std::memory_order_relaxed);
}

} // namespace tarvel::commframework::detail
