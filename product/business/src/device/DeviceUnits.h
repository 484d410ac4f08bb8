#pragma once

#include <functional>
#include <unordered_map>

namespace businesslogic::vtx {

class IUnitBase;

/// The units of a device by their number in the device; entry 0 is the
/// process's own unit. The device master owns the map and keeps it at one
/// address; the objects that follow the units hold it by reference.
using DeviceUnits = std::unordered_map<unsigned, std::reference_wrapper<IUnitBase>>;

} // namespace businesslogic::vtx
