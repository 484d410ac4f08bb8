#include "unit/hw/pds/PdReqHw.h"

namespace businesslogic::vtx {

PdReqHw::PdReqHw(PdType type, hw::BusModule const& address) : m_type(type), m_address(address)
{
}

PdReqHw::PdType PdReqHw::type() const
{
    return m_type;
}

hw::BusModule const& PdReqHw::addr() const
{
    return m_address;
}

PdReqHw::ProbesValue const& PdReqHw::probes() const
{
    return m_probes;
}

void PdReqHw::updateProbes(std::optional<tarvel::vop::vtx::structs::PdProbes> const& probes)
{
    // The value's only-on-change policy compares with ==: a field that is
    // not a number counts as a change every time.
    m_probes = probes;
}

PdReqHw::PotiCallback& PdReqHw::potiFwd()
{
    return m_potiFwd;
}

PdReqHw::PotiCallback& PdReqHw::potiRfl()
{
    return m_potiRfl;
}

} // namespace businesslogic::vtx
