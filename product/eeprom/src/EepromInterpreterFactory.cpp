/*
 * Builds an EepromInterpreter on the given access object and passes its ownership to the caller.
 */
#include "kxeepromdata2/EepromInterpreterFactory.h"

#include "kxeepromdata2/EepromInterpreter.h"

namespace kxeepromdata2 {

std::unique_ptr<IEepromInterpreter> EepromInterpreterFactory::create(IEepromAccess& access) const
{
    return std::make_unique<EepromInterpreter>(access);
}

} // namespace kxeepromdata2
