/*
 * Builds a complete fans manager for a unit and supplies the functions its helper needs. These
 * work out temperatures from the main and pre amplifier modules, turn defect reports into logbook
 * entries and unit states, and switch the relay of one supply module. Each cycle goes from manage
 * to the inner FansManager, which asks the helper, which in turn calls back into these functions.
 * They hold references to the unit, the amplifiers and the supplies, so those must outlive this
 * object.
 */
#include "unit/fans/FansManagerWrapped.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "BusinessLog.h"
#include "TarvelVop/converter/common/Tristate.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"
#include "unit/IUnit.h"
#include "unit/fans/FanSpeeds.h"
#include "unit/fans/FansManager.h"
#include "unit/fans/FansManagerHelper.h"
#include "unit/hw/IPab.h"
#include "unit/hw/IPabs.h"
#include "unit/hw/amps/IAmpMain.h"
#include "unit/hw/amps/IAmpPre.h"
#include "unit/hw/amps/IAmps.h"

// "FansManagerWrapped <function> <message>" at `level`.
#define FANS_WRAPPED_LOG(level, function, stream_expr) \
    KX_BL_LOG(level, "FansManagerWrapped " function " " << stream_expr)

namespace businesslogic::vtx {

namespace {

using tarvel::vop::common::Tristate;

// The supply that the fans' power follows.
constexpr hw::BusModule kFanPab{0, 0};

template <typename Module>
std::optional<double> meanTemperature(std::vector<Module*> const& modules)
{
    // No modules is kept apart from a mean of 0, and the division below never sees a count of 0.
    if (modules.empty()) {
        return std::nullopt;
    }
    double sum = 0.0;
    for (Module* const module : modules) {
        sum += module->temperatureAverage();
    }
    return sum / static_cast<double>(modules.size());
}

bool atLeastOneAmplifierModule(IAmps const& amps)
{
    bool const hasMainAmps = !amps.getMains().empty();
    bool const hasPreAmps = !amps.getPres().empty();
    FANS_WRAPPED_LOG(debug, "OnAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths_", "hasMainAmps = " << hasMainAmps);
    FANS_WRAPPED_LOG(debug, "OnAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths_", "hasPreAmps = " << hasPreAmps);
    // A module counts as used by being in one of the two lists; its state or temperature plays no
    // part.
    return hasMainAmps || hasPreAmps;
}

bool fanIsDefect(IUnit& unit, unsigned int fanNo)
{
    // The parameter names the good fan's state: ok for fan 1 means fan 1
    // is the defective one.
    unit.AddLogbookEntry(lgb::code::W78(), lgb::params::createFans(fanNo != 0));
    // A unit already in fault keeps that state; the warning must not replace it.
    if (unit.GetState() != Tristate::fault) {
        unit.SetStateWarning();
    }
    return true;
}

bool fansAllAreDefect(IUnit& unit)
{
    unit.AddLogbookEntry(lgb::code::E79(), "");
    unit.SetError();
    return true;
}

bool fansAllAreNotDefect(IUnit& unit)
{
    // This report also comes in the first supervised cycle after a pause, when there may be no
    // warning to take back.
    if (unit.IsWarningFans()) {
        unit.ResetWarningFans();
    }
    return false;
}

double fanSpeedMode2AverageMax(IAmps& amps)
{
    std::optional<double> const pre = meanTemperature(amps.getPres());
    std::optional<double> const main = meanTemperature(amps.getMains());
    FANS_WRAPPED_LOG(debug, "OnFanSpeedMode2AverageMax_", "ampsPreTempAverage = " << pre.value_or(0.0));
    FANS_WRAPPED_LOG(debug, "OnFanSpeedMode2AverageMax_", "ampsMainTempAverage = " << main.value_or(0.0));
    // Stays infinite when there are no modules at all; the percentage below is then infinite too,
    // and the helper turns that into full speed.
    double tempAverageMax = std::numeric_limits<double>::infinity();
    if (pre && main) {
        // Each group is averaged by itself, so a few hot pre modules are not hidden by many cool
        // main ones.
        tempAverageMax = std::max(*pre, *main);
    } else if (pre) {
        tempAverageMax = *pre;
    } else if (main) {
        tempAverageMax = *main;
    }
    FANS_WRAPPED_LOG(debug, "OnFanSpeedMode2AverageMax_", "tempAverageMax = " << tempAverageMax);
    // A straight line from 0 percent at about 13.3 °C to 100 percent at 80 °C: means of 44 and 50
    // °C give 50 x 1.5 - 20 = 55 percent. Values outside 0 to 100 are left to the helper's
    // clamping.
    double const tempAverageMaxPercent = tempAverageMax * 1.5 - 20.0;
    FANS_WRAPPED_LOG(debug, "OnFanSpeedMode2AverageMax_", "tempAverageMaxPercent = " << tempAverageMaxPercent);
    return tempAverageMaxPercent;
}

double highestTemperatureFromUsedAmplifiers(IAmps& amps)
{
    // Below every band: a unit without modules does not cool.
    double const start = std::numeric_limits<double>::min();
    double highest = start;
    std::size_t modules = 0;
    auto const take = [&](double temperature) {
        ++modules;
        // A temperature that is not a number is left out.
        if (temperature > highest) {
            highest = temperature;
        }
    };
    for (IAmpMain* const main : amps.getMains()) {
        take(main->temperatureMax());
    }
    for (IAmpPre* const pre : amps.getPres()) {
        take(pre->temperatureMax());
    }
    // The exact comparison is sound because highest is only ever copied, never calculated. Two
    // modules that both read 0 end here.
    if (modules > 0 && highest == start) {
        // Modules that report no temperature: full speed in every mode.
        FANS_WRAPPED_LOG(error, "OnHighestTemperatureFromUsedAmplifiers_",
                         "no temperatures available for " << modules << " amps");
        return std::numeric_limits<double>::infinity();
    }
    return highest;
}

bool switchPabOnOff(IUnit& unit, IPabs& pabs, bool on)
{
    IPab* const pab = pabs.get(kFanPab);
    if (pab != nullptr) {
        if (on ? pab->onStep1SetRelayOn() : pab->offStep3SetRelayOff()) {
            return true;
        }
    } else {
        FANS_WRAPPED_LOG(error, "OnSwitchPabOnOff_", "pab." << kFanPab.bus << "." << kFanPab.module << " is NULL");
    }
    // Reached for a missing module as well as for a refused relay. The helper does not repeat a
    // failed request within an episode, which keeps this entry from being written every cycle.
    unit.AddLogbookEntry(lgb::code::E82(), "");
    return false;
}

} // namespace

// The manager's initializer dereferences the table and the helper, so both must be declared before
// it in the class: members are built in the order of declaration, whatever the order of this list.
FansManagerWrapped::FansManagerWrapped(IUnit& unit, IAcbIn& acbIn, IAcbOut& acbOut, IAmps& amps, IPabs& pabs,
                                       ISystemUnitSettings const& settings)
    // The FG row for every unit: the fans of both new-generation families
    // run the same table.
    : m_fanSpeeds(std::make_unique<FanSpeeds>(FanSpeeds::FreqRange::FG)),
      m_helper(std::make_unique<FansManagerHelper>(
          unit, acbIn, acbOut, settings, [&amps] { return atLeastOneAmplifierModule(amps); },
          [&unit](unsigned int fanNo) { return fanIsDefect(unit, fanNo); },
          [&unit] { return fansAllAreDefect(unit); }, [&unit] { return fansAllAreNotDefect(unit); },
          [&amps] { return fanSpeedMode2AverageMax(amps); },
          [&amps] { return highestTemperatureFromUsedAmplifiers(amps); },
          [&unit, &pabs](bool on) { return switchPabOnOff(unit, pabs, on); })),
      m_fansManager(std::make_unique<FansManager>(*m_fanSpeeds, *m_helper))
{}

FansManagerWrapped::~FansManagerWrapped()
{
    // The manager goes first because it holds references to the other two.
    m_fansManager.reset();
    m_helper.reset();
    m_fanSpeeds.reset();
}

void FansManagerWrapped::manage()
{
    if (!m_fansManager) {
        FANS_WRAPPED_LOG(error, "manage", "fansManager_ is EMPTY");
        return;
    }
    m_fansManager->manage();
}

} // namespace businesslogic::vtx
