#pragma once

#include <functional>

#include "lgb/Entry.h"

namespace businesslogic::vtx {

/// What the device master equips its connection supervision and firmware
/// checker with.
struct DeviceConnectionCallbacks
{
    /// The owner's error reaction (hwConfigValid false, the unit in error).
    std::function<void()> triggerError;
    /// An entry about this device; the owner stamps its device number in.
    std::function<void(lgb::Entry const&)> addLgbEntry;
    /// An entry written as it is: findings about other devices.
    std::function<void(lgb::Entry const&)> addSystemLgbEntry;
};

} // namespace businesslogic::vtx
