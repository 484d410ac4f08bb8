/*
 * Builds the type plate's name and stores the serial number; the change is logged first, while the
 * old number is still there.
 */
#include "DeviceTypeplate.h"

#include "BusinessLog.h"

namespace businesslogic::vtx {

DeviceTypeplate::DeviceTypeplate(std::string const& name) : m_name(name + ".Typeplate") {}

void DeviceTypeplate::SerialNo(std::string const& serialNo)
{
    KX_BL_LOG(info, "SwitchControl: " << m_name << ".SerialNo: changing from '" << m_serialNo << "' to '" << serialNo
                                      << "'");
    m_serialNo = serialNo;
}

} // namespace businesslogic::vtx
