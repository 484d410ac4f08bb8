/*
 * Builds logbook entries from codes and texts and passes them to the unit's entry writer unless
 * the interlock is open. The coded overloads and writeService only construct an lgb::Entry; the
 * overload taking that entry makes both checks and calls the writer.
 */
#include "helper/LgbIfInterlock.h"

#include "BusinessLog.h"
#include "lgb/Params.h"

namespace businesslogic::vtx {

LgbIfInterlock::LgbIfInterlock(LgbIfInterlockFunctions const& functions) : m_functions(functions)
{
}

void LgbIfInterlock::write(lgb::code::Code const& code)
{
    write(lgb::Entry(code));
}

void LgbIfInterlock::write(lgb::code::Code const& code, std::string const& text)
{
    write(lgb::Entry(code, lgb::params::createService(text)));
}

void LgbIfInterlock::write(lgb::Entry const& entry)
{
    // A missing check does not block the write: the entry goes on as if the interlock were closed.
    // Otherwise the check is asked anew for each entry, and a dropped entry is not kept for later.
    if (m_functions.interlockOpenCheck) {
        if (m_functions.interlockOpenCheck()) {
            KX_BL_LOG(info, "write " << lgb::entryStr(entry) << " -> but interlock open");
            return;
        }
    } else {
        KX_BL_LOG(debug, "src/helper/LgbIfInterlock:write logbook interlock not checked");
    }
    if (!m_functions.entryWriter) {
        KX_BL_LOG(error, "write " << lgb::entryStr(entry) << " null func !!!!!!!!!!");
        return;
    }
    KX_BL_LOG(debug, "src/helper/LgbIfInterlock:write " << lgb::entryStr(entry));
    m_functions.entryWriter(entry);
}

void LgbIfInterlock::writeService(lgb::code::ServiceCode const& code, std::string const& text)
{
    // This picks the non-virtual entry overload, so overrides of the coded writes in derived
    // classes do not affect service entries.
    write(lgb::Entry(code, text));
}

namespace helper {

std::string ToParam(hw::BusModule const& address)
{
    return lgb::params::createBusModule(address.bus, address.module);
}

std::string ToParam(hw::BusModule const& address, std::string const& service)
{
    return lgb::params::createBusModuleAndService(address.bus, address.module, service);
}

} // namespace helper

} // namespace businesslogic::vtx
