/*
 * Connects both switch ports of the business side with the driver: position commands go straight
 * to the driver through traced wrappers that can be made to fail, and reported positions come back
 * as posted updates.
 */
#include "rig/SwitchPortBinding.h"

#include <string>

#include "BindingParts.h"
#include "businesslogic/vtx/hw/switchport/SwitchPorts.h"
#include "unit/switchPort/SwitchPorts.h"

namespace businesslogic::vtx::test {

SwitchPortBinding::SwitchPortBinding(hw::SwitchPorts& driver, ISwitchPorts& business, PostFunction post,
                                     BindingTrace& trace, BindingFaults const& faults)
{
    for (unsigned p = 0; p < 2; ++p) {
        // Pointers, copied into the closures, because the loop's locals are gone when the closures
        // run. Driver and business ports must outlive the connections.
        hw::ISwitchPort* const d = &driver.port(p);
        SwitchPortSwitch* const port = &business.port(p);
        auto const row = [p](unsigned output) {
            return "SwitchPort" + std::to_string(p) + ".Out" + std::to_string(output);
        };
        std::string const suffix = "(" + std::to_string(p) + ")";
        // setPosE1 belongs to output 0 and setPosE2 to output 1, so on port 0 a fault on
        // "SwitchPort0.Out1" hits setPosE2.
        port->positionSet(binding::bound<bool>(trace, faults, row(0), "setPosE1" + suffix, "",
                                               [d](bool on) { return d->setPosE1(on); }),
                          binding::bound<bool>(trace, faults, row(1), "setPosE2" + suffix, "",
                                               [d](bool on) { return d->setPosE2(on); }));
        for (unsigned input = 0; input < 2; ++input) {
            // The driver signals on its receive thread, which must not wait
            // for the business side: the update is posted.
            binding::connectNow(m_connections, d->posSigIn(input), [post, port, input](bool const& active) {
                post([port, input, active] { port->positionUpdate(input, active); });
            });
        }
    }
}

} // namespace businesslogic::vtx::test
