/*
 * Turns the board's address, with or without a service text, into an entry's parameter text, then
 * leaves the writing to the base class's overload for finished entries.
 */
#include "unit/hw/HwLogbook.h"

#include "lgb/Entry.h"

namespace businesslogic::vtx {

HwLogbook::HwLogbook(hw::BusModule const& address, LgbIfInterlockFunctions const& functions)
    : LgbIfInterlock(functions), m_address(address)
{
}

void HwLogbook::write(lgb::code::Code const& code)
{
    LgbIfInterlock::write(lgb::Entry(code, helper::ToParam(m_address)));
}

void HwLogbook::write(lgb::code::Code const& code, std::string const& text)
{
    LgbIfInterlock::write(lgb::Entry(code, helper::ToParam(m_address, text)));
}

} // namespace businesslogic::vtx
