#pragma once

#include <functional>
#include <string>

#include "businesslogic/vtx/hw/BusModule.h"
#include "lgb/Entry.h"
#include "lgb/code/Code.h"

namespace businesslogic::vtx {

/// The unit's two logbook functions, owned by the unit and held by
/// reference by every writer, which so sees later changes (the local unit
/// installs its interlock check while it initialises; nothing changes them
/// after that).
struct LgbIfInterlockFunctions
{
    /// Adds an entry to the unit's logbook.
    std::function<void(lgb::Entry const&)> entryWriter;
    /// True while the unit's interlock is open.
    std::function<bool()> interlockOpenCheck;
};

/// The writer through which the unit's hardware objects write their logbook
/// entries: while the interlock is open it drops them (the protective state
/// makes many checks fail, which must not flood the logbook). Every write
/// funnels into write(lgb::Entry const&), service entries included.
/// Objects embed it, or derive from it to add their address to the coded
/// writes. Takes no lock: both functions run on the caller's thread, and
/// their exceptions pass to the caller. Must not outlive the bundle.
class LgbIfInterlock
{
public:
    explicit LgbIfInterlock(LgbIfInterlockFunctions const& functions);
    virtual ~LgbIfInterlock() = default;

    /// An entry of `code`.
    virtual void write(lgb::code::Code const& code);
    /// An entry of `code` with the parameter text lgb::params::createService(text).
    virtual void write(lgb::code::Code const& code, std::string const& text);

    /// The interlock-aware write: dropped with an info line while the
    /// interlock is open; an error line instead when there is no entry
    /// writer.
    void write(lgb::Entry const& entry);
    /// A service entry whose description is `text`.
    void writeService(lgb::code::ServiceCode const& code, std::string const& text);

private:
    LgbIfInterlockFunctions const& m_functions;
};

namespace helper {

/// The parameter text of a module address: lgb::params::createBusModule.
std::string ToParam(hw::BusModule const& address);
/// The same with a service text: lgb::params::createBusModuleAndService.
std::string ToParam(hw::BusModule const& address, std::string const& service);

} // namespace helper

} // namespace businesslogic::vtx
