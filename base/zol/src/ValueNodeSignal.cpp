#include "tarvel/zol/ValueNodeSignal.h"

#include <exception>
#include <mutex>

#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/zol/detail/SignalMutex.h"

namespace tarvel::zol::detail {

struct ValueNodeSignalCore::Emitter
{
    std::shared_ptr<SignalMutex> mutex;
    boost::signals2::signal<void(const void*)> signal;
};

ValueNodeSignalCore::ValueNodeSignalCore() : m_mutex(std::make_shared<SignalMutex>()) {}

ValueNodeSignalCore::~ValueNodeSignalCore()
{
    teardown();
}

boost::signals2::connection ValueNodeSignalCore::connect(const ErasedSlot& slot, const Subscribe& subscribe,
                                                         const std::function<void()>& immediate) const
{
    // A local copy: the immediate call may destroy this signal.
    const auto mutex = m_mutex;
    std::lock_guard<SignalMutex> lock(*mutex);
    if (!m_emitter) {
        _setup(subscribe);
    }
    auto connection = m_emitter->signal.connect(slot);
    if (immediate) {
        try {
            immediate();
        } catch (const std::exception&) {
            // The late consumer only misses the present value.
        }
    }
    return connection;
}

void ValueNodeSignalCore::setup(const Subscribe& subscribe) const
{
    std::lock_guard<SignalMutex> lock(*m_mutex);
    _setup(subscribe);
}

void ValueNodeSignalCore::_setup(const Subscribe& subscribe) const
{
    auto emitter = std::make_shared<Emitter>();
    emitter->mutex = m_mutex;
    auto subscription = subscribe ? subscribe(emitter) : nullptr;
    if (m_emitter) {
        m_emitter->signal.disconnect_all_slots();
    }
    m_emitter = std::move(emitter);
    m_mutex->releaseAfterUnlock(std::move(m_subscription));
    m_subscription = std::move(subscription);
}

void ValueNodeSignalCore::emit(const void* value)
{
    // Local copies: a slot may destroy this signal while it runs.
    const auto mutex = m_mutex;
    std::lock_guard<SignalMutex> lock(*mutex);
    if (const auto emitter = m_emitter) {
        emitter->signal(value);
    }
}

void ValueNodeSignalCore::emitFrom(const Emitter& emitter, const void* value)
{
    std::lock_guard<SignalMutex> lock(*emitter.mutex);
    emitter.signal(value);
}

bool ValueNodeSignalCore::callingThisThread() const
{
    return m_mutex->heldByThisThread();
}

void ValueNodeSignalCore::teardown()
{
    const auto lock = teardownLock(*m_mutex);
    if (m_emitter) {
        m_emitter->signal.disconnect_all_slots();
        m_emitter.reset();
    }
    // The subscription ends once the mutex is free: ending it waits for its
    // callback under way, which may be waiting for the mutex and then finds
    // no slot.
    m_mutex->releaseAfterUnlock(std::move(m_subscription));
}

} // namespace tarvel::zol::detail
