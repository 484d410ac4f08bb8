/*
 * Resolves the frequency range of a unit type before touching the path, so a type without one
 * changes nothing. Otherwise the path gets the range first and the default boards of each unit
 * second.
 */
#include "config/ConfigPath.h"

#include "BusinessLog.h"
#include "TarvelVop/converter/vtx/structs/FreqRange.h"
#include "config/Config.h"
#include "device/paths/IDeviceRfPath.h"
#include "unit/UnitTypes.h"

namespace businesslogic::vtx {

bool ConfigPath::setDefault(tarvel::vop::vtx::enums::TypeUnit type)
{
    auto const range = UnitTypes::getFreqRange(type);
    if (range == tarvel::vop::vtx::enums::FreqRange::undefined) {
        KX_BL_LOG(error, "can not create default path for undefined frequency range!");
        return false;
    }
    tarvel::vop::vtx::structs::FreqRange freqRange;
    freqRange.type = range;
    freqRange.string = "";
    freqRange.start = 0;
    freqRange.stop = 0;
    m_path.SetFreqRange(freqRange);
    // The range is already set at this point; an exception from here on leaves it in the path.
    m_path.SetConfig(Config::GetDefaultConfigPath(type));
    return true;
}

} // namespace businesslogic::vtx
