#pragma once

#include <memory>

#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/pd/IPd.h"

namespace businesslogic::vtx::hw {

/// Builds the power detectors, one operation per kind. Exceptions of the
/// parts pass to the caller; the parts built so far are released.
class IPdFactory
{
public:
    virtual ~IPdFactory() = default;

    virtual std::unique_ptr<IPdCde> createCdeInt(const BusModule& address) const = 0;
    virtual std::unique_ptr<IPdCde> createCdeComb(const BusModule& address) const = 0;
    virtual std::unique_ptr<IPdFg> createFg(const BusModule& address) const = 0;
};

} // namespace businesslogic::vtx::hw
