/*
 * Turns a list of potentiometer configurations into deferred write tasks, each paired with the
 * address text of its amplifier. Building the list only looks up amplifiers and settles the
 * values; the potentiometer is written when a caller runs a task.
 */
#include "unit/hw/AmpsOperations.h"

#include "helper/LgbIfInterlock.h"
#include "unit/IUnit.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx {

namespace {

// The gate-current potentiometer while mute ready: its largest value.
constexpr unsigned long long kPotiGateMuteReady = 1023;
// The gate-current potentiometer's entry in a configuration's values.
constexpr std::size_t kPotiCurrGate = 1;

} // namespace

AmpsOperations::AmpsOperations(IUnit& unit) : m_unit(unit)
{
}

std::vector<AmpsOperations::Task>
AmpsOperations::GetFuncsPotiGate(std::vector<tarvel::vop::vtx::structs::RfOnMainAmpsAmpConfig> const& configs) const
{
    std::vector<Task> tasks;
    AmpsOld const& amps = m_unit.GetHw().GetAmps();
    for (auto const& config : configs) {
        hw::BusModule const address{static_cast<unsigned int>(config.bus), static_cast<unsigned int>(config.module)};
        AmpOld* const amp = amps.GetAmp(address);
        // An amplifier with another role is skipped without a log line here, so the result can be
        // shorter than the configurations and must not be matched to them by position.
        if (amp == nullptr || !amp->Is(amp::Role::main)) {
            continue;
        }
        unsigned long long const value = m_unit.MuteReady() ? kPotiGateMuteReady : config.values[kPotiCurrGate];
        tasks.emplace_back([amp, value] { return amp->PotiCurrGate(value); }, helper::ToParam(amp->Index().busModule()));
    }
    return tasks;
}

} // namespace businesslogic::vtx
