/*
 * Logs the changes of a record that others assign; the empty callback means no recomputation
 * follows.
 */
#include "StatesCommonReq.h"

#include "StatesLog.h"

namespace businesslogic::vtx {

StatesCommonReq::StatesCommonReq(std::string const& element, StatesSignals& states)
    : m_name(element + ".states"), m_signals(states)
{
    states::connectChangeLogs(m_name, m_signals, m_connections, {});
}

} // namespace businesslogic::vtx
