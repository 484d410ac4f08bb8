#pragma once

// What the business process's switch-port adapter will do, as a test
// fixture: each output setter of the unit's switch ports bound to the
// driver port's setPosE1/setPosE2 (traced as "setPosE1(<port>)" with the
// state and the result, faults by the row "SwitchPort<port>.Out<output>"),
// and every change of the driver port's position signals posted to the
// port's positionUpdate.

#include "rig/AcbBinding.h"
#include "tarvel/system/ConnectionGuard.h"

namespace businesslogic::vtx {
class ISwitchPorts;
namespace hw {
class SwitchPorts;
}
} // namespace businesslogic::vtx

namespace businesslogic::vtx::test {

/// The connections end with this object; posted work must not outlive
/// `business`. The setters stay installed (they reach `driver`).
class SwitchPortBinding
{
public:
    SwitchPortBinding(hw::SwitchPorts& driver, ISwitchPorts& business, PostFunction post, BindingTrace& trace,
                      BindingFaults const& faults);

private:
    tarvel::system::ConnectionGuard m_connections;
};

} // namespace businesslogic::vtx::test
