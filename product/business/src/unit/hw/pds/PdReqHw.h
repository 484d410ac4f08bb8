#pragma once

#include "unit/hw/pds/IPdReqHw.h"

namespace businesslogic::vtx {

/// The stand-in for another unit's power detector (see IPdReqHw). Owned by
/// the representative of that unit, which keeps it longer than the
/// detector module bound to it. Threads: as IPdReqHw.
class PdReqHw final : public IPdReqHw
{
public:
    PdReqHw(PdType type, hw::BusModule const& address);

    PdReqHw(PdReqHw const&) = delete;
    PdReqHw& operator=(PdReqHw const&) = delete;

    PdType type() const override;
    hw::BusModule const& addr() const override;
    ProbesValue const& probes() const override;
    void updateProbes(std::optional<tarvel::vop::vtx::structs::PdProbes> const& probes) override;
    PotiCallback& potiFwd() override;
    PotiCallback& potiRfl() override;

private:
    PdType const m_type;
    hw::BusModule const m_address;
    PotiCallback m_potiFwd;
    PotiCallback m_potiRfl;
    // Its value lock guards the stored set; its signal lock keeps
    // assignments and their signals in order.
    ProbesValue m_probes;
};

} // namespace businesslogic::vtx
