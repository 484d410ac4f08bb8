#pragma once

#include "TarvelVop/converter/vtx/enums/PabType.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/typeplate/ITypePlate.h"
#include "typeplate/BaseBoardTypeplate.h"
#include "ublaze/UBlazeClientFactories.h"

namespace businesslogic::vtx::hw {

/// A PAB's typeplate: the board identity only. The constructor reads the
/// EEPROM once (512 bytes, major type 2, the type's hardware code) through
/// a module client named after the defaults; `read` publishes.
///
/// Threads: as ITypePlate. Nothing throws after construction.
class TypePlatePab : public ITypePlate
{
public:
    static constexpr unsigned int kEepromSize = 512;

    /// Throws what BaseBoardTypeplate::init throws. `ublaze` must outlive
    /// the typeplate.
    TypePlatePab(IUBlaze& ublaze, const BusModule& address, const UBlazeClientFactories& factories,
                 const DefaultTpValues& defaults, tarvel::vop::vtx::enums::PabType type);
    TypePlatePab(IUBlaze& ublaze, const BusModule& address, const DefaultTpValues& defaults,
                 tarvel::vop::vtx::enums::PabType type);

    bool read() override { return m_baseBoard.read(); }
    bool isInitialized() const override { return m_baseBoard.typeplateRead().load(); }
    const kxtypeplate::IdentStatisticTypeplate& board() const override { return m_baseBoard.board(); }
    const kxtypeplate::SetIdentModification& boardSet() const override { return m_baseBoard.boardSet(); }

private:
    BaseBoardTypeplate m_baseBoard;
};

} // namespace businesslogic::vtx::hw
