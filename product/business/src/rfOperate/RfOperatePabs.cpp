/*
 * Turns each RF step into one task per PAB and hands the tasks to executeAll, whose result becomes
 * the step's result. The step methods differ in the IPab member they pass to execute; two of them
 * add a condition or a pause.
 */
#include "rfOperate/RfOperatePabs.h"

#include <chrono>

#include "BusinessLog.h"
#include "businesslogic/vtx/Execute.h"
#include "helper/Sleeper.h"
#include "unit/hw/IPab.h"
#include "unit/hw/IPabs.h"

namespace businesslogic::vtx {

namespace {

// The supplies' drain voltage needs this long to fall once the drain
// switches are open.
constexpr std::chrono::milliseconds kDrainOffPause{2000};

} // namespace

RfOperatePabs::RfOperatePabs(IPabs& pabs) : m_pabs(pabs)
{
}

RfOperatePabs::~RfOperatePabs() = default;

std::vector<IPab*> RfOperatePabs::pabs() const
{
    return m_pabs.get();
}

bool RfOperatePabs::execute(char const* name, Operation const& operation) const
{
    std::vector<std::function<bool()>> tasks;
    for (IPab* pab : pabs()) {
        // The task refers to the caller's operation, so it must not outlive this call.
        tasks.emplace_back([pab, &operation] { return operation(*pab); });
    }
    return executeAll(name, tasks);
}

bool RfOperatePabs::onStep1()
{
    return execute("onStep1SetRelayOn", &IPab::onStep1SetRelayOn);
}

bool RfOperatePabs::onStep2()
{
    return execute("onStep2SetDrainSwOn", &IPab::onStep2SetDrainSwOn);
}

bool RfOperatePabs::offStep2()
{
    // A failed switch-off returns at once, without the pause.
    if (!execute("offStep2SetDrainSwOff", &IPab::offStep2SetDrainSwOff)) {
        return false;
    }
    KX_BL_LOG(info, "offStep2 sleep 2 seconds");
    helper::Sleeper()(kDrainOffPause);
    return true;
}

bool RfOperatePabs::offStep3(bool psOff)
{
    // Supplies that stay on need no relay change, which counts as success.
    if (!psOff) {
        return true;
    }
    return execute("offStep3SetRelayOff", &IPab::offStep3SetRelayOff);
}

} // namespace businesslogic::vtx
