/*
 * Maps an action to its enumerator name for stream output.
 */
#include "kxeepromdata2/types/Action.h"

#include <ostream>

namespace kxeepromdata2::types {

std::ostream& operator<<(std::ostream& out, Action action)
{
    switch (action) {
    case Action::ServiceCircular:
        return out << "ServiceCircular";
    case Action::PartiallyExecuted:
        return out << "PartiallyExecuted";
    case Action::AllLikeAction2:
        return out << "AllLikeAction2";
    case Action::AllLikeAction2And3:
        return out << "AllLikeAction2And3";
    }
    // Reached for a value without an enumerator, such as 4 from a service code wider than 16 bits.
    return out;
}

} // namespace kxeepromdata2::types
