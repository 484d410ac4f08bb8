#pragma once

#include <chrono>

namespace businesslogic::vtx::helper {

/// The one way the business logic waits, so that sequences with waits run
/// in tests without real time passing (the test kit's sleeper steps the
/// product's monotonic clock instead). Implementations are called from any
/// thread.
class ISleeper
{
public:
    virtual ~ISleeper() = default;

    /// Blocks the calling thread for `duration` (or lets that much of the
    /// product's monotonic time pass).
    virtual void operator()(std::chrono::milliseconds const& duration) const = 0;
};

/// The default sleeper: the product's monotonic clock's sleep, which
/// blocks the calling thread for real unless a test installed a stepped
/// clock (then that clock moves on instead).
class Sleeper : public ISleeper
{
public:
    void operator()(std::chrono::milliseconds const& duration) const override;
};

} // namespace businesslogic::vtx::helper
