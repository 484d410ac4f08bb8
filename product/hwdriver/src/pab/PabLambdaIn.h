#pragma once

#include <string>

#include "board/Input.h"
#include "businesslogic/vtx/hw/pab/IPabLambdaIn.h"

namespace businesslogic::vtx::hw {

/// A PAB's input part, named "pab" + the dotted address ("pab.0.0") in
/// service-logbook entries. Both channels are examined on every record;
/// one that is not OK empties the value.
class PabLambdaIn : public IPabLambdaIn, Input
{
public:
    /// `dotted` is BusModule::dotted() of the board; `serviceLogger` must
    /// outlive this part.
    PabLambdaIn(const std::string& dotted, IServiceLogger& serviceLogger);

    void pvGpio(const kxsharedmemory::gpiopv::Pab& record) override;
    const GpioValue& gpio() const override { return m_gpio; }

    using Input::name;

private:
    GpioValue m_gpio;
};

} // namespace businesslogic::vtx::hw
