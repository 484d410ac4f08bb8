#pragma once

#include <string>

#include "StatesSignals.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx {

/// The states of an element that lives in another process (a device or
/// unit representative): the business process's adapters assign both values
/// from the remote element's published nodes; this object only logs their
/// changes under the name `element` + ".states". It assigns and aggregates
/// nothing, so both values stay empty until the adapters assign them, and a
/// warning stays a warning.
///
/// Threads: the log slots run on the assigning thread. The connections end
/// with this object (a slot already running on another thread is not waited
/// for).
class StatesCommonReq
{
public:
    /// `states` must outlive this object.
    StatesCommonReq(std::string const& element, StatesSignals& states);

    StatesCommonReq(StatesCommonReq const&) = delete;
    StatesCommonReq& operator=(StatesCommonReq const&) = delete;

    StatesSignals& Signals() { return m_signals; }
    std::string const& Name() const { return m_name; }

private:
    std::string m_name;
    StatesSignals& m_signals;
    tarvel::system::ConnectionGuard m_connections;
};

} // namespace businesslogic::vtx
