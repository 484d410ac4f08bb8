#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kx::commtest {

/// Collects what callbacks deliver, from any thread, and waits for it with
/// a deadline.
class Recorder
{
public:
    /// A callback that records each text.
    std::function<void(std::string)> texts()
    {
        return [this](std::string text) { add(std::move(text)); };
    }

    /// A callback that records `label` each time it runs.
    std::function<void()> event(std::string label)
    {
        return [this, label = std::move(label)] { add(label); };
    }

    void add(std::string text)
    {
        // Notified under the lock: the waiter may destroy the recorder as
        // soon as it can take the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(std::move(text));
        m_changed.notify_all();
    }

    std::vector<std::string> all() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts.size();
    }

    /// Waits until `text` was recorded; callbacks of one node or channel
    /// arrive in order, so anything before it has arrived too.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            for (const auto& t : m_texts) {
                if (t == text) {
                    return true;
                }
            }
            return false;
        });
    }

    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_texts.size() >= count; });
    }

private:
    mutable std::mutex m_mutex; // guards m_texts
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_texts;
};

/// A gate a handler waits at until the test opens it.
class Latch
{
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    /// False when `timeout` passed first.
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_open; });
    }

private:
    std::mutex m_mutex; // guards m_open
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace kx::commtest
