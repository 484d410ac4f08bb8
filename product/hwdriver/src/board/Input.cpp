/*
 * Forwards service warnings and decides when an invalid value is due for one. Each value has its
 * own state, created on first use as not invalid, and one mutex guards them all.
 */
#include "board/Input.h"

#include "lgb/code/Codes.h"

namespace businesslogic::vtx::hw {

Input::Input(std::string name, IServiceLogger& serviceLogger) : m_name(std::move(name)), m_serviceLogger(serviceLogger)
{
}

Input::~Input() = default;

void Input::printServiceWarn(const std::string& text)
{
    m_serviceLogger.log(text, lgb::code::WService());
}

bool Input::_invalidWarningDue(const void* key, bool valid)
{
    std::lock_guard lock(m_warningMutex);
    WarningState& state = m_warnings[key];
    if (valid) {
        state.invalid = false;
        return false;
    }
    // A new invalid stretch is due at once, even shortly after the previous warning.
    if (!state.invalid) {
        state.invalid = true;
        state.period.Set(std::chrono::milliseconds(0));
    }
    return static_cast<bool>(state.period);
}

} // namespace businesslogic::vtx::hw
