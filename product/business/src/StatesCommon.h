#pragma once

#include <string>
#include <unordered_map>

#include "StatesSignals.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx {

/// Keeps an element's two state values in step with its own hardware
/// configuration validity and with the values of its children. The
/// element's states class derives from it and hands in the children
/// (devices of the system, units of a device, none for a unit).
///
/// An element is okay only while its own `hwConfigValid` is true and every
/// child's `sumState` is exactly okay; otherwise it is fault. The
/// recomputation never yields warning: a warning is only ever assigned to a
/// `sumState` directly by its owner and stands until the next recomputation.
/// Its `hwConfigValid` can only be kept or cleared by the children: once
/// false, only the owner's direct assignment of true makes it true again.
///
/// Threads: the recomputation runs inside the assignment that signalled
/// it, on the assigning thread; a child's values are only read, each under
/// its own lock. The connections end with this object, but a slot already
/// running on another thread is not waited for: destroy it on the thread
/// that owns the element, after its children have stopped assigning.
class StatesCommon
{
public:
    /// Assigns the record okay and true (each signals only when that
    /// changes it), then logs every later change of both values under the
    /// name `element` + ".states". `states` must outlive this object.
    StatesCommon(std::string const& element, StatesSignals& states);

    StatesCommon(StatesCommon const&) = delete;
    StatesCommon& operator=(StatesCommon const&) = delete;

    /// Installs the children (index to record; the records must outlive this
    /// object or its next InitForChildren), connects to their values and
    /// recomputes. Called once, when the children exist; a unit passes an
    /// empty map.
    void InitForChildren(std::unordered_map<unsigned, StatesSignals*> children);

    /// Recomputes `sumState` (okay or fault).
    void sumStateUpdate();
    /// Recomputes `hwConfigValid` from the own value and the children's.
    void hwConfUpdate();

    StatesSignals& Signals() { return m_signals; }
    std::string const& Name() const { return m_name; }

private:
    std::string m_name;
    StatesSignals& m_signals;
    std::unordered_map<unsigned, StatesSignals*> m_children;
    // Last, so the slots, which use the members above, are gone before them.
    tarvel::system::ConnectionGuard m_connections;
};

} // namespace businesslogic::vtx
