#pragma once

#include <memory>

#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/acb/ITypePlateAcb.h"
#include "config/LimitsEepromConfigAccess.h"
#include "config/RfPathGroupsEepromConfigAccess.h"
#include "config/RfPathsEepromConfigAccess.h"
#include "config/UnitEepromConfigAccess.h"
#include "kxsharedmemory/HwAccess.h"
#include "typeplate/BaseBoardTypeplate.h"
#include "ublaze/UBlazeClientFactories.h"

namespace businesslogic::vtx::hw {

/// The ACB's typeplate: its board typeplate over the 49,152-byte ACB EEPROM
/// (through a bus client at bus 0) and the accesses of the unit's
/// configuration blocks, which exist only when the EEPROM typeplate was
/// found at construction.
///
/// Threads: construction and `read` on the initialising thread; see the
/// accesses for their setters.
class TypePlateAcb : public ITypePlateAcb
{
public:
    static constexpr unsigned int kEepromSize = 49152;

    /// Reads the ACB EEPROM once. Throws what the client factory and the
    /// board typeplate's init throw. `ublaze` must outlive the typeplate.
    TypePlateAcb(IUBlaze& ublaze, const UBlazeClientFactories& factories, eHWTYPE_ACB type);
    TypePlateAcb(IUBlaze& ublaze, eHWTYPE_ACB type);
    /// Releases the accesses (limits first, unit last), then the board
    /// typeplate.
    ~TypePlateAcb() override;

    /// Reads the board typeplate and then every configuration block (limits,
    /// unit, device master, RF path groups, RF paths); an unreadable block
    /// does not change the result. False, reading no block, when the board
    /// typeplate could not be read.
    bool read() override;
    bool isInitialized() const override;
    const kxtypeplate::IdentStatisticTypeplate& board() const override;
    const kxtypeplate::SetIdentModification& boardSet() const override;

    const UnitConfig& unitConf() const override;
    const UnitConfigSet& unitConfSet() const override;
    const DeviceMasterConf& devMasterConf() const override;
    const DeviceMasterConfSet& devMasterConfSet() const override;
    const RfPathGroups& rfPathGroupsConf() const override;
    const RfPathGroupsSet& rfPathGroupsConfSet() const override;
    const RfPaths& rfPathsConf() const override;
    const RfPathsSet& rfPathsConfSet() const override;
    /// Block 0 or 1; std::out_of_range "invalid block number n" otherwise.
    const Limits& limitsConf(unsigned block) const override;
    const LimitsSet& limitsConfSet(unsigned block) const override;

private:
    BaseBoardTypeplate m_baseBoard;
    // Members in this order, so destruction releases limits first and the
    // board typeplate (whose interpreter they use) last.
    std::unique_ptr<UnitEepromConfigAccess> m_unit;
    std::unique_ptr<DeviceMasterEepromConfigAccess> m_deviceMaster;
    std::unique_ptr<RfPathGroupsEepromConfigAccess> m_rfPathGroups;
    std::unique_ptr<RfPathsEepromConfigAccess> m_rfPaths;
    std::unique_ptr<LimitsEepromConfigAccess> m_limits;
};

} // namespace businesslogic::vtx::hw
