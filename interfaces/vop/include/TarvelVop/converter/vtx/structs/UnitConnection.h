#pragma once

#include <string>

#include "TarvelVop/converter/vtx/enums/Generation.h"

namespace tarvel::vop::vtx::structs {

/// How to reach one unit (or device) of the system.
struct UnitConnection
{
    std::string serialNumber;
    std::string ipAddress;
    std::string hostname;
    enums::Generation generation{};

    bool operator==(const UnitConnection&) const = default;
};

} // namespace tarvel::vop::vtx::structs
