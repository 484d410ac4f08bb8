#pragma once

#include <array>

#include "businesslogic/vtx/hw/switchport/ISwitchPort.h"
#include "ublaze/UBlazeClient.h"

namespace businesslogic::vtx::hw {

/// One switch port: commands its positions with MicroBlaze command 76 and
/// keeps the commanded and the reported positions. Each position value has
/// its own locks; the port has none besides.
class SwitchPort : public ISwitchPort, UBlazeClient
{
public:
    /// Port `number` (0 or 1); `ublaze` must outlive it.
    SwitchPort(unsigned int number, IUBlaze& ublaze);

    bool setPosE1(bool state) override;
    bool setPosE2(bool state) override;
    const PositionValue& posSet(unsigned int index) const override;
    const PositionValue& posSigIn(unsigned int index) const override;
    void updatePositions(bool signal1, bool signal2) override;

    unsigned int number() const { return m_number; }

private:
    bool _setPos(const char* name, unsigned int index, bool state);

    const unsigned int m_number;
    std::array<PositionValue, 2> m_reported{false, false};
    std::array<PositionValue, 2> m_commanded{false, false};
};

} // namespace businesslogic::vtx::hw
