#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tarvel/system/Signals.h"

namespace tarvel::system {

/// A thread that calls a function again and again at a fixed pace.
class ICyclicThread
{
public:
    virtual ~ICyclicThread() = default;
    /// Stops a running loop, then starts a new thread named "C#" + `name`
    /// that calls `fn` at once and then once per period until stop().
    virtual void init(std::function<void()> fn, const std::string& name) = 0;
    /// Ends the loop and joins its thread; harmless when not running.
    virtual void stop() = 0;
    /// True from init until stop.
    virtual bool isRunning() const = 0;
};

/// ICyclicThread paced by an IntervalTimer: `fn` starts every period, or at
/// once after it when a call took longer than the period.
///
/// `fn` runs unprotected and must not throw. init(), stop() and the
/// destructor join the thread: they wait for the current call and the
/// current pause, and must not be called from within `fn`. One controlling
/// thread calls init and stop; isRunning may be read from any thread.
class CyclicThread : public ICyclicThread
{
public:
    explicit CyclicThread(std::chrono::milliseconds period);
    explicit CyclicThread(unsigned int periodMs);
    ~CyclicThread() override;

    CyclicThread(const CyclicThread&) = delete;
    CyclicThread& operator=(const CyclicThread&) = delete;

    void init(std::function<void()> fn, const std::string& name) override;
    void stop() override;
    bool isRunning() const override;

private:
    void _loop(std::function<void()> fn, std::string name);

    std::chrono::milliseconds m_period;
    // Read by the loop between calls; cleared by stop() to end it.
    std::atomic<bool> m_keepRunning{false};
    std::atomic<bool> m_activeFlag{false};
    std::thread m_loopThread;
};

/// A tick signal emitted at a fixed pace to whoever connects.
class ICyclicTick
{
public:
    virtual ~ICyclicTick() = default;
    /// Starts ticking every `period`; does nothing while ticking.
    virtual void start(const std::chrono::milliseconds& period) = 0;
    /// Ends ticking and joins the tick thread; harmless when not ticking.
    virtual void stop() = 0;

    /// Emitted on the tick thread; slots must not throw.
    signals::signal<void> tickSignal;
};

/// ICyclicTick on a thread of its own (not named). start, stop and the
/// destructor are called from one controlling thread, never from a slot of
/// tickSignal (stop joins the thread that runs the slots).
class CyclicTick : public ICyclicTick
{
public:
    CyclicTick() = default;
    ~CyclicTick() override;

    CyclicTick(const CyclicTick&) = delete;
    CyclicTick& operator=(const CyclicTick&) = delete;

    void start(const std::chrono::milliseconds& period) override;
    void stop() override;

private:
    std::shared_ptr<std::thread> m_tickThread;
    // Read by the tick loop before each tick; cleared by stop() to end it.
    std::atomic<bool> m_tickActive{false};
};

} // namespace tarvel::system
