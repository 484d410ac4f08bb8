#pragma once

#include "kxeepromdata2/helper/StringHelper.h"
#include "kxeepromdata2/types/Action.h"
#include "kxeepromdata2/types/Base.h"

#include <stdexcept>
#include <string>
#include <type_traits>

namespace kxeepromdata2::types {

inline constexpr unsigned int kCircularMask = 0x3FFF;
inline constexpr unsigned int kActionShift = 14;

/// Circular value (bits 0-13) of a stored service code.
template <typename T>
constexpr T getCircularValue(T stored)
{
    return static_cast<T>(stored & kCircularMask);
}

/// Action (bits 14 and up) of a stored service code.
template <typename T>
constexpr T getActionValue(T stored)
{
    return static_cast<T>(stored >> kActionShift);
}

/// A service code: circular value in bits 0-13, action in bits 14 and up
/// (two bits for the 16-bit type). Text form "circular/action".
template <typename T>
class Servicecode : public Base<T>
{
    static_assert(std::is_unsigned_v<T>);

public:
    Servicecode() = default;
    explicit Servicecode(T stored) : Base<T>(stored) {}
    Servicecode(unsigned int circular, Action action) : Base<T>(createValue(circular, action)) {}

    /// (circular AND 0x3FFF) OR (action << 14), cut to the width of T.
    static T createValue(unsigned int circular, Action action)
    {
        return static_cast<T>((circular & kCircularMask) | (static_cast<unsigned int>(action) << kActionShift));
    }

    unsigned int circular() const { return getCircularValue(this->m_value); }
    Action action() const { return static_cast<Action>(getActionValue(this->m_value)); }

    void setCircular(unsigned int circular) { this->m_value = createValue(circular, action()); }
    void setAction(Action action) { this->m_value = createValue(circular(), action); }

    std::string toString() const override
    {
        return std::to_string(circular()) + "/" + std::to_string(static_cast<unsigned int>(action()));
    }

    /// The action is checked (0-3) before anything is stored; then the
    /// circular value is set (cut to the width of T), then the action.
    void fromString(const std::string& text) override
    {
        const auto slash = text.find('/');
        if (slash == std::string::npos) {
            throw std::invalid_argument("invalid format '" + text + "' expected: circular/action");
        }
        const std::string circularText = text.substr(0, slash);
        const auto nextSlash = text.find('/', slash + 1);
        const std::string actionText = text.substr(slash + 1, nextSlash == std::string::npos
                                                                  ? std::string::npos
                                                                  : nextSlash - slash - 1);
        const unsigned long action = helper::strToUl(actionText);
        if (action > 3) {
            throw std::invalid_argument("action must be between 0 and 3");
        }
        setCircular(static_cast<T>(helper::strToUl(circularText)));
        setAction(static_cast<Action>(action));
    }
};

} // namespace kxeepromdata2::types
