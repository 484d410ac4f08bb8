/*
 * Reports a fault line once per occurrence: the first check that sees it set writes the code and
 * answers false, later ones only log until it is seen clear.
 */
#include "unit/hw/amps/fg/FgChecks.h"

#include "BusinessLog.h"

namespace businesslogic::vtx {

bool FaultLine::check(bool set, HwLogbook& logbook, std::string const& id)
{
    if (!set) {
        m_seen = false;
        return true;
    }
    if (m_seen) {
        KX_BL_LOG_1MIN(error, "checkGpios " << id << " " << m_name << " still set, " << m_code << " written");
        KX_BL_LOG(debug, "src/unit/hw/amps/fg/FgChecks:check " << id << " " << m_name << " still set");
        return true;
    }
    m_seen = true;
    logbook.write(m_code);
    return false;
}

} // namespace businesslogic::vtx
