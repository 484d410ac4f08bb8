/*
 * Creates the CDE, FG and F amplifier boards by choosing, for each kind, the concrete classes, the
 * amplifier type and the typeplate defaults. The work itself is done by the createAmp template,
 * which builds the parts and hands them to the board. Callers receive the board through its
 * interface and own it.
 */
#include "amps/AmpFactory.h"

#include "amps/cde/main/MainAmpCde.h"
#include "amps/cde/main/MainAmpCdeIn.h"
#include "amps/cde/main/MainAmpCdeOut.h"
#include "amps/cde/pre/PreAmpCde.h"
#include "amps/cde/pre/PreAmpCdeIn.h"
#include "amps/cde/pre/PreAmpCdeOut.h"
#include "amps/fg/main/MainAmpFg.h"
#include "amps/fg/main/MainAmpFgIn.h"
#include "amps/fg/main/MainAmpFgOut.h"
#include "amps/fg/pre/PreAmpFg.h"
#include "amps/fg/pre/PreAmpFgIn.h"
#include "amps/fg/pre/PreAmpFgOut.h"
#include "typeplate/TypePlateAmp.h"
#include "typeplate/TypePlatePreAmp.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::AmpType;

// Static storage keeps the defaults valid for as long as boards built from them are in use during
// the run.
const DefaultTpValues AmpFactory::kMainCdeDefaults{41208410, "TypeplateMainAmpCde", false, 2};
const DefaultTpValues AmpFactory::kPreCdeDefaults{41208120, "TypeplatePreAmpCde", false, 2};
const DefaultTpValues AmpFactory::kMainFgDefaults{41209470, "TypeplateMainAmpFg", true, 2};
const DefaultTpValues AmpFactory::kPreFgDefaults{41209150, "TypeplatePreAmpFg", true, 12};
// Shares its first value with the FG pre-amplifier; the name and the last value (11 against 12)
// tell the two apart.
const DefaultTpValues AmpFactory::kPreFDefaults{41209150, "TypeplatePreAmpF", true, 11};

AmpFactory::AmpFactory(IServiceLogger& serviceLogger, IUBlaze& ublaze)
    : m_serviceLogger(serviceLogger), m_ublaze(ublaze)
{
}

std::unique_ptr<IMainAmpCde> AmpFactory::createMainCde(const BusModule& address) const
{
    // The template arguments are board, typeplate, input and output, in this order. The type
    // reaches the typeplate, the output and the board, but not the input. The result is never
    // null, since a failing step throws, and Amps relies on this when it dereferences the new
    // board.
    return createAmp<MainAmpCde, TypePlateAmp, MainAmpCdeIn, MainAmpCdeOut>(address, AmpType::mainAmpCDE,
                                                                            m_serviceLogger, m_ublaze,
                                                                            kMainCdeDefaults);
}

std::unique_ptr<IPreAmpCde> AmpFactory::createPreCde(const BusModule& address) const
{
    return createAmp<PreAmpCde, TypePlatePreAmpCde, PreAmpCdeIn, PreAmpCdeOut>(address, AmpType::preAmpCDE,
                                                                               m_serviceLogger, m_ublaze,
                                                                               kPreCdeDefaults);
}

std::unique_ptr<IMainAmpFg> AmpFactory::createMainFg(const BusModule& address) const
{
    return createAmp<MainAmpFg, TypePlateAmpFg, MainAmpFgIn, MainAmpFgOut>(address, AmpType::mainAmpFG,
                                                                           m_serviceLogger, m_ublaze, kMainFgDefaults);
}

std::unique_ptr<IPreAmpFg> AmpFactory::createPreFg(const BusModule& address) const
{
    return createAmp<PreAmpFg, TypePlatePreAmpFg, PreAmpFgIn, PreAmpFgOut>(address, AmpType::preAmpFG,
                                                                           m_serviceLogger, m_ublaze, kPreFgDefaults);
}

std::unique_ptr<IPreAmpFg> AmpFactory::createPreF(const BusModule& address) const
{
    // Uses the same four classes as createPreFg, so an F board differs only by the type and the
    // defaults passed here. A change to one of those classes affects both kinds.
    return createAmp<PreAmpFg, TypePlatePreAmpFg, PreAmpFgIn, PreAmpFgOut>(address, AmpType::preAmpF,
                                                                           m_serviceLogger, m_ublaze, kPreFDefaults);
}

} // namespace businesslogic::vtx::hw
