/*
 * Builds a flat list of four checks per amplifier module, mains before preamplifiers, and hands it
 * to executeAll, whose answer is the result of the run; reset walks the same module list.
 */
#include "unit/limits/LimitsCheckerAmps.h"

#include <functional>

#include "BusinessLog.h"
#include "businesslogic/vtx/Execute.h"
#include "unit/hw/amps/IAmpMain.h"
#include "unit/hw/amps/IAmpPre.h"
#include "unit/hw/amps/IAmps.h"
#include "unit/limits/ILimitsGet.h"

namespace businesslogic::vtx {

LimitsCheckerAmps::LimitsCheckerAmps(IAmps& amps) : m_amps(amps) {}

// Collects the pointers anew at each call; the collection keeps the modules.
std::vector<IAmp*> LimitsCheckerAmps::amps() const
{
    std::vector<IAmp*> modules;
    for (IAmpMain* main : m_amps.getMains()) {
        modules.push_back(main);
    }
    for (IAmpPre* pre : m_amps.getPres()) {
        modules.push_back(pre);
    }
    return modules;
}

bool LimitsCheckerAmps::operator()(bool unmuteCompleted, ILimitsGet const& limits)
{
    std::vector<std::function<bool()>> checks;
    for (IAmp* amp : amps()) {
        // limits is captured by reference because the list is used up before this call returns;
        // amp is copied, since the loop variable changes with each pass.
        checks.emplace_back([amp, &limits] { return amp->checkTemperatures(limits); });
        checks.emplace_back([amp] { return amp->checkVoltages(); });
        checks.emplace_back([amp, unmuteCompleted, &limits] { return amp->checkCurrents(unmuteCompleted, limits); });
        checks.emplace_back([amp] { return amp->checkGpios(); });
    }
    return executeAll("amps measured", checks);
}

void LimitsCheckerAmps::reset()
{
    KX_BL_LOG(debug, "src/unit/limits/LimitsCheckerAmps:reset amps");
    for (IAmp* amp : amps()) {
        amp->reset();
    }
}

} // namespace businesslogic::vtx
