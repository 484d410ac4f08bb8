#pragma once

// What the business process's old-generation feeds will do, as a test
// fixture: each lambda PAB of the driver becomes a business PAB whose
// power-good line is posted to it and whose relay and drain switch are
// bound to the board; each CDE amplifier board becomes a business
// amplifier object whose readings are posted to its slots and whose
// commands are bound to the board. FG boards and I2C supplies are skipped.
// Bound calls are traced with the board ("pab 0", "amp 0.1") and can be
// faulted by the row "<board> <business name>" ("pab 0 RelayOn", "amp 0.0
// OnOffM6V", "amp 0.1 CalDetBias"). Nothing in the libraries depends on
// this.
//
// Made once, before the unit's Init: creating an address again would
// destroy the business object that earlier bindings and registrations hold.

#include "rig/AcbBinding.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx {
class IAmpsOld;
class PabsOld;
namespace hw {
class IAmps;
class IPabs;
} // namespace hw
} // namespace businesslogic::vtx

namespace businesslogic::vtx::test {

/// The PABs: SlotPowerGood with "powerGood" ("acOk" is not passed on),
/// relayOn and drainSwOn. The connections end with this object; the bound
/// functions stay until the business PABs are reset.
class PabsBinding
{
public:
    PabsBinding(hw::IPabs& driver, PabsOld& business, PostFunction post, BindingTrace& trace,
                BindingFaults const& faults);

private:
    tarvel::system::ConnectionGuard m_connections;
};

/// The CDE amplifiers: every main amplifier, then every preamplifier, in
/// the driver's order. Readings are posted (drain currents cut toward zero;
/// the business Vdd0/Vdd1 are the board's vdd1/vdd2); the attenuation for
/// 0 dB gain of a preamplifier's type plate goes to its slot at once on
/// the assigning thread.
class AmpsCdeBinding
{
public:
    AmpsCdeBinding(hw::IAmps& driver, IAmpsOld& business, PostFunction post, BindingTrace& trace,
                   BindingFaults const& faults);

private:
    tarvel::system::ConnectionGuard m_connections;
};

} // namespace businesslogic::vtx::test
