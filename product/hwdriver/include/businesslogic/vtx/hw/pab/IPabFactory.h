#pragma once

#include <memory>

#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/pab/IPab.h"

namespace businesslogic::vtx::hw {

/// Builds the PAB boards, one operation per kind. A new board has switched
/// its drain switch and relay off when its typeplate could be read.
/// Exceptions of the parts pass to the caller.
class IPabFactory
{
public:
    virtual ~IPabFactory() = default;

    virtual std::unique_ptr<IPabLambda> createPabLambda(const BusModule& address) const = 0;
    virtual std::unique_ptr<IPabLambda> createPabLambda4Hu(const BusModule& address) const = 0;
    virtual std::unique_ptr<IPabLambda> createPabMeanwell4Hu(const BusModule& address) const = 0;
};

} // namespace businesslogic::vtx::hw
