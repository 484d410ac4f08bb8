/*
 * Runs the detectors' part of switching on by pairing each configured address with its detector
 * and giving executeAll one task per pair.
 */
#include "rfOperate/RfOperatePds.h"

#include <functional>
#include <vector>

#include "BusinessLog.h"
#include "businesslogic/vtx/Execute.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"

namespace businesslogic::vtx {

RfOperatePds::RfOperatePds(IPds const& pds) : m_pds(pds)
{
}

RfOperatePds::~RfOperatePds() = default;

bool RfOperatePds::onStep2(OnStep2Par const& parameters)
{
    std::vector<std::function<bool()>> tasks;
    for (auto const& [address, values] : parameters.pdConfigurations) {
        IPd* const pd = m_pds.get(address);
        if (pd == nullptr) {
            KX_BL_LOG(error, "onStep2 no pd " << address.dotted());
            // A failing task stands in for the missing detector, so the loop still reaches the
            // other entries.
            tasks.emplace_back([] { return false; });
            continue;
        }
        tasks.emplace_back([pd, mode = parameters.outputMode, &values] { return pd->onStep2(mode, values); });
    }
    return executeAll("pdsOnStep2", tasks);
}

} // namespace businesslogic::vtx
