#pragma once

#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/board/IServiceLogger.h"
#include "businesslogic/vtx/hw/pd/IPdFactory.h"

namespace businesslogic::vtx::hw {

/// Builds the detectors with their typeplate defaults (read always,
/// variant 2): CDE internal 4120.8330, CDE combiner 4120.8560, FG
/// 4120.9380. Each board reads its typeplate when it is built; an
/// unreadable one gives a board with isInitialized() false.
class PdFactory : public IPdFactory
{
public:
    /// Both must outlive the boards built.
    PdFactory(IUBlaze& ublaze, IServiceLogger& serviceLogger);

    std::unique_ptr<IPdCde> createCdeInt(const BusModule& address) const override;
    std::unique_ptr<IPdCde> createCdeComb(const BusModule& address) const override;
    std::unique_ptr<IPdFg> createFg(const BusModule& address) const override;

    /// A CDE detector of `type` with the typeplate default part number
    /// `partNumber` (raw: 41208330 is 4120.8330).
    std::unique_ptr<IPdCde> createCdePd(const BusModule& address, tarvel::vop::vtx::enums::PdType type,
                                        unsigned int partNumber) const;

private:
    IUBlaze& m_ublaze;
    IServiceLogger& m_serviceLogger;
};

} // namespace businesslogic::vtx::hw
