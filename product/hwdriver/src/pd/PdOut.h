#pragma once

// The output parts of both detector generations over a module client "pd"
// at the board's address. The potentiometer values hold what was last read
// back or set successfully; the link serialises the commands.

#include <cstdint>
#include <memory>

#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/IUBlaze.h"
#include "businesslogic/vtx/hw/pd/IPdCdeOut.h"
#include "businesslogic/vtx/hw/pd/IPdFgOut.h"
#include "pd/PdActors.h"
#include "ublaze/UBlazeClient.h"

namespace businesslogic::vtx::hw {

class PdCdeOut : public IPdCdeOut
{
public:
    static constexpr unsigned int kGetPoti = 67;
    static constexpr unsigned int kGetPotiEep = 71;
    static constexpr unsigned int kSetPotiEep = 72;

    /// `ublaze` must outlive this part; the actors come from `factory` with
    /// the type's hardware code.
    PdCdeOut(IUBlaze& ublaze, const BusModule& address, tarvel::vop::vtx::enums::PdType type,
             const ActorsFactory<IPdCdeActors>& factory);

    bool potiSet(tarvel::vop::vtx::enums::cde::PotiPd poti, unsigned int value) override;
    const PotiValue& potis() const override { return m_potis; }
    bool potiEepSet(tarvel::vop::vtx::enums::cde::PotiPd poti, unsigned int value) override;
    const PotiValue& potisEep() const override { return m_potisEep; }
    void init() override;

    /// Reads one potentiometer with text command `command` into `result`;
    /// false, `result` unchanged, when the read failed. Throws
    /// std::out_of_range for a value outside the enumeration.
    bool getPoti(tarvel::vop::vtx::enums::cde::PotiPd poti, std::uint64_t& result, unsigned int command);
    bool getPoti(tarvel::vop::vtx::enums::cde::PotiPd poti, std::uint64_t& result);
    bool getPotiEep(tarvel::vop::vtx::enums::cde::PotiPd poti, std::uint64_t& result);

private:
    /// Reads both (forward first) with `command` into `target`.
    void _readBack(PotiValue& target, unsigned int command);

    UBlazeClientModule m_client;
    std::unique_ptr<IPdCdeActors> m_actors;
    PotiValue m_potis;
    PotiValue m_potisEep;
};

class PdFgOut : public IPdFgOut
{
public:
    /// The FG detector's hardware code, fixed.
    static constexpr unsigned int kHwType = 3;

    PdFgOut(IUBlaze& ublaze, const BusModule& address, const ActorsFactory<IPdFgActors>& factory);

    bool potiSet(tarvel::vop::vtx::enums::fg::PotiPd poti, unsigned int value) override;
    const PotiValue& potis() const override { return m_potis; }
    bool gpioSet(tarvel::vop::vtx::enums::fg::GpioPd gpio, bool on) override;
    void init() override;

private:
    UBlazeClientModule m_client;
    std::unique_ptr<IPdFgActors> m_actors;
    PotiValue m_potis;
};

} // namespace businesslogic::vtx::hw
