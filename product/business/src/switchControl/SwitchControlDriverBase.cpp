/*
 * Builds a unit's names once from its number and address; the full names read m_name and
 * m_ipAddress, so those must stay declared ahead of them.
 */
#include "switchControl/SwitchControlDriverBase.h"

namespace businesslogic::vtx {

SwitchControlDriverBase::SwitchControlDriverBase(unsigned index, std::string ipAddress)
    : m_index(index),
      m_name("swCtl" + std::to_string(index)),
      m_ipAddress(std::move(ipAddress)),
      m_fullName(m_name),
      m_fullNameWithAddress(m_name + " (" + m_ipAddress + ")")
{
}

std::string const& SwitchControlDriverBase::FullName(bool withAddress)
{
    return withAddress ? m_fullNameWithAddress : m_fullName;
}

} // namespace businesslogic::vtx
