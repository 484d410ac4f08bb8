#pragma once

#include <string>

#include "businesslogic/vtx/hw/BusModule.h"
#include "helper/LgbIfInterlock.h"

namespace businesslogic::vtx {

/// The interlock-aware logbook writer of one board: every coded entry
/// carries the board's address ({"bus":0,"module":3}), the coded entries
/// with a text also the text as service text. Service entries
/// (writeService) carry no address. The checks of the unit layer write
/// through the virtual write operations, so an HwLogbook handed to them as
/// its base still adds the address. No lock of its own (see
/// LgbIfInterlock); the address and the functions belong to the board's
/// view and must outlive this object.
class HwLogbook : public LgbIfInterlock
{
public:
    HwLogbook(hw::BusModule const& address, LgbIfInterlockFunctions const& functions);

    /// An entry of `code` whose parameter text is the address.
    void write(lgb::code::Code const& code) override;
    /// An entry of `code` whose parameter text holds the address and `text`
    /// as service text.
    void write(lgb::code::Code const& code, std::string const& text) override;
    using LgbIfInterlock::write;

    hw::BusModule const& address() const { return m_address; }

private:
    hw::BusModule const& m_address;
};

} // namespace businesslogic::vtx
