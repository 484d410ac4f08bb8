#include "tarvel/zol/NotifySignal.h"

#include <exception>
#include <mutex>

#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/system/Signals.h"
#include "tarvel/zol/detail/SignalMutex.h"

namespace tarvel::zol {

NotifySignal::NotifySignal() : m_mutex(std::make_shared<detail::SignalMutex>()) {}

NotifySignal::~NotifySignal()
{
    _teardown();
}

void NotifySignal::setHooks(SubscribeHook subscribeHook, AvailableHook availableHook)
{
    m_subscribeHook = std::move(subscribeHook);
    m_availableHook = std::move(availableHook);
}

boost::signals2::connection NotifySignal::connect(const std::function<void()>& slot, bool callIfAvailable) const
{
    // A local copy: the immediate call may destroy this signal.
    const auto mutex = m_mutex;
    std::lock_guard<detail::SignalMutex> lock(*mutex);
    boost::signals2::connection connection;
    if (m_signal) {
        connection = m_signal->connect(slot);
    } else {
        auto signal = std::make_shared<tarvel::system::signals::signal<void>>();
        connection = signal->connect(slot);
        // The callback shares mutex and signal, so a notification that comes
        // late, after this object is gone, only emits into an empty signal.
        auto subscription = m_subscribeHook([mutex = m_mutex, signal] {
            std::lock_guard<detail::SignalMutex> callbackLock(*mutex);
            (*signal)();
        });
        m_signal = std::move(signal);
        m_subscription = std::move(subscription);
    }
    if (callIfAvailable && m_availableHook) {
        try {
            if (m_availableHook()) {
                slot();
            }
        } catch (const std::exception&) {
            // A late consumer only misses the present state; the connection
            // stands and later notifications arrive.
        }
    }
    return connection;
}

void NotifySignal::operator()()
{
    // Local copies: a slot may destroy this signal while it runs.
    const auto mutex = m_mutex;
    std::lock_guard<detail::SignalMutex> lock(*mutex);
    if (const auto signal = m_signal) {
        (*signal)();
    }
}

void NotifySignal::disconnectAllSlots()
{
    _teardown();
}

void NotifySignal::_teardown()
{
    // Also from a slot of this signal: the emission in progress skips the
    // disconnected slots and keeps the signal alive by its own reference.
    const auto lock = detail::teardownLock(*m_mutex);
    if (m_signal) {
        m_signal->disconnect_all_slots();
        m_signal.reset();
    }
    // The subscription ends once the mutex is free: ending it waits for its
    // callback under way, which may be waiting for the mutex and then finds
    // no slot.
    m_mutex->releaseAfterUnlock(std::move(m_subscription));
}

} // namespace tarvel::zol
