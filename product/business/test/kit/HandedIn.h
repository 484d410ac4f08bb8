#pragma once

// The kit's doubles hold the objects a test hands in by pointer; asking for
// one that was not handed in is a mistake of the test, said by name.

#include <stdexcept>
#include <string>

namespace businesslogic::vtx::test::detail {

/// `*object`; std::logic_error "<holder> holds no <what>" when it is null.
template <typename T>
T& handedIn(T* object, char const* holder, char const* what)
{
    if (object == nullptr) {
        throw std::logic_error(std::string(holder) + " holds no " + what);
    }
    return *object;
}

} // namespace businesslogic::vtx::test::detail
