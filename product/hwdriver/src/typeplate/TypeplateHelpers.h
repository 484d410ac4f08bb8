#pragma once

// Small helpers of the typeplate classes: setter functions gated by a
// typeplate's read flag, and a bounded assignment.

#include <atomic>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "HwLog.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// A setter for `value`: while `typeplateRead` is false it logs a warning
/// and gives false, changing nothing; afterwards it assigns (emitting even
/// an unchanged value) and gives true. Both references must outlive the
/// function. The value is changed in memory only; the owner's store writes.
template <typename T>
std::function<bool(const T&)> assignFunc(const std::atomic<bool>& typeplateRead,
                                         tarvel::system::signals::Value<T, tarvel::system::signals::AssignAlways>& value)
{
    return [&typeplateRead, &value](const T& newValue) {
        if (!typeplateRead.load()) {
            KX_HW_LOG(warning, "Can not set value if no read was called before!");
            return false;
        }
        value = newValue;
        return true;
    };
}

/// Stores `value` in `field` unless it exceeds `maximum` (then an error log,
/// `field` unchanged, false).
template <typename Field, typename V>
bool assignVal(Field& field, V value, std::type_identity_t<V> maximum)
{
    if (value > maximum) {
        KX_HW_LOG(error, "can not set value! value > maximum: " << value << ">" << maximum);
        return false;
    }
    field = static_cast<Field>(value);
    return true;
}

extern template bool assignVal<std::uint64_t, std::uint32_t>(std::uint64_t&, std::uint32_t, std::uint32_t);

} // namespace businesslogic::vtx::hw
