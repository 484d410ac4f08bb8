/*
 * Builds a platform whose GPIO lines are replaced by recorders and whose real device is wrapped,
 * so a test can check the order of pulses, releases and closing. The creator hands the same
 * EventLog to the lines and the device it makes, and they append to it as they are used and
 * destroyed. The log is held by reference and written to from destructors, so it must outlive the
 * creator and everything created from it.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kxsharedmemory/PlatformCreator.h"

namespace kxsharedmemory::test {

/// Events of the lines and the device, in order, from any thread.
class EventLog
{
public:
    void add(std::string event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    // Returns a copy made under the lock, so the caller can go through it while other threads keep
    // adding.
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    int count(const std::string& event) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Matches the whole text, so a reset pulse is found only together with its status number.
        return static_cast<int>(std::count(m_events.begin(), m_events.end(), event));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

/// Lines that only record; a reset pulse notes the resource table's status
/// word at that moment.
class RecordingGpioController : public IGpioController
{
public:
    RecordingGpioController(EventLog& log, std::function<std::uint32_t()> statusWord)
        : m_log(log)
        , m_statusWord(std::move(statusWord))
    {
    }
    ~RecordingGpioController() override { m_log.add("lines released"); }

    bool configureGpioIrq(unsigned int gpio) override
    {
        m_log.add("configure irq " + std::to_string(gpio));
        return true;
    }
    bool configureGpioReset(unsigned int gpio) override
    {
        m_log.add("configure reset " + std::to_string(gpio));
        return true;
    }
    bool triggerIrq() const override
    {
        m_log.add("irq pulse");
        return true;
    }
    bool triggerReset() const override
    {
        // The status word is read during the pulse and before add() takes its lock, so the event
        // shows what the table held at that moment, not when the log is examined.
        m_log.add("reset pulse, status " + std::to_string(m_statusWord()));
        return true;
    }

private:
    EventLog& m_log;
    std::function<std::uint32_t()> m_statusWord;
};

/// The device as PlatformCreator opens it, noting when it is closed.
class RecordingUio : public IUio
{
public:
    RecordingUio(EventLog& log, std::unique_ptr<IUio> uio) : m_log(log), m_uio(std::move(uio)) {}
    // The body runs before m_uio is destroyed, so the event is noted just before the wrapped
    // device goes.
    ~RecordingUio() override { m_log.add("device closed"); }
    void waitForNotifyBlocked() override { m_uio->waitForNotifyBlocked(); }
    bool waitForNotify(unsigned int milliseconds) override { return m_uio->waitForNotify(milliseconds); }
    void* getVirtStartShmAddr() const override { return m_uio->getVirtStartShmAddr(); }
    std::uintptr_t getPhyStartShm() const override { return m_uio->getPhyStartShm(); }

private:
    EventLog& m_log;
    std::unique_ptr<IUio> m_uio;
};

/// The real platform with recording lines and a recording device wrapper.
class RecordingCreator : public PlatformCreator
{
public:
    RecordingCreator(EventLog& log, std::function<std::uint32_t()> statusWord)
        : PlatformCreator(kDefaultShmDevice)
        , m_log(log)
        , m_statusWord(std::move(statusWord))
    {
    }
    std::unique_ptr<IGpioController> createGpioController() const override
    {
        return std::make_unique<RecordingGpioController>(m_log, m_statusWord);
    }
    std::unique_ptr<IUio> createUio() const override
    {
        // The qualified call reaches the base version; an unqualified one would call this override
        // again without end.
        return std::make_unique<RecordingUio>(m_log, PlatformCreator::createUio());
    }

private:
    EventLog& m_log;
    std::function<std::uint32_t()> m_statusWord;
};

} // namespace kxsharedmemory::test
