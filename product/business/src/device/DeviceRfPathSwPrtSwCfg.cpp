/*
 * Builds the list's name: path "P1" gives "P1.SwPrtSwCfg".
 */
#include "device/DeviceRfPathSwPrtSwCfg.h"

namespace businesslogic::vtx {

DeviceRfPathSwPrtSwCfg::DeviceRfPathSwPrtSwCfg(std::string const& pathIdStr) : m_name(pathIdStr + ".SwPrtSwCfg") {}

} // namespace businesslogic::vtx
