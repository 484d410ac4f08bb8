#pragma once

#include <iosfwd>

namespace kxeepromdata2::types {

/// The action of a service code.
enum class Action : unsigned int
{
    ServiceCircular = 0,
    PartiallyExecuted = 1,
    AllLikeAction2 = 2,
    AllLikeAction2And3 = 3,
};

/// Prints the enumerator name; other values print nothing.
std::ostream& operator<<(std::ostream& out, Action action);

} // namespace kxeepromdata2::types
