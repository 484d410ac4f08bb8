#pragma once

#include "businesslogic/vtx/hw/pab/IPabs.h"
#include "unit/hw/BaseCreator.h"
#include "unit/hw/PabCallbacks.h"

namespace businesslogic::vtx {

class Pabs;

/// Builds a power-supply module for each PAB the driver reaches over SPI.
/// The modules keep references to their boards and to the callbacks'
/// functions: both must outlive them.
class PabCreator : public BaseCreator
{
public:
    /// A PabSpi per hw::IPabLambda, in the driver's order, added to
    /// `pabs`; an I2C supply gets no module (and no message).
    void create(hw::IPabs& boards, Pabs& pabs, PabCallbacks const& callbacks) const;
};

} // namespace businesslogic::vtx
