/*
 * Compares the boards found in a unit with those of its type and records the outcome in the unit.
 * The checker reports each disagreement through a callback that ends in lgbWrite, so logbook
 * entries appear while the checks run, before the overall result is stored.
 */
#include "config/ConfigUnit.h"

#include <sstream>
#include <string_view>

#include "BusinessLog.h"
#include "StatesSignals.h"
#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "config/Config.h"
#include "config/ConfigChecker.h"
#include "lgb/Params.h"
#include "unit/IUnit.h"
#include "unit/hw/IUnitHw.h"

namespace businesslogic::vtx {

void ConfigUnit::check()
{
    // The checker keeps a reference to the present boards and the callback uses this object's
    // unit; both are needed only until check() returns.
    ConfigChecker const checker(m_unit.hw().hwDriver().present(),
                                [this](lgb::code::Code const& code, hw::BusModule const& slot, char const* word,
                                       std::string const& text) { lgbWrite(m_unit, code, slot, word, text); });
    Config::Hw const hw = Config::GetHwUnit(m_unit.GetType());
    KX_BL_LOG(info, "check " << m_unit.IdTypeStr() << " " << hw.Str());
    // Each check runs to its end, so that every finding is entered.
    bool const pdsOk = checker.checkHwPds(hw.pds);
    bool const ampsOk = checker.checkHwAmps(hw.amps);
    bool const pabsOk = checker.checkHwPabs(hw.pabs);
    // Combined only after all three calls; chaining the calls themselves with && would skip the
    // later tables after a first finding.
    bool const ok = pdsOk && ampsOk && pabsOk;
    m_unit.States().hwConfigValid = std::optional<bool>(ok);
    if (!ok) {
        m_unit.SetError();
    }
}

void lgbWrite(IUnit& unit, lgb::code::Code const& code, hw::BusModule const& slot, char const* word,
              std::string const& text)
{
    // The slot goes into the text as well as into the entry's parameters, for instance "pds0.0
    // does not belong to unit" followed by the type name.
    std::ostringstream message;
    message << word << slot << " " << text << " unit "
            << tarvel::vop::detail::enumText(unit.GetType()).value_or(std::string_view{});
    unit.AddLogbookEntry(code, lgb::params::createBusModuleAndService(slot.bus, slot.module, message.str()));
}

} // namespace businesslogic::vtx
