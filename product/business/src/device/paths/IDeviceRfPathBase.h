#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/structs/SwitchControlSwitchConfig.h"

namespace businesslogic::vtx {

/// What every RF path of the system offers, the local device's paths and
/// the representatives of other devices' paths alike: its number, its
/// identity name, its selection with the functions that approve it, and
/// the switch positions of the external RF switch unit it needs.
///
/// Threads: the selection functions are registered during start-up;
/// selection runs on the caller's thread (adapters, masters) and may be
/// read from any thread.
class IDeviceRfPathBase
{
public:
    /// Called with the new selection; false refuses it.
    using SelectedChangedFunction = std::function<bool(bool)>;
    using SwitchControlSwitchConfigList = std::vector<tarvel::vop::vtx::structs::SwitchControlSwitchConfig>;

    virtual ~IDeviceRfPathBase() = default;

    /// The path number within its device.
    virtual unsigned Index() const = 0;
    /// The local path's user name; a representative's identity name.
    virtual std::string const& Name() const = 0;
    /// Appends a selection function; an empty one is ignored.
    virtual void OnSelectedChangedFunc(SelectedChangedFunction&& func) = 0;
    /// Selects or deselects; true when every selection function approved.
    virtual bool Select(bool selected) = 0;
    virtual bool Selected() const = 0;
    /// For reading and writing (the external switch service); lives as long
    /// as the path.
    virtual SwitchControlSwitchConfigList& SwitchControlSwitchConfigsGet() = 0;
};

} // namespace businesslogic::vtx
