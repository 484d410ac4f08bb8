#include "unit/UnitBiasCurrCalBase.h"

#include <exception>

#include "BusinessLog.h"
#include "businesslogic/vtx/StringUtils.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx {

UnitBiasCurrCalBase::UnitBiasCurrCalBase(unsigned unitIndex) : m_name("unitBiasCurrCal unit" + dottedNumber(unitIndex))
{
}

UnitBiasCurrCalBase::~UnitBiasCurrCalBase() = default;

bool UnitBiasCurrCalBase::guarded(char const* phase, std::function<bool()> const& body) const
{
    try {
        return body();
    } catch (tarvel::system::Exception const& e) {
        KX_BL_LOG(error, phase << ' ' << m_name << " exception: " << tarvel::system::extractErrorMessage(e));
    } catch (std::exception const& e) {
        KX_BL_LOG(error, phase << ' ' << m_name << " exception: " << e.what());
    }
    return false;
}

} // namespace businesslogic::vtx
