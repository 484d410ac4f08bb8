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
    std::lock_guard<SignalMutex> lock(*m_mutex);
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
    m_subscription = std::move(subscription);
}

void ValueNodeSignalCore::emit(const void* value)
{
    std::lock_guard<SignalMutex> lock(*m_mutex);
    if (m_emitter) {
        m_emitter->signal(value);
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
        // The back-end subscription ends first, so nothing new arrives while
        // the slots go.
        m_subscription.reset();
        m_emitter->signal.disconnect_all_slots();
        m_emitter.reset();
    }
}

} // namespace tarvel::zol::detail
