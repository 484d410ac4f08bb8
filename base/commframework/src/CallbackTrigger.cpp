#include "tarvel/commframework/CallbackTrigger.h"

namespace tarvel::commframework {

CallbackTrigger::CallbackTrigger(std::function<void()> callback) : m_callback(std::move(callback)) {}

void CallbackTrigger::updateState(bool state, bool notify)
{
    // One exchange decides the transition, so a deletion on the connection
    // manager's thread and a publication on the strand cannot both see
    // "absent" and report twice.
    const bool before = m_state.exchange(state);
    if (!before && state && notify) {
        m_callback();
    }
}

void CallbackTrigger::set(bool notify)
{
    updateState(true, notify);
}

void CallbackTrigger::reset()
{
    updateState(false, false);
}

} // namespace tarvel::commframework
