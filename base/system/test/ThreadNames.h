#pragma once

#include <fstream>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace tarvel::system::test {

/// The calling thread's name as /proc shows it.
inline std::string procThreadName()
{
    std::ifstream comm("/proc/self/task/" + std::to_string(::gettid()) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace tarvel::system::test
